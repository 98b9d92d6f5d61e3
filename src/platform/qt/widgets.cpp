// The widgets behind window objects: frames, own-drawn surfaces, group boxes, up-down arrows.
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>

#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace {

// The top-level window: an optional menu bar above the client widget.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(WindowObject* w, QWidget* owner) : QWidget(owner), w_(w) {}
    // ForgetWidgets calls this when the window dies. The widget itself goes later, through
    // deleteLater, so its handlers can still run after that and must test w_ before using it.
    void Forget() { w_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (w_ && !w_->dead) {
            // The client widget is moved to its new place before CheckSize looks at the window.
            LayoutFrame(w_);
            backend::CheckSize(w_);
        }
    }
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps Qt from closing the frame by itself. The window goes only if
        // the handling of SC_CLOSE destroys it, and a disabled window, such as one behind a modal
        // dialog, stays open without being told.
        event->ignore();
        if (w_ && !w_->dead && w_->enabled) {
            backend::Deliver(w_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && w_ && !w_->dead) {
            const bool minimized = isMinimized();
            // Qt reports maximizing and other state changes here too. Only a real change of the
            // minimized state updates the flag, and it does so before CheckSize runs; on
            // restoring, the whole window is also invalidated. The other changes need just the
            // size check.
            if (minimized != w_->minimized) {
                w_->minimized = minimized;
                backend::CheckSize(w_);
                if (!minimized) {
                    backend::Invalidate(w_, nullptr, true);
                }
            } else {
                backend::CheckSize(w_);
            }
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (w_ && !w_->dead) {
            TellWindowManager(w_);
            // A modal dialog over its owner; the main dialog runs modally too, but owned by
            // nothing it is the program's own window.
            if (w_->modal && w_->owner != nullptr) {
                TellWindowManagerModal(this);
            }
            backend::ApplyMinTrackSize(w_);
        }
    }
    // The window manager's frame is known only once it has framed the window, which moves it.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (w_ && !w_->dead) {
            backend::ApplyMinTrackSize(w_);
        }
    }
    bool event(QEvent* event) override {
        // The base class goes first, so the new title is already in effect when the window manager
        // is told.
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::WindowTitleChange && w_ && !w_->dead) {
            TellWindowManager(w_);
        }
        return handled;
    }

private:
    WindowObject* w_;
};

// A window whose pixels live in its surface: dialog backgrounds and static frames.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        // Qt does not clear the background of an opaque widget, so paintEvent has to fill the area
        // itself. Mouse tracking brings move events even while no button is down.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    void Forget() { w_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // A dying window has no surface to show, but the widget is opaque, so the exposed area
        // still needs some colour.
        if (!w_ || w_->dead) {
            painter.fillRect(event->rect(), palette().color(QPalette::Window));
            return;
        }
        EnsureSurface(w_);
        const PixelBuffer& s = w_->surface;
        const int b = w_->border;
        // The surface starts inside the border, so widget pixel (b, b) is surface pixel (0, 0).
        // The intersection also keeps the copy below within the pixel array when the widget is
        // larger than its surface.
        const QRect area = event->rect() & QRect(b, b, s.width, s.height);
        if (!area.isEmpty()) {
            QImage image(area.size(), QImage::Format_RGB32);
            for (int y = 0; y < area.height(); ++y) {
                // Start of one row in surface coordinates. With b = 1, a surface 100 wide and an
                // area at (11, 6), y = 2 gives (6 - 1 + 2) * 100 + 11 - 1 = 710, which is row 7,
                // column 10.
                const std::uint32_t* src = &s.pixels[static_cast<std::size_t>(
                    (area.y() - b + y) * s.width + area.x() - b)];
                auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
                for (int x = 0; x < area.width(); ++x) {
                    // Surfaces keep the high byte clear, while Format_RGB32 expects it to be 0xFF.
                    dst[x] = src[x] | 0xFF000000u;
                }
            }
            painter.drawImage(area.topLeft(), image);
        }
        if (b > 0) {
            PaintBorder(painter);
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (w_ && !w_->dead) {
            backend::Invalidate(w_, nullptr, true);
        }
    }

private:
    // The non-client edges of a static: a black border outside, then a sunken edge or else the
    // line of its frame.
    void PaintBorder(QPainter& painter) {
        QRect r = rect();
        if (w_->style & WS_BORDER) {
            painter.setPen(Qt::black);
            // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's
            // width and height, hence the -1. The rectangle then shrinks by one on each side, so
            // that the next edge falls inside the black one.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
        // A dialog background has only the black border; the inner edges belong to statics.
        if (w_->cls != WindowClass::Static) {
            return;
        }
        if (w_->style & SS_SUNKEN) {
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(Qt::white);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
            return;
        }
        // The static's type is a number within the style, not a set of separate bits, so it is
        // masked out and compared as a whole. Gray and etched frames share the same gray line.
        const DWORD type = w_->style & SS_TYPEMASK;
        if (type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME ||
            type == SS_ETCHEDFRAME) {
            const QColor frame = type == SS_BLACKFRAME   ? QColor(0, 0, 0)
                                 : type == SS_WHITEFRAME ? QColor(255, 255, 255)
                                                         : QColor(128, 128, 128);
            painter.setPen(frame);
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

    WindowObject* w_;
};

// A group box: an etched frame with an optional title.
class GroupBoxWidget : public QWidget {
public:
    GroupBoxWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        // Clicks pass through to whatever lies beneath, so the box does not block the controls it
        // surrounds.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Forget() { w_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QString title = w_ ? FromUtf8(w_->text) : QString();
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        // The top line runs through the middle of the title's height. The -2 leaves room for the
        // outline's extra pixel and for the white copy shifted by one: at a width of 100 the gray
        // lines span 0 to 98 and the white ones 1 to 99.
        const QRect frame = rect().adjusted(0, top, -2, -2);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(frame);
        painter.setPen(Qt::white);
        painter.drawRect(frame.translated(1, 1));
        if (!title.isEmpty()) {
            const int x = 8;
            const int width = metrics.horizontalAdvance(title) + 4;
            // Erases the frame line behind the title, with a gap of two pixels on either side of
            // the text: the fill starts at x - 2 and is 4 wider than the title.
            painter.fillRect(QRect(x - 2, 0, width, metrics.height()),
                             palette().color(QPalette::Window));
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
            painter.drawText(QRect(x, 0, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
        }
    }

private:
    WindowObject* w_;
};

// An up-down control: an up arrow above a down arrow.
class UpDownWidget : public QWidget {
public:
    UpDownWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        repeat_.setInterval(100);
        QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
            // The press starts the timer with 400 ms, and the first timeout shortens it to 80. A
            // held button therefore steps at about 0, 400, 480 and 560 ms.
            repeat_.setInterval(80);
            if (w_ && !w_->dead) {
                backend::Spin(w_, up_);
            }
        });
    }
    void Forget() { w_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int half = height() / 2;
        // The lower half takes the odd pixel: a height of 15 gives 7 above and 8 below.
        const QRect parts[2] = {QRect(0, 0, width(), half),
                                QRect(0, half, width(), height() - half)};
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton button;
            button.initFrom(this);
            button.rect = parts[i];
            // Only the half under the press looks sunken: up_ must match the part being drawn,
            // where i == 0 is the upper one.
            button.state |=
                (pressed_ && (up_ == (i == 0))) ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = parts[i].adjusted(1, 1, -1, -1);
            style()->drawPrimitive(
                i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                &painter, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !w_ || w_->dead) {
            return;
        }
        // The direction is fixed at the press, and the repeats keep it even if the pointer moves
        // to the other half.
        up_ = event->position().y() < height() / 2.0;
        pressed_ = true;
        update();
        repeat_.setInterval(400);
        repeat_.start();
        // The first step comes at once, so a short click still moves the value by one call of
        // Spin.
        backend::Spin(w_, up_);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        pressed_ = false;
        repeat_.stop();
        update();
    }

private:
    WindowObject* w_;
    QTimer repeat_;
    bool up_ = true;
    bool pressed_ = false;
};

}  // namespace

namespace backend::internal {

// The widgets of a frame window laid out: the menu bar on top, the client below it.
void LayoutFrame(WindowObject* w) {
    // Child windows use one widget as both frame and client, so there is nothing to lay out.
    if (!w->widget || w->widget == w->client) {
        return;
    }
    const int menuHeight = w->menuBar ? w->menuBar->sizeHint().height() : 0;
    const QSize size = w->widget->size();
    if (w->menuBar) {
        w->menuBar->setGeometry(0, 0, size.width(), menuHeight);
    }
    // For a frame of 300 x 200 and a menu bar 22 high, the client sits at y = 22 and is 178 high.
    // A frame lower than its menu bar gives a client of height 0.
    w->client->setGeometry(0, menuHeight, size.width(), std::max(0, size.height() - menuHeight));
}

// CreateDialogWindow adds this to the client height when it sizes the frame, and LayoutFrame takes
// the same amount off again. The two must agree for the client to get the size its template asks
// for.
int MenuHeight(const WindowObject* w) {
    return w->menuBar ? w->menuBar->sizeHint().height() : 0;
}

// The widget classes are local to this file, so window creation gets them through these functions
// as plain QWidget pointers.
QWidget* NewFrameWidget(WindowObject* w, QWidget* owner) {
    return new FrameWidget(w, owner);
}

QWidget* NewSurfaceWidget(WindowObject* w, QWidget* parent) {
    return new SurfaceWidget(w, parent);
}

QWidget* NewGroupBoxWidget(WindowObject* w, QWidget* parent) {
    return new GroupBoxWidget(w, parent);
}

QWidget* NewUpDownWidget(WindowObject* w, QWidget* parent) {
    return new UpDownWidget(w, parent);
}

// The cast yields null for a null pointer or another widget type, so any kind of window may be
// passed. It must run while w still holds its widget pointers, which is why Kill calls it before
// DestroyWindow clears them.
void ForgetWidgets(WindowObject* w) {
    if (auto* f = dynamic_cast<FrameWidget*>(w->widget)) {
        f->Forget();
    }
    if (auto* s = dynamic_cast<SurfaceWidget*>(w->client)) {
        s->Forget();
    }
    if (auto* g = dynamic_cast<GroupBoxWidget*>(w->widget)) {
        g->Forget();
    }
    if (auto* u = dynamic_cast<UpDownWidget*>(w->widget)) {
        u->Forget();
    }
}

}  // namespace backend::internal
