// Shared pieces of the tests that run the real program under Xvfb.
#include "xvfb/xvfb_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "helpers/picture_fixtures.h"

namespace twinseam_xvfb {

namespace {

// Prepares and runs shell sessions against a program on a virtual X screen, and decodes the
// screenshots they take. RequireSession checks the tools first; SessionPrologue and
// OpenSamplesAndStart then return script text, which the caller joins with its own commands and
// hands to RunSession. That writes the script and passes it to RunUnderXvfb, which waits for the
// end and collects status and log. Afterwards ReadXwd turns a screenshot into a Screen, in which
// FindPicture searches for an expected picture.
std::uint32_t BigEndian32(const std::vector<std::uint8_t>& b, size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

bool ReadXwd(const std::string& path, Screen& screen, std::string& why) {
    const std::vector<std::uint8_t> bytes = twinseam_test::ReadFileBytes(path);
    // The fixed part of the header is 25 words of 4 bytes. The highest word read below is 19,
    // bytes 76 to 79, so this check covers all the header reads.
    if (bytes.size() < 100) {
        why = "no screenshot at " + path;
        return false;
    }
    // Header words are big-endian whatever the pixel byte order is; field(5) reads bytes 20 to 23.
    auto field = [&](int index) { return BigEndian32(bytes, static_cast<size_t>(index) * 4); };
    const std::uint32_t headerSize = field(0);
    const std::uint32_t format = field(2);
    const std::uint32_t width = field(4);
    const std::uint32_t height = field(5);
    const std::uint32_t byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12);
    const std::uint32_t redMask = field(14);
    const std::uint32_t greenMask = field(15);
    const std::uint32_t blueMask = field(16);
    const std::uint32_t colours = field(19);
    // Format 2 is ZPixmap. Requiring exactly these masks is what allows the fixed shifts of 16, 8
    // and 0 when a pixel is taken apart below.
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF) {
        why = "unexpected XWD layout";
        return false;
    }
    // The header size includes the window name that follows the fixed part, and each colour map
    // entry takes 12 bytes. A header of 104 bytes with 256 colours puts the pixels at 104 + 3072 =
    // 3176.
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    // Checked before screen is changed or a pixel is read, so a truncated file leaves screen as it
    // was.
    if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
        why = "short XWD file";
        return false;
    }
    const size_t step = bitsPerPixel / 8;
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.pixels.resize(static_cast<size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows advance by bytesPerLine, not width * step, because they can be padded: three
            // 24-bit pixels take 9 bytes but may occupy 12.
            const std::uint8_t* p = &bytes[start + y * bytesPerLine + x * step];
            std::uint32_t v = 0;
            for (size_t i = 0; i < step; ++i) {
                // Order 0 means least significant byte first. The bytes 33 22 11 00 (hexadecimal)
                // then give 0x00112233; with the other order, 00 11 22 33 gives the same value.
                const size_t shift = byteOrder == 0 ? i : step - 1 - i;
                v |= std::uint32_t{p[i]} << (8 * shift);
            }
            // The masks drop the unused top byte of a 32-bit pixel, which would otherwise upset
            // the exact comparison in FindPicture.
            screen.pixels[y * width + x] = PackColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
    }
    return true;
}

// Tries positions row by row from the top left and returns the first exact match. A picture larger
// than the screen in either direction never enters the loops and gives (-1, -1).
Where FindPicture(const Screen& screen, const Picture& picture) {
    for (int y = 0; y + picture.height <= screen.height; ++y) {
        for (int x = 0; x + picture.width <= screen.width; ++x) {
            bool same = true;
            // Testing same in both loop conditions abandons a position at its first differing
            // pixel, which keeps the search over the whole screen affordable.
            for (int v = 0; v < picture.height && same; ++v) {
                for (int u = 0; u < picture.width && same; ++u) {
                    same = screen.At(x + u, y + v) ==
                           picture.pixels[static_cast<size_t>(v) * picture.width + u];
                }
            }
            if (same) {
                return Where{x, y};
            }
        }
    }
    return Where{-1, -1};
}

bool HasTool(const char* name) {
    // The name goes into the command unquoted, so it must be a plain program name.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = twinseam_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Must stay in the namespace of Desktop, where GoogleTest finds it by argument-dependent lookup.
// The words also become test name suffixes, so they must be letters, digits or underscores.
void PrintTo(Desktop desktop, std::ostream* os) {
    *os << (desktop == Desktop::Openbox ? "Openbox" : "Bare");
}

// ASSERT macros can only return from a void function, hence the output parameter. They leave this
// function but not the caller, which must check for the failure itself; binDir is then unchanged.
void RequireSession(std::string& binDir, Desktop desktop) {
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"}) {
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing: scripts/setup.sh installs it";
    }
    if (desktop == Desktop::Openbox) {
        for (const char* tool : {"openbox", "wmctrl", "xprop"}) {
            ASSERT_TRUE(HasTool(tool)) << tool << " is missing: scripts/setup.sh installs it";
        }
    }
    // Tested for null before the assignment, since a std::string cannot be made from a null
    // pointer.
    const char* dir = std::getenv("TWINSEAM_BIN_DIR");
    ASSERT_NE(dir, nullptr) << "TWINSEAM_BIN_DIR names the folder of the built programs";
    binDir = dir;
}

// Messages go to stderr because the callers capture stdout with $(...), where only the window id
// may appear. An exit inside $(...) ends just that subshell, so the script needs set -e for a
// failed wait to end the session. kill -0 sends no signal; it only asks whether the process
// exists.
const char* const kSessionSteps = R"SH(
fail() {
    echo "$1" >&2
    xwd -root -silent > "$shot" 2>/dev/null || true
    echo "screenshot of the failure: $shot" >&2
    exit 1
}
wait_window() {
    # xdotool gives up with an X error when a window it is looking at closes meanwhile, as the
    # progress window does when the viewer opens: look again until found.
    for _ in $(seq "${window_tries:-300}"); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    fail "no window $1"
}
wait_gone() {
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window $1 did not close"
}
wait_file() {
    for _ in $(seq 300); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "no file $1"
}
focus() {
    xdotool windowfocus --sync "$1"
    sleep 1
}
answer_file_dialog() {
    dlg=$(wait_window 'Open Bitmap File')
    focus "$dlg"
    xdotool type --delay 10 "$1"
    xdotool key Return
    wait_gone 'Open Bitmap File'
}
file_menu() {
    xdotool key alt
    sleep 0.3
    xdotool key $(for _ in $(seq "$1"); do printf 'Down '; done) Return
}
end_program() {
    focus "$win"
    file_menu 4
    for _ in $(seq 300); do
        kill -0 $app 2>/dev/null || exit 0
        sleep 0.1
    done
    fail "the program did not end"
}
)SH";

// Relies on the first open button having the keyboard, as the prologue leaves it. One Tab leads to
// the second button and three more to START.
std::string OpenSamplesAndStart(const std::string& samples) {
    return "open_picture '" + samples +
           "/scene-part1.bmp'\n"
           "xdotool key Tab\n"
           "open_picture '" +
           samples +
           "/scene-part2.bmp'\n"
           "xdotool key Tab Tab Tab space\n"
           "view=$(find_window '^VIEW$')\n"
           "sleep 1\n";
}

int InfoValue(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("  " + label + ":");
    // The offset skips the two blanks, the label and the colon: for "  Width: 498" it is 5 + 3 =
    // 8, and stoi passes over the blank before 498.
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size() + 3));
}

// Under set -e, a find_window that finds nothing ends the script at the assignment that called it,
// and the EXIT trap then still kills the program. The xcb platform is forced because xdotool can
// see only X11 windows.
std::string SessionPrologue(const std::string& program, Hits hits) {
    // xdotool gives up with an X error when a window it is looking at closes meanwhile, as the
    // progress window does when the viewer opens, so find_window looks again until it finds.
    return "set -e\n"
           "find_window() {\n"
           "  for _ in $(seq 200); do\n"
           "    found=$(xdotool search --onlyvisible --name \"$1\" 2>/dev/null | head -n 1) || "
           "true\n"
           "    [ -n \"$found\" ] && { echo \"$found\"; return 0; }\n"
           "    sleep 0.1\n"
           "  done\n"
           "  echo \"no window $1\" >&2; return 1\n"
           "}\n"
           "QT_QPA_PLATFORM=xcb '" +
           program +
           "' & app=$!\n"
           "trap 'kill $app 2>/dev/null || true' EXIT\n"
           "win=$(find_window '^Twinseam$')\n"
           "xdotool windowfocus --sync \"$win\"\n"
           "sleep 1\n"
           // 設定 in the menu bar, its first item, and from the dialog's first control back to
           // its last, the box that ranks the hits.
           "in_found_order() {\n"
           "  xdotool mousemove --window \"$win\" 75 10 click 1\n"
           "  sleep 0.5\n"
           "  xdotool mousemove --window \"$win\" 120 28 click 1\n"
           "  set_dlg=$(find_window '一致判定の設定')\n"
           "  xdotool windowfocus --sync \"$set_dlg\"\n"
           "  sleep 0.5\n"
           "  xdotool key shift+Tab space Return\n"
           "  sleep 0.5\n"
           "  xdotool mousemove 0 0\n"
           "  xdotool windowfocus --sync \"$win\"\n"
           "  sleep 0.5\n"
           "}\n" +
           std::string(hits == Hits::InFoundOrder ? "in_found_order\n" : "") +
           "open_picture() {\n"
           "  xdotool key space\n"
           "  dlg=$(find_window 'Open Bitmap File')\n"
           "  xdotool windowfocus --sync \"$dlg\"\n"
           "  sleep 1\n"
           "  xdotool type --delay 10 \"$1\"\n"
           "  xdotool key Return\n"
           "  sleep 1\n"
           "  xdotool windowfocus --sync \"$win\"\n"
           "}\n";
}

SessionResult RunUnderXvfb(const std::string& screenSize, const std::string& script,
                           const std::string& log, Desktop desktop,
                           const std::vector<std::string>& arguments) {
    // With -a, xvfb-run picks a free display number, so sessions running side by side do not
    // collide.
    std::string command = "xvfb-run -a -s '-screen 0 " + screenSize + "' sh ";
    // wmctrl -m succeeds only once a window manager answers; after 100 failed tries, about ten
    // seconds, the session gives up. With sh -c, the first word after the command string becomes
    // $0 and the rest "$@", so the script path and its arguments appended below arrive in the
    // right places.
    if (desktop == Desktop::Openbox) {
        // The session starts once openbox has taken the screen, and openbox ends with it.
        command +=
            "-c 'openbox --sm-disable >/dev/null 2>&1 & "
            "i=0; until wmctrl -m >/dev/null 2>&1; do i=$((i+1)); "
            "[ $i -lt 100 ] || { echo openbox did not start >&2; exit 1; }; sleep 0.1; done; "
            "exec sh \"$0\" \"$@\"' ";
    }
    // Script, arguments and log stand in single quotes: blanks are fine, but a single quote within
    // one would end the quoting.
    command += "'" + script + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " > '" + log + "' 2>&1";
    SessionResult result;
    // system returns only when the session is over, so the log is complete when it is read. The
    // value is the raw wait status, where on Linux an exit code of 1 appears as 256; compare it
    // with 0 only.
    result.status = std::system(command.c_str());
    result.log = ReadText(log);
    return result;
}

SessionResult RunSession(const twinseam_test::TempDir& dir, const std::string& session,
                         Desktop desktop) {
    const std::string script = dir.File("session.sh");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the shell opens it.
    std::ofstream(script) << session;
    // The file names are fixed, so a second session in the same folder replaces the script and log
    // of the first.
    return RunUnderXvfb("1024x768x24", script, dir.File("session.log"), desktop);
}

}  // namespace twinseam_xvfb
