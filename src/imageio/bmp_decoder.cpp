// BMP files of 1, 4, 8, 24 and 32 bits a pixel. Uncompressed 24-bit files go through the core's
// reader, so that they are read and refused exactly as the program always has; the other depths
// pass the same header checks before a single pixel is allocated.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "core/bmp_header.h"
#include "imageio/decoders.h"

namespace imageio_detail {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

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

// One colour channel of a 32-bit pixel: where its bits lie and how to widen them to 8 bits.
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

std::string Describe(std::uint32_t value) {
    return std::to_string(value);
}

// The refusal of a header that names a kind this reader does not read.
ImageError UnsupportedKind(std::uint16_t bitCount, std::uint32_t compression) {
    switch (compression) {
        case kBiRle8:
        case kBiRle4:
            return Refusal(ImageErrorCode::Unsupported, "RLE compression", "RLE圧縮");
        case kBiJpeg:
            return Refusal(ImageErrorCode::Unsupported, "JPEG compression", "JPEG圧縮");
        case kBiPng:
            return Refusal(ImageErrorCode::Unsupported, "PNG compression", "PNG圧縮");
        case kBiRgb:
        case kBiBitfields:
        case kBiAlphaBitfields:
            break;
        default:
            return Refusal(ImageErrorCode::Unsupported, "compression " + Describe(compression),
                           "圧縮形式 " + Describe(compression));
    }
    if (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24) {
        return Refusal(ImageErrorCode::Unsupported,
                       "colour masks with " + Describe(bitCount) + " bits per pixel",
                       Describe(bitCount) + "ビットのビットマスク形式");
    }
    return Refusal(ImageErrorCode::Unsupported, Describe(bitCount) + " bits per pixel",
                   Describe(bitCount) + "ビット");
}

}  // namespace

ImageError DecodeBmp(ByteSource& source, const unsigned char* prefix, std::size_t prefixSize,
                     ImageInfo* info, Image* out) {
    // The file header, the largest information header and up to four masks after it.
    unsigned char head[kBmpFileHeaderSize + 124 + 16];
    std::size_t have = std::min(prefixSize, sizeof head);
    std::memcpy(head, prefix, have);
    const auto fill = [&](std::size_t upTo) {
        if (have < upTo) {
            have += source.Read(head + have, upTo - have);
        }
        return have >= upTo;
    };

    if (!fill(kBmpFileHeaderSize + 4)) {
        return ShortRead(source);
    }
    const std::int64_t offBits = Le32(head + 10);
    const std::uint32_t infoSize = Le32(head + 14);
    switch (CheckBmpInfoSize(infoSize)) {
        case BmpReadError::None:
            break;
        case BmpReadError::Unsupported:
            return Refusal(ImageErrorCode::Unsupported, "OS/2 header", "OS/2形式");
        default:
            return Refusal(BmpReadError::BadHeader);
    }
    if (!fill(kBmpFileHeaderSize + infoSize)) {
        return ShortRead(source);
    }
    const unsigned char* bih = head + kBmpFileHeaderSize;
    const std::int32_t fileWidth = static_cast<std::int32_t>(Le32(bih + 4));
    const std::int32_t fileHeight = static_cast<std::int32_t>(Le32(bih + 8));
    const std::uint16_t planes = Le16(bih + 12);
    const std::uint16_t bitCount = Le16(bih + 14);
    const std::uint32_t compression = Le32(bih + 16);
    const std::uint32_t clrUsed = Le32(bih + 32);

    if (bitCount == 24 && compression == kBiRgb && out != nullptr) {
        ReplaySource replay(head, have, source);
        Picture picture;
        const BmpReadError error = ReadBmp24(replay, picture);
        if (error != BmpReadError::None) {
            return error == BmpReadError::Truncated ? ShortRead(source) : Refusal(error);
        }
        out->width = picture.width;
        out->height = picture.height;
        out->pixels = std::move(picture.pixels);
        out->cover.clear();
        return {};
    }

    const bool palette = (bitCount == 1 || bitCount == 4 || bitCount == 8) && compression == kBiRgb;
    const bool direct24 = bitCount == 24 && compression == kBiRgb;
    const bool direct32 = bitCount == 32 && (compression == kBiRgb || compression == kBiBitfields ||
                                             compression == kBiAlphaBitfields);
    BmpSize size;
    switch (CheckBmpSize(planes, fileWidth, fileHeight, palette || direct24 || direct32, size)) {
        case BmpReadError::None:
            break;
        case BmpReadError::Unsupported:
            return UnsupportedKind(bitCount, compression);
        case BmpReadError::TooLarge:
            return Refusal(BmpReadError::TooLarge);
        default:
            return Refusal(BmpReadError::BadHeader);
    }
    const bool topDown = size.topDown;
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;

    // Masks follow a 40-byte header; longer headers hold them, the alpha mask from 56 bytes on.
    std::size_t maskBytes = 0;
    Channel red(0x00FF0000);
    Channel green(0x0000FF00);
    Channel blue(0x000000FF);
    Channel alpha;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        const bool withAlpha = compression == kBiAlphaBitfields || infoSize >= 56;
        if (infoSize == 40) {
            maskBytes = compression == kBiAlphaBitfields ? 16 : 12;
            if (!fill(kBmpFileHeaderSize + infoSize + maskBytes)) {
                return ShortRead(source);
            }
        } else if (compression == kBiAlphaBitfields && infoSize < 56) {
            return Refusal(ImageErrorCode::BadMasks);
        }
        red = Channel(Le32(bih + 40));
        green = Channel(Le32(bih + 44));
        blue = Channel(Le32(bih + 48));
        alpha = Channel(withAlpha ? Le32(bih + 52) : 0);
        const std::uint32_t all[] = {red.mask, green.mask, blue.mask, alpha.mask};
        bool valid =
            red.Valid() && green.Valid() && blue.Valid() && (alpha.mask == 0 || alpha.Valid());
        for (int i = 0; i < 4 && valid; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                valid = valid && (all[i] & all[j]) == 0;
            }
        }
        if (!valid) {
            return Refusal(ImageErrorCode::BadMasks);
        }
    }

    const std::int64_t headersEnd =
        static_cast<std::int64_t>(kBmpFileHeaderSize + infoSize + maskBytes);
    const std::int64_t length = source.Length();
    if (offBits < headersEnd || (length >= 0 && offBits > length)) {
        return Refusal(BmpReadError::BadOffset);
    }
    // The colour table lies between the headers and the pixels. Entries past 2^bits can never be
    // named and are passed over.
    const std::int64_t colours = palette ? (clrUsed != 0 ? clrUsed : 1 << bitCount) : 0;
    if (headersEnd + 4 * colours > offBits) {
        return Refusal(ImageErrorCode::BadPalette);
    }
    const std::int64_t stride = (bitCount * w + 31) / 32 * 4;
    const std::int64_t rowBytes = (bitCount * w + 7) / 8;
    if (length >= 0 && offBits + stride * (h - 1) + rowBytes > length) {
        return Refusal(BmpReadError::Truncated);
    }
    if (out == nullptr) {
        info->format = ImageFormat::Bmp;
        info->width = static_cast<std::int32_t>(w);
        info->height = static_cast<std::int32_t>(h);
        return {};
    }

    const std::int64_t named = palette ? std::min<std::int64_t>(colours, 1 << bitCount) : 0;
    COLORREF table[256] = {};
    if (named > 0) {
        unsigned char entries[4 * 256];
        if (source.Read(entries, static_cast<std::size_t>(4 * named)) !=
            static_cast<std::size_t>(4 * named)) {
            return ShortRead(source);
        }
        for (std::int64_t i = 0; i < named; ++i) {
            table[i] = PackColor(entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]);
        }
    }
    if (!source.Skip(static_cast<std::uint64_t>(offBits - headersEnd - 4 * named))) {
        return ShortRead(source);
    }

    Image image;
    image.pixels.resize(static_cast<std::size_t>(w * h));
    image.width = static_cast<std::int32_t>(w);
    image.height = static_cast<std::int32_t>(h);
    std::vector<unsigned char> row(static_cast<std::size_t>(stride));
    bool anyAlpha = false;
    for (std::int64_t i = 0; i < h; ++i) {
        const std::size_t want = static_cast<std::size_t>(i + 1 < h ? stride : rowBytes);
        if (source.Read(row.data(), want) != want) {
            return ShortRead(source);
        }
        const std::int64_t y = topDown ? i : h - 1 - i;
        COLORREF* pixels = image.pixels.data() + y * w;
        if (palette) {
            const unsigned bits = bitCount;
            const unsigned perByte = 8 / bits;
            const unsigned valueMask = (1u << bits) - 1;
            for (std::int64_t x = 0; x < w; ++x) {
                const unsigned byte = row[static_cast<std::size_t>(x / perByte)];
                const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % perByte));
                const unsigned index = (byte >> shift) & valueMask;
                if (index >= colours) {
                    return Refusal(ImageErrorCode::PaletteIndex);
                }
                pixels[x] = table[index];
            }
        } else {
            const unsigned char* in = row.data();
            for (std::int64_t x = 0; x < w; ++x, in += 4) {
                const std::uint32_t v = Le32(in);
                pixels[x] =
                    PackColor(static_cast<int>(red.Value(v)), static_cast<int>(green.Value(v)),
                              static_cast<int>(blue.Value(v)));
                if (alpha.mask != 0) {
                    if ((v & alpha.mask) == 0) {
                        MarkUncovered(image, static_cast<std::size_t>(y * w + x));
                    } else {
                        anyAlpha = true;
                    }
                }
            }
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

}  // namespace imageio_detail
