// Captures of real programs (tests/data/captures) joined in the window for many captures: each
// lands where one grab of a very tall window says it lies, the window's frame is named and left
// out, joins that disagree in changing furniture say how much, and refusals say why.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_dlg.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "helpers/capture_sets.h"
#include "imageio/image_file.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

// Joins sets of real captures through the batch window and holds the outcome against known truth.
// Each test shuffles a set, starts it from the main dialog's menu command and pumps events until
// the worker is done, then reads the list lines and the batch result. The parameterized test
// checks positions relative to one reference capture, then compares the composite pixel by pixel
// with the set's truth picture. The other test takes sets that cannot be joined completely and
// looks for the expected reason in the list.
std::string SetDir(const std::string& set) {
    return CaptureSetDir(set);
}

// The set's captures, shuffled.
std::vector<std::string> Captures(const std::string& set) {
    std::vector<std::string> files = CaptureFiles(set);
    // The fixed seed gives the same order on each run with a given standard library, so a failure
    // that depends on the order can be repeated.
    std::mt19937 rng(11);
    std::shuffle(files.begin(), files.end(), rng);
    return files;
}

// Entries carry whole paths while the truth is keyed by bare file name, so this makes the two
// comparable.
std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

struct CaptureSet {
    const char* name;
    const char* set;
    long long furniture;    // composite pixels that may differ from the truth
    bool disagrees;         // some join disagrees in furniture
    const char* frameLine;  // the list's last line: the window's frame
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CaptureSet; without it a failing case would be printed as raw bytes.
void PrintTo(const CaptureSet& c, std::ostream* os) {
    *os << c.name;
}

// A furniture limit of 0 demands that every compared pixel equal the truth; the browser set may
// differ in up to 6000.
const CaptureSet kSets[] = {
    {"a terminal under a window manager", "xterm-openbox", 0, false,
     "ウィンドウの枠 ： 上 20、右 0、下 22、左 0 ピクセル（比較にも合成画像にも含めません）"},
    {"a browser with a hovered link and its bubble", "chromium-window", 6000, true,
     "ウィンドウの枠 ： 上 144、右 27、下 10、左 12 ピクセル（比較にも合成画像にも含めません）"},
};

class BatchCapturesTest : public MainDialogTest {
protected:
    CBatchDlg& Run(const std::vector<std::string>& paths) {
        main_.SendMessage(WM_COMMAND, ID_BATCH_JOIN);
        CBatchDlg& batch = *main_.m_pBatchDlg;
        batch.StartBatch(paths);
        QElapsedTimer clock;
        clock.start();
        // The outcome reaches the window through the event loop, so the wait has to pump events.
        // The 60 second limit turns a batch that never ends into a failure instead of a hang.
        while (batch.Busy() && clock.elapsed() < 60000) {
            ProcessEvents();
        }
        // An ASSERT macro would not compile here because it returns without a value, so callers
        // get the window even after a timeout.
        EXPECT_FALSE(batch.Busy());
        return batch;
    }

    static std::vector<std::string> Lines(CBatchDlg& batch) {
        return ListLines(batch.m_listPictures);
    }
};

class BatchCaptureSetTest : public BatchCapturesTest,
                            public ::testing::WithParamInterface<CaptureSet> {};

TEST_P(BatchCaptureSetTest, EveryCaptureLandsWhereTheTruthSays) {
    const CaptureSet& c = GetParam();
    const std::map<std::string, Position> truth = TruthPositions(c.set);
    const std::vector<std::string> paths = Captures(c.set);
    // Equal counts come first, since each capture is later looked up in the truth by name, and a
    // name without an entry would make at() throw.
    ASSERT_EQ(paths.size(), truth.size());
    CBatchDlg& batch = Run(paths);
    const BatchResult& r = batch.Result();
    ASSERT_EQ(r.placed, static_cast<int>(paths.size()));
    const std::vector<std::string> lines = Lines(batch);
    // One line per capture plus the closing frame line. The first lines run parallel to the
    // entries, which lets lines[k] describe entries[k] below.
    ASSERT_EQ(lines.size(), paths.size() + 1);
    EXPECT_EQ(lines.back(), c.frameLine);

    // Positions in the composite and in the truth differ by one shift for all captures.
    std::map<std::string, const BatchEntry*> byName;
    // The map holds pointers into the batch's own result, so they are good only while no new batch
    // replaces it.
    for (const BatchEntry& e : r.entries) {
        byName[NameOf(e.path)] = &e;
    }
    // The capture cap0.png serves as the common reference. If it lies at x 30 in the composite and
    // x 10 in the truth, a capture at 75 in the composite must be at 55 in the truth, since both
    // are 45 to its right.
    const BatchEntry& first = *byName.at("cap0.png");
    const Position origin = truth.at("cap0.png");
    bool anyDisagrees = false;
    for (std::size_t k = 0; k < r.entries.size(); ++k) {
        const BatchEntry& e = r.entries[k];
        const std::string name = NameOf(e.path);
        EXPECT_EQ(e.x - first.x, truth.at(name).x - origin.x) << lines[k];
        EXPECT_EQ(e.y - first.y, truth.at(name).y - origin.y) << lines[k];
        // The words before the number and the space after it make the count match whole: 12 is not
        // found in a line that says 120 or 112.
        const bool says = lines[k].find("変化する部分 " + std::to_string(e.disagree) + " 画素") !=
                          std::string::npos;
        EXPECT_EQ(says, e.disagree > 0) << lines[k];
        anyDisagrees = anyDisagrees || e.disagree > 0;
    }
    EXPECT_EQ(anyDisagrees, c.disagrees);

    Image expected;
    ASSERT_TRUE(ReadImageFile(SetDir(c.set) + "/truth.png", expected).ok());
    const DrawnComposite& joined = r.composite;
    long long differ = 0, compared = 0;
    for (std::int64_t y = 0; y < joined.height; ++y) {
        for (std::int64_t x = 0; x < joined.width; ++x) {
            // The same shift carries a composite pixel into the truth picture. With cap0.png at x
            // 30 in the composite and 10 in the truth, column 50 is compared with truth column 30.
            const std::int64_t tx = x - first.x + origin.x, ty = y - first.y + origin.y;
            if (tx < 0 || ty < 0 || tx >= expected.width || ty >= expected.height) {
                continue;
            }
            ++compared;
            differ += joined.pixels[static_cast<std::size_t>(y * joined.width + x)] !=
                      expected.pixels[static_cast<std::size_t>(ty * expected.width + tx)];
        }
    }
    // More than half of the composite must have been compared, or a wrong shift could pass the
    // next check merely by leaving few pixels to differ. For 1000 by 800 pixels that means at
    // least 400001.
    EXPECT_GT(compared * 2, std::int64_t{joined.width} * joined.height);
    EXPECT_LE(differ, c.furniture) << "of " << compared << " pixels compared";
}

INSTANTIATE_TEST_SUITE_P(Real, BatchCaptureSetTest, ::testing::ValuesIn(kSets));

// Captures that cannot all be joined: the one left out says why, the others are shown.
TEST_F(BatchCapturesTest, RefusedCapturesSayWhy) {
    for (const auto& [set, reason] :
         {std::pair{"refuse-blank-row", "重なる部分が平坦で、一致の根拠になりません"},
          std::pair{"refuse-repetitive", "一致する位置が一つに決まりません"}}) {
        // The second set runs in the same main dialog, so the lines and result have to be read
        // again after each run.
        CBatchDlg& batch = Run(Captures(set));
        const std::vector<std::string> lines = Lines(batch);
        // The refusal marker and the reason must stand in the same line. Capturing reason, a
        // structured binding, in the lambda needs C++20.
        const long long refused = std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(" ： 配置できません ： ") != std::string::npos &&
                   l.find(reason) != std::string::npos;
        });
        EXPECT_GE(refused, 1) << set;
        // Together these two bounds demand a partial join: at least one capture left out and at
        // least one placed.
        EXPECT_LT(batch.Result().placed, static_cast<int>(batch.Result().entries.size())) << set;
        EXPECT_GE(batch.Result().placed, 1) << set;
    }
}

}  // namespace
}  // namespace twinseam_test
