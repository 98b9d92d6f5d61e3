// Where twinseam-join's -o may write: targets that are not regular files or are read-only are
// refused and left alone, links are written through, long names work.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::DistinctPicture;

// Runs twinseam-join's compose against a table of prepared output targets and checks what becomes
// of each. A case's make function builds the target in the test's temporary folder, the test
// records its lstat data and the folder listing, runs the program, then compares both again. The
// refused flag selects the expected ending: an error with the target unchanged, or a written
// picture.
struct TargetCase {
    const char* name;
    // Makes the target in folder and returns the path given to -o.
    std::string (*make)(const std::string& folder);
    bool refused;
    // Set for the device node, since mknod makes a character device only for a privileged user;
    // other users skip the case.
    bool needsRoot = false;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// The mode is set after writing, because 0444 would stop an ordinary user from filling the file,
// and chmod gives the exact bits whatever the umask.
void MakeOld(const std::string& path, mode_t mode) {
    twinseam_test::WriteFileBytes(path, {'o', 'l', 'd'});
    chmod(path.c_str(), mode);
}

const std::vector<TargetCase> kTargetCases = {
    {"FIFO",
     [](const std::string& folder) {
         // Opening a FIFO for writing blocks while nobody reads it, so a program that tried would
         // hang until RunProgram's alarm ended it.
         mkfifo((folder + "/out.bmp").c_str(), 0666);
         return folder + "/out.bmp";
     },
     true},
    {"device node",
     [](const std::string& folder) {
         mknod((folder + "/out.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3));
         return folder + "/out.bmp";
     },
     true, true},
    {"read-only file",
     [](const std::string& folder) {
         // This case also runs as root, whom the permission bits do not stop, so the refusal
         // cannot rest on a failed open alone.
         MakeOld(folder + "/out.bmp", 0444);
         return folder + "/out.bmp";
     },
     true},
    {"dangling link",
     [](const std::string& folder) {
         // The link's target does not exist; creating it by writing through the link would show up
         // in the folder listing.
         symlink("gone.bmp", (folder + "/out.bmp").c_str());
         return folder + "/out.bmp";
     },
     true},
    {"folder",
     [](const std::string& folder) {
         mkdir((folder + "/out.bmp").c_str(), 0755);
         return folder + "/out.bmp";
     },
     true},
    {"link to a file",
     [](const std::string& folder) {
         MakeOld(folder + "/real.bmp", 0640);
         symlink("real.bmp", (folder + "/out.bmp").c_str());
         return folder + "/out.bmp";
     },
     false},
    {"name of 255 bytes",
     [](const std::string& folder) {
         // 251 letters and the 4 of ".bmp" make 255 bytes, the usual Linux limit for one name, so
         // a temporary name made by adding a suffix would be too long.
         MakeOld(folder + "/" + std::string(251, 'n') + ".bmp", 0644);
         return folder + "/" + std::string(251, 'n') + ".bmp";
     },
     false},
};

class OutputTargetTest : public CliTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(OutputTargetTest, RefusesWhatIsNoRegularFileAndWritesThroughLinks) {
    const TargetCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const std::string one = Write("one.bmp", DistinctPicture(6, 4));
    const std::string two = Write("two.bmp", DistinctPicture(5, 3));
    const std::string out = c.make(dir_.path().string());
    struct stat before {};
    lstat(out.c_str(), &before);
    // Taken once the inputs and the target exist, so any difference after the run, such as a
    // leftover temporary file, comes from the program.
    const auto listing = FolderListing(dir_.path());

    const RunResult r = RunJoin({"compose", one, two, "--offset", "3,2", "-o", out});
    struct stat after {};
    lstat(out.c_str(), &after);
    EXPECT_EQ(FolderListing(dir_.path()), listing) << "a file appeared or vanished";
    EXPECT_EQ(after.st_mode, before.st_mode) << "the target changed its kind or permissions";
    if (c.refused) {
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_NE(r.err.find("cannot write " + out), std::string::npos) << r;
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    } else {
        ASSERT_EQ(r.exitCode, 0) << r;
        // The second picture starts at x = 3 and is 5 wide, reaching 8, past the first one's 6.
        EXPECT_EQ(ReadPicture(out).width, 8);
        // lstat describes the link itself, so the mode of the file behind it is checked
        // separately, through status.
        if (S_ISLNK(before.st_mode)) {
            EXPECT_EQ(std::filesystem::read_symlink(out), "real.bmp");
            EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0640));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputTargetTest, testing::ValuesIn(kTargetCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "read-only file" becomes "read_only_file".
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace twinseam_cli_test
