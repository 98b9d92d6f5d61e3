// Inside the drawing layer: what the handles point to, shared by the GDI code and the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi.h"

enum class GdiKind { Bitmap, Icon };

struct GdiObject {
    GdiKind kind = GdiKind::Bitmap;
    PixelBuffer pixels;  // a bitmap's pixels, or an icon's image (0xFF000000 bits: transparent)
    CGdiObject* wrapper = nullptr;   // the permanent wrapper, if any
    bool stock = false;              // a DC's built-in 1 x 1 bitmap: never deleted
    DcObject* selectedIn = nullptr;  // the memory DC this bitmap is selected into
    bool deletePending = false;      // deleted while selected: freed once deselected
};

// One surface a DC draws on: a buffer, where the DC's origin lies on it, and the part of it the
// DC may touch (in the buffer's coordinates). After drawing, `flush` is told which part of the
// buffer changed, so a window can show it at once.
struct DcTarget {
    PixelBuffer* buffer = nullptr;
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0};
    std::function<void(const RECT& changed)> flush;
};

struct DcObject {
    bool memory = false;            // a memory DC: draws on its selected bitmap
    GdiObject* selected = nullptr;  // memory DCs: the selected bitmap
    std::unique_ptr<GdiObject> stockBitmap;
    // Window DCs: the window's own surface first, then those of the own-drawn children it
    // draws over. Empty for memory DCs (their target is the selected bitmap).
    std::vector<DcTarget> windowTargets;
    RECT windowClip{0, 0, 0, 0};   // window DCs: the clip box in the DC's coordinates
    bool windowClipValid = false;  // false: ERROR; empty windowClip: NULLREGION
    POINT pen{0, 0};
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    CDC* wrapper = nullptr;
};

// An image list: equally sized images, each with a mask (1: transparent) when the list has
// ILC_MASK. Images are kept at 24 bits (high byte zero) with their masked pixels black.
struct ImageListObject {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    std::vector<PixelBuffer> images;
    std::vector<std::vector<std::uint8_t>> masks;
};

// Frees a DC object made outside CDC (a window DC), with whatever the layer keeps for it.
void DestroyDcObject(DcObject* dc);

// The targets a DC draws on now (a memory DC's selected bitmap, or the window's surfaces).
std::vector<DcTarget> DcTargets(DcObject* dc);
