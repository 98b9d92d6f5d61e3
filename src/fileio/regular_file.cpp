// Opening regular files without blocking on FIFOs or touching devices.
#include "fileio/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

OpenError ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return OpenError::NotFound;
        case EACCES:
        case EPERM:
            return OpenError::AccessDenied;
        case ENAMETOOLONG:
            return OpenError::PathTooLong;
        case EISDIR:
            return OpenError::IsFolder;
        default:
            return OpenError::Other;
    }
}

OpenError ErrorFromMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return OpenError::None;
    }
    return S_ISDIR(mode) ? OpenError::IsFolder : OpenError::NotRegular;
}

}  // namespace

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr) {
        std::fclose(f);
    }
}

OpenError CheckRegularFile(const std::string& path) {
    if (path.empty()) {
        return OpenError::NotFound;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return ErrorFromErrno(errno);
    }
    return ErrorFromMode(info.st_mode);
}

UniqueFile OpenRegularFileForReading(const std::string& path, OpenError& error) {
    // Looking first keeps device nodes from ever being opened (opening some has effects of its
    // own); the status of the opened descriptor below is what decides.
    error = CheckRegularFile(path);
    if (error != OpenError::None) {
        return nullptr;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    error = ErrorFromMode(info.st_mode);
    if (error != OpenError::None) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = OpenError::Other;
        close(fd);
        return nullptr;
    }
    std::FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        error = OpenError::Other;
        close(fd);
        return nullptr;
    }
    return UniqueFile(fp);
}
