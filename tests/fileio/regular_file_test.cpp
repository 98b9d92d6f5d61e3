// Opening for reading: only regular files are read, and nothing ever blocks.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/child_process.h"
#include "fileio/regular_file.h"
#include "helpers/file_fixtures.h"
#include "helpers/picture_fixtures.h"

namespace {

using twinseam_test::ChildOutcome;
using twinseam_test::FileErrorName;
using twinseam_test::RunInChild;
using twinseam_test::TempDir;

// Opens path in a child process, so that a call that blocks fails the test after a few seconds
// instead of hanging it. The child's exit code carries the error, plus 16 when the stream read
// the file's contents.
ChildOutcome OpenInChild(const std::string& path, bool asUser) {
    return RunInChild(
        [&path] {
            // Starting from Other means that a successful open must itself set None; an untouched
            // value would show as a wrong error.
            FileErrorCode error = FileErrorCode::Other;
            UniqueFile file = OpenRegularFileForReading(path, error);
            char buffer[8] = {};
            // Eight bytes are requested and exactly three must arrive, so a longer file would fail
            // too. The zeroed buffer ends the text after those three bytes.
            const bool read = file != nullptr &&
                              std::fread(buffer, 1, sizeof buffer, file.get()) == 3 &&
                              std::string(buffer) == "BM1";
            // The test takes this apart with % 16 and / 16, so error values must stay below 16.
            return static_cast<int>(error) + (read ? 16 : 0);
        },
        asUser);
}

struct OpenCase {
    const char* name;
    // Makes the thing to open inside dir and returns its path.
    std::string (*make)(const TempDir& dir);
    FileErrorCode expected;
    bool asUser = false;  // opened by an unprivileged user
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

// OpenInChild compares against these three bytes, so the two must change together.
std::string MakeRegular(const TempDir& dir) {
    const std::string path = dir.File("picture.bmp");
    twinseam_test::WriteFileBytes(path, {'B', 'M', '1'});
    return path;
}

const std::vector<OpenCase> kOpenCases = {
    {"regular file", MakeRegular, FileErrorCode::None},
    {"missing file", [](const TempDir& dir) { return dir.File("missing.bmp"); },
     FileErrorCode::NotFound},
    {"empty path", [](const TempDir&) { return std::string(); }, FileErrorCode::NotFound},
    {"below a regular file", [](const TempDir& dir) { return MakeRegular(dir) + "/x.bmp"; },
     FileErrorCode::NotFound},
    {"dangling link",
     [](const TempDir& dir) {
         // symlink does not need its target to exist, so the name is present in the folder while
         // opening it finds nothing.
         const std::string path = dir.File("dangling.bmp");
         EXPECT_EQ(symlink(dir.File("gone.bmp").c_str(), path.c_str()), 0);
         return path;
     },
     FileErrorCode::NotFound},
    {"link to a regular file",
     [](const TempDir& dir) {
         const std::string path = dir.File("link.bmp");
         EXPECT_EQ(symlink(MakeRegular(dir).c_str(), path.c_str()), 0);
         return path;
     },
     FileErrorCode::None},
    {"folder", [](const TempDir& dir) { return dir.path().string(); }, FileErrorCode::IsFolder},
    {"FIFO without a writer",
     [](const TempDir& dir) {
         // A plain open for reading would wait here until some process opened the FIFO for
         // writing, which is why the open runs in a child with a time limit.
         const std::string path = dir.File("fifo.bmp");
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
         return path;
     },
     FileErrorCode::NotRegular},
    {"character device", [](const TempDir&) { return std::string("/dev/null"); },
     FileErrorCode::NotRegular},
    {"terminal", [](const TempDir&) { return std::string("/dev/tty"); }, FileErrorCode::NotRegular},
    {"socket",
     [](const TempDir& dir) {
         const std::string path = dir.File("socket.bmp");
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // copy adds no terminating zero; the zeroed structure and the byte held back supply it.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         // The socket's name stays in the folder after the descriptor is closed, so nobody needs
         // to be listening.
         close(fd);
         return path;
     },
     FileErrorCode::NotRegular},
    {"name longer than the system allows",
     [](const TempDir& dir) { return dir.File(std::string(300, 'n') + ".bmp"); },
     FileErrorCode::NameTooLong},
    {"unreadable file",
     [](const TempDir& dir) {
         const std::string path = MakeRegular(dir);
         // Other users must be able to enter the folder, or the refusal would come from the folder
         // and not from the file's mode 0.
         chmod(dir.path().c_str(), 0755);
         chmod(path.c_str(), 0);
         return path;
     },
     FileErrorCode::AccessDenied, true},
};

class OpenRegularFileTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegularFileTest, OpensOnlyRegularFilesAndNeverBlocks) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    // access looks the device up without opening it, so this check cannot itself block.
    if (path == "/dev/tty" && access(path.c_str(), F_OK) != 0) {
        GTEST_SKIP() << "no /dev/tty here";
    }
    // CheckRegularFile runs in the test process with the test's own rights, so its answer would
    // not speak for a case meant for an unprivileged user.
    if (!c.asUser) {
        EXPECT_EQ(FileErrorName(CheckRegularFile(path)), std::string(FileErrorName(c.expected)));
    }
    const ChildOutcome outcome = OpenInChild(path, c.asUser);
    // The test stops here if the child did not finish, because its exit code then carries no
    // result.
    ASSERT_TRUE(outcome.finished) << "opening " << path << " blocked";
    EXPECT_EQ(FileErrorName(static_cast<FileErrorCode>(outcome.exitCode % 16)),
              std::string(FileErrorName(c.expected)));
    // The quotient is 1 only when the stream delivered the contents, which must happen for None
    // and for no other expected error.
    EXPECT_EQ(outcome.exitCode / 16, c.expected == FileErrorCode::None ? 1 : 0)
        << "contents not read";
}

std::string CaseName(const testing::TestParamInfo<OpenCase>& info) {
    return twinseam_test::TestNameOf(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenRegularFileTest, testing::ValuesIn(kOpenCases), CaseName);

TEST(OpenRegularFile, AFifoWithAWriterIsRefusedAndItsDataLeftUnread) {
    TempDir dir;
    const std::string path = dir.File("fifo.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Opening for both reading and writing succeeds on Linux without a second process. With a
    // writer present, a reader's open would not wait, so the refusal has to come from the file's
    // type.
    const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "BM", 2), 2);
    // Starting from None shows that the refusal itself stored NotRegular.
    FileErrorCode error = FileErrorCode::None;
    EXPECT_EQ(OpenRegularFileForReading(path, error), nullptr);
    EXPECT_EQ(error, FileErrorCode::NotRegular);
    char buffer[4];
    // The same descriptor can read back what it wrote. O_NONBLOCK makes this read fail at once,
    // instead of hanging, if the data is gone.
    EXPECT_EQ(read(writer, buffer, sizeof buffer), 2) << "the refusal consumed the FIFO's data";
    close(writer);
}

TEST(OpenRegularFile, TheStreamBlocksNormallyAndIsNotInherited) {
    TempDir dir;
    FileErrorCode error = FileErrorCode::Other;
    UniqueFile file = OpenRegularFileForReading(MakeRegular(dir), error);
    ASSERT_NE(file, nullptr);
    // F_GETFL reports the access mode and O_NONBLOCK, while close-on-exec belongs to the
    // descriptor and needs F_GETFD below. The access mode is a value under O_ACCMODE and not a
    // single bit, so it is masked and compared.
    const int flags = fcntl(fileno(file.get()), F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fileno(file.get()), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
