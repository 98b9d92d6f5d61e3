// The composite preview: both pictures laid together on the viewer's canvas, with outlines.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/composite.h"
#include "viewer/covered_composite.h"
#include "viewer/result_view_dlg.h"

// Rebuilds the canvas bitmap for one offset, draws both pictures and their outlines into it, and
// repaints the window from it. RenderComposite stores the picture places and the held bitmap's
// size in members before any drawing, because DrawPicture and DrawBorder read them there. When a
// picture has a cover, DrawCoveredComposite writes all pixels in one go and only outlines follow.
// Otherwise, or when that build fails, the background is filled and the pictures are drawn whole,
// the lower one first.
void CResultViewDlg::RenderComposite(int x, int y) {
    if (GetSafeHwnd() == nullptr || m_pCanvasBitmap == nullptr) {
        return;
    }
    const CViewerOwnerDlg& main = *m_pMainDlg;
    const CompositeLayout layout(main.m_nWidth1, main.m_nHeight1, main.m_nWidth2, main.m_nHeight2,
                                 x, y, m_nMargin);
    m_nCanvasWidth = layout.width;
    m_nCanvasHeight = layout.height;
    m_ptImage1 = POINT{layout.x1, layout.y1};
    m_ptImage2 = POINT{layout.x2, layout.y2};

    // A composite beyond the size that is built and saved is not held at all: the canvas then
    // shows grey, while the panel still reports the composite's true size.
    m_memDC.SelectObject(m_pOldBitmap);
    // GDI does not delete a bitmap that is selected into a DC, so the original one had to go back
    // in first.
    m_pCanvasBitmap->DeleteObject();
    // The main dialog's DC is the model because m_memDC now holds its original monochrome bitmap,
    // and a bitmap compatible with that would be monochrome too.
    bool held = layout.Fits() && m_pCanvasBitmap->CreateCompatibleBitmap(
                                     &m_pMainDlg->m_memDC1, layout.width, layout.height);
    if (!held) {
        // A size of 0 x 0 still gives a tiny bitmap to select, so the held size is recorded as 0
        // below instead of being read from it.
        m_pCanvasBitmap->DeleteObject();
        m_pCanvasBitmap->CreateCompatibleBitmap(&m_pMainDlg->m_memDC1, 0, 0);
    }
    m_pOldBitmap = m_memDC.SelectObject(m_pCanvasBitmap);
    m_nBitmapWidth = held ? layout.width : 0;
    m_nBitmapHeight = held ? layout.height : 0;
    // The view stays where it is, inside the new composite.
    m_view.SetComposite(m_nBitmapWidth, m_nBitmapHeight);

    // Pixels that a picture does not cover are left out, which drawing whole bitmaps cannot do:
    // such a composite is built as the saved one is and then outlined.
    const bool covered =
        held && (!main.m_cover1.empty() || !main.m_cover2.empty()) && DrawCoveredComposite(layout);
    if (held) {
        if (!covered) {
            m_memDC.FillSolidRect(0, 0, layout.width, layout.height, m_crBackground);
        }
        // With m_bImage1OnTop at 1 the order is 2, then 1. Without covers, picture 1 can therefore
        // hide picture 2's outlines.
        const int lower = m_bImage1OnTop == 1 ? 2 : 1;
        const int upper = m_bImage1OnTop == 1 ? 1 : 2;
        for (const int side : {lower, upper}) {
            if (!covered) {
                DrawPicture(side);
            }
            if (m_bShowImageBorders == 1) {
                DrawBorder(side == 1 ? kPicture1Outline : kPicture2Outline);
            }
            if (m_bShowRangeBorders == 1) {
                DrawBorder(side == 1 ? kRange1Outline : kRange2Outline);
            }
        }
    }

    m_panel.Refresh();
    OnPaint();
}

bool CResultViewDlg::DrawCoveredComposite(const CompositeLayout& layout) {
    std::vector<COLORREF> pixels;
    // The colour is the one fixed when the window opened, which the masks of DrawPicture also use.
    // On failure the canvas bitmap is still untouched, so the caller can draw it the other way.
    if (!BuildCoveredComposite(m_pMainDlg->PictureOf(1), m_pMainDlg->PictureOf(2), layout,
                               m_crBackground, m_bImage1OnTop == 1, m_bTransparent == 1,
                               m_crMaskColor, pixels, nullptr)) {
        return false;
    }
    BITMAP bm{};
    m_pCanvasBitmap->GetObject(sizeof bm, &bm);
    // Bytes per canvas row. The buffer counts in 32-bit pixels: a row of 5 pixels is 20 bytes,
    // hence 5 entries.
    const std::size_t stride = static_cast<std::size_t>(bm.bmWidthBytes);
    std::vector<std::uint32_t> bits(stride / 4 * static_cast<std::size_t>(layout.height));
    for (std::int32_t v = 0; v < layout.height; ++v) {
        const COLORREF* src = pixels.data() + static_cast<std::size_t>(v) * layout.width;
        // COLORREF has red in its lowest byte and a 32-bit bitmap has blue there, so the values
        // need converting.
        std::transform(src, src + layout.width, bits.data() + v * (stride / 4), PixelFromColor);
    }
    m_pCanvasBitmap->SetBitmapBits(static_cast<DWORD>(bits.size() * 4), bits.data());
    return true;
}

void CResultViewDlg::DrawPicture(int side) {
    const CViewerOwnerDlg& main = *m_pMainDlg;
    const POINT at = side == 1 ? m_ptImage1 : m_ptImage2;
    const int w = side == 1 ? main.m_nWidth1 : main.m_nWidth2;
    const int h = side == 1 ? main.m_nHeight1 : main.m_nHeight2;
    if (m_bTransparent != 0) {
        // The image lists have no image until this has run; later calls return at once.
        BuildMasks();
        CImageList* list = side == 1 ? m_pImageList1 : m_pImageList2;
        list->DrawIndirect(&m_memDC, 0, at, SIZE{w, h}, POINT{0, 0}, ILD_NORMAL, SRCCOPY,
                           CLR_DEFAULT, CLR_DEFAULT);
    } else {
        CDC* source = side == 1 ? &m_pMainDlg->m_memDC1 : &m_pMainDlg->m_memDC2;
        m_memDC.BitBlt(at.x, at.y, w, h, source, 0, 0, SRCCOPY);
    }
}

void CResultViewDlg::DrawBorder(int kind) {
    const CViewerOwnerDlg& main = *m_pMainDlg;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    switch (kind) {
        case kPicture1Outline:
        case kPicture2Outline: {
            const bool first = kind == kPicture1Outline;
            const POINT at = first ? m_ptImage1 : m_ptImage2;
            const int w = first ? main.m_nWidth1 : main.m_nWidth2;
            const int h = first ? main.m_nHeight1 : main.m_nHeight2;
            left = at.x;
            top = at.y;
            // Edges are the last pixels inside: a picture at 10 with width 5 covers 10 to 14.
            right = std::int64_t{at.x} + w - 1;
            bottom = std::int64_t{at.y} + h - 1;
            break;
        }
        case kRange1Outline:
        case kRange2Outline: {
            const bool first = kind == kRange1Outline;
            const POINT at = first ? m_ptImage1 : m_ptImage2;
            const RECT& range = first ? main.m_engine.m_rcRange1 : main.m_engine.m_rcRange2;
            left = std::int64_t{at.x} + range.left;
            top = std::int64_t{at.y} + range.top;
            // A range's right and bottom already count as inside, so nothing is subtracted. The
            // sums are 64-bit so that a far-reaching range cannot overflow.
            right = std::int64_t{at.x} + range.right;
            bottom = std::int64_t{at.y} + range.bottom;
            break;
        }
        default:
            return;
    }
    // A range may reach far beyond its picture. Pulling each edge to just outside the canvas
    // keeps every pixel that shows and keeps the coordinates small.
    const auto clampX = [this](std::int64_t v) {
        // On a canvas 100 wide, -5000 becomes -1 and 9000 becomes 100, both just outside columns 0
        // to 99.
        return static_cast<int>(std::clamp<std::int64_t>(v, -1, m_nBitmapWidth));
    };
    const auto clampY = [this](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -1, m_nBitmapHeight));
    };
    const int l = clampX(left);
    const int t = clampY(top);
    const int r = clampX(right);
    const int b = clampY(bottom);
    // LineTo leaves out its end point, but each next line starts there, and the last ends on the
    // corner that the first one drew.
    m_memDC.MoveTo(l, t);
    m_memDC.LineTo(r, t);
    m_memDC.LineTo(r, b);
    m_memDC.LineTo(l, b);
    m_memDC.LineTo(l, t);
}
