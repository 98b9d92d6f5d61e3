// BMP files of any depth for the tests, built byte by byte.
#include "imageio/bmp_files.h"

#include <algorithm>

namespace twinseam_test {
namespace {

// Builds a complete BMP file in memory from a spec. The layout offsets are worked out first, the
// output is allocated once at its full size and zeroed, and header, masks, palette and pixels are
// then stored at absolute offsets. The little-endian helpers write in place without growing the
// vector, so the size computed up front must cover every offset used. The spec is not checked for
// consistency, so a test can state sizes and offsets that contradict the contents.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const BmpSpec& s) {
    const bool bitfields = s.compression == 3 || s.compression == 6;
    const std::size_t maskBytes =
        bitfields && s.headerSize == 40 ? (s.compression == 6 ? 16 : 12) : 0;
    const bool core = s.headerSize == 12;  // OS/2 1.x
    const std::size_t entry = core ? 3 : 4;
    const std::size_t paletteAt = 14 + s.headerSize + maskBytes;
    const std::size_t paletteEnd = paletteAt + entry * s.palette.size();
    const std::size_t pixelsAt = s.offBits.value_or(paletteEnd);
    // Rows are padded to whole 32-bit words: 5 pixels of 8 bits take (40 + 31) / 32 * 4 = 8 bytes.
    const std::size_t stride = (std::size_t(s.bits) * s.width + 31) / 32 * 4;
    // The floor of 30 leaves room for the depth field at 28 even if headerSize claims under 16
    // bytes. Taking paletteEnd into account keeps the palette in bounds when offBits points before
    // its end.
    std::vector<std::uint8_t> out(std::max({pixelsAt, paletteEnd, std::size_t{30}}) +
                                  stride * s.height);

    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, static_cast<std::uint32_t>(pixelsAt));
    Put32(out, 14, s.headerSize);
    if (core) {
        Put16(out, 18, static_cast<std::uint32_t>(s.width));
        Put16(out, 20, static_cast<std::uint32_t>(s.height));
        Put16(out, 22, 1);
        Put16(out, 24, s.bits);
    } else {
        Put32(out, 18, static_cast<std::uint32_t>(s.width));
        Put32(out, 22, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
        Put16(out, 26, 1);
        Put16(out, 28, s.bits);
    }
    if (s.headerSize >= 20) {
        Put32(out, 30, s.compression);
    }
    if (s.headerSize >= 36) {
        Put32(out, 46, s.clrUsed.value_or(static_cast<std::uint32_t>(s.palette.size())));
    }
    // Either way mask i lands at 54 + 4 * i. A 52-byte header holds three of them, since 40 + 4 *
    // 2 + 4 = 52; alpha needs 56.
    for (std::size_t i = 0; i < 4; ++i) {
        if (maskBytes > 0 && i * 4 < maskBytes) {
            Put32(out, 54 + 4 * i, s.masks[i]);
        } else if (maskBytes == 0 && 40 + 4 * i + 4 <= s.headerSize) {
            Put32(out, 54 + 4 * i, s.masks[i]);
        }
    }
    for (std::size_t i = 0; i < s.palette.size(); ++i) {
        out[paletteAt + entry * i] = static_cast<std::uint8_t>(s.palette[i] >> 16);
        out[paletteAt + entry * i + 1] = static_cast<std::uint8_t>(s.palette[i] >> 8);
        out[paletteAt + entry * i + 2] = static_cast<std::uint8_t>(s.palette[i]);
    }
    for (std::int32_t y = 0; y < s.height; ++y) {
        const std::size_t row = pixelsAt + stride * (s.topDown ? y : s.height - 1 - y);
        for (std::int32_t x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.values.at(std::size_t(y) * s.width + x);
            if (s.bits == 32) {
                Put32(out, row + 4 * std::size_t(x), v);
            } else if (s.bits == 24) {
                out[row + 3 * x] = static_cast<std::uint8_t>(v);
                out[row + 3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                out[row + 3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            } else if (s.bits == 16) {
                Put16(out, row + 2 * std::size_t(x), v);
            } else if (s.bits == 1 || s.bits == 2 || s.bits == 4 || s.bits == 8) {
                const std::size_t bit = std::size_t(x) * s.bits;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 1 gives bit 4 and
                // shift 0, the low half. The OR relies on zeroed bytes, and a value wider than the
                // depth would spill into its left neighbour.
                out[row + bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bits - bit % 8));
            }
        }
    }
    // Cutting comes last, so the size field still states the uncut length.
    out.resize(out.size() - std::min(s.dropTail, out.size()));
    return out;
}

}  // namespace twinseam_test
