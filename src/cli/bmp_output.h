// Writing a composite to its file so that a failure never leaves a damaged or partial target.
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"

// Writes width x height pixels as a 24-bit BMP file at path: first to a temporary file in the
// same folder, which replaces the target only once every write and the close have succeeded.
// On failure the temporary file is removed, an existing target is left as it was, and the
// returned message says what went wrong; on success the message is empty.
std::string WriteBmpFileReplacing(const std::string& path, std::int32_t width, std::int32_t height,
                                  const COLORREF* pixels);
