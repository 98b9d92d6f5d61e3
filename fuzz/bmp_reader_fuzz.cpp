// libFuzzer target for the BMP reader: any bytes must be read or refused, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/bmp_reader.h"
#include "core/match_engine.h"
#include "imageio/bmp_file.h"

namespace {

// One file per fuzzing process, in memory where the system offers it.
const std::string& InputPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/twinseam-bmp-fuzz-" + std::to_string(getpid()) + ".bmp";
    }();
    return path;
}

std::int32_t Le32(const std::uint8_t* data, std::size_t size, std::size_t at) {
    if (at + 4 > size) {
        return 1;
    }
    return static_cast<std::int32_t>(std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                                     std::uint32_t(data[at + 2]) << 16 |
                                     std::uint32_t(data[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* fp = std::fopen(InputPath().c_str(), "wb");
    if (fp == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, fp) == size;
    std::fclose(fp);
    if (!written) {
        std::remove(InputPath().c_str());
        return 0;
    }

    Picture picture;
    const BmpReadError error = ReadBmp24(InputPath(), picture);
    if (error == BmpReadError::None &&
        picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
        __builtin_trap();
    }

    // With the size the file claims, as the program passes it, through the engine.
    const std::int32_t width = Le32(data, size, 18);
    const std::int32_t height = Le32(data, size, 22);
    CMatchEngine engine;
    SilentHost host;
    const std::int32_t rows = height < 0 && height != INT32_MIN ? -height : height;
    const bool loaded = LoadBmpFile1(engine, InputPath(), width, rows, host);
    std::remove(InputPath().c_str());
    if (loaded != (error == BmpReadError::None)) {
        __builtin_trap();
    }
    return 0;
}
