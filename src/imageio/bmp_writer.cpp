// Writing 24-bit BMP files, in blocks of many rows.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "core/bmp_header.h"
#include "imageio/image_file.h"

namespace {

// The rows go out in writes of about this many bytes: few calls, and a buffer that stays small
// beside the picture.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

// Stores the low 16 bits byte by byte, whatever the machine's byte order or p's alignment; PutLe32
// turns 0x12345678 into 78 56 34 12.
void PutLe16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, std::uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

}  // namespace

// Expects width * height pixels, top row first. It leaves fp open, and a false result after the
// first write can leave a partial file behind.
bool WriteBmp24(std::FILE* fp, std::int32_t width, std::int32_t height, const COLORREF* pixels) {
    if (fp == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    namespace file = bmp_file_field;
    namespace info = bmp_info_field;
    const std::size_t W = static_cast<std::size_t>(width);
    const std::size_t H = static_cast<std::size_t>(height);
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes plus 1.
    const std::size_t stride = static_cast<std::size_t>(BmpStride(24, width));
    constexpr std::size_t kHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    // Summed in 64 bits, so that a size too big for the header's 32-bit field is refused before
    // anything is written.
    const std::uint64_t fileSize = kHeadersSize + std::uint64_t{stride} * H;
    if (fileSize > 0xFFFFFFFFu) {
        return false;
    }

    // At least one row, even if it exceeds kBlockBytes, and no more than the picture has. A stride
    // of 3000 gives 4194304 / 3000 = 1398 rows.
    const std::size_t rowsPerBlock = std::clamp<std::size_t>(kBlockBytes / stride, 1, H);
    // The headers are built in this same buffer, and a 1 by 1 picture's row has just 4 bytes.
    const std::size_t blockBytes = std::max(kHeadersSize, rowsPerBlock * stride);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[blockBytes]);
    if (!block) {
        return false;
    }
    unsigned char* header = block.get();
    // The array starts uninitialised; header fields not set below go out as zero.
    std::fill_n(header, kHeadersSize, 0);
    PutLe16(header + file::kType, kBmpSignature);
    PutLe32(header + file::kFileSize, static_cast<std::uint32_t>(fileSize));
    PutLe32(header + file::kOffBits, kHeadersSize);
    unsigned char* bih = header + kBmpFileHeaderSize;
    PutLe32(bih + info::kSize, kBmpInfoHeaderSize);
    PutLe32(bih + info::kWidth, static_cast<std::uint32_t>(width));
    PutLe32(bih + info::kHeight, static_cast<std::uint32_t>(height));  // positive: bottom-up
    PutLe16(bih + info::kPlanes, 1);
    PutLe16(bih + info::kBitCount, 24);
    if (std::fwrite(header, 1, kHeadersSize, fp) != kHeadersSize) {
        return false;
    }

    // The file's first row is the picture's bottom one.
    for (std::size_t done = 0; done < H;) {
        const std::size_t rows = std::min(rowsPerBlock, H - done);
        for (std::size_t i = 0; i < rows; ++i) {
            // With H = 10, done = 4 and i = 1, this is picture row 4.
            const COLORREF* src = pixels + (H - 1 - done - i) * W;
            unsigned char* dst = block.get() + i * stride;
            for (std::size_t x = 0; x < W; ++x, dst += 3) {
                // A COLORREF has red in its low byte, while the file wants blue first: 0x00FF8040
                // becomes FF 80 40.
                dst[0] = static_cast<unsigned char>(src[x] >> 16);
                dst[1] = static_cast<unsigned char>(src[x] >> 8);
                dst[2] = static_cast<unsigned char>(src[x]);
            }
            std::fill(dst, block.get() + (i + 1) * stride, 0);  // the row's padding
        }
        if (std::fwrite(block.get(), 1, rows * stride, fp) != rows * stride) {
            return false;
        }
        done += rows;
    }
    // Buffered bytes may fail to reach the file only now, so the flush counts towards success.
    return std::fflush(fp) == 0;
}
