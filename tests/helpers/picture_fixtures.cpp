// Test fixtures for the core: pictures built in code, BMP files built byte by byte, temp folders.
#include "helpers/picture_fixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/composite.h"

// Makes test input in code and moves it in and out of the engine, files and temp folders. Pictures
// are plain row-by-row arrays, and SetPicture1 and SetPicture2 copy them into arrays the engine
// points to, while the EnginePicture functions copy them back out. BmpBuilder collects settings
// through chained calls and lays out the file only when Bytes or WriteTo is called. PrintTo stays
// outside the test namespace so that GoogleTest can find it beside MatchHit.
void PrintTo(const MatchHit& hit, std::ostream* os) {
    *os << "(" << hit.x << ", " << hit.y << ")";
}

namespace twinseam_test {

Picture MakePicture(std::int32_t width, std::int32_t height, COLORREF fill) {
    Picture p;
    p.width = width;
    p.height = height;
    // Widening the width first makes the product a size_t, so it does not overflow 32 bits.
    p.pixels.assign(static_cast<std::size_t>(width) * height, fill);
    return p;
}

Picture RandomPicture(std::int32_t width, std::int32_t height, const std::vector<COLORREF>& palette,
                      std::mt19937& rng) {
    Picture p = MakePicture(width, height, 0);
    // The palette must not be empty, since size() - 1 would wrap around to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
    for (COLORREF& c : p.pixels) {
        c = palette[pick(rng)];
    }
    return p;
}

Picture DistinctPicture(std::int32_t width, std::int32_t height) {
    Picture p = MakePicture(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The colour is made from the position: (3, 5) gives PackColor(3, 5, 0x86), because 3
            // ^ 5 is 6.
            SetPixel(p, x, y, PackColor(x, y, 0x80 + (x ^ y)));
        }
    }
    return p;
}

Picture Crop(const Picture& source, std::int32_t left, std::int32_t top, std::int32_t width,
             std::int32_t height) {
    Picture p = MakePicture(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            SetPixel(p, x, y, PixelAt(source, left + x, top + y));
        }
    }
    return p;
}

COLORREF PixelAt(const Picture& picture, std::int32_t x, std::int32_t y) {
    // at checks the index against the whole picture, not the row: in a picture 4 wide, (5, 0) is
    // index 5, the pixel at (1, 1).
    return picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
}

void SetPixel(Picture& picture, std::int32_t x, std::int32_t y, COLORREF color) {
    picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x) = color;
}

Picture Beside(const Picture& a, const Picture& b) {
    // The height comes from a, so b must be at least as tall; rows of b below that are left out.
    Picture out = MakePicture(a.width + b.width, a.height, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            SetPixel(out, x, y, x < a.width ? PixelAt(a, x, y) : PixelAt(b, x - a.width, y));
        }
    }
    return out;
}

std::string WriteBmp(const Picture& picture, const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr) << path;
    // EXPECT_NE does not stop the function, so the null case needs its own check. The path is
    // returned either way.
    if (fp != nullptr) {
        EXPECT_TRUE(WriteBmp24(fp, picture.width, picture.height, picture.pixels.data()));
        std::fclose(fp);
    }
    return path;
}

namespace {

void Install(COLORREF*& array, std::int32_t& width, std::int32_t& height, const Picture& p) {
    // The copy is finished before the old array is freed, so a failed allocation leaves the
    // engine's picture intact. The old array must be null or come from new[], to match the
    // delete[] below.
    COLORREF* fresh = new COLORREF[p.pixels.size()];
    std::copy(p.pixels.begin(), p.pixels.end(), fresh);
    delete[] array;
    array = fresh;
    width = p.width;
    height = p.height;
}

Picture Extract(const COLORREF* array, std::int32_t width, std::int32_t height) {
    Picture p;
    // A null array gives an empty picture, whatever width and height say.
    if (array == nullptr) {
        return p;
    }
    p.width = width;
    p.height = height;
    p.pixels.assign(array, array + static_cast<std::size_t>(width) * height);
    return p;
}

}  // namespace

void SetPicture1(CMatchEngine& engine, const Picture& picture) {
    Install(engine.m_pPixels1, engine.m_nWidth1, engine.m_nHeight1, picture);
}

void SetPicture2(CMatchEngine& engine, const Picture& picture) {
    Install(engine.m_pPixels2, engine.m_nWidth2, engine.m_nHeight2, picture);
}

Picture EnginePicture1(const CMatchEngine& engine) {
    return Extract(engine.m_pPixels1, engine.m_nWidth1, engine.m_nHeight1);
}

Picture EnginePicture2(const CMatchEngine& engine) {
    return Extract(engine.m_pPixels2, engine.m_nWidth2, engine.m_nHeight2);
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id keeps parallel test processes apart and the counter separates folders
        // within one process. If the name already exists, create_directory returns false and the
        // next number is tried.
        path_ = base /
                ("twinseam-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators pass on every byte, whitespace included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The setters below only store a value and return the builder. Their order does not matter except
// among the pokes, or when one setter is called twice and the last value wins.
BmpBuilder::BmpBuilder(const Picture& picture) : picture_(picture) {}

BmpBuilder& BmpBuilder::HeaderSize(std::uint32_t size) {
    headerSize_ = size;
    return *this;
}
BmpBuilder& BmpBuilder::BitCount(std::uint16_t bits) {
    bitCount_ = bits;
    return *this;
}
BmpBuilder& BmpBuilder::Compression(std::uint32_t compression) {
    compression_ = compression;
    return *this;
}
BmpBuilder& BmpBuilder::Planes(std::uint16_t planes) {
    planes_ = planes;
    return *this;
}
BmpBuilder& BmpBuilder::TopDown(bool topDown) {
    topDown_ = topDown;
    return *this;
}
BmpBuilder& BmpBuilder::Gap(std::uint32_t bytes) {
    gap_ = bytes;
    return *this;
}
BmpBuilder& BmpBuilder::PaddingByte(std::uint8_t value) {
    paddingByte_ = value;
    return *this;
}
BmpBuilder& BmpBuilder::Type(std::uint16_t type) {
    type_ = type;
    return *this;
}
BmpBuilder& BmpBuilder::FieldWidth(std::int32_t width) {
    // A separate flag lets any value be written, zero and negative ones included. Only the header
    // field changes; the pixel rows keep the picture's real width.
    hasFieldWidth_ = true;
    fieldWidth_ = width;
    return *this;
}
BmpBuilder& BmpBuilder::FieldHeight(std::int32_t height) {
    hasFieldHeight_ = true;
    fieldHeight_ = height;
    return *this;
}
BmpBuilder& BmpBuilder::OffBits(std::uint32_t offBits) {
    hasOffBits_ = true;
    offBits_ = offBits;
    return *this;
}
BmpBuilder& BmpBuilder::DropTail(std::size_t bytes) {
    dropTail_ = bytes;
    return *this;
}
BmpBuilder& BmpBuilder::Poke32(std::size_t offset, std::uint32_t value) {
    // Kept in a list and applied in call order, so a later poke wins where two overlap.
    pokes_.push_back({offset, value, 4});
    return *this;
}
BmpBuilder& BmpBuilder::Poke16(std::size_t offset, std::uint16_t value) {
    pokes_.push_back({offset, value, 2});
    return *this;
}

std::vector<std::uint8_t> BmpBuilder::Bytes() const {
    std::vector<std::uint8_t> b;
    // Writes the low byte first, as BMP needs: put(0x1234, 2) gives 34 12.
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const std::size_t stride = Stride(picture_.width);
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(picture_.height);
    put(type_, 2);
    // The stated file size ignores dropTail_, so a shortened file still claims its full length.
    put(static_cast<std::uint32_t>(PixelOffset() + pixelBytes), 4);
    put(0, 4);
    put(hasOffBits_ ? offBits_ : static_cast<std::uint32_t>(PixelOffset()), 4);
    const std::size_t infoStart = b.size();
    put(headerSize_, 4);
    put(static_cast<std::uint32_t>(hasFieldWidth_ ? fieldWidth_ : picture_.width), 4);
    // A negative height is how a BMP says that its rows run from the top down.
    const std::int32_t height = topDown_ ? -picture_.height : picture_.height;
    put(static_cast<std::uint32_t>(hasFieldHeight_ ? fieldHeight_ : height), 4);
    put(planes_, 2);
    put(bitCount_, 2);
    put(compression_, 4);
    put(static_cast<std::uint32_t>(pixelBytes), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // The fields above fill 40 bytes. A smaller headerSize_ cuts them off and a larger one adds
    // zeros: 12 keeps the first 12 bytes, 124 appends 84.
    b.resize(infoStart + headerSize_, 0);
    b.resize(b.size() + gap_, 0x5A);
    for (std::int32_t i = 0; i < picture_.height; ++i) {
        // A height of 3 gives rows 2, 1, 0 when bottom-up and 0, 1, 2 when top-down.
        const std::int32_t y = topDown_ ? i : picture_.height - 1 - i;
        for (std::int32_t x = 0; x < picture_.width; ++x) {
            const COLORREF c = PixelAt(picture_, x, y);
            // Blue goes first and red last, the reverse of COLORREF's byte order. Three bytes are
            // written per pixel whatever bitCount_ says.
            b.push_back(static_cast<std::uint8_t>(c >> 16));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
            b.push_back(static_cast<std::uint8_t>(c));
        }
        // Fills the row up to the stride: 5 pixels take 15 bytes, so a stride of 16 leaves one
        // padding byte.
        b.resize(b.size() + stride - 3 * static_cast<std::size_t>(picture_.width), paddingByte_);
    }
    // The min keeps the unsigned subtraction from wrapping; dropping more bytes than exist gives
    // an empty file.
    b.resize(b.size() - std::min(dropTail_, b.size()));
    // Pokes come last so that they can overwrite anything laid out above, at offsets counted from
    // the start of the file. Bytes that would fall past the end, for instance after dropTail_, are
    // skipped and the file does not grow.
    for (const Poke& poke : pokes_) {
        for (int i = 0; i < poke.bytes; ++i) {
            if (poke.offset + i < b.size()) {
                b[poke.offset + i] = static_cast<std::uint8_t>(poke.value >> (8 * i));
            }
        }
    }
    return b;
}

std::string BmpBuilder::WriteTo(const std::string& path) const {
    WriteFileBytes(path, Bytes());
    return path;
}

}  // namespace twinseam_test
