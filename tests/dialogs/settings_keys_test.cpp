// The rendering settings from the keyboard alone: Tab passes over the stacking order's radio
// buttons, which have no tab stop, and the arrow keys reach and choose them.
#include <algorithm>
#include <vector>

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "settings/render_settings_dlg.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

using RenderSettingsKeys = MainDialogTest;

// The checks run in a hook inside the dialog's modal loop, since SendMessage opens the dialog and
// returns only once it has closed. The engine's result is therefore checked after that call.
TEST_F(RenderSettingsKeys, StackingOrderChangesWithTheArrowKeys) {
    int runs = 0;
    SetModalHook([&](CDialog& dlg) {
        ++runs;
        HWND transparent = dlg.GetDlgItem(IDC_RS_TRANSPARENT)->GetSafeHwnd();
        std::vector<HWND> tabbed;
        // The limit of 20 keys makes a dialog whose Tab order misses the check box fail the
        // assertion below instead of looping forever. Focus is recorded after each key, so tabbed
        // also holds the control where the walk ends.
        for (int i = 0; i < 20 && FocusedWindow() != transparent; ++i) {
            InjectKey(FocusedWindow(), Qt::Key_Tab);
            tabbed.push_back(FocusedWindow());
        }
        ASSERT_EQ(FocusedWindow(), transparent) << "Tab reaches the check box before the radios";
        for (int radio : {IDC_RS_IMAGE1_ON_TOP, IDC_RS_IMAGE2_ON_TOP}) {
            EXPECT_EQ(
                std::count(tabbed.begin(), tabbed.end(), dlg.GetDlgItem(radio)->GetSafeHwnd()), 0);
        }

        // One arrow key both moves the focus and ticks the radio it lands on; the second Down must
        // also untick the first.
        InjectKey(FocusedWindow(), Qt::Key_Down);
        EXPECT_EQ(FocusedWindow(), dlg.GetDlgItem(IDC_RS_IMAGE1_ON_TOP)->GetSafeHwnd());
        EXPECT_TRUE(Ticked(dlg, IDC_RS_IMAGE1_ON_TOP));
        InjectKey(FocusedWindow(), Qt::Key_Down);
        EXPECT_EQ(FocusedWindow(), dlg.GetDlgItem(IDC_RS_IMAGE2_ON_TOP)->GetSafeHwnd());
        EXPECT_TRUE(Ticked(dlg, IDC_RS_IMAGE2_ON_TOP));
        EXPECT_FALSE(Ticked(dlg, IDC_RS_IMAGE1_ON_TOP));
        InjectKey(FocusedWindow(), Qt::Key_Return);
    });
    main_.SendMessage(WM_COMMAND, ID_RENDER_SETTINGS);
    // The hook captures runs by reference, so it is removed before this function returns.
    SetModalHook(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(view_->m_bImage1OnTop, 0) << "OK stores picture 2 on top";
}

}  // namespace
}  // namespace twinseam_test
