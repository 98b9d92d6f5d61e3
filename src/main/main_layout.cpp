// Placement of the main dialog's child windows from the size of its client area.
#include "main/main_layout.h"

#include "main/join_dlg.h"

namespace {

constexpr int kButtonWidth = 40;
constexpr int kButtonHeight = 20;
constexpr int kStartWidth = 80;
constexpr int kStartHeight = 30;
constexpr int kStartFromRight = 100;
constexpr int kStartFromBottom = 50;

}  // namespace

// Every position is worked out once, from the size of client. Its origin should be (0, 0): START
// is placed from the right and bottom edges themselves, while the other children use only the
// width and height.
CMainLayout::CMainLayout(RECT client) {
    m_nMarginX = 10;
    m_nEditButtonGap = 5;
    m_nMarginY = 10;
    m_nStripHeight = 127;
    m_nRowSpacing = 10;
    m_nClientHeight = client.bottom - client.top;
    m_nClientWidth = client.right - client.left;
    // The strip below the panes plus the top margin; both outer margins and the space between.
    m_nPaneHeight = m_nClientHeight - (m_nStripHeight + m_nMarginY);
    // Two margins and twice the row spacing come off before halving: a client 800 wide gives panes
    // of (800 - 40) / 2 = 380, at 10 to 390 and 410 to 790. An odd width leaves its spare pixel at
    // the right.
    m_nPaneWidth = (m_nClientWidth - (m_nMarginX + 2 * m_nRowSpacing + m_nMarginX)) / 2;
    // Path box, gap and button together fill the pane's width: 335 + 5 + 40 = 380.
    m_nEditWidth = m_nPaneWidth - kButtonWidth - m_nEditButtonGap;
    m_nEditHeight = kButtonHeight;
    m_nEdit1X = m_nMarginX;
    m_nEdit2X = (client.right - client.left) / 2 + m_nEdit1X;
    m_nEdit1Y = m_nRowSpacing + m_nMarginY + m_nPaneHeight;
    m_nEdit2Y = m_nEdit1Y;
    m_nButtonWidth = kButtonWidth;
    m_nButtonHeight = kButtonHeight;
    m_nButton1X = (client.right - client.left) / 2 - m_nButtonWidth - m_nMarginX;
    // Built from button 1's x, which must be set first: 350 becomes 750 in a client 800 wide, so
    // the button ends at pane 2's right edge, 790.
    m_nButton2X = (client.right - client.left) / 2 + m_nButton1X;
    m_nButton1Y = m_nRowSpacing + m_nMarginY + m_nPaneHeight;
    m_nButton2Y = m_nButton1Y;
    m_nPanelX = m_nMarginX;
    // One row spacing below the path boxes. In a client 600 high the panes are 463 high, the boxes
    // start at 483 and the panel at 513; its height of 77 ends it 10 above the bottom.
    m_nPanelY = m_nMarginY + 2 * m_nRowSpacing + m_nEditHeight + m_nPaneHeight;
    // Leaves room for START: at 800 wide the panel ends at 680 and START begins at 700.
    m_nPanelWidth = m_nClientWidth - 5 * m_nMarginX - kStartWidth;
    m_nPanelHeight = m_nStripHeight - 3 * m_nRowSpacing - m_nEditHeight;
    m_nClientLeft = client.left;
    m_nClientRight = client.right;
    m_nClientTop = client.top;
    m_nClientBottom = client.bottom;
    m_rcClient = client;
    m_rcStart = RECT{client.right - kStartFromRight, client.bottom - kStartFromBottom,
                     client.right - kStartFromRight + kStartWidth,
                     client.bottom - kStartFromBottom + kStartHeight};
    m_nStartWidth = kStartWidth;
    m_nStartHeight = kStartHeight;
    m_nStartFromRight = kStartFromRight;
    m_nStartFromBottom = kStartFromBottom;
}

int CMainLayout::HalfWidth() const {
    return (m_nClientRight - m_nClientLeft) / 2;
}

POINT CMainLayout::Pane1TopLeft() const {
    return POINT{m_nMarginX, m_nMarginY};
}

POINT CMainLayout::Pane2TopLeft() const {
    return POINT{HalfWidth() + m_nMarginX, m_nMarginY};
}

// The dialog's controls and the status panel must already have their windows, as each one is moved
// here.
void CMainLayout::Apply(CJoinDlg* dlg) const {
    const POINT pane1 = Pane1TopLeft();
    const POINT pane2 = Pane2TopLeft();
    dlg->m_stcPane1.SetWindowPos(nullptr, pane1.x, pane1.y, m_nPaneWidth, m_nPaneHeight,
                                 SWP_NOOWNERZORDER);
    dlg->m_stcPane2.SetWindowPos(nullptr, pane2.x, pane2.y, m_nPaneWidth, m_nPaneHeight,
                                 SWP_NOOWNERZORDER);
    dlg->m_btnOpen1.SetWindowPos(nullptr, m_nButton1X, m_nButton1Y, m_nButtonWidth, m_nButtonHeight,
                                 SWP_NOOWNERZORDER);
    dlg->m_btnOpen2.SetWindowPos(nullptr, m_nButton2X, m_nButton2Y, m_nButtonWidth, m_nButtonHeight,
                                 SWP_NOOWNERZORDER);
    dlg->m_editPath1.SetWindowPos(nullptr, m_nEdit1X, m_nEdit1Y, m_nEditWidth, m_nEditHeight,
                                  SWP_NOOWNERZORDER);
    dlg->m_editPath2.SetWindowPos(nullptr, m_nEdit2X, m_nEdit2Y, m_nEditWidth, m_nEditHeight,
                                  SWP_NOOWNERZORDER);
    dlg->m_btnStart.SetWindowPos(nullptr, m_rcStart.left, m_rcStart.top, m_nStartWidth,
                                 m_nStartHeight, SWP_NOOWNERZORDER);
    dlg->m_statusPanel.SetWindowPos(nullptr, m_nPanelX, m_nPanelY, m_nPanelWidth, m_nPanelHeight,
                                    SWP_NOOWNERZORDER);
    // Both are repainted whole, background included, not just where the move uncovered them.
    dlg->m_statusPanel.InvalidateRect(nullptr, TRUE);
    dlg->m_btnStart.InvalidateRect(nullptr, TRUE);
}
