// Test fixtures for pictures as the picture readers give them.
#include "helpers/image_fixtures.h"

#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

namespace twinseam_test {

// Moves pictures between files and memory, where pixels lie row after row, width to a row, without
// padding.
Image ReadImageOrFail(const std::string& path) {
    Image image;
    const ImageError error = ReadImageFile(path, image);
    // A failed EXPECT lets the test run on, so callers still receive an image.
    EXPECT_TRUE(error.ok()) << path << ": " << error.message;
    return image;
}

Image CropImage(const Image& from, const Cut& cut) {
    Image out;
    out.width = cut.w;
    out.height = cut.h;
    for (std::int32_t v = 0; v < cut.h; ++v) {
        // Start of the cut's row: with width 10 and a cut at (3, 2), the first row starts at index
        // 23.
        const auto row = from.pixels.begin() + std::ptrdiff_t{cut.y + v} * from.width + cut.x;
        out.pixels.insert(out.pixels.end(), row, row + cut.w);
    }
    return out;
}

bool WriteImageFile(const std::string& path, const Image& image) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    const bool ok = FormatForName(path) == ImageFormat::Bmp
                        ? WriteBmp(fp, image.width, image.height, image.pixels.data())
                        : WritePng(fp, image.width, image.height, image.pixels.data());
    // fclose comes first in the condition so that the file is closed even after a failed write,
    // and a failure while flushing counts too.
    return std::fclose(fp) == 0 && ok;
}

}  // namespace twinseam_test
