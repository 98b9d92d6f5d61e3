// Writing 24-bit BMP files.
#include "core/composite.h"
#include "imageio/image_file.h"

bool WriteBmp(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px) {
    return WriteBmp24(fp, w, h, px);
}
