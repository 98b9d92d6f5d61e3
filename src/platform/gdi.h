// Drawing on 32-bit pixel buffers: bitmaps, device contexts and image lists, pixel-exact.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// A 32-bit pixel surface. Pixels are 0x00RRGGBB (blue in the low byte, as device bitmaps
// store them), row-major, top row first.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Converts between COLORREF (red low) and the surface's pixel value (blue low).
constexpr std::uint32_t PixelFromColor(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorFromPixel(std::uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

class CDC;
class CWnd;

// Any drawing object: bitmap, icon, pen.
class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();

    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }  // NOLINT
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // The wrapper object for a handle (a temporary one when the handle has no wrapper).
    static CGdiObject* FromHandle(HGDIOBJ object);
};

// A device-dependent bitmap: 32 bits per pixel, bmWidthBytes = 4 * width.
class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return m_hObject; }                // NOLINT
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);  // 0 x 0 allowed
    BOOL CreateBitmapIndirect(const BITMAP* description);
    int GetObject(int size, void* out) const;  // fills a BITMAP
    int GetBitmap(BITMAP* out) const;
    DWORD GetBitmapBits(DWORD count, void* bits) const;
    DWORD SetBitmapBits(DWORD count, const void* bits);
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CDC {
public:
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }  // NOLINT
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC dc);

    BOOL CreateCompatibleDC(CDC* dc);  // a memory DC holding a 1 x 1 stock bitmap
    BOOL DeleteDC();
    // Selects a bitmap into a memory DC; returns the object it displaced.
    CGdiObject* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    // Copies the source block onto the destination block, scaled by nearest neighbour: the
    // destination pixel i of a row (0 at x) takes the source column
    // xSrc + floor((2i + 1) * srcWidth / (2 * width)), and rows likewise. Sizes must be positive;
    // only SRCCOPY. The destination may lie far outside the DC; only what the DC shows is drawn.
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, DWORD rop);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillSolidRect(const RECT* rect, COLORREF color);
    // Default pen: solid, black, one pixel; LineTo leaves out its end point.
    POINT MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    int GetClipBox(RECT* rect) const;  // ERROR, NULLREGION or SIMPLEREGION
    // One line of text in the dialogs' font, its top-left at (x, y), in the text colour; with
    // OPAQUE (the default) on the background colour, with TRANSPARENT on what is there.
    BOOL TextOut(int x, int y, LPCSTR text, int count);
    // The width and height that TextOut gives the first count bytes of text.
    SIZE GetTextExtent(LPCSTR text, int count) const;
    COLORREF SetTextColor(COLORREF color);  // returns the previous one (black at first)
    COLORREF SetBkColor(COLORREF color);    // white at first
    int SetBkMode(int mode);                // OPAQUE or TRANSPARENT
    BOOL DrawIcon(int x, int y, HICON icon);
    COLORREF GetPixel(int x, int y) const;
};

// The device context of a window's client area; draws at once onto what the window shows.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND hwnd_;
};

// BeginPaint/EndPaint around a window's painting.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

private:
    HWND hwnd_;
};

struct IMAGELISTDRAWPARAMS {
    DWORD cbSize;
    HIMAGELIST himl;
    int i;
    HDC hdcDst;
    int x;
    int y;
    int cx;
    int cy;
    int xBitmap;
    int yBitmap;
    COLORREF rgbBk;
    COLORREF rgbFg;
    UINT fStyle;
    DWORD dwRop;
};

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    virtual ~CImageList();

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Adds a bitmap with a mask colour; the masked pixels of the given bitmap turn black.
    int Add(CBitmap* bitmap, COLORREF mask);
    BOOL DrawIndirect(CDC* dc, int image, POINT pt, SIZE size, POINT origin,
                      UINT style = ILD_NORMAL, DWORD rop = SRCCOPY,
                      COLORREF background = CLR_DEFAULT, COLORREF foreground = CLR_DEFAULT);
    BOOL DrawIndirect(IMAGELISTDRAWPARAMS* params);
    BOOL DeleteImageList();
    int GetImageCount() const;
};

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);

// Loads a BMP file (any kind Qt's reader reads) at natural size; null on failure.
void* LoadImageA(HINSTANCE instance, LPCSTR path, UINT type, int cx, int cy, UINT flags);

// The pixels of a bitmap or a window's surface, for tests and internal use.
const PixelBuffer* BitmapPixels(HBITMAP bitmap);
