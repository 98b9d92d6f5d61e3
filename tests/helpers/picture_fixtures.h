// Test fixtures for the core: pictures built in code, BMP files built byte by byte, temp folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/bmp_reader.h"
#include "core/match_engine.h"
#include "core/types.h"
#include "imageio/bmp_file.h"

void PrintTo(const MatchHit& hit, std::ostream* os);

namespace twinseam_test {

// A w x h picture of one colour.
Picture MakePicture(std::int32_t width, std::int32_t height, COLORREF fill);

// A w x h picture whose pixels are drawn from palette.
Picture RandomPicture(std::int32_t width, std::int32_t height, const std::vector<COLORREF>& palette,
                      std::mt19937& rng);

// A picture whose every pixel differs from every other: (x, y) -> PackColor(x, y, 0x80 + ...).
Picture DistinctPicture(std::int32_t width, std::int32_t height);

// The w x h part of source whose top-left pixel is (left, top); it must lie inside source.
Picture Crop(const Picture& source, std::int32_t left, std::int32_t top, std::int32_t width,
             std::int32_t height);

COLORREF PixelAt(const Picture& picture, std::int32_t x, std::int32_t y);
void SetPixel(Picture& picture, std::int32_t x, std::int32_t y, COLORREF color);

// Lays b to the right of a; both have the same height.
Picture Beside(const Picture& a, const Picture& b);

// Writes picture as a BMP file the way the program saves composites, and returns path.
std::string WriteBmp(const Picture& picture, const std::string& path);

// Gives the engine a copy of picture as picture 1 (2), replacing the array and both sizes.
void SetPicture1(CMatchEngine& engine, const Picture& picture);
void SetPicture2(CMatchEngine& engine, const Picture& picture);

// The engine's picture 1 (2) as a Picture; empty when it has none.
Picture EnginePicture1(const CMatchEngine& engine);
Picture EnginePicture2(const CMatchEngine& engine);

// A fresh folder under the system's temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Builds a BMP file byte by byte: by default a well-formed bottom-up 24-bit BI_RGB file with a
// 40-byte information header and pixel data right after the headers. Every field can be bent.
class BmpBuilder {
public:
    explicit BmpBuilder(const Picture& picture);

    BmpBuilder& HeaderSize(std::uint32_t size);  // biSize; the header grows or shrinks with it
    BmpBuilder& BitCount(std::uint16_t bits);
    BmpBuilder& Compression(std::uint32_t compression);
    BmpBuilder& Planes(std::uint16_t planes);
    BmpBuilder& TopDown(bool topDown);             // negative biHeight, rows stored top row first
    BmpBuilder& Gap(std::uint32_t bytes);          // filler between the headers and the pixel data
    BmpBuilder& PaddingByte(std::uint8_t value);   // value of the row padding bytes
    BmpBuilder& Type(std::uint16_t type);          // bfType
    BmpBuilder& FieldWidth(std::int32_t width);    // biWidth, whatever the pixels are
    BmpBuilder& FieldHeight(std::int32_t height);  // biHeight, whatever the pixels are
    BmpBuilder& OffBits(std::uint32_t offBits);    // bfOffBits, whatever the layout is
    BmpBuilder& DropTail(std::size_t bytes);       // cut this many bytes off the end
    BmpBuilder& Poke32(std::size_t offset, std::uint32_t value);  // applied last
    BmpBuilder& Poke16(std::size_t offset, std::uint16_t value);

    std::vector<std::uint8_t> Bytes() const;
    // Writes the file and returns path.
    std::string WriteTo(const std::string& path) const;

    // Offset of the first pixel byte in the built file.
    std::size_t PixelOffset() const { return 14 + headerSize_ + gap_; }
    // Bytes per stored row: 3 x width rounded up to a multiple of 4.
    static std::size_t Stride(std::int32_t width) { return (3 * std::size_t(width) + 3) / 4 * 4; }

private:
    Picture picture_;
    std::uint32_t headerSize_ = 40;
    std::uint16_t bitCount_ = 24;
    std::uint32_t compression_ = 0;
    std::uint16_t planes_ = 1;
    bool topDown_ = false;
    std::uint32_t gap_ = 0;
    std::uint8_t paddingByte_ = 0;
    std::uint16_t type_ = 0x4D42;
    bool hasFieldWidth_ = false;
    std::int32_t fieldWidth_ = 0;
    bool hasFieldHeight_ = false;
    std::int32_t fieldHeight_ = 0;
    bool hasOffBits_ = false;
    std::uint32_t offBits_ = 0;
    std::size_t dropTail_ = 0;
    struct Poke {
        std::size_t offset;
        std::uint32_t value;
        int bytes;
    };
    std::vector<Poke> pokes_;
};

}  // namespace twinseam_test
