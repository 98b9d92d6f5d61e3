// The window for many captures, from the main dialog's menu: chosen or dropped files are placed
// in any order on a worker thread, each is listed with its place and evidence or with why it was
// left out, the composite is shown with the viewer's navigation and saved as PNG or BMP.
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_dlg.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/load_messages.h"

namespace twinseam_test {
namespace {

constexpr COLORREF kGrey = 0x808080;

struct Tile {
    int x, y, w, h;
};

// A 3 x 2 grid of overlapping tiles over a 300 x 200 scene.
const std::vector<Tile> kGrid = {{0, 0, 120, 110},  {90, 0, 120, 110},  {180, 0, 120, 110},
                                 {0, 90, 120, 110}, {90, 90, 120, 110}, {180, 90, 120, 110}};

Picture Scene(int width, int height) {
    std::mt19937 rng(17);
    return RandomPicture(width, height, {0xFFFFFF, 0x000000, 0x2040C0, 0x30A050}, rng);
}

// Writes picture as PNG or BMP by the name's ending, through the program's own codec.
std::string WriteImage(const Picture& picture, const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr) << path;
    if (fp != nullptr) {
        const bool ok = FormatForName(path) == ImageFormat::Png
                            ? WritePng(fp, picture.width, picture.height, picture.pixels.data())
                            : WriteBmp(fp, picture.width, picture.height, picture.pixels.data());
        EXPECT_TRUE(ok) << path;
        std::fclose(fp);
    }
    return path;
}

Picture ReadImage(const std::string& path) {
    Image image;
    const ImageError error = ReadImageFile(path, image);
    EXPECT_TRUE(error.ok()) << path << ": " << error.message;
    return Picture{image.width, image.height, image.pixels};
}

class BatchWindowTest : public MainDialogTest {
protected:
    // Opens the window through the main dialog's menu command.
    CBatchDlg& Open() {
        main_.SendMessage(WM_COMMAND, ID_BATCH_JOIN);
        EXPECT_NE(main_.m_pBatchDlg, nullptr);
        EXPECT_NE(main_.m_pBatchDlg->GetSafeHwnd(), nullptr);
        return *main_.m_pBatchDlg;
    }

    // Runs the event loop until the batch has ended and its outcome is shown.
    static void WaitFor(CBatchDlg& batch) {
        QElapsedTimer clock;
        clock.start();
        while (batch.Busy() && clock.elapsed() < 30000) {
            ProcessEvents();
        }
        ASSERT_FALSE(batch.Busy()) << "the batch did not end";
    }

    // Writes the tiles of scene (every third one a BMP), in the order given by order.
    std::vector<std::string> WriteTiles(const Picture& scene, const std::vector<Tile>& tiles,
                                        const std::vector<int>& order) {
        std::vector<std::string> paths;
        for (int i : order) {
            const Tile& t = tiles[static_cast<size_t>(i)];
            const std::string name =
                "tile-" + std::to_string(i + 1) + (i % 3 == 2 ? ".bmp" : ".png");
            paths.push_back(WriteImage(Crop(scene, t.x, t.y, t.w, t.h), dir_.File(name)));
        }
        return paths;
    }

    static std::vector<std::string> Lines(CBatchDlg& batch) {
        return ListLines(batch.m_listPictures);
    }

    CurrentFolderGuard folder_;
};

TEST_F(BatchWindowTest, SixChosenTilesInAnyOrderGiveTheSceneListedAndSaved) {
    const Picture scene = Scene(300, 200);
    const std::vector<std::string> paths = WriteTiles(scene, kGrid, {4, 1, 5, 0, 3, 2});
    CBatchDlg& batch = Open();
    EXPECT_FALSE(Enabled(batch, IDC_BATCH_SAVE)) << "nothing to save yet";
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "PNG・BMP画像を選ぶか、ここにドロップしてください");

    script_.fileLists = {paths};
    Click(batch, IDC_BATCH_CHOOSE);
    ASSERT_EQ(script_.fileDialogs.size(), 1u);
    EXPECT_EQ(script_.fileDialogs[0].title, "結合する画像を選択");
    EXPECT_TRUE(script_.fileDialogs[0].flags & OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(batch.Busy()) << "the work runs on its own thread";
    EXPECT_FALSE(Enabled(batch, IDC_BATCH_CHOOSE));
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "実行中");
    EXPECT_TRUE(batch.m_progress.IsWindowVisible()) << "a bar follows the work";
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    EXPECT_FALSE(batch.m_progress.IsWindowVisible());

    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "6枚をすべて配置しました ： 300×200");
    EXPECT_TRUE(Enabled(batch, IDC_BATCH_SAVE));
    EXPECT_TRUE(Enabled(batch, IDC_BATCH_CHOOSE));
    // Each line names its file, where its picture went and with what evidence.
    const std::vector<std::string> lines = Lines(batch);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<BatchEntry>& entries = batch.Result().entries;
    int firsts = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const BatchEntry& e = entries[k];
        const Tile& t = kGrid[static_cast<size_t>(std::vector<int>{4, 1, 5, 0, 3, 2}[k])];
        ASSERT_EQ(e.outcome, BatchEntry::Outcome::Placed) << lines[k];
        EXPECT_EQ(e.x, t.x) << lines[k];
        EXPECT_EQ(e.y, t.y) << lines[k];
        const std::string name = std::filesystem::path(paths[k]).filename().string();
        const std::string where =
            name + " ： (" + std::to_string(t.x) + " , " + std::to_string(t.y) + ") ";
        EXPECT_EQ(lines[k].rfind(where, 0), 0u) << lines[k];
        if (e.step == 1) {
            ++firsts;
            EXPECT_EQ(lines[k], where + "最初に配置");
        } else {
            EXPECT_GE(e.evidence, 32);
            EXPECT_EQ(lines[k], where + std::to_string(e.step) + "番目に配置 ： 証拠 " +
                                    std::to_string(e.evidence) + "（次点 " +
                                    std::to_string(e.runnerUp) + "）");
        }
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(batch.Result().composite.pixels, scene.pixels);
    // The canvas shows the composite at 1:1 from its top-left.
    const HWND canvas = batch.m_stcCanvas.GetSafeHwnd();
    for (const auto& [u, v] : {std::pair{0, 0}, std::pair{299, 199}, std::pair{150, 95}}) {
        EXPECT_EQ(GrabPixel(canvas, u, v), PixelAt(scene, u, v)) << u << ", " << v;
    }

    for (const char* name : {"joined.png", "joined.bmp"}) {
        script_.filePaths = {dir_.File(name)};
        Click(batch, IDC_BATCH_SAVE);
        EXPECT_EQ(script_.fileDialogs.back().title, "合成画像を保存");
        EXPECT_FALSE(script_.fileDialogs.back().open);
        EXPECT_EQ(ReadImage(dir_.File(name)).pixels, scene.pixels) << name;
        EXPECT_EQ(FormatForName(dir_.File(name)) == ImageFormat::Png,
                  ReadFileBytes(dir_.File(name))[0] == 0x89)
            << name << " is written in the format its name says";
    }
    EXPECT_TRUE(script_.messages.empty());
}

// A file left out is named with the reason; the others are placed all the same.
struct RefusalCase {
    const char* name;
    const char* file;
    // Writes the bad file at path (nothing for a missing one).
    void (*make)(const std::string& path);
    BatchEntry::Outcome outcome;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"missing", "gone.png", [](const std::string&) {}, BatchEntry::Outcome::Unreadable},
    {"not a picture", "notes.png",
     [](const std::string& path) {
         WriteFileBytes(path, {'h', 'e', 'l', 'l', 'o', '\n'});
     },
     BatchEntry::Outcome::Unreadable},
    {"a folder", "folder.bmp",
     [](const std::string& path) { std::filesystem::create_directory(path); },
     BatchEntry::Outcome::Unreadable},
    {"from another scene", "other.png",
     [](const std::string& path) {
         std::mt19937 rng(99);
         WriteImage(RandomPicture(80, 80, {0xFF00FF, 0x00FFFF, 0xFFFF00}, rng), path);
     },
     BatchEntry::Outcome::NoFit},
    // White agrees with white anywhere, which proves nothing.
    {"flat", "white.bmp",
     [](const std::string& path) { WriteImage(MakePicture(60, 60, 0xFFFFFF), path); },
     BatchEntry::Outcome::NoDetail},
};

class BatchRefusalTest : public BatchWindowTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BatchRefusalTest, IsNamedWithItsReasonAndTheOthersArePlaced) {
    const RefusalCase& c = GetParam();
    const Picture scene = Scene(300, 200);
    std::vector<std::string> paths = WriteTiles(scene, kGrid, {0, 1});
    const std::string bad = dir_.File(c.file);
    c.make(bad);
    paths.insert(paths.begin() + 1, bad);
    CBatchDlg& batch = Open();
    batch.StartBatch(paths);
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));

    const std::vector<std::string> lines = Lines(batch);
    ASSERT_EQ(lines.size(), 3u);
    const BatchEntry& entry = batch.Result().entries[1];
    EXPECT_EQ(entry.outcome, c.outcome) << lines[1];
    const std::string head = std::string(c.file) + " ： ";
    switch (c.outcome) {
        case BatchEntry::Outcome::Unreadable: {
            // The reader's own reason, whole.
            Image image;
            const ImageError error = ReadImageFile(bad, image);
            ASSERT_FALSE(PictureRefusalText(error).empty());
            EXPECT_EQ(lines[1], head + "読み込めません ： " + PictureRefusalText(error));
            break;
        }
        case BatchEntry::Outcome::NoFit:
            EXPECT_EQ(lines[1], head + "配置できません ： どこにも一致しません");
            break;
        default:
            EXPECT_EQ(lines[1],
                      head + "配置できません ： 重なる部分が平坦で、一致の根拠になりません");
            break;
    }
    EXPECT_EQ(batch.Result().entries[0].outcome, BatchEntry::Outcome::Placed) << lines[0];
    EXPECT_EQ(batch.Result().entries[2].outcome, BatchEntry::Outcome::Placed) << lines[2];
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "3枚中2枚を配置（1枚は配置できません） ： 210×110");
    EXPECT_EQ(batch.Result().composite.pixels, Crop(scene, 0, 0, 210, 110).pixels);
    EXPECT_TRUE(Enabled(batch, IDC_BATCH_SAVE));
    EXPECT_TRUE(script_.messages.empty()) << "the list says it all";
}

INSTANTIATE_TEST_SUITE_P(Files, BatchRefusalTest, ::testing::ValuesIn(kRefusals));

// A capture of a pattern that repeats within the picture it overlaps fits at several offsets
// equally well: it is named with its evidence and its rival's, never placed at a guess.
TEST_F(BatchWindowTest, ACaptureThatFitsSeveralPlacesIsNamedWithItsRival) {
    const Picture block = Scene(40, 100);
    Picture wide = MakePicture(200, 100, 0);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            SetPixel(wide, x, y, PixelAt(block, x % 40, y));
        }
    }
    CBatchDlg& batch = Open();
    batch.StartBatch({WriteImage(wide, dir_.File("wide.png")),
                      WriteImage(Crop(wide, 10, 10, 60, 50), dir_.File("part.png"))});
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    const BatchEntry& part = batch.Result().entries[1];
    ASSERT_EQ(part.outcome, BatchEntry::Outcome::Ambiguous);
    EXPECT_GE(part.evidence, 32);
    EXPECT_EQ(part.runnerUp, part.evidence);
    EXPECT_EQ(Lines(batch)[1],
              "part.png ： 配置できません ： 一致する位置が一つに決まりません（証拠 " +
                  std::to_string(part.evidence) + "、次点 " + std::to_string(part.runnerUp) + "）");
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "2枚中1枚を配置（1枚は配置できません） ： 200×100");
}

// Files dropped on the canvas or the list start a batch; a choice made while one runs is
// refused with a message, and nothing is lost of the batch under way.
TEST_F(BatchWindowTest, DroppedFilesAreJoinedAndABusyWindowSaysSo) {
    const Picture scene = Scene(300, 200);
    const std::vector<std::string> paths = WriteTiles(scene, kGrid, {5, 4, 3, 2, 1, 0});
    CBatchDlg& batch = Open();
    for (const int target : {IDC_BATCH_CANVAS, IDC_BATCH_LIST}) {
        InjectDropFiles(batch.GetDlgItem(target)->GetSafeHwnd(), paths);
        ASSERT_TRUE(batch.Busy()) << "a drop on control " << target << " starts a batch";
        batch.StartBatch({paths[0]});
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, "実行中です。終わってからもう一度お試しください");
        script_.messages.clear();
        ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
        EXPECT_EQ(batch.Result().placed, 6);
        EXPECT_EQ(batch.Result().composite.pixels, scene.pixels);
    }
}

// Nothing fits: nothing to show or save. Closing and opening again starts afresh.
TEST_F(BatchWindowTest, NothingToPlaceThenAFreshWindow) {
    CBatchDlg& batch = Open();
    batch.StartBatch({dir_.File("a.png"), dir_.File("b.bmp")});
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "配置できる画像がありません");
    EXPECT_FALSE(Enabled(batch, IDC_BATCH_SAVE));
    EXPECT_EQ(GrabPixel(batch.m_stcCanvas.GetSafeHwnd(), 5, 5), kGrey);

    batch.SendMessage(WM_CLOSE);
    EXPECT_EQ(batch.GetSafeHwnd(), nullptr);
    CBatchDlg& again = Open();
    EXPECT_EQ(&again, &batch) << "one window object for the whole run";
    EXPECT_EQ(again.m_listPictures.GetCount(), 0);
    EXPECT_EQ(Text(again, IDC_BATCH_STATUS), "PNG・BMP画像を選ぶか、ここにドロップしてください");
}

// Two captures that join into more than a composite can hold: each is listed where it went, and
// there is nothing to show or save.
TEST_F(BatchWindowTest, ACompositeTooLargeToHoldSaysSo) {
    const Picture strip = Scene(34000, 3);
    CBatchDlg& batch = Open();
    batch.StartBatch({WriteImage(Crop(strip, 0, 0, 20000, 3), dir_.File("left.png")),
                      WriteImage(Crop(strip, 14000, 0, 20000, 3), dir_.File("right.png"))});
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    EXPECT_EQ(Text(batch, IDC_BATCH_STATUS), "合成画像が大きすぎるため結合できませんでした");
    EXPECT_FALSE(Enabled(batch, IDC_BATCH_SAVE));
    EXPECT_TRUE(batch.Result().composite.pixels.empty());
    const std::vector<std::string> lines = Lines(batch);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(batch.Result().entries[1].x - batch.Result().entries[0].x, 14000) << lines[1];
    EXPECT_EQ(GrabPixel(batch.m_stcCanvas.GetSafeHwnd(), 5, 1), kGrey);
}

// Saving refuses a target that is no regular file and leaves it as it was.
TEST_F(BatchWindowTest, ASaveThatCannotBeMadeSaysSo) {
    const Picture scene = Scene(300, 200);
    CBatchDlg& batch = Open();
    batch.StartBatch(WriteTiles(scene, kGrid, {0, 1, 2}));
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    std::filesystem::create_directory(dir_.File("taken.png"));
    EXPECT_FALSE(batch.SaveComposite(dir_.File("taken.png").c_str()));
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, "ファイルを開けませんでした");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("taken.png")));
    EXPECT_FALSE(batch.SaveComposite(dir_.File("no/such/folder/out.png").c_str()));
    EXPECT_EQ(script_.messages.size(), 2u);
}

// Closing the program while a batch runs waits for it and ends cleanly.
TEST_F(BatchWindowTest, TheProgramEndsWhileABatchRuns) {
    const Picture scene = Scene(300, 200);
    CBatchDlg& batch = Open();
    batch.StartBatch(WriteTiles(scene, kGrid, {0, 1, 2, 3, 4, 5}));
    main_.DestroyWindow();
    EXPECT_EQ(main_.m_pBatchDlg, nullptr);
}

// The viewer's navigation on a composite larger than the canvas: the wheel, Shift+wheel,
// middle-drag, Ctrl+wheel and Home.
TEST_F(BatchWindowTest, TheCompositeIsLookedAroundAsInTheViewer) {
    Picture scene = MakePicture(1500, 1100, 0);
    for (int i = 0; i < 1500 * 1100; ++i) {
        scene.pixels[static_cast<size_t>(i)] = static_cast<COLORREF>(0x100000 + i);
    }
    CBatchDlg& batch = Open();
    batch.StartBatch(WriteTiles(scene, {{0, 0, 1500, 700}, {0, 400, 1500, 700}}, {1, 0}));
    ASSERT_NO_FATAL_FAILURE(WaitFor(batch));
    ASSERT_EQ(batch.Result().placed, 2);
    const HWND canvas = batch.m_stcCanvas.GetSafeHwnd();
    const CanvasView& view = batch.Canvas().View();
    const auto shownAt = [&](int u, int v) { return GrabPixel(canvas, u, v); };
    const auto sceneAt = [&](std::int64_t x, std::int64_t y) {
        return PixelAt(scene, static_cast<int>(x), static_cast<int>(y));
    };
    EXPECT_TRUE(view.IsHome());

    InjectWheel(canvas, POINT{50, 50}, -WHEEL_DELTA);
    EXPECT_EQ(view.Top(), 60);
    InjectWheel(canvas, POINT{50, 50}, -2 * WHEEL_DELTA, MK_SHIFT);
    EXPECT_EQ(view.Left(), 120);
    EXPECT_EQ(shownAt(0, 0), sceneAt(120, 60));
    InjectMouse(canvas, WM_MBUTTONDOWN, POINT{100, 100}, MK_MBUTTON);
    InjectMouse(canvas, WM_MOUSEMOVE, POINT{80, 70}, MK_MBUTTON);
    InjectMouse(canvas, WM_MBUTTONUP, POINT{80, 70}, 0);
    EXPECT_EQ(view.Left(), 140);
    EXPECT_EQ(view.Top(), 90);
    EXPECT_EQ(shownAt(0, 0), sceneAt(140, 90));

    InjectWheel(canvas, POINT{10, 10}, WHEEL_DELTA, MK_CONTROL);
    EXPECT_EQ(view.Numerator() * 2, view.Denominator() * 3) << "one step in: 3:2";
    for (int i = 0; i < 20; ++i) {
        InjectWheel(canvas, POINT{10, 10}, -WHEEL_DELTA, MK_CONTROL);
    }
    EXPECT_LT(view.Numerator(), view.Denominator());
    EXPECT_LE(view.ScaledWidth(), 1500);

    InjectKey(batch.m_listPictures.GetSafeHwnd(), Qt::Key_Home);
    EXPECT_TRUE(view.IsHome());
    EXPECT_EQ(shownAt(0, 0), sceneAt(0, 0));
    EXPECT_EQ(shownAt(3, 2), sceneAt(3, 2));
}

}  // namespace
}  // namespace twinseam_test
