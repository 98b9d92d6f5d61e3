// The programs as installed: each test installs the build into a fresh prefix and runs what lies
// there, so that a file missing from the install rules or a path into the build shows.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using twinseam_cli_test::RunProgram;
using twinseam_cli_test::RunResult;
using twinseam_test::TempDir;

class InstalledTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = (dir_.path() / "prefix").string();
        const RunResult run = RunProgram(TWINSEAM_CMAKE_COMMAND,
                                         {"--install", TWINSEAM_BUILD_DIR, "--prefix", prefix_});
        ASSERT_EQ(run.exitCode, 0) << run;
    }

    std::string Installed(const std::string& relative) const { return prefix_ + "/" + relative; }

    // Installs only component into a fresh prefix and returns the prefix.
    std::string InstallComponent(const std::string& component) {
        const std::string prefix = (dir_.path() / component).string();
        const RunResult run = RunProgram(
            TWINSEAM_CMAKE_COMMAND,
            {"--install", TWINSEAM_BUILD_DIR, "--component", component, "--prefix", prefix});
        EXPECT_EQ(run.exitCode, 0) << run;
        return prefix;
    }

    TempDir dir_;
    std::string prefix_;
};

std::string Sample(const std::string& name) {
    return std::string(TWINSEAM_SOURCE_DIR) + "/samples/" + name;
}

TEST_F(InstalledTest, JoinerRunsFromThePrefixAndJoinsTheSamples) {
    const std::string joiner = Installed("bin/twinseam-join");
    const RunResult version = RunProgram(joiner, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version;
    EXPECT_EQ(version.out, "twinseam-join " TWINSEAM_VERSION "\n");

    const std::string out = dir_.File("joined.bmp");
    const RunResult join = RunProgram(joiner, {Sample("scene-part1.bmp"), Sample("scene-part2.bmp"),
                                               Sample("scene-part3.bmp"), "-o", out});
    ASSERT_EQ(join.exitCode, 0) << join;
    Picture joined, scene;
    ASSERT_EQ(ReadBmp24(out, joined), BmpReadError::None);
    ASSERT_EQ(ReadBmp24(Sample("scene.bmp"), scene), BmpReadError::None);
    EXPECT_EQ(joined.width, scene.width);
    EXPECT_EQ(joined.height, scene.height);
    EXPECT_TRUE(joined.pixels == scene.pixels) << "the join differs from samples/scene.bmp";
}

// The checkers of the desktop entry and of AppStream, on the files where they were installed:
// validate-tree also finds the desktop entry and the icons that the metainfo relies on.
TEST_F(InstalledTest, DesktopEntryAndMetainfoPassTheirCheckers) {
    for (const char* tool : {"desktop-file-validate", "appstreamcli"}) {
        ASSERT_TRUE(twinseam_xvfb::HasTool(tool))
            << tool << " is missing: scripts/setup.sh installs it";
    }
    const std::string desktop = Installed("share/applications/twinseam.desktop");
    const RunResult entry = RunProgram("/usr/bin/env", {"desktop-file-validate", desktop});
    EXPECT_EQ(entry.exitCode, 0) << entry;
    EXPECT_EQ(entry.out + entry.err, "") << "remarks on " << desktop;

    const std::string metainfo = Installed("share/metainfo/org.twinseam.twinseam.metainfo.xml");
    const RunResult file =
        RunProgram("/usr/bin/env", {"appstreamcli", "validate", "--no-net", metainfo});
    EXPECT_EQ(file.exitCode, 0) << file;
    const RunResult tree =
        RunProgram("/usr/bin/env", {"appstreamcli", "validate-tree", "--no-net", prefix_});
    EXPECT_EQ(tree.exitCode, 0) << tree;
}

// The width and height in a PNG file's header; zero when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
    const std::vector<std::uint8_t> bytes = twinseam_test::ReadFileBytes(path);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR") {
        return {0, 0};
    }
    auto big = [&](size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    return {big(16), big(20)};
}

// What the desktop finds by name: the icon in every size, the manual pages, the completion.
TEST_F(InstalledTest, IconInEverySizeManualPagesAndCompletionAreInPlace) {
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string n = std::to_string(size);
        const std::string icon =
            Installed("share/icons/hicolor/" + n + "x" + n + "/apps/twinseam.png");
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
    }
    for (const char* file : {"share/man/man1/twinseam.1.gz", "share/man/man1/twinseam-join.1.gz",
                             "share/bash-completion/completions/twinseam-join",
                             "share/zsh/vendor-completions/_twinseam-join",
                             "share/fish/vendor_completions.d/twinseam-join.fish"}) {
        EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
    }
}

// The files below prefix, folders left out, named relative to it.
std::set<std::string> FilesBelow(const std::string& prefix) {
    std::set<std::string> files;
    if (fs::exists(prefix)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
            if (!entry.is_directory()) {
                files.insert(entry.path().lexically_relative(prefix).string());
            }
        }
    }
    return files;
}

// The install falls into the two parts that are packaged apart, each file in one: the joiner's
// holds the joiner, its manual page and every completion file, and nothing of the desktop
// program's, so that it needs no Qt.
TEST_F(InstalledTest, JoinerAndDesktopProgramComponentsSplitTheInstall) {
    const std::set<std::string> joiner = FilesBelow(InstallComponent(TWINSEAM_JOIN_COMPONENT));
    const std::set<std::string> gui = FilesBelow(InstallComponent(TWINSEAM_GUI_COMPONENT));
    std::set<std::string> both;
    std::set_intersection(joiner.begin(), joiner.end(), gui.begin(), gui.end(),
                          std::inserter(both, both.end()));
    EXPECT_TRUE(both.empty()) << "in both components: " << *both.begin();
    std::set<std::string> together = joiner;
    together.insert(gui.begin(), gui.end());
    for (const std::string& file : FilesBelow(prefix_)) {
        EXPECT_EQ(together.count(file), 1u) << file << " is in no component that is packaged";
    }

    const std::regex joinersFile(
        "bin/twinseam-join|share/man/man1/twinseam-join\\.1(\\.gz)?|share/doc/.*|"
        "share/(bash-completion|zsh|fish)/.*");
    for (const std::string& file : joiner) {
        EXPECT_TRUE(std::regex_match(file, joinersFile)) << file << " is the desktop program's";
    }
    for (const std::string& file : gui) {
        EXPECT_TRUE(!std::regex_match(file, joinersFile) || file.rfind("share/doc/", 0) == 0)
            << file << " is the joiner's";
    }
    for (const char* file : {"bin/twinseam-join", "share/man/man1/twinseam-join.1.gz",
                             "share/bash-completion/completions/twinseam-join"}) {
        EXPECT_EQ(joiner.count(file), 1u) << file;
    }
    for (const char* file :
         {"bin/twinseam", "share/applications/twinseam.desktop", "share/man/man1/twinseam.1.gz"}) {
        EXPECT_EQ(gui.count(file), 1u) << file;
    }
}

// Installed where the user cannot write, the program starts from there and shows the two
// pictures named on its command line, picture 1 in the left pane and picture 2 in the right.
TEST_F(InstalledTest, ProgramInAReadOnlyFolderShowsThePicturesOnItsCommandLine) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(twinseam_xvfb::RequireSession(binDir));
    const std::string bin = Installed("bin");
    fs::permissions(bin, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The superuser writes through permissions: for it the folder is mounted read-only in a
    // mount namespace of the program's own, where the system lets it make one.
    std::string launcher;
    if (geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") != 0) {
        std::cout << "note: no mount namespace here; " << bin
                  << " is read-only by its permissions only, which the superuser ignores\n";
    } else if (geteuid() == 0) {
        launcher =
            "unshare -m sh -c 'mount --bind \"$0\" \"$0\" && "
            "mount -o remount,bind,ro \"$0\" \"$0\" && "
            "if touch \"$0/probe\" 2>/dev/null; then echo \"$0 is writable\"; exit 3; fi; "
            "exec \"$@\"' '" +
            bin + "' ";
    }

    const std::string shot = dir_.File("screen.xwd");
    const std::string script = dir_.File("session.sh");
    std::ofstream(script) << "set -e\n"
                             "QT_QPA_PLATFORM=xcb " +
                                 launcher + "'" + bin + "/twinseam' '" + Sample("scene-part1.bmp") +
                                 "' '" + Sample("scene-part2.bmp") +
                                 "' & app=$!\n"
                                 "trap 'kill $app 2>/dev/null || true' EXIT\n"
                                 "timeout 20 xdotool search --sync --onlyvisible --name "
                                 "'^Twinseam$' >/dev/null\n"
                                 "sleep 2\n"
                                 "kill -0 $app\n"
                                 "xwd -root -silent > '" +
                                 shot + "'\n";
    const twinseam_xvfb::SessionResult run = twinseam_xvfb::RunUnderXvfb(
        "1024x768x24", script, dir_.File("session.log"), twinseam_xvfb::Desktop::Openbox);
    fs::permissions(bin, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    twinseam_xvfb::Screen screen;
    std::string why;
    ASSERT_TRUE(twinseam_xvfb::ReadXwd(shot, screen, why)) << why << "\n" << run.log;
    Picture one, two;
    ASSERT_EQ(ReadBmp24(Sample("scene-part1.bmp"), one), BmpReadError::None);
    ASSERT_EQ(ReadBmp24(Sample("scene-part2.bmp"), two), BmpReadError::None);
    const twinseam_xvfb::Where at1 = twinseam_xvfb::FindPicture(screen, one);
    const twinseam_xvfb::Where at2 = twinseam_xvfb::FindPicture(screen, two);
    ASSERT_GE(at1.x, 0) << "picture 1 does not show\n" << run.log;
    ASSERT_GE(at2.x, 0) << "picture 2 does not show\n" << run.log;
    EXPECT_GE(at2.x, at1.x + one.width) << "picture 2 lies right of picture 1";
    EXPECT_EQ(at1.y, at2.y);
    EXPECT_FALSE(fs::exists(bin + "/probe"));
}

}  // namespace
