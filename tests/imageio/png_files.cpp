// PNG files for the tests, written with libpng.
#include "imageio/png_files.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace twinseam_test {
namespace {

// Encodes pictures with libpng into memory and edits the resulting bytes chunk by chunk. EncodePng
// packs the samples into rows, passes them to Write in a Job and returns what libpng put into a
// memory stream. The patching functions locate a chunk by its type, change the bytes and then
// renew its CRC, so that a reader meets the changed content and not a checksum error. A chunk's
// position is the offset of its length field, and PNG integers are big-endian.
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not fit
// when shifted by 24.
std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A chunk is length, type, data and CRC. The CRC covers type and data but not the length, hence
// the start at 4 and the count of length + 4. The length field must already be right, since it
// also decides where the CRC is stored.
void SetCrc(std::vector<std::uint8_t>& png, std::size_t chunk) {
    const std::uint32_t length = Be32(&png[chunk]);
    const uLong crc = crc32(0, &png[chunk + 4], static_cast<uInt>(length + 4));
    PutBe32(&png[chunk + 8 + length], static_cast<std::uint32_t>(crc));
}

// Everything libpng needs, prepared beforehand: the writing itself holds no C++ object, since a
// libpng error leaves it by longjmp.
struct Job {
    const PngSpec* spec;
    png_bytepp rows;
    png_colorp palette;
    std::FILE* fp;
};

bool Write(const Job& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below jumps back here with a nonzero result. Returning false
    // leaves closing the stream and freeing its buffer to EncodePng.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const PngSpec& s = *job.spec;
    png_init_io(png, job.fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
                 s.bitDepth, s.colourType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, job.palette, static_cast<int>(s.palette.size()));
    }
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                     nullptr);
    }
    if (s.transparent) {
        png_color_16 colour{};
        // The first value goes into both gray and red, because libpng uses gray for greyscale
        // pictures and the three colour fields for RGB ones.
        colour.gray = (*s.transparent)[0];
        colour.red = (*s.transparent)[0];
        colour.green = (*s.transparent)[1];
        colour.blue = (*s.transparent)[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Indices beyond the palette are what some tests need.
    png_set_check_for_invalid_index(png, 0);
    // png_write_png takes the rows from info, so they must be set before it. They are already
    // packed as the file stores them, so no transform is asked for.
    png_set_rows(png, info, job.rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int ChannelCount(int colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        // Greyscale (0) and palette (3) pictures have one sample per pixel.
        default:
            return 1;
    }
}

std::vector<std::uint8_t> EncodePng(const PngSpec& spec) {
    const int channels = ChannelCount(spec.colourType);
    // Rounds up to whole bytes: 5 pixels of one 2-bit channel need (10 + 7) / 8 = 2.
    const std::size_t rowBytes = (std::size_t(spec.width) * channels * spec.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(spec.height, std::vector<png_byte>(rowBytes, 0));
    std::vector<png_bytep> rowPointers;
    for (std::int32_t y = 0; y < spec.height; ++y) {
        for (std::size_t i = 0; i < std::size_t(spec.width) * channels; ++i) {
            const std::uint16_t v = spec.samples.at(y * std::size_t(spec.width) * channels + i);
            if (spec.bitDepth == 16) {
                rows[y][2 * i] = static_cast<png_byte>(v >> 8);
                rows[y][2 * i + 1] = static_cast<png_byte>(v);
            } else {
                const std::size_t bit = i * spec.bitDepth;
                // Earlier samples take the higher bits: at 2 bits, i = 1 gives bit 2 and a shift
                // of 8 - 2 - 2 = 4. At 8 bits the shift is 0.
                rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - spec.bitDepth - bit % 8));
            }
        }
        rowPointers.push_back(rows[y].data());
    }
    std::vector<png_color> palette;
    for (const auto& entry : spec.palette) {
        palette.push_back({entry[0], entry[1], entry[2]});
    }

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* fp = open_memstream(&buffer, &size);
    if (fp == nullptr) {
        ADD_FAILURE() << "open_memstream failed";
        return {};
    }
    const bool written = Write({&spec, rowPointers.data(), palette.data(), fp});
    // The memory stream guarantees buffer and size only after a flush or close, so this precedes
    // the copy. The buffer is then ours to free, whether or not the writing succeeded.
    std::fclose(fp);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    if (!written) {
        ADD_FAILURE() << "libpng could not write the test picture";
        return {};
    }
    return bytes;
}

std::size_t FindChunk(const std::vector<std::uint8_t>& png, const char* type) {
    // The first chunk follows the 8-byte signature. Each step adds 12 bytes for length, type and
    // CRC plus the data: IHDR has 13 data bytes, so the next chunk is at 8 + 12 + 13 = 33.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            return at;
        }
        at += 12 + Be32(&png[at]);
    }
    return std::string::npos;
}

void PatchChunk(std::vector<std::uint8_t>& png, const char* type, std::size_t offset,
                const std::vector<std::uint8_t>& bytes) {
    const std::size_t chunk = FindChunk(png, type);
    ASSERT_NE(chunk, std::string::npos) << type;
    // The patch must stay within the chunk's data, since the length is not changed. A failed
    // ASSERT returns from this function only; the caller carries on with the bytes unpatched.
    ASSERT_LE(offset + bytes.size(), Be32(&png[chunk])) << type;
    std::copy(bytes.begin(), bytes.end(), png.begin() + chunk + 8 + offset);
    SetCrc(png, chunk);
}

void InsertChunk(std::vector<std::uint8_t>& png, const char* before, const char* type,
                 const std::vector<std::uint8_t>& data) {
    const std::size_t at = FindChunk(png, before);
    ASSERT_NE(at, std::string::npos) << before;
    // The last 4 bytes stay zero as room for the CRC. It is filled in after the insertion, when at
    // is the position of the new chunk and the one named by before has moved behind it.
    std::vector<std::uint8_t> chunk(12 + data.size());
    PutBe32(chunk.data(), static_cast<std::uint32_t>(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    png.insert(png.begin() + at, chunk.begin(), chunk.end());
    SetCrc(png, at);
}

}  // namespace twinseam_test
