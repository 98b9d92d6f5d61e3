// The file and colour dialogs.
#pragma once

#include <vector>

#include "platform/wnd.h"

class CFileDialog {
public:
    // filter: "text|pattern||".
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // Returns IDOK or IDCANCEL. Without OFN_NOCHANGEDIR the current folder becomes the
    // chosen file's folder. Saving adds the default extension to a name without one and, with
    // OFN_OVERWRITEPROMPT, asks before replacing an existing file. A path of MAX_PATH bytes or
    // more is refused with a message, and the dialog asks again.
    virtual int DoModal();
    CString GetPathName() const;  // the full path
    CString GetFileName() const;  // name and extension only
    // With OFN_ALLOWMULTISELECT, the paths chosen: GetNextPathName gives the one at pos and
    // moves pos on, to null after the last.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    struct {
        DWORD Flags;
        LPCSTR lpstrTitle;
    } m_ofn;

private:
    BOOL open_;
    CString defaultExt_;
    CString fileName_;
    CString filter_;
    CString path_;
    std::vector<CString> paths_;  // every path chosen, path_ first
    CWnd* parent_;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual int DoModal();
    // The chosen colour; the initial colour after Cancel.
    COLORREF GetColor() const { return color_; }

private:
    COLORREF color_;
    DWORD flags_;
    CWnd* parent_;
};
