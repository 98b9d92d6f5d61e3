// Windows, message maps, dialogs, controls and data exchange.
#pragma once

#include "platform/cstring.h"
#include "platform/gdi.h"
#include "platform/win_types.h"

class CCmdTarget;
class CWnd;
class CDataExchange;

// ---- Message maps -------------------------------------------------------------------------

// One entry: a message (with notification code and control id range for WM_COMMAND and
// WM_NOTIFY) and the thunk that calls the member function. `handler` returns the message result.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    LRESULT (*handler)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        using TheBaseClass = baseClass;                 \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                    \
    { 0, 0, 0, 0, nullptr }                                                                  \
    }                                                                                        \
    ;                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, messageEntries}; \
    return &messageMap;                                                                      \
    }

#define TWINSEAM_THUNK(body)                                          \
    [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        (void)wParam;                                                 \
        (void)lParam;                                                 \
        auto* self = static_cast<ThisClass*>(target);                 \
        (void)self;                                                   \
        body                                                          \
    }

#define ON_WM_PAINT()                                                 \
    { WM_PAINT, 0, 0, 0, TWINSEAM_THUNK(self->OnPaint(); return 0;) } \
    ,
#define ON_WM_DESTROY()                                                   \
    { WM_DESTROY, 0, 0, 0, TWINSEAM_THUNK(self->OnDestroy(); return 0;) } \
    ,
#define ON_WM_CLOSE()                                                 \
    { WM_CLOSE, 0, 0, 0, TWINSEAM_THUNK(self->OnClose(); return 0;) } \
    ,
#define ON_WM_SIZE()                                                                     \
    {                                                                                    \
        WM_SIZE, 0, 0, 0,                                                                \
            TWINSEAM_THUNK(                                                              \
                self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
                return 0;)                                                               \
    }                                                                                    \
    ,
#define ON_WM_GETMINMAXINFO()                                                            \
    {                                                                                    \
        WM_GETMINMAXINFO, 0, 0, 0,                                                       \
            TWINSEAM_THUNK(self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); \
                           return 0;)                                                    \
    }                                                                                    \
    ,
#define ON_WM_SYSCOMMAND()                                                                   \
    {                                                                                        \
        WM_SYSCOMMAND, 0, 0, 0,                                                              \
            TWINSEAM_THUNK(self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;) \
    }                                                                                        \
    ,
#define ON_WM_QUERYDRAGICON()                                                          \
    {                                                                                  \
        WM_QUERYDRAGICON, 0, 0, 0,                                                     \
            TWINSEAM_THUNK(return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());) \
    }                                                                                  \
    ,
#define ON_WM_TIMER()                                                                              \
    { WM_TIMER, 0, 0, 0, TWINSEAM_THUNK(self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;) } \
    ,
#define ON_COMMAND(id, memberFxn)                                               \
    { WM_COMMAND, 0, (id), (id), TWINSEAM_THUNK(self->memberFxn(); return 0;) } \
    ,
#define ON_CONTROL(code, id, memberFxn)                                              \
    { WM_COMMAND, (code), (id), (id), TWINSEAM_THUNK(self->memberFxn(); return 0;) } \
    ,
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn)                                                 \
    {                                                                                  \
        WM_NOTIFY, static_cast<UINT>(code), (id), (id),                                \
            TWINSEAM_THUNK(LRESULT result = 0;                                         \
                           self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &result); \
                           return result;)                                             \
    }                                                                                  \
    ,

// ---- Command targets and windows ----------------------------------------------------------

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    void BeginWaitCursor();
    void EndWaitCursor();

    // Runs the first matching entry of the message maps, most derived class first.
    // Returns true when an entry handled the message.
    bool DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CMenu {
public:
    HMENU m_hMenu = nullptr;
    BOOL AppendMenu(UINT flags, UINT id = 0, LPCSTR text = nullptr);
    static CMenu* FromHandle(HMENU menu);
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }  // NOLINT
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The wrapper of a window (a permanent one, or a temporary one for unwrapped windows).
    static CWnd* FromHandle(HWND hwnd);

    virtual BOOL DestroyWindow();  // does nothing when there is no window
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled now.
    LRESULT Default();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;  // screen coordinates
    void ScreenToClient(POINT* pt) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* pt) const;
    void ClientToScreen(RECT* rect) const;
    void MapWindowPoints(CWnd* to, POINT* points, UINT count) const;
    void MapWindowPoints(CWnd* to, RECT* rect) const;
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    BOOL ShowWindow(int command);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void SetWindowText(LPCSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    CWnd* SetCapture();
    CWnd* SetFocus();
    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL big);
    void DragAcceptFiles(BOOL accept = TRUE);
    // Sends WM_TIMER with id to this window every elapse milliseconds, on the user-interface
    // thread, until KillTimer or the window's end. Setting an id again restarts it. Returns id,
    // or 0 without a window.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    // A message box owned by this window.
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

protected:
    // Handlers with the framework's default behaviour (each runs Default()).
    void OnPaint();
    void OnDestroy();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSysCommand(UINT id, LPARAM lParam);
    HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: disables the owner and runs a nested loop until EndDialog.
    virtual int DoModal();
    // Creates a modeless dialog, or a child dialog when the template has WS_CHILD.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();

protected:
    // Modal: end with IDOK / IDCANCEL (OnOK first reads the data back). Modeless: hide.
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDHelp;
    CWnd* m_pParentWnd;
    DECLARE_MESSAGE_MAP()
};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

class CEdit : public CWnd {};

class CStatic : public CWnd {};

class CListBox : public CWnd {
public:
    int AddString(LPCSTR text);
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetCount() const;
    void ResetContent();
    void GetText(int index, CString& text) const;
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    int SetPos(int pos);
    int GetPos() const;
};

// ---- Data exchange ------------------------------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The window of control id, remembered as the last control exchanged.
    HWND PrepareEditCtrl(int id);
    HWND PrepareCtrl(int id);
    // Shows the failure: focus to the last control, then ends the exchange.
    [[noreturn]] void Fail();
    HWND m_hWndLastControl = nullptr;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);

// ---- Global functions ---------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// The application message box: modal, captioned "Twinseam".
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// A message box with the given owner (null: no owner); a null caption is the default "Error".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL ReleaseCapture();
HWND GetCapture();
// Index 0xFFFFFFFF gives the number of files, a null buffer the length of path index. A path
// that does not fit in size bytes with its NUL is refused, never cut: 0 and an empty buffer.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
// The running program's path; 0 and an empty buffer when it does not fit in size bytes.
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
DWORD GetFileAttributesA(LPCSTR path);
int GetSystemMetrics(int index);
// The screen that shows most of the window, or the nearest one; null when there is no screen.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxEnableControlContainer();
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
