// Scratch folders: the program's own when writable, else one private to the user.
#include "fileio/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A real folder that belongs to this user and that no one else may enter or change.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    // lstat reports a link itself, not its target. The mask 077 picks the group's and others'
    // permission bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and fails.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

std::string EnsurePrivateFolder(const std::string& path, bool create) {
    // EEXIST is no failure here, since an earlier run may have made the folder; the check below
    // still decides whether it is usable.
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(path) ? path + "/" : std::string();
}

std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value gives an empty string, so the result never depends on the
    // current directory.
    return value != nullptr && value[0] == '/' ? value : "";
}

}  // namespace

std::string PrivateScratchFolder(bool create) {
    const std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsPrivateFolder(runtime)) {
        const std::string folder = EnsurePrivateFolder(runtime + "/twinseam", create);
        if (!folder.empty()) {
            return folder;
        }
    }
    std::string temporary = AbsoluteVariable("TMPDIR");
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    // The user id in the name keeps users who share the temporary folder apart.
    return EnsurePrivateFolder(temporary + "/twinseam-" + std::to_string(geteuid()), create);
}

std::string ChooseScratchFolder(const std::string& programFolder) {
    // Making a file needs both write and search permission on the folder, and AT_EACCESS tests
    // them with the effective ids.
    if (!programFolder.empty() &&
        faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        return programFolder;
    }
    const std::string folder = PrivateScratchFolder(true);
    return folder.empty() ? programFolder : folder;
}
