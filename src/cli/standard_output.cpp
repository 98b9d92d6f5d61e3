// Writing to standard output with write(2), so that every failure is seen with its reason.
#include "cli/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Keeps descriptors 0 to 2 occupied and writes whole buffers to standard output, turning failures
// into messages. ReserveStandardStreams has to run before other files are opened; it sets this
// flag, since afterwards a closed output looks open and WriteStandardOutput could not tell that
// its bytes go to /dev/null.
bool g_stdoutClosed = false;

// EBADF alone means the descriptor is closed; any other error still counts as open.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

void ReserveStandardStreams() {
    // Going upwards matters: the lower descriptors are already filled when open() picks the lowest
    // free one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (IsOpen(fd)) {
            continue;
        }
        if (fd == STDOUT_FILENO) {
            g_stdoutClosed = true;
        }
        // open() takes the lowest free descriptor, which is fd.
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool StandardOutputClosed() {
    return g_stdoutClosed;
}

std::string SystemReason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) {
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string WriteStandardOutput(std::string_view bytes, const std::string& what) {
    const std::string failure = "cannot write " + what + " to standard output: ";
    if (g_stdoutClosed) {
        return failure + "it is closed";
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because building the message may change errno.
            const int error = errno;
            return failure +
                   (error == EPIPE ? "the reader has closed the pipe" : SystemReason(error));
        }
        // After a short write of 60 bytes out of 100, the next call starts at byte 60 and asks for
        // 40.
        written += static_cast<std::size_t>(n);
    }
    return {};
}
