// Writing a BMP file through a temporary file and a rename.
#include "cli/bmp_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/composite.h"

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The permissions that a newly created file would get, as mkstemp always uses 0600.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string WriteBmpFileReplacing(const std::string& path, std::int32_t width, std::int32_t height,
                                  const COLORREF* pixels) {
    const std::string folder = FolderOf(path);
    const std::string name = BaseNameOf(path);
    if (name.empty()) {
        return "cannot write " + path + ": not a file name";
    }
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        return "cannot write " + path + ": it is a folder";
    }

    std::string tempPath = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
    std::vector<char> buffer(tempPath.begin(), tempPath.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        return "cannot write " + path + ": " + ErrnoText(errno);
    }
    tempPath = buffer.data();

    // An existing target keeps its permissions; a new one gets the usual ones.
    const mode_t mode = stat(path.c_str(), &target) == 0 ? (target.st_mode & 07777) : NewFileMode();
    fchmod(fd, mode);

    std::FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        const int error = errno;
        close(fd);
        std::remove(tempPath.c_str());
        return "cannot write " + path + ": " + ErrnoText(error);
    }
    errno = 0;
    const bool written = WriteBmp24(fp, width, height, pixels);
    int error = errno;
    const bool closed = std::fclose(fp) == 0;
    if (written && !closed) {
        error = errno;
    }
    if (!written || !closed) {
        std::remove(tempPath.c_str());
        return "cannot write " + path + ": " + ErrnoText(error != 0 ? error : EIO);
    }
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = errno;
        std::remove(tempPath.c_str());
        return "cannot write " + path + ": " + ErrnoText(error);
    }
    return {};
}
