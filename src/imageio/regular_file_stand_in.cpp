// Opening a file for reading without blocking, refusing anything but a regular file.
#include "imageio/regular_file_stand_in.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imageio_open {

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr) {
        std::fclose(f);
    }
}

UniqueFile OpenRegularFileForReading(const std::string& path, OpenError& error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here for one, before its
    // type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
                error = OpenError::NotFound;
                break;
            case EACCES:
            case EPERM:
                error = OpenError::AccessDenied;
                break;
            case ENAMETOOLONG:
                error = OpenError::PathTooLong;
                break;
            case EISDIR:
                error = OpenError::IsFolder;
                break;
            default:
                error = OpenError::Other;
                break;
        }
        return nullptr;
    }
    // Zeroed so that a failed fstat does not read as a folder below and is reported as NotRegular.
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile. A folder can be opened read-only, so it is caught here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? OpenError::IsFolder : OpenError::NotRegular;
        ::close(fd);
        return nullptr;
    }
    // Reading a regular file never waits, so the descriptor may go back to blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // On success the stream owns fd and fclose closes both; on failure fd is still open and has to
    // be closed here.
    std::FILE* fp = ::fdopen(fd, "rb");
    if (fp == nullptr) {
        error = OpenError::Other;
        ::close(fd);
        return nullptr;
    }
    error = OpenError::None;
    return UniqueFile(fp);
}

}  // namespace imageio_open
