// Writing twinseam-join's output files so that a failure never leaves a damaged or partial
// target, and every refusal says why.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/types.h"

// Builds the file at path by calling write(fp) (true: every byte written), through
// WriteFileSafely: an existing target that is not a regular file, or is read-only, is refused
// untouched; a symbolic link is written through. Returns an English message that names path
// and says what went wrong, or an empty string on success.
std::string WriteOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Writes width x height pixels as a 24-bit BMP file at path, as WriteOutputFile does.
std::string WriteBmpFileReplacing(const std::string& path, std::int32_t width, std::int32_t height,
                                  const COLORREF* pixels);
