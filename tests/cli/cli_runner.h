// Running twinseam-join and make_samples from the tests, with their output captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "imageio/bmp_file.h"

namespace twinseam_cli_test {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const RunResult& r) {
    return os << (r.timedOut ? "timed out" : "exit " + std::to_string(r.exitCode))
              << "\n--- stdout\n"
              << r.out << "--- stderr\n"
              << r.err;
}

// Every run ends within this many seconds: a program that hangs is killed and the test fails.
inline constexpr unsigned kRunTimeLimit = 60;

// Where the programs were built: TWINSEAM_BIN_DIR, or else bin/ beside the folder of this test
// program (the build puts tests in build/tests and programs in build/bin).
inline std::string BinDir() {
    if (const char* dir = std::getenv("TWINSEAM_BIN_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : (self.parent_path().parent_path() / "bin").string();
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with args and waits for it, at most timeLimit seconds. A fileSizeLimit above
// 0 caps the size of every file the program writes, so that a write fails part way as on a full
// disk. Standard input comes from stdinPath, or from /dev/null when it is empty. A memoryLimit
// above 0 caps the program's address space, in bytes. A uid of 0 or above runs the program as
// that user, when the tests run as root.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            long fileSizeLimit = 0, const std::string& stdinPath = "",
                            unsigned timeLimit = kRunTimeLimit, long memoryLimit = 0,
                            int uid = -1) {
    RunResult result;
    const twinseam_test::TempDir capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) {
            _exit(127);
        }
        if (uid >= 0 &&
            (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0)) {
            _exit(126);
        }
        if (memoryLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(memoryLimit), static_cast<rlim_t>(memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // The alarm outlives exec: its default action ends a program that hangs.
        alarm(timeLimit);
        if (fileSizeLimit > 0) {
            // Without the signal, an oversized write fails with EFBIG instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
        result.timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    }
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

inline RunResult RunJoin(const std::vector<std::string>& args, long fileSizeLimit = 0,
                         const std::string& stdinPath = "", unsigned timeLimit = kRunTimeLimit,
                         long memoryLimit = 0, int uid = -1) {
    return RunProgram(BinDir() + "/twinseam-join", args, fileSizeLimit, stdinPath, timeLimit,
                      memoryLimit, uid);
}

// The picture in the BMP file at path; a test failure, and an empty picture, when unreadable.
inline Picture ReadPicture(const std::string& path) {
    Picture picture;
    const BmpReadError error = ReadBmp24(path, picture);
    EXPECT_EQ(error, BmpReadError::None) << path << ": " << BmpRefusal(error).message;
    return picture;
}

inline std::string SamplePath(const std::string& name) {
    return std::string(TWINSEAM_SOURCE_DIR) + "/samples/" + name;
}

// The names in folder, sorted.
inline std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Fails the test at once when the programs were not built beside the tests.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(BinDir() + "/twinseam-join"))
            << "twinseam-join is not in '" << BinDir() << "'; set TWINSEAM_BIN_DIR";
    }

    std::string Write(const std::string& name, const Picture& picture) {
        return twinseam_test::BmpBuilder(picture).WriteTo(dir_.File(name));
    }

    twinseam_test::TempDir dir_;
};

}  // namespace twinseam_cli_test
