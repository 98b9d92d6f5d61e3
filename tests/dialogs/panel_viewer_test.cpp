// The viewer's control panel: its info lines, the offset spinners and typed offsets, "保存" with
// its failures, and "再処理".
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "core/composite.h"
#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/ddx_parse.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

namespace fs = std::filesystem;

// Works the viewer's panel inside the whole main dialog. A test loads two pictures, lets OnStart
// search and open the viewer, then clicks, spins or retypes and checks offsets, canvas, files and
// messages. The script_ object carries data both ways: tests put dialog answers in before an
// action and read the recorded messages and dialogs after it. Pictures must be loaded before
// Expected is called, because it relies on their sizes.
class PanelTest : public MainDialogTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function; the macro makes this
        // one stop too.
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        // This sends "~temp.bmp" into the test's own directory, where the reprocess tests look for
        // it.
        main_.m_strAppDir = (dir_.path().string() + "/").c_str();
    }

    // The copies in one_ and two_ give Expected the picture sizes without asking the engine.
    void LoadPair(const Picture& one, const Picture& two) {
        main_.LoadPicture1(BmpBuilder(one).WriteTo(dir_.File("one.bmp")).c_str());
        main_.LoadPicture2(BmpBuilder(two).WriteTo(dir_.File("two.bmp")).c_str());
        one_ = one;
        two_ = two;
    }

    // Pictures of 100 x 80 and 60 x 50 cut from one scene so that their only hit is (70, -20).
    void StartOnTheExample() {
        // Picture 1 covers x 0..99 and y 20..99 of the scene, picture 2 covers x 70..129 and y
        // 0..49. They share 30 x 30 pixels, and the offset is corner 2 minus corner 1: 70 - 0 = 70
        // and 0 - 20 = -20.
        const Picture scene = DistinctPicture(130, 100);
        LoadPair(Crop(scene, 0, 20, 100, 80), Crop(scene, 70, 0, 60, 50));
        main_.OnStart();
        ASSERT_NE(view_->GetSafeHwnd(), nullptr);
        ASSERT_EQ(main_.m_engine.m_nHitCount, 1);
    }

    CViewPanel& Panel() { return view_->m_panel; }

    // The composite that the builder makes for offset (x, y) with the viewer's settings.
    std::vector<COLORREF> Expected(int x, int y, CompositeLayout* layoutOut = nullptr) {
        // The margin is read at the time of the call, so a test must set it before asking for the
        // layout.
        if (layoutOut != nullptr) {
            *layoutOut = CompositeLayout(one_.width, one_.height, two_.width, two_.height, x, y,
                                         view_->m_nMargin);
        }
        // The exclusion colour also comes from the engine's present state, so it too must be set
        // first.
        return BuiltComposite(x, y, main_.m_engine.ExclColor());
    }

    // Saves through "保存", answering the save dialog with path.
    void SaveAs(const std::string& path) {
        // The answer has to be in place before the click, which runs the dialog. Assigning
        // replaces whatever an earlier save left in the list.
        script_.filePaths = {path};
        Click(Panel(), IDC_PANEL_SAVE);
    }

    // Expects a single message, owned by the viewer's window and not by the panel. The count is
    // asserted first because the other checks read element 0.
    void ExpectOneSaveError(const std::string& text) {
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, text);
        EXPECT_EQ(script_.messages[0].caption, "ERROR_3");
        EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::Owned);
        EXPECT_EQ(script_.messages[0].owner, view_->GetSafeHwnd());
    }
};

TEST_F(PanelTest, InfoLinesDescribeTheCompositeOnDisplay) {
    // Set before the search, so the first composite already has this margin.
    view_->m_nMargin = 5;
    StartOnTheExample();
    // The pictures together span x 0..130 and y -20..80, that is 130 x 100; a margin of 5 on each
    // side makes 140 x 110.
    EXPECT_EQ(Text(Panel(), IDC_CANVAS_SIZE), "画像サイズ ： 140×110");
    EXPECT_EQ(Text(Panel(), IDC_BACKGROUND_LINE), "R ： 255　G ： 255　B ： 255");
    EXPECT_EQ(Text(Panel(), IDC_MARGIN_LINE), "余白 ： 5 ピクセル");
    EXPECT_EQ(Text(Panel(), IDC_OFFSET_X), "70");
    EXPECT_EQ(Text(Panel(), IDC_OFFSET_Y), "-20");
}

// The start value replaces the found offset, so a limit is reached with one click instead of
// thousands.
struct SpinCase {
    const char* name;
    int spin;
    int start;
    bool up;
    int expected;
};

void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelSpinTest : public PanelTest, public ::testing::WithParamInterface<SpinCase> {};

// The up arrow raises an offset by one and the down arrow lowers it, within -9999..9999; each
// step draws the composite of the new offset.
TEST_P(PanelSpinTest, StepsOneWithinTheLimits) {
    const SpinCase c = GetParam();
    StartOnTheExample();
    // A reference to the panel's own member, so it shows the new value after the spin without
    // another lookup.
    int& offset = c.spin == IDC_SPIN_X ? Panel().m_nOffsetX : Panel().m_nOffsetY;
    const int editId = c.spin == IDC_SPIN_X ? IDC_OFFSET_X : IDC_OFFSET_Y;
    offset = c.start;
    // Copies the members into the controls. Without it the edit box would still show 70 or -20, at
    // odds with the start value.
    Panel().UpdateData(FALSE);
    InjectSpin(Panel().GetDlgItem(c.spin)->GetSafeHwnd(), c.up);
    EXPECT_EQ(offset, c.expected);
    EXPECT_EQ(Text(Panel(), editId), std::to_string(c.expected));
    // The zeros are only placeholders; Expected overwrites the whole layout.
    CompositeLayout layout(0, 0, 0, 0, 0, 0, 0);
    Expected(Panel().m_nOffsetX, Panel().m_nOffsetY, &layout);
    // A step must rebuild the canvas and not just change the number: X from 70 to 71 widens the
    // span of the pictures from 130 to 131.
    EXPECT_EQ(view_->m_nCanvasWidth, layout.width);
    EXPECT_EQ(view_->m_nCanvasHeight, layout.height);
    // Stopping at a limit is silent, and even X at 9999, where the pictures span 9999 + 60 = 10059
    // columns, is drawn without a message.
    EXPECT_TRUE(script_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, PanelSpinTest,
                         ::testing::ValuesIn(std::vector<SpinCase>{
                             {"X up at 9999", IDC_SPIN_X, 9999, true, 9999},
                             {"X down at -9999", IDC_SPIN_X, -9999, false, -9999},
                             {"X up", IDC_SPIN_X, 70, true, 71},
                             {"Y up at 9999", IDC_SPIN_Y, 9999, true, 9999},
                             {"Y down at -9999", IDC_SPIN_Y, -9999, false, -9999},
                             {"Y down", IDC_SPIN_Y, -20, false, -21},
                         }));

struct TypedCase {
    const char* name;
    int edit;
    const char* text;
    // A std::string, since the expected message is built by a function call when the cases are set
    // up.
    std::string message;
    int expected;  // the offset kept and shown again
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelTypedRefusalTest : public PanelTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PanelTypedRefusalTest, KeepsTheOffsetAndShowsItAgain) {
    const TypedCase c = GetParam();
    StartOnTheExample();
    Retype(Panel(), c.edit, c.text);
    // Exactly one message: the keystrokes accepted before the refused one must raise none.
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, c.message);
    // What is kept is the last accepted offset, not always the one from the search. "10000" leaves
    // 1000 behind, while the lone minus follows no accepted keystroke and leaves -20.
    const int kept = c.edit == IDC_OFFSET_X ? Panel().m_nOffsetX : Panel().m_nOffsetY;
    EXPECT_EQ(kept, c.expected);
    EXPECT_EQ(Text(Panel(), c.edit), std::to_string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PanelTypedRefusalTest,
    ::testing::ValuesIn(std::vector<TypedCase>{
        // "1", "10", "100" and "1000" are taken one keystroke at a time; "10000" is refused.
        {"X above 9999", IDC_OFFSET_X, "10000", IntegerRangeMessage(-9999, 9999), 1000},
        {"Y a lone minus", IDC_OFFSET_Y, "-", IntegerRequiredMessage(), -20},
    }));

// An offset that is no hit is drawn and saved all the same; the saved file holds exactly the
// builder's composite, with every rendering setting applied.
TEST_F(PanelTest, TypedOffsetIsDrawnAndSavedExactly) {
    StartOnTheExample();
    // These settings change after the viewer has drawn its first composite. The retyped Y offset
    // below is what brings them onto the canvas.
    view_->m_nMargin = 3;
    view_->m_crBackground = RGB(1, 2, 3);
    view_->m_bImage1OnTop = 0;
    view_->m_bTransparent = 1;
    main_.m_engine.m_nExclR = 70;  // some pixels of picture 2 turn transparent
    Retype(Panel(), IDC_OFFSET_Y, "7");
    ASSERT_EQ(Panel().m_nOffsetY, 7);
    CompositeLayout layout(0, 0, 0, 0, 0, 0, 0);
    // Called only after every setting is in place, since it reads them as they are now. X is still
    // 70 from the search.
    const std::vector<COLORREF> expected = Expected(70, 7, &layout);

    const PixelBuffer shown = GrabWindow(view_->m_stcCanvas.GetSafeHwnd());
    // The canvas window and the composite may differ in size, so only their common part is
    // compared. Each buffer is indexed with its own row width.
    for (int y = 0; y < std::min(shown.height, layout.height); ++y) {
        for (int x = 0; x < std::min(shown.width, layout.width); ++x) {
            ASSERT_EQ(ColorFromPixel(shown.pixels[y * shown.width + x]),
                      expected[y * layout.width + x])
                << "canvas (" << x << ", " << y << ")";
        }
    }

    const std::string path = dir_.File("joined.bmp");
    SaveAs(path);
    ASSERT_EQ(script_.fileDialogs.size(), 1u);
    const FileDialogCall& call = script_.fileDialogs[0];
    EXPECT_FALSE(call.open);
    EXPECT_EQ(call.title, "Open Bitmap File");
    EXPECT_EQ(call.defaultExt, "bmp");
    EXPECT_EQ(call.fileName, "*.bmp");
    EXPECT_EQ(call.filter, "bitmap files(*.bmp)|*.bmp||");
    EXPECT_EQ(call.flags, 6u);
    EXPECT_TRUE(script_.messages.empty());

    // Reading the file back compares the whole composite, including any part that did not fit in
    // the window.
    Picture saved;
    ASSERT_EQ(ReadBmp24(path, saved), BmpReadError::None);
    EXPECT_EQ(saved.width, layout.width);
    EXPECT_EQ(saved.height, layout.height);
    EXPECT_EQ(saved.pixels, expected);
}

TEST_F(PanelTest, CancelledSaveDialogWritesNothing) {
    StartOnTheExample();
    SaveAs("");
    EXPECT_TRUE(script_.messages.empty());
    // Counting the directory's entries catches a file left under any name, not just an expected
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2)
        << "only the two pictures";
}

// Many hits: two plain pictures agree at every offset.
TEST_F(PanelTest, NudgeKeepsTheListSelectionAndASelectionResetsTheOffset) {
    LoadPair(MakePicture(12, 10, RGB(5, 5, 5)), MakePicture(6, 5, RGB(5, 5, 5)));
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    // Rows count from 0, so selecting rows 3 and 4 needs at least five hits.
    ASSERT_GE(main_.m_engine.m_nHitCount, 5);
    // Points into the engine's own hit array; no new search runs after this, so it can be read
    // until the end of the test.
    const MatchHit* hits = main_.m_engine.m_pHits;
    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 3);
    ASSERT_EQ(Panel().m_nOffsetX, hits[3].x);
    // The row's text is kept to show that a nudge moves the offset but does not rewrite the hit in
    // the list.
    CString before;
    view_->m_listHits.GetText(3, before);

    InjectSpin(Panel().GetDlgItem(IDC_SPIN_X)->GetSafeHwnd(), true);
    EXPECT_EQ(Panel().m_nOffsetX, hits[3].x + 1);
    EXPECT_EQ(view_->m_listHits.GetCurSel(), 3);
    CString after;
    view_->m_listHits.GetText(3, after);
    EXPECT_EQ(after, before);

    // Selecting a row takes over that hit's exact offset; the earlier nudge of +1 must not be
    // carried along.
    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 4);
    EXPECT_EQ(Panel().m_nOffsetX, hits[4].x);
    EXPECT_EQ(Panel().m_nOffsetY, hits[4].y);
    EXPECT_EQ(Text(Panel(), IDC_OFFSET_X), std::to_string(hits[4].x));
}

// A target that cannot be written: the message, and an existing file stays as it was.
struct TargetCase {
    const char* name;
    // A function and not a fixed path, because the cases are created before any test has its
    // temporary directory.
    std::function<std::string(const TempDir&)> prepare;  // returns the target path
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelSaveTargetTest : public PanelTest, public ::testing::WithParamInterface<TargetCase> {};

// Not a valid bitmap, so a file written by a save can never be mistaken for the old one.
const std::vector<std::uint8_t> kOldBytes = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

TEST_P(PanelSaveTargetTest, ShowsCannotOpenAndKeepsTheOldFile) {
    StartOnTheExample();
    const std::string target = GetParam().prepare(dir_);
    // Must be read before the save. It is false for a missing path and for a folder, so the bytes
    // are compared only for the read-only file.
    const bool existed = fs::is_regular_file(target);
    SaveAs(target);
    ExpectOneSaveError("ファイルを開けませんでした");
    if (existed) {
        EXPECT_EQ(ReadFileBytes(target), kOldBytes);
    }
    // A failed save must not close the viewer.
    EXPECT_NE(view_->GetSafeHwnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PanelSaveTargetTest,
    ::testing::ValuesIn(std::vector<TargetCase>{
        {"missing folder", [](const TempDir& d) { return d.File("nowhere/joined.bmp"); }},
        {"read-only file",
         [](const TempDir& d) {
             const std::string path = d.File("old.bmp");
             // The content is written first, as the permissions set next would forbid it.
             WriteFileBytes(path, kOldBytes);
             fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
             return path;
         }},
        {"a folder",
         [](const TempDir& d) {
             // The name already ends in ".bmp", so the dialog has no extension to add and the
             // folder itself is the target.
             fs::create_directory(d.File("folder.bmp"));
             return d.File("folder.bmp");
         }},
    }));

// The save dialog adds "bmp" to a name without extension and asks before replacing a file; a
// confirmed replacement keeps the old file's permissions.
TEST_F(PanelTest, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    StartOnTheExample();
    const std::vector<COLORREF> expected = Expected(70, -20);
    SaveAs(dir_.File("joined"));
    Picture saved;
    ASSERT_EQ(ReadBmp24(dir_.File("joined.bmp"), saved), BmpReadError::None);
    EXPECT_EQ(saved.pixels, expected);

    const std::string old = dir_.File("old.bmp");
    WriteFileBytes(old, kOldBytes);
    // Owner read and write plus group read is not what a new file usually gets, so a replacement
    // that lost the old permissions would show.
    fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // One refusal is queued, for the first save onto the old file.
    script_.overwriteAnswers = {false};
    SaveAs(old);
    // One question in all: the earlier save to "joined" found nothing to replace and asked
    // nothing.
    EXPECT_EQ(script_.overwriteQuestions.size(), 1u);
    EXPECT_EQ(ReadFileBytes(old), kOldBytes) << "declined: the old file stays";

    // No second refusal is queued, and this time the file is expected to be replaced.
    SaveAs(old);
    ASSERT_EQ(ReadBmp24(old, saved), BmpReadError::None);
    EXPECT_EQ(saved.pixels, expected);
    EXPECT_EQ(fs::status(old).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(script_.messages.empty());
}

// A disk that fills up while saving (a file size limit stands in for it): the old file stays
// whole, no temporary file is left, and the user is told.
TEST_F(PanelTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    StartOnTheExample();
    const std::string target = dir_.File("old.bmp");
    WriteFileBytes(target, kOldBytes);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error that the program can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The pictures alone span 130 x 100 pixels. At 24 bits a row takes 390 bytes, padded to 392,
    // so the file needs over 39200 bytes and fails partway. Only the soft limit is lowered, so it
    // can be raised again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveAs(target);
    // The limit and the handler belong to the whole process. They are restored before any
    // assertion, because a failed ASSERT leaves the test at once and later tests would inherit
    // them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].caption, "ERROR_3");
    EXPECT_NE(script_.messages[0].text.find("保存先のファイルは変更されていません"),
              std::string::npos)
        << script_.messages[0].text;
    EXPECT_EQ(ReadFileBytes(target), kOldBytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"old.bmp", "one.bmp", "two.bmp"}));
}

// A composite too large to build is refused with a message instead of a crash, and nothing is
// written.
TEST_F(PanelTest, TooLargeCompositeIsRefused) {
    StartOnTheExample();
    // The width becomes 9999 + 60 + 2 * 9999 = 30057 and the height 9999 + 50 + 2 * 9999 = 30047,
    // about 903 million pixels. The members are set directly, so nothing this large is drawn
    // before the save.
    view_->m_nMargin = 9999;
    Panel().m_nOffsetX = 9999;
    Panel().m_nOffsetY = 9999;
    const std::string target = dir_.File("huge.bmp");
    SaveAs(target);
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].caption, "ERROR_3");
    EXPECT_NE(script_.messages[0].text.find("大きすぎる"), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2)
        << "no temporary file is left beside the pictures";
}

TEST_F(PanelTest, ReprocessMakesTheCompositePictureOne) {
    view_->m_nMargin = 2;
    StartOnTheExample();
    // Size and pixels are taken before the click, which closes the viewer and replaces picture 1.
    const int width = view_->m_nCanvasWidth;
    const int height = view_->m_nCanvasHeight;
    const std::vector<COLORREF> expected = Expected(70, -20);

    Click(Panel(), IDC_PANEL_REPROCESS);

    EXPECT_EQ(view_->GetSafeHwnd(), nullptr) << "the viewer is closed";
    CString path;
    main_.m_editPath1.GetWindowText(path);
    // The edit box shows the bare name, although the file itself lies in the application
    // directory.
    EXPECT_EQ(path, "~temp.bmp");
    EXPECT_EQ(main_.m_nWidth1, width);
    EXPECT_EQ(main_.m_nHeight1, height);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, expected);
    // The range covers the whole new picture with inclusive corners: 130 + 2 * 2 = 134 columns
    // give a right edge of 133.
    const RECT range = main_.m_engine.m_rcRange1;
    EXPECT_EQ(std::vector<int>({range.left, range.top, range.right, range.bottom}),
              std::vector<int>({0, 0, width - 1, height - 1}));
    EXPECT_TRUE(fs::exists(dir_.File("~temp.bmp")));
    EXPECT_TRUE(script_.messages.empty());
}

// A failed save stops "再処理": an older "~temp.bmp" is not taken for the composite, and the
// viewer stays open for another try.
TEST_F(PanelTest, ReprocessAfterAFailedSaveLoadsNothing) {
    StartOnTheExample();
    const std::string stale = dir_.File("~temp.bmp");
    // A valid 3 x 3 bitmap, so loading it by mistake would succeed and show up as a width of 3
    // instead of 100.
    BmpBuilder(MakePicture(3, 3, RGB(9, 9, 9))).WriteTo(stale);
    // Without write permission the save fails as it opens the file.
    fs::permissions(stale, fs::perms::owner_read);
    CString pathBefore;
    main_.m_editPath1.GetWindowText(pathBefore);

    Click(Panel(), IDC_PANEL_REPROCESS);

    ExpectOneSaveError("ファイルを開けませんでした");
    EXPECT_NE(view_->GetSafeHwnd(), nullptr);
    // The dialog and the engine each hold a width, and neither may have changed.
    EXPECT_EQ(main_.m_nWidth1, 100);
    EXPECT_EQ(main_.m_engine.m_nWidth1, 100);
    CString pathAfter;
    main_.m_editPath1.GetWindowText(pathAfter);
    EXPECT_EQ(pathAfter, pathBefore);
    fs::permissions(stale, fs::perms::owner_all);
}

}  // namespace
}  // namespace twinseam_test
