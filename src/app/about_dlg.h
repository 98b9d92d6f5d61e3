// The About box.
#pragma once

#include "platform/framework.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
