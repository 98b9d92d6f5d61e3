// The controls of dialog templates as Qt widgets, up-down steps and icons.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace {

// Check boxes and radio buttons: a box of 13 pixels and a small gap before the text, so that
// the templates' labels fit beside them.
class ButtonMetrics : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                return 13;
            case PM_CheckBoxLabelSpacing:
            case PM_RadioButtonLabelSpacing:
                return 3;
            default:
                break;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// QWidget::setStyle does not take ownership, so one style is made on the first call, shared by the
// buttons and owned by the application. The first call has to come after qApp exists.
QStyle* ButtonStyle() {
    static QStyle* style = [] {
        auto* s = new ButtonMetrics;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

// Types 4 to 9 and 0x12 become surface widgets instead of labels. Of these, CreateStatic gives 7
// to 9 and 0x12 an edge of their own; 4 to 6 get one only from the style bits.
bool IsFrameStatic(DWORD style) {
    const DWORD type = style & SS_TYPEMASK;
    return (type >= 4 && type <= 9) || type == 0x12;
}

// A left, centred or right static. Its text breaks at blanks onto the lines below the first;
// one line high, it shows the first line alone: the leading words that fit, the blanks at the
// break left out. The width is the control's, and for left-aligned text no more than its
// parent's client area leaves in sight, so that a line its parent cuts short shows whole words
// too. A first word wider than that shows clipped.
class WrappingStatic : public QLabel {
public:
    WrappingStatic(const QString& text, QWidget* parent) : QLabel(text, parent), text_(text) {
        setWordWrap(true);
    }
    // parentBorder: the width of the parent's non-client border inside its widget.
    void KeepToOneLine(int parentBorder) {
        // The flag has to be set before Fit, which returns at once without it. The parent is
        // watched because its width limits the text in sight, and the label gets no event of its
        // own when only the parent is resized.
        oneLine_ = true;
        parentBorder_ = parentBorder;
        setWordWrap(false);
        parentWidget()->installEventFilter(this);
        Fit();
    }
    // text_ keeps the whole text while the label may show only its first words. Each Fit cuts from
    // text_ again, so words come back when the room grows.
    void SetFullText(const QString& text) {
        text_ = text;
        if (oneLine_) {
            Fit();
        } else {
            setText(text);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            Fit();
        }
        return QLabel::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }
    // A move alone can change the cut: x() is part of the width left in sight.
    void moveEvent(QMoveEvent* event) override {
        QLabel::moveEvent(event);
        Fit();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            Fit();
        }
    }

private:
    static bool IsBlank(QChar c) { return c == u' ' || c == QChar(0x3000); }

    // A break is possible only at a blank that follows a non-blank, so a run of blanks counts once
    // and is left out. With "abc  de fg" the candidates are the first 3 and the first 7
    // characters; if 7 are too wide and 3 fit, "abc" is shown. If not even the first word fits,
    // end stays 0 and the whole text is set, to be clipped by the label.
    void Fit() {
        if (!oneLine_) {
            return;
        }
        const QRect area = contentsRect();
        int room = area.width();
        if (alignment() & Qt::AlignLeft) {
            // For example, a label 80 wide at x 150 in a parent 200 wide with a border of 2 has
            // 200 - 2 - 150 = 48 pixels in sight, and these 48 replace the 80.
            const int sight = parentWidget()->width() - parentBorder_ - x() - area.left();
            room = std::min(room, sight);
        }
        const QFontMetrics metrics(font());
        QString shown = text_;
        if (metrics.horizontalAdvance(text_) > room) {
            qsizetype end = 0;
            for (qsizetype i = 1; i < text_.size(); ++i) {
                if (IsBlank(text_[i]) && !IsBlank(text_[i - 1])) {
                    if (metrics.horizontalAdvance(text_.left(i)) > room) {
                        break;
                    }
                    end = i;
                }
            }
            if (end > 0) {
                shown = text_.left(end);
            }
        }
        setText(shown);
    }

    QString text_;
    bool oneLine_ = false;
    int parentBorder_ = 0;
};

int ButtonType(const WindowObject* w) {
    return static_cast<int>(w->style & BS_TYPEMASK);
}

// Makes c the one checked automatic radio button of its group. The group starts at the nearest
// control with WS_GROUP at or before c, or at the first child, and ends before the next WS_GROUP.
// With A (WS_GROUP), B, C and D (WS_GROUP), a click on B clears A and C and stops at D. This
// relies on children being in template order.
void ClickAutoRadio(WindowObject* c) {
    WindowObject* parent = c->parent;
    auto& siblings = parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), c);
    if (it == siblings.end()) {
        return;
    }
    std::size_t first = static_cast<std::size_t>(it - siblings.begin());
    while (first > 0 && !(siblings[first]->style & WS_GROUP)) {
        --first;
    }
    for (std::size_t i = first; i < siblings.size(); ++i) {
        WindowObject* s = siblings[i];
        if (i > first && (s->style & WS_GROUP)) {
            break;
        }
        if (s != c && s->cls == WindowClass::Button && ButtonType(s) == BS_AUTORADIOBUTTON) {
            auto* radio = static_cast<QAbstractButton*>(s->widget);
            const QSignalBlocker block(radio);
            radio->setChecked(false);
        }
    }
    // Without Qt's auto-exclusion, a click on a checked radio button unchecks it. Setting it here
    // puts the check back, so a second click on the chosen button leaves it chosen.
    auto* radio = static_cast<QAbstractButton*>(c->widget);
    const QSignalBlocker block(radio);
    radio->setChecked(true);
}

QWidget* CreateButton(WindowObject* c, QWidget* parent) {
    const int type = ButtonType(c);
    const QString text = FromUtf8(c->text);
    if (type == BS_GROUPBOX) {
        return NewGroupBoxWidget(c, parent);
    }
    QAbstractButton* button = nullptr;
    if (type == 2 || type == BS_AUTOCHECKBOX || type == 5 || type == 6) {
        button = new QCheckBox(text, parent);
        button->setStyle(ButtonStyle());
        button->setAutoFillBackground(true);
    } else if (type == 4 || type == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(text, parent);
        radio->setStyle(ButtonStyle());
        // Qt would otherwise treat all radio buttons of one parent widget as a single group, and
        // the groups of a dialog share its client widget. ClickAutoRadio does the grouping by
        // WS_GROUP.
        radio->setAutoExclusive(false);
        radio->setAutoFillBackground(true);
        button = radio;
    } else {
        auto* push = new QPushButton(parent);
        // Qt turns autoDefault on by itself for a push button inside a QDialog. With it off,
        // BS_DEFPUSHBUTTON alone decides which button is the default.
        push->setAutoDefault(false);
        push->setDefault(type == BS_DEFPUSHBUTTON);
        if (c->style & BS_MULTILINE) {
            // QPushButton does not wrap its text, so a label laid over it does. The label lets
            // mouse events through to the button. The button's own text stays empty here, so the
            // caption must be read and changed on the label.
            auto* label = new QLabel(text, push);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setObjectName(QStringLiteral("twinseam_multiline"));
            auto* layout = new QHBoxLayout(push);
            layout->setContentsMargins(3, 3, 3, 3);
            layout->addWidget(label);
        } else {
            push->setText(text);
        }
        button = push;
    }
    // Without WS_TABSTOP the Tab key passes the control by, but a click or a setFocus call, as in
    // MoveInGroup, still gives it the focus.
    button->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // Qt emits clicked for the user's clicks and for click(), which MoveInGroup calls, but not for
    // setChecked, so checks set from code send no BN_CLICKED. The parent's handler may end the
    // control while it runs; busy is raised around the call because c is still used afterwards,
    // and Release comes only once it is lowered again.
    QObject::connect(button, &QAbstractButton::clicked, button, [c] {
        if (c->dead) {
            return;
        }
        ++c->busy;
        // The group is brought up to date before the parent is told, so its handler finds the new
        // choice.
        if (ButtonType(c) == BS_AUTORADIOBUTTON) {
            ClickAutoRadio(c);
        }
        backend::NotifyParent(c, BN_CLICKED);
        --c->busy;
        backend::Release(c);
    });
    return button;
}

QWidget* CreateEdit(WindowObject* c, QWidget* parent) {
    auto* edit = new QLineEdit(FromUtf8(c->text), parent);
    edit->setReadOnly(c->style & ES_READONLY);
    edit->setAlignment(((c->style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    edit->setFrame((c->style & WS_BORDER) || (c->exStyle & WS_EX_CLIENTEDGE));
    if (edit->hasFrame()) {
        // One pixel between the text and the frame, not Qt's two: the narrow number boxes of
        // the templates show four digits.
        edit->setTextMargins(-1, 0, -1, 0);
    }
    edit->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // textEdited reports only the user's edits, so text set from code does not notify the parent.
    // The handler of EN_UPDATE may leave c dead, hence the second check before EN_CHANGE; busy
    // covers both calls.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [c] {
        if (c->dead) {
            return;
        }
        ++c->busy;
        backend::NotifyParent(c, EN_UPDATE);
        if (!c->dead) {
            backend::NotifyParent(c, EN_CHANGE);
        }
        --c->busy;
        backend::Release(c);
    });
    return edit;
}

// Reads the first run of digits in the text: "#130" gives 130 and "a12b3" gives 12. A text without
// digits gives 128.
int IconIdOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) {
        ++i;
    }
    return i < text.size() ? std::atoi(text.c_str() + i) : 128;
}

QWidget* CreateStatic(WindowObject* c, QWidget* parent) {
    const int type = StaticType(c);
    QWidget* widget = nullptr;
    if (type == SS_ICON) {
        auto* label = new QLabel(parent);
        // The text of an icon static names its resource. An unknown id gives a null icon, then an
        // empty image, and the label stays blank.
        label->setPixmap(QPixmap::fromImage(
            IconToQImage(backend::IconFromResource(static_cast<UINT>(IconIdOf(c->text))))));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
    } else if (IsFrameStatic(c->style)) {
        c->ownDrawn = true;
        // A frame static's frame is its edge: drawn sunken with SS_SUNKEN, never a third ring.
        const bool frame = (type >= 7 && type <= 9) || type == 0x12;
        // A type 7 with both WS_BORDER and SS_SUNKEN gets 1 + 1 = 2; a type 4 with neither gets 0.
        c->border = ((c->style & WS_BORDER) ? 1 : 0) + (((c->style & SS_SUNKEN) || frame) ? 1 : 0);
        widget = NewSurfaceWidget(c, parent);
    } else {
        const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        const QString text = FromUtf8(c->text);
        auto* label = wraps ? new WrappingStatic(text, parent) : new QLabel(text, parent);
        // Left to itself, QLabel would take a text that looks like HTML for rich text.
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment align = Qt::AlignLeft;
        if (type == SS_CENTER) {
            align = Qt::AlignHCenter;
        } else if (type == SS_RIGHT) {
            align = Qt::AlignRight;
        }
        label->setAlignment(align | Qt::AlignTop);
        widget = label;
    }
    // Without SS_NOTIFY, mouse events go through the static to the widget beneath it.
    if (!(c->style & SS_NOTIFY)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return widget;
}

QWidget* CreateListBox(WindowObject* c, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape((c->style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // Reports a selection only when the row differs from listLastSel, with -1 for no selection.
    // Changes made under listProgrammatic return before listLastSel is updated, so the code that
    // makes them has to account for that field itself. Without LBS_NOTIFY the row is still
    // remembered, but the parent is not told.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [c, list] {
        if (c->dead || c->listProgrammatic) {
            return;
        }
        const auto selected = list->selectedItems();
        const int row = selected.isEmpty() ? -1 : list->row(selected.front());
        if (row == c->listLastSel) {
            return;
        }
        c->listLastSel = row;
        if (c->style & LBS_NOTIFY) {
            ++c->busy;
            backend::NotifyParent(c, LBN_SELCHANGE);
            --c->busy;
            backend::Release(c);
        }
    });
    return list;
}

QWidget* CreateControl(WindowObject* c, QWidget* parent) {
    switch (c->cls) {
        case WindowClass::Button:
            return CreateButton(c, parent);
        case WindowClass::Edit:
            return CreateEdit(c, parent);
        case WindowClass::Static:
            return CreateStatic(c, parent);
        case WindowClass::ListBox:
            return CreateListBox(c, parent);
        case WindowClass::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            // A starting range only; PushProgress replaces it with the control's own.
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case WindowClass::UpDown:
            return NewUpDownWidget(c, parent);
        case WindowClass::Dialog:
            break;
    }
    return new QWidget(parent);
}

WindowClass ClassOf(ControlClass cls) {
    switch (cls) {
        case ControlClass::Button:
            return WindowClass::Button;
        case ControlClass::Edit:
            return WindowClass::Edit;
        case ControlClass::Static:
            return WindowClass::Static;
        case ControlClass::ListBox:
            return WindowClass::ListBox;
        case ControlClass::Progress:
            return WindowClass::Progress;
        case ControlClass::UpDown:
            return WindowClass::UpDown;
    }
    return WindowClass::Static;
}

}  // namespace

namespace backend::internal {

// Text for a static has to come through here. Set directly on a one-line WrappingStatic, it would
// be overwritten with the old text_ at the next Fit.
void SetStaticText(QLabel* label, const QString& text) {
    if (auto* wrapping = dynamic_cast<WrappingStatic*>(label)) {
        wrapping->SetFullText(text);
    } else {
        label->setText(text);
    }
}

// The top byte means the opposite in the two formats: nonzero marks a transparent pixel in the
// buffer, while Qt's alpha is 255 for an opaque one. So 0xFF000000 becomes 0, and 0x00123456
// becomes 0xFF123456. A null icon gives a null image.
QImage IconToQImage(HICON icon) {
    if (!icon) {
        return {};
    }
    const PixelBuffer& p = icon->pixels;
    QImage image(p.width, p.height, QImage::Format_ARGB32);
    for (int y = 0; y < p.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.pixels[static_cast<std::size_t>(y * p.width + x)];
            line[x] = (v & 0xFF000000u) ? 0u : (v | 0xFF000000u);
        }
    }
    return image;
}

// The range is set first, as QProgressBar ignores a value outside its current range. An empty or
// reversed range is shown as 0 of 1, because Qt takes a range of 0 to 0 for a busy indicator.
void PushProgress(WindowObject* c) {
    auto* bar = static_cast<QProgressBar*>(c->widget);
    if (c->progressMax > c->progressMin) {
        bar->setRange(c->progressMin, c->progressMax);
        bar->setValue(c->progressPos);
    } else {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
}

// Controls must be added in template order: an up-down takes the control before it as its buddy,
// and the radio groups and arrow keys walk through children in that order. w needs its client
// widget, border and base units by then.
void AddControl(WindowObject* w, const ControlTemplate& ct) {
    auto* c = new WindowObject;
    Live().insert(c);
    c->cls = ClassOf(ct.cls);
    c->style = ct.style | WS_CHILD | WS_VISIBLE;
    c->exStyle = ct.exStyle;
    c->id = ct.id;
    // A std::string must not be assigned a null pointer.
    c->text = ct.text ? ct.text : "";
    c->parent = w;
    c->baseUnits = w->baseUnits;
    c->enabled = !(c->style & WS_DISABLED);
    // Positions are in the parent's client area, which lies inside its border.
    RECT r = MapDialogRect(w->baseUnits, ct.x, ct.y, ct.cx, ct.cy);
    r = RECT{r.left + w->border, r.top + w->border, r.right + w->border, r.bottom + w->border};
    // c itself joins children only at the end of the method, so back() is still the control added
    // before it.
    if (c->cls == WindowClass::UpDown && (c->style & UDS_AUTOBUDDY) && !w->children.empty()) {
        c->buddy = w->children.back();
        if (c->style & UDS_ALIGNRIGHT) {
            // The buddy gives up its right end to the arrows, which sit inside its old rectangle.
            const QRect b = c->buddy->widget->geometry();
            // With a buddy at x 50 and 40 wide and arrows 11 wide, the arrows get 79 to 90 and the
            // buddy keeps 50 to 79. The minimum keeps the buddy's width from going below 0. The
            // buddy's geometry already includes the parent's border, so it is not added again.
            const int width = std::min(r.right - r.left, b.width());
            r = RECT{b.x() + b.width() - width, b.y(), b.x() + b.width(), b.y() + b.height()};
            c->buddy->widget->setGeometry(b.x(), b.y(), b.width() - width, b.height());
        }
    }
    QWidget* widget = CreateControl(c, w->client);
    c->widget = widget;
    c->client = widget;
    widget->setGeometry(r.left, r.top, std::max(0, r.right - r.left),
                        std::max(0, r.bottom - r.top));
    widget->setEnabled(c->enabled);
    if (auto* label = dynamic_cast<WrappingStatic*>(widget)) {
        // This needs the final geometry, so it follows setGeometry. With lines of 14 pixels, a
        // static 27 high is kept to one line and one 28 high wraps.
        const int line = QFontMetrics(w->client->font()).height();
        if (widget->height() < 2 * line) {
            label->KeepToOneLine(w->border);
        }
    }
    if (c->exStyle & WS_EX_ACCEPTFILES) {
        widget->setAcceptDrops(true);
    }
    Register(widget, c);
    w->children.push_back(c);
}

void BuildMenuBar(WindowObject* w, const MenuTemplate& menu) {
    w->menuBar = new QMenuBar(w->widget);
    // Keeps the bar inside the window on platforms where Qt would move it to the system's global
    // menu bar.
    w->menuBar->setNativeMenuBar(false);
    // A std::function, since the lambda calls itself for nested popups. An item without text is a
    // separator, one with a popup a submenu, and any other a command.
    std::function<void(QMenu*, const std::vector<MenuItemTemplate>&)> fill =
        [&](QMenu* target, const std::vector<MenuItemTemplate>& items) {
            for (const MenuItemTemplate& item : items) {
                if (!item.text) {
                    target->addSeparator();
                } else if (!item.popup.empty()) {
                    fill(target->addMenu(QString::fromUtf8(item.text)), item.popup);
                } else {
                    const UINT id = item.id;
                    QAction* action = target->addAction(QString::fromUtf8(item.text));
                    // The lambda outlives this loop, so it holds a copy of the id and not a
                    // reference to the item. With the menu bar as context, the connection ends
                    // when the bar is destroyed. A disabled window ignores its menu.
                    QObject::connect(action, &QAction::triggered, w->menuBar, [w, id] {
                        if (!w->dead && w->enabled) {
                            backend::Deliver(w, WM_COMMAND, MakeWParam(id, 0), 0);
                        }
                    });
                }
            }
        };
    for (const MenuItemTemplate& popup : menu.items) {
        // A top-level entry always becomes a menu, even with an empty popup; its id is not used.
        QMenu* m = w->menuBar->addMenu(QString::fromUtf8(popup.text ? popup.text : ""));
        fill(m, popup.popup);
    }
}

}  // namespace backend::internal

namespace backend {

// Moves the position one step after asking the parent. Up goes toward upDownMax, also when the
// range is reversed: with a minimum of 100 and a maximum of 0, up gives a delta of -1.
void Spin(HWND upDown, bool up) {
    if (!IsLive(upDown) || !upDown->enabled) {
        return;
    }
    const bool rising = upDown->upDownMax >= upDown->upDownMin;
    NMUPDOWN change{};
    change.hdr.hwndFrom = upDown;
    change.hdr.idFrom = static_cast<UINT>(upDown->id);
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = upDown->upDownPos;
    change.iDelta = (up == rising) ? 1 : -1;
    LRESULT refused = 0;
    if (IsLive(upDown->parent)) {
        refused = Deliver(upDown->parent, WM_NOTIFY, static_cast<WPARAM>(upDown->id),
                          reinterpret_cast<LPARAM>(&change));
    }
    // A nonzero answer refuses the step. The handler gets a pointer to change, so a delta it
    // writes there is the one applied: from 9 with a delta of 5 and a limit of 10, the position
    // becomes 10. The up-down is checked again because the handler may have destroyed it.
    if (!refused && IsLive(upDown)) {
        // std::clamp requires low <= high, which a reversed range would break.
        const int low = std::min(upDown->upDownMin, upDown->upDownMax);
        const int high = std::max(upDown->upDownMin, upDown->upDownMax);
        upDown->upDownPos = std::clamp(upDown->upDownPos + change.iDelta, low, high);
    }
}

// Each id is converted once, and later calls return the same shared handle, so callers must not
// change its pixels. The map is not freed, which keeps the handles valid through program exit. A
// failed lookup is not stored and is tried again next time.
HICON IconFromResource(UINT id) {
    static auto* icons = new std::map<UINT, GdiObject*>;
    const auto it = icons->find(id);
    if (it != icons->end()) {
        return it->second;
    }
    const IconTemplate* tmpl = FindIconTemplate(id);
    if (!tmpl || tmpl->images.empty()) {
        return nullptr;
    }
    // Prefers the image of size 32 and falls back to the first one.
    const IconImage* best = &tmpl->images.front();
    for (const IconImage& image : tmpl->images) {
        if (image.size == 32) {
            best = &image;
        }
    }
    auto* icon = new GdiObject;
    icon->kind = GdiKind::Icon;
    icon->stock = true;
    icon->pixels.width = best->size;
    icon->pixels.height = best->size;
    // Starts fully transparent, so if the template has fewer pixels than the square needs, the
    // rest stays transparent. CLR_NONE gets the same mark, which IconToQImage turns into alpha 0.
    icon->pixels.pixels.resize(static_cast<std::size_t>(best->size) * best->size, 0xFF000000u);
    for (std::size_t i = 0; i < icon->pixels.pixels.size() && i < best->pixels.size(); ++i) {
        const COLORREF c = best->pixels[i];
        icon->pixels.pixels[i] = c == CLR_NONE ? 0xFF000000u : PixelFromColor(c);
    }
    (*icons)[id] = icon;
    return icon;
}

}  // namespace backend
