// Opening picture files for reading so that nothing but a regular file is ever read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "fileio/file_error.h"

struct FileCloser {
    void operator()(std::FILE* f) const;
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for binary reading without ever blocking: a FIFO, a device or a socket is refused
// before anything reads from it, and a folder is refused as such. Returns nullptr and sets error
// on refusal; on success error is None and the stream reads the file from its start.
UniqueFile OpenRegularFileForReading(const std::string& path, FileErrorCode& error);

// What OpenRegularFileForReading would say about path, from the file's status alone: the file
// is never opened.
FileErrorCode CheckRegularFile(const std::string& path);
