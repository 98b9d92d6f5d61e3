// BMP files of 1, 4, 8, 16, 24 and 32 bits a pixel, with Windows and OS/2 headers. Uncompressed
// 24-bit files with a Windows header go through the core's reader, so that they are read and
// refused exactly as the program always has; every other kind passes the same header checks
// before a single pixel is allocated.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "core/bmp_header.h"
#include "imageio/decoders.h"

namespace imageio_detail {
namespace {

// Gives back bytes already taken from a source before reading on from it.
class ReplaySource : public ByteSource {
public:
    ReplaySource(const unsigned char* bytes, std::size_t size, ByteSource& rest)
        : bytes_(bytes), size_(size), rest_(rest) {}

    std::size_t Read(void* buffer, std::size_t size) override {
        const std::size_t replayed = std::min(size, size_ - position_);
        if (replayed > 0) {
            std::memcpy(buffer, bytes_ + position_, replayed);
            position_ += replayed;
        }
        if (replayed == size) {
            return size;
        }
        return replayed +
               rest_.Read(static_cast<unsigned char*>(buffer) + replayed, size - replayed);
    }
    bool Skip(std::uint64_t count) override {
        const std::size_t replayed =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
        position_ += replayed;
        return replayed == count || rest_.Skip(count - replayed);
    }
    bool Failed() const override { return rest_.Failed(); }
    std::int64_t Length() const override { return rest_.Length(); }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    ByteSource& rest_;
};

// Reads from a source and keeps a copy of the headers' bytes, so that they can be given back.
class HeaderTape : public ByteSource {
public:
    explicit HeaderTape(ByteSource& source) : source_(source) {}

    std::size_t Read(void* buffer, std::size_t size) override {
        const std::size_t got = source_.Read(buffer, size);
        const std::size_t kept = std::min(got, sizeof bytes_ - size_);
        std::memcpy(bytes_ + size_, buffer, kept);
        size_ += kept;
        return got;
    }
    bool Failed() const override { return source_.Failed(); }
    std::int64_t Length() const override { return source_.Length(); }

    const unsigned char* Bytes() const { return bytes_; }
    std::size_t Size() const { return size_; }

private:
    ByteSource& source_;
    unsigned char bytes_[kBmpFileHeaderSize + kBmpV5HeaderSize];
    std::size_t size_ = 0;
};

// One colour channel of a pixel word: where its bits lie and how to widen them to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;  // the largest value of the channel's bits

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Contiguous bits, at least one.
    bool Valid() const { return mask != 0 && (max & (max + 1)) == 0; }
    std::uint32_t Value(std::uint32_t pixel) const {
        const std::uint64_t v = (pixel & mask) >> shift;
        return max == 255 ? static_cast<std::uint32_t>(v)
                          : static_cast<std::uint32_t>((v * 255 * 2 + max) / (2 * max));
    }
};

// How a file's pixels are stored.
enum class PixelKind { Palette, Direct16, Direct24, Direct32 };

// Everything the headers and masks say about reading the pixels.
struct BmpFormat {
    BmpHeaders headers;
    BmpSize size;
    PixelKind kind = PixelKind::Palette;
    Channel red, green, blue, alpha;  // the direct kinds
    std::int64_t maskBytes = 0;       // masks stored after a 40-byte header
    std::int64_t colours = 0;         // colour table entries that the header declares
    std::int64_t stride = 0;          // one row in the file, padding included
    std::int64_t rowBytes = 0;        // one row without its padding

    std::int64_t PaletteAt() const { return headers.HeadersEnd() + maskBytes; }
    // Entries past 2^bits can never be named.
    std::int64_t NamedColours() const {
        return std::min<std::int64_t>(colours, std::int64_t{1} << headers.bitCount);
    }
};

// The refusal of a compression that no reader here takes, or an empty refusal for one it does.
ImageError UnsupportedCompression(const BmpHeaders& headers) {
    const std::uint32_t compression = headers.compression;
    if (headers.layout != BmpLayout::Windows) {
        // OS/2 2.x numbers them its own way: 3 is Huffman coding, 4 is 24-bit RLE.
        switch (compression) {
            case kBiRgb:
                return {};
            case 1:
            case 2:
            case 4:
                return UnsupportedBmp(BmpFeature::RleCompression);
            case 3:
                return UnsupportedBmp(BmpFeature::HuffmanCompression);
            default:
                return UnsupportedBmp(BmpFeature::OtherCompression, compression);
        }
    }
    switch (compression) {
        case kBiRgb:
        case kBiBitfields:
        case kBiAlphaBitfields:
            return {};
        case kBiRle8:
        case kBiRle4:
            return UnsupportedBmp(BmpFeature::RleCompression);
        case kBiJpeg:
            return UnsupportedBmp(BmpFeature::JpegCompression);
        case kBiPng:
            return UnsupportedBmp(BmpFeature::PngCompression);
        default:
            return UnsupportedBmp(BmpFeature::OtherCompression, compression);
    }
}

// The refusal of a header that names a kind this reader does not read.
ImageError UnsupportedKind(const BmpHeaders& headers) {
    if (ImageError error = UnsupportedCompression(headers); !error.ok()) {
        return error;
    }
    const std::uint16_t b = headers.bitCount;
    if (headers.compression != kBiRgb && (b == 1 || b == 4 || b == 8 || b == 24)) {
        return UnsupportedBmp(BmpFeature::MasksWithDepth, b);
    }
    if (headers.layout != BmpLayout::Windows && (b == 16 || b == 32)) {
        return UnsupportedBmp(BmpFeature::Os2Depth, b);
    }
    return UnsupportedBmp(BmpFeature::Depth, b);
}

// A refusal of the core's header checks or reader; data that ends early is a failed read when
// the source reports one.
ImageError CoreRefusal(BmpReadError error, const ByteSource& source) {
    return error == BmpReadError::Truncated && source.Failed() ? ShortRead(source) : Refusal(error);
}

// Reads both headers; the source is then at the first byte after them.
ImageError ReadHeaders(ByteSource& source, BmpHeaders& headers) {
    const BmpReadError error = ReadBmpHeaders(source, headers);
    if (error == BmpReadError::None) {
        return {};
    }
    return CoreRefusal(error, source);
}

// Tells from the headers how the pixels are stored, and checks the picture's size.
ImageError ChooseKind(const BmpHeaders& headers, BmpFormat& format) {
    const std::uint16_t bits = headers.bitCount;
    const std::uint32_t compression = headers.compression;
    const bool rgb = compression == kBiRgb;
    const bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
    bool read = true;
    if ((bits == 1 || bits == 4 || bits == 8) && rgb) {
        format.kind = PixelKind::Palette;
    } else if (bits == 24 && rgb) {
        format.kind = PixelKind::Direct24;
    } else if (headers.layout == BmpLayout::Windows && bits == 16 && (rgb || masked)) {
        format.kind = PixelKind::Direct16;
    } else if (headers.layout == BmpLayout::Windows && bits == 32 && (rgb || masked)) {
        format.kind = PixelKind::Direct32;
    } else {
        read = false;
    }
    format.headers = headers;
    switch (CheckBmpSize(headers, read, format.size)) {
        case BmpReadError::None:
            break;
        case BmpReadError::Unsupported:
            return UnsupportedKind(headers);
        case BmpReadError::TooLarge:
            return Refusal(BmpReadError::TooLarge);
        default:
            return Refusal(BmpReadError::BadHeader);
    }
    format.stride = BmpStride(bits, format.size.width);
    format.rowBytes = BmpRowBytes(bits, format.size.width);
    if (format.kind == PixelKind::Palette) {
        format.colours = headers.clrUsed != 0 ? headers.clrUsed : std::int64_t{1} << bits;
    }
    return {};
}

// The channels of a direct kind: the masks that follow a 40-byte header or lie in a longer one,
// else the kind's fixed ones (5-5-5 for 16 bits, a byte each for 32). Reads any masks after the
// header from source.
ImageError ReadMasks(ByteSource& source, BmpFormat& format) {
    const BmpHeaders& headers = format.headers;
    if (format.kind == PixelKind::Direct16) {
        format.red = Channel(0x7C00);
        format.green = Channel(0x03E0);
        format.blue = Channel(0x001F);
    } else {
        format.red = Channel(0x00FF0000);
        format.green = Channel(0x0000FF00);
        format.blue = Channel(0x000000FF);
    }
    const std::uint32_t compression = headers.compression;
    if (compression != kBiBitfields && compression != kBiAlphaBitfields) {
        return {};
    }
    std::array<std::uint32_t, 4> masks = headers.masks;
    if (headers.infoSize == kBmpInfoHeaderSize) {
        format.maskBytes = compression == kBiAlphaBitfields ? 16 : 12;
        unsigned char bytes[kBmpMaxMaskBytes] = {};
        const std::size_t want = static_cast<std::size_t>(format.maskBytes);
        if (source.Read(bytes, want) != want) {
            return ShortRead(source);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            masks[i] = Le32(bytes + 4 * i);
        }
    } else if (compression == kBiAlphaBitfields && headers.infoSize < kBmpV3HeaderSize) {
        return Refusal(ImageErrorCode::BadMasks);
    }
    format.red = Channel(masks[0]);
    format.green = Channel(masks[1]);
    format.blue = Channel(masks[2]);
    format.alpha = Channel(masks[3]);
    const Channel* all[] = {&format.red, &format.green, &format.blue, &format.alpha};
    // The masks must lie within a pixel's bits, each be contiguous and none overlap another.
    const std::uint64_t pixelBits = (std::uint64_t{1} << headers.bitCount) - 1;
    bool valid = format.red.Valid() && format.green.Valid() && format.blue.Valid() &&
                 (format.alpha.mask == 0 || format.alpha.Valid());
    for (int i = 0; i < 4 && valid; ++i) {
        valid = (all[i]->mask & ~pixelBits) == 0;
        for (int j = i + 1; j < 4 && valid; ++j) {
            valid = (all[i]->mask & all[j]->mask) == 0;
        }
    }
    return valid ? ImageError{} : Refusal(ImageErrorCode::BadMasks);
}

// Checks where the colour table and the pixels lie against the file's length, when known.
ImageError CheckPlaces(const BmpFormat& format, std::int64_t length) {
    const std::int64_t offBits = format.headers.offBits;
    if (offBits < format.PaletteAt() || (length >= 0 && offBits > length)) {
        return Refusal(BmpReadError::BadOffset);
    }
    // The colour table lies between the headers and the pixels.
    if (format.PaletteAt() + format.headers.PaletteEntrySize() * format.colours > offBits) {
        return Refusal(ImageErrorCode::BadPalette);
    }
    // Every pixel byte must be present; only the padding after the last row may be missing.
    if (length >= 0 &&
        offBits + format.stride * (format.size.height - 1) + format.rowBytes > length) {
        return Refusal(BmpReadError::Truncated);
    }
    return {};
}

// Reads the colour table into table and passes over what lies between it and the pixels.
ImageError ReadPalette(ByteSource& source, const BmpFormat& format, COLORREF (&table)[256]) {
    const std::int64_t named = format.NamedColours();
    const std::int64_t entrySize = format.headers.PaletteEntrySize();
    if (named > 0) {
        unsigned char entries[4 * 256];
        const std::size_t want = static_cast<std::size_t>(entrySize * named);
        if (source.Read(entries, want) != want) {
            return ShortRead(source);
        }
        for (std::int64_t i = 0; i < named; ++i) {
            const unsigned char* entry = entries + entrySize * i;
            table[i] = PackColor(entry[2], entry[1], entry[0]);
        }
    }
    const std::int64_t rest = format.headers.offBits - format.PaletteAt() - entrySize * named;
    if (!source.Skip(static_cast<std::uint64_t>(rest))) {
        return ShortRead(source);
    }
    return {};
}

// Turns one row of palette indices into pixels; false when an index lies beyond the table.
bool PaletteRow(const BmpFormat& format, const COLORREF* table, const unsigned char* in,
                COLORREF* out) {
    const unsigned bits = format.headers.bitCount;
    const unsigned perByte = 8 / bits;
    const unsigned valueMask = (1u << bits) - 1;
    for (std::int64_t x = 0; x < format.size.width; ++x) {
        const unsigned byte = in[static_cast<std::size_t>(x / perByte)];
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % perByte));
        const unsigned index = (byte >> shift) & valueMask;
        if (index >= format.colours) {
            return false;
        }
        out[x] = table[index];
    }
    return true;
}

// Turns one row of 16- or 32-bit words into pixels, giving image their alpha when the format
// has an alpha mask; anyAlpha becomes true at a pixel of nonzero alpha.
void MaskedRow(const BmpFormat& format, const unsigned char* in, std::int64_t y, Image& image,
               bool& anyAlpha) {
    const bool sixteen = format.kind == PixelKind::Direct16;
    const std::int64_t w = format.size.width;
    COLORREF* out = image.pixels.data() + y * w;
    for (std::int64_t x = 0; x < w; ++x, in += sixteen ? 2 : 4) {
        const std::uint32_t v = sixteen ? Le16(in) : Le32(in);
        out[x] = PackColor(static_cast<int>(format.red.Value(v)),
                           static_cast<int>(format.green.Value(v)),
                           static_cast<int>(format.blue.Value(v)));
        if (format.alpha.mask != 0) {
            const std::uint32_t a = format.alpha.Value(v);
            const bool clear = (v & format.alpha.mask) == 0;
            SetAlpha(image, static_cast<std::size_t>(y * w + x),
                     static_cast<std::uint8_t>(clear ? 0 : std::max(1u, a)));
            anyAlpha = anyAlpha || !clear;
        }
    }
}

// Reads every row into out, which changes only when all of them were read.
ImageError ReadRows(ByteSource& source, const BmpFormat& format, const COLORREF* table,
                    Image* out) {
    const std::int64_t w = format.size.width;
    const std::int64_t h = format.size.height;
    Image image;
    image.pixels.resize(static_cast<std::size_t>(w * h));
    image.width = static_cast<std::int32_t>(w);
    image.height = static_cast<std::int32_t>(h);
    std::vector<unsigned char> row(static_cast<std::size_t>(format.stride));
    bool anyAlpha = false;
    for (std::int64_t i = 0; i < h; ++i) {
        const std::size_t want =
            static_cast<std::size_t>(i + 1 < h ? format.stride : format.rowBytes);
        if (source.Read(row.data(), want) != want) {
            return ShortRead(source);
        }
        const std::int64_t y = format.size.topDown ? i : h - 1 - i;
        COLORREF* pixels = image.pixels.data() + y * w;
        switch (format.kind) {
            case PixelKind::Palette:
                if (!PaletteRow(format, table, row.data(), pixels)) {
                    return Refusal(ImageErrorCode::PaletteIndex);
                }
                break;
            case PixelKind::Direct24:
                for (std::int64_t x = 0; x < w; ++x) {
                    const unsigned char* in = row.data() + 3 * x;
                    pixels[x] = PackColor(in[2], in[1], in[0]);
                }
                break;
            case PixelKind::Direct16:
            case PixelKind::Direct32:
                MaskedRow(format, row.data(), y, image, anyAlpha);
                break;
        }
    }
    // Many programs declare an alpha mask and leave it zero: a picture with no pixel of nonzero
    // alpha is taken as one without alpha, every pixel covered.
    if (!anyAlpha) {
        image.cover.clear();
        image.cover.shrink_to_fit();
    }
    *out = std::move(image);
    return {};
}

// Reads an uncompressed 24-bit file with a Windows header through the core's reader, from the
// bytes already read on.
ImageError ReadThroughCore(const HeaderTape& tape, ByteSource& source, Image* out) {
    ReplaySource replay(tape.Bytes(), tape.Size(), source);
    Picture picture;
    const BmpReadError error = ReadBmp24(replay, picture);
    if (error != BmpReadError::None) {
        return CoreRefusal(error, source);
    }
    out->width = picture.width;
    out->height = picture.height;
    out->pixels = std::move(picture.pixels);
    out->cover.clear();
    return {};
}

}  // namespace

ImageError DecodeBmp(ByteSource& source, const unsigned char* prefix, std::size_t prefixSize,
                     ImageInfo* info, Image* out) {
    ReplaySource file(prefix, prefixSize, source);
    HeaderTape tape(file);
    BmpHeaders headers;
    if (ImageError error = ReadHeaders(tape, headers); !error.ok()) {
        return error;
    }
    if (headers.layout == BmpLayout::Windows && headers.bitCount == 24 &&
        headers.compression == kBiRgb && out != nullptr) {
        return ReadThroughCore(tape, source, out);
    }
    BmpFormat format;
    if (ImageError error = ChooseKind(headers, format); !error.ok()) {
        return error;
    }
    if (format.kind == PixelKind::Direct16 || format.kind == PixelKind::Direct32) {
        if (ImageError error = ReadMasks(file, format); !error.ok()) {
            return error;
        }
    }
    if (ImageError error = CheckPlaces(format, source.Length()); !error.ok()) {
        return error;
    }
    if (out == nullptr) {
        info->format = ImageFormat::Bmp;
        info->width = static_cast<std::int32_t>(format.size.width);
        info->height = static_cast<std::int32_t>(format.size.height);
        return {};
    }
    COLORREF table[256] = {};
    if (ImageError error = ReadPalette(file, format, table); !error.ok()) {
        return error;
    }
    return ReadRows(file, format, table, out);
}

}  // namespace imageio_detail
