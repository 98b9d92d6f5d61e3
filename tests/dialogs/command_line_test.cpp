// Pictures named on the command line open as picture 1 and picture 2 exactly as their open
// buttons would open them; further arguments get one message.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line_dlg.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

namespace fs = std::filesystem;

// What the main dialog shows after the pictures were opened.
struct Outcome {
    // Texts of the message boxes, in the order the script recorded them.
    std::vector<std::string> messages;
    std::vector<std::string> status;  // the status panel's eight lines
    std::string path1, path2;
    int width1 = 0, height1 = 0, width2 = 0, height2 = 0;
    // Copies of the engine's own flags, kept apart from the sizes so that a size without loaded
    // pixels shows up as a difference.
    int loaded1 = 0, loaded2 = 0;
};

// Takes a snapshot by reading the live controls, so it must run before DestroyWindow. Everything
// is copied into Outcome, which lets the results of two dialogs be compared after both are gone.
Outcome Observe(CJoinDlg& dlg, const ScriptedInteraction& script) {
    Outcome out;
    for (const MessageBoxCall& call : script.messages) {
        out.messages.push_back(call.text);
    }
    // The eight status controls are reached by counting up from IDC_STATUS_SIZE1, so their ids
    // must stay consecutive.
    for (int id = IDC_STATUS_SIZE1; id < IDC_STATUS_SIZE1 + 8; ++id) {
        CString text;
        dlg.m_statusPanel.GetDlgItem(id)->GetWindowText(text);
        out.status.push_back(text.str());
    }
    CString text;
    dlg.m_editPath1.GetWindowText(text);
    out.path1 = text.str();
    dlg.m_editPath2.GetWindowText(text);
    out.path2 = text.str();
    out.width1 = dlg.m_nWidth1;
    out.height1 = dlg.m_nHeight1;
    out.width2 = dlg.m_nWidth2;
    out.height2 = dlg.m_nHeight2;
    out.loaded1 = dlg.m_engine.m_bLoaded1;
    out.loaded2 = dlg.m_engine.m_bLoaded2;
    return out;
}

// One list of arguments to open in both ways. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;  // files in the test's folder, which is current
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the raw
// bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineFixture : public ::testing::Test {
protected:
    // Fills the test's folder and then makes it current, so that the short names in the cases
    // resolve there. guard_ took note of the earlier folder when the fixture was constructed,
    // before this runs.
    void SetUp() override {
        EnsureApplication();
        // The pictures differ in size (30x20, 12x9, 7x5), so the width alone tells which of them
        // was loaded.
        WriteBmp(DistinctPicture(30, 20), dir_.File("one.bmp"));
        WriteBmp(DistinctPicture(12, 9), dir_.File("two.bmp"));
        WriteFileBytes(dir_.File("text.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'});
        // Qt reads it, the engine refuses it: 8 bits a pixel.
        fs::copy_file(fs::path(TWINSEAM_BMPSUITE_DIR) / "g/pal8.bmp", dir_.File("pal8.bmp"));
        fs::create_directory(dir_.path() / "sub");
        WriteBmp(DistinctPicture(7, 5), dir_.File("sub/three.bmp"));
        fs::current_path(dir_.path());
    }

    // Opens the arguments from the command line.
    Outcome FromCommandLine(const std::vector<std::string>& arguments) {
        // The script is declared first and so destroyed last: it outlives both the dialog and the
        // scope that points at it.
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        CCommandLineDlg dlg(arguments);
        EXPECT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
        ProcessEvents();
        Outcome out = Observe(dlg, script);
        // The paths come from the arguments, so no file dialog may have been asked for one.
        EXPECT_TRUE(script.fileDialogs.empty());
        dlg.DestroyWindow();
        return out;
    }

    // Opens the first two arguments with the open buttons, choosing each in the file dialog.
    Outcome FromButtons(const std::vector<std::string>& arguments) {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        CJoinDlg dlg;
        EXPECT_TRUE(dlg.Create(IDD_JOIN_DIALOG));
        // There are two open buttons, so arguments from the third on are left out here. The
        // message about them therefore appears in the command line's outcome alone.
        for (std::size_t i = 0; i < arguments.size() && i < 2; ++i) {
            // Made anew in each round: the file dialog may change the current folder, and the
            // second argument must again be resolved from the test's folder.
            const CurrentFolderGuard guard;
            // The file dialog is answered with a full, tidy path: "sub/../sub/three.bmp" becomes
            // the folder's path followed by "/sub/three.bmp". The command line must arrive at the
            // same text for path2 to match.
            script.filePaths = {fs::absolute(arguments[i]).lexically_normal().string()};
            if (i == 0) {
                dlg.OnOpenPicture1();
            } else {
                dlg.OnOpenPicture2();
            }
        }
        ProcessEvents();
        Outcome out = Observe(dlg, script);
        dlg.DestroyWindow();
        return out;
    }

    // Declared before guard_ and so destroyed after it: the process has left this folder by the
    // time the folder's own destructor runs.
    TempDir dir_;
    CurrentFolderGuard guard_;
};

class CommandLineTest : public CommandLineFixture,
                        public ::testing::WithParamInterface<CommandLineCase> {};

// Uses the buttons as the yardstick: the same arguments go through both ways, and the outcomes
// must agree once the message about further arguments has been taken off.
TEST_P(CommandLineTest, OpensAsTheButtonsDo) {
    const std::vector<std::string>& arguments = GetParam().arguments;
    Outcome byCommandLine = FromCommandLine(arguments);
    const Outcome byButtons = FromButtons(arguments);

    if (arguments.size() > 2) {
        // Must stop the test here, since back() and pop_back() on an empty vector are undefined.
        ASSERT_FALSE(byCommandLine.messages.empty());
        const std::string extra = byCommandLine.messages.back();
        byCommandLine.messages.pop_back();
        EXPECT_NE(extra.find("無視しました"), std::string::npos) << extra;
        // With {"one.bmp", "two.bmp", "sub/three.bmp", "--help"} the last message must hold
        // "sub/three.bmp" and "--help", each at the start of a line and spelled as it was given.
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            EXPECT_NE(extra.find("\n" + arguments[i]), std::string::npos)
                << "the message names " << arguments[i] << ":\n"
                << extra;
        }
    }
    EXPECT_EQ(byCommandLine.messages, byButtons.messages);
    EXPECT_EQ(byCommandLine.status, byButtons.status);
    EXPECT_EQ(byCommandLine.path1, byButtons.path1);
    EXPECT_EQ(byCommandLine.path2, byButtons.path2);
    EXPECT_EQ(byCommandLine.width1, byButtons.width1);
    EXPECT_EQ(byCommandLine.height1, byButtons.height1);
    EXPECT_EQ(byCommandLine.width2, byButtons.width2);
    EXPECT_EQ(byCommandLine.height2, byButtons.height2);
    EXPECT_EQ(byCommandLine.loaded1, byButtons.loaded1);
    EXPECT_EQ(byCommandLine.loaded2, byButtons.loaded2);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::ValuesIn(std::vector<CommandLineCase>{
        {"None", {}},
        {"OnePicture", {"one.bmp"}},
        {"TwoPictures", {"one.bmp", "sub/../sub/three.bmp"}},
        {"MissingFirstStillOpensSecond", {"missing.bmp", "two.bmp"}},
        {"TextFileAndEightBitFile", {"text.bmp", "pal8.bmp"}},
        {"FurtherArgumentsIgnored", {"one.bmp", "two.bmp", "sub/three.bmp", "--help"}},
    }),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// The case every other one relies on: the pictures really are there, each in its own pane.
TEST_F(CommandLineFixture, TwoPicturesLoadEachAsItsSide) {
    // Checks against fixed values, because the comparison above would also hold if both ways
    // loaded nothing.
    const Outcome out = FromCommandLine({"one.bmp", "sub/three.bmp"});
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.loaded1, 1);
    EXPECT_EQ(out.loaded2, 1);
    EXPECT_EQ(out.width1, 30);
    EXPECT_EQ(out.width2, 7);
    EXPECT_EQ(out.path1, (fs::current_path() / "one.bmp").string());
    EXPECT_EQ(out.path2, (fs::current_path() / "sub/three.bmp").string());
}

}  // namespace
}  // namespace twinseam_test
