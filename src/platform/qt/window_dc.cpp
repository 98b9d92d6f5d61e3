// Device contexts of windows, and bitmaps loaded from files with Qt's image reader.
#include <QImage>
#include <QImageReader>

#include "platform/gdi.h"
#include "platform/qt/window_object.h"

CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = backend::CreateWindowDc(hwnd_, false);
    m_hDC->wrapper = this;
}

CClientDC::~CClientDC() {
    if (m_hDC) {
        backend::ReleaseWindowDc(m_hDC);
    }
}

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = backend::CreateWindowDc(hwnd_, true);
    m_hDC->wrapper = this;
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        backend::ReleaseWindowDc(m_hDC);
    }
}

void* LoadImageA(HINSTANCE /*instance*/, LPCSTR path, UINT type, int /*cx*/, int /*cy*/,
                 UINT flags) {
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
        bitmap->pixels.pixels.resize(static_cast<std::size_t>(image.width()) * image.height());
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint32_t* out = &bitmap->pixels.pixels[static_cast<std::size_t>(y) * image.width()];
        for (int x = 0; x < image.width(); ++x) {
            out[x] = line[x] & 0x00FFFFFFu;
        }
    }
    return bitmap;
}
