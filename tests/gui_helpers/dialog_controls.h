// Reading and driving a dialog's controls the way a user does, by control id.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

namespace twinseam_test {

// The window text of the dialog's control id.
std::string Text(CWnd& dlg, int id);

bool Enabled(CWnd& dlg, int id);

// Whether the check box or radio button id is checked.
bool Ticked(CWnd& dlg, int id);

// Clicks the button id with the mouse.
void Click(CWnd& dlg, int id);

// Replaces an edit's text the way a user does: selects all of it, then types the new text.
void Retype(CWnd& dlg, int id, const std::string& text);

// Every line of the list box, from the top.
std::vector<std::string> ListLines(CListBox& list);

// The colour shown in the middle of the swatch frame id.
COLORREF SwatchColor(CWnd& dlg, int id);

}  // namespace twinseam_test
