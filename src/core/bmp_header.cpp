// Reading a BMP file's two headers into named fields, and the checks that every reader shares.
#include "core/bmp_header.h"

#include <climits>

namespace {

// The layout of an information header of infoSize bytes; false for a size of no layout.
bool LayoutOfSize(std::uint32_t infoSize, BmpLayout& layout) {
    // The size alone identifies the layout. Refusing all others also bounds infoSize to 12-124,
    // which ReadBmpHeaders relies on when it reads into its fixed buffer.
    switch (infoSize) {
        case kBmpInfoHeaderSize:
        case kBmpV2HeaderSize:
        case kBmpV3HeaderSize:
        case kBmpV4HeaderSize:
        case kBmpV5HeaderSize:
            layout = BmpLayout::Windows;
            return true;
        case kBmpCoreHeaderSize:
            layout = BmpLayout::Os2Core;
            return true;
        case kBmpOs2ShortHeaderSize:
        case kBmpOs2HeaderSize:
            layout = BmpLayout::Os2;
            return true;
        default:
            return false;
    }
}

}  // namespace

BmpReadError ReadBmpHeaders(ByteSource& source, BmpHeaders& out) {
    namespace file = bmp_file_field;
    namespace info = bmp_info_field;

    unsigned char fileHeader[kBmpFileHeaderSize];
    const std::size_t got = source.Read(fileHeader, sizeof fileHeader);
    if (got < 2 && source.Failed()) {
        return BmpReadError::CannotOpen;  // a folder, or a device that cannot be read
    }
    // The signature is judged before the length, so a one-byte file is NotBitmap while a file that
    // starts with "BM" and stops early is Truncated.
    if (got < 2 || Le16(fileHeader + file::kType) != kBmpSignature) {
        return BmpReadError::NotBitmap;
    }
    if (got < sizeof fileHeader) {
        return BmpReadError::Truncated;
    }

    // Sized for the largest header. The first 4 bytes hold the header's own size, which tells how
    // much more to read.
    unsigned char bih[kBmpV5HeaderSize];
    if (source.Read(bih, 4) != 4) {
        return BmpReadError::Truncated;
    }
    BmpHeaders h;
    h.offBits = Le32(fileHeader + file::kOffBits);
    h.infoSize = Le32(bih + info::kSize);
    if (!LayoutOfSize(h.infoSize, h.layout)) {
        return BmpReadError::BadHeader;
    }
    // infoSize is at least 12 here, so the subtraction cannot wrap, and at most 124, so the rest
    // fits in bih.
    if (source.Read(bih + 4, h.infoSize - 4) != h.infoSize - 4) {
        return BmpReadError::Truncated;
    }

    if (h.layout == BmpLayout::Os2Core) {
        // These fields are unsigned 16-bit values, so a height from this layout is not negative
        // and its rows run bottom-up.
        h.width = Le16(bih + info::kCoreWidth);
        h.height = Le16(bih + info::kCoreHeight);
        h.planes = Le16(bih + info::kCorePlanes);
        h.bitCount = Le16(bih + info::kCoreBitCount);
    } else {
        // The cast restores the sign: 0xFFFFFF9C becomes -100, which as a height means 100 rows,
        // top one first.
        h.width = static_cast<std::int32_t>(Le32(bih + info::kWidth));
        h.height = static_cast<std::int32_t>(Le32(bih + info::kHeight));
        h.planes = Le16(bih + info::kPlanes);
        h.bitCount = Le16(bih + info::kBitCount);
        // A field is read only if the header reaches its end. A 16-byte header stops before
        // compression, which then stays 0 (kBiRgb); the bytes of bih beyond it were not filled.
        if (h.infoSize >= info::kCompression + 4) {
            h.compression = Le32(bih + info::kCompression);
        }
        if (h.infoSize >= info::kClrUsed + 4) {
            h.clrUsed = Le32(bih + info::kClrUsed);
        }
    }
    // The layout test matters because the 64-byte OS/2 header is also longer than 52 bytes but is
    // not a Windows header with masks at these offsets.
    if (h.layout == BmpLayout::Windows && h.infoSize >= kBmpV2HeaderSize) {
        h.masks[0] = Le32(bih + info::kRedMask);
        h.masks[1] = Le32(bih + info::kGreenMask);
        h.masks[2] = Le32(bih + info::kBlueMask);
        if (h.infoSize >= kBmpV3HeaderSize) {
            h.masks[3] = Le32(bih + info::kAlphaMask);
        }
    }
    // Assigned only here, so out is untouched on any error.
    out = h;
    return BmpReadError::None;
}

BmpReadError CheckBmpSize(const BmpHeaders& headers, bool formatRead, BmpSize& size) {
    // INT_MIN is refused because its magnitude does not fit in 32 bits.
    if (headers.planes != 1 || headers.width <= 0 || headers.height == 0 ||
        headers.height == INT_MIN) {
        return BmpReadError::BadHeader;
    }
    if (!formatRead) {
        return BmpReadError::Unsupported;
    }
    const bool topDown = headers.height < 0;
    const std::int64_t w = headers.width;
    const std::int64_t h = topDown ? -std::int64_t{headers.height} : std::int64_t{headers.height};
    // Both limits are needed: 10000 x 7000 passes the side limit, but its 70,000,000 pixels exceed
    // the cap of 67,108,864. The product is taken in 64 bits, so it cannot overflow.
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
        return BmpReadError::TooLarge;
    }
    size = BmpSize{w, h, topDown};
    return BmpReadError::None;
}
