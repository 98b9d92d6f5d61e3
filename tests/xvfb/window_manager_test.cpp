// The real program under a window manager (openbox) and without one: the viewer stays above the
// main window that owns it, the progress window has neither title nor close box, modal windows
// have no minimise or maximise box, the main window's smallest size includes its frame, and
// minimising never leaves a blank window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/composite.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::TempDir;
using namespace twinseam_xvfb;

// Each test builds a shell script as a string, runs it against the real program on a virtual
// screen, and judges afterwards what the script left on disk. SessionPrologue has to come first in
// the script, because the later commands use its $win, $app, open_picture and find_window. The
// script saves window ids, xprop output and screenshots into a TempDir; the small parsers here
// turn that text into numbers. The exit status is asserted before these files are read, so a
// failed session is reported with its log and not as a puzzling parse error.
void WriteBmp(const Picture& picture, const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_TRUE(WriteBmp24(fp, picture.width, picture.height, picture.pixels.data()));
    std::fclose(fp);
}

// The window ids that an xprop line lists ("... window id # 0x600005, 0x600147"), in order.
std::vector<unsigned long> WindowIds(const std::string& text) {
    std::vector<unsigned long> ids;
    // Only tokens with a 0x prefix count, so the property name and the words before the ids are
    // passed over. Text without an id gives an empty vector, which makes a comparison with an
    // expected one-element vector fail cleanly.
    const std::regex hex("0x[0-9a-fA-F]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hex);
         it != std::sregex_iterator(); ++it) {
        ids.push_back(std::stoul(it->str(), nullptr, 16));
    }
    return ids;
}

// The numbers after "NAME... = " in xprop's output, read as decimal or hexadecimal.
std::vector<unsigned long> PropertyNumbers(const std::string& text, const std::string& name) {
    std::vector<unsigned long> numbers;
    // xprop prints a set property as NAME(TYPE) = values and a missing one as "NAME:  not found.",
    // so the parenthesis restricts the match to properties that have a value. A missing one gives
    // an empty vector, which the callers catch by asserting the size.
    const std::size_t at = text.find(name + "(");
    if (at == std::string::npos) {
        return numbers;
    }
    const std::size_t equals = text.find('=', at);
    const std::size_t end = text.find('\n', at);
    // When the line is the last and has no newline, end is npos and the length stays huge, so
    // substr simply runs to the end of the text.
    std::string values = text.substr(equals + 1, end - equals - 1);
    for (char& ch : values) {
        // Commas become blanks so that the stream splits on whitespace alone: "1, 1, 20, 5" is
        // read as the four words 1, 1, 20 and 5.
        ch = ch == ',' ? ' ' : ch;
    }
    std::istringstream in(values);
    std::string word;
    while (in >> word) {
        // Base 0 lets the prefix decide: 0x21 gives 33 and 20 gives 20. Both forms are needed, as
        // xprop prints the Motif hints in hexadecimal and the frame extents in decimal.
        numbers.push_back(std::stoul(word, nullptr, 0));
    }
    return numbers;
}

unsigned long IdIn(const std::string& path) {
    // The scripts save ids with echo from xdotool, in decimal, while xprop prints them in
    // hexadecimal; as numbers the two can be compared. stoul stops at the trailing newline and
    // throws if the file is empty.
    return std::stoul(ReadText(path));
}

// The absolute position of the main window's client area, in mx and my.
constexpr const char* kMainPosition =
    "eval \"$(xwininfo -id \"$win\" | sed -n "
    "'s/^ *Absolute upper-left X: *\\([-0-9]*\\)/mx=\\1/p; "
    "s/^ *Absolute upper-left Y: *\\([-0-9]*\\)/my=\\1/p')\"\n";

// Three facts are needed together: the viewer names the main window as its owner, the click really
// activated the main window, and the viewer is still higher in the stack. Without the second, the
// stacking check would pass even if the click had missed.
TEST(WindowManager, ViewerStaysAboveTheMainWindowThatOwnsItWhenThatIsClicked) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, Desktop::Openbox));
    const std::string samples = std::string(TWINSEAM_SOURCE_DIR) + "/samples";
    Picture one;
    Picture two;
    ASSERT_EQ(ReadBmp24(samples + "/scene-part1.bmp", one), BmpReadError::None);
    ASSERT_EQ(ReadBmp24(samples + "/scene-part2.bmp", two), BmpReadError::None);

    TempDir dir;
    // START opens the viewer over the main window; it is moved aside so that the main window's
    // title bar shows, and that is clicked.
    const std::string session =
        SessionPrologue(binDir + "/twinseam") + OpenSamplesAndStart(samples) + "echo \"$win\" > '" +
        dir.File("main.txt") + "'\necho \"$view\" > '" + dir.File("view.txt") +
        "'\n"
        "xprop -id \"$view\" WM_TRANSIENT_FOR > '" +
        dir.File("owner.txt") + "'\n" + kMainPosition +
        "xdotool windowmove \"$view\" $((mx + 150)) $((my + 80))\n"
        "sleep 1\n"
        "xdotool mousemove $((mx + 110)) $((my - 8)) click 1\n"
        "sleep 1\n"
        "xprop -root _NET_ACTIVE_WINDOW > '" +
        dir.File("active.txt") + "'\nxprop -root _NET_CLIENT_LIST_STACKING > '" +
        dir.File("stacking.txt") + "'\nxwd -root -silent > '" + dir.File("shot.xwd") + "'\n";
    // The click lands 8 pixels above the client area, in the title bar, and 40 pixels left of the
    // moved viewer. With the client area at (100, 100), the viewer goes to (250, 180) and the
    // click to (210, 92).
    const SessionResult run = RunSession(dir, session, Desktop::Openbox);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    const unsigned long main = IdIn(dir.File("main.txt"));
    const unsigned long view = IdIn(dir.File("view.txt"));
    EXPECT_EQ(WindowIds(ReadText(dir.File("owner.txt"))), std::vector<unsigned long>{main})
        << "the viewer is owned by the main window";
    EXPECT_EQ(WindowIds(ReadText(dir.File("active.txt"))), std::vector<unsigned long>{main})
        << "the click reached the main window";
    // The window manager lists this property from bottom to top, so a later position means a
    // higher window.
    const std::vector<unsigned long> stacking = WindowIds(ReadText(dir.File("stacking.txt")));
    const auto mainAt = std::find(stacking.begin(), stacking.end(), main);
    const auto viewAt = std::find(stacking.begin(), stacking.end(), view);
    // Both ids must be found before the positions are compared: a missing viewer would give end(),
    // which is greater than mainAt and would pass the next check.
    ASSERT_NE(mainAt, stacking.end());
    ASSERT_NE(viewAt, stacking.end());
    EXPECT_GT(viewAt, mainAt) << "the viewer is stacked above the main window";

    Screen screen;
    std::string why;
    ASSERT_TRUE(ReadXwd(dir.File("shot.xwd"), screen, why)) << why;
    // The expected picture is rebuilt here for the offset (120, 0), the hit the viewer is expected
    // to show on opening.
    const CompositeLayout layout(one.width, one.height, two.width, two.height, 120, 0, 0);
    Picture composite;
    composite.width = layout.width;
    composite.height = layout.height;
    ASSERT_TRUE(BuildComposite(one.pixels.data(), one.width, one.height, two.pixels.data(),
                               two.width, two.height, layout, 0xFFFFFF, 1, 0, 0, composite.pixels));
    // FindPicture compares every pixel, so the main window covering even one pixel of the
    // composite makes this fail.
    EXPECT_GE(FindPicture(screen, composite).x, 0) << "the viewer's composite shows whole";
}

// Two pictures 32767 rows high overlap by at least one row at vertical offsets from -32766 to
// 32766, which is 2 * 32767 - 1 = 65533 rows. The script has to catch the progress window while
// that search runs.
TEST(WindowManager, ProgressWindowHasNoTitleAndNoCloseBox) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, Desktop::Openbox));
    // Pictures one pixel wide and as tall as allowed: the search moves the bar through 65533
    // rows of offsets, long enough to look at the window.
    const Picture tall = twinseam_test::DistinctPicture(1, 32767);
    TempDir dir;
    WriteBmp(tall, dir.File("one.bmp"));
    WriteBmp(tall, dir.File("two.bmp"));
    // The window has no title, so find_window cannot look for it by name. The loop takes the first
    // visible window of the program's process that is not $win, trying 400 times with 0.05 s
    // between tries, and reads its properties at once because it closes when the search ends.
    const std::string session =
        SessionPrologue(binDir + "/twinseam") + "open_picture '" + dir.File("one.bmp") +
        "'\n"
        "xdotool key Tab\n"
        "open_picture '" +
        dir.File("two.bmp") +
        "'\n"
        "xdotool key Tab Tab Tab space\n"
        "progress=\n"
        "for _ in $(seq 400); do\n"
        "  progress=$(xdotool search --onlyvisible --pid \"$app\" 2>/dev/null | grep -vx \"$win\""
        " | head -n 1 || true)\n"
        "  [ -n \"$progress\" ] && break\n"
        "  sleep 0.05\n"
        "done\n"
        "[ -n \"$progress\" ] || { echo 'no progress window' >&2; exit 1; }\n"
        "echo \"$win\" > '" +
        dir.File("main.txt") +
        "'\n"
        "xprop -id \"$progress\" _NET_WM_NAME WM_NAME _MOTIF_WM_HINTS WM_TRANSIENT_FOR "
        "_NET_FRAME_EXTENTS > '" +
        dir.File("progress.txt") + "'\nxwd -root -silent > '" + dir.File("progress.xwd") + "'\n";
    const SessionResult run = RunSession(dir, session, Desktop::Openbox);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    const std::string props = ReadText(dir.File("progress.txt"));
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        // The property must be present and empty, printed either as = "" or as = with nothing
        // after it. Anchoring at a line start keeps WM_NAME from matching inside _NET_WM_NAME.
        const std::regex empty(std::string("(^|\\n)") + name + "\\([A-Z0-9_]+\\) = (\"\")?\\n");
        EXPECT_TRUE(std::regex_search(props, empty)) << name << " is not empty:\n" << props;
    }
    // The five numbers are flags, functions, decorations, input mode and status; bit 0 of the
    // flags says that the functions field counts.
    const std::vector<unsigned long> motif = PropertyNumbers(props, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u) << props;
    EXPECT_TRUE(motif[0] & 1) << "the window says which functions it allows";
    // 0x20 is the close function and 0x01 means all functions except those listed, so both must be
    // clear. Functions of 0x04 (move) pass; 0x24 would fail because of the close bit.
    EXPECT_FALSE(motif[1] & 0x21) << "closing is not among them";
    // The order is left, right, top, bottom. A title bar would make the top larger than the left
    // border, as in 1, 1, 20, 5.
    const std::vector<unsigned long> frame = PropertyNumbers(props, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(frame.size(), 4u) << props;
    EXPECT_EQ(frame[2], frame[0]) << "no title bar, which would carry a close box";
    // The text is cut at WM_TRANSIENT_FOR because the Motif hints printed before it also hold 0x
    // numbers, which WindowIds would take for ids.
    EXPECT_EQ(WindowIds(props.substr(props.find("WM_TRANSIENT_FOR"))).front(),
              IdIn(dir.File("main.txt")))
        << "the main window owns it";
}

// A modal dialog (the match settings) and a message box (START without pictures) can be neither
// minimised nor maximised under openbox; the main window can.
TEST(WindowManager, ModalDialogsAndMessageBoxesHaveNoMinimiseOrMaximise) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, Desktop::Openbox));
    TempDir dir;
    // The dialog is closed with Escape before the main window gets the keyboard back for START.
    // Four Tabs reach START from the first open button: the one plus three that the other scripts
    // press. The message box is then found by elimination, as the program's visible window other
    // than $win.
    const std::string session =
        SessionPrologue(binDir + "/twinseam") + "xprop -id \"$win\" _NET_WM_ALLOWED_ACTIONS > '" +
        dir.File("main.txt") +
        "'\n"
        "xdotool mousemove --window \"$win\" 75 10 click 1\n"
        "sleep 0.5\n"
        "xdotool mousemove --window \"$win\" 120 28 click 1\n"
        "dlg=$(find_window '一致判定の設定')\n"
        "sleep 1\n"
        "xprop -id \"$dlg\" _NET_WM_ALLOWED_ACTIONS > '" +
        dir.File("dialog.txt") +
        "'\n"
        "xdotool windowfocus --sync \"$dlg\" key Escape\n"
        "sleep 1\n"
        "xdotool windowfocus --sync \"$win\"\n"
        "sleep 0.5\n"
        "xdotool key Tab Tab Tab Tab space\n"
        "sleep 1\n"
        "box=$(xdotool search --onlyvisible --pid \"$app\" | grep -vx \"$win\" | head -n 1)\n"
        "xprop -id \"$box\" WM_NAME _NET_WM_ALLOWED_ACTIONS > '" +
        dir.File("box.txt") + "'\nxdotool windowfocus --sync \"$box\" key Return\n";
    const SessionResult run = RunSession(dir, session, Desktop::Openbox);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    const std::string main = ReadText(dir.File("main.txt"));
    // This is the control: openbox does offer minimising for an ordinary window, so its absence
    // below means something.
    EXPECT_NE(main.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << main;
    for (const char* file : {"dialog.txt", "box.txt"}) {
        const std::string actions = ReadText(dir.File(file));
        // Close must be listed, since empty xprop output would otherwise satisfy both absence
        // checks. The MAXIMIZE prefix covers the horizontal and the vertical action.
        EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << file << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << file << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << file << actions;
    }
}

class Minimise : public ::testing::TestWithParam<Desktop> {};

// Under openbox the window manager minimises and restores the main window, which has been made
// as small as it goes; without one, nothing could restore a minimised window, so the system
// menu's minimise (N) cannot be chosen. Either way the window shows its picture afterwards.
TEST_P(Minimise, NeverLeavesABlankWindow) {
    const Desktop desktop = GetParam();
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, desktop));
    const std::string sample = std::string(TWINSEAM_SOURCE_DIR) + "/samples/scene-part1.bmp";
    Picture expected;
    ASSERT_EQ(ReadBmp24(sample, expected), BmpReadError::None);

    TempDir dir;
    std::string session = SessionPrologue(binDir + "/twinseam") + "open_picture '" + sample + "'\n";
    // The requested 100 x 100 is below the smallest size, so the window manager has to hold the
    // window at its limit. Size and state are saved before wmctrl activates the window, which also
    // restores it.
    if (desktop == Desktop::Openbox) {
        session +=
            "xdotool windowsize \"$win\" 100 100\n"
            "sleep 1\n"
            "{ xwininfo -id \"$win\"; xprop -id \"$win\" _NET_FRAME_EXTENTS; } > '" +
            dir.File("size.txt") +
            "'\n"
            "xdotool windowminimize \"$win\"\n"
            "sleep 1\n"
            "xprop -id \"$win\" WM_STATE > '" +
            dir.File("state.txt") +
            "'\n"
            "wmctrl -i -a \"$win\"\n"
            "sleep 1\n";
    } else {
        // Escape closes the system menu if it is still open after N, so that it does not cover the
        // picture in the screenshot.
        session +=
            "xdotool key alt+space\n"
            "sleep 0.5\n"
            "xdotool key n\n"
            "sleep 0.5\n"
            "xdotool key Escape\n"
            "sleep 1\n";
    }
    session += "xwd -root -silent > '" + dir.File("shot.xwd") + "'\n";
    const SessionResult run = RunSession(dir, session, desktop);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    if (desktop == Desktop::Openbox) {
        const std::string size = ReadText(dir.File("size.txt"));
        const std::vector<unsigned long> frame = PropertyNumbers(size, "_NET_FRAME_EXTENTS");
        ASSERT_EQ(frame.size(), 4u) << size;
        // xwininfo gives the client size alone, so the borders are added: a width of 498 with
        // borders of 1 and 1 makes 500. An absent value is -1 and fails.
        EXPECT_EQ(InfoValue(size, "Width") + static_cast<int>(frame[0] + frame[1]), 500) << size;
        EXPECT_EQ(InfoValue(size, "Height") + static_cast<int>(frame[2] + frame[3]), 400) << size;
        EXPECT_NE(ReadText(dir.File("state.txt")).find("Iconic"), std::string::npos)
            << "the window manager minimised the window";
    }
    Screen screen;
    std::string why;
    ASSERT_TRUE(ReadXwd(dir.File("shot.xwd"), screen, why)) << why << "\n" << run.log;
    const Where at = FindPicture(screen, expected);
    ASSERT_GE(at.x, 0) << "picture 1 does not show";
    // Finding the picture proves that the window was painted; the grey pixel just right of its top
    // row shows that the pane around it was painted too.
    EXPECT_EQ(screen.At(at.x + expected.width, at.y), COLORREF{0x808080})
        << "the pane is laid out around it";
}

// The suffix of each test name comes from PrintTo for Desktop, so the runs end in Bare and
// Openbox.
INSTANTIATE_TEST_SUITE_P(Desktops, Minimise, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
