// The real program under Xvfb, bare and under openbox, driven by keyboard: the window for many
// captures, opened from the menu, joins six captures chosen in the file dialog and saves the
// composite as PNG and as BMP: a grid cut from a table gives the table, six captures of a
// browser window give what twinseam-join gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/image_fixtures.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::CropImage;
using twinseam_test::Cut;
using twinseam_test::TempDir;
using twinseam_test::WriteImageFile;
using namespace twinseam_xvfb;

// The session, run by sh under xvfb-run: $1 program, $2 folder of the captures, $3 output
// folder, $4 where a screenshot of a failure goes, $5 the captures' names as the file dialog
// takes them. Each step waits for what it causes (a window, a file); the steps shared with the
// other sessions come between kStart and kSession.
constexpr const char* kStart = R"SH(set -eu
program="$1"; pieces="$2"; out="$3"; shot="$4"; names="$5"
QT_QPA_PLATFORM=xcb "$program" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
)SH";
constexpr const char* kSession = R"SH(
win=$(wait_window '^Twinseam$')
focus "$win"

# ファイル, its third item.
file_menu 3
batch=$(wait_window '^複数画像の結合$')
focus "$batch"

# "画像を選択" has the focus: the captures' folder, then all six names at once.
xdotool key space
dlg=$(wait_window '^結合する画像を選択$')
focus "$dlg"
xdotool type --delay 10 "$pieces/"
xdotool key Return
sleep 0.5
xdotool type --delay 10 "$names"
xdotool key Return
wait_gone '^結合する画像を選択$'

# Once the work is done, "保存" has the focus; until then space does nothing.
open_save() {
    for _ in $(seq 20); do
        focus "$batch"
        xdotool key space
        for _ in $(seq 10); do
            xdotool search --onlyvisible --name '^合成画像を保存$' >/dev/null 2>&1 && return 0
            sleep 0.1
        done
    done
    fail "no save dialog"
}
for target in joined.png joined.bmp; do
    open_save
    save=$(wait_window '^合成画像を保存$')
    focus "$save"
    xdotool type --delay 10 "$out/$target"
    xdotool key Return
    wait_gone '^合成画像を保存$'
    wait_file "$out/$target"
done
xwd -root -silent > "$shot.done.xwd" 2>/dev/null || true

# Closing the window leaves the program running; its menu's last item ends it.
focus "$batch"
xdotool key Escape
end_program
)SH";

// What the window joins: the six captures, written into a folder as a user keeps them, and the
// picture the saved composite must equal.
struct CaptureSet {
    std::vector<std::string> names;
    Image expected;
};

// A 3 x 2 grid of overlapping captures of a table, one of them a BMP, named out of their order;
// they join back into the table.
void TableGrid(const std::string& folder, CaptureSet& set) {
    const std::string original =
        std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/screens/datasheet-table.png";
    ASSERT_TRUE(ReadImageFile(original, set.expected).ok());
    ASSERT_EQ(set.expected.width, 1602);
    ASSERT_EQ(set.expected.height, 682);
    const Cut cuts[] = {{0, 0, 650, 420},   {476, 0, 650, 420},   {952, 0, 650, 420},
                        {0, 262, 650, 420}, {476, 262, 650, 420}, {952, 262, 650, 420}};
    set.names = {"table-e.png", "table-b.png", "table-d.bmp",
                 "table-a.png", "table-f.png", "table-c.png"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(WriteImageFile(folder + "/" + set.names[static_cast<size_t>(i)],
                                   CropImage(set.expected, cuts[i])));
    }
}

// Six captures of a browser window scrolled down a page, with its frame and a hovered link's
// bubble; they join as twinseam-join joins them.
void BrowserCaptures(const std::string& folder, const std::string& binDir, CaptureSet& set) {
    const std::string from =
        std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/captures/chromium-window";
    std::string command = "'" + binDir + "/twinseam-join' --quiet";
    for (const char* name :
         {"cap3.png", "cap0.png", "cap5.png", "cap1.png", "cap4.png", "cap2.png"}) {
        const std::string copy = std::string("browser-") + name;
        std::filesystem::copy_file(from + "/" + name, folder + "/" + copy);
        set.names.push_back(copy);
        command += " '" + folder + "/" + copy + "'";
    }
    const std::string expected = folder + "/../by-the-joiner.png";
    ASSERT_EQ(std::system((command + " -o '" + expected + "'").c_str()), 0) << command;
    ASSERT_TRUE(ReadImageFile(expected, set.expected).ok());
}

enum class Captures { TableGrid, Browser };

struct BatchCase {
    Captures captures;
    Desktop desktop;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << (c.captures == Captures::TableGrid ? "TableGrid" : "Browser") << "_";
    PrintTo(c.desktop, os);
}

class BatchJoin : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchJoin, SixCapturesJoinAndSaveAsPngAndBmp) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam().desktop));
    const std::string program = binDir + "/twinseam";
    const std::string shot = binDir + "/batch-join-failure.xwd";
    std::filesystem::remove(shot);

    TempDir dir;
    const std::string pieces = dir.File("Pictures");
    std::filesystem::create_directory(pieces);
    CaptureSet set;
    if (GetParam().captures == Captures::TableGrid) {
        ASSERT_NO_FATAL_FAILURE(TableGrid(pieces, set));
    } else {
        ASSERT_NO_FATAL_FAILURE(BrowserCaptures(pieces, binDir, set));
    }
    std::string typed;
    for (const std::string& name : set.names) {
        typed += (typed.empty() ? "\"" : " \"") + name + "\"";
    }
    const std::string script = dir.File("session.sh");
    std::ofstream(script) << kStart << kSessionSteps << kSession;
    const SessionResult run =
        RunUnderXvfb("1024x768x24", script, dir.File("session.log"), GetParam().desktop,
                     {program, pieces, dir.path().string(), shot, typed});
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    for (const char* name : {"joined.png", "joined.bmp"}) {
        Image joined;
        const ImageError error = ReadImageFile(dir.File(name), joined);
        ASSERT_TRUE(error.ok()) << name << ": " << error.message;
        EXPECT_EQ(joined.width, set.expected.width) << name;
        EXPECT_EQ(joined.height, set.expected.height) << name;
        EXPECT_TRUE(joined.pixels == set.expected.pixels) << name << " differs";
    }
    std::vector<std::uint8_t> head(2);
    std::ifstream(dir.File("joined.bmp"), std::ios::binary)
        .read(reinterpret_cast<char*>(head.data()), 2);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{'B', 'M'})) << "a .bmp name gives a BMP file";
}

INSTANTIATE_TEST_SUITE_P(Sets, BatchJoin,
                         ::testing::Values(BatchCase{Captures::TableGrid, Desktop::Bare},
                                           BatchCase{Captures::TableGrid, Desktop::Openbox},
                                           BatchCase{Captures::Browser, Desktop::Bare},
                                           BatchCase{Captures::Browser, Desktop::Openbox}),
                         ::testing::PrintToStringParamName());

}  // namespace
