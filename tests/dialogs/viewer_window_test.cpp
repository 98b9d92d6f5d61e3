// The viewer window: layout, minimum size, painting of the canvas pane, closing and reopening,
// and the masked picture copies taken when it opens.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <Qt>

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

constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

std::string At(int x, int y, int w, int h) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(w) + " x " +
           std::to_string(h);
}

std::vector<COLORREF> Colors(const PixelBuffer& buffer) {
    std::vector<COLORREF> out;
    for (std::uint32_t p : buffer.pixels) {
        out.push_back(ColorFromPixel(p));
    }
    return out;
}

// A child's place in its parent's client coordinates, as "(x, y) w x h".
std::string PlaceIn(CWnd& parent, CWnd& child) {
    RECT r{};
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return At(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

class ViewerWindowTest : public MainDialogTest {
protected:
    // Pictures A B and B A of blocks w x h, with a few pixels of red and blue in both blocks;
    // their hits are (-w, 0) and (w, 0).
    void LoadSwappedBlocks(int w = 31, int h = 20) {
        Picture scene = DistinctPicture(2 * w, h);
        for (int i = 0; i < h; i += 3) {
            SetPixel(scene, (i * 7) % (2 * w), i, kRed);
            SetPixel(scene, (i * 11 + 5) % (2 * w), i, kBlue);
        }
        const Picture a = Crop(scene, 0, 0, w, h);
        const Picture b = Crop(scene, w, 0, w, h);
        Load1(Beside(a, b));
        Load2(Beside(b, a));
    }

    void SetExclusionColour(COLORREF c) {
        main_.m_engine.m_nExclR = GetRValue(c);
        main_.m_engine.m_nExclG = GetGValue(c);
        main_.m_engine.m_nExclB = GetBValue(c);
    }

    // Resizes the viewer so that its client area is cx x cy.
    void ResizeClient(int cx, int cy) {
        RECT window{};
        RECT client{};
        view_->GetWindowRect(&window);
        view_->GetClientRect(&client);
        const int fw = (window.right - window.left) - client.right;
        const int fh = (window.bottom - window.top) - client.bottom;
        view_->MoveWindow(window.left, window.top, cx + fw, cy + fh);
    }
};

TEST_F(ViewerWindowTest, OpensTitledViewWithAGreyCanvas) {
    LoadSwappedBlocks();
    ASSERT_TRUE(view_->Create());
    ProcessEvents();
    CString title;
    view_->GetWindowText(title);
    EXPECT_EQ(title.str(), "VIEW");
    EXPECT_TRUE(view_->IsWindowVisible());
    EXPECT_EQ(view_->m_nCanvasWidth, 0);
    EXPECT_EQ(view_->m_nCanvasHeight, 0);
    EXPECT_EQ(view_->m_listHits.GetCount(), 0);

    const PixelBuffer shown = GrabWindow(view_->m_stcCanvas.GetSafeHwnd());
    ASSERT_GT(shown.width * shown.height, 0);
    EXPECT_EQ(Colors(shown), std::vector<COLORREF>(shown.pixels.size(), kGrey));
}

TEST_F(ViewerWindowTest, LaysOutListCanvasAndPanelFromTheClientSize) {
    LoadSwappedBlocks();
    ASSERT_TRUE(view_->Create());
    ResizeClient(600, 450);
    RECT client{};
    view_->GetClientRect(&client);
    ASSERT_EQ(client.right, 600);
    ASSERT_EQ(client.bottom, 450);

    EXPECT_EQ(PlaceIn(*view_, view_->m_listHits), At(10, 10, 150, 270));
    EXPECT_EQ(PlaceIn(*view_, view_->m_stcCanvas), At(170, 10, 420, 430));
    EXPECT_EQ(PlaceIn(*view_, view_->m_panel), At(10, 290, 150, 150));

    ResizeClient(700, 520);
    EXPECT_EQ(PlaceIn(*view_, view_->m_listHits), At(10, 10, 150, 340));
    EXPECT_EQ(PlaceIn(*view_, view_->m_stcCanvas), At(170, 10, 520, 500));
    EXPECT_EQ(PlaceIn(*view_, view_->m_panel), At(10, 360, 150, 150));
}

TEST_F(ViewerWindowTest, CannotShrinkBelow500By400) {
    LoadSwappedBlocks();
    ASSERT_TRUE(view_->Create());
    MINMAXINFO info{};
    view_->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 500);
    EXPECT_EQ(info.ptMinTrackSize.y, 400);

    RECT window{};
    view_->GetWindowRect(&window);
    view_->MoveWindow(window.left, window.top, 320, 240);
    view_->GetWindowRect(&window);
    EXPECT_EQ(window.right - window.left, 500);
    EXPECT_EQ(window.bottom - window.top, 400);
}

// The composite sits at the pane's top-left corner at 1:1: grey beyond a small one, cut at the
// pane's edges when larger, and filling the pane exactly when as large.
struct PaneCase {
    const char* name;
    int margin;  // -1: the margin that makes the composite as large as the pane
    int clientWidth;
    int clientHeight;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerPaneTest : public ViewerWindowTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(ViewerPaneTest, ShowsTheCompositeAtOneToOneAndGreyBeyond) {
    const PaneCase& c = GetParam();
    LoadSwappedBlocks(30, 20);
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    ResizeClient(c.clientWidth, c.clientHeight);
    RECT pane{};
    view_->m_stcCanvas.GetClientRect(&pane);
    if (c.margin < 0 && (pane.bottom - 20) % 2 != 0) {
        ResizeClient(c.clientWidth + 1, c.clientHeight + 1);
        view_->m_stcCanvas.GetClientRect(&pane);
    }
    view_->m_nMargin = c.margin >= 0 ? c.margin : (pane.bottom - 20) / 2;
    view_->m_crBackground = 0x40C0E0;
    view_->RenderComposite(-30, 0);

    const int w = view_->m_nCanvasWidth;
    const int h = view_->m_nCanvasHeight;
    if (c.margin < 0) {
        ASSERT_EQ(w, pane.right);
        ASSERT_EQ(h, pane.bottom);
    }
    const std::vector<COLORREF> composite = Canvas();
    const PixelBuffer shown = GrabWindow(view_->m_stcCanvas.GetSafeHwnd());
    ASSERT_GT(shown.width * shown.height, 0);
    for (int v = 0; v < shown.height; ++v) {
        for (int u = 0; u < shown.width; ++u) {
            const COLORREF expected =
                u < w && v < h ? composite[static_cast<size_t>(v) * w + u] : kGrey;
            ASSERT_EQ(ColorFromPixel(shown.pixels[static_cast<size_t>(v) * shown.width + u]),
                      expected)
                << "pane at (" << u << ", " << v << ") of " << shown.width << " x " << shown.height;
        }
    }

    // A repaint of the window shows the same, without a new render.
    view_->Invalidate();
    ProcessEvents();
    EXPECT_EQ(GrabWindow(view_->m_stcCanvas.GetSafeHwnd()).pixels, shown.pixels);
}

// The pane is about (client width - 180) x (client height - 20), the composite 90 + 2m by 20 + 2m.
INSTANTIATE_TEST_SUITE_P(Panes, ViewerPaneTest,
                         ::testing::Values(PaneCase{"Smaller", 0, 600, 450},
                                           PaneCase{"Larger", 300, 600, 450},
                                           PaneCase{"WiderOnly", 180, 600, 450},
                                           PaneCase{"ExactlyThePane", -1, 670, 440}));

TEST_F(ViewerWindowTest, CloseBoxEndsTheWindowAndStartReopensWithTheSettings) {
    LoadSwappedBlocks();
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    view_->m_nMargin = 20;
    view_->m_crBackground = 0x102030;
    view_->m_bImage1OnTop = 0;
    view_->m_bTransparent = 1;
    view_->m_bShowImageBorders = 1;

    view_->SendMessage(WM_CLOSE);
    EXPECT_EQ(view_->GetSafeHwnd(), nullptr);

    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_EQ(view_->m_nMargin, 20);
    EXPECT_EQ(view_->m_crBackground, COLORREF{0x102030});
    EXPECT_EQ(view_->m_bImage1OnTop, 0);
    EXPECT_EQ(view_->m_bTransparent, 1);
    EXPECT_EQ(view_->m_bShowImageBorders, 1);
    EXPECT_EQ(view_->m_bShowRangeBorders, 0);
    EXPECT_EQ(view_->m_listHits.GetCount(), 2);
    EXPECT_EQ(view_->m_nCanvasWidth, 93 + 40);
    EXPECT_EQ(view_->m_nCanvasHeight, 20 + 40);
    CString line;
    view_->m_panel.GetDlgItem(IDC_MARGIN_LINE)->GetWindowText(line);
    EXPECT_EQ(line.str(), "余白 ： 20 ピクセル");
}

TEST_F(ViewerWindowTest, EscapeHidesTheWindowUntilTheNextStart) {
    LoadSwappedBlocks();
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    InjectKey(view_->m_listHits.GetSafeHwnd(), Qt::Key_Escape);
    EXPECT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(view_->IsWindowVisible());

    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(view_->IsWindowVisible());
    EXPECT_EQ(view_->m_listHits.GetCount(), 2);
}

class ViewerLoadTest : public ViewerWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(ViewerLoadTest, LoadingEitherPictureClosesTheViewer) {
    LoadSwappedBlocks();
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    view_->m_nMargin = 7;
    const std::string path = dir_.File("again.bmp");
    WriteBmp(GetParam() == 1 ? one_ : two_, path);
    if (GetParam() == 1) {
        main_.LoadPicture1(path.c_str());
    } else {
        main_.LoadPicture2(path.c_str());
    }
    EXPECT_EQ(view_->GetSafeHwnd(), nullptr);
    EXPECT_EQ(view_->m_nMargin, 7);
}

INSTANTIATE_TEST_SUITE_P(Sides, ViewerLoadTest, ::testing::Values(1, 2));

// The transparency masks come from the exclusion colour of the moment the window opens.
TEST_F(ViewerWindowTest, MasksFollowTheExclusionColourOfTheOpening) {
    LoadSwappedBlocks();
    SetExclusionColour(kRed);
    view_->m_bTransparent = 1;
    view_->m_bImage1OnTop = 0;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_EQ(Canvas(), BuiltComposite(-31, 0, kRed));
    ASSERT_NE(BuiltComposite(-31, 0, kRed), BuiltComposite(-31, 0, kBlue));

    SetExclusionColour(kBlue);
    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 1);
    EXPECT_EQ(Canvas(), BuiltComposite(31, 0, kRed));

    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_EQ(Canvas(), BuiltComposite(-31, 0, kBlue));
}

// Transparency switched on only after the exclusion colour changed still masks with the colour
// of the opening.
TEST_F(ViewerWindowTest, MasksMadeLaterStillUseTheColourOfTheOpening) {
    LoadSwappedBlocks();
    SetExclusionColour(kRed);
    view_->m_bImage1OnTop = 0;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    SetExclusionColour(kBlue);
    view_->m_bTransparent = 1;
    view_->RenderComposite(-31, 0);
    EXPECT_EQ(Canvas(), BuiltComposite(-31, 0, kRed));
}

// The masks are made from copies: the pictures that the panes and the preview show keep their
// exclusion-coloured pixels, and each copy is whole, every row, with those pixels black. They
// are made by the window's first transparent render.
TEST_F(ViewerWindowTest, MaskCopiesLeaveThePicturesAlone) {
    LoadSwappedBlocks(31, 21);
    SetExclusionColour(kRed);
    const std::vector<COLORREF> before1 = Colors(*BitmapPixels(*main_.m_pBitmap1));
    const std::vector<COLORREF> before2 = Colors(*BitmapPixels(*main_.m_pBitmap2));
    ASSERT_TRUE(view_->Create());
    view_->m_bTransparent = 1;
    view_->RenderComposite(31, 0);
    view_->m_bTransparent = 0;

    EXPECT_EQ(Colors(*BitmapPixels(*main_.m_pBitmap1)), before1);
    EXPECT_EQ(Colors(*BitmapPixels(*main_.m_pBitmap2)), before2);
    for (int side : {1, 2}) {
        const std::vector<COLORREF>& before = side == 1 ? before1 : before2;
        const PixelBuffer* copy =
            BitmapPixels(*(side == 1 ? view_->m_pMaskBitmap1 : view_->m_pMaskBitmap2));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->width, 62);
        EXPECT_EQ(copy->height, 21);
        std::vector<COLORREF> expected = before;
        for (COLORREF& c : expected) {
            c = c == kRed ? 0 : c;
        }
        EXPECT_EQ(Colors(*copy), expected) << "copy of picture " << side;
        EXPECT_EQ((side == 1 ? view_->m_pImageList1 : view_->m_pImageList2)->GetImageCount(), 1);
    }

    // The untouched pictures are what the preview copies when transparency is off.
    view_->RenderComposite(31, 0);
    EXPECT_EQ(Canvas(), BuiltComposite(31, 0, kRed));
}

}  // namespace
}  // namespace twinseam_test
