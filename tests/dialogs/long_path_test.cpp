// Paths as long as Linux has them: a path of 300 bytes, dropped or chosen, loads exactly the file
// it names, and one too long for the system is refused with a message and loads nothing.
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

// The length at which a path used to be cut, its NUL not counted.
constexpr std::size_t kOldLimit = 259;

class LongPathTest : public MainDialogTest {
protected:
    // Writes picture at a path of exactly 300 bytes under a Japanese folder name, and a decoy
    // picture at the path's first 259 bytes, the file that a cut path would name.
    std::string WriteLongPath(const Picture& picture) {
        std::string folder;
        while (folder.size() < 150) {
            folder += "写真";
        }
        const std::filesystem::path dir = dir_.path() / folder;
        std::filesystem::create_directories(dir);
        std::string path = (dir / "p").string();
        path += std::string(300 - path.size() - 4, 'p') + ".bmp";
        EXPECT_EQ(path.size(), 300u);
        EXPECT_LT(dir.string().size() + 1, kOldLimit) << "the cut must land in the file name";
        BmpBuilder(MakePicture(7, 7, 0x0000FF)).WriteTo(path.substr(0, kOldLimit));
        return BmpBuilder(picture).WriteTo(path);
    }

    std::string PathText(int side) {
        CString text;
        (side == 1 ? main_.m_editPath1 : main_.m_editPath2).GetWindowText(text);
        return text.str();
    }
};

enum class Way { DropOnPane1, DropOnPane2, OpenButton1 };

void PrintTo(Way way, std::ostream* os) {
    *os << (way == Way::DropOnPane1   ? "DropOnPane1"
            : way == Way::DropOnPane2 ? "DropOnPane2"
                                      : "OpenButton1");
}

class LongPathLoad : public LongPathTest, public ::testing::WithParamInterface<Way> {};

TEST_P(LongPathLoad, LoadsExactlyTheFileNamed) {
    CurrentFolderGuard guard;
    const Picture picture = DistinctPicture(31, 17);
    const std::string path = WriteLongPath(picture);
    const int side = GetParam() == Way::DropOnPane2 ? 2 : 1;
    switch (GetParam()) {
        case Way::DropOnPane1:
            InjectDropFiles(main_.m_stcPane1.GetSafeHwnd(), {path});
            break;
        case Way::DropOnPane2:
            InjectDropFiles(main_.m_stcPane2.GetSafeHwnd(), {path});
            break;
        case Way::OpenButton1:
            script_.filePaths = {path};
            InjectClick(main_.m_btnOpen1.GetSafeHwnd());
            break;
    }
    EXPECT_TRUE(script_.messages.empty()) << script_.messages.front().text;
    EXPECT_EQ(side == 1 ? main_.m_nWidth1 : main_.m_nWidth2, 31);
    EXPECT_EQ(side == 1 ? main_.m_nHeight1 : main_.m_nHeight2, 17);
    const Picture loaded =
        side == 1 ? EnginePicture1(main_.m_engine) : EnginePicture2(main_.m_engine);
    EXPECT_EQ(loaded.pixels, picture.pixels);
    EXPECT_EQ(PathText(side), path);
}

INSTANTIATE_TEST_SUITE_P(Ways, LongPathLoad,
                         ::testing::Values(Way::DropOnPane1, Way::DropOnPane2, Way::OpenButton1));

// A path the system cannot open at all: a message, and the earlier picture and its path stay.
TEST_F(LongPathTest, TooLongForTheSystemIsRefusedAndLoadsNothing) {
    CurrentFolderGuard guard;
    const Picture earlier = DistinctPicture(12, 8);
    const std::string earlierPath = BmpBuilder(earlier).WriteTo(dir_.File("earlier.bmp"));
    InjectDropFiles(main_.m_stcPane1.GetSafeHwnd(), {earlierPath});
    ASSERT_EQ(main_.m_nWidth1, 12);

    std::string tooLong = dir_.path().string();
    while (tooLong.size() <= static_cast<std::size_t>(MAX_PATH)) {
        tooLong += "/写真写真写真写真写真写真写真写真";
    }
    tooLong += ".bmp";

    InjectDropFiles(main_.m_stcPane1.GetSafeHwnd(), {tooLong});
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    EXPECT_NE(script_.messages[0].text.find("長すぎる"), std::string::npos)
        << script_.messages[0].text;

    // The file dialog refuses it too, and asks again (answered with Cancel here).
    script_.filePaths = {tooLong};
    InjectClick(main_.m_btnOpen1.GetSafeHwnd());
    EXPECT_EQ(script_.fileDialogs.size(), 2u);
    ASSERT_EQ(script_.messages.size(), 2u);
    EXPECT_NE(script_.messages[1].text.find("長すぎ"), std::string::npos)
        << script_.messages[1].text;

    EXPECT_EQ(main_.m_nWidth1, 12);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, earlier.pixels);
    EXPECT_EQ(PathText(1), earlierPath);
}

}  // namespace
}  // namespace twinseam_test
