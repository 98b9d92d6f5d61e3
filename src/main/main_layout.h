// Placement of the main dialog's child windows from the size of its client area.
#pragma once

#include "platform/framework.h"

class CJoinDlg;

// The constructor turns a client rectangle into finished coordinates and Apply only reads them, so
// a new client size needs a new layout.
class CMainLayout {
public:
    explicit CMainLayout(RECT client);
    virtual ~CMainLayout() = default;

    int HalfWidth() const;
    POINT Pane1TopLeft() const;
    POINT Pane2TopLeft() const;
    void Apply(CJoinDlg* dlg) const;

    int m_nMarginX;
    int m_nEditButtonGap;
    int m_nMarginY;
    // From the panes' lower edge to the client's bottom; holds the path row, the status panel and
    // START.
    int m_nStripHeight;
    int m_nRowSpacing;
    int m_nClientHeight;
    int m_nClientWidth;
    int m_nPaneHeight;
    int m_nPaneWidth;
    int m_nEditWidth;
    int m_nEditHeight;
    int m_nEdit1X;
    int m_nEdit2X;
    int m_nEdit1Y;
    int m_nEdit2Y;
    int m_nButtonWidth;
    int m_nButtonHeight;
    int m_nButton1X;
    int m_nButton2X;
    int m_nButton1Y;
    int m_nButton2Y;
    int m_nPanelX;
    int m_nPanelY;
    int m_nPanelWidth;
    int m_nPanelHeight;
    int m_nClientLeft;
    int m_nClientRight;
    int m_nClientTop;
    int m_nClientBottom;
    RECT m_rcClient;
    // Apply takes only the top left corner from here; the size comes from m_nStartWidth and
    // m_nStartHeight, which hold the same values.
    RECT m_rcStart;
    int m_nStartWidth;
    int m_nStartHeight;
    int m_nStartFromRight;
    int m_nStartFromBottom;
};
