// The modeless result viewer: hit list, composite preview and control panel.
#pragma once

#include <cstdint>
#include <vector>

#include "core/composite.h"
#include "core/match_engine.h"
#include "platform/framework.h"
#include "settings/settings_owners.h"
#include "viewer/canvas_view.h"
#include "viewer/view_panel.h"
#include "viewer/viewer_owner.h"

class CResultViewDlg : public CRenderSettingsOwnerDlg {
public:
    explicit CResultViewDlg(CViewerOwnerDlg* mainDlg);
    ~CResultViewDlg() override;

    // Creates the modeless window from its template, owned by the main dialog.
    BOOL Create();
    void LayoutControls(int cx, int cy);
    // Draws the composite for offset (x, y) on the canvas and shows it.
    void RenderComposite(int x, int y);
    // The outline kinds of DrawBorder: each picture, and each picture's judgement range.
    static constexpr int kPicture1Outline = 1;
    static constexpr int kPicture2Outline = 2;
    static constexpr int kRange1Outline = 11;
    static constexpr int kRange2Outline = 22;
    // Draws one outline (one of the kinds above; any other draws nothing) of the layout being
    // rendered.
    void DrawBorder(int kind);
    // Writes the composite of the panel's offset to path; false (after telling the user) when
    // nothing was saved. A symbolic link at path is written through; with refuseLinks (for the
    // program's own "~temp.bmp") it is refused, and an existing file is replaced, never written
    // into. With cover non-null it gets which pixels of the saved composite a picture covers.
    bool SaveComposite(const CString& path, bool refuseLinks = false,
                       std::vector<std::uint8_t>* cover = nullptr);

    CEngineOwnerDlg* MainDialog() const override { return m_pMainDlg; }

    CViewerOwnerDlg* m_pMainDlg;
    MatchHit* m_pHits;
    int m_nCanvasWidth;
    int m_nCanvasHeight;
    CGdiObject* m_pOldBitmap;
    CBitmap* m_pCanvasBitmap;
    CDC m_memDC;
    int m_nGap;
    int m_nPanelHeight;
    int m_nListWidth;
    CViewPanel m_panel;
    CImageList* m_pImageList1;
    CImageList* m_pImageList2;
    CBitmap* m_pMaskBitmap1;
    CBitmap* m_pMaskBitmap2;
    int m_nCurSel;
    CListBox m_listHits;
    CStatic m_stcCanvas;
    // Above a ranked list: whether its first hit is certain, and the figures that say so.
    CStatic m_stcVerdict;
    // Height of the verdict line while the hits are ranked, else 0.
    int m_nVerdictHeight = 0;

    // Handlers; public so that tests can drive them.
    void OnSelChangeHits();
    void OnPaint();
    // The canvas's own input: the wheel scrolls (with Shift sideways, with Ctrl it zooms),
    // dragging with the middle button pans, and Home returns to 1:1 at the top-left.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnGetMinMaxInfo(MINMAXINFO* info);

private:
    // The viewer always creates its window from its own template, owned by the main dialog.
    using CDialog::Create;

    // Puts the window beside the main window: to its right, or below it where the screen has
    // no room on the right, and always on the main window's screen as far as it fits.
    void PlaceBesideMainWindow();
    // Builds both pictures' masked copies and image lists, once per window.
    void BuildMasks();
    // Builds the bit-for-bit copy of picture side (1 or 2) and its masked image list.
    void BuildMaskedCopy(int side);
    // Draws the whole composite of layout, leaving out the pixels that no picture covers, into
    // the canvas bitmap; false when it cannot be built.
    bool DrawCoveredComposite(const CompositeLayout& layout);
    // Draws picture side (1 or 2) on the canvas at its place in the layout being rendered.
    void DrawPicture(int side);
    // Shows the composite through the moved view on the canvas's DC, grey beyond it.
    void PaintView(CDC* dc, int width, int height);
    // Where a message's point lies on the canvas: from hwnd's client coordinates, or from the
    // screen when hwnd is null.
    POINT CanvasPoint(HWND hwnd, LPARAM lParam) const;
    bool OnCanvas(POINT pt) const;

    // Both pictures' places in the layout being rendered.
    POINT m_ptImage1{0, 0};
    POINT m_ptImage2{0, 0};
    // Size of the bitmap held in m_memDC: the canvas size, or 0 x 0 when the composite is too
    // large to hold, so that the canvas shows grey.
    int m_nBitmapWidth = 0;
    int m_nBitmapHeight = 0;
    // The masks' colour: the exclusion colour when the window opened.
    COLORREF m_crMaskColor = 0;
    bool m_bMasksBuilt = false;
    // What part of the composite the canvas shows; 1:1 from the top-left until moved.
    CanvasView m_view;
    // A middle-button drag under way, and where the pointer was last, on the canvas.
    bool m_bPanning = false;
    POINT m_ptPan{0, 0};
    DECLARE_MESSAGE_MAP()
};
