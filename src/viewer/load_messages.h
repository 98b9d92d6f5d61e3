// What the user is told when a picture could not be read, for every window that reads one.
#pragma once

#include <string>

#include "core/bmp_reader.h"
#include "imageio/image_file.h"

// The words for a refusal of the core's 24-bit reader; empty for None.
std::string BmpReadErrorText(BmpReadError error);

// The words for a picture that the picture readers refused: why, with its detail where the
// refusal has one; empty for a success.
std::string PictureRefusalText(const ImageError& error);
