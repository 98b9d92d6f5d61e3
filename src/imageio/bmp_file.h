// BMP files by name for the core's 24-bit reader and the engine, and the core reader's refusals
// as the picture readers give them: the core itself opens no file and holds no text.
#pragma once

#include <cstdint>
#include <string>

#include "core/bmp_reader.h"
#include "core/match_engine.h"
#include "core/match_host.h"
#include "imageio/image_file.h"

// Reads the BMP file at path with the core's 24-bit reader (ReadBmp24); a file that cannot be
// opened is refused with CannotOpen.
BmpReadError ReadBmp24(const std::string& path, Picture& out, std::int32_t expectWidth = -1,
                       std::int32_t expectHeight = -1);

// Opens the file at path and reads it as the engine's picture 1 (LoadBmp1) or 2 (LoadBmp2); a
// file that cannot be opened is reported to host as CannotOpen and changes nothing.
bool LoadBmpFile1(CMatchEngine& engine, const std::string& path, std::int32_t width,
                  std::int32_t height, MatchHost& host);
bool LoadBmpFile2(CMatchEngine& engine, const std::string& path, std::int32_t width,
                  std::int32_t height, MatchHost& host);

// A refusal of the core's reader as the picture readers give it, with its English message.
ImageError BmpRefusal(BmpReadError error);
