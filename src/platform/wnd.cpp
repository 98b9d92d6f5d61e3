// Message maps, windows, dialogs and the global functions.
#include "platform/wnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/app.h"
#include "platform/ddx_parse.h"
#include "platform/seams.h"
#include "platform/window_object.h"

namespace {

// Runs a message box. Once it closes, the windows it lay over are uncovered and repaint.
int RunMessageBox(const MessageBoxCall& call) {
    const int result = GetInteraction()->MessageBox(call);
    backend::InvalidateTopLevels();
    return result;
}

// Only the address is used: both handle functions at the end return it, so callers get one
// non-null handle for instance and resources alike.
int g_dummyInstance = 0;

}  // namespace

// ---- Command targets ----------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root of every map chain: the null handler ends the entry scan at once, and the null base
    // link ends the walk over the maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// GetMessageMap is virtual, so the walk starts at the map of the object's real class and follows
// the base links. Each entry list ends at a null handler, so an entry without a handler would hide
// those after it.
bool CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->handler; ++e) {
            if (e->nMessage != message) {
                continue;
            }
            if (message == WM_COMMAND) {
                // For example, wParam 0x03000064 gives code 0x300 and id 100. It matches
                // ON_CONTROL(0x300, 100, ...) but not ON_COMMAND(100, ...), which stores code 0.
                const UINT code = HIWORD(wParam);
                const UINT id = LOWORD(wParam);
                if (e->nCode != code || id < LOWORD(e->nID) || id > LOWORD(e->nLastID)) {
                    continue;
                }
            } else if (message == WM_NOTIFY) {
                // The id comes from the header, not from wParam, and is compared at full width,
                // unlike the 16-bit command ids. A null header matches no entry.
                const auto* header = reinterpret_cast<const NMHDR*>(lParam);
                if (!header || e->nCode != header->code || header->idFrom < e->nID ||
                    header->idFrom > e->nLastID) {
                    continue;
                }
            }
            // Other messages match on their number alone. The message counts as handled even when
            // the handler returns 0. Nothing of this object is read after the call, only the local
            // result is passed on.
            const LRESULT r = e->handler(this, wParam, lParam);
            if (result) {
                *result = r;
            }
            return true;
        }
        if (!map->pfnGetBaseMap) {
            break;
        }
    }
    return false;
}

// ---- Menus ----------------------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT id, LPCSTR text) {
    if (!m_hMenu) {
        return FALSE;
    }
    // A separator is stored with id 0 and empty text, whatever the caller passed. A null text also
    // becomes an empty string.
    m_hMenu->items.push_back(MenuItem{flags, (flags & MF_SEPARATOR) ? 0u : id,
                                      text && !(flags & MF_SEPARATOR) ? text : ""});
    return TRUE;
}

// The wrapper is part of the menu object, so the returned pointer is good only as long as the menu
// exists.
CMenu* CMenu::FromHandle(HMENU menu) {
    return menu ? &menu->wrapper : nullptr;
}

// ---- Windows --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Detaches from the window but does not destroy it. The back pointer is cleared only when it names
// this object, because a temporary wrapper holds the handle of a window whose wnd is not that
// wrapper.
CWnd::~CWnd() {
    if (m_hWnd && backend::IsLive(m_hWnd) && m_hWnd->wnd == this) {
        m_hWnd->wnd = nullptr;
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd || !backend::IsLive(hwnd)) {
        return nullptr;
    }
    if (hwnd->wnd) {
        return hwnd->wnd;
    }
    // The temporary wrapper is made once per window and owned by it, so repeated calls give the
    // same pointer, which must not be kept beyond the window's life. wnd stays null, so a
    // permanent wrapper attached later takes precedence.
    if (!hwnd->tempWrapper) {
        hwnd->tempWrapper = std::make_unique<CWnd>();
        hwnd->tempWrapper->m_hWnd = hwnd;
    }
    return hwnd->tempWrapper.get();
}

// A handle to a window that is already gone is just cleared, with FALSE as the result. On the
// normal path m_hWnd is written after the backend call, so this object has to outlive the
// destruction.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd || !backend::IsLive(m_hWnd)) {
        m_hWnd = nullptr;
        return FALSE;
    }
    backend::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) {
    return FALSE;
}

// A matching map entry ends the processing, even with result 0. A handler that also wants the
// default behaviour has to ask for it through Default, DefWindowProc or the base class handler.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (DispatchToMap(message, wParam, lParam, &result)) {
        return result;
    }
    // Commands that no window handles go to the application object, as menu commands do.
    if (message == WM_COMMAND && AfxGetApp() &&
        AfxGetApp()->DispatchToMap(message, wParam, lParam, &result)) {
        return result;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd || !backend::IsLive(m_hWnd)) {
        return 0;
    }
    return backend::DefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    if (!m_hWnd || !backend::IsLive(m_hWnd) || m_hWnd->messages.empty()) {
        return 0;
    }
    // The last element is the innermost message, with the parameters it arrived with, whatever the
    // handler did to its own copies. It is copied so that changes to the list during default
    // processing cannot affect the call. Outside any message the list is empty and the result is
    // 0.
    const CurrentMessage current = m_hWnd->messages.back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd) {
        return FALSE;
    }
    // Of insertAfter the backend learns only whether it is null, not which window it names.
    backend::SetWindowPos(m_hWnd, insertAfter == nullptr, x, y, cx, cy, flags);
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_hWnd) {
        return;
    }
    // SWP_NOZORDER keeps the stacking order, so a move never raises the window.
    backend::SetWindowPos(m_hWnd, false, x, y, width, height, SWP_NOZORDER);
    if (repaint) {
        backend::Invalidate(m_hWnd, nullptr, true);
    }
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    // Turns edges into a size: {10, 20, 110, 70} becomes position 10, 20 with width 100 and height
    // 50.
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::GetClientRect(RECT* rect) const {
    *rect = m_hWnd ? backend::ClientRect(m_hWnd) : RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!m_hWnd) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    RECT r = backend::WindowRect(m_hWnd);
    // A child's rectangle is kept relative to its parent's client area, so the parent's client
    // origin is added. With the origin at x 300, a child at left 5 is reported at 305. A window
    // without a parent needs no shift.
    if (m_hWnd->parent) {
        const POINT origin = backend::ClientOrigin(m_hWnd->parent);
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
    }
    *rect = r;
}

// Without a window the point is left unchanged; the same holds for ClientToScreen and for the
// rectangle forms built on both.
void CWnd::ScreenToClient(POINT* pt) const {
    if (!m_hWnd) {
        return;
    }
    const POINT origin = backend::ClientOrigin(m_hWnd);
    pt->x -= origin.x;
    pt->y -= origin.y;
}

void CWnd::ScreenToClient(RECT* rect) const {
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* pt) const {
    if (!m_hWnd) {
        return;
    }
    const POINT origin = backend::ClientOrigin(m_hWnd);
    pt->x += origin.x;
    pt->y += origin.y;
}

void CWnd::ClientToScreen(RECT* rect) const {
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MapWindowPoints(CWnd* to, POINT* points, UINT count) const {
    // A missing window on either side counts as origin 0, 0, which makes that side screen
    // coordinates. From origin (100, 50) to origin (130, 60), the point (5, 5) becomes (-25, -5).
    const POINT from = m_hWnd ? backend::ClientOrigin(m_hWnd) : POINT{0, 0};
    const POINT dest = (to && to->m_hWnd) ? backend::ClientOrigin(to->m_hWnd) : POINT{0, 0};
    for (UINT i = 0; i < count; ++i) {
        points[i].x += from.x - dest.x;
        points[i].y += from.y - dest.y;
    }
}

void CWnd::MapWindowPoints(CWnd* to, RECT* rect) const {
    POINT points[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(to, points, 2);
    *rect = RECT{points[0].x, points[0].y, points[1].x, points[1].y};
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    if (m_hWnd) {
        backend::Invalidate(m_hWnd, rect, erase != FALSE);
    }
}

void CWnd::Invalidate(BOOL erase) {
    InvalidateRect(nullptr, erase);
}

void CWnd::UpdateWindow() {
    if (m_hWnd) {
        backend::UpdateNow(m_hWnd);
    }
}

BOOL CWnd::ShowWindow(int command) {
    if (!m_hWnd) {
        return FALSE;
    }
    // Every command but SW_HIDE just shows the window; minimised or maximised states are not
    // passed on.
    return backend::Show(m_hWnd, command != SW_HIDE) ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_hWnd) {
        return FALSE;
    }
    // The answer is turned round because Win32's EnableWindow returns nonzero when the window was
    // disabled before the call.
    return backend::Enable(m_hWnd, enable != FALSE) ? FALSE : TRUE;
}

BOOL CWnd::IsWindowEnabled() const {
    // Tests the window's own flag only; a disabled parent is not considered.
    return m_hWnd && m_hWnd->enabled;
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd && backend::IsVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && backend::IsIconic(m_hWnd);
}

void CWnd::SetWindowText(LPCSTR text) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CWnd::GetWindowText(CString& text) const {
    const int length = GetWindowTextLength();
    // The extra byte holds the NUL, which the size given to WM_GETTEXT includes but the returned
    // count does not. For "abc" the buffer has 4 bytes, 3 are reported and the string is cut to 3.
    // Without a window both sends give 0 and the text becomes empty.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied =
        ::SendMessage(m_hWnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    text = CString(buffer);
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(::SendMessage(m_hWnd, kWmGetTextLength, 0, 0));
}

CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_hWnd) {
        return nullptr;
    }
    // Looks at direct children only and returns the first with this id. Destroyed children can
    // still be in the list, hence the dead test.
    for (WindowObject* child : m_hWnd->children) {
        if (!child->dead && child->id == id) {
            return FromHandle(child);
        }
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd ? m_hWnd->id : 0;
}

CWnd* CWnd::GetParent() const {
    if (!m_hWnd) {
        return nullptr;
    }
    // A window without a parent reports its owner instead; with neither, FromHandle turns the null
    // handle into a null result.
    return FromHandle(m_hWnd->parent ? m_hWnd->parent : m_hWnd->owner);
}

CDC* CWnd::GetDC() {
    if (!m_hWnd) {
        return nullptr;
    }
    // The caller owns the CDC and must give it back through ReleaseDC, which releases the device
    // context and deletes the object.
    auto* dc = new CDC;
    dc->m_hDC = backend::CreateWindowDc(m_hWnd, false);
    dc->m_hDC->wrapper = dc;
    return dc;
}

// Deletes dc, so it may only be given a pointer that came from GetDC, and only once. The device
// context goes first because its handle is read from the object.
int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) {
        return 0;
    }
    if (dc->m_hDC) {
        backend::ReleaseWindowDc(dc->m_hDC);
    }
    delete dc;
    return 1;
}

CWnd* CWnd::SetCapture() {
    // Read before the change, which would otherwise overwrite the answer. SetFocus below follows
    // the same order.
    CWnd* previous = FromHandle(backend::Capture());
    if (m_hWnd) {
        backend::SetCapture(m_hWnd);
    }
    return previous;
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = FromHandle(backend::Focus());
    if (m_hWnd) {
        backend::SetFocus(m_hWnd);
    }
    return previous;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    if (!m_hWnd || !(m_hWnd->style & WS_SYSMENU) || m_hWnd->parent) {
        return nullptr;
    }
    // The menu is made on first request and owned by the window. With revert it is replaced by an
    // empty one and null is returned, so CMenu pointers fetched earlier become invalid.
    if (!m_hWnd->sysMenu || revert) {
        m_hWnd->sysMenu = std::make_unique<MenuObject>();
        m_hWnd->sysMenu->wrapper.m_hMenu = m_hWnd->sysMenu.get();
    }
    return revert ? nullptr : &m_hWnd->sysMenu->wrapper;
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void* /*unused*/) {
    if (!m_hWnd || !backend::IsLive(m_hWnd)) {
        return 0;
    }
    backend::SetTimer(m_hWnd, id, elapse);
    // Since 0 also means failure, a timer with id 0 cannot be told from one that was not set.
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return m_hWnd && backend::KillTimer(m_hWnd, id) ? TRUE : FALSE;
}

void CWnd::DragAcceptFiles(BOOL accept) {
    if (!m_hWnd) {
        return;
    }
    // The style bit and the backend's drop registration are changed together so that they agree.
    if (accept) {
        m_hWnd->exStyle |= WS_EX_ACCEPTFILES;
    } else {
        m_hWnd->exStyle &= ~WS_EX_ACCEPTFILES;
    }
    backend::AcceptDrops(m_hWnd, accept != FALSE);
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxCall call{
        MessageBoxKind::Owned, text ? text : "",
        caption
            ? caption
            : (AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : "Twinseam"),
        type, m_hWnd};
    return RunMessageBox(call);
}

// Runs DoDataExchange in the given direction and returns FALSE if it ends in a
// DataExchangeFailure. Nothing is rolled back here: members written before the failure keep their
// new values.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    if (!m_hWnd) {
        return FALSE;
    }
    // The handle is kept in a local so that the counters are lowered on the same window that
    // raised them. They are counts rather than flags, so nested exchanges balance, and the failure
    // is caught here so that both come down before the return.
    HWND hwnd = m_hWnd;
    ++hwnd->lockout;
    ++hwnd->busy;
    BOOL ok = TRUE;
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        ok = FALSE;
    }
    --hwnd->lockout;
    --hwnd->busy;
    return ok;
}

void CWnd::DoDataExchange(CDataExchange* /*dx*/) {}

// This handler and those below pass their own arguments to DefWindowProc instead of replaying the
// current message, so a caller can hand changed values on to the default processing.
void CWnd::OnPaint() {
    DefWindowProc(WM_PAINT, 0, 0);
}

void CWnd::OnDestroy() {
    DefWindowProc(WM_DESTROY, 0, 0);
}

void CWnd::OnClose() {
    DefWindowProc(WM_CLOSE, 0, 0);
}

void CWnd::OnSize(UINT type, int cx, int cy) {
    // The size is packed as Win32 expects, width in the low word and height in the high word, 16
    // bits each: 640 by 480 becomes 0x01E00280.
    DefWindowProc(WM_SIZE, type, MAKELPARAM(static_cast<unsigned>(cx), static_cast<unsigned>(cy)));
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    DefWindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) {
    DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0));
}

// ---- Dialogs --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd) {
    // The result of OnInitDialog becomes the message result, which InitDialogWindow reads to
    // decide whether to set the first focus.
    WM_INITDIALOG, 0, 0, 0, TWINSEAM_THUNK(return self->OnInitDialog();)
}
,
    ON_COMMAND(IDOK, OnOK) ON_COMMAND(IDCANCEL, OnCancel) END_MESSAGE_MAP()

        CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_pParentWnd(parent) {}

// The window has to be destroyed here, as the CWnd destructor only detaches. The derived parts of
// the object are already gone, so messages sent during the destruction reach CDialog's handlers,
// not overrides in derived classes.
CDialog::~CDialog() {
    if (m_hWnd && backend::IsLive(m_hWnd)) {
        backend::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

namespace {

// The owner of a dialog: the parent's top-level window, else the application's main window.
HWND DialogOwner(CWnd* parent, CDialog* self) {
    // A parent whose window is gone counts as no parent. A dialog that is itself the main window
    // gets no owner, since it cannot own itself.
    HWND owner = nullptr;
    if (parent && parent->m_hWnd && backend::IsLive(parent->m_hWnd)) {
        owner = backend::TopLevel(parent->m_hWnd);
    } else if (AfxGetApp() && AfxGetApp()->m_pMainWnd && AfxGetApp()->m_pMainWnd != self &&
               AfxGetApp()->m_pMainWnd->m_hWnd) {
        owner = AfxGetApp()->m_pMainWnd->m_hWnd;
    }
    return owner;
}

// Creation messages of a dialog window, then its initial focus; false when it was destroyed.
bool InitDialogWindow(CDialog* dialog, HWND hwnd) {
    // Zeroed first, so limits that nobody fills in stay 0. The minimum size is applied before
    // WM_INITDIALOG, so OnInitDialog already sees the adjusted window.
    MINMAXINFO info{};
    ::SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // A handler may destroy the window during any send, so this is tested again after each step
    // before going on.
    if (!backend::IsLive(hwnd)) {
        return false;
    }
    hwnd->minTrack = info.ptMinTrackSize;
    backend::ApplyMinTrackSize(hwnd);
    backend::CheckSize(hwnd);
    if (!backend::IsLive(hwnd)) {
        return false;
    }
    const LRESULT focusDefault = ::SendMessage(hwnd, WM_INITDIALOG, 0, 0);
    if (!backend::IsLive(hwnd) || dialog->m_hWnd != hwnd) {
        return false;
    }
    // A FALSE from OnInitDialog means that it chose the focus itself. Otherwise the first live,
    // enabled child with WS_TABSTOP gets it. Child dialogs never take the focus from the window
    // around them.
    if (focusDefault && !(hwnd->style & WS_CHILD)) {
        for (WindowObject* child : hwnd->children) {
            if ((child->style & WS_TABSTOP) && child->enabled && !child->dead) {
                backend::SetFocus(child);
                break;
            }
        }
    }
    return true;
}

}  // namespace

int CDialog::DoModal() {
    const DialogTemplate* tmpl = FindDialogTemplate(m_nIDHelp);
    // An unknown template or a dialog that already has a window gives -1, which differs from both
    // IDOK and IDCANCEL.
    if (!tmpl || m_hWnd) {
        return -1;
    }
    HWND owner = DialogOwner(m_pParentWnd, this);
    HWND hwnd = backend::CreateDialogWindow(this, *tmpl, owner);
    if (!hwnd) {
        return -1;
    }
    // Must be set before the creation messages: if OnInitDialog calls EndDialog, that marks the
    // window as ended only when it is modal. The dialog is then never shown, the loop is skipped
    // and the result is returned directly.
    hwnd->modal = true;
    // Held until the end, because the fields of hwnd are still read after handlers may have
    // destroyed the window.
    ++hwnd->busy;
    // Only an owner that was enabled is enabled again. If one dialog has disabled the main window
    // and a second one opens with the same owner, closing the second must leave the main window
    // disabled for the first.
    const bool ownerWasEnabled = owner && owner->enabled;
    if (ownerWasEnabled) {
        backend::Enable(owner, false);
    }
    if (InitDialogWindow(this, hwnd) && !hwnd->ended && !hwnd->dead) {
        backend::Show(hwnd, true);
        backend::UpdateNow(hwnd);
        backend::RunModalLoop(this, hwnd);
    }
    // A window that went away without EndDialog counts as cancelled. The result is taken now,
    // while hwnd is still held.
    const int result = hwnd->ended ? hwnd->result : IDCANCEL;
    // The owner is enabled before the dialog is destroyed, so that it can become active again when
    // the dialog goes.
    if (ownerWasEnabled && backend::IsLive(owner)) {
        backend::Enable(owner, true);
    }
    if (!hwnd->dead) {
        backend::DestroyWindow(hwnd);
    }
    if (m_hWnd == hwnd) {
        m_hWnd = nullptr;
    }
    // The hold is dropped last; hwnd must not be touched after the release.
    --hwnd->busy;
    backend::Release(hwnd);
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    const DialogTemplate* tmpl = FindDialogTemplate(templateId);
    if (!tmpl || m_hWnd) {
        return FALSE;
    }
    m_nIDHelp = templateId;
    // A null parent keeps the one given to the constructor.
    if (parent) {
        m_pParentWnd = parent;
    }
    HWND parentHwnd = nullptr;
    // A child dialog cannot exist without a parent window, so creation is refused. Any other
    // dialog only needs an owner and may have none.
    if (tmpl->style & WS_CHILD) {
        if (!m_pParentWnd || !m_pParentWnd->m_hWnd) {
            return FALSE;
        }
        parentHwnd = m_pParentWnd->m_hWnd;
    } else {
        parentHwnd = DialogOwner(m_pParentWnd, this);
    }
    HWND hwnd = backend::CreateDialogWindow(this, *tmpl, parentHwnd);
    if (!hwnd) {
        return FALSE;
    }
    ++hwnd->busy;
    const bool alive = InitDialogWindow(this, hwnd);
    // Without WS_VISIBLE in the template the dialog stays hidden until the caller shows it.
    if (alive && (tmpl->style & WS_VISIBLE) && !hwnd->ended) {
        backend::Show(hwnd, true);
    }
    --hwnd->busy;
    // Copied before the release, after which hwnd may no longer be read. Showing the window can
    // run handlers too, so it may have died since alive was set.
    const bool dead = hwnd->dead;
    backend::Release(hwnd);
    return alive && !dead ? TRUE : FALSE;
}

void CDialog::EndDialog(int result) {
    if (!m_hWnd) {
        return;
    }
    m_hWnd->result = result;
    // A modal dialog is only marked here; DoModal destroys the window once its loop has ended. A
    // modeless one is merely hidden and keeps its window and controls, so it can be shown again.
    if (m_hWnd->modal) {
        m_hWnd->ended = true;
        backend::QuitModalLoop(m_hWnd);
    } else {
        backend::Show(m_hWnd, false);
    }
}

BOOL CDialog::OnInitDialog() {
    // FALSE copies the members into the controls, so members must have their starting values
    // before this runs.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed exchange keeps the dialog open for correction. OnCancel skips the exchange, so
    // nothing is read back from the controls.
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// ---- Global functions -----------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null and dead windows are answered with 0 here, which is why the CWnd methods that send
    // messages do not test m_hWnd first.
    if (!hwnd || !backend::IsLive(hwnd)) {
        return 0;
    }
    return backend::Deliver(hwnd, message, wParam, lParam);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
    CWinApp* app = AfxGetApp();
    HWND owner = nullptr;
    // Before there is a main window the box has no owner, so this function also works early in the
    // program's start.
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) {
        owner = app->m_pMainWnd->m_hWnd;
    }
    MessageBoxCall call{MessageBoxKind::App, text ? text : "",
                        app && app->m_pszAppName ? app->m_pszAppName : "Twinseam", type, owner};
    return RunMessageBox(call);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxCall call{owner ? MessageBoxKind::Owned : MessageBoxKind::Plain, text ? text : "",
                        caption ? caption : "Error", type, owner};
    return RunMessageBox(call);
}

BOOL ReleaseCapture() {
    backend::ReleaseCapture();
    return TRUE;
}

HWND GetCapture() {
    return backend::Capture();
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    if (!drop) {
        return 0;
    }
    if (index == 0xFFFFFFFF) {
        return static_cast<UINT>(drop->paths.size());
    }
    if (index >= drop->paths.size()) {
        return 0;
    }
    const std::string& path = drop->paths[index];
    if (!buffer) {
        return static_cast<UINT>(path.size());
    }
    // Tested before the length check, which writes a NUL and needs at least one byte.
    if (size == 0) {
        return 0;
    }
    // The NUL needs a byte of its own: a path of 10 characters fits from size 11 on, while size 10
    // gives 0 and an empty buffer.
    if (path.size() >= size) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

void DragFinish(HDROP /*drop*/) {
    // The drop belongs to the message that carried it and ends with it.
}

DWORD GetModuleFileNameA(HINSTANCE /*module*/, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    // One byte more than any path the system gives, so that a full buffer means "too long".
    char path[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
    // readlink adds no NUL and returns the number of bytes, so n must stay below size to leave
    // room for it: 20 characters need a size of at least 21.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(path) || static_cast<DWORD>(n) >= size) {
        return 0;
    }
    std::memcpy(buffer, path, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as a directory. Any failure,
    // not just a missing file, gives INVALID_FILE_ATTRIBUTES.
    if (!path || stat(path, &info) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    constexpr DWORD kDirectory = 0x10;
    constexpr DWORD kNormal = 0x80;
    return S_ISDIR(info.st_mode) ? kDirectory : kNormal;
}

int GetSystemMetrics(int index) {
    // Only the icon sizes are known; every other index gives 0, so callers must not use such a
    // result as a real measure.
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        default:
            return 0;
    }
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD /*flags*/) {
    return backend::ScreenOf(hwnd);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    // The caller must set cbSize before the call, as in Win32; a smaller value is refused before
    // anything is written.
    if (info == nullptr || info->cbSize < sizeof(MONITORINFO)) {
        return FALSE;
    }
    if (!backend::ScreenAreas(monitor, info->rcMonitor, info->rcWork)) {
        return FALSE;
    }
    info->dwFlags = 0;
    return TRUE;
}

HINSTANCE AfxGetInstanceHandle() {
    return &g_dummyInstance;
}

HINSTANCE AfxGetResourceHandle() {
    return &g_dummyInstance;
}

void AfxEnableControlContainer() {}

BOOL PtInRect(const RECT* rect, POINT pt) {
    // The right and bottom edges are outside, so adjoining rectangles share no point. In {0, 0,
    // 10, 10} the point (9, 9) is inside and (10, 9) is not. A null or empty rectangle contains
    // nothing.
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top &&
           pt.y < rect->bottom;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    CDC* wrapper = CDC::FromHandle(dc);
    return wrapper ? wrapper->DrawIcon(x, y, icon) : FALSE;
}
