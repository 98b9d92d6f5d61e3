// Window captures: the frame that stays put is found and left out, flat margins are not frame,
// and joins around changing furniture are made only where the rest agrees and proves them.
#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/picture_fixtures.h"
#include "joiner/frame.h"
#include "joiner/furniture.h"
#include "joiner/placement.h"

namespace {

using twinseam_test::Crop;
using twinseam_test::MakePicture;
using twinseam_test::RandomPicture;
using twinseam_test::SetPixel;

constexpr COLORREF kPaper = PackColor(255, 255, 255);
constexpr COLORREF kInk = PackColor(20, 20, 40);

// A page of words on white, with a white margin of 12 pixels on each side.
Picture MakePage(std::int32_t w, std::int32_t h, unsigned seed) {
    Picture p = MakePicture(w, h, kPaper);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> roll(0, 9);
    for (std::int32_t top = 4; top + 9 < h; top += 13) {
        for (std::int32_t x = 12; x < w - 12; ++x) {
            for (std::int32_t v = top; v < top + 9; ++v) {
                if (roll(rng) < 3) {
                    SetPixel(p, x, v, PackColor(roll(rng) * 20, roll(rng) * 20, 90));
                }
            }
        }
    }
    return p;
}

void Draw(Picture& onto, const Picture& what, std::int32_t x0, std::int32_t y0) {
    for (std::int32_t y = 0; y < what.height; ++y) {
        for (std::int32_t x = 0; x < what.width; ++x) {
            SetPixel(onto, x0 + x, y0 + y,
                     what.pixels[static_cast<std::size_t>(y) * what.width + x]);
        }
    }
}

// A window: a title bar of 12 rows with detail, a status bar of 6, a scrollbar of 5 columns
// whose thumb follows the scrolling, around 100 x 60 pixels of the page from row top.
constexpr std::int32_t kW = 112, kH = 78, kContentW = 107, kContentH = 60;
Picture Window(const Picture& page, std::int32_t top) {
    Picture w = MakePicture(kW, kH, PackColor(200, 200, 210));
    std::mt19937 rng(3);  // the same title bar in every capture
    Draw(w, RandomPicture(kW, 12, {PackColor(30, 60, 150), PackColor(240, 240, 240)}, rng), 0, 0);
    Draw(w, RandomPicture(kW, 6, {PackColor(90, 90, 90), PackColor(220, 220, 220)}, rng), 0,
         kH - 6);
    Draw(w, Crop(page, 0, top, kContentW, kContentH), 0, 12);
    const std::int32_t thumb = 12 + top * (kContentH - 15) / (page.height - kContentH);
    Draw(w, MakePicture(5, 15, PackColor(120, 120, 120)), kContentW, thumb);
    return w;
}

std::vector<PictureView> Views(const std::vector<Picture>& pieces) {
    std::vector<PictureView> views;
    for (const Picture& p : pieces) {
        views.push_back({p.pixels.data(), p.width, p.height, nullptr});
    }
    return views;
}

TEST(FrameTest, WindowCapturesHaveTheirFrameFoundAndJoinAsTheContent) {
    const Picture page = MakePage(kContentW, 200, 5);
    const std::vector<std::int32_t> tops = {70, 0, 31, 110, 140};
    std::vector<Picture> captures;
    for (std::int32_t top : tops) {
        captures.push_back(Window(page, top));
    }
    const FrameFound found = FindFrame(Views(captures));
    EXPECT_EQ(found.frame, (FrameBands{12, 5, 6, 0}));

    const PlacementResult result = PlacePictures(Views(captures), PlacementRules());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.frame.frame, found.frame);
    for (const Placement& p : result.placed) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y - result.placed[0].y, tops[p.piece] - tops[result.placed[0].piece]);
        EXPECT_EQ(p.disagree, 0) << "the thumb lies in the frame";
    }
    DrawRules rules;
    rules.frame = result.frame;
    DrawnComposite drawn;
    ASSERT_TRUE(DrawComposite(Views(captures), result.placed, rules, false, drawn));
    EXPECT_EQ(drawn.width, kContentW);
    EXPECT_TRUE(drawn.pixels == Crop(page, 0, 0, kContentW, 200).pixels);

    rules.keepFrame = true;
    ASSERT_TRUE(DrawComposite(Views(captures), result.placed, rules, false, drawn));
    EXPECT_EQ(drawn.width, kW);
    EXPECT_EQ(drawn.height, 200 + 12 + 6);
}

// Pieces cut from one picture, and captures whose still lines are flat, have no frame: their
// margins are content.
TEST(FrameTest, PiecesAndFlatMarginsAreNoFrame) {
    const Picture page = MakePage(80, 200, 8);
    const std::vector<Picture> pieces = {Crop(page, 0, 0, 80, 70), Crop(page, 0, 50, 80, 70),
                                         Crop(page, 0, 110, 80, 70)};
    EXPECT_TRUE(FindFrame(Views(pieces)).frame.empty());
    EXPECT_TRUE(FindFrame(Views(pieces)).still.empty());
    const std::vector<Picture> alike = {pieces[0], pieces[0]};
    EXPECT_TRUE(FindFrame(Views(alike)).frame.empty());
    const std::vector<Picture> sizes = {pieces[0], Crop(page, 0, 50, 80, 60)};
    EXPECT_TRUE(FindFrame(Views(sizes)).frame.empty());
}

struct MeetingCase {
    const char* name;
    // Rectangles of pixels that disagree, in a 120 x 80 overlap of a detailed picture.
    std::vector<std::array<std::int32_t, 4>> differ;  // x, y, w, h
    bool acceptable;
};

void PrintTo(const MeetingCase& c, std::ostream* os) {
    *os << c.name;
}

const MeetingCase kMeetings[] = {
    {"nothing disagrees", {}, true},
    {"a caret", {{40, 20, 1, 14}}, true},
    {"a caret and a hovered word", {{40, 20, 1, 14}, {70, 50, 30, 9}}, true},
    {"an overlay scrollbar along the bottom edge", {{2, 76, 110, 4}}, true},
    {"a band across the middle", {{0, 40, 120, 6}}, false},
    {"a band down the middle", {{60, 0, 4, 80}}, false},
    {"a thick band along the edge", {{0, 60, 120, 20}}, false},
    {"too much of the overlap", {{10, 10, 50, 30}, {70, 45, 40, 30}}, false},
};

class MeetingsTest : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(MeetingsTest, FurnitureIsSmallAndCompact) {
    const MeetingCase& c = GetParam();
    std::mt19937 rng(21);
    const Picture picture = RandomPicture(120, 80, {kPaper, kInk}, rng);
    std::vector<Meeting> meetings(120 * 80, Meeting::Agrees);
    for (const auto& r : c.differ) {
        for (std::int32_t y = r[1]; y < r[1] + r[3]; ++y) {
            for (std::int32_t x = r[0]; x < r[0] + r[2]; ++x) {
                meetings[static_cast<std::size_t>(y) * 120 + x] = Meeting::Differs;
            }
        }
    }
    const PictureView view{picture.pixels.data(), 120, 80, nullptr};
    const Agreement a = WeighMeetings(view, meetings);
    EXPECT_EQ(a.acceptable, c.acceptable)
        << "disagree " << a.disagree << " evidence " << a.evidence;
    if (c.differ.empty()) {
        EXPECT_EQ(a.disagree, 0);
        EXPECT_GT(a.evidence, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Patches, MeetingsTest, ::testing::ValuesIn(kMeetings));

// A caret that blinks on in one capture and off in the next stops no join, and the join says
// how many pixels disagree.
TEST(FurnitureTest, ACaretDisagreesAndStillJoins) {
    const Picture page = MakePage(90, 160, 13);
    Picture one = Crop(page, 0, 0, 90, 100);
    Picture two = Crop(page, 0, 45, 90, 100);
    for (std::int32_t y = 60; y < 74; ++y) {
        SetPixel(one, 30, y, kInk);  // lies at row 15 of two
    }
    const PlacementResult result = PlacePictures(Views({one, two}), PlacementRules());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.placed.size(), 2u);
    const Placement& second = result.placed[1];
    EXPECT_EQ(second.y - result.placed[0].y, second.piece == 1 ? 45 : -45);
    EXPECT_GT(second.disagree, 0);
    EXPECT_LE(second.disagree, 14);

    PlacementRules exact;
    exact.allowFurniture = false;
    EXPECT_FALSE(PlacePictures(Views({one, two}), exact).ok());
}

}  // namespace
