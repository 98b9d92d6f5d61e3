// Captures of real programs, taken under Xvfb (tests/data/captures): given shuffled, every
// capture lands where one grab of a very tall window says it lies, and the output is that grab
// but for the changing furniture. Refusals say why.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "helpers/capture_sets.h"
#include "imageio/image_file.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Position;
using twinseam_test::TruthPositions;

std::string SetDir(const std::string& set) {
    return twinseam_test::CaptureSetDir(set);
}

std::vector<std::string> Captures(const std::string& set) {
    return twinseam_test::CaptureFiles(set);
}

// The number after `key` at or after `from` in the JSON text.
long long NumberAfter(const std::string& json, const std::string& key, std::size_t from) {
    const std::size_t at = json.find("\"" + key + "\": ", from);
    return at == std::string::npos ? -1 : std::stoll(json.substr(at + key.size() + 4));
}

struct Placed {
    Position at;
    long long disagree = 0;
};

// The "placed" entries of a --json report, by file name.
std::map<std::string, Placed> PlacedOf(const std::string& json) {
    std::map<std::string, Placed> placed;
    std::size_t at = json.find("\"placed\": [");
    const std::size_t end = json.find("\"refused\": [");
    while ((at = json.find("{\"file\": \"", at)) != std::string::npos && at < end) {
        const std::size_t nameStart = at + 10;
        const std::string path = json.substr(nameStart, json.find('"', nameStart) - nameStart);
        Placed p;
        p.at = {NumberAfter(json, "x", at), NumberAfter(json, "y", at)};
        const std::size_t d = json.find("\"disagree\": ", at);
        p.disagree = json.compare(d + 12, 4, "null") == 0 ? 0 : NumberAfter(json, "disagree", at);
        placed[std::filesystem::path(path).filename().string()] = p;
        at = nameStart;
    }
    return placed;
}

Image ReadOrFail(const std::string& path) {
    Image image;
    const ImageError error = ReadImageFile(path, image);
    EXPECT_TRUE(error.ok()) << path << ": " << error.message;
    return image;
}

struct CaptureSet {
    const char* name;
    const char* set;
    // Output pixels that may differ from the truth: the changing furniture the captures show
    // (a hovered link, its bubble, carets) and the flat lines of the window's border.
    long long furniture;
    bool disagrees;  // some join disagrees in furniture
};

void PrintTo(const CaptureSet& c, std::ostream* os) {
    *os << c.name;
}

const CaptureSet kSets[] = {
    {"a terminal running less, scrolled by halves and lines", "xterm-less", 0, false},
    {"a terminal under a window manager, its title bar kept out", "xterm-openbox", 0, false},
    {"a browser window with a hovered link and its bubble", "chromium-window", 6000, true},
    {"a text editor with its caret and overlay scrollbars", "mousepad", 3500, true},
    {"an image viewer panning a large picture both ways", "feh-openbox", 3500, false},
};

class CaptureSetTest : public CliTest, public ::testing::WithParamInterface<CaptureSet> {};

TEST_P(CaptureSetTest, EveryCaptureLandsWhereTheTruthSaysAndTheOutputIsTheTruth) {
    const CaptureSet& c = GetParam();
    const std::map<std::string, Position> truth = TruthPositions(c.set);
    std::vector<std::string> args = Captures(c.set);
    ASSERT_EQ(args.size(), truth.size());
    std::mt19937 rng(7);
    std::shuffle(args.begin(), args.end(), rng);
    const std::string out = dir_.File("out.png");
    args.insert(args.end(), {"-o", out, "--json", "--alpha"});
    const RunResult r = RunJoin(args);
    ASSERT_EQ(r.exitCode, 0) << r;
    const std::map<std::string, Placed> placed = PlacedOf(r.out);
    ASSERT_EQ(placed.size(), truth.size()) << r.out;

    // Positions in the output and in the truth differ by one shift for all captures.
    const Position first = placed.at("cap0.png").at;
    const Position origin = truth.at("cap0.png");
    bool anyDisagrees = false;
    for (const auto& [name, p] : placed) {
        EXPECT_EQ(p.at.x - first.x, truth.at(name).x - origin.x) << name << "\n" << r.out;
        EXPECT_EQ(p.at.y - first.y, truth.at(name).y - origin.y) << name << "\n" << r.out;
        anyDisagrees = anyDisagrees || p.disagree > 0;
    }
    EXPECT_EQ(anyDisagrees, c.disagrees) << r.out;

    const Image joined = ReadOrFail(out);
    const Image expected = ReadOrFail(SetDir(c.set) + "/truth.png");
    long long differ = 0, compared = 0;
    for (std::int64_t y = 0; y < joined.height; ++y) {
        for (std::int64_t x = 0; x < joined.width; ++x) {
            const std::int64_t tx = x - first.x + origin.x, ty = y - first.y + origin.y;
            const std::size_t i = static_cast<std::size_t>(y * joined.width + x);
            if (tx < 0 || ty < 0 || tx >= expected.width || ty >= expected.height ||
                (!joined.cover.empty() && joined.cover[i] == 0)) {
                continue;
            }
            ++compared;
            differ += joined.pixels[i] !=
                      expected.pixels[static_cast<std::size_t>(ty * expected.width + tx)];
        }
    }
    EXPECT_GT(compared * 2, std::int64_t{joined.width} * joined.height);
    EXPECT_LE(differ, c.furniture) << "of " << compared << " pixels compared";
}

INSTANTIATE_TEST_SUITE_P(Real, CaptureSetTest, ::testing::ValuesIn(kSets));

// The frame is left out by default and kept once with --keep-frame: the title bar from the
// capture on top of the page, the bottom band from the one at its end.
TEST_F(CliTest, TheFrameIsLeftOutOrKeptOnce) {
    const std::vector<std::string> caps = Captures("xterm-openbox");
    std::vector<std::string> args = {caps[3], caps[1], caps[0], caps[2]};
    const std::string out = dir_.File("out.png");
    args.insert(args.end(), {"-o", out, "--report"});
    const RunResult plain = RunJoin(args);
    ASSERT_EQ(plain.exitCode, 0) << plain;
    EXPECT_NE(plain.out.find("frame: top 20, right 0, bottom 22, left 0 px"), std::string::npos)
        << plain;
    EXPECT_NE(plain.out.find("cap0.png: 0,-20 evidence"), std::string::npos) << plain;
    const Image content = ReadOrFail(out);

    args.push_back("--keep-frame");
    const RunResult kept = RunJoin(args);
    ASSERT_EQ(kept.exitCode, 0) << kept;
    EXPECT_NE(kept.out.find("cap0.png: 0,0 evidence"), std::string::npos) << kept;
    const Image framed = ReadOrFail(out);
    EXPECT_EQ(framed.width, content.width);
    EXPECT_EQ(framed.height, content.height + 20 + 22);
    const Image top = ReadOrFail(caps[0]);
    const Image bottom = ReadOrFail(caps[3]);
    for (std::int32_t y = 0; y < 20; ++y) {
        ASSERT_TRUE(std::equal(top.pixels.begin() + y * top.width,
                               top.pixels.begin() + (y + 1) * top.width,
                               framed.pixels.begin() + y * framed.width))
            << "title bar row " << y;
    }
    for (std::int32_t y = 0; y < 22; ++y) {
        const std::int32_t from = bottom.height - 22 + y, to = framed.height - 22 + y;
        ASSERT_TRUE(std::equal(bottom.pixels.begin() + from * bottom.width,
                               bottom.pixels.begin() + (from + 1) * bottom.width,
                               framed.pixels.begin() + to * framed.width))
            << "bottom row " << y;
    }

    // Compared whole, the title bar agrees with no content: nothing joins.
    args.back() = "--no-frame";
    const RunResult whole = RunJoin(args);
    EXPECT_EQ(whole.exitCode, 1) << whole;
}

struct RefusalCase {
    const char* name;
    const char* set;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"a step that leaves one blank line of overlap", "refuse-blank-row",
     ": overlap holds no detail onto "},
    {"a text of one line repeated, scrolled by half a page", "refuse-repetitive",
     " is ambiguous onto "},
};

class CaptureRefusalTest : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CaptureRefusalTest, SaysWhyAndWritesNothing) {
    const RefusalCase& c = GetParam();
    std::vector<std::string> args = Captures(c.set);
    const std::string out = dir_.File("out.png");
    args.insert(args.end(), {"-o", out});
    const RunResult r = RunJoin(args);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Real, CaptureRefusalTest, ::testing::ValuesIn(kRefusals));

}  // namespace
}  // namespace twinseam_cli_test
