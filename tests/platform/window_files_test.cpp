// Files as the dialogs meet them: bitmaps loaded for display, and the file dialog's choice
// (default extension, overwrite question, current folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "platform/framework.h"
#include "platform/gdi_internal.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

HBITMAP Load(const std::string& path) {
    EnsureApplication();
    return static_cast<HBITMAP>(
        LoadImageA(AfxGetInstanceHandle(), path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// Our own file comes back pixel for pixel, top row first, at its natural size.
TEST(LoadImage, ReadsABitmapAtNaturalSize) {
    TempDir dir;
    const Picture picture = DistinctPicture(5, 3);
    CBitmap bitmap;
    bitmap.Attach(Load(BmpBuilder(picture).WriteTo(dir.File("p.bmp"))));
    ASSERT_NE(bitmap.GetSafeHandle(), nullptr);
    BITMAP info{};
    bitmap.GetObject(sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    const PixelBuffer* pixels = BitmapPixels(bitmap);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(ColorFromPixel(pixels->pixels[y * 5 + x]), PixelAt(picture, x, y));
        }
    }
}

struct SuiteCase {
    const char* file;
    bool loads;
};

void PrintTo(const SuiteCase& c, std::ostream* os) {
    *os << c.file;
}

class LoadImageSuite : public ::testing::TestWithParam<SuiteCase> {};

// Any kind of BMP that Qt's reader reads loads; other files and missing ones give null.
TEST_P(LoadImageSuite, LoadsWhatQtReadsAndNothingElse) {
    const SuiteCase& c = GetParam();
    HBITMAP bitmap = Load(std::string(TWINSEAM_BMPSUITE_DIR) + "/" + c.file);
    EXPECT_EQ(bitmap != nullptr, c.loads);
    if (bitmap) {
        EXPECT_EQ(BitmapPixels(bitmap)->width, 127);
        CBitmap owner;
        owner.Attach(bitmap);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadImageSuite,
                         ::testing::ValuesIn(std::vector<SuiteCase>{
                             {"g/pal8.bmp", true},
                             {"g/pal4rle.bmp", true},
                             {"g/rgb16-565.bmp", true},
                             {"g/rgb32bf.bmp", true},
                             {"g/pal8os2.bmp", true},
                             {"missing.bmp", false},
                             {"../README.md", false},
                         }));

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(previous_); }

    int Save(DWORD flags) {
        CFileDialog dialog(FALSE, "bmp", "*.bmp", flags, "bitmap files(*.bmp)|*.bmp||");
        dialog.m_ofn.lpstrTitle = "Open Bitmap File";
        const int result = dialog.DoModal();
        path_ = dialog.GetPathName().str();
        name_ = dialog.GetFileName().str();
        return result;
    }

    std::filesystem::path previous_;
    TempDir dir_;
    std::string path_;
    std::string name_;
    ScriptedInteraction script_;
    ScopedInteraction interaction_{&script_};
};

// A typed name gets the default extension; an existing file is replaced only after a yes, and
// a no shows the dialog again; the chosen file's folder becomes the current one.
TEST_F(FileDialogTest, SaveAddsTheExtensionAsksBeforeReplacingAndChangesFolder) {
    WriteFileBytes(dir_.File("old.bmp"), {1, 2, 3});
    script_.filePaths = {dir_.File("old"), dir_.File("new")};
    script_.overwriteAnswers = {false};
    EXPECT_EQ(Save(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), IDOK);
    EXPECT_EQ(script_.overwriteQuestions, std::vector<std::string>{dir_.File("old.bmp")});
    EXPECT_EQ(path_, dir_.File("new.bmp"));
    EXPECT_EQ(name_, "new.bmp");
    EXPECT_EQ(std::filesystem::current_path(), dir_.path());
    ASSERT_EQ(script_.fileDialogs.size(), 2u);
    EXPECT_EQ(script_.fileDialogs[0].title, "Open Bitmap File");
    EXPECT_FALSE(script_.fileDialogs[0].open);
    EXPECT_TRUE(script_.messages.empty());
}

TEST_F(FileDialogTest, NoChangeDirKeepsTheFolderAndCancelReturnsCancel) {
    script_.filePaths = {dir_.File("a.bmp"), ""};
    EXPECT_EQ(Save(OFN_NOCHANGEDIR), IDOK);
    EXPECT_EQ(std::filesystem::current_path(), previous_);
    EXPECT_EQ(Save(OFN_NOCHANGEDIR), IDCANCEL);
}

}  // namespace
}  // namespace twinseam_test
