// The main dialog as the program starts it: it opens the pictures named on the command line.
#pragma once

#include <string>
#include <vector>

#include "main/join_dlg.h"

class CCommandLineDlg : public CJoinDlg {
public:
    // files: the program's arguments. The first is opened as picture 1 and the second as
    // picture 2, as their open buttons would open them; one message names any further ones.
    explicit CCommandLineDlg(std::vector<std::string> files, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;

private:
    void OpenFiles();

    std::vector<std::string> m_files;
};
