// What the main dialog asks of the program for its About box.
#pragma once

// The application object shows the About box; the main dialog finds it as AfxGetApp().
class AboutBoxHost {
public:
    virtual ~AboutBoxHost() = default;
    // Shows the About box modally and returns when it closes.
    virtual void DoAboutBox() = 0;
};

// Shows the About box of the program's application object, when it has one.
void ShowAboutBox();
