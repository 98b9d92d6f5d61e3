// What twinseam-join does with files that are not pictures on disk: special files on every
// reading path are refused at once, and an interrupted write leaves the old target whole and
// nothing beside it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;

// Crosses a table of special files with a table of command lines, so that every kind of file is
// tried in every reading position. Each case makes its file in a folder of its own, runs the
// program and expects status 2, the file's name on standard error and no output file. The second
// half forks the program itself instead of using RunJoin, because it needs the process id to watch
// the open files and send a signal. It polls until the output is open, interrupts the run and then
// inspects the folder.
struct SpecialFile {
    const char* name;
    // Makes the special file at path.
    void (*make)(const std::string& path);
    bool needsRoot;      // mknod
    bool asAnotherUser;  // permissions do not stop root: run as nobody then
};

// A blocking open of a FIFO for reading waits for a writer, and none ever comes here; a program
// that simply opened it would hang. The link's target is relative, so it is looked up beside the
// link, where nothing is created.
const SpecialFile kSpecialFiles[] = {
    {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0666); }, false, false},
    {"device node",
     [](const std::string& path) { mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)); }, true,
     false},
    {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, false,
     false},
    {"dangling link", [](const std::string& path) { symlink("gone.png", path.c_str()); }, false,
     false},
    {"unreadable file",
     [](const std::string& path) {
         // The content is a good picture, so the permissions alone can cause the refusal.
         twinseam_test::BmpBuilder(DistinctPicture(4, 4)).WriteTo(path);
         chmod(path.c_str(), 0);
     },
     false, true},
};

struct ReadingPath {
    const char* name;
    // The arguments, with the special file as `special` and good pictures as a and b.
    std::vector<std::string> (*args)(const std::string& special, const std::string& a,
                                     const std::string& b, const std::string& out);
};

// The special file stands first in some command lines and later in others, since a program may
// check its first picture and forget the rest.
const ReadingPath kReadingPaths[] = {
    {"join, first picture",
     [](const std::string& s, const std::string& a, const std::string& b, const std::string& o) {
         return std::vector<std::string>{s, a, b, "-o", o};
     }},
    {"join, a later picture",
     [](const std::string& s, const std::string& a, const std::string& b, const std::string& o) {
         return std::vector<std::string>{a, b, s, "-o", o};
     }},
    {"join in order",
     [](const std::string& s, const std::string& a, const std::string&, const std::string& o) {
         return std::vector<std::string>{a, s, "--in-order", "-o", o};
     }},
    {"search",
     [](const std::string& s, const std::string& a, const std::string&, const std::string&) {
         return std::vector<std::string>{"search", a, s};
     }},
    {"ranked search",
     [](const std::string& s, const std::string& a, const std::string&, const std::string&) {
         return std::vector<std::string>{"search", "--ranked", s, a};
     }},
    {"compose",
     [](const std::string& s, const std::string& a, const std::string&, const std::string& o) {
         return std::vector<std::string>{"compose", a, s, "--offset", "1,1", "-o", o};
     }},
};

using SpecialCase = std::tuple<SpecialFile, ReadingPath>;

// SpecialCase is a std::tuple, yet GoogleTest finds this overload: argument-dependent lookup also
// searches the namespaces of a template's arguments.
void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << std::get<0>(c).name << " given to " << std::get<1>(c).name;
}

class SpecialFileTest : public CliTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFileTest, IsRefusedAtOnceByName) {
    const auto& [special, path] = GetParam();
    if (special.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "mknod needs root";
    }
    // Root reads a file whatever its permissions; nobody does not.
    constexpr int kNobody = 65534;
    // An ordinary user is already stopped by mode 0, so the switch to nobody is made for root
    // alone; otherwise uid stays -1 and the folders keep their permissions.
    const int uid = special.asAnotherUser && geteuid() == 0 ? kNobody : -1;
    const twinseam_test::TempDir other;
    const std::string file = other.File("special.png");
    special.make(file);
    const auto scene = DistinctPicture(40, 30);
    const std::string a = Write("a.bmp", Crop(scene, 0, 0, 25, 30));
    const std::string b = Write("b.bmp", Crop(scene, 10, 0, 30, 30));
    const std::string out = dir_.File("out.png");
    if (uid >= 0) {
        // Let nobody into the folders and read the good pictures.
        chmod(other.path().c_str(), 0755);
        // The folder is made writable too, so that a missing out.png comes from the refusal and
        // not from a folder nobody cannot write to.
        chmod(dir_.path().c_str(), 0777);
    }

    const RunResult r = RunJoin(path.args(file, a, b, out), 0, "", 10, 0, uid);
    EXPECT_FALSE(r.timedOut) << "it hangs";
    EXPECT_EQ(r.exitCode, 2) << r;
    // The path followed by a colon has to appear, so a general error message that names no file
    // fails.
    EXPECT_NE(r.err.find(file + ": "), std::string::npos) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Files, SpecialFileTest,
                         ::testing::Combine(::testing::ValuesIn(kSpecialFiles),
                                            ::testing::ValuesIn(kReadingPaths)));

// Whether the process has a file open in folder: the inputs lie elsewhere, so that file is
// the output being written.
bool WritesInto(pid_t pid, const std::filesystem::path& folder) {
    std::error_code error;
    // On Linux this folder holds one symbolic link per open descriptor, each pointing to the
    // opened file.
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A descriptor may close between listing and reading, which sets error and is passed over.
        // The added slash keeps /tmp/ab from matching /tmp/abc/x. Any file name in the folder
        // counts, so a temporary file beside the target is noticed too.
        if (!error && target.rfind(folder.string() + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

// The parameter is the signal number. SIGTERM can be handled by the program, SIGKILL cannot, so
// with the latter the result must not depend on any cleanup code running.
class InterruptedWriteTest : public CliTest, public ::testing::WithParamInterface<int> {};

// A composite of 6000 x 6000 pixels takes a while to write; the signal arrives while the file
// is being written.
TEST_P(InterruptedWriteTest, LeavesTheOldTargetWholeAndNothingBeside) {
    const int signal = GetParam();
    // Inputs in dir_ would make WritesInto report too early and would show up in the final folder
    // listing.
    const twinseam_test::TempDir inputs;
    const std::string a =
        twinseam_test::BmpBuilder(DistinctPicture(2, 2)).WriteTo(inputs.File("a.bmp"));
    const std::string out = dir_.File("out.bmp");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    twinseam_test::WriteFileBytes(out, old);

    const std::string program = BinDir() + "/twinseam-join";
    const pid_t pid = fork();
    if (pid == 0) {
        // A pending alarm survives exec, so a program that hangs is ended by SIGALRM and the
        // waitpid below returns.
        alarm(kRunTimeLimit);
        // The 2 x 2 picture placed at 5998,5998 over itself spans 5998 + 2 = 6000 pixels each way,
        // from tiny inputs that load at once.
        execl(program.c_str(), program.c_str(), "compose", a.c_str(), a.c_str(), "--offset",
              "5998,5998", "-o", out.c_str(), "--quiet", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < deadline) {
        caught = WritesInto(pid, dir_.path());
        if (!caught) {
            int status = 0;
            // The program ended before its output was seen open. It is reaped here, so the later
            // waitpid finds no child, and the ASSERT on caught reports the failure.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (caught) {
        // An open file may still be empty; the short wait lets some of the data be written first.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(caught) << "the write ended before the signal could be sent";
    // Death by the signal and a handler that exits with a failure status are both accepted; status
    // 0 is not.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << "the interrupted run reports success";
    EXPECT_EQ(twinseam_test::ReadFileBytes(out), old);
    // The listing must hold the target alone, so a partly written temporary file left behind fails
    // the test.
    EXPECT_EQ(FolderListing(dir_.path()), std::vector<std::string>{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWriteTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGKILL");
                         });

}  // namespace
}  // namespace twinseam_cli_test
