// Reading twinseam-join's pictures, each decoded once, and writing its output.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options.h"
#include "core/types.h"
#include "imageio/image_file.h"
#include "joiner/evidence.h"

// How a picture is named in messages: its path, or "standard input" for "-".
std::string DisplayName(const std::string& path);

// Reads the picture at path, "-" being standard input. Returns an English message naming the
// picture and saying why it was refused, or an empty string on success.
std::string ReadPicture(const std::string& path, Image& out);

PictureView ViewOf(const Image& image);

// Refuses, before any picture is read, an output (-o, --json=FILE) that is one of the
// pictures or the --files-from list (the same file: same device and inode, so links count),
// two outputs that are one file, and an output whose folder is missing. Returns an English
// message, or an empty string.
std::string CheckOutputs(const Options& options);

// Writes width x height pixels to path in format, "-" being standard output. With alpha,
// pixels whose cover is 0 are written fully transparent (PNG only). Returns an English
// message, or an empty string on success.
std::string WritePicture(const std::string& path, ImageFormat format, std::int32_t width,
                         std::int32_t height, const COLORREF* pixels, const std::uint8_t* cover,
                         bool alpha);

// Why no file can be created at path, when its folder is missing or is no folder; else empty.
std::string FolderProblem(const std::string& path);
