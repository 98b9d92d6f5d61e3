// The match settings dialog, driven as a user would: what it shows at opening, its groups, its
// colour buttons and swatch, what OK stores and refuses, and Cancel.
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/ddx_parse.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "settings/match_settings_dlg.h"

namespace twinseam_test {
namespace {

// Every control of the dialog that can be enabled or disabled, by id.
const std::vector<int> kControls = {IDC_MS_USE_EXCL_COLOR,
                                    IDC_MS_EXCL_R,
                                    IDC_MS_EXCL_G,
                                    IDC_MS_EXCL_B,
                                    IDC_MS_PICK_COLOR,
                                    IDC_MS_TOP_LEFT1,
                                    IDC_MS_TOP_LEFT2,
                                    IDC_MS_USE_RANGE,
                                    IDC_MS_LEFT1,
                                    IDC_MS_TOP1,
                                    IDC_MS_RIGHT1,
                                    IDC_MS_BOTTOM1,
                                    IDC_MS_LEFT2,
                                    IDC_MS_TOP2,
                                    IDC_MS_RIGHT2,
                                    IDC_MS_BOTTOM2,
                                    IDC_MS_WHOLE1,
                                    IDC_MS_WHOLE2,
                                    IDC_MS_USE_MIN_PIXELS,
                                    IDC_MS_PIXEL_COUNT,
                                    IDC_MS_EXCLUDE_FULL,
                                    IDC_MS_LIST_COUNT,
                                    IDOK,
                                    IDCANCEL};

// The order matters: picture 1 before picture 2, each as left, top, right, bottom. Tests pair this
// list by index with lists of values to type or to expect.
const std::vector<int> kRangeEdits = {IDC_MS_LEFT1, IDC_MS_TOP1, IDC_MS_RIGHT1, IDC_MS_BOTTOM1,
                                      IDC_MS_LEFT2, IDC_MS_TOP2, IDC_MS_RIGHT2, IDC_MS_BOTTOM2};

// What the dialog shows where nothing is drawn: a pixel of its plain background.
COLORREF DialogBackground(CWnd& dlg) {
    // Pending events are handled before the pixel is read, so that the grab sees the dialog as it
    // now stands. Tests compare the result with the swatch to tell that no colour is drawn there.
    ProcessEvents();
    return GrabPixel(dlg.GetSafeHwnd(), 2, 2);
}

// Tests set up the engine or load pictures first, then call Run, then check the engine. Values to
// be shown at opening must be set before Run; what OK stored can be read once Run has returned.
class MatchSettingsTest : public MainDialogTest {
protected:
    // Loads a picture from a file, as the open buttons do.
    void Load(int side, const Picture& picture) {
        // Each side has a fixed file name in the test's own folder, so loading a side twice
        // overwrites its earlier file.
        const std::string path =
            BmpBuilder(picture).WriteTo(dir_.File(side == 1 ? "one.bmp" : "two.bmp"));
        if (side == 1) {
            main_.LoadPicture1(path.c_str());
        } else {
            main_.LoadPicture2(path.c_str());
        }
        // A failed ASSERT leaves only this helper, not the test that called it. It is here so that
        // a picture that did not load is reported at its cause and not as a puzzling control state
        // later.
        ASSERT_EQ(side == 1 ? main_.m_engine.m_bLoaded1 : main_.m_engine.m_bLoaded2, 1);
    }

    // Opens the dialog from the menu; act runs inside its modal loop and must end it.
    void Run(const std::function<void(CMatchSettingsDlg&)>& act) {
        int runs = 0;
        // The hook receives the dialog as a plain CDialog, and the cast checks that the menu
        // command opened the match settings and no other dialog. The count rises only after that
        // check, so a wrong dialog also fails the count below.
        SetModalHook([&](CDialog& dialog) {
            auto* settings = dynamic_cast<CMatchSettingsDlg*>(&dialog);
            ASSERT_NE(settings, nullptr);
            ++runs;
            act(*settings);
        });
        // This call blocks until the dialog closes, which keeps act and runs alive for as long as
        // the hook uses them. If act neither clicks OK nor Cancel, nothing here ends the loop.
        main_.SendMessage(WM_COMMAND, ID_MATCH_SETTINGS);
        SetModalHook(nullptr);
        // Without this count a dialog that never opened would let the test pass, because none of
        // the checks in act would have run.
        EXPECT_EQ(runs, 1);
    }
};

TEST_F(MatchSettingsTest, OpensWithTheDefaultsAndOnlyTheUngatedControlsEnabled) {
    // These are the check boxes, the list count and the two closing buttons. The rest of kControls
    // depends on a box that is unticked at opening.
    const std::set<int> enabled = {IDC_MS_USE_EXCL_COLOR,
                                   IDC_MS_USE_RANGE,
                                   IDC_MS_USE_MIN_PIXELS,
                                   IDC_MS_EXCLUDE_FULL,
                                   IDC_MS_LIST_COUNT,
                                   IDOK,
                                   IDCANCEL};
    Run([&](CMatchSettingsDlg& dlg) {
        for (int id : {IDC_MS_USE_EXCL_COLOR, IDC_MS_USE_RANGE, IDC_MS_USE_MIN_PIXELS,
                       IDC_MS_EXCLUDE_FULL}) {
            EXPECT_FALSE(Ticked(dlg, id)) << id;
        }
        for (int id : {IDC_MS_EXCL_R, IDC_MS_EXCL_G, IDC_MS_EXCL_B, IDC_MS_PIXEL_COUNT}) {
            EXPECT_EQ(Text(dlg, id), "0") << id;
        }
        for (int id : kRangeEdits) {
            EXPECT_EQ(Text(dlg, id), "0") << id;
        }
        EXPECT_EQ(Text(dlg, IDC_MS_LIST_COUNT), "100");
        // Both directions are checked: an id in the set must be enabled, and an id outside it must
        // be disabled.
        for (int id : kControls) {
            EXPECT_EQ(Enabled(dlg, id), enabled.count(id) == 1) << "control " << id;
        }
        // The colour edits read 0, 0, 0, yet the swatch must not be black: with the colour
        // unticked it shows the bare background.
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), DialogBackground(dlg));
        Click(dlg, IDCANCEL);
    });
}

// One check box, the controls it enables and the edits that show its values.
struct GroupCase {
    const char* name;
    int box;
    std::vector<int> gated;  // enabled exactly while the box is ticked
    std::vector<int> edits;  // of those, the edits
};

// GoogleTest finds this overload through the type's namespace and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

// Combining the fixture with WithParamInterface gives the parameterised tests the same Load and
// Run helpers that the plain tests use.
class MatchSettingsGroupTest : public MatchSettingsTest,
                               public ::testing::WithParamInterface<GroupCase> {};

// Only picture 1 is loaded, so "画像②の（0 , 0）" stays disabled with the colour group on.
TEST_P(MatchSettingsGroupTest, TickingEnablesTheGroupAndUntickingRestoresItsValues) {
    const GroupCase c = GetParam();
    Load(1, MakePicture(8, 6, RGB(1, 2, 3)));
    // Every value differs from the others within its group, so an edit that was restored from the
    // wrong member would show up. They are set before the dialog opens because it takes its
    // opening values from the engine.
    main_.m_engine.m_nExclR = 11;
    main_.m_engine.m_nExclG = 12;
    main_.m_engine.m_nExclB = 13;
    main_.m_engine.m_rcRange1 = RECT{1, 2, 3, 4};
    main_.m_engine.m_rcRange2 = RECT{5, 6, 7, 8};
    main_.m_engine.m_nMinPixels = 77;

    Run([&](CMatchSettingsDlg& dlg) {
        // The opening texts are read from the dialog, not written out here, so the same body
        // serves every group whatever its edits hold.
        std::vector<std::string> opening;
        for (int id : c.edits) {
            opening.push_back(Text(dlg, id));
        }
        Click(dlg, c.box);
        ASSERT_TRUE(Ticked(dlg, c.box));
        for (int id : c.gated) {
            EXPECT_TRUE(Enabled(dlg, id)) << "control " << id << " with the box ticked";
        }
        // This is checked for all groups: in the colour group the missing picture keeps the button
        // disabled, and in the others the colour box is unticked as well.
        EXPECT_FALSE(Enabled(dlg, IDC_MS_TOP_LEFT2)) << "picture 2 is not loaded";
        // 99 is none of the opening values, so a restored edit can be told from one that kept what
        // was typed. The edits must be retyped while the box is ticked, as they are disabled
        // otherwise.
        for (int id : c.edits) {
            Retype(dlg, id, "99");
        }
        Click(dlg, c.box);
        ASSERT_FALSE(Ticked(dlg, c.box));
        for (int id : c.gated) {
            EXPECT_FALSE(Enabled(dlg, id)) << "control " << id << " with the box unticked";
        }
        // The red edit, for example, goes from 11 to 99 while the box is ticked and must read 11
        // again once it is unticked.
        for (std::size_t i = 0; i < c.edits.size(); ++i) {
            EXPECT_EQ(Text(dlg, c.edits[i]), opening[i]) << "edit " << c.edits[i];
        }
        Click(dlg, IDCANCEL);
    });
}

// The button for picture 2 is left out of the colour group because the test loads only picture 1,
// and the gated controls must all become enabled on ticking.
INSTANTIATE_TEST_SUITE_P(
    Groups, MatchSettingsGroupTest,
    ::testing::ValuesIn(std::vector<GroupCase>{
        {"exclusion colour",
         IDC_MS_USE_EXCL_COLOR,
         {IDC_MS_EXCL_R, IDC_MS_EXCL_G, IDC_MS_EXCL_B, IDC_MS_PICK_COLOR, IDC_MS_TOP_LEFT1},
         {IDC_MS_EXCL_R, IDC_MS_EXCL_G, IDC_MS_EXCL_B}},
        {"judgement ranges",
         IDC_MS_USE_RANGE,
         {IDC_MS_LEFT1, IDC_MS_TOP1, IDC_MS_RIGHT1, IDC_MS_BOTTOM1, IDC_MS_LEFT2, IDC_MS_TOP2,
          IDC_MS_RIGHT2, IDC_MS_BOTTOM2, IDC_MS_WHOLE1, IDC_MS_WHOLE2},
         kRangeEdits},
        {"minimum area", IDC_MS_USE_MIN_PIXELS, {IDC_MS_PIXEL_COUNT}, {IDC_MS_PIXEL_COUNT}},
    }));

TEST_F(MatchSettingsTest, UntickingTheColourWipesTheSwatch) {
    main_.m_engine.m_bUseExclColor = 1;
    // Green and blue stay at their default of 0, hence RGB(200, 0, 0) at opening. A clear red
    // cannot be mistaken for the dialog's background.
    main_.m_engine.m_nExclR = 200;
    Run([&](CMatchSettingsDlg& dlg) {
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), RGB(200, 0, 0));
        Click(dlg, IDC_MS_USE_EXCL_COLOR);
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), DialogBackground(dlg));
        Click(dlg, IDCANCEL);
    });
}

// "全体化" writes the whole picture, or (0, 0)-(-1, -1) for a picture not loaded; the members
// change too, so OK stores it and a later untick shows it.
TEST_F(MatchSettingsTest, WholeRangeCoversTheLoadedPictureOrNothing) {
    Load(1, MakePicture(64, 48, RGB(9, 9, 9)));
    // The range group starts ticked so that the two buttons are enabled at once, and picture 1
    // gets a small range that the whole picture must replace.
    main_.m_engine.m_bUseRange = 1;
    main_.m_engine.m_rcRange1 = RECT{3, 3, 4, 4};
    Run([&](CMatchSettingsDlg& dlg) {
        Click(dlg, IDC_MS_WHOLE1);
        Click(dlg, IDC_MS_WHOLE2);
        // Right and bottom are inclusive, so a 64 by 48 picture ends at 63 and 47. A picture that
        // is not loaded counts as 0 by 0, which by the same rule ends at -1 and -1.
        const std::vector<std::string> expected = {"0", "0", "63", "47", "0", "0", "-1", "-1"};
        for (std::size_t i = 0; i < kRangeEdits.size(); ++i) {
            EXPECT_EQ(Text(dlg, kRangeEdits[i]), expected[i]) << "edit " << kRangeEdits[i];
        }
        // Unticking puts the member values back into the edits. Reading 63 here and not the
        // opening 4 shows that the button changed the member as well as the text.
        Click(dlg, IDC_MS_USE_RANGE);
        EXPECT_EQ(Text(dlg, IDC_MS_RIGHT1), "63");
        EXPECT_EQ(Text(dlg, IDC_MS_RIGHT2), "-1");
        // Ticking this box as well lets the same OK show that a plain check box is stored.
        Click(dlg, IDC_MS_EXCLUDE_FULL);
        Click(dlg, IDOK);
    });
    // The ranges are read after the dialog has closed with the range box unticked: they are stored
    // although the group is off.
    const RECT r1 = main_.m_engine.m_rcRange1;
    const RECT r2 = main_.m_engine.m_rcRange2;
    EXPECT_EQ(std::vector<int>({r1.left, r1.top, r1.right, r1.bottom}),
              std::vector<int>({0, 0, 63, 47}));
    // Normalising swaps left with right and top with bottom where they are reversed: 0 and -1
    // become -1 and 0 on both axes.
    EXPECT_EQ(std::vector<int>({r2.left, r2.top, r2.right, r2.bottom}),
              std::vector<int>({-1, -1, 0, 0}))
        << "(0, 0)-(-1, -1) is normalised";
    EXPECT_EQ(main_.m_engine.m_bUseRange, 0);
    EXPECT_EQ(main_.m_engine.m_bExcludeFull, 1);
}

struct TopLeftCase {
    int side;
    int button;
};

void PrintTo(const TopLeftCase& c, std::ostream* os) {
    *os << "picture " << c.side;
}

// The parameter names a side and its button, so one test body covers both pictures.
class MatchSettingsTopLeftTest : public MatchSettingsTest,
                                 public ::testing::WithParamInterface<TopLeftCase> {};

TEST_P(MatchSettingsTopLeftTest, TakesTheTopLeftPixelIntoTheEditsAndTheSwatch) {
    const TopLeftCase c = GetParam();
    Picture picture = MakePicture(5, 4, RGB(200, 100, 50));
    // Only pixel (0, 0) of the chosen picture has this colour. The rest of it is (200, 100, 50)
    // and the other picture is (1, 1, 1), so reading a wrong pixel or the wrong picture gives
    // different numbers.
    SetPixel(picture, 0, 0, RGB(10, 20, 30));
    Load(1, c.side == 1 ? picture : MakePicture(5, 4, RGB(1, 1, 1)));
    Load(2, c.side == 2 ? picture : MakePicture(5, 4, RGB(1, 1, 1)));
    Run([&](CMatchSettingsDlg& dlg) {
        Click(dlg, IDC_MS_USE_EXCL_COLOR);
        // The button needs both the ticked colour box and a loaded picture; clicking it without
        // either would test nothing.
        ASSERT_TRUE(Enabled(dlg, c.button));
        Click(dlg, c.button);
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_R), "10");
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_G), "20");
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_B), "30");
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), RGB(10, 20, 30));
        Click(dlg, IDOK);
    });
    // The button fills the edits, and OK then carries the colour to the engine, which is why this
    // is checked only after Run.
    EXPECT_EQ(main_.m_engine.ExclColor(), RGB(10, 20, 30));
    EXPECT_EQ(main_.m_engine.m_bUseExclColor, 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MatchSettingsTopLeftTest,
                         ::testing::Values(TopLeftCase{1, IDC_MS_TOP_LEFT1},
                                           TopLeftCase{2, IDC_MS_TOP_LEFT2}));

// The swatch follows every keystroke, each component modulo 256, and ignores what is no number.
TEST_F(MatchSettingsTest, SwatchShowsTheTypedColourModulo256) {
    main_.m_engine.m_bUseExclColor = 1;
    Run([&](CMatchSettingsDlg& dlg) {
        // 300 modulo 256 is 44, 7 stays 7, and a text that is no number gives 0, which makes
        // RGB(44, 7, 0).
        Retype(dlg, IDC_MS_EXCL_R, "300");
        Retype(dlg, IDC_MS_EXCL_G, "7");
        Retype(dlg, IDC_MS_EXCL_B, "x");
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), RGB(44, 7, 0));
        Click(dlg, IDCANCEL);
    });
    // The range check belongs to OK: 300 is accepted for the swatch while typing, but the refusal
    // test below shows OK turning it down.
    EXPECT_TRUE(script_.messages.empty()) << "typing alone validates nothing";
}

// The colour dialog starts from the colour the dialog opened with; its Cancel writes that back.
TEST_F(MatchSettingsTest, ColourDialogStartsFromTheOpeningColour) {
    main_.m_engine.m_bUseExclColor = 1;
    main_.m_engine.m_nExclR = 1;
    main_.m_engine.m_nExclG = 2;
    main_.m_engine.m_nExclB = 3;
    script_.colors = {RGB(40, 50, 60)};
    // The first colour dialog is accepted with the scripted colour and the second is cancelled, so
    // one run covers both answers.
    script_.colorAnswers = {true, false};
    Run([&](CMatchSettingsDlg& dlg) {
        // The typed 9 must not become the starting colour of the colour dialog; its recorded start
        // is still (1, 2, 3).
        Retype(dlg, IDC_MS_EXCL_R, "9");
        Click(dlg, IDC_MS_PICK_COLOR);
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_R), "40");
        EXPECT_EQ(SwatchColor(dlg, IDC_MS_SWATCH), RGB(40, 50, 60));
        Click(dlg, IDC_MS_PICK_COLOR);
        // Cancel brings back neither the typed 9 nor the accepted 40, but the 1 from the opening.
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_R), "1");
        EXPECT_EQ(Text(dlg, IDC_MS_EXCL_B), "3");
        Click(dlg, IDCANCEL);
    });
    // Both calls start from (1, 2, 3), even the second one, which comes after (40, 50, 60) was
    // accepted.
    EXPECT_EQ(script_.colorInitials, std::vector<COLORREF>({RGB(1, 2, 3), RGB(1, 2, 3)}));
}

TEST_F(MatchSettingsTest, OkStoresEveryValueWithRangesNormalised) {
    // The box starts ticked so that the count can be typed and a single click later unticks it.
    main_.m_engine.m_bUseMinPixels = 1;
    Run([&](CMatchSettingsDlg& dlg) {
        Click(dlg, IDC_MS_USE_EXCL_COLOR);
        Retype(dlg, IDC_MS_EXCL_R, "255");
        // Spaces around a number and a leading plus sign are accepted by OK: these two entries are
        // stored as 128 and 0.
        Retype(dlg, IDC_MS_EXCL_G, " 128 ");
        Retype(dlg, IDC_MS_EXCL_B, "+0");
        Click(dlg, IDC_MS_USE_RANGE);
        // Both ranges are typed with their corners reversed. For picture 1, left 100 and right 10
        // become 10 and 100, top 50 and bottom 5 become 5 and 50. For picture 2, -3 and -7 become
        // -7 and -3, so negative coordinates are kept and ordered by value.
        const std::vector<std::string> range = {"100", "50", "10", "5", "-3", "4", "-7", "2"};
        for (std::size_t i = 0; i < kRangeEdits.size(); ++i) {
            Retype(dlg, kRangeEdits[i], range[i]);
        }
        // The count is typed before the box is unticked. Unticking replaces 250 with the opening
        // 0, and OK then stores what the edit shows, so the engine ends with 0.
        Retype(dlg, IDC_MS_PIXEL_COUNT, "250");
        Click(dlg, IDC_MS_USE_MIN_PIXELS);  // unticked: the shown value is stored all the same
        Retype(dlg, IDC_MS_LIST_COUNT, "3");
        Click(dlg, IDOK);
    });
    const CMatchEngine& e = main_.m_engine;
    EXPECT_EQ(e.m_bUseExclColor, 1);
    EXPECT_EQ(e.ExclColor(), RGB(255, 128, 0));
    EXPECT_EQ(e.m_bUseRange, 1);
    EXPECT_EQ(std::vector<int>(
                  {e.m_rcRange1.left, e.m_rcRange1.top, e.m_rcRange1.right, e.m_rcRange1.bottom}),
              std::vector<int>({10, 5, 100, 50}));
    EXPECT_EQ(std::vector<int>(
                  {e.m_rcRange2.left, e.m_rcRange2.top, e.m_rcRange2.right, e.m_rcRange2.bottom}),
              std::vector<int>({-7, 2, -3, 4}));
    EXPECT_EQ(e.m_bUseMinPixels, 0);
    EXPECT_EQ(e.m_nMinPixels, 0) << "the unticked edit shows the opening value again";
    EXPECT_EQ(e.m_bExcludeFull, 0);
    EXPECT_EQ(e.m_nMaxHits, 3);
    // The main dialog's status panel must already show the new limit when the menu command
    // returns.
    EXPECT_EQ(StatusText(IDC_STATUS_MAXHITS), "最大出力リスト数 ： 3");
}

// One refused entry: OK shows the standard message, keeps the dialog open with the focus on
// the field, and stores nothing.
struct RefusalCase {
    const char* name;
    int edit;
    const char* text;
    // This is a std::string because the expected texts are built by the message helpers, with the
    // limits of the field where a range applies.
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class MatchSettingsRefusalTest : public MatchSettingsTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MatchSettingsRefusalTest, OkRefusesAndStoresNothing) {
    const RefusalCase c = GetParam();
    // All three groups are switched on so that whichever edit the case names is enabled and can be
    // typed into.
    main_.m_engine.m_bUseExclColor = 1;
    main_.m_engine.m_bUseRange = 1;
    main_.m_engine.m_bUseMinPixels = 1;
    Run([&](CMatchSettingsDlg& dlg) {
        Retype(dlg, IDC_MS_LEFT1, "5");
        Retype(dlg, c.edit, c.text);
        Click(dlg, IDOK);
        // The dialog is examined between OK and Cancel, because a refused OK must leave the modal
        // loop running. Cancel then ends it.
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the dialog stays open";
        EXPECT_EQ(FocusedWindow(), dlg.GetDlgItem(c.edit)->GetSafeHwnd());
        Click(dlg, IDCANCEL);
    });
    // Exactly one message is expected: OK stops at the single bad field, and the Cancel that
    // follows validates nothing.
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, c.message);
    EXPECT_EQ(main_.m_engine.m_rcRange1.left, 0);
    EXPECT_EQ(main_.m_engine.m_nMaxHits, 100);
}

// The cases cover a number above its range, a text that starts with a digit but is no number, an
// empty edit and a number below its range. The upper limit of the list count is the largest signed
// 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Entries, MatchSettingsRefusalTest,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {"red 300", IDC_MS_EXCL_R, "300", IntegerRangeMessage(0, 255)},
        {"green a letter", IDC_MS_EXCL_G, "1a", IntegerRequiredMessage()},
        {"empty minimum area", IDC_MS_PIXEL_COUNT, "", IntegerRequiredMessage()},
        {"list count 0", IDC_MS_LIST_COUNT, "0", IntegerRangeMessage(1, 2147483647)},
    }));

// The box that lists the strongest hits first shows the main dialog's setting; OK stores it,
// Cancel does not.
TEST_F(MatchSettingsTest, RankingBoxShowsAndStoresTheSetting) {
    // Starting from both settings shows that the box follows the stored value and that a click
    // flips it either way.
    for (const int start : {1, 0}) {
        main_.m_bRankHits = start;
        Run([&](CMatchSettingsDlg& dlg) {
            EXPECT_EQ(Ticked(dlg, IDC_MS_RANK_HITS), start == 1);
            EXPECT_TRUE(Enabled(dlg, IDC_MS_RANK_HITS));
            Click(dlg, IDC_MS_RANK_HITS);
            Click(dlg, IDCANCEL);
        });
        EXPECT_EQ(main_.m_bRankHits, start);
        // The box is flipped from the same start as before, since the cancelled run changed
        // nothing. This time OK stores it, so 1 becomes 0 and 0 becomes 1.
        Run([&](CMatchSettingsDlg& dlg) {
            Click(dlg, IDC_MS_RANK_HITS);
            Click(dlg, IDOK);
        });
        EXPECT_EQ(main_.m_bRankHits, 1 - start);
    }
}

// Cancel stores nothing; the status panel is refreshed all the same, so it shows what the
// engine holds even when that changed behind the dialog.
TEST_F(MatchSettingsTest, CancelStoresNothingButRefreshesThePanel) {
    Run([&](CMatchSettingsDlg& dlg) {
        Click(dlg, IDC_MS_USE_EXCL_COLOR);
        Retype(dlg, IDC_MS_LIST_COUNT, "5");
        // 42 is neither the typed 5 nor the default 100, so the panel text below tells a refresh
        // from the engine apart from a stale text and from a stored entry.
        main_.m_engine.m_nMaxHits = 42;
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(main_.m_engine.m_bUseExclColor, 0);
    EXPECT_EQ(main_.m_engine.m_nMaxHits, 42);
    EXPECT_EQ(StatusText(IDC_STATUS_MAXHITS), "最大出力リスト数 ： 42");
}

}  // namespace
}  // namespace twinseam_test
