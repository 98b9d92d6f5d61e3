// Conformance of the drawing layer: lines, block copies, fills, clip boxes, bitmaps, image lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_internal.h"

namespace {

// Draws on small surfaces and reads the pixels back, comparing them with expectations worked out
// by simple per-pixel rules in the tests themselves. Canvas supplies a memory DC with its own
// bitmap, while FakeWindowDc wires a DC by hand to two pixel buffers and logs the flushes. The
// tables of cases vary position, size and clipping for lines, copies, fills and clip boxes. The
// later tests cover object selection and lifetime, handle lookup, raw bitmap bits, masked image
// lists and icons.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
// Background for pixels that must stay untouched. The tests that use it draw in other colours, so
// a stray write shows.
constexpr COLORREF kSentinel = 0x5A5A5A;
// Has its top byte set, which no RGB() value has, so it cannot be mistaken for a real colour.
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

// A memory DC with a bitmap of its own selected, the way the dialogs set theirs up.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    // What the DC held before, here its stock bitmap; the destructor needs it to free the bitmap
    // from the DC.
    CGdiObject* old = nullptr;

    Canvas(int width, int height, COLORREF fill = kWhite) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        // Selecting has to come before the fill, which would otherwise land on the DC's one-pixel
        // stock bitmap.
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, fill);
    }
    // Members are destroyed in reverse order, the bitmap before the DC. Putting the old object
    // back first means the bitmap is no longer selected when it goes.
    ~Canvas() { dc.SelectObject(old); }

    // The reference points into the bitmap's own storage, so it must not outlive the canvas.
    const PixelBuffer& Pixels() const { return *BitmapPixels(bitmap); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

// Every pixel of a canvas as a string of '#' (black) and '.' (anything else), row by row.
std::string Picture(const Canvas& canvas) {
    std::string out;
    const PixelBuffer& p = canvas.Pixels();
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Any colour but pure black becomes a dot, so the picture suits black lines on another
            // background and cannot tell other colours apart.
            out += canvas.At(x, y) == kBlack ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

// A fake window DC over two surfaces, as the backend builds them: the window's own and a
// child's, each with an origin and a clip, recording what each flush reports.
struct FakeWindowDc {
    // The DC's targets hold pointers to these buffers and callbacks that capture this, so an
    // instance must stay where it was built and not be copied or moved.
    PixelBuffer own;
    PixelBuffer child;
    std::vector<RECT> ownFlushes;
    std::vector<RECT> childFlushes;
    CDC dc;

    // ownOrigin: where the DC's (0, 0) lies on the window's own surface.
    explicit FakeWindowDc(POINT ownOrigin = {0, 0}) {
        own.width = 10;
        own.height = 8;
        // 80 is 10 x 8, one word per pixel, row after row; the child's 16 below is 4 x 4.
        own.pixels.assign(80, PixelFromColor(kSentinel));
        child.width = 4;
        child.height = 4;
        child.pixels.assign(16, PixelFromColor(kSentinel));
        auto* object = new DcObject;
        // A target holds a surface, an origin, a clip and a flush callback. The origin is added to
        // DC coordinates to get surface coordinates: with the child's (-3, -2), window (3, 2)
        // becomes child (0, 0). The clip and the reported rectangles are in the surface's own
        // coordinates.
        object->windowTargets.push_back(
            {&own, ownOrigin, {0, 0, 10, 8}, [this](const RECT& r) { ownFlushes.push_back(r); }});
        // The child lies at (3, 2) of the window and shows only its left three columns.
        object->windowTargets.push_back(
            {&child, {-3, -2}, {0, 0, 3, 4}, [this](const RECT& r) { childFlushes.push_back(r); }});
        // The clip of the DC as a whole, apart from the clips of the targets. GetClipBox reports
        // from it, and the clip box cases overwrite it together with its valid flag.
        object->windowClip = {0, 0, 10, 8};
        object->windowClipValid = true;
        // Wrapper and object are linked in both directions, because no Create call does it for
        // this DC.
        object->wrapper = &dc;
        dc.m_hDC = object;
    }

    static COLORREF Get(const PixelBuffer& p, int x, int y) {
        // Row-major lookup without a range check: the caller must pass a cell inside the buffer,
        // as an x past the width would read from the next row.
        return ColorFromPixel(p.pixels[static_cast<std::size_t>(y * p.width + x)]);
    }
};

// RECT has no comparison operator, so the four edges are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// ---- LineTo -------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    POINT from;
    POINT to;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineToTest : public ::testing::TestWithParam<LineCase> {};

// With the end point left out, a line covers max(dx, dy) pixels: (1, 4) to (7, 4) gives 6, and so
// does the diagonal (1, 1) to (7, 7). Counting the whole canvas also catches pixels drawn off the
// line's path.
TEST_P(LineToTest, DrawsTheStartButNotTheEndPoint) {
    const LineCase& c = GetParam();
    // All case points lie within 0..8, so clipping plays no part here. No pen is selected; the
    // black comes from the DC's default pen.
    Canvas canvas(9, 9);
    canvas.dc.MoveTo(c.from.x, c.from.y);
    EXPECT_TRUE(canvas.dc.LineTo(c.to.x, c.to.y));

    EXPECT_EQ(canvas.At(c.to.x, c.to.y), kWhite) << Picture(canvas);
    const int dx = std::abs(c.to.x - c.from.x);
    const int dy = std::abs(c.to.y - c.from.y);
    const int expected = std::max(dx, dy);
    int black = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            black += canvas.At(x, y) == kBlack ? 1 : 0;
        }
    }
    EXPECT_EQ(black, expected) << Picture(canvas);
    // In the zero-length case start and end are the same pixel, which the check above already
    // requires to be white.
    if (expected > 0) {
        EXPECT_EQ(canvas.At(c.from.x, c.from.y), kBlack) << Picture(canvas);
    }
    // The pen now stands at the end point.
    const POINT pen = canvas.dc.MoveTo(0, 0);
    // MoveTo returns the position it replaces, which is how the test reads the pen.
    EXPECT_EQ(pen.x, c.to.x);
    EXPECT_EQ(pen.y, c.to.y);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LineToTest,
    ::testing::Values(LineCase{"right", {1, 4}, {7, 4}}, LineCase{"left", {7, 4}, {1, 4}},
                      LineCase{"down", {4, 1}, {4, 7}}, LineCase{"up", {4, 7}, {4, 1}},
                      LineCase{"down_right", {1, 1}, {7, 7}}, LineCase{"up_left", {7, 7}, {1, 1}},
                      LineCase{"down_left", {7, 1}, {1, 7}}, LineCase{"up_right", {1, 7}, {7, 1}},
                      LineCase{"one_pixel", {3, 3}, {4, 3}},
                      LineCase{"zero_length", {5, 5}, {5, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutlineCase {
    const char* name;
    // Unlike the usual RECT, right and bottom belong to the outline: {1, 1, 5, 5} is five pixels
    // wide and five high.
    RECT corners;  // inclusive
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
    *os << c.name << " " << Describe(c.corners);
}

class ClosedPathTest : public ::testing::TestWithParam<OutlineCase> {};

// Draws each side of the outline on its own canvas and counts, per pixel, how many sides
// covered it: the four corners and every border pixel exactly once, nothing else. An outline
// one pixel wide or high is a single line drawn there and back.
TEST_P(ClosedPathTest, CoversEveryBorderPixelExactlyOnce) {
    const RECT& r = GetParam().corners;
    // Five points make four sides, the last returning to the first point. Each side omits its end,
    // which is where the next one starts, so corners are neither missed nor doubled. For {3, 3, 4,
    // 4} every side draws just its starting pixel, four in all.
    const POINT path[5] = {{r.left, r.top},
                           {r.right, r.top},
                           {r.right, r.bottom},
                           {r.left, r.bottom},
                           {r.left, r.top}};
    constexpr int kSize = 8;
    std::vector<int> coverage(kSize * kSize, 0);
    for (int side = 0; side < 4; ++side) {
        // A fresh canvas per side is needed because black drawn over black would hide that a pixel
        // was covered twice.
        Canvas canvas(kSize, kSize);
        canvas.dc.MoveTo(path[side].x, path[side].y);
        canvas.dc.LineTo(path[side + 1].x, path[side + 1].y);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                coverage[y * kSize + x] += canvas.At(x, y) == kBlack ? 1 : 0;
            }
        }
    }
    // A single point also satisfies the thin condition, so it has to be tested before it in the
    // chain below.
    const bool point = r.left == r.right && r.top == r.bottom;
    const bool thin = r.left == r.right || r.top == r.bottom;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
            const bool border =
                inside && (x == r.left || x == r.right || y == r.top || y == r.bottom);
            const int count = coverage[y * kSize + x];
            if (!border || point) {
                // A single point is a path of zero-length lines: nothing is drawn.
                EXPECT_EQ(count, 0) << "pixel (" << x << ", " << y << ")";
            } else if (thin) {
                // For {2, 1, 2, 6} the way down draws rows 1 to 5 and the way back rows 6 to 2, so
                // rows 2 to 5 count two and the two ends one. The sides of zero length add
                // nothing.
                EXPECT_GE(count, 1) << "pixel (" << x << ", " << y << ")";
            } else {
                EXPECT_EQ(count, 1) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, ClosedPathTest,
                         ::testing::Values(OutlineCase{"square", {1, 1, 5, 5}},
                                           OutlineCase{"wide", {0, 2, 7, 4}},
                                           OutlineCase{"two_by_two", {3, 3, 4, 4}},
                                           OutlineCase{"one_pixel_wide", {2, 1, 2, 6}},
                                           OutlineCase{"one_pixel_high", {1, 5, 6, 5}},
                                           OutlineCase{"single_pixel", {4, 4, 4, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineTo, IsClippedToTheBitmap) {
    Canvas canvas(6, 3);
    // Both ends lie outside the 6 x 3 bitmap, yet the visible part of row 1 must be complete from
    // its first to its last column.
    canvas.dc.MoveTo(-4, 1);
    canvas.dc.LineTo(20, 1);
    EXPECT_EQ(Picture(canvas), "......\n######\n......\n");
}

// ---- BitBlt -------------------------------------------------------------------------------

struct BlitCase {
    const char* name;
    // Same order as the arguments of BitBlt: destination corner, size, source corner.
    int x, y, width, height, xSrc, ySrc;
};

void PrintTo(const BlitCase& c, std::ostream* os) {
    *os << c.name << ": dest (" << c.x << ", " << c.y << ") size " << c.width << " x " << c.height
        << " from (" << c.xSrc << ", " << c.ySrc << ")";
}

// Source and destination differ in size and neither is square, so mixing up their bounds or
// swapping width and height shows in the result.
constexpr int kSourceW = 5;
constexpr int kSourceH = 4;
constexpr int kDestW = 7;
constexpr int kDestH = 6;

// Red carries the column and green the row, so a wrong pixel tells where it came from: (2, 1)
// gives RGB(12, 21, 30). No value in the source's range equals the sentinel.
COLORREF SourceColor(int x, int y) {
    return RGB(10 + x, 20 + y, 30);
}

class BitBltTest : public ::testing::TestWithParam<BlitCase> {
protected:
    // A source with a distinct colour per pixel.
    void SetUp() override {
        for (int y = 0; y < kSourceH; ++y) {
            for (int x = 0; x < kSourceW; ++x) {
                source_.dc.FillSolidRect(x, y, 1, 1, SourceColor(x, y));
            }
        }
    }

    // The plain rule: each destination pixel takes the source pixel that lies under it when
    // both lie inside their bitmaps and inside the block; every other pixel stays.
    static COLORREF Expected(const BlitCase& c, int dx, int dy) {
        // u and v are the offset within the block. In the negative_source case, block at (1, 1)
        // from (-2, -3), destination (3, 4) has offset (2, 3) and takes source (0, 0), while
        // destination (1, 1) would need source (-2, -3) and keeps the sentinel.
        const int u = dx - c.x;
        const int v = dy - c.y;
        const int sx = c.xSrc + u;
        const int sy = c.ySrc + v;
        // A zero or negative width or height makes these tests reject all pixels, so a negative
        // size is expected to copy nothing rather than mirror the block.
        if (u < 0 || v < 0 || u >= c.width || v >= c.height || sx < 0 || sy < 0 || sx >= kSourceW ||
            sy >= kSourceH) {
            return kSentinel;
        }
        return SourceColor(sx, sy);
    }

    Canvas source_{kSourceW, kSourceH};
};

TEST_P(BitBltTest, CopiesOnlyWhatLiesInsideBothBitmaps) {
    const BlitCase& c = GetParam();
    Canvas dest(kDestW, kDestH, kSentinel);
    // Success is expected even when clipping leaves nothing to copy, as with a zero size or a
    // block wholly outside.
    EXPECT_TRUE(dest.dc.BitBlt(c.x, c.y, c.width, c.height, &source_.dc, c.xSrc, c.ySrc, SRCCOPY));
    for (int y = 0; y < kDestH; ++y) {
        for (int x = 0; x < kDestW; ++x) {
            EXPECT_EQ(dest.At(x, y), Expected(c, x, y)) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// Negative corners must shift the source along with the clipping: in negative_dest the block
// starts at (-2, -1), so destination (0, 0) shows source (2, 1), not source (0, 0).
INSTANTIATE_TEST_SUITE_P(Clipping, BitBltTest,
                         ::testing::Values(BlitCase{"inside", 1, 1, 3, 2, 1, 1},
                                           BlitCase{"whole_source", 0, 0, kSourceW, kSourceH, 0, 0},
                                           BlitCase{"negative_dest", -2, -1, 5, 4, 0, 0},
                                           BlitCase{"negative_source", 1, 1, 5, 4, -2, -3},
                                           BlitCase{"both_negative", -1, -1, 6, 6, -1, -2},
                                           BlitCase{"beyond_dest_edges", 4, 3, 5, 4, 0, 0},
                                           BlitCase{"beyond_source_edges", 0, 0, 7, 6, 2, 1},
                                           BlitCase{"larger_than_both", -3, -3, 20, 20, -3, -3},
                                           BlitCase{"source_outside", 0, 0, 3, 3, 9, 9},
                                           BlitCase{"dest_outside", 8, 0, 3, 3, 0, 0},
                                           BlitCase{"zero_size", 1, 1, 0, 3, 0, 0},
                                           BlitCase{"negative_size", 1, 1, -3, 3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitBlt, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
    Canvas canvas(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            canvas.dc.FillSolidRect(x, y, 1, 1, SourceColor(x, y));
        }
    }
    // The block moves one pixel down and right within the same bitmap. A plain copy from the top
    // left would read pixels it had just overwritten and spread (0, 0) along the diagonal; (2, 2)
    // must receive the old (1, 1).
    canvas.dc.BitBlt(1, 1, 3, 3, &canvas.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Row 0 and column 0 lie outside the destination block and keep their own colours.
            const COLORREF expected =
                x >= 1 && y >= 1 ? SourceColor(x - 1, y - 1) : SourceColor(x, y);
            EXPECT_EQ(canvas.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(BitBlt, FailsWithoutASourceOrWithAnotherRasterOperation) {
    Canvas source(2, 2, kBlack);
    Canvas dest(2, 2);
    EXPECT_FALSE(dest.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(dest.dc.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, 0x00EE0086));
    // The source is black, so a white pixel shows that neither refused call wrote to the
    // destination.
    EXPECT_EQ(dest.At(0, 0), kWhite);
}

TEST(BitBlt, EmptySourceBitmapCopiesNothing) {
    CDC empty;
    empty.CreateCompatibleDC(nullptr);
    CBitmap none;
    // A bitmap of no pixels can be created and selected, so the copy meets a valid source DC with
    // nothing to read.
    ASSERT_TRUE(none.CreateCompatibleBitmap(&empty, 0, 0));
    CGdiObject* old = empty.SelectObject(&none);
    Canvas dest(3, 3, kSentinel);
    dest.dc.BitBlt(0, 0, 3, 3, &empty, 0, 0, SRCCOPY);
    EXPECT_EQ(dest.At(1, 1), kSentinel);
    // The bitmap was declared after the DC and is destroyed before it, hence the swap back first.
    empty.SelectObject(old);
}

// ---- Window DCs ---------------------------------------------------------------------------

TEST(WindowDc, DrawsOnEverySurfaceTranslatedClippedAndFlushed) {
    FakeWindowDc window;
    window.dc.FillSolidRect(2, 1, 5, 3, kBlack);  // window cells x 2..6, y 1..3

    // The corners inside the filled block, then the first column to its right, which must be
    // untouched.
    EXPECT_EQ(FakeWindowDc::Get(window.own, 2, 1), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.own, 6, 3), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.own, 7, 3), kSentinel);
    // One drawing call is expected to flush a surface once, with the changed area. Right and
    // bottom are exclusive: x 2..6 and y 1..3 become (2, 1, 7, 4).
    ASSERT_EQ(window.ownFlushes.size(), 1u);
    EXPECT_TRUE(SameRect(window.ownFlushes[0], {2, 1, 7, 4})) << Describe(window.ownFlushes[0]);

    // On the child the fill reaches columns 0..3 and rows 0..1; column 3 lies outside the
    // child's clip.
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 0), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 2, 1), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 3, 0), kSentinel);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 2), kSentinel);
    ASSERT_EQ(window.childFlushes.size(), 1u);
    // The flush is given in child coordinates after clipping: three columns and two rows, although
    // the fill was wider.
    EXPECT_TRUE(SameRect(window.childFlushes[0], {0, 0, 3, 2})) << Describe(window.childFlushes[0]);
}

TEST(WindowDc, LinesReachTheChildSurfaceAndNothingIsFlushedWhereNothingChanged) {
    FakeWindowDc window;
    // Window row 7 would be row 5 of the child, which has four rows, so the child's callback must
    // not run at all.
    window.dc.MoveTo(0, 7);
    window.dc.LineTo(9, 7);  // below the child
    EXPECT_EQ(FakeWindowDc::Get(window.own, 8, 7), kBlack);
    EXPECT_EQ(window.ownFlushes.size(), 1u);
    EXPECT_TRUE(window.childFlushes.empty());

    window.dc.MoveTo(3, 3);
    window.dc.LineTo(3, 6);  // window (3, 3) to (3, 5): the child's column 0, rows 1 to 3
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 1), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 3), kBlack);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 0), kSentinel);
    ASSERT_EQ(window.childFlushes.size(), 1u);
    // The drawn part is column 0, rows 1 to 3, which as an exclusive rectangle is (0, 1, 1, 4).
    // The list still has a single entry, because the earlier line added none.
    EXPECT_TRUE(SameRect(window.childFlushes[0], {0, 1, 1, 4})) << Describe(window.childFlushes[0]);
}

TEST(WindowDc, BlitsFromAMemoryDcClippedToEachSurface) {
    FakeWindowDc window;
    Canvas picture(6, 3, RGB(1, 2, 3));
    window.dc.BitBlt(1, 1, 6, 3, &picture.dc, 0, 0, SRCCOPY);  // window x 1..6, y 1..3
    // The last column and row of the block on the window's own surface; the next check lies just
    // past its corner.
    EXPECT_EQ(FakeWindowDc::Get(window.own, 6, 3), RGB(1, 2, 3));
    EXPECT_EQ(FakeWindowDc::Get(window.own, 7, 4), kSentinel);
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 0), RGB(1, 2, 3));  // window (3, 2)
    EXPECT_EQ(FakeWindowDc::Get(window.child, 2, 1), RGB(1, 2, 3));  // window (5, 3)
    EXPECT_EQ(FakeWindowDc::Get(window.child, 3, 0), kSentinel);     // outside the clip
    EXPECT_EQ(FakeWindowDc::Get(window.child, 0, 2), kSentinel);     // below the block
    ASSERT_EQ(window.childFlushes.size(), 1u);
    // The copy's flush follows the same rule as a fill's: the block cut to the child's clip, in
    // the child's coordinates.
    EXPECT_TRUE(SameRect(window.childFlushes[0], {0, 0, 3, 2})) << Describe(window.childFlushes[0]);
}

TEST(WindowDc, ServesAsASourceThroughItsOwnSurface) {
    // The DC's (0, 0) lies at (2, 1) of the window's surface.
    FakeWindowDc window(POINT{2, 1});
    // Index 1 * 10 + 2 is surface cell (2, 1), which is DC (0, 0). The other marked cell, (4, 3),
    // is DC (2, 2).
    window.own.pixels[static_cast<std::size_t>(1 * 10 + 2)] = PixelFromColor(RGB(7, 7, 7));
    window.own.pixels[static_cast<std::size_t>(3 * 10 + 4)] = PixelFromColor(RGB(9, 9, 9));
    EXPECT_EQ(window.dc.GetPixel(0, 0), RGB(7, 7, 7));
    // DC column 8 is surface column 10, one past the last.
    EXPECT_EQ(window.dc.GetPixel(8, 0), kInvalidColor);  // off the surface

    Canvas back(4, 4, kWhite);
    // The canvas starts white, so the sentinel found at (0, 0) afterwards proves that surface cell
    // (3, 2) was really copied.
    back.dc.BitBlt(0, 0, 4, 4, &window.dc, 1, 1, SRCCOPY);
    EXPECT_EQ(back.At(1, 1), RGB(9, 9, 9));  // DC (2, 2) = surface (4, 3)
    EXPECT_EQ(back.At(0, 0), kSentinel);
    // With the surface's clip ending at its column 9, DC columns 7 and beyond are not read.
    window.dc.m_hDC->windowTargets[0].clip = {0, 0, 9, 8};
    // Canvas column x reads DC column x + 5, which is surface column x + 7. Column 1 reads surface
    // 8, the last inside the clip; column 2 would read surface 9 and keeps its white.
    Canvas edge(4, 1, kWhite);
    edge.dc.BitBlt(0, 0, 4, 1, &window.dc, 5, 0, SRCCOPY);
    EXPECT_EQ(edge.At(1, 0), kSentinel);  // DC 6 = surface 8
    EXPECT_EQ(edge.At(2, 0), kWhite);
}

// ---- GetClipBox ---------------------------------------------------------------------------

struct ClipCase {
    const char* name;
    int bitmapW, bitmapH;  // -1: a window DC
    // Stored in the DC's valid flag; the memory cases ignore it along with windowClip.
    bool windowValid;
    RECT windowClip;
    int expected;
    RECT expectedBox;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipBoxTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipBoxTest, ReportsTheRegionKindAndBox) {
    const ClipCase& c = GetParam();
    // Starts with values no case expects, so a call that leaves the box unwritten cannot pass.
    RECT box{-1, -1, -1, -1};
    int result = -1;
    if (c.bitmapW >= 0) {
        Canvas canvas(c.bitmapW, c.bitmapH);
        result = canvas.dc.GetClipBox(&box);
    } else {
        FakeWindowDc window;
        window.dc.m_hDC->windowClip = c.windowClip;
        window.dc.m_hDC->windowClipValid = c.windowValid;
        result = window.dc.GetClipBox(&box);
    }
    EXPECT_EQ(result, c.expected);
    // On ERROR nothing is claimed about the box, so the case's box is not compared.
    if (c.expected != ERROR) {
        EXPECT_TRUE(SameRect(box, c.expectedBox)) << Describe(box);
    }
}

// An empty window clip such as {3, 3, 3, 8} must come back as all zeros, not as the clip itself.
// In window_invalid the rectangle is a full one, but the cleared flag decides and the result is
// ERROR.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClipBoxTest,
    ::testing::Values(
        ClipCase{"memory_bitmap", 5, 3, false, {}, SIMPLEREGION, {0, 0, 5, 3}},
        ClipCase{"memory_empty_bitmap", 0, 0, false, {}, NULLREGION, {0, 0, 0, 0}},
        ClipCase{"window_part", -1, -1, true, {2, 1, 7, 5}, SIMPLEREGION, {2, 1, 7, 5}},
        ClipCase{"window_empty", -1, -1, true, {3, 3, 3, 8}, NULLREGION, {0, 0, 0, 0}},
        ClipCase{"window_invalid", -1, -1, false, {0, 0, 10, 8}, ERROR, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipBox, NewMemoryDcHasItsOnePixelStockBitmap) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_TRUE(SameRect(box, {0, 0, 1, 1})) << Describe(box);
    // This wrapper never got a DC, which must give ERROR rather than an empty region.
    CDC none;
    EXPECT_EQ(none.GetClipBox(&box), ERROR);
}

// ---- FillSolidRect ------------------------------------------------------------------------

struct FillCase {
    const char* name;
    int x, y, cx, cy;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class FillSolidRectTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSolidRectTest, FillsOnlyTheRectangleInsideTheBitmap) {
    const FillCase& c = GetParam();
    Canvas canvas(6, 5);
    canvas.dc.FillSolidRect(c.x, c.y, c.cx, c.cy, RGB(200, 100, 50));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The half-open test also covers sizes below one: with x = 4 and cx = -2 a pixel would
            // have to satisfy x >= 4 and x < 2, so none is expected to change.
            const bool inside = x >= c.x && x < c.x + c.cx && y >= c.y && y < c.y + c.cy;
            EXPECT_EQ(canvas.At(x, y), inside ? RGB(200, 100, 50) : kWhite)
                << "pixel (" << x << ", " << y << ")";
        }
    }
    // The RECT form covers the same pixels.
    Canvas again(6, 5);
    // For negative_width this makes a rectangle with right 2 and left 4, so the second form is
    // tried on reversed edges too.
    const RECT rect{c.x, c.y, c.x + c.cx, c.y + c.cy};
    again.dc.FillSolidRect(&rect, RGB(200, 100, 50));
    EXPECT_EQ(again.Pixels().pixels, canvas.Pixels().pixels);
}

// over_top_left, for example, starts at (-2, -3) with size 4 x 5, leaving columns 0 and 1 of rows
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Clipping, FillSolidRectTest,
    ::testing::Values(FillCase{"inside", 1, 1, 3, 2}, FillCase{"over_top_left", -2, -3, 4, 5},
                      FillCase{"over_bottom_right", 4, 3, 10, 10},
                      FillCase{"covering", -5, -5, 20, 20}, FillCase{"outside", 7, 0, 2, 2},
                      FillCase{"zero_height", 1, 1, 3, 0}, FillCase{"negative_width", 4, 1, -2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bitmaps and selection ----------------------------------------------------------------

TEST(SelectObject, ReturnsTheDisplacedObjectAndSwapsBack) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap first;
    CBitmap second;
    first.CreateCompatibleBitmap(&dc, 2, 2);
    second.CreateCompatibleBitmap(&dc, 3, 3);

    CGdiObject* stock = dc.SelectObject(&first);
    ASSERT_NE(stock, nullptr);
    BITMAP info{};
    // SelectObject returns the base type. The cast is valid because what a bitmap displaces is
    // itself a bitmap, here the DC's stock one of a single pixel.
    ASSERT_NE(static_cast<CBitmap*>(stock)->GetObject(sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);

    // The returned pointers are the very wrappers passed in earlier, which is what lets callers
    // save one and select it back later.
    EXPECT_EQ(dc.SelectObject(&second), &first);
    EXPECT_EQ(dc.SelectObject(stock), &second);
    // The stock bitmap's wrapper stays the same object and keeps working.
    EXPECT_EQ(dc.SelectObject(&first), stock);
    EXPECT_EQ(dc.SelectObject(stock), &first);
    // The stock bitmap belongs to the DC: deleting it does nothing.
    EXPECT_FALSE(stock->DeleteObject());
    RECT box;
    // After the refused deletion the stock bitmap is still selected and still gives the DC a
    // drawable area.
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
}

TEST(SelectObject, ABitmapIsSelectedIntoOneDcAtATime) {
    CDC a;
    CDC b;
    a.CreateCompatibleDC(nullptr);
    b.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&a, 2, 2);
    CGdiObject* stockA = a.SelectObject(&bitmap);
    // A null result here means refusal: the bitmap stays with the first DC until that one selects
    // something else.
    EXPECT_EQ(b.SelectObject(&bitmap), nullptr);
    a.SelectObject(stockA);
    CGdiObject* stockB = b.SelectObject(&bitmap);
    EXPECT_NE(stockB, nullptr);
    // Being deselected does not make a stock bitmap free for others. At this point b holds the
    // plain bitmap, yet a still has to refuse b's stock one.
    EXPECT_EQ(a.SelectObject(stockB), nullptr);  // another DC's stock bitmap
    b.SelectObject(stockB);
}

TEST(SelectObject, DeletingASelectedBitmapWaitsUntilItIsDeselected) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Held by pointer so that the wrapper can be destroyed while the DC lives on with the bitmap
    // selected.
    auto bitmap = std::make_unique<CBitmap>();
    bitmap->CreateCompatibleBitmap(&dc, 4, 3);
    CGdiObject* stock = dc.SelectObject(bitmap.get());
    // Deletion reports success and empties the wrapper at once, but the pixels must last as long
    // as the selection does.
    EXPECT_TRUE(bitmap->DeleteObject());
    EXPECT_EQ(bitmap->GetSafeHandle(), nullptr);
    bitmap.reset();
    // The DC still draws on it safely.
    dc.FillSolidRect(0, 0, 4, 3, kBlack);
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The width is still that of the deleted bitmap, so the DC did not fall back to its stock one.
    EXPECT_EQ(box.right, 4);
    // Deselecting frees it; there is no object left to return.
    EXPECT_EQ(dc.SelectObject(stock), nullptr);
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The null result above is no refusal this time: width 1 shows that the stock bitmap was
    // selected. A caller cannot tell the two apart by the return value alone.
    EXPECT_EQ(box.right, 1);
}

TEST(FromHandle, GivesThePermanentWrapperOrOneLastingTemporary) {
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 1, 1);
    // While a wrapper owns the handle, looking the handle up must lead back to that same object,
    // through the base class as well as through CBitmap.
    EXPECT_EQ(CGdiObject::FromHandle(bitmap), &bitmap);
    EXPECT_EQ(CBitmap::FromHandle(bitmap), &bitmap);

    // Detach parts the handle from its wrapper without destroying the bitmap, so the lookup has to
    // supply another object and give the same one when asked again.
    HGDIOBJ loose = bitmap.Detach();
    CGdiObject* temporary = CGdiObject::FromHandle(loose);
    ASSERT_NE(temporary, nullptr);
    EXPECT_NE(temporary, &bitmap);
    EXPECT_EQ(CGdiObject::FromHandle(loose), temporary);
    EXPECT_EQ(temporary->GetSafeHandle(), loose);
    // Attaching takes the handle back, and from then on the lookup must prefer this wrapper to the
    // temporary.
    EXPECT_TRUE(bitmap.Attach(loose));
    EXPECT_EQ(CGdiObject::FromHandle(loose), &bitmap);
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(CDC::FromHandle(dc), &dc);
}

TEST(Bitmap, DescribesItselfAsThirtyTwoBitsPerPixel) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 7, 3));
    BITMAP info{};
    EXPECT_EQ(bitmap.GetObject(sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmHeight, 3);
    // 7 pixels of 4 bytes each, with no padding.
    EXPECT_EQ(info.bmWidthBytes, 28);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // A buffer one byte too small gets nothing, reported as 0, rather than a partial description.
    EXPECT_EQ(bitmap.GetObject(sizeof info - 1, &info), 0);
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, 2, 2));  // already holds one
    CBitmap negative;
    // Zero is an allowed size, a negative one is not.
    EXPECT_FALSE(negative.CreateCompatibleBitmap(nullptr, -1, 2));
}

TEST(Bitmap, ZeroByZeroIsAllowedAndEmpty) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 0, 0));
    BITMAP info{};
    ASSERT_NE(bitmap.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 0);
    EXPECT_EQ(info.bmHeight, 0);
    // A recognisable value that must survive, since a bitmap without pixels has no bytes to give
    // even when four are asked for.
    std::uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(bitmap.GetBitmapBits(4, &word), 0u);
    EXPECT_EQ(word, 0xDEADBEEFu);
}

TEST(Bitmap, BitsRoundTripWithCountsCappedAtTheSize) {
    Canvas canvas(3, 2, RGB(0x12, 0x34, 0x56));
    // Larger than the 3 x 2 x 4 = 24 bytes of the bitmap, so that byte 24 can show whether the
    // copy stopped at the end.
    std::vector<std::uint8_t> bytes(40, 0xEE);
    EXPECT_EQ(canvas.bitmap.GetBitmapBits(40, bytes.data()), 24u);
    // Blue first in memory, then green, red and a zero byte.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[24], 0xEE);

    const std::uint8_t blue[4] = {0xFF, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> pattern;
    for (int i = 0; i < 6; ++i) {
        pattern.insert(pattern.end(), blue, blue + 4);
    }
    // Counts are bytes, not pixels, and may end inside a pixel. Bytes 4 and 5 replace the second
    // pixel's blue and green, while its red stays 0x12.
    EXPECT_EQ(canvas.bitmap.SetBitmapBits(6, pattern.data()), 6u);  // one pixel and a half
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0xFF));
    EXPECT_EQ(canvas.At(1, 0), RGB(0x12, 0x00, 0xFF));  // only its blue and green bytes
    EXPECT_EQ(canvas.At(2, 0), RGB(0x12, 0x34, 0x56));
    // The pattern has just 24 bytes, so the count must be capped before reading, or the call would
    // run past the end of the vector.
    EXPECT_EQ(canvas.bitmap.SetBitmapBits(100, pattern.data()), 24u);
    EXPECT_EQ(canvas.At(2, 1), RGB(0, 0, 0xFF));

    std::vector<std::uint8_t> back(24);
    // 10 bytes are two pixels and a half; a smaller request is met exactly.
    EXPECT_EQ(canvas.bitmap.GetBitmapBits(10, back.data()), 10u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 10, pattern.begin()));
}

// The viewer's copy of a picture: describe, create from the description, copy the bits.
TEST(Bitmap, CreateBitmapIndirectMakesAZeroFilledTwin) {
    Canvas picture(5, 4, RGB(9, 8, 7));
    // An off-centre block makes the picture uneven, so bits copied to the wrong place would not
    // compare equal at the end.
    picture.dc.FillSolidRect(1, 1, 2, 2, RGB(1, 2, 3));
    BITMAP info{};
    picture.bitmap.GetObject(sizeof info, &info);

    CBitmap copy;
    ASSERT_TRUE(copy.CreateBitmapIndirect(&info));
    BITMAP copyInfo{};
    copy.GetObject(sizeof copyInfo, &copyInfo);
    EXPECT_EQ(copyInfo.bmWidth, 5);
    EXPECT_EQ(copyInfo.bmHeight, 4);
    EXPECT_EQ(copyInfo.bmWidthBytes, 20);
    // The description carries the size but not the pixels: the new bitmap must start as zero
    // words, whatever the original shows.
    for (std::uint32_t pixel : BitmapPixels(copy)->pixels) {
        EXPECT_EQ(pixel, 0u);
    }

    // 32 * 5 * 4 / 8 = 80 bytes, the whole picture. The scratch buffer is four times that, and
    // only its first 80 bytes are used.
    const int n = info.bmBitsPixel * 5 * 4 / 8;
    std::vector<std::uint8_t> scratch(4 * static_cast<std::size_t>(n));
    EXPECT_EQ(picture.bitmap.GetBitmapBits(n, scratch.data()), static_cast<DWORD>(n));
    EXPECT_EQ(copy.SetBitmapBits(n, scratch.data()), static_cast<DWORD>(n));
    // Compares whole words, so the unused top byte has to match as well as the colours.
    EXPECT_EQ(BitmapPixels(copy)->pixels, picture.Pixels().pixels);
}

// ---- Image lists --------------------------------------------------------------------------

struct MaskCase {
    const char* name;
    COLORREF mask;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageListTest : public ::testing::TestWithParam<MaskCase> {
protected:
    // A 4 x 2 picture: the mask colour at (0, 0), (3, 0) and (2, 1), colours that differ from
    // it in one channel at (1, 0), (2, 0), (0, 1), and black or white at (1, 1) and (3, 1).
    void SetUp() override {
        const COLORREF m = GetParam().mask;
        // Keeps the sixth pixel different from the mask colour when the mask is itself black.
        const COLORREF opposite = m == kBlack ? kWhite : kBlack;
        // The XOR values flip the lowest bit of red, green or blue, so a near match must not count
        // as masked. Index i stands for column i % 4 and row i / 4, which makes 0, 3 and 6 the
        // masked ones.
        colors_ = {m, m ^ 0x000001,         m ^ 0x000100, m, m ^ 0x010000, opposite,
                   m, RGB(0x80, 0x40, 0x20)};
        for (int i = 0; i < 8; ++i) {
            picture_.dc.FillSolidRect(i % 4, i / 4, 1, 1, colors_[i]);
        }
        ASSERT_TRUE(list_.Create(4, 2, ILC_COLOR24 | ILC_MASK, 0, 1));
        // Adding also changes picture_, so all the tests of this class start with the altered
        // bitmap. The result 0 is the index of the first image.
        ASSERT_EQ(ImageList_AddMasked(list_, picture_.bitmap, m), 0);
    }

    // Decides by the original colours, because the picture's masked pixels have already been
    // overwritten.
    bool Masked(int i) const { return colors_[i] == GetParam().mask; }

    std::vector<COLORREF> colors_;
    Canvas picture_{4, 2};
    CImageList list_;
};

TEST_P(ImageListTest, AddingTurnsTheGivenBitmapsMaskedPixelsBlack) {
    EXPECT_EQ(list_.GetImageCount(), 1);
    for (int i = 0; i < 8; ++i) {
        // With a black mask the masked pixels look unchanged; the other two masks show the
        // replacement.
        EXPECT_EQ(picture_.At(i % 4, i / 4), Masked(i) ? kBlack : colors_[i]) << "pixel " << i;
    }
}

TEST_P(ImageListTest, DrawIndirectLeavesMaskedPixelsOut) {
    // One pixel larger than the image on all sides, so drawing outside it would hit the sentinel
    // border.
    Canvas canvas(6, 4, kSentinel);
    EXPECT_TRUE(list_.DrawIndirect(&canvas.dc, 0, POINT{1, 1}, SIZE{4, 2}, POINT{0, 0}, ILD_NORMAL,
                                   SRCCOPY, CLR_DEFAULT, CLR_DEFAULT));
    for (int i = 0; i < 8; ++i) {
        // With a white mask, pixel 5 is truly black and pixel 0 was turned black when added. The
        // first must be drawn and the second left out, so the mask cannot be derived from black in
        // the stored colours.
        EXPECT_EQ(canvas.At(1 + i % 4, 1 + i / 4), Masked(i) ? kSentinel : colors_[i])
            << "pixel " << i;
    }
    EXPECT_EQ(canvas.At(0, 0), kSentinel);
    EXPECT_EQ(canvas.At(5, 3), kSentinel);
}

TEST_P(ImageListTest, DrawIndirectClipsToTheImageAndTheDc) {
    // A part of the image starting at (1, 0), drawn partly off the canvas's top-left corner.
    Canvas canvas(3, 2, kSentinel);
    // Zeroed first, so the fields not set below are 0; cbSize then tells the size of the
    // structure.
    IMAGELISTDRAWPARAMS params{};
    params.cbSize = sizeof params;
    params.i = 0;
    params.hdcDst = canvas.dc;
    // Drawing starts one column left of the canvas while xBitmap skips one image column. Together
    // they put image column x + 2 at canvas column x.
    params.x = -1;
    params.y = 0;
    params.cx = 10;  // more than the image holds
    params.cy = 2;
    params.xBitmap = 1;
    params.yBitmap = 0;
    params.rgbBk = CLR_DEFAULT;
    params.rgbFg = CLR_DEFAULT;
    params.fStyle = ILD_NORMAL;
    params.dwRop = SRCCOPY;
    EXPECT_TRUE(list_.DrawIndirect(&params));
    // Canvas (x, y) shows image (x + 2, y); image column 1 falls off the canvas.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int ix = x + 2;
            // Canvas column 2 would need image column 4, past the image's four columns, so it
            // keeps the sentinel although cx asks for ten.
            const COLORREF expected =
                ix >= 4 ? kSentinel : (Masked(y * 4 + ix) ? kSentinel : colors_[y * 4 + ix]);
            EXPECT_EQ(canvas.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MaskColors, ImageListTest,
                         ::testing::Values(MaskCase{"black", kBlack}, MaskCase{"white", kWhite},
                                           MaskCase{"mid_grey", RGB(0x33, 0x66, 0x99)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageList, WithoutAMaskEverythingIsDrawnAndTheBitmapStays) {
    Canvas picture(2, 1, RGB(1, 2, 3));
    CImageList list;
    ASSERT_TRUE(list.Create(2, 1, ILC_COLOR24, 0, 1));
    // The whole picture has the colour passed as mask. If the list applied it despite lacking
    // ILC_MASK, the bitmap would turn black and nothing would be drawn.
    EXPECT_EQ(list.Add(&picture.bitmap, RGB(1, 2, 3)), 0);
    EXPECT_EQ(picture.At(0, 0), RGB(1, 2, 3));
    Canvas canvas(2, 1, kSentinel);
    list.DrawIndirect(&canvas.dc, 0, POINT{0, 0}, SIZE{2, 1}, POINT{0, 0});
    EXPECT_EQ(canvas.At(1, 0), RGB(1, 2, 3));
    // Index 1 is one past the single image, so the call has to fail.
    EXPECT_FALSE(list.DrawIndirect(&canvas.dc, 1, POINT{0, 0}, SIZE{2, 1}, POINT{0, 0}));
    EXPECT_TRUE(list.DeleteImageList());
    // The count can still be asked after the list is deleted and must then be 0.
    EXPECT_EQ(list.GetImageCount(), 0);
}

// ---- Icons --------------------------------------------------------------------------------

TEST(DrawIcon, DrawsOpaquePixelsOnly) {
    GdiObject icon;
    icon.kind = GdiKind::Icon;
    icon.pixels.width = 2;
    icon.pixels.height = 2;
    // Pixels run row by row. The two 0xFF000000 words fill the icon's right column, and the checks
    // below expect the canvas to show through at (2, 1) and (2, 2).
    icon.pixels.pixels = {PixelFromColor(RGB(255, 0, 0)), 0xFF000000,
                          PixelFromColor(RGB(0, 0, 255)), 0xFF000000};
    Canvas canvas(4, 4, kSentinel);
    // The icon is a local object passed by address, so it has to outlive the call.
    EXPECT_TRUE(canvas.dc.DrawIcon(1, 1, &icon));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(2, 1), kSentinel);
    EXPECT_EQ(canvas.At(1, 2), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(2, 2), kSentinel);
    EXPECT_FALSE(canvas.dc.DrawIcon(0, 0, nullptr));
}

}  // namespace
