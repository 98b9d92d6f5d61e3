// Opening a file for reading without blocking, refusing anything but a regular file. Stands in
// for the program-wide file opener with the same names until this module uses that one.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace imageio_open {

enum class OpenError { None, NotFound, AccessDenied, NotRegular, IsFolder, PathTooLong, Other };
struct FileCloser {
    void operator()(std::FILE* f) const;
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens path with O_NONBLOCK|O_NOCTTY|O_CLOEXEC, then checks with fstat that it is a regular
// file. Returns nullptr and sets error otherwise.
UniqueFile OpenRegularFileForReading(const std::string& path, OpenError& error);

}  // namespace imageio_open
