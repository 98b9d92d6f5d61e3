// The composite preview: the same pixels as the composite builder, outlines on top where they
// show, and a grey canvas for composites too large to hold.
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/composite.h"
#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so this is pure green: red 0, green 255, blue 0.
// Upper-picture pixels of this colour count as see-through when transparency is on.
constexpr COLORREF kExcl = 0x00FF00;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGrey = 0x808080;

// Whether (u, v) lies on the outline of the inclusive rectangle.
bool OnOutline(const RECT& r, int u, int v) {
    // Right and bottom are themselves outline pixels, unlike in the usual half-open RECT. Columns
    // and rows are tested separately, so a rectangle whose columns lie off the canvas still yields
    // its two rows.
    const bool column = (u == r.left || u == r.right) && v >= r.top && v <= r.bottom;
    const bool row = (v == r.top || v == r.bottom) && u >= r.left && u <= r.right;
    return column || row;
}

// The sums stay within a 32-bit LONG even for the widest range used here, 2000000000 plus a few
// pixels of picture position.
RECT Shifted(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Tests set the viewer's options, call RenderComposite and compare Canvas() with an expected image
// worked out pixel by pixel. The helpers read the margin, stacking and border options from the
// viewer when they are called, so these must not change between rendering and comparing.
class ViewerRenderTest : public MainDialogTest {
protected:
    // Loads both pictures and opens the viewer with the exclusion colour kExcl for its masks.
    void Open(const Picture& one, const Picture& two) {
        Load1(one);
        Load2(two);
        // The engine keeps the exclusion colour as three separate channels, so kExcl is split
        // here. The tests pass the same kExcl to BuiltComposite, and the two must agree.
        main_.m_engine.m_nExclR = GetRValue(kExcl);
        main_.m_engine.m_nExclG = GetGValue(kExcl);
        main_.m_engine.m_nExclB = GetBValue(kExcl);
        view_->Create();
        // A fatal assertion leaves just this function. The calling test or SetUp carries on after
        // it.
        ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    }

    // Gives both pictures' top-left corners on the canvas and the canvas size. The margin is the
    // viewer's current one, so set m_nMargin before calling this.
    CompositeLayout Layout(int x, int y) const {
        return CompositeLayout(one_.width, one_.height, two_.width, two_.height, x, y,
                               view_->m_nMargin);
    }

    // The composite with the outlines the viewer's settings ask for: an outline of the upper
    // picture always shows; one of the lower picture shows where the upper picture leaves it
    // uncovered (outside it, or on its transparent pixels).
    std::vector<COLORREF> WithOutlines(int x, int y) const {
        const CompositeLayout layout = Layout(x, y);
        // Starts from the composite without outlines; the loops below then blacken single pixels
        // of it.
        std::vector<COLORREF> pixels = BuiltComposite(x, y, kExcl);
        const bool oneOnTop = view_->m_bImage1OnTop == 1;
        const Picture& upper = oneOnTop ? one_ : two_;
        const int ux = oneOnTop ? layout.x1 : layout.x2;
        const int uy = oneOnTop ? layout.y1 : layout.y2;
        std::vector<RECT> upperLines;
        std::vector<RECT> lowerLines;
        // Collects the rectangles in canvas coordinates, sorted by whether their picture is the
        // upper or the lower one, because the two groups follow different visibility rules.
        for (int side : {1, 2}) {
            const Picture& p = side == 1 ? one_ : two_;
            const int px = side == 1 ? layout.x1 : layout.x2;
            const int py = side == 1 ? layout.y1 : layout.y2;
            // The comparison picks the upper list when this side is the one on top. For side 2
            // with picture two on top it reads false == false, which is true, so the lines go to
            // upperLines.
            std::vector<RECT>& lines = (side == 1) == oneOnTop ? upperLines : lowerLines;
            if (view_->m_bShowImageBorders == 1) {
                // The -1 makes the rectangle inclusive: a picture 100 wide placed at x = 5 has its
                // last column at 104.
                lines.push_back(RECT{px, py, px + p.width - 1, py + p.height - 1});
            }
            if (view_->m_bShowRangeBorders == 1) {
                const RECT& range =
                    side == 1 ? main_.m_engine.m_rcRange1 : main_.m_engine.m_rcRange2;
                // Ranges are relative to their own picture, so they move by its canvas position:
                // (10, 10, 49, 39) on a picture at (5, 25) becomes (15, 35, 54, 64).
                lines.push_back(Shifted(range, px, py));
            }
        }
        for (int v = 0; v < layout.height; ++v) {
            for (int u = 0; u < layout.width; ++u) {
                bool black = false;
                // Lines of the upper picture are taken without a cover test, even where its range
                // reaches outside the picture.
                for (const RECT& r : upperLines) {
                    black = black || OnOutline(r, u, v);
                }
                // Half-open bounds here, since width and height are counts, whereas the outline
                // rectangles are inclusive.
                const bool inUpper =
                    u >= ux && u < ux + upper.width && v >= uy && v < uy + upper.height;
                // The order of the tests matters: PixelAt is reached only when (u, v) lies inside
                // the upper picture, so its coordinates stay within that picture.
                const bool covered = inUpper && !(view_->m_bTransparent != 0 &&
                                                  PixelAt(upper, u - ux, v - uy) == kExcl);
                for (const RECT& r : lowerLines) {
                    black = black || (OnOutline(r, u, v) && !covered);
                }
                if (black) {
                    pixels[static_cast<size_t>(v) * layout.width + u] = kBlack;
                }
            }
        }
        return pixels;
    }
};

// Random pictures of 23 x 17 and 19 x 14 with pixels of the exclusion colour, and ranges that
// start away from both pictures' top-left corners.
class ViewerRenderGrid
    : public ViewerRenderTest,
      public ::testing::WithParamInterface<std::tuple<POINT, int, int, int, COLORREF, bool>> {
protected:
    // The fixed seed starts each grid case from the same random sequence, so the cases differ by
    // their parameters and not by a fresh seed.
    void SetUp() override {
        ViewerRenderTest::SetUp();
        std::mt19937 rng(7);
        const std::vector<COLORREF> palette = {kExcl, 0x1020F0, 0xC08040, 0x30A0A0, 0xF0F0F0};
        Open(RandomPicture(23, 17, palette, rng), RandomPicture(19, 14, palette, rng));
        main_.m_engine.m_rcRange1 = RECT{2, 3, 15, 10};
        main_.m_engine.m_rcRange2 = RECT{1, 4, 12, 12};
    }
};

// Runs for all 192 combinations of 6 offsets and five two-way choices. The options are set before
// RenderComposite, and the expected image is built from the same options.
TEST_P(ViewerRenderGrid, PreviewIsTheBuiltCompositeWithItsOutlines) {
    const auto [offset, margin, oneOnTop, transparent, background, outlines] = GetParam();
    view_->m_nMargin = margin;
    view_->m_bImage1OnTop = oneOnTop;
    view_->m_bTransparent = transparent;
    view_->m_crBackground = background;
    view_->m_bShowImageBorders = outlines ? 1 : 0;
    view_->m_bShowRangeBorders = outlines ? 1 : 0;

    view_->RenderComposite(offset.x, offset.y);

    const CompositeLayout layout = Layout(offset.x, offset.y);
    // The sizes are checked separately because Canvas() is a flat list of pixels, which does not
    // tell its width from its height.
    EXPECT_EQ(view_->m_nCanvasWidth, layout.width);
    EXPECT_EQ(view_->m_nCanvasHeight, layout.height);
    EXPECT_EQ(Canvas(), outlines ? WithOutlines(offset.x, offset.y)
                                 : BuiltComposite(offset.x, offset.y, kExcl));
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// every parameter appears and a minus becomes "m". Offset (-7, -4), margin 3, picture one on top,
// opaque, background 0x123456 and no outlines gives "Atm7_m4Margin3OneOnTopOpaqueBg123456".
std::string GridName(
    const ::testing::TestParamInfo<std::tuple<POINT, int, int, int, COLORREF, bool>>& info) {
    const auto [offset, margin, oneOnTop, transparent, background, outlines] = info.param;
    auto number = [](int v) { return (v < 0 ? "m" : "") + std::to_string(v < 0 ? -v : v); };
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06X", background);
    return "At" + number(offset.x) + "_" + number(offset.y) + "Margin" + std::to_string(margin) +
           (oneOnTop == 1 ? "One" : "Two") + "OnTop" + (transparent ? "Transparent" : "Opaque") +
           "Bg" + colour + (outlines ? "Outlines" : "");
}

// Overlapping both ways, one inside the other, side by side with a gap, and far apart.
INSTANTIATE_TEST_SUITE_P(
    Grid, ViewerRenderGrid,
    ::testing::Combine(::testing::Values(POINT{0, 0}, POINT{5, 3}, POINT{-7, -4}, POINT{2, 1},
                                         POINT{30, 2}, POINT{-25, -20}),
                       ::testing::Values(0, 3), ::testing::Values(0, 1), ::testing::Values(0, 1),
                       ::testing::Values(COLORREF{0xFFFFFF}, COLORREF{0x123456}),
                       ::testing::Bool()),
    GridName);

// A range typed far beyond its picture still draws the outline's rows across the canvas.
TEST_F(ViewerRenderTest, RangeBeyondThePictureIsCutAtTheCanvasEdges) {
    std::mt19937 rng(11);
    // Neither colour is kExcl, so the upper picture has no see-through pixels whatever the
    // transparency option says. Neither is black, so black inside the pictures comes from an
    // outline.
    const std::vector<COLORREF> palette = {0x1020F0, 0xC08040};
    Open(RandomPicture(23, 17, palette, rng), RandomPicture(19, 14, palette, rng));
    // The columns fall far outside the canvas, leaving rows 3 and 10 of picture one. With margin 2
    // and picture one at (2, 2), these are canvas rows 5 and 12, running through the margins too.
    main_.m_engine.m_rcRange1 = RECT{-1000000000, 3, 2000000000, 10};
    // The opposite case: the rows are out of reach and columns 4 and 6 remain. Picture two sits at
    // x = 2 + 6 = 8, so they are canvas columns 12 and 14, over the full height.
    main_.m_engine.m_rcRange2 = RECT{4, -2000000000, 6, 2000000000};
    view_->m_bShowRangeBorders = 1;
    view_->m_bImage1OnTop = 0;
    view_->m_nMargin = 2;
    view_->RenderComposite(6, 5);
    EXPECT_EQ(Canvas(), WithOutlines(6, 5));
}

// Pictures of 100 x 80 and 60 x 50 at (70, -20) with margin 5 and the ranges (10, 10, 49, 39)
// and (5, 5, 44, 29): the outlines' corners, and which of them the upper picture hides.
struct CornerCase {
    // Corners are canvas coordinates with the margin included, and oneOnTop is the 0 or 1 given to
    // m_bImage1OnTop.
    const char* name;
    int oneOnTop;
    std::vector<POINT> black;   // corners that show
    std::vector<POINT> hidden;  // corners that the upper picture covers
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerWorkedExample : public ViewerRenderTest,
                            public ::testing::WithParamInterface<CornerCase> {};

TEST_P(ViewerWorkedExample, OutlineCornersLieOnThePicturesAndRanges) {
    const CornerCase& c = GetParam();
    const Picture scene = DistinctPicture(130, 100);
    // Both crops come from one scene, and their origins (0, 20) and (70, 0) differ by exactly the
    // rendered offset (70, -20). The 30 x 30 overlap therefore has the same pixels in both
    // pictures.
    Open(Crop(scene, 0, 20, 100, 80), Crop(scene, 70, 0, 60, 50));
    main_.m_engine.m_rcRange1 = RECT{10, 10, 49, 39};
    main_.m_engine.m_rcRange2 = RECT{5, 5, 44, 29};
    view_->m_nMargin = 5;
    view_->m_bImage1OnTop = c.oneOnTop;
    view_->m_bShowImageBorders = 1;
    view_->m_bShowRangeBorders = 1;

    view_->RenderComposite(70, -20);

    // The pictures span 130 x 100 and the margin adds 5 on each side. These checks are fatal
    // because the indexing below takes 140 as the row width.
    ASSERT_EQ(view_->m_nCanvasWidth, 140);
    ASSERT_EQ(view_->m_nCanvasHeight, 110);
    const std::vector<COLORREF> canvas = Canvas();
    const std::vector<COLORREF> built = BuiltComposite(70, -20, kExcl);
    for (const POINT& p : c.black) {
        EXPECT_EQ(canvas[p.y * 140 + p.x], kBlack) << "(" << p.x << ", " << p.y << ")";
    }
    for (const POINT& p : c.hidden) {
        EXPECT_EQ(canvas[p.y * 140 + p.x], built[p.y * 140 + p.x])
            << "(" << p.x << ", " << p.y << ")";
        // Without this, a composite pixel that happened to be black would pass the check above
        // even with the outline drawn over it.
        EXPECT_NE(canvas[p.y * 140 + p.x], kBlack);
    }
    // The listed corners are fixed numbers that do not depend on WithOutlines, so they also vouch
    // for the helper that supplies the whole expected image here.
    EXPECT_EQ(canvas, WithOutlines(70, -20));
}

// Picture one covers (5, 25) to (104, 104) and picture two (75, 5) to (134, 54). With one on top,
// two's lower-left corner (75, 54) lies under it; with two on top, one's upper-right corner (104,
// 25) does.
INSTANTIATE_TEST_SUITE_P(Example, ViewerWorkedExample,
                         ::testing::Values(CornerCase{"PictureOneOnTop",
                                                      1,
                                                      {{5, 25},
                                                       {104, 25},
                                                       {104, 104},
                                                       {5, 104},
                                                       {15, 35},
                                                       {54, 35},
                                                       {54, 64},
                                                       {15, 64},
                                                       {75, 5},
                                                       {134, 5},
                                                       {134, 54},
                                                       {80, 10},
                                                       {119, 10},
                                                       {119, 34}},
                                                      {{75, 54}, {80, 34}}},
                                           CornerCase{"PictureTwoOnTop",
                                                      0,
                                                      {{75, 5},
                                                       {134, 5},
                                                       {134, 54},
                                                       {75, 54},
                                                       {80, 10},
                                                       {119, 10},
                                                       {119, 34},
                                                       {80, 34},
                                                       {5, 25},
                                                       {104, 104},
                                                       {5, 104},
                                                       {15, 35},
                                                       {54, 35},
                                                       {54, 64},
                                                       {15, 64}},
                                                      {{104, 25}}}));

// Composites beyond 32767 pixels a side or 2^26 pixels are not held: the canvas turns grey with
// a line saying so, and the panel still names the composite's size. The largest ones that fit
// are drawn.
struct SizeCase {
    // The width and height are those of the full composite with margins, expected to be reported
    // even when held is false.
    const char* name;
    int x;
    int y;
    int margin;
    int width;
    int height;
    bool held;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerCanvasSize : public ViewerRenderTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ViewerCanvasSize, TooLargeCompositeShowsGreyAndKeepsItsSize) {
    const SizeCase& c = GetParam();
    const Picture scene = DistinctPicture(130, 100);
    Open(Crop(scene, 0, 20, 100, 80), Crop(scene, 70, 0, 60, 50));
    view_->m_nMargin = 5;
    // Draws a composite that fits first, so a refused one must also clear what was held before.
    view_->RenderComposite(70, -20);

    view_->m_nMargin = c.margin;
    view_->RenderComposite(c.x, c.y);

    EXPECT_EQ(view_->m_nCanvasWidth, c.width);
    EXPECT_EQ(view_->m_nCanvasHeight, c.height);
    CString line;
    view_->m_panel.GetDlgItem(IDC_CANVAS_SIZE)->GetWindowText(line);
    EXPECT_EQ(line.str(),
              "画像サイズ ： " + std::to_string(c.width) + "×" + std::to_string(c.height));

    // The pane shows the held composite from its top-left corner and grey beyond it; a
    // composite that is not held leaves the pane grey but for one line of text at its top.
    const PixelBuffer shown = GrabWindow(view_->m_stcCanvas.GetSafeHwnd());
    // An empty pane would let the loops below pass without comparing a single pixel.
    ASSERT_GT(shown.width * shown.height, 0);
    const PixelBuffer* held = BitmapPixels(*view_->m_pCanvasBitmap);
    ASSERT_NE(held, nullptr);
    // A refused composite leaves a 0 x 0 bitmap, so "inside" below is false everywhere and the
    // whole pane is expected to be grey.
    EXPECT_EQ(held->width, c.held ? c.width : 0);
    EXPECT_EQ(held->height, c.held ? c.height : 0);
    constexpr int kLineBottom = 30;
    int textPixels = 0;
    for (int v = 0; v < shown.height; ++v) {
        for (int u = 0; u < shown.width; ++u) {
            const bool inside = u < held->width && v < held->height;
            // Window and bitmap buffers hold raw 32-bit pixels, not COLORREFs, so the grey is
            // converted before comparing.
            const std::uint32_t expected =
                inside ? held->pixels[static_cast<size_t>(v) * held->width + u]
                       : PixelFromColor(kGrey);
            const std::uint32_t pixel = shown.pixels[static_cast<size_t>(v) * shown.width + u];
            // Differences are tolerated only for a refused composite and only in the top 30 rows,
            // where the message stands. They are counted, so that a plain grey pane with no
            // message fails afterwards.
            if (!c.held && v < kLineBottom && pixel != expected) {
                ++textPixels;
                continue;
            }
            ASSERT_EQ(pixel, expected) << "pane at (" << u << ", " << v << ")";
        }
    }
    if (!c.held) {
        EXPECT_GT(textPixels, 100) << "no line says the composite is too large";
    }

    // A later offset that fits is drawn again.
    view_->m_nMargin = 0;
    view_->RenderComposite(70, -20);
    // Compares with the composite without outlines, which holds while both border options are off;
    // this test never turns them on.
    EXPECT_EQ(Canvas(), BuiltComposite(70, -20, kExcl));
}

// Square30000 is 100 + 2 x 14950 on both sides, within the side limit but far over 2^26 pixels.
// Width32768 is 32708 + 60 and only 80 high, so the side limit alone refuses it, and one pixel
// less is held. The last case has 8192 x 8172 = 66945024 pixels, just under 67108864.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ViewerCanvasSize,
    ::testing::Values(SizeCase{"Square30000", 0, 50, 14950, 30000, 30000, false},
                      SizeCase{"LargestMarginAndOffset", 9999, 9999, 9999, 30057, 30047, false},
                      SizeCase{"Width32768", 32708, 0, 0, 32768, 80, false},
                      SizeCase{"Width32767", 32707, 0, 0, 32767, 80, true},
                      SizeCase{"Side8192Square", 0, 0, 4046, 8192, 8172, true}));

}  // namespace
}  // namespace twinseam_test
