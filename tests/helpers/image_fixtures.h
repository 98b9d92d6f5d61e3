// Test fixtures for pictures as the picture readers give them: reading, cutting and writing
// them as files.
#pragma once

#include <cstdint>
#include <string>

#include "imageio/image_file.h"

namespace twinseam_test {

// A rectangle of a picture: its top-left pixel and its size.
struct Cut {
    std::int32_t x, y, w, h;
};

// Reads the picture at path; a refusal fails the test, naming path and why, and gives an empty
// picture.
Image ReadImageOrFail(const std::string& path);

// The part of from that cut covers, which must lie inside it; every pixel opaque.
Image CropImage(const Image& from, const Cut& cut);

// Writes image's pixels to path, as a 24-bit BMP when the name ends in .bmp and as PNG
// otherwise. True when every byte was written and the file closed.
bool WriteImageFile(const std::string& path, const Image& image);

}  // namespace twinseam_test
