// Looking around a large composite: the wheel and Shift+wheel scroll, the middle button pans,
// Ctrl+wheel zooms from "fit the whole composite" to 8:1, Home returns to 1:1, and until then the
// canvas is what it always was.
#include <QtCore/qnamespace.h>

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/canvas_view.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

constexpr COLORREF kGrey = 0x808080;

// A picture whose pixels all differ (and none is grey), so that each shown pixel tells where in
// the composite it comes from.
Picture UniquePicture(int width, int height) {
    Picture p = MakePicture(width, height, 0);
    for (int i = 0; i < width * height; ++i) {
        p.pixels[static_cast<size_t>(i)] = static_cast<COLORREF>(0x100000 + i);
    }
    return p;
}

// What the canvas shows, as COLORREFs.
struct Shown {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int u, int v) const { return pixels[static_cast<size_t>(v) * width + u]; }
};

class ViewerNavigationTest : public MainDialogTest {
protected:
    // A 900 x 700 composite of distinct pixels: two 900 x 400 pictures joined at (0, 300).
    void SetUp() override {
        MainDialogTest::SetUp();
        const Picture scene = UniquePicture(900, 700);
        Load1(Crop(scene, 0, 0, 900, 400));
        Load2(Crop(scene, 0, 300, 900, 400));
        ASSERT_TRUE(view_->Create());
        ResizeClient(600, 450);
        Render(0, 300);
        canvas_ = view_->m_stcCanvas.GetSafeHwnd();
        RECT client{};
        view_->m_stcCanvas.GetClientRect(&client);
        canvasWidth_ = client.right;
        canvasHeight_ = client.bottom;
        ASSERT_LT(canvasWidth_, 900);
        ASSERT_LT(canvasHeight_, 700);
    }

    void ResizeClient(int cx, int cy) {
        RECT window{};
        RECT client{};
        view_->GetWindowRect(&window);
        view_->GetClientRect(&client);
        view_->MoveWindow(window.left, window.top, cx + (window.right - window.left) - client.right,
                          cy + (window.bottom - window.top) - client.bottom);
    }

    // Renders offset (x, y) and notes the composite held, with where each of its colours lies.
    void Render(int x, int y) {
        view_->RenderComposite(x, y);
        composite_ = Canvas();
        compositeWidth_ = view_->m_nCanvasWidth;
        compositeHeight_ = view_->m_nCanvasHeight;
        where_.clear();
        for (int i = 0; i < static_cast<int>(composite_.size()); ++i) {
            where_[composite_[static_cast<size_t>(i)]] = {i % compositeWidth_, i / compositeWidth_};
        }
    }

    COLORREF CompositeAt(int x, int y) const {
        return composite_[static_cast<size_t>(y) * compositeWidth_ + x];
    }

    Shown Grab() const {
        const PixelBuffer buffer = GrabWindow(canvas_);
        Shown shown{buffer.width, buffer.height, {}};
        for (std::uint32_t p : buffer.pixels) {
            shown.pixels.push_back(ColorFromPixel(p));
        }
        return shown;
    }

    // The composite pixel that canvas pixel (u, v) shows; (-1, -1) for grey.
    std::pair<int, int> Source(const Shown& shown, int u, int v) const {
        const auto it = where_.find(shown.At(u, v));
        return it == where_.end() ? std::pair{-1, -1} : it->second;
    }

    // Checks that the canvas shows the composite at 1:1 with its pixel (left, top) at the
    // canvas's top-left, grey beyond it.
    void ExpectOneToOne(int left, int top) const {
        const Shown shown = Grab();
        for (int v = 0; v < shown.height; ++v) {
            for (int u = 0; u < shown.width; ++u) {
                const int x = left + u;
                const int y = top + v;
                const COLORREF expected =
                    x < compositeWidth_ && y < compositeHeight_ ? CompositeAt(x, y) : kGrey;
                ASSERT_EQ(shown.At(u, v), expected) << "canvas (" << u << ", " << v << ")";
            }
        }
    }

    void Wheel(POINT at, int notches, WPARAM keys = 0) {
        InjectWheel(canvas_, at, notches * WHEEL_DELTA, keys);
    }

    void MiddleDrag(POINT from, POINT to) {
        InjectMouse(canvas_, WM_MBUTTONDOWN, from, MK_MBUTTON);
        InjectMouse(canvas_, WM_MOUSEMOVE, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2},
                    MK_MBUTTON);
        InjectMouse(canvas_, WM_MOUSEMOVE, to, MK_MBUTTON);
        InjectMouse(canvas_, WM_MBUTTONUP, to, 0);
    }

    // Checks that the canvas shows the composite enlarged s times by nearest neighbour: every
    // composite pixel as an s x s block, whole ones inside the canvas.
    void ExpectBlocks(int s) const {
        const Shown shown = Grab();
        for (int v = 0; v + s < shown.height; ++v) {
            for (int u = 0; u + s < shown.width; ++u) {
                const auto here = Source(shown, u, v);
                ASSERT_GE(here.first, 0) << "canvas (" << u << ", " << v << ") is grey";
                EXPECT_EQ(Source(shown, u + s, v), std::pair(here.first + 1, here.second));
                ASSERT_EQ(Source(shown, u, v + s), std::pair(here.first, here.second + 1));
            }
        }
    }

    // Checks that the canvas shows the whole composite reduced to fit it: as wide or as high as
    // the canvas, in its proportions, from corner to corner, and grey beyond it.
    void ExpectWholeComposite() const {
        const Shown shown = Grab();
        int scaledWidth = 0;
        while (scaledWidth < shown.width && Source(shown, scaledWidth, 0).first >= 0) {
            ++scaledWidth;
        }
        int scaledHeight = 0;
        while (scaledHeight < shown.height && Source(shown, 0, scaledHeight).first >= 0) {
            ++scaledHeight;
        }
        ASSERT_GT(scaledWidth, 0);
        ASSERT_GT(scaledHeight, 0);
        EXPECT_TRUE(scaledWidth == canvasWidth_ || scaledHeight == canvasHeight_)
            << scaledWidth << " x " << scaledHeight;
        EXPECT_NEAR(scaledWidth * compositeHeight_, scaledHeight * compositeWidth_,
                    compositeWidth_ + compositeHeight_);
        // Each shown pixel stands for a block of about step x step composite pixels.
        const int step = (compositeWidth_ + scaledWidth - 1) / scaledWidth;
        const auto first = Source(shown, 0, 0);
        const auto last = Source(shown, scaledWidth - 1, scaledHeight - 1);
        EXPECT_LT(first.first, step);
        EXPECT_LT(first.second, step);
        EXPECT_GE(last.first, compositeWidth_ - step);
        EXPECT_GE(last.second, compositeHeight_ - step);
        for (int v = 0; v < shown.height; ++v) {
            for (int u = 0; u < shown.width; ++u) {
                if (u >= scaledWidth || v >= scaledHeight) {
                    ASSERT_EQ(shown.At(u, v), kGrey) << u << ", " << v;
                } else {
                    ASSERT_GE(Source(shown, u, v).first, 0) << u << ", " << v;
                }
            }
        }
    }

    HWND canvas_ = nullptr;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::vector<COLORREF> composite_;
    int compositeWidth_ = 0;
    int compositeHeight_ = 0;
    std::map<COLORREF, std::pair<int, int>> where_;
};

// Scrolling and panning at 1:1, each from the untouched view.
struct MoveCase {
    const char* name;
    int notches;  // of the plain wheel, positive away from the user
    int shiftNotches;
    POINT dragFrom;  // a middle-button drag, when the points differ
    POINT dragTo;
    int left;  // where the view ends; -1: as far right (down) as it goes
    int top;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerMoveTest : public ViewerNavigationTest,
                       public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ViewerMoveTest, MovesTheViewAndKeepsItInside) {
    const MoveCase& c = GetParam();
    const POINT at{50, 40};
    if (c.notches != 0) {
        Wheel(at, c.notches);
    }
    if (c.shiftNotches != 0) {
        Wheel(at, c.shiftNotches, MK_SHIFT);
    }
    if (c.dragFrom.x != c.dragTo.x || c.dragFrom.y != c.dragTo.y) {
        MiddleDrag(c.dragFrom, c.dragTo);
    }
    ExpectOneToOne(c.left < 0 ? compositeWidth_ - canvasWidth_ : c.left,
                   c.top < 0 ? compositeHeight_ - canvasHeight_ : c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ViewerMoveTest,
    ::testing::Values(MoveCase{"WheelTowardsTheUserScrollsDown", -1, 0, {}, {}, 0, 60},
                      MoveCase{"WheelAwayAtTheTopStays", 2, 0, {}, {}, 0, 0},
                      MoveCase{"ShiftWheelScrollsRight", 0, -3, {}, {}, 180, 0},
                      MoveCase{"ShiftWheelBackLeft", 0, -3 + 1, {}, {}, 120, 0},
                      MoveCase{"FarDownStopsAtTheBottom", -40, 0, {}, {}, 0, -1},
                      MoveCase{"MiddleDragPans", 0, 0, {200, 200}, {150, 120}, 50, 80},
                      MoveCase{"DragAlongTheBottom", -40, 0, {300, 300}, {10, 300}, 290, -1},
                      MoveCase{"WheelsStopAtTheBottomRight", -40, -40, {}, {}, -1, -1}));

TEST_F(ViewerNavigationTest, HomeReturnsToTheUntouchedCanvasOutsideTheOffsetEdits) {
    const Shown untouched = Grab();
    ExpectOneToOne(0, 0);
    Wheel({50, 40}, -2);
    Wheel({50, 40}, 2, MK_CONTROL);
    ASSERT_NE(Grab().pixels, untouched.pixels);

    // In an offset edit Home stays the caret's.
    CWnd* editX = view_->m_panel.GetDlgItem(IDC_OFFSET_X);
    InjectKey(editX->GetSafeHwnd(), Qt::Key_Home);
    ASSERT_NE(Grab().pixels, untouched.pixels);

    InjectKey(view_->m_listHits.GetSafeHwnd(), Qt::Key_Home);
    EXPECT_EQ(Grab().pixels, untouched.pixels);
}

// A click on the preview gives it the focus, and Home then returns there too.
TEST_F(ViewerNavigationTest, ClickingThePreviewTakesTheFocusForHome) {
    const Shown untouched = Grab();
    CWnd* editX = view_->m_panel.GetDlgItem(IDC_OFFSET_X);
    editX->SetFocus();
    Wheel({50, 40}, -2);
    ASSERT_NE(Grab().pixels, untouched.pixels);
    for (const UINT button : {WM_LBUTTONDOWN, WM_MBUTTONDOWN}) {
        editX->SetFocus();
        POINT at{60, 50};
        view_->m_stcCanvas.MapWindowPoints(view_, &at, 1);
        InjectMouse(view_->GetSafeHwnd(), button, at,
                    button == WM_LBUTTONDOWN ? MK_LBUTTON : MK_MBUTTON);
        InjectMouse(view_->GetSafeHwnd(), button + 1, at, 0);
        ProcessEvents();
        EXPECT_EQ(FocusedWindow(), view_->m_stcCanvas.GetSafeHwnd()) << button;
    }
    InjectKey(FocusedWindow(), Qt::Key_Home);
    EXPECT_EQ(Grab().pixels, untouched.pixels);
}

TEST_F(ViewerNavigationTest, WheelOverTheHitListLeavesTheCanvas) {
    const Shown untouched = Grab();
    InjectWheel(view_->m_listHits.GetSafeHwnd(), POINT{10, 10}, -3 * WHEEL_DELTA);
    InjectWheel(view_->m_listHits.GetSafeHwnd(), POINT{10, 10}, 3 * WHEEL_DELTA, MK_CONTROL);
    EXPECT_EQ(Grab().pixels, untouched.pixels);
}

// Ctrl+wheel: up in steps to 8:1 around the pointer, down to the whole composite and no further.
TEST_F(ViewerNavigationTest, CtrlWheelZoomsAroundThePointerBetweenFitAnd8) {
    const POINT at{100, 80};
    Wheel(at, 2, MK_CONTROL);  // 3:2, then 2:1
    ExpectBlocks(2);
    Shown shown = Grab();
    EXPECT_EQ(Source(shown, at.x, at.y), std::pair(100, 80)) << "the pixel under the pointer moved";

    Wheel(at, 20, MK_CONTROL);
    ExpectBlocks(8);
    shown = Grab();
    EXPECT_EQ(Source(shown, at.x, at.y), std::pair(100, 80));

    Wheel(at, -40, MK_CONTROL);
    ExpectWholeComposite();
    // Further out changes nothing.
    shown = Grab();
    Wheel(at, -3, MK_CONTROL);
    EXPECT_EQ(Grab().pixels, shown.pixels);
}

// A new offset or new settings keep the view where it is, inside the new composite.
TEST_F(ViewerNavigationTest, NewOffsetKeepsTheViewWithinTheComposite) {
    MiddleDrag({200, 200}, {150, 120});
    Render(0, 310);  // 10 rows taller
    ExpectOneToOne(50, 80);

    Wheel({50, 40}, -40);
    Wheel({50, 40}, -40, MK_SHIFT);
    view_->m_nMargin = 0;
    Render(0, 100);  // 200 rows shorter: the view moves up to its new bottom
    ExpectOneToOne(compositeWidth_ - canvasWidth_, compositeHeight_ - canvasHeight_);

    // Zoomed out to the whole composite, it goes on showing the whole of a larger one.
    Wheel({50, 40}, -40, MK_CONTROL);
    Render(0, 390);
    ExpectWholeComposite();
}

// The view's bounds on their own, for composites that do and do not fit the canvas.
struct ScaleCase {
    const char* name;
    int width;  // of the composite
    int height;
    int steps;  // Ctrl+wheel notches
    std::int64_t scaledWidth;
    std::int64_t scaledHeight;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class CanvasViewScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasViewScale, StaysBetweenFitAndEight) {
    const ScaleCase& c = GetParam();
    CanvasView view;
    view.SetCanvas(400, 300);
    view.SetComposite(c.width, c.height);
    view.WheelZoom(c.steps * WHEEL_DELTA, 0, 0);
    EXPECT_EQ(view.ScaledWidth(), c.scaledWidth);
    EXPECT_EQ(view.ScaledHeight(), c.scaledHeight);
    EXPECT_GE(view.Left(), 0);
    EXPECT_LE(view.Left(), std::max<std::int64_t>(0, c.scaledWidth - 400));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CanvasViewScale,
    ::testing::Values(ScaleCase{"TallFitsItsHeight", 4000, 6000, -30, 200, 300},
                      ScaleCase{"WideFitsItsWidthAndKeepsARow", 32767, 80, -30, 400, 1},
                      ScaleCase{"SmallGoesNoLowerThanOneToOne", 100, 80, -5, 100, 80},
                      ScaleCase{"EightAtMost", 100, 80, 30, 800, 640},
                      ScaleCase{"OnePixelEnlarged", 1, 1, 30, 8, 8}));

}  // namespace
}  // namespace twinseam_test
