// Opening regular files without blocking on FIFOs or touching devices.
#include "fileio/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Turns a path into a stream after checking the file's type twice, first by name and then on the
// opened descriptor. Failed calls and unsuitable modes both become a FileErrorCode, so callers
// never deal with errno. Until a stream exists, the opening function owns the bare descriptor and
// closes it on each failing path; afterwards the UniqueFile does.
FileErrorCode ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileErrorCode::NotFound;
        case EACCES:
        case EPERM:
            return FileErrorCode::AccessDenied;
        case ENAMETOOLONG:
            return FileErrorCode::NameTooLong;
        case EISDIR:
            return FileErrorCode::IsFolder;
        default:
            return FileErrorCode::Other;
    }
}

FileErrorCode ErrorFromMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileErrorCode::None;
    }
    return S_ISDIR(mode) ? FileErrorCode::IsFolder : FileErrorCode::NotRegular;
}

}  // namespace

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr) {
        std::fclose(f);
    }
}

FileErrorCode CheckRegularFile(const std::string& path) {
    if (path.empty()) {
        return FileErrorCode::NotFound;
    }
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0) {
        return ErrorFromErrno(errno);
    }
    return ErrorFromMode(info.st_mode);
}

UniqueFile OpenRegularFileForReading(const std::string& path, FileErrorCode& error) {
    // Looking first keeps device nodes from ever being opened (opening some has effects of its
    // own); the status of the opened descriptor below is what decides.
    error = CheckRegularFile(path);
    if (error != FileErrorCode::None) {
        return nullptr;
    }
    // O_NONBLOCK keeps open from waiting for a writer should a FIFO have taken the path since the
    // check.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // Read errno before close, which may overwrite it.
        error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    error = ErrorFromMode(info.st_mode);
    if (error != FileErrorCode::None) {
        close(fd);
        return nullptr;
    }
    // Non-blocking mode was needed only for the open; the other status flags are kept.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = FileErrorCode::Other;
        close(fd);
        return nullptr;
    }
    std::FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        error = FileErrorCode::Other;
        // A failed fdopen leaves the descriptor open, so it is still closed here.
        close(fd);
        return nullptr;
    }
    return UniqueFile(fp);
}
