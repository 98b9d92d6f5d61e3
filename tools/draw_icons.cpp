// draw_icons: draws the desktop icon in every hicolor size, from the design of the program's own
// 16-colour icon. 16 and 32 pixels are the program's icon itself, pixel for pixel; the other
// sizes are drawn anew with the same shapes and colours at their own resolution.
//   draw_icons DIR           writes DIR/NxN/apps/twinseam.png for every size
//   draw_icons --check DIR   exits 1 unless every file there holds what draw_icons would write
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon's 16-colour palette.
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kAqua(0, 255, 255);
const QColor kWhite(255, 255, 255);

// The program's icon image of that size, transparent where the icon is; null when it has none.
QImage ProgramIcon(int size) {
    const IconTemplate* icon = FindIconTemplate(IDR_MAINFRAME);
    if (icon == nullptr) {
        return {};
    }
    for (const IconImage& image : icon->images) {
        if (image.size != size) {
            continue;
        }
        QImage out(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const COLORREF c = image.pixels[static_cast<size_t>(y) * size + x];
                out.setPixel(x, y,
                             c == CLR_NONE ? qRgba(0, 0, 0, 0)
                                           : qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
        return out;
    }
    return {};
}

// A frame of the design, on the 32 x 32 grid, its right and bottom cells included.
struct Frame {
    int left, top, right, bottom;
    QColor border;
};
const Frame kFirst{0, 2, 19, 21, kNavy};
const Frame kSecond{11, 9, 31, 29, kBlack};
constexpr int kHorizon = 15;

// Draws the design at size x size pixels: two pictures of one landscape, the second over the
// lower right of the first, the first one's hidden corner dotted over the second.
QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Below 48 pixels smoothing only blurs the small shapes.
    p.setRenderHint(QPainter::Antialiasing, size >= 48);
    const double unit = size / 32.0;
    // Grid lines fall on whole pixels, so that the frames stay sharp.
    auto at = [unit](int grid) { return static_cast<double>(qRound(grid * unit)); };
    const double line = std::max(1.0, static_cast<double>(qRound(size / 48.0)));
    auto outer = [&](const Frame& f) {
        return QRectF(QPointF(at(f.left), at(f.top)), QPointF(at(f.right + 1), at(f.bottom + 1)));
    };

    auto drawPicture = [&](const Frame& f, bool withSky) {
        const QRectF box = outer(f);
        const QRectF inside = box.adjusted(line, line, -line, -line);
        p.save();
        p.setClipRect(inside);
        const double horizon = at(kHorizon);
        p.fillRect(QRectF(inside.left(), inside.top(), inside.width(), horizon - inside.top()),
                   kAqua);
        // Fields: diagonal bands, one green to two lime, as in the small icon.
        p.fillRect(QRectF(inside.left(), horizon, inside.width(), inside.bottom() - horizon),
                   kLime);
        p.setClipRect(QRectF(inside.left(), horizon, inside.width(), inside.bottom() - horizon));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        for (int band = 0; band <= 64; band += 9) {
            QPainterPath stripe;
            stripe.moveTo(band * unit, 0);
            stripe.lineTo((band + 3) * unit, 0);
            stripe.lineTo(0, (band + 3) * unit);
            stripe.lineTo(0, band * unit);
            stripe.closeSubpath();
            p.drawPath(stripe);
        }
        p.setClipRect(inside);
        if (withSky && size < 48) {
            // A square sun and a one-cell cloud, as in the small icon.
            p.fillRect(QRectF(QPointF(at(4), at(5)), QPointF(at(8), at(9))), kYellow);
            p.fillRect(QRectF(at(10), at(6), at(16) - at(10), std::max(1.0, at(7) - at(6))),
                       kWhite);
        } else if (withSky) {
            p.setBrush(kYellow);
            p.drawEllipse(QPointF(6.0 * unit, 7.0 * unit), 2.2 * unit, 2.2 * unit);
            p.setBrush(kWhite);
            QPainterPath cloud;
            cloud.addRoundedRect(QRectF(10.0 * unit, 5.8 * unit, 6.5 * unit, 1.6 * unit),
                                 0.8 * unit, 0.8 * unit);
            cloud.addEllipse(QPointF(12.3 * unit, 5.7 * unit), 1.3 * unit, 1.1 * unit);
            cloud.addEllipse(QPointF(14.3 * unit, 5.5 * unit), 1.0 * unit, 0.9 * unit);
            p.drawPath(cloud.simplified());
        }
        p.restore();
        p.setPen(QPen(f.border, line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    };

    // The shadow lies along the second picture's right and bottom edges.
    const QRectF second = outer(kSecond);
    const double shadow = std::max(1.0, static_cast<double>(qRound(unit)));
    p.setPen(Qt::NoPen);
    p.setBrush(kSilver);
    p.drawRect(QRectF(second.left() + shadow, second.bottom(), second.width(), shadow)
                   .intersected(QRectF(0, 0, size, size)));
    drawPicture(kFirst, true);
    drawPicture(kSecond, false);

    // The first picture's hidden corner, dotted over the second.
    const QRectF first = outer(kFirst);
    QPen dots(kGrey, line, Qt::CustomDashLine, Qt::FlatCap);
    dots.setDashPattern({std::max(1.0, unit / line), std::max(1.0, unit / line)});
    p.setPen(dots);
    const double edge = line / 2;
    QPainterPath corner;
    corner.moveTo(first.right() - edge, second.top() + line);
    corner.lineTo(first.right() - edge, first.bottom() - edge);
    corner.lineTo(second.left() + line, first.bottom() - edge);
    p.drawPath(corner);
    p.end();
    return image;
}

QImage IconOfSize(int size) {
    QImage icon = ProgramIcon(size);
    if (icon.isNull()) {
        icon = DrawIcon(size);
    }
    // 96 dots an inch, whatever the screen, so that the files come out the same everywhere.
    icon.setDotsPerMeterX(3780);
    icon.setDotsPerMeterY(3780);
    return icon;
}

QString PathFor(const QString& dir, int size) {
    return QStringLiteral("%1/%2x%2/apps/twinseam.png").arg(dir).arg(size);
}

int Write(const QString& dir) {
    for (int size : kSizes) {
        const QString path = PathFor(dir, size);
        if (!QDir().mkpath(QFileInfo(path).path()) || !IconOfSize(size).save(path, "PNG")) {
            std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

int Check(const QString& dir) {
    int status = 0;
    for (int size : kSizes) {
        const QString path = PathFor(dir, size);
        QImage committed(path);
        if (committed.isNull()) {
            std::fprintf(stderr, "draw_icons: %s is missing or no PNG\n", qPrintable(path));
            status = 1;
        } else if (committed.convertToFormat(QImage::Format_ARGB32) != IconOfSize(size)) {
            std::fprintf(stderr, "draw_icons: %s differs from the drawing; run draw_icons %s\n",
                         qPrintable(path), qPrintable(dir));
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check") != 0) {
        return Write(QString::fromLocal8Bit(argv[1]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        return Check(QString::fromLocal8Bit(argv[2]));
    }
    std::fprintf(stderr, "usage: draw_icons DIR | draw_icons --check DIR\n");
    return 2;
}
