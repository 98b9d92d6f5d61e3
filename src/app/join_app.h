// The application object.
#pragma once

#include "platform/framework.h"

class CJoinApp : public CWinApp {
public:
    CJoinApp();
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};
