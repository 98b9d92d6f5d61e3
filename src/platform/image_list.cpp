// Image lists on 32-bit pixel buffers: images with masks, drawn pixel-exact.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_internal.h"
#include "platform/pixel_box.h"

using namespace gdi_detail;

namespace {

// Draws image `index` of a list: the part at (xImage, yImage) of size cx x cy goes to (x, y).
// Masked pixels are left out, or drawn in `background` when that is a real colour.
BOOL DrawListImage(ImageListObject* list, int index, DcObject* dc, int x, int y, int cx, int cy,
                   int xImage, int yImage, UINT style, DWORD rop, COLORREF background) {
    // A bad handle, index, style or raster operation fails the call, while a part that lies
    // outside the image or is wholly clipped still counts as success further down.
    if (!list || !dc || index < 0 || index >= static_cast<int>(list->images.size()) ||
        style != ILD_NORMAL || rop != SRCCOPY) {
        return FALSE;
    }
    // Zero stands for the list's full image size, not for what is left of the image after xImage.
    // With cx = 0, xImage = 8 and images 32 wide, the box runs from 8 to 40 and is then cut to
    // 8..32.
    if (cx == 0) {
        cx = list->cx;
    }
    if (cy == 0) {
        cy = list->cy;
    }
    const PixelBuffer& image = list->images[static_cast<std::size_t>(index)];
    const std::vector<std::uint8_t>& mask = list->masks[static_cast<std::size_t>(index)];
    // With CLR_DEFAULT or CLR_NONE the masked pixels keep what the target already shows, and fill
    // goes unused.
    const bool fillMasked = background != CLR_DEFAULT && background != CLR_NONE;
    const std::uint32_t fill = PixelFromColor(background & kColorBits);
    // The part of the image drawn, in the image's coordinates.
    const Box part =
        Box{xImage, yImage, std::int64_t{xImage} + cx, std::int64_t{yImage} + cy}.Intersect(
            BoundsOf(image));
    if (part.Empty()) {
        return TRUE;
    }
    DrawOnTargets(dc, [&](const DcTarget& target, PixelBuffer& buffer, const Box& clip,
                          Box& changed, bool& any) {
        // dx and dy lead from image to buffer coordinates, and the loop subtracts them to find the
        // source pixel. With x = 10, xImage = 4 and an origin of -3, dx is 3, so image column 4
        // lands in buffer column 7, which is the DC's column 10.
        const std::int64_t dx = std::int64_t{x} - xImage + target.origin.x;
        const std::int64_t dy = std::int64_t{y} - yImage + target.origin.y;
        const Box dest = part.Offset(dx, dy).Intersect(clip);
        if (dest.Empty()) {
            return;
        }
        for (std::int64_t v = dest.top; v < dest.bottom; ++v) {
            for (std::int64_t u = dest.left; u < dest.right; ++u) {
                const std::int64_t ix = u - dx;
                const std::int64_t iy = v - dy;
                // The mask is empty for a list made without ILC_MASK, and the whole image is then
                // opaque.
                const bool masked =
                    !mask.empty() && mask[static_cast<std::size_t>(iy * image.width + ix)] != 0;
                if (!masked) {
                    At(buffer, u, v) = At(image, ix, iy);
                } else if (fillMasked) {
                    At(buffer, u, v) = fill;
                }
            }
        }
        // The full clipped rectangle is reported as changed, including masked pixels that were
        // left alone.
        Grow(changed, any, dest);
    });
    return TRUE;
}

}  // namespace

// ---- Image lists --------------------------------------------------------------------------

CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int /*initial*/, int /*grow*/) {
    // A second Create fails until DeleteImageList has cleared the handle. ImageList_AddMasked
    // divides by cx, so zero must not get in here.
    if (m_hImageList || cx <= 0 || cy <= 0) {
        return FALSE;
    }
    auto* list = new ImageListObject;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    m_hImageList = list;
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, bitmap ? bitmap->m_hObject : nullptr, mask);
}

BOOL CImageList::DrawIndirect(CDC* dc, int image, POINT pt, SIZE size, POINT origin, UINT style,
                              DWORD rop, COLORREF background, COLORREF /*foreground*/) {
    return DrawListImage(m_hImageList, image, dc ? dc->m_hDC : nullptr, pt.x, pt.y, size.cx,
                         size.cy, origin.x, origin.y, style, rop, background);
}

BOOL CImageList::DrawIndirect(IMAGELISTDRAWPARAMS* params) {
    if (!params) {
        return FALSE;
    }
    // The caller's structure is changed: himl is overwritten with this list, whatever it held
    // before.
    params->himl = m_hImageList;
    return DrawListImage(params->himl, params->i, params->hdcDst, params->x, params->y, params->cx,
                         params->cy, params->xBitmap, params->yBitmap, params->fStyle,
                         params->dwRop, params->rgbBk);
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) {
        return FALSE;
    }
    delete m_hImageList;
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::GetImageCount() const {
    return m_hImageList ? static_cast<int>(m_hImageList->images.size()) : 0;
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP bitmap, COLORREF mask) {
    ImageListObject* list = handle;
    if (!list || !bitmap || bitmap->kind != GdiKind::Bitmap) {
        return -1;
    }
    PixelBuffer& source = bitmap->pixels;
    // A bitmap wider than one image holds a row of images.
    const int count = std::max(1, source.width / list->cx);
    const bool masked = (list->flags & ILC_MASK) != 0;
    const std::uint32_t maskPixel = PixelFromColor(mask & kColorBits);
    // The result is the index of the first image added, as one call may append several. A bitmap
    // 100 wide in a list of 32-pixel images gives three and drops the last 4 columns; one narrower
    // than 32 gives a single image.
    const int first = static_cast<int>(list->images.size());
    for (int k = 0; k < count; ++k) {
        PixelBuffer image;
        image.width = list->cx;
        image.height = list->cy;
        image.pixels.assign(static_cast<std::size_t>(list->cx) * list->cy, 0);
        std::vector<std::uint8_t> bits;
        if (masked) {
            bits.assign(image.pixels.size(), 0);
        }
        // The source bounds are moved left by k images and cut to one image. For k = 2, cx = 16
        // and a bitmap 48 wide, 0..48 becomes -32..16 and then 0..16, read from source column 32
        // on. Where the bitmap is too small, the image stays black and unmasked.
        const Box part = Box{0, 0, list->cx, list->cy}.Intersect(
            BoundsOf(source).Offset(-std::int64_t{k} * list->cx, 0));
        for (std::int64_t v = part.top; v < part.bottom; ++v) {
            std::uint32_t* in = &At(source, part.left + std::int64_t{k} * list->cx, v);
            const std::size_t first = static_cast<std::size_t>(v * list->cx + part.left);
            std::uint32_t* out = &image.pixels[first];
            std::uint8_t* maskRow = masked ? &bits[first] : nullptr;
            for (std::int64_t u = 0; u < part.right - part.left; ++u) {
                const std::uint32_t pixel = in[u] & kColorBits;
                // The stored image keeps its initial zero at a masked pixel, so only the mask
                // tells it from a black one.
                if (masked && pixel == maskPixel) {
                    maskRow[u] = 1;
                    in[u] = 0;  // the given bitmap's masked pixels turn black
                } else {
                    out[u] = pixel;
                }
            }
        }
        list->images.push_back(std::move(image));
        // An empty mask is pushed as well, because DrawListImage uses one index for both vectors
        // and they must stay equally long.
        list->masks.push_back(std::move(bits));
    }
    return first;
}
