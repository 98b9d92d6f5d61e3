// Writing through an unnamed or short-named temporary file, or in place once the contents are
// complete.
#include "fileio/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace {

std::atomic<bool> g_unnamedAllowed{true};
std::atomic<InPlaceCopyHook> g_inPlaceCopyHook{nullptr};

// The one short-named temporary that may exist at a time, and what the signal handler needs to
// remove it. The handler reads only these plain variables.
std::mutex g_namedMutex;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];
struct sigaction g_previousActions[kSignalCount];
bool g_handlerInstalled[kSignalCount];
int g_cleanupFolder = -1;
char g_cleanupName[32];
volatile sig_atomic_t g_cleanupArmed = 0;
volatile sig_atomic_t g_removedBySignal = 0;

extern "C" void RemoveTemporaryOnSignal(int signal) {
    const int savedErrno = errno;
    if (g_cleanupArmed != 0) {
        g_cleanupArmed = 0;
        unlinkat(g_cleanupFolder, g_cleanupName, 0);
        g_removedBySignal = 1;
    }
    // The signal then does what it would have done without us: it stays blocked until this
    // handler returns, and is delivered to the earlier disposition.
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kCleanupSignals[i] == signal) {
            sigaction(signal, &g_previousActions[i], nullptr);
        }
    }
    raise(signal);
    errno = savedErrno;
}

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Keeps SIGINT, SIGTERM and SIGHUP from this thread while it lives.
class SignalBlock {
public:
    SignalBlock() {
        const sigset_t set = CleanupSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous_;
};

// A fixed-length random name, so that it fits wherever the target's name fits.
std::string RandomName() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(device());
        }
    }
    std::string name = ".twinseam-";
    for (unsigned char b : bytes) {
        name += kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return name;
}

// A named file in a folder that is removed when this object goes, or by SIGINT, SIGTERM or
// SIGHUP while it lives, unless Commit renamed it away first.
class NamedTemporary {
public:
    NamedTemporary() = default;
    ~NamedTemporary() { Remove(); }
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;

    // Creates the file with O_EXCL (mode before the umask) and returns its descriptor, or -1
    // with errno set.
    int Create(int folder, mode_t mode) {
        return Make(folder, [folder, mode](const char* name) {
            return openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        });
    }

    // Gives the unnamed file fd a temporary name in folder; returns false with errno set.
    bool Link(int folder, int fd) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return Make(folder, [folder, fd, &self](const char* name) {
                   if (linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) {
                       return 0;
                   }
                   if (errno != ENOENT) {
                       return -1;
                   }
                   return linkat(fd, "", folder, name, AT_EMPTY_PATH);
               }) >= 0;
    }

    // Renames the file to name in the same folder; returns false with errno set.
    bool Commit(const std::string& name) {
        const SignalBlock block;
        if (renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) {
            return false;
        }
        Disarm();
        return true;
    }

    bool RemovedBySignal() const { return g_removedBySignal != 0; }

private:
    template <typename Creator>
    int Make(int folder, const Creator& create) {
        lock_ = std::unique_lock<std::mutex>(g_namedMutex);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = RandomName();
            const SignalBlock block;
            const int result = create(name.c_str());
            if (result < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                lock_ = {};
                return -1;
            }
            folder_ = folder;
            name_ = name;
            Arm();
            return result;
        }
        lock_ = {};
        errno = EEXIST;
        return -1;
    }

    // Called with the cleanup signals blocked.
    void Arm() {
        g_cleanupFolder = folder_;
        std::memcpy(g_cleanupName, name_.c_str(), name_.size() + 1);
        g_removedBySignal = 0;
        g_cleanupArmed = 1;
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction current {};
            g_handlerInstalled[i] = false;
            if (sigaction(kCleanupSignals[i], nullptr, &current) != 0 ||
                ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
                continue;  // an ignored signal ends nothing, so the file may stay
            }
            g_previousActions[i] = current;
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryOnSignal;
            sigfillset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            g_handlerInstalled[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
        }
    }

    void Disarm() {
        g_cleanupArmed = 0;
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            if (g_handlerInstalled[i]) {
                sigaction(kCleanupSignals[i], &g_previousActions[i], nullptr);
                g_handlerInstalled[i] = false;
            }
        }
        folder_ = -1;
        name_.clear();
        lock_ = {};
    }

    void Remove() {
        if (folder_ < 0) {
            return;
        }
        const SignalBlock block;
        if (g_cleanupArmed != 0) {
            unlinkat(folder_, name_.c_str(), 0);
        }
        Disarm();
    }

    std::unique_lock<std::mutex> lock_;
    int folder_ = -1;
    std::string name_;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes the descriptor and says whether that succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    void Reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

FileErrorCode ErrorFromErrno(int error, FileErrorCode fallback) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return FileErrorCode::NoSpace;
        case ENAMETOOLONG:
            return FileErrorCode::NameTooLong;
        case EROFS:
            return FileErrorCode::ReadOnly;
        default:
            return fallback;
    }
}

FileErrorCode CreationError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case ENOENT:
        case ENOTDIR:
            return FileErrorCode::CannotCreate;
        default:
            return ErrorFromErrno(error, FileErrorCode::Other);
    }
}

// Where the file is to go, with symbolic links resolved.
struct Target {
    std::string folder;
    std::string name;
};

FileErrorCode ResolveTarget(const std::string& path, Links links, Target& target) {
    if (path.empty()) {
        return FileErrorCode::CannotCreate;
    }
    std::string resolved = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            if (links == Links::Refuse) {
                return FileErrorCode::NotRegular;
            }
            char buffer[PATH_MAX];
            if (realpath(path.c_str(), buffer) == nullptr) {
                // A link to nothing, or a loop: where it leads is no regular file.
                return errno == ENAMETOOLONG ? FileErrorCode::NameTooLong
                                             : FileErrorCode::NotRegular;
            }
            resolved = buffer;
        } else if (!S_ISREG(info.st_mode)) {
            return FileErrorCode::NotRegular;
        }
    } else if (errno != ENOENT) {
        return CreationError(errno);
    }
    const std::size_t slash = resolved.rfind('/');
    if (slash == std::string::npos) {
        target.folder = ".";
        target.name = resolved;
    } else {
        target.folder = slash == 0 ? "/" : resolved.substr(0, slash);
        target.name = resolved.substr(slash + 1);
    }
    return target.name.empty() ? FileErrorCode::CannotCreate : FileErrorCode::None;
}

int OpenFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// The file that the contents are built in.
struct Scratch {
    Descriptor fd;
    bool unnamed = false;
    NamedTemporary named;
};

// Makes the scratch file in folder: unnamed where the file system allows it, else named.
FileErrorCode CreateScratch(int folder, mode_t mode, Scratch& scratch) {
    if (g_unnamedAllowed) {
        const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            scratch.fd.Reset(fd);
            scratch.unnamed = true;
            return FileErrorCode::None;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return CreationError(errno);
        }
    }
    const int fd = scratch.named.Create(folder, mode);
    if (fd < 0) {
        return CreationError(errno);
    }
    scratch.fd.Reset(fd);
    scratch.unnamed = false;
    return FileErrorCode::None;
}

// Calls write with a stream on fd and reports what became of it.
FileErrorCode Build(int fd, const std::function<bool(std::FILE*)>& write) {
    const int streamFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* fp = streamFd < 0 ? nullptr : fdopen(streamFd, "wb");
    if (fp == nullptr) {
        if (streamFd >= 0) {
            close(streamFd);
        }
        return FileErrorCode::Other;
    }
    errno = 0;
    bool written = write(fp);
    int error = errno;
    if (std::fflush(fp) != 0 || std::ferror(fp) != 0) {
        written = false;
        error = errno;
    }
    if (std::fclose(fp) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        return ErrorFromErrno(error, FileErrorCode::WriteFailed);
    }
    if (fsync(fd) != 0) {
        return ErrorFromErrno(errno, FileErrorCode::WriteFailed);
    }
    return FileErrorCode::None;
}

// Writes length bytes of data into fd at offset, however many calls that takes.
bool WriteAt(int fd, const char* data, std::size_t length, off_t offset) {
    for (std::size_t done = 0; done < length;) {
        const ssize_t put =
            pwrite(fd, data + done, length - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the bytes from begin to end of from into to at the same place.
bool CopyRange(int from, int to, off_t begin, off_t end) {
    std::vector<char> buffer(1 << 16);
    for (off_t offset = begin; offset < end;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<off_t>(end - offset, static_cast<off_t>(buffer.size())));
        const ssize_t got = pread(from, buffer.data(), wanted, offset);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got == 0) {
                errno = EIO;
            }
            return false;
        }
        if (!WriteAt(to, buffer.data(), static_cast<std::size_t>(got), offset)) {
            return false;
        }
        offset += got;
    }
    return true;
}

bool CopyContents(int from, int to, off_t size) {
    return CopyRange(from, to, 0, size);
}

// Waits for the exclusive lock that every in-place writer of the file takes, so that they take
// turns. Where the file system keeps no locks, the write goes on without one.
bool LockForWriting(int fd) {
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    return true;
}

// How much of the start of a file written in place is written last. Until it is, the file
// starts with zeros, which no reader takes for a picture.
constexpr off_t kHeadLength = 4096;

// Puts the size bytes of from into to, which holds the old contents: zeros over the head, the
// size set, the rest in one pass, then the head. The rest comes from a mapping read in whole
// beforehand where one can be made, so that its pass is a single write call.
bool CopyHeadLast(int from, int to, off_t size) {
    const off_t head = std::min(size, kHeadLength);
    const std::vector<char> zeros(static_cast<std::size_t>(head));
    if (!WriteAt(to, zeros.data(), zeros.size(), 0) || ftruncate(to, size) != 0) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    const auto length = static_cast<std::size_t>(size);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, from, 0);
    if (mapped == MAP_FAILED) {
        std::vector<char> first(static_cast<std::size_t>(head));
        return pread(from, first.data(), first.size(), 0) == head &&
               CopyRange(from, to, head, size) && WriteAt(to, first.data(), first.size(), 0);
    }
    const char* data = static_cast<const char*>(mapped);
    const auto headLength = static_cast<std::size_t>(head);
    const bool written = WriteAt(to, data + headLength, length - headLength, head) &&
                         WriteAt(to, data, headLength, 0);
    const int error = errno;
    munmap(mapped, length);
    errno = error;
    return written;
}

// Writes the finished contents of scratch into the existing file name of folder, which must
// still be the file described by expected. Writers take turns on the file's lock, and within
// its turn a writer claims the space first, so that a full disk leaves the file as it was, then
// copies the contents in (CopyHeadLast) and syncs. Only a kill during that copy can leave the
// file damaged, and then it starts with zeros.
FileErrorCode WriteInPlace(int folder, const std::string& name, const struct stat& expected,
                           Scratch& scratch) {
    Descriptor fd(
        openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP) {
            return FileErrorCode::NotRegular;
        }
        return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY
                   ? FileErrorCode::ReadOnly
                   : ErrorFromErrno(errno, FileErrorCode::Other);
    }
    struct stat info {};
    struct stat built {};
    if (fstat(fd.get(), &info) != 0 || fstat(scratch.fd.get(), &built) != 0) {
        return FileErrorCode::Other;
    }
    if (!S_ISREG(info.st_mode) || info.st_dev != expected.st_dev ||
        info.st_ino != expected.st_ino) {
        return FileErrorCode::NotRegular;
    }
    if (!LockForWriting(fd.get())) {
        return ErrorFromErrno(errno, FileErrorCode::WriteFailed);
    }
    // A signal that came while this writer waited for its turn ended the write.
    if (!scratch.unnamed && scratch.named.RemovedBySignal()) {
        return FileErrorCode::Interrupted;
    }
    const SignalBlock block;
    // The writer before this one may have changed the size.
    if (fstat(fd.get(), &info) != 0) {
        return FileErrorCode::Other;
    }
    const off_t oldSize = info.st_size;
    const off_t newSize = built.st_size;
    if (newSize > 0 && fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        // Gives back what was claimed beyond the end before the disk filled.
        if (newSize > oldSize) {
            (void)!ftruncate(fd.get(), oldSize);
        }
        return ErrorFromErrno(error, FileErrorCode::WriteFailed);
    }
    const InPlaceCopyHook hook = g_inPlaceCopyHook;
    if (hook != nullptr) {
        hook(false);
    }
    const bool copied = CopyHeadLast(scratch.fd.get(), fd.get(), newSize);
    if (hook != nullptr) {
        hook(true);
    }
    if (!copied || fsync(fd.get()) != 0) {
        return FileErrorCode::PartlyWritten;
    }
    return fd.Close() ? FileErrorCode::None : FileErrorCode::PartlyWritten;
}

// Gives the finished unnamed or named scratch file the target's name.
FileErrorCode PutInPlace(int folder, const std::string& name, bool exists, Scratch& scratch) {
    if (!scratch.unnamed) {
        if (!scratch.named.Commit(name)) {
            return ErrorFromErrno(errno, FileErrorCode::WriteFailed);
        }
        fsync(folder);
        return FileErrorCode::None;
    }
    const int fd = scratch.fd.get();
    if (!exists) {
        // Linking straight to the new name leaves no window in which a name of ours exists.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)) {
            fsync(folder);
            return FileErrorCode::None;
        }
    }
    NamedTemporary linked;
    if (linked.Link(folder, fd)) {
        if (!linked.Commit(name)) {
            return ErrorFromErrno(errno, FileErrorCode::WriteFailed);
        }
        fsync(folder);
        return FileErrorCode::None;
    }
    // The unnamed file cannot be given a name here: copy it into a named one.
    struct stat built {};
    if (fstat(fd, &built) != 0) {
        return FileErrorCode::Other;
    }
    NamedTemporary copy;
    Descriptor copyFd(copy.Create(folder, 0600));
    if (copyFd.get() < 0) {
        return CreationError(errno);
    }
    if (fchmod(copyFd.get(), built.st_mode & 0777) != 0 ||
        !CopyContents(fd, copyFd.get(), built.st_size) || fsync(copyFd.get()) != 0 ||
        !copyFd.Close() || !copy.Commit(name)) {
        return ErrorFromErrno(errno, FileErrorCode::WriteFailed);
    }
    fsync(folder);
    return FileErrorCode::None;
}

// What lies at the target now, and how the new contents reach it.
struct Place {
    struct stat info {};
    bool exists = false;
    bool folderWritable = false;
    bool mayWriteInPlace = false;
    bool inPlace = false;  // written through the file rather than renamed over it
};

// Looks at name in folder: refuses what is not a regular file, a read-only file, and a target
// that neither exists nor can be made, and settles whether the contents go in place.
FileErrorCode ExamineTarget(int folder, const char* name, Links links, Place& place) {
    if (fstatat(folder, name, &place.info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(place.info.st_mode)) {
            return FileErrorCode::NotRegular;
        }
        place.exists = true;
        // No write permission for anyone marks a file read-only even for root.
        if ((place.info.st_mode & 0222) == 0 || faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
            return FileErrorCode::ReadOnly;
        }
    } else if (errno != ENOENT) {
        return CreationError(errno);
    }
    place.folderWritable = faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (!place.exists && !place.folderWritable) {
        return errno == EROFS ? FileErrorCode::ReadOnly : FileErrorCode::CannotCreate;
    }
    // A rename would leave the other hard links with the old contents, or give the file to us.
    place.mayWriteInPlace = links == Links::WriteThrough;
    place.inPlace =
        place.mayWriteInPlace && place.exists &&
        (!place.folderWritable || place.info.st_nlink > 1 || place.info.st_uid != geteuid());
    if (place.exists && !place.folderWritable && !place.inPlace) {
        return FileErrorCode::ReadOnly;
    }
    return FileErrorCode::None;
}

// Makes the scratch file and builds the contents in it: in the target's folder, or where that
// is not writable in the temporary folder, which otherFolder then holds open for as long as
// scratch needs it.
FileErrorCode BuildScratch(int folder, const Place& place,
                           const std::function<bool(std::FILE*)>& write, Descriptor& otherFolder,
                           Scratch& scratch) {
    int buildFolder = folder;
    if (!place.folderWritable) {
        otherFolder.Reset(OpenFolder(TemporaryFolder()));
        if (otherFolder.get() < 0) {
            return FileErrorCode::CannotCreate;
        }
        buildFolder = otherFolder.get();
    }
    FileErrorCode error = CreateScratch(buildFolder, place.exists ? 0600 : 0666, scratch);
    if (error != FileErrorCode::None) {
        return error;
    }
    error = Build(scratch.fd.get(), write);
    if (error != FileErrorCode::None) {
        return error;
    }
    if (!scratch.unnamed && scratch.named.RemovedBySignal()) {
        return FileErrorCode::Interrupted;
    }
    return FileErrorCode::None;
}

// Gives the scratch file that is to replace an existing file its mode and group; where the
// group cannot be given, the contents go in place instead, if they may.
FileErrorCode TakeOverModeAndGroup(const Scratch& scratch, Place& place) {
    struct stat built {};
    if (fchmod(scratch.fd.get(), place.info.st_mode & 0777) != 0 ||
        fstat(scratch.fd.get(), &built) != 0) {
        return FileErrorCode::Other;
    }
    if (built.st_gid != place.info.st_gid && fchown(scratch.fd.get(), -1, place.info.st_gid) != 0) {
        place.inPlace = place.mayWriteInPlace;
    }
    return FileErrorCode::None;
}

}  // namespace

FileErrorCode WriteFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                              Links links) {
    Target target;
    FileErrorCode error = ResolveTarget(path, links, target);
    if (error != FileErrorCode::None) {
        return error;
    }
    Descriptor folder(OpenFolder(target.folder));
    if (folder.get() < 0) {
        return CreationError(errno);
    }
    Place place;
    error = ExamineTarget(folder.get(), target.name.c_str(), links, place);
    if (error != FileErrorCode::None) {
        return error;
    }
    Descriptor otherFolder;
    Scratch scratch;
    error = BuildScratch(folder.get(), place, write, otherFolder, scratch);
    if (error != FileErrorCode::None) {
        return error;
    }
    if (place.exists && !place.inPlace) {
        error = TakeOverModeAndGroup(scratch, place);
        if (error != FileErrorCode::None) {
            return error;
        }
    }
    if (place.inPlace) {
        return WriteInPlace(folder.get(), target.name, place.info, scratch);
    }
    return PutInPlace(folder.get(), target.name, place.exists, scratch);
}

void SetUnnamedTemporariesAllowed(bool allowed) {
    g_unnamedAllowed = allowed;
}

void SetInPlaceCopyHook(InPlaceCopyHook hook) {
    g_inPlaceCopyHook = hook;
}
