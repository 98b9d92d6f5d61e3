// Shared pieces of the tests that run the real program under Xvfb: screenshots, finding a
// picture on them, and running a shell session under xvfb-run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/bmp_reader.h"
#include "core/types.h"
#include "helpers/picture_fixtures.h"

namespace twinseam_xvfb {

// A screenshot read from an XWD file (the format of xwd -root), as COLORREFs.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads a 24- or 32-bit ZPixmap XWD file; false, with the reason in why, when it is anything else.
bool ReadXwd(const std::string& path, Screen& screen, std::string& why);

struct Where {
    int x;
    int y;
};

// Where the whole picture appears unscaled in the screenshot; (-1, -1) when nowhere.
Where FindPicture(const Screen& screen, const Picture& picture);

// Whether the shell finds the named program on the PATH.
bool HasTool(const char* name);

// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

// What runs on the virtual X server besides the program: nothing, or the openbox window
// manager, which frames, stacks and minimises the windows.
enum class Desktop { Bare, Openbox };
inline constexpr Desktop kDesktops[] = {Desktop::Bare, Desktop::Openbox};
void PrintTo(Desktop desktop, std::ostream* os);

// Checks that xvfb-run, xdotool and xwd (and for openbox, openbox, wmctrl and xprop) are
// installed and that TWINSEAM_BIN_DIR is set, and gives the folder of the built programs. Use
// under ASSERT_NO_FATAL_FAILURE.
void RequireSession(std::string& binDir, Desktop desktop = Desktop::Bare);

// The start of a session script: the program runs under X, is ended when the script ends, and
// its main window, in $win, has the keyboard. `open_picture PATH` then opens a picture through
// the file dialog of the focused open button and gives the main window the keyboard again.
// `find_window PATTERN` prints the first visible window whose name matches, once there is one
// (within 20 s; else the session fails).
// `in_found_order` clears the match settings' box that lists the strongest hits first; with
// Hits::InFoundOrder the prologue does so at once, so that START lists the hits in the order
// found.
enum class Hits { Strongest, InFoundOrder };
std::string SessionPrologue(const std::string& program, Hits hits = Hits::InFoundOrder);

// The steps the keyboard-driven session scripts share, for sh, defined after the script has
// started the program (its pid in $app) and set $shot, where a screenshot of a failure goes:
// - `fail MESSAGE` writes the message and the screenshot, and ends the session;
// - `wait_window PATTERN` prints the first visible window whose name matches, once there is
//   one (looking $window_tries times, a tenth of a second apart: 300 unless the script sets
//   it); `wait_gone PATTERN` waits until none is visible; `wait_file PATH` until the file has
//   content; all three fail the session after that long;
// - `focus WINDOW` gives the window the keyboard and lets it settle, as after a modal dialog;
// - `answer_file_dialog PATH` answers the open or save dialog that the last key opened;
// - `file_menu N` opens ファイル in the focused window's menu bar and takes its N-th item;
// - `end_program` ends the program from the main window's ($win) menu, its last item, and ends
//   the session once the program has ended.
extern const char* const kSessionSteps;

// The lines after SessionPrologue that open the two samples (from the samples folder) as
// picture 1 and 2 and press START; the viewer's window is then in $view.
std::string OpenSamplesAndStart(const std::string& samples);

// The value of "  Label: value" in xwininfo's output; -1 when absent.
int InfoValue(const std::string& text, const std::string& label);

// What a session under xvfb-run gave: the exit status and everything it wrote.
struct SessionResult {
    int status = -1;
    std::string log;
};

// Runs `sh script arguments...` under xvfb-run on a screen of the given size ("1024x768x24"),
// with openbox already managing the screen when desktop says so; the output goes to log, which
// the result also holds.
SessionResult RunUnderXvfb(const std::string& screenSize, const std::string& script,
                           const std::string& log, Desktop desktop,
                           const std::vector<std::string>& arguments = {});

// Writes session as session.sh into dir and runs it as RunUnderXvfb does on a 1024 x 768
// screen, with its log in session.log beside it.
SessionResult RunSession(const twinseam_test::TempDir& dir, const std::string& session,
                         Desktop desktop);

}  // namespace twinseam_xvfb
