// Writing into a file in place: concurrent writers never mix, and a kill leaves the old file or
// the new one except during the final copy, which the kill test counts.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/child_process.h"
#include "fileio/safe_write.h"
#include "helpers/file_fixtures.h"
#include "helpers/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using twinseam_test::ChildOutcome;
using twinseam_test::kNobody;
using twinseam_test::ReadFileText;
using twinseam_test::TempDir;

void MakeFile(const std::string& path, const std::string& text) {
    twinseam_test::WriteFileBytes(path, {text.begin(), text.end()});
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
}

// size bytes that tell the writer (seed) and the offset apart.
std::string Contents(std::size_t size, int seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('A' + (i / 4096 + static_cast<std::size_t>(seed) * 7) % 52);
    }
    return text;
}

enum class Temporaries { Unnamed, Named };

const char* ErrorName(int exitCode) {
    switch (static_cast<FileErrorCode>(exitCode)) {
        case FileErrorCode::None:
            return "None";
        case FileErrorCode::Interrupted:
            return "Interrupted";
        case FileErrorCode::PartlyWritten:
            return "PartlyWritten";
        default:
            return "another error";
    }
}

int Write(const std::string& path, const std::string& contents) {
    return static_cast<int>(WriteFileSafely(path, [&contents](std::FILE* fp) {
        return std::fwrite(contents.data(), 1, contents.size(), fp) == contents.size();
    }));
}

// The ways a file comes to be written in place.
struct InPlaceCase {
    const char* name;
    std::string (*make)(const TempDir& dir, const std::string& old);  // returns the target
    bool asUser = false;
    bool needsRoot = false;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<InPlaceCase> kInPlaceCases = {
    {"hard_linked",
     [](const TempDir& dir, const std::string& old) {
         MakeFile(dir.File("target.bmp"), old);
         link(dir.File("target.bmp").c_str(), dir.File("other.bmp").c_str());
         return dir.File("target.bmp");
     }},
    {"another_users_file",
     [](const TempDir& dir, const std::string& old) {
         MakeFile(dir.File("target.bmp"), old);
         chown(dir.File("target.bmp").c_str(), kNobody, kNobody);
         return dir.File("target.bmp");
     },
     false, true},
    {"folder_not_writable",
     [](const TempDir& dir, const std::string& old) {
         const std::string folder = dir.File("root-only");
         fs::create_directory(folder);
         chmod(folder.c_str(), 0755);
         MakeFile(folder + "/target.bmp", old);
         return folder + "/target.bmp";
     },
     true, true},
};

// ---- Concurrent writers ----

constexpr int kWriters = 16;
constexpr int kRounds = 6;

class ConcurrentWritersTest : public testing::TestWithParam<InPlaceCase> {};

// Sixteen writers of different contents, longer and shorter than each other and than the old
// file, start at once: the file ends up holding exactly one of their contents, every round.
TEST_P(ConcurrentWritersTest, LeaveExactlyOneWriterContentsWhole) {
    const InPlaceCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    std::vector<std::string> outputs;
    std::mt19937 random(18);
    for (int i = 0; i < kWriters; ++i) {
        outputs.push_back(
            Contents(std::uniform_int_distribution<std::size_t>(1, 3 << 20)(random), i + 1));
    }
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const std::string path = c.make(dir, Contents(2 << 20, 0));
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (const std::string& output : outputs) {
            children.push_back(twinseam_test::StartChild(
                [&] {
                    close(gate[1]);
                    char byte;
                    (void)!read(gate[0], &byte, 1);  // returns once the test closes its end
                    return Write(path, output);
                },
                c.asUser));
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t child : children) {
            const ChildOutcome outcome = twinseam_test::WaitForChild(child);
            ASSERT_TRUE(outcome.finished) << "a writer hung in round " << round;
            EXPECT_EQ(outcome.exitCode, 0) << "a writer failed in round " << round;
        }
        const std::string result = ReadFileText(path);
        const auto winner = std::find(outputs.begin(), outputs.end(), result);
        EXPECT_NE(winner, outputs.end()) << "round " << round << ": the file of " << result.size()
                                         << " bytes is none of the writers' contents";
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_ino, before.st_ino) << "the file was replaced, not written in place";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ConcurrentWritersTest, testing::ValuesIn(kInPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The lock ----

// Another program that holds the exclusive flock on path until released. It is a process of its
// own, so that no writer started meanwhile inherits the lock.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) {
        int locked[2];
        EXPECT_EQ(pipe(locked), 0);
        holder_ = twinseam_test::StartChild([&] {
            const int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(locked[1], "l", 1) != 1) {
                return 1;
            }
            pause();
            return 0;
        });
        close(locked[1]);
        char byte = 0;
        EXPECT_EQ(read(locked[0], &byte, 1), 1) << "the lock was not taken";
        close(locked[0]);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release() {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            twinseam_test::WaitForChild(holder_);
            holder_ = -1;
        }
    }

private:
    pid_t holder_ = -1;
};

volatile sig_atomic_t g_terminated = 0;
extern "C" void NoteTermination(int) {
    g_terminated = 1;
}

struct LockWaitCase {
    const char* name;
    int signal;       // sent while the writer waits for the lock; 0: none
    bool ownHandler;  // the writer's program handles the signal itself and goes on
    Temporaries scratch;
    const char* result;  // the write's error, or the signal that ended it
};

void PrintTo(const LockWaitCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<LockWaitCase> kLockWaitCases = {
    {"waits_its_turn", 0, false, Temporaries::Unnamed, "None"},
    {"killed_while_waiting", SIGKILL, false, Temporaries::Unnamed, "signal 9"},
    {"terminated_while_waiting", SIGTERM, false, Temporaries::Named, "signal 15"},
    {"program_goes_on_after_a_signal", SIGTERM, true, Temporaries::Named, "Interrupted"},
};

class LockWaitTest : public testing::TestWithParam<LockWaitCase> {};

// A writer in place waits while another program holds the file's lock, and leaves the file
// untouched until its turn comes; a signal while it waits ends the write with nothing changed.
TEST_P(LockWaitTest, LeavesTheFileAloneUntilItsTurn) {
    const LockWaitCase& c = GetParam();
    TempDir dir;
    const std::string oldContents = Contents(1 << 20, 1);
    const std::string newContents = Contents(1 << 19, 2);
    const std::string path = kInPlaceCases[0].make(dir, oldContents);
    const auto before = fs::last_write_time(path);
    HeldLock lock(path);
    const pid_t child = twinseam_test::StartChild([&] {
        SetUnnamedTemporariesAllowed(c.scratch == Temporaries::Unnamed);
        if (c.ownHandler) {
            signal(c.signal, NoteTermination);
        }
        const int error = Write(path, newContents);
        return error + (c.ownHandler && g_terminated == 0 ? 64 : 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ReadFileText(path) == oldContents) << "the writer did not wait for the lock";
    if (c.signal != 0) {
        kill(child, c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    lock.Release();
    const ChildOutcome outcome = twinseam_test::WaitForChild(child);
    ASSERT_TRUE(outcome.finished) << "the writer hung";
    const std::string result = outcome.signal != 0 ? "signal " + std::to_string(outcome.signal)
                                                   : ErrorName(outcome.exitCode);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(ReadFileText(path) == (c.signal == 0 ? newContents : oldContents));
    if (c.signal != 0) {
        EXPECT_EQ(fs::last_write_time(path), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "the writer left a file beside target.bmp and other.bmp";
}

INSTANTIATE_TEST_SUITE_P(Waits, LockWaitTest, testing::ValuesIn(kLockWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A full disk ----

class FullDiskTest : public testing::TestWithParam<InPlaceCase> {};

// On a file system with too little room for the new contents, wherever the contents are built,
// the write reports the full disk and the file keeps its old contents and size.
TEST_P(FullDiskTest, LeavesTheOldContentsWhole) {
    const InPlaceCase& c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    constexpr int kNoMount = 100;
    TempDir dir;
    const std::string oldContents = Contents(300 << 10, 1);
    const ChildOutcome outcome = twinseam_test::RunInChild([&] {
        // A small file system over the test's folder, in a mount namespace of the child's own.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            return kNoMount;
        }
        const std::string path = c.make(dir, oldContents);
        if (c.asUser && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            return kNoMount + 1;
        }
        const int error = Write(path, Contents(2 << 20, 2));
        struct stat info {};
        const bool kept = ReadFileText(path) == oldContents && stat(path.c_str(), &info) == 0 &&
                          info.st_size == static_cast<off_t>(oldContents.size());
        return error + (kept ? 0 : 64);
    });
    ASSERT_TRUE(outcome.finished);
    if (outcome.exitCode == kNoMount) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    EXPECT_EQ(outcome.exitCode % 64, static_cast<int>(FileErrorCode::NoSpace))
        << "the write ended in error " << outcome.exitCode % 64;
    EXPECT_LT(outcome.exitCode, 64) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(Targets, FullDiskTest, testing::Values(kInPlaceCases[0], kInPlaceCases[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Kills at random moments ----

// Where the writer was when it died, kept in memory that it shares with the test.
enum Phase : int { kBeforeCopy, kInCopy, kAfterCopy };
std::atomic<int>* g_phase = nullptr;

void NotePhase(bool ended) {
    g_phase->store(ended ? kAfterCopy : kInCopy);
}

struct KillCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kKillRuns = 150;
// Enough zeros to spoil the signature of a PNG file, and of a BMP file.
constexpr std::size_t kSignatureLength = 8;

class KilledWriterTest : public testing::TestWithParam<KillCase> {};

// A writer killed at a random moment of its write leaves the old file or the new one whole,
// unless the kill came during the final copy, and then the file starts with zeros, so that no
// reader takes it for a picture. The counts show how often a kill came then.
TEST_P(KilledWriterTest, DamagesTheFileOnlyWhenKilledDuringTheFinalCopyAndThenVisibly) {
    const KillCase& c = GetParam();
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    g_phase = new (shared) std::atomic<int>(kBeforeCopy);
    const std::string oldContents = Contents(c.oldSize, 1);
    const std::string newContents = Contents(c.newSize, 2);
    TempDir dir;
    const std::string path = kInPlaceCases[0].make(dir, oldContents);
    const auto writer = [&] {
        SetInPlaceCopyHook(NotePhase);
        return Write(path, newContents);
    };

    // How long a whole write takes, so that the kills spread over all of it.
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const ChildOutcome outcome = twinseam_test::RunInChild(writer);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ASSERT_EQ(outcome.exitCode, 0);
        ASSERT_TRUE(ReadFileText(path) == newContents);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(longest) * 6 / 5;

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    int old = 0, whole = 0, damaged = 0, inCopy = 0, damagedInCopy = 0;
    for (int run = 0; run < kKillRuns; ++run) {
        twinseam_test::WriteFileBytes(path, {oldContents.begin(), oldContents.end()});
        g_phase->store(kBeforeCopy);
        const pid_t child = twinseam_test::StartChild(writer);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(span.count()))(random)));
        kill(child, SIGKILL);
        twinseam_test::WaitForChild(child);
        const bool killedInCopy = g_phase->load() == kInCopy;
        inCopy += killedInCopy ? 1 : 0;
        const std::string result = ReadFileText(path);
        if (result == oldContents) {
            ++old;
        } else if (result == newContents) {
            ++whole;
        } else {
            ++damaged;
            damagedInCopy += killedInCopy ? 1 : 0;
            EXPECT_TRUE(killedInCopy)
                << "run " << run << " (seed " << seed << "): the file of " << result.size()
                << " bytes is damaged by a kill "
                << (g_phase->load() == kBeforeCopy ? "before" : "after") << " the final copy";
            EXPECT_EQ(result.substr(0, kSignatureLength), std::string(kSignatureLength, '\0'))
                << "run " << run << " (seed " << seed << "): the damaged file of " << result.size()
                << " bytes does not start with zeros";
        }
    }
    std::cout << c.name << ": " << kKillRuns << " kills over " << span.count() << " us: old file "
              << old << ", new file " << whole << ", damaged " << damaged << " (" << damagedInCopy
              << " of them killed during the final copy); " << inCopy
              << " kills came during the final copy\n";
    RecordProperty("damaged", damaged);
    RecordProperty("killed_during_copy", inCopy);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "a kill left a file beside target.bmp and other.bmp";
    munmap(shared, sizeof(std::atomic<int>));
    g_phase = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Sizes, KilledWriterTest,
                         testing::Values(KillCase{"shrinks", 12 << 20, 8 << 20},
                                         KillCase{"grows", 4 << 20, 8 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
