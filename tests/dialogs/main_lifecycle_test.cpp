// The main dialog's life: its state after start, the About box from the system menu and the
// menu, the minimum size, and the clean-up of "~temp.bmp" however the dialog ends.
#include <QtCore/qnamespace.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/about_dlg.h"
#include "app/join_app.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

// The program always has its application object (the main dialog takes its icon from it), so
// the dialog tests have one too. Its InitInstance does not run here.
CJoinApp testApp;

namespace twinseam_test {
namespace {

// The folder of the running test program, where the dialog keeps its temporary file.
std::filesystem::path ProgramFolder() {
    // On Linux /proc/self/exe is a link to the running program, so the answer does not depend on
    // the current folder.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Creates a file and removes it again at the end of the test, if it still exists.
class ScratchFile {
public:
    // Two bytes are enough: the tests ask whether the file exists, not what it holds.
    explicit ScratchFile(std::filesystem::path path) : path_(std::move(path)) {
        WriteFileBytes(path_.string(), {'B', 'M'});
    }
    ~ScratchFile() {
        // Removing a file that the dialog has already deleted is no error, and the error_code form
        // keeps the destructor from throwing on others.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    bool Exists() const { return std::filesystem::exists(path_); }

private:
    std::filesystem::path path_;
};

// Installs the scripted answers but creates no dialog: the tests make their own, because creation
// and ending are what they examine.
class MainLifecycle : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetInteraction(&script_); }
    void TearDown() override {
        // Also covers a test that stopped at a failed ASSERT before clearing its hook.
        SetModalHook(nullptr);
        SetInteraction(previous_);
    }

    // Counts the About boxes that open while act runs; each is closed with OK.
    int AboutBoxesDuring(const std::function<void()>& act) {
        int opened = 0;
        // The hook sees each modal dialog as it opens and ends the About box at once, so that act
        // can return. It holds a reference to the local counter and so must be cleared before this
        // method returns.
        SetModalHook([&](CDialog& dialog) {
            if (dynamic_cast<CAboutDlg*>(&dialog) != nullptr) {
                ++opened;
                dialog.EndDialog(IDOK);
            }
        });
        act();
        SetModalHook(nullptr);
        return opened;
    }

    ScriptedInteraction script_;
    Interaction* previous_ = nullptr;
};

TEST_F(MainLifecycle, StartsWithEmptyPicturesNoViewerWindowAndTheProgramFolder) {
    CJoinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
    EXPECT_NE(dlg.m_hIcon, nullptr);
    // The stored folder ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(dlg.m_strAppDir.str(), ProgramFolder().string() + "/");
    // The bitmap objects exist from the start but are 0x0, so GetObject must succeed and report an
    // empty size.
    for (CBitmap* bitmap : {dlg.m_pBitmap1, dlg.m_pBitmap2}) {
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_NE(bitmap->GetObject(sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 0);
        EXPECT_EQ(info.bmHeight, 0);
    }
    EXPECT_EQ(dlg.m_nWidth1 + dlg.m_nHeight1 + dlg.m_nWidth2 + dlg.m_nHeight2, 0);
    EXPECT_EQ(dlg.m_bDragging1 + dlg.m_bDragging2, 0);
    ASSERT_NE(dlg.m_pResultView, nullptr);
    // The viewer object is made together with the dialog, but its window is not. DestroyWindow
    // then deletes the object and clears the pointer, as the last check shows.
    EXPECT_EQ(dlg.m_pResultView->GetSafeHwnd(), nullptr);
    EXPECT_NE(dlg.m_statusPanel.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.m_statusPanel.m_pMainDlg, &dlg);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_pResultView, nullptr);
}

// A system command id and whether it should open the About box.
struct SysCommandCase {
    UINT id;
    bool about;
};

void PrintTo(const SysCommandCase& c, std::ostream* os) {
    *os << "system command " << c.id;
}

class AboutFromSystemMenu : public MainLifecycle,
                            public ::testing::WithParamInterface<SysCommandCase> {};

// Windows uses the low four bits of a system command itself, so ids are compared after masking
// with 0xFFF0. 16 to 31 all give 16, and so does 0x10013, whose bits above the low 16 drop out as
// well. 15 gives 0, 32 stays 32 and 0x0110 stays 0x0110, so none of these opens the box.
TEST_P(AboutFromSystemMenu, OpensForTheIdsThatMaskTo16) {
    CJoinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
    const int opened = AboutBoxesDuring([&] { dlg.SendMessage(WM_SYSCOMMAND, GetParam().id, 0); });
    EXPECT_EQ(opened, GetParam().about ? 1 : 0);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(MainDialog, AboutFromSystemMenu,
                         ::testing::Values(SysCommandCase{16, true}, SysCommandCase{17, true},
                                           SysCommandCase{24, true}, SysCommandCase{31, true},
                                           SysCommandCase{0x10013, true}, SysCommandCase{15, false},
                                           SysCommandCase{32, false},
                                           SysCommandCase{0x0110, false}),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

TEST_F(MainLifecycle, MenuItemOpensTheAboutBox) {
    CJoinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
    EXPECT_EQ(AboutBoxesDuring([&] { dlg.SendMessage(WM_COMMAND, ID_APP_ABOUT); }), 1);
    dlg.DestroyWindow();
}

TEST_F(MainLifecycle, WindowCannotShrinkBelow500By400) {
    CJoinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
    // Starts as zeros, so the 500 and 400 must have been written by the dialog's handler.
    MINMAXINFO info{};
    dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 500);
    EXPECT_EQ(info.ptMinTrackSize.y, 400);

    // Asks for 300x200 to show that the limit also holds for a resize made by the program, not
    // just for the numbers reported.
    dlg.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
    ProcessEvents();
    RECT window;
    dlg.GetWindowRect(&window);
    EXPECT_GE(window.right - window.left, 500);
    EXPECT_GE(window.bottom - window.top, 400);
    dlg.DestroyWindow();
}

TEST_F(MainLifecycle, ClosingDeletesTheTemporaryFileOnlyInTheProgramFolder) {
    CurrentFolderGuard guard;
    TempDir elsewhere;
    // The current folder is made to differ from the program's folder. With a file of the same name
    // in both, the test can tell which of the two the dialog uses.
    std::filesystem::current_path(elsewhere.path());
    ScratchFile inProgramFolder(ProgramFolder() / "~temp.bmp");
    ScratchFile inCurrentFolder(elsewhere.path() / "~temp.bmp");
    {
        // The dialog's whole life ends within this block, so its clean-up is over before the files
        // are checked.
        CJoinDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
        dlg.DestroyWindow();
    }
    EXPECT_FALSE(inProgramFolder.Exists());
    EXPECT_TRUE(inCurrentFolder.Exists());
}

// The ways the modal main dialog ends like its close box: Escape, Enter while the focus is on
// a control that is no push button, the menu's exit command and the close box itself.
struct EndingCase {
    const char* name;
    std::function<void(CJoinDlg&)> act;
    // What DoModal should return for this way of ending.
    int result;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

// The key is sent to the edit and not to the dialog, so the test also covers its way from the
// focused child to the dialog.
void PressInPathEdit(CJoinDlg& dlg, int qtKey) {
    dlg.m_editPath1.SetFocus();
    InjectKey(dlg.m_editPath1.GetSafeHwnd(), qtKey);
}

// Runs the dialog modally, unlike the tests above, because the result of DoModal is part of what
// is checked.
class MainDialogEnds : public MainLifecycle, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(MainDialogEnds, WithTheSameCleanUp) {
    const std::filesystem::path temp = ProgramFolder() / "~temp.bmp";
    std::unique_ptr<ScratchFile> scratch;
    CJoinDlg dlg;
    int runs = 0;
    SetModalHook([&](CDialog& dialog) {
        // The hook is called for other modal dialogs too; those must not trigger the ending.
        if (&dialog != &dlg) {
            return;
        }
        ++runs;
        // Made only once the dialog is running, so its disappearance is due to the ending and not
        // to something done at start. The pointer lives outside the hook; otherwise the file would
        // be removed by its own destructor when the hook returns.
        scratch = std::make_unique<ScratchFile>(temp);
        GetParam().act(dlg);
    });
    EXPECT_EQ(dlg.DoModal(), GetParam().result);
    // The hook refers to locals of this test, and TearDown runs after they are gone, so it is
    // cleared here.
    SetModalHook(nullptr);
    // Proves that the hook ran, and with it the action; a dialog that ended by itself would
    // otherwise look like a success.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(dlg.m_pResultView, nullptr) << "the viewer object is deleted";
}

// Enter ends the dialog with IDOK and the other three with IDCANCEL, yet the clean-up must be the
// same for all.
INSTANTIATE_TEST_SUITE_P(
    MainDialog, MainDialogEnds,
    ::testing::Values(
        EndingCase{"Escape", [](CJoinDlg& d) { PressInPathEdit(d, Qt::Key_Escape); }, IDCANCEL},
        EndingCase{"Enter", [](CJoinDlg& d) { PressInPathEdit(d, Qt::Key_Return); }, IDOK},
        EndingCase{"MenuExit", [](CJoinDlg& d) { d.SendMessage(WM_COMMAND, ID_APP_EXIT); },
                   IDCANCEL},
        EndingCase{"CloseBox", [](CJoinDlg& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainResources, IconHasA32And16PixelImageInAtMost16Colours) {
    const IconTemplate* icon = FindIconTemplate(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    std::set<int> sizes;
    for (const IconImage& image : icon->images) {
        sizes.insert(image.size);
        // Pixels are stored as one full square, so a 16-pixel image needs exactly 256 of them.
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.size * image.size));
        std::set<COLORREF> colours(image.pixels.begin(), image.pixels.end());
        // CLR_NONE marks pixels without a colour and does not count towards the limit of 16.
        colours.erase(CLR_NONE);
        EXPECT_LE(colours.size(), 16u) << image.size;
        EXPECT_GE(colours.size(), 4u) << "a picture, not a blank: " << image.size;
    }
    // Compares the whole set, so an extra size fails just as a missing one does.
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

TEST(MainResources, AboutBoxAndVersionBlockCarryTheSameNotice) {
    const DialogTemplate* about = FindDialogTemplate(IDD_ABOUTBOX);
    const VersionTemplate* version = FindVersion();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(version, nullptr);
    std::set<std::string> texts;
    for (const ControlTemplate& control : about->controls) {
        // A control may have no text, and building a std::string from a null pointer is undefined.
        texts.insert(control.text ? control.text : "");
    }
    EXPECT_TRUE(texts.count("Twinseam Version 0.5"));
    EXPECT_TRUE(texts.count(version->legalCopyright)) << version->legalCopyright;
    // The version block's numbers are separate from the "0.5" shown in the About box; changing one
    // does not change the other.
    EXPECT_STREQ(version->fileVersion, "1, 0, 0, 1");
    EXPECT_STREQ(version->productVersion, "1, 0, 0, 1");
    CString item;
    ASSERT_TRUE(LoadStringResource(IDS_ABOUTBOX, item));
    // The "&A" makes A the item's access key, and the katakana are half-width, so the comparison
    // depends on both.
    EXPECT_EQ(item.str(), "Twinseam のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

}  // namespace
}  // namespace twinseam_test
