// Loading pictures that are not 24-bit BMP files: PNG files by button, menu and drop, damaged
// PNG files, and special files (a FIFO, a device, a folder), which are refused without blocking.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "core/match_engine.h"
#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/load_messages.h"

namespace twinseam_test {
namespace {

constexpr COLORREF kGrey = 0x808080;

std::string WritePngFile(const std::string& path, const Picture& picture,
                         const std::vector<std::uint8_t>* cover = nullptr) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr) << path;
    if (fp != nullptr) {
        EXPECT_TRUE(WritePng(fp, picture.width, picture.height, picture.pixels.data(),
                             cover ? cover->data() : nullptr, cover != nullptr));
        std::fclose(fp);
    }
    return path;
}

class LoadFilesTest : public MainDialogTest {
protected:
    std::string PathText(int side) {
        CString text;
        (side == 1 ? main_.m_editPath1 : main_.m_editPath2).GetWindowText(text);
        return text.str();
    }

    // Checks that a pane shows the picture from its top-left corner, grey beyond it.
    void ExpectPaneShows(int side, const Picture& picture) {
        ProcessEvents();
        CStatic& pane = side == 1 ? main_.m_stcPane1 : main_.m_stcPane2;
        const PixelBuffer shown = GrabWindow(pane.GetSafeHwnd());
        ASSERT_GT(shown.width * shown.height, 0);
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const bool inside = x < picture.width && y < picture.height;
                const COLORREF want = inside ? PixelAt(picture, x, y) : kGrey;
                wrong +=
                    ColorFromPixel(shown.pixels[static_cast<size_t>(y) * shown.width + x]) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels wrong in pane " << side;
    }
};

// ---- PNG ----------------------------------------------------------------------------------

enum class Way { Button, Menu, Drop };

struct PngCase {
    const char* name;
    int side;
    Way way;
    bool transparentPart;  // some pixels fully transparent: they count all the same
};

void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

class PngLoadTest : public LoadFilesTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngLoadTest, PaneShowsItAndTheEngineHoldsItsPixels) {
    const PngCase& c = GetParam();
    CurrentFolderGuard guard;
    const Picture picture = DistinctPicture(37, 23);
    std::vector<std::uint8_t> cover(picture.pixels.size(), 1);
    for (size_t i = 0; i < cover.size(); i += 5) {
        cover[i] = 0;
    }
    const std::string path =
        WritePngFile(dir_.File("picture.png"), picture, c.transparentPart ? &cover : nullptr);
    // The engine gets what the image module reads; coverage plays no part in the GUI.
    Image read;
    ASSERT_TRUE(ReadImageFile(path, read).ok());
    Picture expected{read.width, read.height, read.pixels};

    switch (c.way) {
        case Way::Button:
            script_.filePaths = {path};
            InjectClick((c.side == 1 ? main_.m_btnOpen1 : main_.m_btnOpen2).GetSafeHwnd());
            break;
        case Way::Menu:
            script_.filePaths = {path};
            main_.SendMessage(WM_COMMAND, c.side == 1 ? ID_OPEN_PICTURE1 : ID_OPEN_PICTURE2);
            break;
        case Way::Drop:
            InjectDropFiles((c.side == 1 ? main_.m_stcPane1 : main_.m_stcPane2).GetSafeHwnd(),
                            {path});
            break;
    }

    EXPECT_TRUE(script_.messages.empty()) << script_.messages.front().text;
    EXPECT_EQ(c.side == 1 ? main_.m_nWidth1 : main_.m_nWidth2, 37);
    EXPECT_EQ(c.side == 1 ? main_.m_nHeight1 : main_.m_nHeight2, 23);
    const Picture engine =
        c.side == 1 ? EnginePicture1(main_.m_engine) : EnginePicture2(main_.m_engine);
    EXPECT_EQ(engine.pixels, expected.pixels);
    EXPECT_EQ(c.side == 1 ? main_.m_engine.m_bLoaded1 : main_.m_engine.m_bLoaded2, 1);
    const RECT range = c.side == 1 ? main_.m_engine.m_rcRange1 : main_.m_engine.m_rcRange2;
    EXPECT_EQ(range.right, 36);
    EXPECT_EQ(range.bottom, 22);
    EXPECT_EQ(PathText(c.side), path);
    EXPECT_EQ(StatusLine(c.side), std::string(c.side == 1 ? "画像①" : "画像②") + " ： 37×23");
    ExpectPaneShows(c.side, expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, PngLoadTest,
                         ::testing::Values(PngCase{"Button1", 1, Way::Button, false},
                                           PngCase{"Menu2", 2, Way::Menu, false},
                                           PngCase{"Drop1WithTransparency", 1, Way::Drop, true},
                                           PngCase{"Drop2", 2, Way::Drop, false}));

// A PNG pair finds its hit as a BMP pair does, and the viewer shows the composite.
TEST_F(LoadFilesTest, PngPairFindsItsHit) {
    const Picture scene = DistinctPicture(90, 40);
    one_ = Crop(scene, 0, 0, 60, 40);
    two_ = Crop(scene, 30, 0, 60, 40);
    main_.LoadPicture1(WritePngFile(dir_.File("one.png"), one_).c_str());
    main_.LoadPicture2(WritePngFile(dir_.File("two.png"), two_).c_str());
    main_.OnStart();
    ASSERT_TRUE(script_.messages.empty()) << script_.messages.front().text;
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    ASSERT_GE(main_.m_engine.m_nHitCount, 1);
    EXPECT_EQ(main_.m_engine.m_pHits[0], (MatchHit{30, 0}));
    EXPECT_EQ(Canvas(), BuiltComposite(30, 0, 0));
}

// A damaged PNG is refused with the reason; the earlier picture stays.
TEST_F(LoadFilesTest, DamagedPngIsRefusedAndTheEarlierPictureStays) {
    const Picture earlier = DistinctPicture(20, 10);
    Load1(earlier);
    const std::string path = WritePngFile(dir_.File("damaged.png"), DistinctPicture(30, 30));
    std::FILE* fp = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(fp, nullptr);
    std::fseek(fp, 60, SEEK_SET);
    std::fputs("garbage in the compressed data", fp);
    std::fclose(fp);

    main_.LoadPicture1(path.c_str());
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text.rfind("読み込みに失敗しました\n", 0), 0u)
        << script_.messages[0].text;
    EXPECT_GT(script_.messages[0].text.size(), std::string("読み込みに失敗しました\n").size());
    EXPECT_EQ(main_.m_nWidth1, 20);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, earlier.pixels);
}

// ---- Refused pictures say why --------------------------------------------------------------

// The CRC-32 of PNG chunks, so that a test can change a header and keep it valid.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small PNG whose header byte at offset (from the file's start) is set to value; with
// fixCrc the header's checksum follows, otherwise the header is damaged.
std::string PngWithHeaderByte(const std::string& path, std::size_t offset, std::uint8_t value,
                              bool fixCrc) {
    WritePngFile(path, DistinctPicture(8, 8));
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    bytes[offset] = value;
    if (fixCrc) {
        const std::uint32_t crc = Crc32(bytes.data() + 12, 17);  // "IHDR" and its 13 bytes
        for (int i = 0; i < 4; ++i) {
            bytes[29 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
    }
    WriteFileBytes(path, bytes);
    return path;
}

struct RefusedFileCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedFileTest : public LoadFilesTest,
                        public ::testing::WithParamInterface<RefusedFileCase> {};

// Whatever refuses the file, the message names the reason the image module gives for it, and
// the earlier picture stays.
TEST_P(RefusedFileTest, TheMessageSaysWhy) {
    const Picture earlier = DistinctPicture(20, 10);
    Load1(earlier);
    const std::string path = GetParam().make(dir_);
    Image image;
    const ImageError why = ReadImageFile(path, image);
    ASSERT_FALSE(why.ok());
    ASSERT_FALSE(PictureRefusalText(why).empty());

    main_.LoadPicture1(path.c_str());
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    EXPECT_EQ(script_.messages[0].text, "読み込みに失敗しました\n" + PictureRefusalText(why));
    EXPECT_EQ(main_.m_nWidth1, 20);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, earlier.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedFileCase{"Missing", [](const TempDir& d) { return d.File("missing.png"); }},
        RefusedFileCase{"Text",
                        [](const TempDir& d) {
                            WriteFileBytes(d.File("text.bmp"), {'n', 'o', 't', ' ', 'a', 'n'});
                            return d.File("text.bmp");
                        }},
        RefusedFileCase{"BmpTooWide",
                        [](const TempDir& d) {
                            return BmpBuilder(DistinctPicture(4, 4))
                                .FieldWidth(40000)
                                .WriteTo(d.File("wide.bmp"));
                        }},
        RefusedFileCase{"BmpTooManyPixels",
                        [](const TempDir& d) {
                            return BmpBuilder(DistinctPicture(4, 4))
                                .FieldWidth(20000)
                                .FieldHeight(20000)
                                .WriteTo(d.File("large.bmp"));
                        }},
        // The width's high byte: 8 becomes 0x01000008.
        RefusedFileCase{
            "PngTooWide",
            [](const TempDir& d) { return PngWithHeaderByte(d.File("wide.png"), 16, 1, true); }},
        RefusedFileCase{
            "PngBadBitDepth",
            [](const TempDir& d) { return PngWithHeaderByte(d.File("depth.png"), 24, 3, true); }},
        RefusedFileCase{
            "PngDamagedHeader",
            [](const TempDir& d) { return PngWithHeaderByte(d.File("crc.png"), 20, 9, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine takes pixels only in sizes its readers accept, and keeps its picture otherwise.
struct AdoptCase {
    const char* name;
    int width;
    int height;
    bool pixels;
    bool taken;
};

void PrintTo(const AdoptCase& c, std::ostream* os) {
    *os << c.name;
}

class AdoptTest : public ::testing::TestWithParam<AdoptCase> {};

TEST_P(AdoptTest, TakesPicturesOfReadableSizesOnly) {
    const AdoptCase& c = GetParam();
    for (int side : {1, 2}) {
        CMatchEngine engine;
        const Picture before = DistinctPicture(3, 2);
        side == 1 ? SetPicture1(engine, before) : SetPicture2(engine, before);
        std::unique_ptr<COLORREF[]> pixels;
        if (c.pixels) {
            // Sizes over the cap are refused before a pixel is read, so one pixel does.
            pixels.reset(new COLORREF[1]{0x123456});
        }
        const bool taken = side == 1 ? engine.AdoptPicture1(std::move(pixels), c.width, c.height)
                                     : engine.AdoptPicture2(std::move(pixels), c.width, c.height);
        EXPECT_EQ(taken, c.taken) << "picture " << side;
        const Picture now = side == 1 ? EnginePicture1(engine) : EnginePicture2(engine);
        if (c.taken) {
            EXPECT_EQ(now.width, c.width);
            EXPECT_EQ(now.pixels, std::vector<COLORREF>{0x123456});
        } else {
            EXPECT_EQ(now.width, before.width) << "picture " << side;
            EXPECT_EQ(now.pixels, before.pixels) << "picture " << side;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AdoptTest,
                         ::testing::Values(AdoptCase{"OnePixel", 1, 1, true, true},
                                           AdoptCase{"NoPixels", 1, 1, false, false},
                                           AdoptCase{"ZeroWide", 0, 1, true, false},
                                           AdoptCase{"NegativeHeight", 1, -1, true, false},
                                           AdoptCase{"SideOverTheCap", kMaxPictureSide + 1, 1, true,
                                                     false},
                                           AdoptCase{"AreaOverTheCap", 16384, 4097, true, false}));

// ---- Files that are not regular files ------------------------------------------------------

enum class Special { Fifo, Device, Folder };

struct SpecialCase {
    const char* name;
    Special kind;
    const char* message;
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialFileTest : public LoadFilesTest, public ::testing::WithParamInterface<SpecialCase> {};

// Each is refused at once, without a read that could block; the earlier picture stays. Should
// the load block on the FIFO all the same, a writer opens it after a few seconds so that the test
// fails instead of hanging.
TEST_P(SpecialFileTest, IsRefusedAtOnceAndTheEarlierPictureStays) {
    const SpecialCase& c = GetParam();
    const Picture earlier = DistinctPicture(20, 10);
    Load2(earlier);
    std::string path;
    switch (c.kind) {
        case Special::Fifo:
            path = dir_.File("pipe.bmp");
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Special::Device:
            path = "/dev/null";
            break;
        case Special::Folder:
            path = dir_.File("folder.png");
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
    }

    std::atomic<bool> done{false};
    std::atomic<bool> unblocked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done && c.kind == Special::Fifo) {
            unblocked = true;
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    InjectDropFiles(main_.m_stcPane2.GetSafeHwnd(), {path});
    done = true;
    watchdog.join();

    EXPECT_FALSE(unblocked) << "loading blocked on the FIFO";
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, c.message);
    EXPECT_EQ(main_.m_nWidth2, 20);
    EXPECT_EQ(EnginePicture2(main_.m_engine).pixels, earlier.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(SpecialCase{"Fifo", Special::Fifo,
                                  "読み込みに失敗しました（通常のファイルではありません）"},
                      SpecialCase{"Device", Special::Device,
                                  "読み込みに失敗しました（通常のファイルではありません）"},
                      SpecialCase{"Folder", Special::Folder,
                                  "読み込みに失敗しました（フォルダです）"}));

}  // namespace
}  // namespace twinseam_test
