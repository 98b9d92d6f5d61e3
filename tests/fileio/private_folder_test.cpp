// The scratch folder: the program's own when writable, else one that only this user can enter.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/child_process.h"
#include "fileio/private_folder.h"
#include "helpers/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using twinseam_test::TempDir;

// Sets an environment variable (unset for nullopt) while it lives.
class EnvironmentGuard {
public:
    // The old value is copied into a string because the setenv or unsetenv in Set may invalidate
    // the pointer that getenv returned.
    EnvironmentGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // A variable that was not set before is removed again rather than left empty, since old_ is
    // then nullopt.
    ~EnvironmentGuard() { Set(old_); }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Just the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

// The trailing slash belongs to the answer, as callers append a file name directly. For user id
// 1000 this gives tmp/twinseam-1000/ inside dir.
std::string OwnTemporary(const TempDir& dir) {
    return dir.File("tmp") + "/twinseam-" + std::to_string(geteuid()) + "/";
}

struct FolderCase {
    const char* name;
    // Prepares dir/run (the runtime folder, when used) and dir/tmp (the temporary folder).
    void (*prepare)(const TempDir& dir);
    bool runtimeSet;
    // The expected answer, from dir; "" for none.
    std::string (*expected)(const TempDir& dir);
    bool create = true;
    bool needsRoot = false;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

// The mode is set by a separate chmod because the umask cuts down what create_directories grants.
// A folder that already exists gets the mode too.
void MakeFolder(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    chmod(path.c_str(), mode);
}

void PrivateRuntime(const TempDir& dir) {
    MakeFolder(dir.File("run"), 0700);
    MakeFolder(dir.File("tmp"), 01777);
}

std::string None(const TempDir&) {
    return "";
}

const std::vector<FolderCase> kFolderCases = {
    {"private runtime folder", PrivateRuntime, true,
     [](const TempDir& dir) { return dir.File("run") + "/twinseam/"; }},
    {"runtime folder others may enter",
     [](const TempDir& dir) {
         // Mode 0755 lets other users enter, so the runtime folder is passed over and the answer
         // comes from the temporary folder.
         MakeFolder(dir.File("run"), 0755);
         MakeFolder(dir.File("tmp"), 01777);
     },
     true, OwnTemporary},
    {"no runtime folder", PrivateRuntime, false, OwnTemporary},
    {"nothing made without create", PrivateRuntime, false, None, false},
    {"an existing private folder without create",
     [](const TempDir& dir) {
         PrivateRuntime(dir);
         // The folder already stands at the expected path with the right mode, so it is found
         // although create is false.
         MakeFolder(OwnTemporary(dir), 0700);
     },
     false, OwnTemporary, false},
    {"temporary folder name taken by a link",
     [](const TempDir& dir) {
         PrivateRuntime(dir);
         MakeFolder(dir.File("elsewhere"), 0700);
         // The link's target is itself private and owned by this user, so the refusal can come
         // only from the link. The trailing slash is cut off because the link's own name must not
         // end in one.
         fs::create_directory_symlink(dir.File("elsewhere"),
                                      OwnTemporary(dir).substr(0, OwnTemporary(dir).size() - 1));
     },
     false, None},
    {"temporary folder others may enter",
     [](const TempDir& dir) {
         PrivateRuntime(dir);
         MakeFolder(OwnTemporary(dir), 0755);
     },
     false, None},
    {"temporary folder of another user",
     [](const TempDir& dir) {
         PrivateRuntime(dir);
         MakeFolder(OwnTemporary(dir), 0700);
         // Giving a folder to another user needs root, hence the case's last flag. The mode stays
         // 0700, so ownership alone decides.
         chown(OwnTemporary(dir).c_str(), twinseam_test::kNobody, twinseam_test::kNobody);
     },
     false, None, true, true},
};

class PrivateFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolderTest, IsOnlyEverAFolderOfThisUsersAlone) {
    const FolderCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    TempDir dir;
    c.prepare(dir);
    // Both variables are set or cleared for each case, so the settings of the machine running the
    // test cannot change the answer. The guards are declared after dir and so restore the
    // environment before dir is destroyed.
    const EnvironmentGuard runtime("XDG_RUNTIME_DIR",
                                   c.runtimeSet ? std::optional(dir.File("run")) : std::nullopt);
    const EnvironmentGuard temporary("TMPDIR", dir.File("tmp"));
    const std::string folder = PrivateScratchFolder(c.create);
    EXPECT_EQ(folder, c.expected(dir));
    if (!folder.empty()) {
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        // The mask 07777 includes the set-id and sticky bits, so the mode must be 0700 exactly.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // A refusal is not enough here: nothing may have been created through the link either.
    if (std::string(c.name) == "temporary folder name taken by a link") {
        EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, PrivateFolderTest, testing::ValuesIn(kFolderCases),
                         [](const auto& info) {
                             // GoogleTest wants names of letters, digits and underscores, so "no
                             // runtime folder" becomes no_runtime_folder.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// A program folder this user may write is used as it is; one it may not write gives way to the
// private folder, which this user can then write.
TEST(ChooseScratchFolder, TakesTheProgramFolderOnlyWhenThisUserMayWriteIt) {
    TempDir dir;
    const std::string program = dir.File("program") + "/";
    MakeFolder(program, 0755);
    MakeFolder(dir.File("tmp"), 01777);
    const EnvironmentGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    const EnvironmentGuard temporary("TMPDIR", dir.File("tmp"));
    EXPECT_EQ(ChooseScratchFolder(program), program);

    const bool root = geteuid() == 0;
    // Root is not held back by permission bits, so removing them helps only for an ordinary user.
    // Under root, the child runs unprivileged, and 0755 on root's folder already denies it
    // writing.
    if (!root) {
        chmod(program.c_str(), 0555);
    }
    const twinseam_test::ChildOutcome outcome = twinseam_test::RunInChild(
        [&program] {
            const std::string folder = ChooseScratchFolder(program);
            // The expected path is built inside the child because geteuid may differ there from
            // the test's own.
            const std::string expected =
                std::string(std::getenv("TMPDIR")) + "/twinseam-" + std::to_string(geteuid()) + "/";
            const int fd = open((folder + "~temp.bmp").c_str(), O_WRONLY | O_CREAT, 0600);
            // The two checks use separate bits, so exit code 3 means that both failed.
            return (folder == expected ? 0 : 1) + (fd >= 0 ? 0 : 2);
        },
        true);
    EXPECT_EQ(outcome.exitCode, 0) << "1: not the private folder, 2: not writable there";
}

}  // namespace
