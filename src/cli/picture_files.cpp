// Reading twinseam-join's pictures and writing its output.
#include "cli/picture_files.h"

#include <unistd.h>

#include <cstdio>

#include "cli/bmp_output.h"
#include "cli/options.h"

std::string DisplayName(const std::string& path) {
    return path == kStandardStream ? "standard input" : path;
}

std::string ReadPicture(const std::string& path, Image& out) {
    const ImageError error =
        path == kStandardStream ? ReadImageStream(stdin, out) : ReadImageFile(path, out);
    if (error.ok()) {
        return {};
    }
    return DisplayName(path) + ": " + error.english;
}

PictureView ViewOf(const Image& image) {
    return {image.pixels.data(), image.width, image.height,
            image.cover.empty() ? nullptr : image.cover.data()};
}

std::string WritePicture(const std::string& path, std::int32_t width, std::int32_t height,
                         const COLORREF* pixels, const std::uint8_t* cover, bool alpha) {
    if (path == kStandardStream) {
        if (isatty(STDOUT_FILENO) == 1) {
            return "standard output is a terminal; give -o a file name or redirect it";
        }
        if (!WritePng(stdout, width, height, pixels, cover, alpha) || std::fflush(stdout) != 0) {
            return "cannot write the picture to standard output";
        }
        return {};
    }
    const bool png = FormatForName(path) == ImageFormat::Png;
    return WriteOutputFile(path, [&](std::FILE* fp) {
        return png ? WritePng(fp, width, height, pixels, cover, alpha)
                   : WriteBmp(fp, width, height, pixels);
    });
}
