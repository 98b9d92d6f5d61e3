// PNG files for the tests: any colour type, depth and interlacing written with libpng, and
// chunk-level surgery on the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twinseam_test {

// What to write. samples holds width * height * channels values in the file's own depth, row
// by row; for a palette picture they are indices.
struct PngSpec {
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> paletteAlpha;  // a tRNS chunk for a palette
    std::optional<std::array<std::uint16_t, 3>>
        transparent;  // a tRNS chunk for grey (first) or RGB
};

int ChannelCount(int colourType);

// The file's bytes; a libpng failure fails the test and gives an empty vector.
std::vector<std::uint8_t> EncodePng(const PngSpec& spec);

// Offset of the first chunk of that type (its length field), or npos.
std::size_t FindChunk(const std::vector<std::uint8_t>& png, const char* type);
// Overwrites bytes inside the data of the first chunk of that type and gives it a correct CRC.
void PatchChunk(std::vector<std::uint8_t>& png, const char* type, std::size_t offset,
                const std::vector<std::uint8_t>& bytes);
// Inserts a chunk, with its CRC, before the first chunk of type before.
void InsertChunk(std::vector<std::uint8_t>& png, const char* before, const char* type,
                 const std::vector<std::uint8_t>& data);

}  // namespace twinseam_test
