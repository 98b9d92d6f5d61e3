// libFuzzer target for the PNG and BMP readers: any bytes must be read or refused, never crash,
// and memory, a file, a pipe-like stream and the header-only query must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/bmp_reader.h"
#include "imageio/image_file.h"

namespace {

// One file per fuzzing process, in memory where the system offers it.
const std::string& InputPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/twinseam-image-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool Same(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.cover == b.cover;
}

void CheckShape(const Image& image) {
    Check(image.width > 0 && image.height > 0 && image.width <= kMaxPictureSide &&
          image.height <= kMaxPictureSide);
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    Check(count <= std::size_t(kMaxPicturePixels) && image.pixels.size() == count);
    for (COLORREF pixel : image.pixels) {
        Check(pixel >> 24 == 0);
    }
    // A cover holds each pixel's alpha, and is kept only when some pixel is not opaque.
    Check(image.cover.empty() || image.cover.size() == count);
    bool anyTranslucent = image.cover.empty();
    for (std::uint8_t c : image.cover) {
        anyTranslucent = anyTranslucent || c != 255;
    }
    Check(anyTranslucent);
}

// Small pictures go through the PNG writer and back unchanged.
void CheckRoundTrip(const Image& image) {
    if (std::size_t(image.width) * std::size_t(image.height) > 4096) {
        return;
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* fp = open_memstream(&buffer, &size);
    if (fp == nullptr) {
        return;
    }
    // The writer takes a covered pixel's alpha from its bits 24-31 (255 less the alpha), as
    // twinseam-join hands it the pictures it read.
    std::vector<COLORREF> pixels(image.pixels.begin(), image.pixels.end());
    for (std::size_t i = 0; i < image.cover.size(); ++i) {
        pixels[i] |= COLORREF(255 - image.cover[i]) << 24;
    }
    const bool written = WritePng(fp, image.width, image.height, pixels.data(),
                                  image.cover.empty() ? nullptr : image.cover.data(), true);
    std::fclose(fp);
    Check(written);
    Image back;
    Check(ReadImageMemory(reinterpret_cast<const std::uint8_t*>(buffer), size, back).ok());
    std::free(buffer);
    Check(back.cover == image.cover);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const bool covered = image.cover.empty() || image.cover[i] != 0;
        Check(back.pixels[i] == (covered ? image.pixels[i] : 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Image memory;
    const ImageError memoryError = ReadImageMemory(data, size, memory);
    Check(memoryError.ok() == (memoryError.code == ImageErrorCode::None));
    Check(memoryError.ok() || !memoryError.message.empty());
    if (memoryError.ok()) {
        CheckShape(memory);
        CheckRoundTrip(memory);
    }

    // A stream of unknown length reads the same, or is refused the same.
    if (size > 0) {
        std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (fp != nullptr) {
            Image stream;
            const ImageError streamError = ReadImageStream(fp, stream);
            std::fclose(fp);
            Check(streamError.ok() == memoryError.ok());
            Check(!streamError.ok() || Same(stream, memory));
        }
    }

    std::FILE* fp = std::fopen(InputPath().c_str(), "wb");
    if (fp == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, fp) == size;
    std::fclose(fp);
    if (written) {
        Image file;
        const ImageError fileError = ReadImageFile(InputPath(), file);
        Check(fileError.code == memoryError.code);
        Check(!fileError.ok() || Same(file, memory));
        ImageInfo info;
        const ImageError infoError = ReadImageInfo(InputPath(), info);
        if (memoryError.ok()) {
            Check(infoError.ok() && info.width == memory.width && info.height == memory.height);
        }
    }
    std::remove(InputPath().c_str());
    return 0;
}
