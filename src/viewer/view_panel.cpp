// The viewer's control panel (placeholder until the panel is built).
#include "viewer/view_panel.h"

#include "res/resource_ids.h"

CViewPanel::CViewPanel()
    : CDialog(IDD_VIEW_PANEL), m_pView(nullptr), m_nOffsetX(0), m_nOffsetY(0) {}

CViewPanel::~CViewPanel() = default;

BOOL CViewPanel::Create(UINT templateId, CWnd* parent) {
    return CDialog::Create(templateId, parent);
}

void CViewPanel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}

BEGIN_MESSAGE_MAP(CViewPanel, CDialog)
END_MESSAGE_MAP()
