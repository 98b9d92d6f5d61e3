// The interaction seam with Qt's real dialogs, modal hooks, input and pixels.
#include "platform/seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include "platform/window_object.h"

namespace {

// Puts Qt's dialogs behind a replaceable Interaction object, feeds made-up input to windows and
// reads their pixels back. GetInteraction hands out the object given to SetInteraction or, without
// one, a built-in one that runs Qt's dialogs modally. The injection functions look up the widget
// of a live window, do nothing without one, and send Qt events to it directly, so its handlers
// have run by the time they return. GrabWindow asks for a paint pass before it reads, and
// ProcessEvents runs one after the pending events.
QWidget* OwnerWidget(HWND owner) {
    if (owner && backend::IsLive(owner)) {
        HWND top = backend::TopLevel(owner);
        return top->widget;
    }
    return nullptr;
}

// "text|pattern;pattern|text|pattern||" as Qt's name filters "text (pattern pattern)", one for
// each pair. The dialog hides the added "(...)", so that each filter reads as its text alone.
QStringList QtNameFilters(const std::string& filter) {
    // "Text|*.txt; *.log|All|*.*||" splits into six parts: the pairs at 0 and 2 give "Text (*.txt
    // *.log)" and "All (*.*)", and the empty pair at 4 ends the loop. A last part without a
    // partner is left out.
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) {
            break;
        }
        const QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        QStringList trimmed;
        for (const QString& pattern : patterns) {
            trimmed << pattern.trimmed();
        }
        // A pair without a text shows its patterns instead.
        const QString text = parts[i].isEmpty() ? trimmed.join(';') : parts[i];
        filters << QStringLiteral("%1 (%2)").arg(text, trimmed.join(' '));
    }
    return filters;
}

// The default interaction: Qt's own message, file and colour dialogs.
class QtInteraction : public Interaction {
public:
    int MessageBox(const MessageBoxCall& call) override {
        // An application message belongs over whatever modal window is up at the moment.
        QWidget* parent = OwnerWidget(call.owner);
        if (call.kind == MessageBoxKind::App && QApplication::activeModalWidget()) {
            parent = QApplication::activeModalWidget();
        }
        QMessageBox box(parent);
        box.setWindowTitle(QString::fromStdString(call.caption));
        box.setText(QString::fromStdString(call.text));
        // The low four bits choose the buttons and the next four the icon: MB_YESNO |
        // MB_ICONEXCLAMATION is 0x34, where 0x30 picks the warning icon and 0x04 the Yes and No
        // buttons.
        if ((call.type & 0xF0) == MB_ICONEXCLAMATION) {
            box.setIcon(QMessageBox::Warning);
        }
        switch (call.type & 0x0F) {
            case MB_OKCANCEL:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case MB_YESNO:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            default:
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        switch (box.exec()) {
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            case QMessageBox::Cancel:
                return IDCANCEL;
            default:
                // Reached for Ok and for a box closed without a button. With OK and Cancel on
                // offer, no clicked button counts as cancelling; a box with OK alone still answers
                // IDOK.
                return (call.type & 0x0F) == MB_OKCANCEL && box.clickedButton() == nullptr
                           ? IDCANCEL
                           : IDOK;
        }
    }

    bool FileDialog(const FileDialogCall& call, std::string& path) override {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(call.title));
        dialog.setAcceptMode(call.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(call.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // Overwriting is asked about by the caller, through this interface.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        const QStringList filters = QtNameFilters(call.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        }
        // A name typed without an extension gets the default one, before the open dialog
        // looks for the file.
        dialog.setDefaultSuffix(QString::fromStdString(call.defaultExt));
        const QString name = QString::fromStdString(call.fileName);
        if (!name.isEmpty()) {
            dialog.selectFile(name);
        }
        // Runs the same dialog again for as long as the user enters wildcards. Typing *.log
        // replaces the filters with "*.log (*.log)" for the next round. Only a plain name or a
        // cancel ends the loop, and a cancel leaves `path` untouched.
        for (;;) {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return false;
            }
            const QString chosen = dialog.selectedFiles().front();
            // Only the last part of the path is searched for wildcards. Qt separates with '/' on
            // every platform; without one, lastIndexOf gives -1 and the whole string is taken.
            const QString typed = chosen.mid(chosen.lastIndexOf('/') + 1);
            if (!typed.contains('*') && !typed.contains('?')) {
                path = chosen.toStdString();
                return true;
            }
            // A name with wildcards lists the files it matches instead of naming one.
            dialog.setNameFilter(QStringLiteral("%1 (%1)").arg(typed));
            dialog.selectFile(typed);
        }
    }

    // Always picks existing files to open, whatever call.open says.
    bool FileDialogMany(const FileDialogCall& call, std::vector<std::string>& paths) override {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(call.title));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        const QStringList filters = QtNameFilters(call.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return false;
        }
        // Cleared only after the user has accepted, so a cancel leaves the caller's list as it
        // was.
        paths.clear();
        for (const QString& chosen : dialog.selectedFiles()) {
            paths.push_back(chosen.toStdString());
        }
        return true;
    }

    bool ColorDialog(COLORREF initial, DWORD flags, COLORREF& color) override {
        QColorDialog dialog(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)),
                            QApplication::activeWindow());
        dialog.setOption(QColorDialog::DontUseNativeDialog, true);
        (void)flags;  // Qt's dialog always shows its custom colour part.
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        // `color` is written only on acceptance, and any alpha is dropped.
        const QColor c = dialog.selectedColor();
        color = RGB(c.red(), c.green(), c.blue());
        return true;
    }
};

// Not owned here: whoever sets it keeps it alive until it is replaced. Null stands for the Qt
// default.
Interaction* g_interaction = nullptr;
ModalHook g_modalHook;

QWidget* InputWidget(HWND hwnd) {
    return backend::IsLive(hwnd) ? hwnd->client : nullptr;
}

// `button` is the one that changed, `buttons` the state after the event, so a release no longer
// includes its own button. Sending straight to the widget skips Qt's search for the widget under
// the pointer.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, global, button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void ClickAt(QWidget* widget, QPointF local) {
    SendMouse(widget, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton,
              Qt::NoModifier);
    SendMouse(widget, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton,
              Qt::NoModifier);
}

}  // namespace

void NotifyModalStarted(CDialog& dialog) {
    if (g_modalHook) {
        // The hook runs from a copy, since it may call SetModalHook, which would replace the
        // global one in the middle of its own call.
        ModalHook hook = g_modalHook;
        hook(dialog);
    }
}

// Returns the earlier object so that a caller can put it back later; null means the Qt default was
// in use, and passing null brings that back.
Interaction* SetInteraction(Interaction* interaction) {
    Interaction* previous = g_interaction;
    g_interaction = interaction;
    return previous;
}

Interaction* GetInteraction() {
    static QtInteraction qtInteraction;
    return g_interaction ? g_interaction : &qtInteraction;
}

// Fallback for implementations that offer only FileDialog: the one chosen path becomes a list of
// one. An empty path counts as a cancel, and `paths` then stays unchanged.
bool Interaction::FileDialogMany(const FileDialogCall& call, std::vector<std::string>& paths) {
    std::string path;
    if (!FileDialog(call, path) || path.empty()) {
        return false;
    }
    paths = {path};
    return true;
}

bool Interaction::ConfirmOverwrite(const FileDialogCall& call, const std::string& path) {
    // "/tmp/a.txt" is asked about as "a.txt"; a path without a slash is shown whole. The question
    // goes through the virtual MessageBox, so a replaced interaction answers it too, and anything
    // but IDYES means no.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    MessageBoxCall question{MessageBoxKind::Plain, name + " は既に存在します。\n上書きしますか?",
                            call.title, MB_YESNO | MB_ICONEXCLAMATION, nullptr};
    return MessageBox(question) == IDYES;
}

ModalHook SetModalHook(ModalHook hook) {
    ModalHook previous = std::move(g_modalHook);
    g_modalHook = std::move(hook);
    return previous;
}

void InjectMouse(HWND target, UINT message, POINT pt, WPARAM keys) {
    QWidget* widget = InputWidget(target);
    if (!widget) {
        return;
    }
    // The point is in client coordinates, which begin inside the border: with a border of 2, (0,
    // 0) is sent as (2, 2).
    const QPointF local(pt.x + target->border, pt.y + target->border);
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON) {
        buttons |= Qt::LeftButton;
    }
    if (keys & MK_RBUTTON) {
        buttons |= Qt::RightButton;
    }
    if (keys & MK_MBUTTON) {
        buttons |= Qt::MiddleButton;
    }
    Qt::KeyboardModifiers modifiers;
    if (keys & MK_SHIFT) {
        modifiers |= Qt::ShiftModifier;
    }
    if (keys & MK_CONTROL) {
        modifiers |= Qt::ControlModifier;
    }
    // `keys` need not agree with the message: a press adds its own button to the held ones and a
    // release removes it, which gives the state Qt reports after the event.
    switch (message) {
        case WM_LBUTTONDOWN:
            SendMouse(widget, QEvent::MouseButtonPress, local, Qt::LeftButton,
                      buttons | Qt::LeftButton, modifiers);
            break;
        case WM_LBUTTONUP:
            SendMouse(widget, QEvent::MouseButtonRelease, local, Qt::LeftButton,
                      buttons & ~Qt::MouseButtons(Qt::LeftButton), modifiers);
            break;
        case WM_MBUTTONDOWN:
            SendMouse(widget, QEvent::MouseButtonPress, local, Qt::MiddleButton,
                      buttons | Qt::MiddleButton, modifiers);
            break;
        case WM_MBUTTONUP:
            SendMouse(widget, QEvent::MouseButtonRelease, local, Qt::MiddleButton,
                      buttons & ~Qt::MouseButtons(Qt::MiddleButton), modifiers);
            break;
        default:
            SendMouse(widget, QEvent::MouseMove, local, Qt::NoButton, buttons, modifiers);
            break;
    }
}

void InjectWheel(HWND target, POINT pt, int delta, WPARAM keys) {
    QWidget* widget = InputWidget(target);
    if (!widget) {
        return;
    }
    const QPointF local(pt.x + target->border, pt.y + target->border);
    Qt::KeyboardModifiers modifiers;
    if (keys & MK_SHIFT) {
        modifiers |= Qt::ShiftModifier;
    }
    if (keys & MK_CONTROL) {
        modifiers |= Qt::ControlModifier;
    }
    // The turn goes into the vertical angle, in Qt's eighths of a degree, so 120 is one notch of a
    // common wheel. The pixel delta stays empty.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // Each turn its own moment, as real ones are: the input filter takes an event that comes
    // again with the same time and place for one that a child passed on to its parent.
    static ulong time = 0;
    event.setTimestamp(++time);
    QApplication::sendEvent(widget, &event);
}

void InjectKey(HWND target, int qtKey, bool shift, bool alt) {
    QWidget* widget = InputWidget(target);
    if (!widget) {
        return;
    }
    Qt::KeyboardModifiers modifiers;
    if (shift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (alt) {
        modifiers |= Qt::AltModifier;
    }
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(widget, &press);
    // The press may have closed the window, so it is checked again and its client widget read anew
    // before the release.
    if (!backend::IsLive(target) || !target->client) {
        return;
    }
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
    QApplication::sendEvent(target->client, &release);
}

void InjectSelectAll(HWND edit) {
    QWidget* widget = InputWidget(edit);
    if (!widget) {
        return;
    }
    // Goes through the widget's own key handling, unlike SetFocusAndSelectAll, which calls the
    // backend directly.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(widget, &press);
}

void SetFocusAndSelectAll(HWND edit) {
    backend::SetFocus(edit);
    backend::SelectAllText(edit);
}

HWND FocusedWindow() {
    return backend::Focus();
}

void InjectDropFiles(HWND target, const std::vector<std::string>& paths) {
    QWidget* widget = InputWidget(target);
    if (!widget) {
        return;
    }
    // The events hold only a pointer to this data, so it has to live until the drop has been
    // handled.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    mime.setUrls(urls);
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    // As in a real drag, a widget that does not accept the enter event gets no drop.
    if (!enter.isAccepted()) {
        return;
    }
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
}

void InjectText(HWND edit, const std::string& text) {
    QWidget* widget = InputWidget(edit);
    if (!widget) {
        return;
    }
    const QString all = QString::fromStdString(text);
    // There is no character to type for an empty text, so Delete is sent instead; after
    // InjectSelectAll that empties the field.
    if (all.isEmpty()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        return;
    }
    // One key press per UTF-16 unit, with key code 0, so the edit works from the text alone. "é"
    // is two bytes in the input but one event. Each press may destroy the window, hence the check
    // in every round.
    for (const QChar ch : all) {
        if (!backend::IsLive(edit)) {
            return;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit->client, &press);
    }
}

void InjectClick(HWND button) {
    QWidget* widget = InputWidget(button);
    if (!widget) {
        return;
    }
    ClickAt(widget, QPointF(widget->width() / 2.0, widget->height() / 2.0));
}

void InjectListSelect(HWND list, int index) {
    // The class check is what makes the cast to QListWidget valid. An index outside the list
    // yields no item and nothing is clicked.
    if (!backend::IsLive(list) || list->cls != WindowClass::ListBox) {
        return;
    }
    auto* view = static_cast<QListWidget*>(list->widget);
    QListWidgetItem* item = view->item(index);
    if (!item) {
        return;
    }
    // Scrolling comes first, as the item's rectangle is relative to the viewport and would lie
    // outside it for a hidden row. The viewport, not the list itself, is what takes mouse input in
    // Qt's item views.
    view->scrollToItem(item);
    const QRect r = view->visualItemRect(item);
    ClickAt(view->viewport(), QPointF(r.center()));
}

void InjectSpin(HWND upDown, bool up) {
    QWidget* widget = InputWidget(upDown);
    if (!widget) {
        return;
    }
    // Aims at the middle of the upper or lower half: 5 or 15 in a control 20 high.
    const double y = up ? widget->height() * 0.25 : widget->height() * 0.75;
    ClickAt(widget, QPointF(widget->width() / 2.0, y));
}

PixelBuffer GrabWindow(HWND hwnd) {
    PixelBuffer out;
    if (!backend::IsLive(hwnd) || !hwnd->client) {
        return out;
    }
    // Brings pending painting onto the surfaces first. Called while a pass is already running,
    // this only schedules another one.
    backend::RunPaintPass();
    const RECT client = backend::ClientRect(hwnd);
    const QImage image =
        hwnd->client->grab(QRect(hwnd->border, hwnd->border, client.right, client.bottom))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    // The size comes from the image, not the client area, because a grab is in device pixels: at a
    // scale of 2, 100 units give 200 pixels.
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            // Format_RGB32 sets the top byte to 0xFF, which is masked away: 0xFF102030 becomes
            // 0x00102030.
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = line[x] & 0x00FFFFFFu;
        }
    }
    return out;
}

COLORREF GrabPixel(HWND hwnd, int x, int y) {
    // Each call grabs the whole window, so reading many pixels is cheaper from one GrabWindow. A
    // dead window gives an empty buffer, so every position is outside it and the answer is
    // CLR_NONE.
    const PixelBuffer pixels = GrabWindow(hwnd);
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) {
        return CLR_NONE;
    }
    return ColorFromPixel(pixels.pixels[static_cast<std::size_t>(y) * pixels.width + x]);
}

void EnsureApplication() {
    backend::EnsureApplication();
}

void ProcessEvents() {
    if (!qApp) {
        return;
    }
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    // Paints what the events invalidated without waiting for the scheduled timer.
    backend::RunPaintPass();
}

std::vector<std::pair<UINT, std::string>> SystemMenuItems(HWND hwnd) {
    std::vector<std::pair<UINT, std::string>> items;
    if (!backend::IsLive(hwnd) || !hwnd->sysMenu) {
        return items;
    }
    for (const MenuItem& item : hwnd->sysMenu->items) {
        // Separators are listed with id 0, whatever id they carry, so the positions match the
        // menu.
        items.emplace_back((item.flags & MF_SEPARATOR) ? 0u : item.id, item.text);
    }
    return items;
}
