// The application object.
#pragma once

#include "main/about_box.h"
#include "platform/framework.h"

// Sets the usable thread count, runs the main dialog modally, then ends the program.
class CJoinApp : public CWinApp, public AboutBoxHost {
public:
    CJoinApp();
    BOOL InitInstance() override;
    void DoAboutBox() override;

protected:
    DECLARE_MESSAGE_MAP()
};
