// Bitmaps and device contexts on 32-bit pixel buffers, pixel-exact.
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/gdi_internal.h"
#include "platform/pixel_box.h"

using namespace gdi_detail;

namespace {

// The largest pixel buffer a bitmap may have; larger requests fail as on a real display driver.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t{1} << 29;
// Returned by SetTextColor and SetBkColor without a DC, and by GetPixel when the point has no
// readable pixel.
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;
// Wrappers handed out for handles that have no permanent wrapper. They stay valid until their
// object is destroyed. The tables are never destroyed, so wrappers destroyed at exit can still
// reach them.
std::unordered_map<GdiObject*, std::unique_ptr<CBitmap>>& TempGdiWrappers() {
    static auto* table = new std::unordered_map<GdiObject*, std::unique_ptr<CBitmap>>;
    return *table;
}

std::unordered_map<DcObject*, std::unique_ptr<CDC>>& TempDcWrappers() {
    static auto* table = new std::unordered_map<DcObject*, std::unique_ptr<CDC>>;
    return *table;
}

// Finds or creates the one temporary wrapper of an object. The handle is set again on each call
// because DeleteObject through that wrapper clears it, while a bitmap still selected into a DC
// lives on and keeps its table entry.
CBitmap* TempGdiWrapper(GdiObject* object) {
    auto& table = TempGdiWrappers();
    auto& slot = table[object];
    if (!slot) {
        slot = std::make_unique<CBitmap>();
    }
    slot->m_hObject = object;  // not Attach: a temporary wrapper never owns its object
    return slot.get();
}

// Drops the temporary wrapper of an object about to be destroyed (it may be the caller).
void DropTempGdiWrapper(GdiObject* object) {
    auto& table = TempGdiWrappers();
    const auto it = table.find(object);
    if (it == table.end()) {
        return;
    }
    // The wrapper leaves the table first and is destroyed when this local goes out of scope. Its
    // destructor calls DeleteObject, so the handle has to be null by then; otherwise the object
    // would be destroyed a second time.
    std::unique_ptr<CBitmap> wrapper = std::move(it->second);
    table.erase(it);
    wrapper->m_hObject = nullptr;
}

void DropTempDcWrapper(DcObject* dc) {
    auto& table = TempDcWrappers();
    const auto it = table.find(dc);
    if (it == table.end()) {
        return;
    }
    // Follows the same order as for drawing objects: ~CDC calls DeleteDC, which must find no
    // handle, because DestroyDcObject is already at work on this DC.
    std::unique_ptr<CDC> wrapper = std::move(it->second);
    table.erase(it);
    wrapper->m_hDC = nullptr;
}

// Frees a drawing object now; its wrappers lose their handle.
void DestroyGdiObject(GdiObject* object) {
    // An object can be known to a permanent wrapper through this field and to a temporary one
    // through the table. Both are cleared before the delete, so neither keeps a dangling handle.
    if (object->wrapper) {
        object->wrapper->m_hObject = nullptr;
        object->wrapper = nullptr;
    }
    DropTempGdiWrapper(object);
    delete object;
}

// Creates a bitmap object with zeroed pixels that no wrapper owns yet, or returns null. A width or
// height of zero is allowed and gives an empty buffer. The limit itself still passes: 16384 by
// 8192 pixels take exactly 536,870,912 bytes.
GdiObject* NewBitmap(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0 || width * height * 4 > kMaxBitmapBytes) {
        return nullptr;
    }
    auto* object = new (std::nothrow) GdiObject;
    if (!object) {
        return nullptr;
    }
    try {
        object->pixels.pixels.assign(static_cast<std::size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        // The object exists before its pixels do, so it has to be freed when their allocation
        // fails.
        delete object;
        return nullptr;
    }
    object->pixels.width = static_cast<int>(width);
    object->pixels.height = static_cast<int>(height);
    return object;
}

// Where a DC reads pixels from (BitBlt's source, GetPixel): a memory DC's bitmap, or a window
// DC's own surface.
bool ReadSurface(const DcObject* dc, const PixelBuffer*& buffer, POINT& origin, Box& clip) {
    if (!dc) {
        return false;
    }
    if (dc->memory) {
        if (!dc->selected) {
            return false;
        }
        buffer = &dc->selected->pixels;
        origin = {0, 0};
        clip = BoundsOf(*buffer);
        return true;
    }
    if (dc->windowTargets.empty() || !dc->windowTargets.front().buffer) {
        return false;
    }
    // The first target stands for the window's own surface, and reading uses that one alone, while
    // drawing goes to the whole list. The origin turns DC coordinates into buffer coordinates; the
    // clip is already in the latter.
    const DcTarget& own = dc->windowTargets.front();
    buffer = own.buffer;
    origin = own.origin;
    clip = ClipOf(own);
    return true;
}

// Selects a bitmap into a memory DC; returns the displaced object's wrapper, or null on failure
// (and when the displaced bitmap was waiting to be deleted, which it now is).
CGdiObject* SelectBitmap(DcObject* dc, GdiObject* object) {
    if (!dc || !object || !dc->memory || object->kind != GdiKind::Bitmap) {
        return nullptr;
    }
    // A stock bitmap is owned by its DC and freed with it, so it may go back only into that DC.
    if (object->stock && object != dc->stockBitmap.get()) {
        return nullptr;
    }
    if (object->selectedIn && object->selectedIn != dc) {
        return nullptr;  // a bitmap is selected into one DC at a time
    }
    GdiObject* old = dc->selected;
    // Selecting the current bitmap again changes nothing. Without this exit, the code below would
    // clear selectedIn on a bitmap that is still selected.
    if (old == object) {
        return CGdiObject::FromHandle(old);
    }
    object->selectedIn = dc;
    dc->selected = object;
    if (!old) {
        return nullptr;
    }
    // From here on the old bitmap can go into another DC, and DeleteObject frees it at once
    // instead of waiting.
    old->selectedIn = nullptr;
    if (old->deletePending) {
        DestroyGdiObject(old);
        return nullptr;
    }
    return CGdiObject::FromHandle(old);
}

// Clips the box anew for each target, after moving it from DC coordinates into that buffer's. For
// example, columns 5 to 15 with an origin of 100 and a clip ending at 110 become 105 to 115, and
// 105 to 109 are filled.
void FillBox(DcObject* dc, const Box& box, COLORREF color) {
    if (!dc || box.Empty()) {
        return;
    }
    const std::uint32_t pixel = PixelFromColor(color & kColorBits);
    DrawOnTargets(dc, [&](const DcTarget& target, PixelBuffer& buffer, const Box& clip,
                          Box& changed, bool& any) {
        const Box part = box.Offset(target.origin.x, target.origin.y).Intersect(clip);
        if (part.Empty()) {
            return;
        }
        for (std::int64_t y = part.top; y < part.bottom; ++y) {
            std::uint32_t* row = &At(buffer, part.left, y);
            std::fill(row, row + (part.right - part.left), pixel);
        }
        Grow(changed, any, part);
    });
}

// Draws a list of points (in the DC's coordinates) in one colour.
void PlotPoints(DcObject* dc, const std::vector<POINT>& points, std::uint32_t pixel) {
    if (!dc || points.empty()) {
        return;
    }
    DrawOnTargets(dc, [&](const DcTarget& target, PixelBuffer& buffer, const Box& clip,
                          Box& changed, bool& any) {
        for (const POINT& p : points) {
            const std::int64_t x = std::int64_t{p.x} + target.origin.x;
            const std::int64_t y = std::int64_t{p.y} + target.origin.y;
            // The right and bottom edges of the clip are exclusive. Points are tested one by one,
            // so a line that is partly outside still shows its inner part.
            if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) {
                continue;
            }
            At(buffer, x, y) = pixel;
            Grow(changed, any, {x, y, x + 1, y + 1});
        }
    });
}

// The pixels of a line from one point to another, Bresenham's way, leaving out the end point.
std::vector<POINT> LinePoints(POINT from, POINT to) {
    std::vector<POINT> points;
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    // One point is made per step along the longer axis, which leaves no gaps. Equal end points
    // give zero steps and an empty list.
    const std::int64_t steps = std::max(adx, ady);
    points.reserve(static_cast<std::size_t>(steps));
    std::int64_t x = from.x;
    std::int64_t y = from.y;
    if (adx >= ady) {
        // The sign of error tells when to step along the shorter axis. From (0,0) to (4,2) it
        // starts at 0 and alternates between 0 and 4, giving (0,0), (1,0), (2,1), (3,1). A tie at
        // 0 stays on the current row.
        std::int64_t error = 2 * ady - adx;
        for (std::int64_t i = 0; i < steps; ++i) {
            points.push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
            if (error > 0) {
                y += sy;
                error -= 2 * adx;
            }
            error += 2 * ady;
            x += sx;
        }
    } else {
        // The same walk with the axes exchanged, for lines that are steeper than they are wide.
        std::int64_t error = 2 * adx - ady;
        for (std::int64_t i = 0; i < steps; ++i) {
            points.push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
            if (error > 0) {
                x += sx;
                error -= 2 * ady;
            }
            error += 2 * adx;
            y += sy;
        }
    }
    return points;
}

}  // namespace

// ---- Drawing objects ----------------------------------------------------------------------

CGdiObject::~CGdiObject() {
    // A wrapper takes its object with it, unless the object was detached before or is still
    // selected into a DC, which then frees it later.
    DeleteObject();
}

// Makes this the permanent wrapper, which deletes the object when it is destroyed. An existing
// temporary wrapper is no obstacle, since object->wrapper does not record it.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object) {
        return FALSE;
    }
    if (m_hObject == object) {
        return TRUE;
    }
    if (m_hObject || (object->wrapper && object->wrapper != this)) {
        return FALSE;  // one wrapper per object, one object per wrapper
    }
    m_hObject = object;
    object->wrapper = this;
    return TRUE;
}

// Hands the object over to the caller, who has to delete it or attach it to another wrapper. The
// back pointer is cleared only if it names this wrapper, so detaching a temporary one leaves the
// permanent link intact.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    if (object && object->wrapper == this) {
        object->wrapper = nullptr;
    }
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject || m_hObject->stock) {
        return FALSE;  // a DC's stock bitmap belongs to the DC
    }
    // Detaching first frees this wrapper for a new bitmap right away, even if the old one has to
    // wait in its DC.
    GdiObject* object = Detach();
    if (object->selectedIn) {
        // Still selected into a DC: it goes when the DC lets go of it.
        object->deletePending = true;
        return TRUE;
    }
    DestroyGdiObject(object);  // may destroy *this when this is a temporary wrapper
    return TRUE;
}

// The permanent wrapper has priority, so a caller gets back the same C++ object that attached the
// handle. Other handles get the temporary wrapper, which must not be kept longer than the object.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    if (!object) {
        return nullptr;
    }
    if (object->wrapper) {
        return object->wrapper;
    }
    return TempGdiWrapper(object);
}

// Fails if this wrapper already holds an object, which the caller has to delete or detach first.
// The new pixels are all zero.
BOOL CBitmap::CreateCompatibleBitmap(CDC* /*dc*/, int width, int height) {
    // Every surface of the layer is 32 bits per pixel, so the DC makes no difference.
    if (m_hObject) {
        return FALSE;
    }
    GdiObject* object = NewBitmap(width, height);
    if (!object) {
        return FALSE;
    }
    return Attach(object);
}

BOOL CBitmap::CreateBitmapIndirect(const BITMAP* description) {
    if (m_hObject || !description) {
        return FALSE;
    }
    GdiObject* object = NewBitmap(description->bmWidth, description->bmHeight);
    if (!object) {
        return FALSE;
    }
    // Initial bits are taken only in the layer's own format.
    const auto* bits = static_cast<const std::uint8_t*>(description->bmBits);
    // Bits in another depth, or with rows too short for four bytes per pixel, are passed over; the
    // call still succeeds and the bitmap stays zeroed.
    if (bits && description->bmBitsPixel == 32 &&
        description->bmWidthBytes >= 4 * description->bmWidth) {
        PixelBuffer& pixels = object->pixels;
        // Copies row by row because the caller's rows may be padded. With a width of 3 and 16
        // bytes per row, 12 bytes are taken and 4 skipped each time.
        for (int y = 0; y < pixels.height; ++y) {
            std::memcpy(&At(pixels, 0, y),
                        bits + static_cast<std::size_t>(y) *
                                   static_cast<std::size_t>(description->bmWidthBytes),
                        static_cast<std::size_t>(pixels.width) * 4);
        }
    }
    return Attach(object);
}

// A null out asks for the size needed, and a size that is too small yields 0 with nothing written.
// The description carries no pointer to the pixels; GetBitmapBits copies them out.
int CBitmap::GetObject(int size, void* out) const {
    if (!m_hObject || m_hObject->kind != GdiKind::Bitmap) {
        return 0;
    }
    if (!out) {
        return static_cast<int>(sizeof(BITMAP));
    }
    if (size < static_cast<int>(sizeof(BITMAP))) {
        return 0;
    }
    BITMAP description{};
    description.bmType = 0;
    description.bmWidth = m_hObject->pixels.width;
    description.bmHeight = m_hObject->pixels.height;
    description.bmWidthBytes = 4 * m_hObject->pixels.width;
    description.bmPlanes = 1;
    description.bmBitsPixel = 32;
    description.bmBits = nullptr;
    std::memcpy(out, &description, sizeof description);
    return static_cast<int>(sizeof(BITMAP));
}

int CBitmap::GetBitmap(BITMAP* out) const {
    return GetObject(static_cast<int>(sizeof(BITMAP)), out);
}

// Copies from the top row on, with no padding between rows, and returns the number of bytes
// copied. A count above width * height * 4 is cut to that size.
DWORD CBitmap::GetBitmapBits(DWORD count, void* bits) const {
    if (!m_hObject || !bits) {
        return 0;
    }
    const std::vector<std::uint32_t>& pixels = m_hObject->pixels.pixels;
    const std::size_t n = std::min<std::size_t>(count, pixels.size() * 4);
    if (n > 0) {
        std::memcpy(bits, pixels.data(), n);
    }
    return static_cast<DWORD>(n);
}

// Overwrites the pixels from the top row on. A smaller count leaves the remaining pixels as they
// were, and surplus bytes are ignored.
DWORD CBitmap::SetBitmapBits(DWORD count, const void* bits) {
    if (!m_hObject || !bits) {
        return 0;
    }
    std::vector<std::uint32_t>& pixels = m_hObject->pixels.pixels;
    const std::size_t n = std::min<std::size_t>(count, pixels.size() * 4);
    if (n > 0) {
        std::memcpy(pixels.data(), bits, n);
    }
    return static_cast<DWORD>(n);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    if (!bitmap) {
        return nullptr;
    }
    // The cast gives null both without a permanent wrapper and for one that is not a CBitmap;
    // either case falls through to the temporary wrapper.
    if (auto* own = dynamic_cast<CBitmap*>(bitmap->wrapper)) {
        return own;
    }
    return TempGdiWrapper(bitmap);
}

// The result points into the bitmap object itself, so it ends with the bitmap and shows later
// drawing.
const PixelBuffer* BitmapPixels(HBITMAP bitmap) {
    return bitmap ? &bitmap->pixels : nullptr;
}

// ---- Device contexts ----------------------------------------------------------------------

std::vector<DcTarget> DcTargets(DcObject* dc) {
    // Lists the surfaces that drawing on this DC has to reach. A memory DC has just its selected
    // bitmap, while a window DC has its whole target list. An empty list makes BitBlt and
    // StretchBlt succeed without drawing.
    if (!dc) {
        return {};
    }
    if (!dc->memory) {
        return dc->windowTargets;
    }
    if (!dc->selected) {
        return {};
    }
    DcTarget target;
    target.buffer = &dc->selected->pixels;
    target.clip = {0, 0, dc->selected->pixels.width, dc->selected->pixels.height};
    return {target};
}

void DestroyDcObject(DcObject* dc) {
    if (!dc) {
        return;
    }
    if (dc->wrapper) {
        dc->wrapper->m_hDC = nullptr;
        dc->wrapper = nullptr;
    }
    // The caller's bitmap outlives the DC and can be selected elsewhere. If DeleteObject was
    // called on it meanwhile, nothing else will free it, so that happens here.
    if (dc->selected && dc->selected != dc->stockBitmap.get()) {
        GdiObject* selected = dc->selected;
        selected->selectedIn = nullptr;
        if (selected->deletePending) {
            DestroyGdiObject(selected);
        }
    }
    dc->selected = nullptr;
    // The stock bitmap is freed together with dc, so its temporary wrapper, handed out by an
    // earlier SelectObject, has to go first.
    if (dc->stockBitmap) {
        DropTempGdiWrapper(dc->stockBitmap.get());
    }
    DropTempDcWrapper(dc);
    delete dc;
}

CDC::CDC() = default;

CDC::~CDC() {
    DeleteDC();
}

// Works like the lookup for drawing objects: the permanent wrapper if there is one, otherwise a
// temporary one that DestroyDcObject removes with the DC.
CDC* CDC::FromHandle(HDC dc) {
    if (!dc) {
        return nullptr;
    }
    if (dc->wrapper) {
        return dc->wrapper;
    }
    auto& slot = TempDcWrappers()[dc];
    if (!slot) {
        slot = std::make_unique<CDC>();
    }
    slot->m_hDC = dc;  // a temporary wrapper never owns its DC
    return slot.get();
}

// Replaces any DC this wrapper held. The new memory DC starts with a 1 by 1 stock bitmap selected,
// so the first SelectObject has something to return, and selecting that back releases the caller's
// bitmap.
BOOL CDC::CreateCompatibleDC(CDC* /*dc*/) {
    DeleteDC();
    auto* dc = new DcObject;
    dc->memory = true;
    dc->stockBitmap = std::make_unique<GdiObject>();
    dc->stockBitmap->stock = true;
    dc->stockBitmap->pixels.width = 1;
    dc->stockBitmap->pixels.height = 1;
    dc->stockBitmap->pixels.pixels.assign(1, 0);
    dc->stockBitmap->selectedIn = dc;
    dc->selected = dc->stockBitmap.get();
    dc->wrapper = this;
    m_hDC = dc;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) {
        return FALSE;
    }
    DcObject* dc = m_hDC;
    // Cleared before the call because DestroyDcObject can destroy this very wrapper, after which
    // no member may be touched.
    m_hDC = nullptr;
    DestroyDcObject(dc);  // may destroy *this when this is a temporary wrapper
    return TRUE;
}

CGdiObject* CDC::SelectObject(CBitmap* bitmap) {
    return SelectObject(static_cast<CGdiObject*>(bitmap));
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    if (!object) {
        return nullptr;
    }
    return SelectBitmap(m_hDC, object->m_hObject);
}

// Copies a block pixel for pixel and supports only SRCCOPY. A source without a readable surface
// gives FALSE, whereas a block that is empty or lies wholly outside the clip gives TRUE with
// nothing drawn.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    if (!m_hDC || rop != SRCCOPY || !source) {
        return FALSE;
    }
    const PixelBuffer* from = nullptr;
    POINT fromOrigin{0, 0};
    Box fromClip;
    if (!ReadSurface(source->m_hDC, from, fromOrigin, fromClip)) {
        return FALSE;
    }
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    // Everything below is in the block's own coordinates: (0, 0) is its top-left pixel.
    const std::int64_t sx = std::int64_t{xSrc} + fromOrigin.x;
    const std::int64_t sy = std::int64_t{ySrc} + fromOrigin.y;
    // Limits the block to pixels the source really has. With xSrc -2, width 10 and a source 5
    // pixels wide, columns 2 to 6 of the block remain, and the destination keeps its old pixels in
    // the others.
    const Box valid = fromClip.Offset(-sx, -sy).Intersect({0, 0, width, height});
    if (valid.Empty()) {
        return TRUE;
    }
    // A DC copying onto its own surface reads from a snapshot, so overlaps copy correctly.
    const std::vector<DcTarget> targets = DcTargets(m_hDC);
    std::vector<std::uint32_t> snapshot;
    // Sharing a buffer is enough to take the snapshot, even if the two areas do not touch. All
    // targets then read from it, so drawing on one cannot alter what the next receives.
    const bool overlapping = std::any_of(targets.begin(), targets.end(),
                                         [&](const DcTarget& t) { return t.buffer == from; });
    const std::int64_t validWidth = valid.right - valid.left;
    if (overlapping) {
        snapshot.reserve(static_cast<std::size_t>(validWidth * (valid.bottom - valid.top)));
        for (std::int64_t v = valid.top; v < valid.bottom; ++v) {
            const std::uint32_t* row = &At(*from, sx + valid.left, sy + v);
            snapshot.insert(snapshot.end(), row, row + validWidth);
        }
    }
    for (const DcTarget& target : targets) {
        if (!target.buffer) {
            continue;
        }
        const std::int64_t dx = std::int64_t{x} + target.origin.x;
        const std::int64_t dy = std::int64_t{y} + target.origin.y;
        // Brings the target's clip into block coordinates, where it can be intersected with the
        // readable part.
        const Box part = ClipOf(target).Offset(-dx, -dy).Intersect(valid);
        if (part.Empty()) {
            continue;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(part.right - part.left) * 4;
        for (std::int64_t v = part.top; v < part.bottom; ++v) {
            // The snapshot holds only the valid area, packed row after row, so its index counts
            // from valid.top and valid.left. The direct path adds the source offset instead.
            const std::uint32_t* in =
                overlapping ? &snapshot[static_cast<std::size_t>((v - valid.top) * validWidth +
                                                                 (part.left - valid.left))]
                            : &At(*from, sx + part.left, sy + v);
            std::memcpy(&At(*target.buffer, dx + part.left, dy + v), in, rowBytes);
        }
        Flush(target, part.Offset(dx, dy));
    }
    return TRUE;
}

// Scales by picking one source pixel for each destination pixel, without blending. Unlike BitBlt,
// it returns FALSE for sizes of zero or less, so it cannot mirror an image.
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                     int srcWidth, int srcHeight, DWORD rop) {
    if (!m_hDC || rop != SRCCOPY || !source || width <= 0 || height <= 0 || srcWidth <= 0 ||
        srcHeight <= 0) {
        return FALSE;
    }
    const PixelBuffer* from = nullptr;
    POINT fromOrigin{0, 0};
    Box fromClip;
    if (!ReadSurface(source->m_hDC, from, fromOrigin, fromClip)) {
        return FALSE;
    }
    // The source coordinate, in the source buffer, of destination step i of n over a span of
    // `span` source pixels from `start`.
    const auto sample = [](std::int64_t i, std::int64_t n, std::int64_t start, std::int64_t span) {
        // Samples at the middle of each destination step. Shrinking 4 pixels to 2 picks offsets 1
        // and 3; stretching 2 to 4 picks 0, 0, 1, 1.
        return start + (2 * i + 1) * span / (2 * n);
    };
    const std::int64_t sx0 = std::int64_t{xSrc} + fromOrigin.x;
    const std::int64_t sy0 = std::int64_t{ySrc} + fromOrigin.y;
    const std::vector<DcTarget> targets = DcTargets(m_hDC);
    // A DC scaling its own surface onto itself reads from a copy.
    PixelBuffer copy;
    if (std::any_of(targets.begin(), targets.end(),
                    [&](const DcTarget& t) { return t.buffer == from; })) {
        // The copy has the same size and layout, so fromClip and the source offsets remain valid
        // for it.
        copy = *from;
        from = &copy;
    }
    std::vector<std::int64_t> columns;
    for (const DcTarget& target : targets) {
        if (!target.buffer) {
            continue;
        }
        const std::int64_t dx = std::int64_t{x} + target.origin.x;
        const std::int64_t dy = std::int64_t{y} + target.origin.y;
        const Box part = Box{dx, dy, dx + width, dy + height}.Intersect(ClipOf(target));
        if (part.Empty()) {
            continue;
        }
        columns.resize(static_cast<std::size_t>(part.right - part.left));
        for (std::int64_t u = part.left; u < part.right; ++u) {
            // The source column depends only on u, so it is worked out once per target and reused
            // for all rows. Subtracting dx keeps the scale tied to the full width even when the
            // left side is clipped away.
            columns[static_cast<std::size_t>(u - part.left)] = sample(u - dx, width, sx0, srcWidth);
        }
        for (std::int64_t v = part.top; v < part.bottom; ++v) {
            const std::int64_t sy = sample(v - dy, height, sy0, srcHeight);
            // Rows and columns that fall outside the source leave the destination pixels
            // unchanged.
            if (sy < fromClip.top || sy >= fromClip.bottom) {
                continue;
            }
            const std::uint32_t* in = &from->pixels[static_cast<std::size_t>(sy * from->width)];
            std::uint32_t* out = &At(*target.buffer, part.left, v);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const std::int64_t sx = columns[i];
                if (sx >= fromClip.left && sx < fromClip.right) {
                    out[i] = in[sx];
                }
            }
        }
        Flush(target, part);
    }
    return TRUE;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    FillBox(m_hDC, {x, y, std::int64_t{x} + cx, std::int64_t{y} + cy}, color);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    if (rect) {
        FillBox(m_hDC, BoxOf(*rect), color);
    }
}

// Sets the point where the next LineTo starts and returns the previous one, in DC coordinates.
POINT CDC::MoveTo(int x, int y) {
    if (!m_hDC) {
        return {0, 0};
    }
    const POINT previous = m_hDC->pen;
    m_hDC->pen = {x, y};
    return previous;
}

// Draws in black whatever the text colour is. The end point is not drawn but becomes the new pen
// position, so a following LineTo draws it as its first pixel, and the last point of a chain stays
// blank.
BOOL CDC::LineTo(int x, int y) {
    if (!m_hDC) {
        return FALSE;
    }
    const POINT to{x, y};
    PlotPoints(m_hDC, LinePoints(m_hDC->pen, to), PixelFromColor(RGB(0, 0, 0)));
    m_hDC->pen = to;
    return TRUE;
}

// Returns the colour it replaces, so that a caller can put it back later.
COLORREF CDC::SetTextColor(COLORREF color) {
    if (!m_hDC) {
        return kInvalidColor;
    }
    return std::exchange(m_hDC->textColor, color & kColorBits);
}

COLORREF CDC::SetBkColor(COLORREF color) {
    if (!m_hDC) {
        return kInvalidColor;
    }
    return std::exchange(m_hDC->bkColor, color & kColorBits);
}

// A mode other than OPAQUE or TRANSPARENT is refused with 0 and the current one stays; otherwise
// the previous mode is returned.
int CDC::SetBkMode(int mode) {
    if (!m_hDC || (mode != OPAQUE && mode != TRANSPARENT)) {
        return 0;
    }
    return std::exchange(m_hDC->bkMode, mode);
}

// Reports the whole bitmap for a memory DC and the stored clip for a window DC. If neither is
// available, the result is ERROR with an all-zero rectangle. A null rect is allowed when only the
// kind of region matters.
int CDC::GetClipBox(RECT* rect) const {
    RECT box{0, 0, 0, 0};
    int result = ERROR;
    if (m_hDC && m_hDC->memory && m_hDC->selected) {
        const PixelBuffer& pixels = m_hDC->selected->pixels;
        box = {0, 0, pixels.width, pixels.height};
        result = BoxOf(box).Empty() ? NULLREGION : SIMPLEREGION;
    } else if (m_hDC && !m_hDC->memory && m_hDC->windowClipValid) {
        box = m_hDC->windowClip;
        if (BoxOf(box).Empty()) {
            // An empty clip may still carry odd coordinates, so callers get a plain zero rectangle
            // instead.
            box = {0, 0, 0, 0};
            result = NULLREGION;
        } else {
            result = SIMPLEREGION;
        }
    }
    if (rect) {
        *rect = box;
    }
    return result;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (!m_hDC || !icon) {
        return FALSE;
    }
    const PixelBuffer& image = icon->pixels;
    // Only a real icon uses the bits outside kColorBits as a transparency mark; for other objects
    // they are masked off and the pixel is drawn.
    const bool transparency = icon->kind == GdiKind::Icon;
    DrawOnTargets(m_hDC, [&](const DcTarget& target, PixelBuffer& buffer, const Box& clip,
                             Box& changed, bool& any) {
        const std::int64_t dx = std::int64_t{x} + target.origin.x;
        const std::int64_t dy = std::int64_t{y} + target.origin.y;
        // Clipping the image's bounds first keeps u - dx and v - dy inside the image for the whole
        // loop.
        const Box dest = BoundsOf(image).Offset(dx, dy).Intersect(clip);
        for (std::int64_t v = dest.top; v < dest.bottom; ++v) {
            for (std::int64_t u = dest.left; u < dest.right; ++u) {
                const std::uint32_t pixel = At(image, u - dx, v - dy);
                if (transparency && (pixel & ~kColorBits) != 0) {
                    continue;
                }
                At(buffer, u, v) = pixel & kColorBits;
            }
        }
        Grow(changed, any, dest);
    });
    return TRUE;
}

// Reads through the same path as BitBlt's source, so a window DC answers from its first target. A
// point outside the clip gives kInvalidColor, even if the buffer has a pixel there.
COLORREF CDC::GetPixel(int x, int y) const {
    const PixelBuffer* buffer = nullptr;
    POINT origin{0, 0};
    Box clip;
    if (!ReadSurface(m_hDC, buffer, origin, clip)) {
        return kInvalidColor;
    }
    const std::int64_t px = std::int64_t{x} + origin.x;
    const std::int64_t py = std::int64_t{y} + origin.y;
    if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) {
        return kInvalidColor;
    }
    return ColorFromPixel(At(*buffer, px, py) & kColorBits);
}
