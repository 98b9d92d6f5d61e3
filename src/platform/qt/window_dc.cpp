// Device contexts of windows, and bitmaps loaded from files with Qt's image reader.
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

#include "platform/gdi.h"
#include "platform/qt/fonts.h"
#include "platform/window_object.h"

// A null wnd gives a DC for a null window handle. The DC made here is given back in the
// destructor, so the object must not outlive the drawing it is used for.
CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = backend::CreateWindowDc(hwnd_, false);
    m_hDC->wrapper = this;
}

CClientDC::~CClientDC() {
    if (m_hDC) {
        backend::ReleaseWindowDc(m_hDC);
    }
}

// Works like CClientDC, except that the flag passed to CreateWindowDc marks this DC as one for
// painting.
CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = backend::CreateWindowDc(hwnd_, true);
    m_hDC->wrapper = this;
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        backend::ReleaseWindowDc(m_hDC);
    }
}

// Measures with the same fixed font that TextOut draws with, so the two agree. The count is in
// bytes of UTF-8, not characters: one kana takes 3. A count of 0 gives width 0 but still a full
// line height.
SIZE CDC::GetTextExtent(LPCSTR text, int count) const {
    if (!text || count < 0) {
        return SIZE{0, 0};
    }
    const QFontMetrics metrics(backend::TemplateFont("ＭＳ Ｐゴシック", 9));
    return SIZE{metrics.horizontalAdvance(QString::fromUtf8(text, count)), metrics.height()};
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count) {
    if (!m_hDC || !text || count < 0) {
        return FALSE;
    }
    const QString line = QString::fromUtf8(text, count);
    const QFont font = backend::TemplateFont("ＭＳ Ｐゴシック", 9);
    const QFontMetrics metrics(font);
    const QRect cell(0, 0, metrics.horizontalAdvance(line), metrics.height());
    const QColor ink(GetRValue(m_hDC->textColor), GetGValue(m_hDC->textColor),
                     GetBValue(m_hDC->textColor));
    const QColor paper(GetRValue(m_hDC->bkColor), GetGValue(m_hDC->bkColor),
                       GetBValue(m_hDC->bkColor));
    // One DC can draw into several buffers, each with its own origin and clip, so the text is
    // drawn once for each.
    for (const DcTarget& target : DcTargets(m_hDC)) {
        if (!target.buffer || target.buffer->pixels.empty()) {
            continue;
        }
        PixelBuffer& buffer = *target.buffer;
        // Limiting the clip to the buffer matters beyond the painter: the masking loop below
        // writes straight into the pixel array using this box.
        const QRect clip =
            QRect(target.clip.left, target.clip.top, target.clip.right - target.clip.left,
                  target.clip.bottom - target.clip.top)
                .intersected(QRect(0, 0, buffer.width, buffer.height));
        const QRect box = cell.translated(x + target.origin.x, y + target.origin.y) & clip;
        if (box.isEmpty()) {
            continue;
        }
        // The image wraps the buffer's own memory without copying, so the painter writes directly
        // into the surface. A row is width * 4 bytes, with no padding.
        QImage image(reinterpret_cast<uchar*>(buffer.pixels.data()), buffer.width, buffer.height,
                     buffer.width * 4, QImage::Format_RGB32);
        {
            // The inner scope ends the painter before the pixels are touched directly and before
            // the image goes away.
            QPainter painter(&image);
            painter.setClipRect(box);
            if (m_hDC->bkMode == OPAQUE) {
                painter.fillRect(box, paper);
            }
            painter.setFont(font);
            painter.setPen(ink);
            // The caller's y is the top of the text, while drawText wants the baseline, so the
            // ascent is added.
            painter.drawText(QPoint(x + target.origin.x, y + target.origin.y + metrics.ascent()),
                             line);
        }
        // Surfaces keep the high byte clear, as every other drawing leaves it.
        for (int v = box.top(); v <= box.bottom(); ++v) {
            std::uint32_t* row = &buffer.pixels[static_cast<std::size_t>(v) * buffer.width];
            for (int u = box.left(); u <= box.right(); ++u) {
                row[u] &= 0x00FFFFFFu;
            }
        }
        if (target.flush) {
            // QRect's right and bottom are the last pixels inside, but RECT's lie one past them:
            // columns 10 to 19 become left 10, right 20.
            target.flush(RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1});
        }
    }
    return TRUE;
}

void* LoadImageA(HINSTANCE /*instance*/, LPCSTR path, UINT type, int /*cx*/, int /*cy*/,
                 UINT flags) {
    // Only bitmaps from files are handled; other requests get null, as do unreadable files and
    // failed allocations below.
    if (!path || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) {
        return nullptr;
    }
    // Pictures of tens of thousands of pixels on a side are fine; Qt's default limit is 256 MB.
    if (QImageReader::allocationLimit() < 2048) {
        QImageReader::setAllocationLimit(2048);
    }
    QImageReader reader(QString::fromUtf8(path), "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return nullptr;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    auto* bitmap = new (std::nothrow) GdiObject;
    if (!bitmap) {
        return nullptr;
    }
    bitmap->kind = GdiKind::Bitmap;
    bitmap->pixels.width = image.width();
    bitmap->pixels.height = image.height();
    try {
        // The cast makes the multiplication run in size_t, so a large picture cannot overflow int.
        // If memory runs out, the half-made object is deleted and the caller sees null, not an
        // exception.
        bitmap->pixels.pixels.resize(static_cast<std::size_t>(image.width()) * image.height());
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    for (int y = 0; y < image.height(); ++y) {
        // Rows are fetched one at a time through the image and stored top row first without
        // padding. The high byte is cleared to match the surfaces.
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint32_t* out = &bitmap->pixels.pixels[static_cast<std::size_t>(y) * image.width()];
        for (int x = 0; x < image.width(); ++x) {
            out[x] = line[x] & 0x00FFFFFFu;
        }
    }
    return bitmap;
}
