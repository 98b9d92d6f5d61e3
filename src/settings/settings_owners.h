// The dialogs that the settings dialogs edit, as these see them: the main dialog's engine and
// the viewer's rendering settings. The dialogs above derive from them.
#pragma once

#include "core/match_engine.h"
#include "platform/framework.h"

// The main dialog: the owner of the engine, whose settings the match settings dialog edits.
class CEngineOwnerDlg : public CDialog {
public:
    using CDialog::CDialog;

    CMatchEngine m_engine;
    // 1: START weighs every hit by its evidence and lists the strongest first; 0: it lists the
    // hits in the order found. Edited with the other match settings.
    int m_bRankHits = 1;
};

// The viewer: the six rendering settings, which the rendering settings dialog edits.
class CRenderSettingsOwnerDlg : public CDialog {
public:
    using CDialog::CDialog;

    // The main dialog behind the viewer: it owns the settings dialog while the viewer has no
    // window, and its engine holds the exclusion colour.
    virtual CEngineOwnerDlg* MainDialog() const = 0;

    COLORREF m_crBackground = 0xFFFFFF;
    int m_bShowImageBorders = 0;
    int m_bShowRangeBorders = 0;
    int m_bTransparent = 0;
    int m_bImage1OnTop = 1;
    int m_nMargin = 0;
};
