// Delivering messages to windows and the built-in behaviour of each window class.
#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

#include "platform/app.h"
#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace backend {

// Calls the window's procedure directly and returns its result; nothing is queued. A window
// without a C++ object gets the default behaviour, and a dead one yields 0.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(hwnd)) {
        return 0;
    }
    // The procedure may destroy its own window, yet the message stack and the count are still
    // touched after it returns. Holding busy until then, and calling Release last, keeps that
    // order sound.
    ++hwnd->busy;
    // Kept as a stack because a handler can send further messages to the same window; popping
    // brings the outer message back as the current one.
    hwnd->messages.push_back(CurrentMessage{message, wParam, lParam});
    LRESULT result = 0;
    if (hwnd->wnd) {
        result = hwnd->wnd->WindowProc(message, wParam, lParam);
    } else {
        result = DefaultProc(hwnd, message, wParam, lParam);
    }
    hwnd->messages.pop_back();
    --hwnd->busy;
    Release(hwnd);
    return result;
}

void NotifyParent(HWND control, UINT code) {
    WindowObject* parent = control->parent;
    if (!IsLive(parent)) {
        return;
    }
    // Only notices of a change are held back while the parent's lockout is above zero. Clicks and
    // other codes still get through.
    const bool change = code == EN_UPDATE || code == EN_CHANGE ||
                        (control->cls == WindowClass::ListBox && code == LBN_SELCHANGE);
    if (change && parent->lockout > 0) {
        return;
    }
    Deliver(parent, WM_COMMAND, MakeWParam(static_cast<UINT>(control->id), code),
            reinterpret_cast<LPARAM>(control));
}

// Offers the message to the window and then to each parent in turn, until one PreTranslateMessage
// returns true. The message is passed by address, so a handler can alter what the caller later
// delivers.
bool PreTranslate(MSG& msg) {
    std::vector<WindowObject*> chain;
    for (WindowObject* h = msg.hwnd; h && !h->dead; h = h->parent) {
        chain.push_back(h);
    }
    // The whole chain is held before the first handler runs, because any handler may destroy any
    // window in it.
    for (WindowObject* h : chain) {
        ++h->busy;
    }
    bool taken = false;
    for (WindowObject* h : chain) {
        // A window destroyed by an earlier handler ends the walk, and its parents are not asked.
        if (h->dead) {
            break;
        }
        if (h->wnd && h->wnd->PreTranslateMessage(&msg)) {
            taken = true;
            break;
        }
    }
    for (WindowObject* h : chain) {
        --h->busy;
    }
    // A separate loop, so every count is back down before the first Release.
    for (WindowObject* h : chain) {
        Release(h);
    }
    return taken;
}

void RouteMessage(MSG& msg) {
    if (!IsLive(msg.hwnd)) {
        return;
    }
    WindowObject* target = msg.hwnd;
    // Held across both steps, as PreTranslate may destroy the target before IsLive looks at it.
    ++target->busy;
    if (!PreTranslate(msg) && IsLive(target)) {
        Deliver(target, msg.message, msg.wParam, msg.lParam);
    }
    --target->busy;
    Release(target);
}

namespace {

std::string TextOf(WindowObject* w) {
    // The user can type into an edit field without w->text changing, so its text is read from the
    // widget. Other windows return what was last set.
    if (w->cls == WindowClass::Edit && w->widget) {
        return static_cast<QLineEdit*>(w->widget)->text().toStdString();
    }
    return w->text;
}

void SetText(WindowObject* w, const char* text) {
    w->text = text ? text : "";
    const QString qtext = FromUtf8(w->text);
    switch (w->cls) {
        case WindowClass::Dialog:
            if (IsTopLevel(w)) {
                w->widget->setWindowTitle(qtext);
            }
            break;
        case WindowClass::Button:
            // A multi-line button shows its text in a child label, so that comes first. A widget
            // that is no Qt button, such as a group box drawn from w->text, is only repainted.
            if (auto* label = w->widget->findChild<QLabel*>(QStringLiteral("twinseam_multiline"))) {
                label->setText(qtext);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w->widget)) {
                button->setText(qtext);
            } else {
                w->widget->update();
            }
            break;
        case WindowClass::Edit: {
            auto* edit = static_cast<QLineEdit*>(w->widget);
            {
                // setText would emit Qt's change signals. They are blocked, and the two notices
                // are sent by hand below, EN_UPDATE before EN_CHANGE.
                const QSignalBlocker block(edit);
                edit->setText(qtext);
            }
            // The parent may destroy the field while handling EN_UPDATE; the count lets w->dead
            // still be read before EN_CHANGE.
            ++w->busy;
            NotifyParent(w, EN_UPDATE);
            if (!w->dead) {
                NotifyParent(w, EN_CHANGE);
            }
            --w->busy;
            break;
        }
        case WindowClass::Static:
            // An icon static keeps its picture; only w->text changes.
            if (auto* label = qobject_cast<QLabel*>(w->widget); label && StaticType(w) != SS_ICON) {
                SetStaticText(label, qtext);
            }
            break;
        default:
            break;
    }
}

LRESULT ListMessage(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = static_cast<QListWidget*>(w->widget);
    // Taken before any change, so LB_ADDSTRING returns the new item's index: with 3 items present
    // it returns 3.
    const int count = list->count();
    switch (message) {
        case LB_ADDSTRING:
            list->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            return count;
        case LB_RESETCONTENT: {
            // Marks the change as the program's own while Qt reports it. Each path must clear the
            // flag again, the early return in LB_SETCURSEL included.
            w->listProgrammatic = true;
            list->clear();
            w->listProgrammatic = false;
            w->listLastSel = -1;
            return 0;
        }
        case LB_SETCURSEL: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            w->listProgrammatic = true;
            // An index outside the list, -1 among them, clears the selection and returns LB_ERR.
            if (index < 0 || index >= count) {
                list->clearSelection();
                w->listLastSel = -1;
                w->listProgrammatic = false;
                return LB_ERR;
            }
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(index));
            w->listLastSel = index;
            w->listProgrammatic = false;
            return index;
        }
        case LB_GETCURSEL: {
            // Asks for the selection and not the current row, since Qt can keep a current row
            // after clearSelection().
            const auto selected = list->selectedItems();
            return selected.isEmpty() ? LB_ERR : list->row(selected.front());
        }
        case LB_GETCOUNT:
            return count;
        case LB_GETTEXTLEN:
        case LB_GETTEXT: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) {
                return LB_ERR;
            }
            // Lengths are in UTF-8 bytes, so a Japanese character usually counts as 3.
            const QByteArray text = list->item(index)->text().toUtf8();
            if (message == LB_GETTEXT && lParam) {
                // Copies the terminating zero too, so the caller's buffer needs the length from
                // LB_GETTEXTLEN plus one byte.
                std::memcpy(reinterpret_cast<char*>(lParam), text.constData(),
                            static_cast<std::size_t>(text.size()) + 1);
            }
            return text.size();
        }
        default:
            return 0;
    }
}

LRESULT ProgressMessage(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE: {
            // The old range is packed as it arrives, minimum in the low half and maximum in the
            // high half: 0 to 100 is 0x00640000.
            const LRESULT old = MAKELPARAM(static_cast<unsigned>(w->progressMin),
                                           static_cast<unsigned>(w->progressMax));
            w->progressMin = LOWORD(static_cast<std::uintptr_t>(lParam));
            w->progressMax = HIWORD(static_cast<std::uintptr_t>(lParam));
            // std::clamp needs its upper limit not below the lower. For a range given as 10 to 0
            // the upper limit becomes 10 and the position settles there.
            w->progressPos = std::clamp(w->progressPos, w->progressMin,
                                        std::max(w->progressMin, w->progressMax));
            PushProgress(w);
            w->widget->repaint();
            return old;
        }
        case PBM_SETPOS: {
            const int old = w->progressPos;
            w->progressPos = std::clamp(static_cast<int>(wParam), w->progressMin,
                                        std::max(w->progressMin, w->progressMax));
            if (w->progressPos != old) {
                // A search runs without processing events, so the bar must show the new
                // position now. QProgressBar::setValue repaints at once whenever the change
                // shows (a pixel of the bar or its percentage); painting every other step too
                // would cost a whole repaint per row of a search.
                PushProgress(w);
            }
            return old;
        }
        case PBM_GETPOS:
            return w->progressPos;
        case PBM_GETRANGE:
            // A nonzero wParam asks for the lower end of the range, zero for the upper.
            return wParam ? w->progressMin : w->progressMax;
        default:
            return 0;
    }
}

// Copies the window's text into the caller's buffer of wParam bytes, cut to fit with its
// terminating zero; returns the number of characters copied.
LRESULT GetTextInto(WindowObject* w, WPARAM size, LPARAM buffer) {
    const std::string text = TextOf(w);
    if (size == 0 || !buffer) {
        return 0;
    }
    // One byte is kept for the zero: a buffer of 4 receives "hel" of "hello" and the result is 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Stores the big or small icon, shows both on a top-level window and returns the one replaced.
LRESULT SetIcon(WindowObject* w, WPARAM which, LPARAM lParam) {
    HICON icon = reinterpret_cast<HICON>(lParam);
    HICON& slot = which == ICON_BIG ? w->iconBig : w->iconSmall;
    HICON previous = slot;
    slot = icon;
    // A null icon is stored but leaves the window's shown icon as it was.
    if (IsTopLevel(w) && icon) {
        // The big icon is the base if there is one; otherwise the icon just set serves.
        QIcon qicon(QPixmap::fromImage(IconToQImage(w->iconBig ? w->iconBig : icon)));
        if (w->iconSmall && w->iconSmall != w->iconBig) {
            qicon.addPixmap(QPixmap::fromImage(IconToQImage(w->iconSmall)));
        }
        w->widget->setWindowIcon(qicon);
    }
    return reinterpret_cast<LRESULT>(previous);
}

// A dialog closes as if its Cancel button were clicked; any other window is destroyed.
void CloseWindow(WindowObject* w) {
    if (w->cls != WindowClass::Dialog) {
        DestroyWindow(w);
        return;
    }
    HWND cancel = nullptr;
    for (WindowObject* c : w->children) {
        if (c->id == IDCANCEL) {
            cancel = c;
        }
    }
    // Sent even when no direct child has the id, with a null control. The dialog's own handler
    // decides whether it really closes.
    Deliver(w, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// Carries out a command of a top-level window's system menu.
void SystemCommand(WindowObject* w, WPARAM command) {
    if (!IsTopLevel(w)) {
        return;
    }
    // The low four bits of a system command are reserved in Windows, so they are masked off before
    // comparing.
    switch (command & 0xFFF0) {
        case SC_CLOSE:
            Deliver(w, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            // Left as it is where nothing could restore it.
            if (CanMinimize()) {
                w->widget->showMinimized();
            }
            break;
        case SC_MAXIMIZE:
            w->widget->showMaximized();
            break;
        case SC_RESTORE:
            w->widget->showNormal();
            break;
        default:
            break;
    }
}

// ID_APP_EXIT from a menu closes the application's main window (or this window's top level).
void ExitCommand(WindowObject* w, WPARAM wParam) {
    // The low half is the command id. A menu choice has 0 in the high half, so notices from
    // controls with other codes are passed over.
    if (LOWORD(wParam) != ID_APP_EXIT || HIWORD(wParam) != 0) {
        return;
    }
    CWinApp* app = AfxGetApp();
    HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : TopLevel(w);
    // Falls back to this window's top level if the main window is already gone. WM_CLOSE leaves
    // that window the chance to refuse.
    Deliver(IsLive(main) ? main : TopLevel(w), WM_CLOSE, 0, 0);
}

LRESULT ButtonCheck(WindowObject* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w->widget)) {
        return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    return BST_UNCHECKED;
}

// Checks or clears a checkable button without it reporting a click.
void SetButtonCheck(WindowObject* w, WPARAM state) {
    if (auto* button = qobject_cast<QAbstractButton*>(w->widget); button && button->isCheckable()) {
        const QSignalBlocker block(button);
        button->setChecked(state == BST_CHECKED);
    }
}

// Hands list box and progress bar messages to their own class; 0 for anything else.
LRESULT ClassMessage(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole span of ids goes to ListMessage, which answers 0 to those it does not know.
    if (w->cls == WindowClass::ListBox && message >= LB_ADDSTRING && message <= LB_GETCOUNT) {
        return ListMessage(w, message, wParam, lParam);
    }
    if (w->cls == WindowClass::Progress && (message == PBM_SETRANGE || message == PBM_SETPOS ||
                                            message == PBM_GETPOS || message == PBM_GETRANGE)) {
        return ProgressMessage(w, message, wParam, lParam);
    }
    return 0;
}

}  // namespace

// What a window does with messages its own procedure leaves alone. SetText, GetTextInto and the
// other helpers above do the work; a message without a case goes to ClassMessage.
LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(hwnd)) {
        return 0;
    }
    switch (message) {
        case WM_SETTEXT:
            SetText(hwnd, reinterpret_cast<const char*>(lParam));
            return TRUE;
        case WM_GETTEXT:
            return GetTextInto(hwnd, wParam, lParam);
        case kWmGetTextLength:
            return static_cast<LRESULT>(TextOf(hwnd).size());
        case WM_SETICON:
            return SetIcon(hwnd, wParam, lParam);
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(hwnd->iconBig);
        case WM_CLOSE:
            CloseWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            SystemCommand(hwnd, wParam);
            return 0;
        case WM_COMMAND:
            ExitCommand(hwnd, wParam);
            return 0;
        case WM_PAINT:
            // Marks the window as painted, so that an unhandled WM_PAINT does not leave its area
            // pending. While a paint is in progress the area is left alone.
            if (!hwnd->painting) {
                Validate(hwnd);
            }
            return 0;
        case BM_GETCHECK:
            return ButtonCheck(hwnd);
        case BM_SETCHECK:
            SetButtonCheck(hwnd, wParam);
            return 0;
        default:
            return ClassMessage(hwnd, message, wParam, lParam);
    }
}

}  // namespace backend
