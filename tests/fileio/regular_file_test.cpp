// Opening for reading: only regular files are read, and nothing ever blocks.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/regular_file.h"
#include "helpers/picture_fixtures.h"

namespace {

using twinseam_test::TempDir;

const char* Name(OpenError error) {
    switch (error) {
        case OpenError::None:
            return "None";
        case OpenError::NotFound:
            return "NotFound";
        case OpenError::AccessDenied:
            return "AccessDenied";
        case OpenError::NotRegular:
            return "NotRegular";
        case OpenError::IsFolder:
            return "IsFolder";
        case OpenError::PathTooLong:
            return "PathTooLong";
        case OpenError::Other:
            return "Other";
    }
    return "?";
}

// What a child process running OpenRegularFileForReading reported: finished is false when the
// call blocked, so that a hang fails the test after a few seconds instead of stopping it.
struct ChildResult {
    bool finished = false;
    OpenError error = OpenError::Other;
    std::string contents;
};

// With asUser, a child running as root first becomes the unprivileged user "nobody", for whom
// permission bits count.
ChildResult OpenInChild(const std::string& path, bool asUser) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (asUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(1);
        }
        OpenError error = OpenError::Other;
        UniqueFile file = OpenRegularFileForReading(path, error);
        std::string message(1, static_cast<char>('0' + static_cast<int>(error)));
        if (file != nullptr) {
            char buffer[64];
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
            message.append(buffer, n);
        }
        (void)!write(pipeFds[1], message.data(), message.size());
        _exit(0);
    }
    close(pipeFds[1]);
    ChildResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            close(pipeFds[0]);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string message;
    char buffer[128];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (!message.empty()) {
        result.finished = true;
        result.error = static_cast<OpenError>(message[0] - '0');
        result.contents = message.substr(1);
    }
    return result;
}

struct OpenCase {
    const char* name;
    // Makes the thing to open inside dir and returns its path.
    std::string (*make)(const TempDir& dir);
    OpenError expected;
    bool asUser = false;  // opened by an unprivileged user
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

std::string MakeRegular(const TempDir& dir) {
    const std::string path = dir.File("picture.bmp");
    twinseam_test::WriteFileBytes(path, {'B', 'M', '1'});
    return path;
}

const std::vector<OpenCase> kOpenCases = {
    {"regular file", MakeRegular, OpenError::None},
    {"missing file", [](const TempDir& dir) { return dir.File("missing.bmp"); },
     OpenError::NotFound},
    {"empty path", [](const TempDir&) { return std::string(); }, OpenError::NotFound},
    {"below a regular file", [](const TempDir& dir) { return MakeRegular(dir) + "/x.bmp"; },
     OpenError::NotFound},
    {"dangling link",
     [](const TempDir& dir) {
         const std::string path = dir.File("dangling.bmp");
         EXPECT_EQ(symlink(dir.File("gone.bmp").c_str(), path.c_str()), 0);
         return path;
     },
     OpenError::NotFound},
    {"link to a regular file",
     [](const TempDir& dir) {
         const std::string path = dir.File("link.bmp");
         EXPECT_EQ(symlink(MakeRegular(dir).c_str(), path.c_str()), 0);
         return path;
     },
     OpenError::None},
    {"folder", [](const TempDir& dir) { return dir.path().string(); }, OpenError::IsFolder},
    {"FIFO without a writer",
     [](const TempDir& dir) {
         const std::string path = dir.File("fifo.bmp");
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
         return path;
     },
     OpenError::NotRegular},
    {"character device", [](const TempDir&) { return std::string("/dev/null"); },
     OpenError::NotRegular},
    {"terminal", [](const TempDir&) { return std::string("/dev/tty"); }, OpenError::NotRegular},
    {"socket",
     [](const TempDir& dir) {
         const std::string path = dir.File("socket.bmp");
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
         return path;
     },
     OpenError::NotRegular},
    {"name longer than the system allows",
     [](const TempDir& dir) { return dir.File(std::string(300, 'n') + ".bmp"); },
     OpenError::PathTooLong},
    {"unreadable file",
     [](const TempDir& dir) {
         const std::string path = MakeRegular(dir);
         chmod(dir.path().c_str(), 0755);
         chmod(path.c_str(), 0);
         return path;
     },
     OpenError::AccessDenied, true},
};

class OpenRegularFileTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegularFileTest, OpensOnlyRegularFilesAndNeverBlocks) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    if (path == "/dev/tty" && access(path.c_str(), F_OK) != 0) {
        GTEST_SKIP() << "no /dev/tty here";
    }
    if (!c.asUser) {
        EXPECT_EQ(Name(CheckRegularFile(path)), std::string(Name(c.expected)));
    }
    const ChildResult result = OpenInChild(path, c.asUser);
    ASSERT_TRUE(result.finished) << "opening " << path << " blocked";
    EXPECT_EQ(Name(result.error), std::string(Name(c.expected)));
    EXPECT_EQ(result.contents, c.expected == OpenError::None ? "BM1" : "");
}

std::string CaseName(const testing::TestParamInfo<OpenCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenRegularFileTest, testing::ValuesIn(kOpenCases), CaseName);

TEST(OpenRegularFile, AFifoWithAWriterIsRefusedAndItsDataLeftUnread) {
    TempDir dir;
    const std::string path = dir.File("fifo.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "BM", 2), 2);
    OpenError error = OpenError::None;
    EXPECT_EQ(OpenRegularFileForReading(path, error), nullptr);
    EXPECT_EQ(error, OpenError::NotRegular);
    char buffer[4];
    EXPECT_EQ(read(writer, buffer, sizeof buffer), 2) << "the refusal consumed the FIFO's data";
    close(writer);
}

TEST(OpenRegularFile, TheStreamBlocksNormallyAndIsNotInherited) {
    TempDir dir;
    OpenError error = OpenError::Other;
    UniqueFile file = OpenRegularFileForReading(MakeRegular(dir), error);
    ASSERT_NE(file, nullptr);
    const int flags = fcntl(fileno(file.get()), F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fileno(file.get()), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
