// The arrow keys in a dialog: they move the focus through the focused control's group, and an
// automatic radio button that they reach is chosen.
#include <QAbstractButton>
#include <QWidget>

#include "platform/qt/backend_internal.h"

namespace backend::internal {

namespace {

// Controls that handle the arrow keys themselves: the caret, the selection, the position.
bool KeepsArrows(const WindowObject* w) {
    return w->cls == WindowClass::Edit || w->cls == WindowClass::ListBox ||
           w->cls == WindowClass::UpDown;
}

// Whether the arrow keys can bring the focus to w.
bool TakesFocus(const WindowObject* w) {
    if (w->dead || !w->enabled || !w->widget || w->widget->isHidden()) {
        return false;
    }
    switch (w->cls) {
        case WindowClass::Button:
            return (w->style & BS_TYPEMASK) != BS_GROUPBOX;
        case WindowClass::Edit:
        case WindowClass::ListBox:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool MoveInGroup(WindowObject* focused, bool forward) {
    if (!focused || focused->dead || !focused->parent || focused->cls == WindowClass::Dialog ||
        KeepsArrows(focused)) {
        return false;
    }
    const std::vector<WindowObject*>& siblings = focused->parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), focused);
    if (at == siblings.end()) {
        return false;
    }
    // The group runs from the control with WS_GROUP at or before the focused one (or the first
    // control) to the control before the next WS_GROUP.
    const std::size_t index = static_cast<std::size_t>(at - siblings.begin());
    std::size_t first = index;
    while (first > 0 && !(siblings[first]->style & WS_GROUP)) {
        --first;
    }
    std::size_t end = first + 1;
    while (end < siblings.size() && !(siblings[end]->style & WS_GROUP)) {
        ++end;
    }
    const std::size_t count = end - first;
    for (std::size_t step = 1; step < count; ++step) {
        const std::size_t offset =
            forward ? (index - first + step) % count : (index - first + count - step) % count;
        WindowObject* next = siblings[first + offset];
        if (!TakesFocus(next)) {
            continue;
        }
        next->widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        if (next->cls == WindowClass::Button && (next->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            static_cast<QAbstractButton*>(next->widget)->click();
        }
        return true;
    }
    return true;  // a group of one: the key does nothing
}

}  // namespace backend::internal
