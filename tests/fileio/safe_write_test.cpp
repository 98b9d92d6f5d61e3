// Writing files safely: refused targets stay exactly as they were, written ones keep what they
// are, and neither a failure nor a signal leaves a file behind.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/child_process.h"
#include "fileio/safe_write.h"
#include "helpers/file_fixtures.h"
#include "helpers/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using twinseam_test::ChildOutcome;
using twinseam_test::FileErrorName;
using twinseam_test::kNobody;
using twinseam_test::ReadFileText;
using twinseam_test::RunInChild;
using twinseam_test::TempDir;

// Each write is tried with unnamed temporaries allowed and with them switched off, so that both
// ways of building the new contents are exercised.
enum class Temporaries { Unnamed, Named };

void PrintTo(Temporaries t, std::ostream* os) {
    *os << (t == Temporaries::Unnamed ? "Unnamed" : "Named");
}

// Codes from 0 to 63 are read as a FileErrorCode. The tests add 64 to flag a second problem, so a
// flagged result prints as "exit 66", say, and cannot match an error name.
std::string ErrorName(int exitCode) {
    return exitCode >= 0 && exitCode < 64 ? FileErrorName(static_cast<FileErrorCode>(exitCode))
                                          : "exit " + std::to_string(exitCode);
}

// The chmod makes the mode exact whatever the umask is. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void MakeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    twinseam_test::WriteFileBytes(path, {text.begin(), text.end()});
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A text of size bytes that differs at every offset of interest.
std::string Contents(std::size_t size, char seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        // The seed 'n' is 110, so the text starts with 110 % 26 = 6, a 'g', followed by 117 % 26 =
        // 13, an 'n'. The seed 'o' starts with 'h'. Texts from these two seeds differ at every
        // offset, so leftover old bytes cannot pass for new ones.
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(seed)) % 26);
    }
    return text;
}

// The size matters to the cases below: it exceeds the 65536-byte limit of the failure test and is
// shorter than the 300000-byte old files, whose tails must disappear.
const std::string kNewContents = Contents(150000, 'n');

// A full count means that the stream took all the bytes. Some may still sit in its buffer, so a
// write error can also surface after this returns true.
bool WriteNewContents(std::FILE* fp) {
    return std::fwrite(kNewContents.data(), 1, kNewContents.size(), fp) == kNewContents.size();
}

// Adds what folder holds, and what its subfolders hold, to entries, named relative to root.
void AddEntries(const fs::path& root, const fs::path& folder,
                std::map<std::string, std::string>& entries) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        const std::string path = entry.path().string();
        // lstat describes a link itself, so replacing a link by a file shows up even when the
        // contents read through it are the same.
        lstat(path.c_str(), &info);
        std::ostringstream text;
        // A changed inode reveals a replacement and a changed mtime reveals a rewrite, even one
        // with equal contents. The access time is left out because taking a snapshot may change
        // it.
        text << "mode " << std::oct << info.st_mode << std::dec << " inode " << info.st_ino
             << " links " << info.st_nlink << " owner " << info.st_uid << " mtime "
             << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
        if (S_ISLNK(info.st_mode)) {
            // WrittenTargetTest recognises links by this arrow. The file contents used here are
            // plain letters and cannot produce it.
            text << " -> " << fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(info.st_mode)) {
            // Contents are read from regular files only; opening a FIFO here would block the test.
            const std::string contents = ReadFileText(path);
            text << " size " << contents.size() << " starts "
                 << contents.substr(0, std::min<std::size_t>(contents.size(), 16)) << " hash "
                 << std::hash<std::string>()(contents);
        } else if (S_ISDIR(info.st_mode)) {
            AddEntries(root, entry.path(), entries);
        }
        // Names are relative to the root, such as "sub/old.bmp". The map sorts them, so the order
        // in which the folder is listed has no effect on a comparison.
        entries[entry.path().lexically_relative(root).string()] = text.str();
    }
}

// Everything a folder tree holds, entry by entry as lstat and the contents see it: any change
// to a refused target, and any file left behind, shows as a difference.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    AddEntries(folder, folder, entries);
    return entries;
}

// The suffix keeps the names unique, since each case is instantiated once for each kind of
// temporary.
std::string CaseName(const char* name, Temporaries temporaries) {
    return twinseam_test::TestNameOf(name) +
           (temporaries == Temporaries::Unnamed ? "_unnamed" : "_named");
}

// A folder inside dir that belongs to root and that the unprivileged user may only read.
std::string RootOnlyFolder(const TempDir& dir) {
    // The folder belongs to root only when the test runs as root, so the cases that use it set
    // needsRoot.
    const std::string folder = dir.File("root-only");
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    return folder;
}

// ---- Refused targets ----

struct RefusedCase {
    const char* name;
    std::string (*make)(const TempDir& dir);  // returns the path to write
    FileErrorCode expected;
    bool asUser = false;     // written by an unprivileged user
    bool needsRoot = false;  // the set-up or asUser needs root
    Links links = Links::WriteThrough;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Each make function builds the whole scene and returns the path to write. The first flag after
// the expected error is asUser, the second needsRoot.
const std::vector<RefusedCase> kRefusedCases = {
    {"FIFO",
     [](const TempDir& dir) {
         const std::string path = dir.File("fifo.bmp");
         mkfifo(path.c_str(), 0666);
         return path;
     },
     FileErrorCode::NotRegular},
    {"device node",
     [](const TempDir& dir) {
         const std::string path = dir.File("null.bmp");
         // Creating a device node needs root, hence the second flag.
         mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
         return path;
     },
     FileErrorCode::NotRegular, false, true},
    {"folder",
     [](const TempDir& dir) {
         fs::create_directory(dir.File("folder.bmp"));
         return dir.File("folder.bmp");
     },
     FileErrorCode::NotRegular},
    {"folder named with a slash",
     [](const TempDir& dir) {
         // With the slash, the path has an empty last part; it must still be refused as a folder
         // and not taken for a new name.
         fs::create_directory(dir.File("folder.bmp"));
         return dir.File("folder.bmp") + "/";
     },
     FileErrorCode::NotRegular},
    {"file without write permission",
     [](const TempDir& dir) {
         // This case runs with the test's own rights. Root could open the file in spite of 0444,
         // so under root the refusal has to come from the mode bits and not from a failed open.
         MakeFile(dir.File("old.bmp"), "old", 0444);
         return dir.File("old.bmp");
     },
     FileErrorCode::ReadOnly},
    {"another user's file this user may not write",
     [](const TempDir& dir) {
         // The file is root's and the child is not, so 0644 grants the child reading but no
         // writing.
         MakeFile(dir.File("old.bmp"), "old", 0644);
         return dir.File("old.bmp");
     },
     FileErrorCode::ReadOnly, true, true},
    {"dangling link",
     [](const TempDir& dir) {
         // Writing through this link would create gone.bmp, which the snapshot would show as an
         // extra entry.
         symlink("gone.bmp", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     FileErrorCode::NotRegular},
    {"link to a FIFO",
     [](const TempDir& dir) {
         mkfifo(dir.File("fifo").c_str(), 0666);
         symlink("fifo", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     FileErrorCode::NotRegular},
    {"link to a folder",
     [](const TempDir& dir) {
         fs::create_directory(dir.File("folder"));
         symlink("folder", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     FileErrorCode::NotRegular},
    {"link loop",
     [](const TempDir& dir) {
         // The two links point at each other, so following them never reaches a file and the
         // system gives up with an error.
         symlink("b.bmp", dir.File("a.bmp").c_str());
         symlink("a.bmp", dir.File("b.bmp").c_str());
         return dir.File("a.bmp");
     },
     FileErrorCode::NotRegular},
    {"link to a read-only file",
     [](const TempDir& dir) {
         // What counts is the mode of the file behind the link, not anything about the link.
         MakeFile(dir.File("old.bmp"), "old", 0444);
         symlink("old.bmp", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     FileErrorCode::ReadOnly},
    {"link to a file where links are refused",
     [](const TempDir& dir) {
         // The same scene is written successfully under the default, Links::WriteThrough; the last
         // field alone turns it into a refusal.
         MakeFile(dir.File("old.bmp"), "old", 0644);
         symlink("old.bmp", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     FileErrorCode::NotRegular, false, false, Links::Refuse},
    {"scratch file in a folder this user may not write",
     [](const TempDir& dir) {
         // The file itself is writable by everyone, but replacing it by a rename needs write
         // permission on the folder. With links refused there is no falling back to writing in
         // place, unlike the similar case among the written targets.
         const std::string path = RootOnlyFolder(dir) + "/old.bmp";
         MakeFile(path, "old", 0666);
         return path;
     },
     FileErrorCode::ReadOnly, true, true, Links::Refuse},
    {"missing folder", [](const TempDir& dir) { return dir.File("none/new.bmp"); },
     FileErrorCode::CannotCreate},
    {"below a regular file",
     [](const TempDir& dir) {
         // A regular file stands where the path needs a folder, so nothing can be created below
         // it.
         MakeFile(dir.File("file"), "old");
         return dir.File("file/new.bmp");
     },
     FileErrorCode::CannotCreate},
    {"new name in a folder this user may not write",
     [](const TempDir& dir) { return RootOnlyFolder(dir) + "/new.bmp"; },
     FileErrorCode::CannotCreate, true, true},
    {"name of 256 bytes", [](const TempDir& dir) { return dir.File(std::string(256, 'n')); },
     FileErrorCode::NameTooLong},
};

class RefusedTargetTest : public testing::TestWithParam<std::tuple<RefusedCase, Temporaries>> {};

TEST_P(RefusedTargetTest, IsLeftExactlyAsItWasAndNothingIsBuilt) {
    const auto& [c, temporaries] = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    TempDir dir;
    const std::string path = c.make(dir);
    // The snapshot has to follow make, so that it holds the prepared scene and any later
    // difference comes from the write.
    const auto before = Snapshot(dir.path());
    // C++17 does not let a lambda capture structured bindings directly, so temporaries and links
    // are captured as initialised copies.
    const ChildOutcome outcome = RunInChild(
        [&path, temporaries = temporaries, links = c.links] {
            // The setting is changed inside the child and so does not carry over into other tests.
            SetUnnamedTemporariesAllowed(temporaries == Temporaries::Unnamed);
            bool called = false;
            const FileErrorCode error = WriteFileSafely(
                path,
                [&called](std::FILE*) {
                    // The callback writes nothing and only notes that it ran, because a refusal
                    // has to come before any contents are produced.
                    called = true;
                    return true;
                },
                links);
            // A callback that ran pushes the code past 63, so the test fails even when the error
            // is the expected one.
            return static_cast<int>(error) + (called ? 64 : 0);
        },
        c.asUser);
    ASSERT_TRUE(outcome.finished) << "the write blocked";
    EXPECT_EQ(ErrorName(outcome.exitCode), FileErrorName(c.expected));
    EXPECT_EQ(Snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest,
                         testing::Combine(testing::ValuesIn(kRefusedCases),
                                          testing::Values(Temporaries::Unnamed,
                                                          Temporaries::Named)),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// ---- Written targets ----

struct WrittenCase {
    const char* name;
    std::string (*make)(const TempDir& dir);  // returns the path to write
    // When this is false, the inode, owner and link count go unchecked, since a replaced file may
    // change them.
    bool keepsFile = false;                   // written in place: same inode and owner
    // For a new name this is 0666 with the child's umask of 022 taken off, which is 0644; for an
    // existing file it is the mode the file had.
    mode_t mode = 0;                          // the written file's permissions
    bool asUser = false;
    bool needsRoot = false;
};

void PrintTo(const WrittenCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<WrittenCase> kWrittenCases = {
    {"new name", [](const TempDir& dir) { return dir.File("new.bmp"); }, false, 0644},
    {"existing file keeps its permissions",
     [](const TempDir& dir) {
         // Mode 0640 differs from the 0644 that a new file would get, so it shows that the old
         // file's permissions were carried over.
         MakeFile(dir.File("old.bmp"), Contents(10, 'o'), 0640);
         return dir.File("old.bmp");
     },
     false, 0640},
    {"link to a file",
     [](const TempDir& dir) {
         MakeFile(dir.File("old.bmp"), Contents(10, 'o'), 0600);
         symlink("old.bmp", dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     false, 0600},
    {"link to a link to a file in another folder",
     [](const TempDir& dir) {
         // The outer link is absolute and the inner one relative, so the inner one must be
         // resolved from the folder that holds it.
         fs::create_directory(dir.File("sub"));
         MakeFile(dir.File("sub/old.bmp"), Contents(10, 'o'), 0644);
         symlink("sub/old.bmp", dir.File("inner.bmp").c_str());
         symlink(dir.File("inner.bmp").c_str(), dir.File("link.bmp").c_str());
         return dir.File("link.bmp");
     },
     false, 0644},
    {"new name of 255 bytes", [](const TempDir& dir) { return dir.File(std::string(255, 'n')); },
     false, 0644},
    {"existing name of 248 bytes",
     [](const TempDir& dir) {
         // The name is legal but leaves just 7 of the usual 255 bytes free, so a temporary name
         // made by appending more than that would be too long.
         MakeFile(dir.File(std::string(248, 'o')), Contents(10, 'o'), 0644);
         return dir.File(std::string(248, 'o'));
     },
     false, 0644},
    {"file with two hard links, longer than the new contents",
     [](const TempDir& dir) {
         // Replacing the file by a rename would separate the two names, so it is written in place.
         // The old text is twice as long as the new one, so the file must also be cut to its new
         // length.
         MakeFile(dir.File("old.bmp"), Contents(300000, 'o'), 0644);
         link(dir.File("old.bmp").c_str(), dir.File("other.bmp").c_str());
         return dir.File("old.bmp");
     },
     true, 0644},
    {"another user's file",
     [](const TempDir& dir) {
         MakeFile(dir.File("old.bmp"), Contents(10, 'o'), 0664);
         // The test runs as root here, so a replacement file would belong to root; writing in
         // place keeps the owner.
         chown(dir.File("old.bmp").c_str(), kNobody, kNobody);
         return dir.File("old.bmp");
     },
     true, 0664, false, true},
    {"writable file in a folder this user may not write",
     [](const TempDir& dir) {
         // The user owns the file but cannot create or rename anything beside it, which leaves
         // writing in place as the way to succeed.
         const std::string path = RootOnlyFolder(dir) + "/old.bmp";
         MakeFile(path, Contents(300000, 'o'), 0644);
         chown(path.c_str(), kNobody, kNobody);
         return path;
     },
     true, 0644, true, true},
};

class WrittenTargetTest : public testing::TestWithParam<std::tuple<WrittenCase, Temporaries>> {};

TEST_P(WrittenTargetTest, HoldsTheNewContentsAndStaysWhatItWas) {
    const auto& [c, temporaries] = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    TempDir dir;
    const std::string path = c.make(dir);
    const auto before = Snapshot(dir.path());
    struct stat old {};
    // stat follows links, so for a link these values describe the file behind it. A failure means
    // that the name is new, and old then stays zeroed.
    const bool existed = stat(path.c_str(), &old) == 0;
    const ChildOutcome outcome = RunInChild(
        [&path, temporaries = temporaries] {
            // A fixed umask makes the permissions of a new file predictable; it applies to the
            // child alone.
            umask(022);
            SetUnnamedTemporariesAllowed(temporaries == Temporaries::Unnamed);
            return static_cast<int>(WriteFileSafely(path, WriteNewContents));
        },
        c.asUser);
    ASSERT_TRUE(outcome.finished);
    ASSERT_EQ(ErrorName(outcome.exitCode), "None");
    // A plain comparison is used because EXPECT_EQ would print both texts, 150000 bytes each, on
    // failure.
    EXPECT_TRUE(ReadFileText(path) == kNewContents)
        << "read back " << ReadFileText(path).size() << " bytes";

    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, c.mode);
    // An equal inode and link count show that the file was not swapped for another, so its other
    // names see the new contents too.
    if (c.keepsFile) {
        EXPECT_EQ(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_uid, old.st_uid);
        EXPECT_EQ(now.st_nlink, old.st_nlink);
    }
    // Nothing else appeared, and every link is still the link it was.
    const auto after = Snapshot(dir.path());
    std::set<std::string> expectedNames;
    for (const auto& [name, text] : before) {
        expectedNames.insert(name);
        if (text.find(" -> ") != std::string::npos) {
            // The whole entry must match, inode and mtime included, so a link that was removed and
            // made again would fail. The count check keeps at from throwing when the name is gone.
            EXPECT_EQ(after.count(name) ? after.at(name) : "", text);
        }
    }
    if (!existed) {
        expectedNames.insert(fs::path(path).lexically_relative(dir.path()).string());
    }
    std::set<std::string> names;
    for (const auto& [name, text] : after) {
        names.insert(name);
    }
    // Only names are compared here, because the target's inode, size and time may rightly change.
    // A temporary left behind would appear as an extra name.
    EXPECT_EQ(names, expectedNames);
}

INSTANTIATE_TEST_SUITE_P(Targets, WrittenTargetTest,
                         testing::Combine(testing::ValuesIn(kWrittenCases),
                                          testing::Values(Temporaries::Unnamed,
                                                          Temporaries::Named)),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// A scratch file (links refused) is replaced by a rename even where it has a second hard link,
// which keeps what it held.
TEST(ScratchFile, IsReplacedSoThatAnotherHardLinkKeepsItsContents) {
    TempDir dir;
    const std::string path = dir.File("~temp.bmp");
    MakeFile(dir.File("victim.bmp"), "victim");
    // Both names now refer to one inode, so writing in place through ~temp.bmp would overwrite
    // victim.bmp as well.
    ASSERT_EQ(link(dir.File("victim.bmp").c_str(), path.c_str()), 0);
    ASSERT_EQ(WriteFileSafely(path, WriteNewContents, Links::Refuse), FileErrorCode::None);
    EXPECT_TRUE(ReadFileText(path) == kNewContents);
    EXPECT_EQ(ReadFileText(dir.File("victim.bmp")), "victim");
    // A count of 1 confirms that ~temp.bmp now names a different file.
    EXPECT_EQ(fs::hard_link_count(dir.File("victim.bmp")), 1u);
}

// ---- Failed and interrupted writes ----

enum class TargetKind { NewName, Existing, HardLinked };

struct Scene {
    TempDir dir;
    std::string path;
};

// Makes the target of kind in scene.dir.
void MakeTarget(Scene& scene, TargetKind kind) {
    // The path is set for every kind; for NewName nothing exists there yet.
    scene.path = scene.dir.File("target.bmp");
    if (kind != TargetKind::NewName) {
        MakeFile(scene.path, Contents(5000, 'o'), 0644);
    }
    if (kind == TargetKind::HardLinked) {
        // The second name puts the target among the files written in place, so this kind tests
        // that route and Existing tests replacement.
        link(scene.path.c_str(), scene.dir.File("other.bmp").c_str());
    }
}

const char* Name(TargetKind kind) {
    switch (kind) {
        case TargetKind::NewName:
            return "new_name";
        case TargetKind::Existing:
            return "existing";
        case TargetKind::HardLinked:
            return "hard_linked";
    }
    return "?";
}

// WriterFails has the callback report failure after all the bytes were accepted; FileSizeLimit
// makes the system refuse part of them.
enum class Failure { WriterFails, FileSizeLimit };

class FailedWriteTest
    : public testing::TestWithParam<std::tuple<TargetKind, Failure, Temporaries>> {};

TEST_P(FailedWriteTest, IsReportedAndLeavesTheFolderAsItWas) {
    const auto [kind, failure, temporaries] = GetParam();
    Scene scene;
    MakeTarget(scene, kind);
    const auto before = Snapshot(scene.dir.path());
    const ChildOutcome outcome = RunInChild([&scene, failure = failure, temporaries = temporaries] {
        SetUnnamedTemporariesAllowed(temporaries == Temporaries::Unnamed);
        if (failure == Failure::FileSizeLimit) {
            // Going over the limit raises SIGXFSZ, which by default kills the process. Ignored, it
            // lets the write fail with an error that can be reported.
            signal(SIGXFSZ, SIG_IGN);
            // The limit of 65536 bytes lies below the 150000 to be written, so the failure comes
            // partway through. It binds only the child, which leaves the test process free to
            // write.
            const rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        return static_cast<int>(WriteFileSafely(scene.path, [failure](std::FILE* fp) {
            const bool written = WriteNewContents(fp);
            // In the limit case the callback's own result is passed on, so a failure is not
            // invented where the stream accepted everything.
            return failure == Failure::WriterFails ? false : written;
        }));
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(ErrorName(outcome.exitCode), "WriteFailed");
    // The snapshot includes the time and a hash of the contents, so even a hard-linked target must
    // not have been touched when the failure came.
    EXPECT_EQ(Snapshot(scene.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWriteTest,
    testing::Combine(testing::Values(TargetKind::NewName, TargetKind::Existing,
                                     TargetKind::HardLinked),
                     testing::Values(Failure::WriterFails, Failure::FileSizeLimit),
                     testing::Values(Temporaries::Unnamed, Temporaries::Named)),
    [](const auto& info) {
        return std::string(Name(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Failure::WriterFails ? "_writer_fails"
                                                                : "_file_size_limit") +
               (std::get<2>(info.param) == Temporaries::Unnamed ? "_unnamed" : "_named");
    });

struct InterruptCase {
    TargetKind kind;
    int signal;
    Temporaries temporaries;
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << Name(c.kind) << " " << strsignal(c.signal) << " ";
    PrintTo(c.temporaries, os);
}

// SIGKILL cannot be caught, so only an unnamed temporary is sure to vanish with it.
std::vector<InterruptCase> InterruptCases() {
    // Each kind of target gets three catchable signals with both temporaries and SIGKILL with one,
    // so the list holds 3 * (3 * 2 + 1) = 21 cases.
    std::vector<InterruptCase> cases;
    for (TargetKind kind : {TargetKind::NewName, TargetKind::Existing, TargetKind::HardLinked}) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            for (Temporaries t : {Temporaries::Unnamed, Temporaries::Named}) {
                if (signal != SIGKILL || t == Temporaries::Unnamed) {
                    cases.push_back({kind, signal, t});
                }
            }
        }
    }
    return cases;
}

// Starts a child that writes to path slowly and has told the test that it is writing.
pid_t StartSlowWriter(const std::string& path, Temporaries temporaries) {
    // The pipe carries one byte from the child once it is writing, so the signal is not sent
    // before there is a write to interrupt.
    int started[2];
    if (pipe(started) != 0) {
        return -1;
    }
    const pid_t child = twinseam_test::StartChild([&] {
        close(started[0]);
        SetUnnamedTemporariesAllowed(temporaries == Temporaries::Unnamed);
        return static_cast<int>(WriteFileSafely(path, [&started](std::FILE* fp) {
            WriteNewContents(fp);
            // The flush hands the buffered bytes to the system before the byte is sent, so the
            // interruption finds a partly written file.
            std::fflush(fp);
            (void)!write(started[1], "s", 1);
            // The loop lasts at least 2000 * 5 ms = 10 seconds, which leaves time for the signal,
            // yet it ends by itself if none comes.
            for (int i = 0; i < 2000; ++i) {
                std::fputs("more", fp);
                usleep(5000);
            }
            return true;
        }));
    });
    // The parent's writing end must be closed before the read. Otherwise a child that ended
    // without sending its byte would leave the read waiting, since the pipe would still have a
    // writer.
    close(started[1]);
    char byte = 0;
    const bool writing = read(started[0], &byte, 1) == 1;
    close(started[0]);
    // A negative result means that the child never reported writing; the caller's check for a
    // value above 0 catches it together with the -1 from a failed pipe.
    return writing ? child : -child;
}

class InterruptedWriteTest : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedWriteTest, LeavesTheOldTargetWholeAndNoOtherFile) {
    const InterruptCase& c = GetParam();
    Scene scene;
    MakeTarget(scene, c.kind);
    const auto before = Snapshot(scene.dir.path());
    const pid_t child = StartSlowWriter(scene.path, c.temporaries);
    ASSERT_GT(child, 0) << "the writer never started";
    kill(child, c.signal);
    const ChildOutcome outcome = twinseam_test::WaitForChild(child);
    ASSERT_TRUE(outcome.finished);
    // The child has to die of the signal itself and not exit with a code, so whoever waits for the
    // program still learns what ended it.
    EXPECT_EQ(outcome.signal, c.signal) << "exit code " << outcome.exitCode;
    EXPECT_EQ(Snapshot(scene.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedWriteTest, testing::ValuesIn(InterruptCases()), [](const auto& info) {
        std::string name =
            std::string(Name(info.param.kind)) + "_" + sigabbrev_np(info.param.signal);
        return name + (info.param.temporaries == Temporaries::Unnamed ? "_unnamed" : "_named");
    });

// volatile sig_atomic_t is the type that a signal handler may portably write and the interrupted
// code then read.
volatile sig_atomic_t g_terminateSeen = 0;
extern "C" void NoteTerminate(int) {
    g_terminateSeen = 1;
}

// A program that handles SIGTERM itself and goes on: its handler still runs, the temporary is
// gone, the write says so, and the program's handler is in place again afterwards.
TEST(InterruptedWrite, AProgramThatSurvivesTheSignalIsToldAndKeepsItsHandler) {
    Scene scene;
    MakeTarget(scene, TargetKind::Existing);
    const auto before = Snapshot(scene.dir.path());
    const ChildOutcome outcome = RunInChild([&scene] {
        // A named temporary would stay visible in the folder if it were not removed, so the
        // snapshot at the end can prove the clean-up.
        SetUnnamedTemporariesAllowed(false);
        // The handler has to be installed before the write starts, so that it is the one to be run
        // during the write and put back after it.
        signal(SIGTERM, NoteTerminate);
        const FileErrorCode error = WriteFileSafely(scene.path, [](std::FILE* fp) {
            WriteNewContents(fp);
            // raise returns only after the handler has run, so the flag can be tested on the next
            // line. The callback then reports success, and Interrupted cannot be mistaken for a
            // failed writer.
            raise(SIGTERM);
            return g_terminateSeen != 0;
        });
        struct sigaction now {};
        // With a null new action, sigaction only reports the current handler and changes nothing.
        sigaction(SIGTERM, nullptr, &now);
        // A handler that was not put back adds 64, which ErrorName prints as a number and not as
        // "Interrupted".
        return static_cast<int>(error) + (now.sa_handler == NoteTerminate ? 0 : 64);
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(ErrorName(outcome.exitCode), "Interrupted");
    EXPECT_EQ(Snapshot(scene.dir.path()), before);
}

}  // namespace
