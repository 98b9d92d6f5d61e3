// Where the viewer's "保存" and "再処理" may write, and what closing the program deletes: refused
// targets stay as they were, links are written through by "保存" and refused by "再処理", a
// PNG name gets a PNG, and a program folder the user cannot write still lets "再処理" work.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "core/composite.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "main/join_dlg.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kOldBytes = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// The main dialog with its program folder in dir_, after a START whose only hit is (70, -20).
class SaveFilesTest : public MainDialogTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        main_.m_strAppDir = (dir_.path().string() + "/").c_str();
        const Picture scene = DistinctPicture(130, 100);
        Load1(Crop(scene, 0, 20, 100, 80));
        Load2(Crop(scene, 70, 0, 60, 50));
        main_.OnStart();
        ASSERT_NE(view_->GetSafeHwnd(), nullptr);
        ASSERT_EQ(main_.m_engine.m_nHitCount, 1);
    }

    std::vector<COLORREF> Expected() { return BuiltComposite(70, -20, main_.m_engine.ExclColor()); }

    void SaveAs(const std::string& path) {
        script_.filePaths = {path};
        Click(view_->m_panel, IDC_PANEL_SAVE);
    }

    void ExpectCannotOpen() {
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, "ファイルを開けませんでした");
        EXPECT_EQ(script_.messages[0].caption, "ERROR_3");
        EXPECT_NE(view_->GetSafeHwnd(), nullptr) << "the viewer stays open";
    }
};

// What lstat says of path, and the contents when it is a regular file.
std::string Describe(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    std::string text = "mode " + std::to_string(info.st_mode) + " inode " +
                       std::to_string(info.st_ino) + " size " + std::to_string(info.st_size);
    if (S_ISLNK(info.st_mode)) {
        text += " -> " + fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        text += " " + std::string(bytes.begin(), bytes.end());
    }
    return text;
}

struct RefusedCase {
    const char* name;
    std::string (*make)(const TempDir& dir);  // returns the save dialog's answer
    bool needsRoot = false;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveRefusedTest : public SaveFilesTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SaveRefusedTest, ShowsCannotOpenAndLeavesTheTargetAsItWas) {
    if (GetParam().needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const std::string target = GetParam().make(dir_);
    const std::string before = Describe(target);
    SaveAs(target);
    ExpectCannotOpen();
    EXPECT_EQ(Describe(target), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveRefusedTest,
                         testing::ValuesIn(std::vector<RefusedCase>{
                             {"FIFO",
                              [](const TempDir& d) {
                                  mkfifo(d.File("fifo.bmp").c_str(), 0666);
                                  return d.File("fifo.bmp");
                              }},
                             {"device node",
                              [](const TempDir& d) {
                                  mknod(d.File("null.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3));
                                  return d.File("null.bmp");
                              },
                              true},
                             {"dangling link",
                              [](const TempDir& d) {
                                  symlink("gone.bmp", d.File("link.bmp").c_str());
                                  return d.File("link.bmp");
                              }},
                             {"link to a read-only file",
                              [](const TempDir& d) {
                                  WriteFileBytes(d.File("old.bmp"), kOldBytes);
                                  chmod(d.File("old.bmp").c_str(), 0444);
                                  symlink("old.bmp", d.File("link.bmp").c_str());
                                  return d.File("link.bmp");
                              }},
                         }),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// "保存" writes through a link, which stays; a file with a second hard link is rewritten in
// place, so that both names show the composite.
TEST_F(SaveFilesTest, SaveWritesThroughLinksAndIntoHardLinkedFiles) {
    const std::vector<COLORREF> expected = Expected();
    WriteFileBytes(dir_.File("real.bmp"), kOldBytes);
    symlink("real.bmp", dir_.File("link.bmp").c_str());
    SaveAs(dir_.File("link.bmp"));
    EXPECT_EQ(fs::read_symlink(dir_.File("link.bmp")), "real.bmp");
    Picture saved;
    ASSERT_EQ(ReadBmp24(dir_.File("real.bmp"), saved), BmpReadError::None);
    EXPECT_EQ(saved.pixels, expected);

    WriteFileBytes(dir_.File("first.bmp"), kOldBytes);
    ASSERT_EQ(link(dir_.File("first.bmp").c_str(), dir_.File("second.bmp").c_str()), 0);
    SaveAs(dir_.File("first.bmp"));
    ASSERT_EQ(ReadBmp24(dir_.File("second.bmp"), saved), BmpReadError::None);
    EXPECT_EQ(saved.pixels, expected);
    EXPECT_TRUE(script_.messages.empty());
}

TEST_F(SaveFilesTest, ANameEndingInPngGetsAPng) {
    const std::vector<COLORREF> expected = Expected();
    SaveAs(dir_.File("joined.PNG"));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir_.File("joined.PNG"));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 4),
              (std::vector<std::uint8_t>{'P', 'N', 'G'}));
    Image image;
    ASSERT_TRUE(ReadImageFile(dir_.File("joined.PNG"), image).ok());
    EXPECT_EQ(image.width, view_->m_nCanvasWidth);
    EXPECT_EQ(image.pixels, expected);
    EXPECT_TRUE(script_.messages.empty());
}

// A link named "~temp.bmp" in the program folder: "再処理" refuses it and overwrites nothing,
// and closing the program removes the link, not what it points to.
TEST_F(SaveFilesTest, ReprocessRefusesALinkAndClosingRemovesOnlyTheLink) {
    const std::string victim = dir_.File("victim.bmp");
    WriteFileBytes(victim, kOldBytes);
    const std::string temp = dir_.File("~temp.bmp");
    ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);

    Click(view_->m_panel, IDC_PANEL_REPROCESS);
    ExpectCannotOpen();
    EXPECT_EQ(ReadFileBytes(victim), kOldBytes);
    EXPECT_EQ(main_.m_nWidth1, 100) << "nothing was loaded";

    main_.DestroyWindow();
    EXPECT_EQ(Describe(temp), "missing");
    EXPECT_EQ(ReadFileBytes(victim), kOldBytes);
}

// A "~temp.bmp" that is a hard link to another file is replaced, not written into: the other
// file keeps its contents.
TEST_F(SaveFilesTest, ReprocessReplacesAHardLinkedTemporaryFile) {
    const std::string victim = dir_.File("victim.bmp");
    WriteFileBytes(victim, kOldBytes);
    ASSERT_EQ(link(victim.c_str(), dir_.File("~temp.bmp").c_str()), 0);
    Click(view_->m_panel, IDC_PANEL_REPROCESS);
    EXPECT_TRUE(script_.messages.empty());
    EXPECT_EQ(main_.m_nWidth1, 130);
    EXPECT_EQ(ReadFileBytes(victim), kOldBytes);
}

// Run from where it was installed (its desktop entry lies beside its folder), the program writes
// nothing into its folder even where it may, as root may: "~temp.bmp" goes to the private
// folder, and one found in the program's folder is left alone at closing.
TEST_F(SaveFilesTest, AnInstalledProgramNeverWritesIntoItsFolder) {
    const fs::path prefix = dir_.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "applications");
    WriteFileBytes((prefix / "share" / "applications" / "twinseam.desktop").string(), {'#'});
    const std::string program = (prefix / "bin").string() + "/";
    WriteFileBytes(program + "~temp.bmp", kOldBytes);
    const fs::path runtime = dir_.path() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    main_.m_strAppDir = program.c_str();
    Click(view_->m_panel, IDC_PANEL_REPROCESS);
    EXPECT_TRUE(script_.messages.empty()) << script_.messages[0].text;
    EXPECT_EQ(main_.m_nWidth1, 130);
    EXPECT_TRUE(fs::exists(runtime / "twinseam" / "~temp.bmp"));
    EXPECT_EQ(ReadFileBytes(program + "~temp.bmp"), kOldBytes);
    main_.DestroyWindow();
    EXPECT_FALSE(fs::exists(runtime / "twinseam" / "~temp.bmp"));
    EXPECT_EQ(ReadFileBytes(program + "~temp.bmp"), kOldBytes);

    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// ---- An installed program: a program folder this user cannot write ----

constexpr const char* kInstalledVariable = "TWINSEAM_TEST_INSTALLED_DIR";

// Run by the test below, in a process of its own as a user who cannot write dir/program:
// "再処理" goes to the private folder in $XDG_RUNTIME_DIR, "保存" works, and closing the
// program deletes the private "~temp.bmp".
TEST(InstalledProgram, ReprocessAndSaveAsTheUser) {
    const char* base = std::getenv(kInstalledVariable);
    if (base == nullptr) {
        GTEST_SKIP() << "run by InstalledProgram.ReprocessAndSaveWorkWithAnUnwritableProgramFolder";
    }
    const fs::path dir(base);
    const std::string program = (dir / "program").string() + "/";
    ASSERT_NE(access(program.c_str(), W_OK), 0) << "the program folder must not be writable";
    const std::string temp = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/twinseam/~temp.bmp";

    EnsureApplication();
    ScriptedInteraction script;
    Interaction* previous = SetInteraction(&script);
    CJoinDlg main;
    ASSERT_TRUE(main.Create(IDD_JOIN_DIALOG));
    main.m_bRankHits = 0;
    main.m_strAppDir = program.c_str();
    main.LoadPicture1((dir / "one.bmp").string().c_str());
    main.LoadPicture2((dir / "two.bmp").string().c_str());
    main.OnStart();
    ASSERT_EQ(main.m_engine.m_nHitCount, 1);

    Click(main.m_pResultView->m_panel, IDC_PANEL_REPROCESS);
    EXPECT_TRUE(script.messages.empty()) << script.messages[0].text;
    CString shown;
    main.m_editPath1.GetWindowText(shown);
    EXPECT_EQ(shown, "~temp.bmp");
    EXPECT_EQ(main.m_nWidth1, 130);
    EXPECT_EQ(main.m_nHeight1, 100);
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(program + "~temp.bmp"));

    // The composite, now picture 1, holds picture 2 at (70, 0).
    main.OnStart();
    ASSERT_NE(main.m_pResultView->GetSafeHwnd(), nullptr);
    script.filePaths = {(dir / "home" / "joined.bmp").string()};
    Click(main.m_pResultView->m_panel, IDC_PANEL_SAVE);
    EXPECT_TRUE(script.messages.empty());
    Picture saved;
    EXPECT_EQ(ReadBmp24((dir / "home" / "joined.bmp").string(), saved), BmpReadError::None);
    EXPECT_EQ(saved.width, 130);

    main.DestroyWindow();
    EXPECT_FALSE(fs::exists(temp)) << "closing deletes the private ~temp.bmp";
    SetInteraction(previous);
}

// Starts the test above as the unprivileged user "nobody" when this runs as root (through
// setpriv), else as this user with the program folder made read-only.
TEST(InstalledProgram, ReprocessAndSaveWorkWithAnUnwritableProgramFolder) {
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "running as another user needs setpriv";
    }
    TempDir dir;
    const Picture scene = DistinctPicture(130, 100);
    WriteBmp(Crop(scene, 0, 0, 100, 100), dir.File("one.bmp"));
    WriteBmp(Crop(scene, 70, 0, 60, 50), dir.File("two.bmp"));
    for (const char* folder : {"program", "home", "run"}) {
        fs::create_directory(dir.File(folder));
    }
    chmod(dir.path().c_str(), 0755);
    chmod(dir.File("program").c_str(), root ? 0755 : 0555);
    chmod(dir.File("run").c_str(), 0700);
    if (root) {
        for (const char* folder : {"home", "run"}) {
            ASSERT_EQ(chown(dir.File(folder).c_str(), 65534, 65534), 0);
        }
    }

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=InstalledProgram.ReprocessAndSaveAsTheUser";
    const pid_t child = fork();
    if (child == 0) {
        setenv(kInstalledVariable, dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
        setenv("HOME", dir.File("home").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (chdir(dir.File("home").c_str()) != 0) {
            _exit(126);
        }
        if (root) {
            execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run as the user failed; its output is above";
    EXPECT_TRUE(fs::is_empty(dir.File("program")));
    EXPECT_TRUE(fs::exists(dir.File("home/joined.bmp")));
    chmod(dir.File("program").c_str(), 0755);
}

}  // namespace
}  // namespace twinseam_test
