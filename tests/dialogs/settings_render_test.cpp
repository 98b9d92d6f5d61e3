// The rendering settings dialog: its defaults, what OK stores, the radios, the margin spinner,
// colour validation while typing, and its two callers (the menu and the panel's "設定").
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/dialog_controls.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/ddx_parse.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "settings/render_settings_dlg.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

// Drives the modal rendering settings dialog with simulated clicks and typing, then checks the
// viewer's members, the preview canvas and the recorded message boxes. Run installs a modal hook
// and calls the opener; the hook passes the dialog to the test's act, so checks inside act happen
// while the dialog is open and checks after Run see what closing it left behind. The opener is
// either the menu command or the panel's button. Canvas checks need StartWithPair first, because
// here only START gives the viewer its window.
class RenderSettingsTest : public MainDialogTest {
protected:
    // Runs act inside the dialog's modal loop (act must end it), opened by open.
    void Run(const std::function<void()>& open,
             const std::function<void(CRenderSettingsDlg&)>& act) {
        // Counts the dialogs seen. Without it an opener that opens nothing would pass, since every
        // check inside act would simply be skipped.
        int runs = 0;
        SetModalHook([&](CDialog& dialog) {
            // The hook receives a plain CDialog, so the cast proves that the settings dialog was
            // opened. A failed ASSERT leaves only the lambda, before runs is raised.
            auto* settings = dynamic_cast<CRenderSettingsDlg*>(&dialog);
            ASSERT_NE(settings, nullptr);
            ++runs;
            act(*settings);
        });
        open();
        // The hook holds references to runs and act, which end with this call, so it has to be
        // removed before Run returns.
        SetModalHook(nullptr);
        EXPECT_EQ(runs, 1);
    }

    void RunFromMenu(const std::function<void(CRenderSettingsDlg&)>& act) {
        // SendMessage returns only after the command was handled, modal loop included. A posted
        // message would open the dialog after the hook was gone.
        Run([&] { main_.SendMessage(WM_COMMAND, ID_RENDER_SETTINGS); }, act);
    }

    // Picture 2 is shorter than picture 1, so the composite of their one hit, (10, 0), shows the
    // background in its lower right part: kBackgroundPoint on the canvas.
    void StartWithPair() {
        // Picture 1 takes columns 0..19 of the scene and picture 2 columns 10..29, rows 0..9. They
        // share columns 10..19, hence the hit (10, 0) and a 30 x 20 composite with nothing at x
        // 20..29, y 10..19.
        const Picture scene = DistinctPicture(30, 20);
        const std::string one = BmpBuilder(Crop(scene, 0, 0, 20, 20)).WriteTo(dir_.File("1.bmp"));
        const std::string two = BmpBuilder(Crop(scene, 10, 0, 20, 10)).WriteTo(dir_.File("2.bmp"));
        main_.LoadPicture1(one.c_str());
        main_.LoadPicture2(two.c_str());
        main_.OnStart();
        ASSERT_NE(view_->GetSafeHwnd(), nullptr);
        ASSERT_EQ(view_->m_panel.m_nOffsetX, 10);
    }

    COLORREF CanvasBackground() {
        // Repaints may still be queued; they have to run before the pixel is read, or the old
        // picture would be grabbed.
        ProcessEvents();
        // (25, 15) lies inside the uncovered area x 20..29, y 10..19, as long as the margin keeps
        // its default of 0.
        return GrabPixel(view_->m_stcCanvas.GetSafeHwnd(), 25, 15);
    }
};

TEST_F(RenderSettingsTest, FirstOpeningShowsTheDefaults) {
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_R), "255");
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_G), "255");
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_B), "255");
        EXPECT_EQ(Text(dlg, IDC_RS_MARGIN), "0");
        EXPECT_TRUE(Ticked(dlg, IDC_RS_IMAGE1_ON_TOP));
        EXPECT_FALSE(Ticked(dlg, IDC_RS_IMAGE2_ON_TOP));
        for (int id : {IDC_RS_IMAGE_BORDERS, IDC_RS_RANGE_BORDERS, IDC_RS_TRANSPARENT}) {
            EXPECT_FALSE(Ticked(dlg, id)) << id;
        }
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(255, 255, 255));
        Click(dlg, IDCANCEL);
    });
}

// Each check box has its own field: the two openings tick different ones.
TEST_F(RenderSettingsTest, OkStoresEverySetting) {
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        // Three different channel values reveal swapped channels, and 9999 is the largest margin
        // accepted.
        Retype(dlg, IDC_RS_BACK_R, "0");
        Retype(dlg, IDC_RS_BACK_G, "128");
        Retype(dlg, IDC_RS_BACK_B, "255");
        Retype(dlg, IDC_RS_MARGIN, "9999");
        Click(dlg, IDC_RS_IMAGE2_ON_TOP);
        EXPECT_FALSE(Ticked(dlg, IDC_RS_IMAGE1_ON_TOP)) << "the radios toggle each other";
        Click(dlg, IDC_RS_IMAGE_BORDERS);
        Click(dlg, IDOK);
    });
    // A COLORREF holds red in the lowest byte: 0, 128, 255 is stored as 0xFF8000, so the shifts by
    // 0, 8 and 16 give the channels back and the top byte stays 0.
    EXPECT_EQ(view_->m_crBackground & 0xFF, 0u);
    EXPECT_EQ((view_->m_crBackground >> 8) & 0xFF, 128u);
    EXPECT_EQ((view_->m_crBackground >> 16) & 0xFF, 255u);
    EXPECT_EQ(view_->m_crBackground >> 24, 0u);
    EXPECT_EQ(view_->m_nMargin, 9999);
    EXPECT_EQ(view_->m_bImage1OnTop, 0);
    EXPECT_EQ(view_->m_bShowImageBorders, 1);
    EXPECT_EQ(view_->m_bShowRangeBorders, 0);
    EXPECT_EQ(view_->m_bTransparent, 0);

    // The second opening has to start from the viewer's members, so it shows what the first OK
    // stored and not the defaults.
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        EXPECT_FALSE(Ticked(dlg, IDC_RS_IMAGE1_ON_TOP));
        EXPECT_TRUE(Ticked(dlg, IDC_RS_IMAGE2_ON_TOP));
        EXPECT_TRUE(Ticked(dlg, IDC_RS_IMAGE_BORDERS));
        EXPECT_FALSE(Ticked(dlg, IDC_RS_RANGE_BORDERS));
        EXPECT_FALSE(Ticked(dlg, IDC_RS_TRANSPARENT));
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(0, 128, 255));
        Click(dlg, IDC_RS_IMAGE1_ON_TOP);
        EXPECT_FALSE(Ticked(dlg, IDC_RS_IMAGE2_ON_TOP));
        // Clearing one box and ticking another in the same pass shows a box wired to the wrong
        // field, which ticking alone could hide.
        Click(dlg, IDC_RS_IMAGE_BORDERS);
        Click(dlg, IDC_RS_TRANSPARENT);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_bImage1OnTop, 1);
    EXPECT_EQ(view_->m_bShowImageBorders, 0);
    EXPECT_EQ(view_->m_bShowRangeBorders, 0);
    EXPECT_EQ(view_->m_bTransparent, 1);

    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        EXPECT_TRUE(Ticked(dlg, IDC_RS_TRANSPARENT));
        // The third box is ticked last, while the image borders are off, so the two border fields
        // cannot be mistaken for each other.
        Click(dlg, IDC_RS_RANGE_BORDERS);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_bShowRangeBorders, 1);
    EXPECT_EQ(view_->m_bShowImageBorders, 0);
}

TEST_F(RenderSettingsTest, RefusedMarginStoresNothing) {
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        // Red 1 is valid by itself. It must still not reach the viewer, because one refused field
        // holds back the whole set.
        Retype(dlg, IDC_RS_BACK_R, "1");
        Retype(dlg, IDC_RS_MARGIN, "10000");
        Click(dlg, IDOK);
        // The refused OK leaves the dialog open, so Cancel is needed to end the modal loop.
        EXPECT_TRUE(dlg.IsWindowVisible());
        Click(dlg, IDCANCEL);
    });
    // One message in all: typing the margin and pressing OK do not both complain. ASSERT guards
    // the index on the next line.
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, IntegerRangeMessage(0, 9999));
    EXPECT_EQ(view_->m_crBackground, RGB(255, 255, 255));
    EXPECT_EQ(view_->m_nMargin, 0);
}

// One click on the margin spinner: the margin before it, the arrow used and the margin expected
// after it.
struct SpinCase {
    int start;
    bool up;
    int expected;
};

// googletest finds PrintTo through the namespace of its argument, so it has to stay beside the
// struct; failures then read "9999 up" instead of raw bytes.
void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.start << (c.up ? " up" : " down");
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base next to the fixture's own.
class MarginSpinTest : public RenderSettingsTest, public ::testing::WithParamInterface<SpinCase> {};

// The up arrow widens the margin and the down arrow narrows it, within 0..9999.
TEST_P(MarginSpinTest, StepsOnePixelWithinTheRange) {
    const SpinCase c = GetParam();
    // Set before the dialog opens, because the edit is filled from the viewer's member at that
    // moment.
    view_->m_nMargin = c.start;
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        InjectSpin(dlg.GetDlgItem(IDC_RS_MARGIN_SPIN)->GetSafeHwnd(), c.up);
        // The edit shows the new value before OK; the viewer's member is checked only after the
        // dialog has closed.
        EXPECT_EQ(Text(dlg, IDC_RS_MARGIN), std::to_string(c.expected));
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_nMargin, c.expected);
}

// 9999 up and 0 down stay where they are, 9998 up just reaches the limit, and the two cases from 5
// tell the directions apart.
INSTANTIATE_TEST_SUITE_P(Ends, MarginSpinTest,
                         ::testing::Values(SpinCase{9999, true, 9999}, SpinCase{0, false, 0},
                                           SpinCase{5, true, 6}, SpinCase{5, false, 4},
                                           SpinCase{9998, true, 9999}));

struct TypingCase {
    const char* name;
    int edit;
    const char* text;  // typed after selecting the whole text; "" deletes it
    // Held as a std::string because the expected texts come from helper functions at run time.
    std::string message;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.name;
}

class ColourTypingTest : public RenderSettingsTest,
                         public ::testing::WithParamInterface<TypingCase> {};

// Every change of a colour edit is validated at once; the swatch shows what was read back.
TEST_P(ColourTypingTest, RefusesAtOnceWhileTyping) {
    const TypingCase c = GetParam();
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        HWND edit = dlg.GetDlgItem(c.edit)->GetSafeHwnd();
        // With the whole text selected, the input replaces the 255 already there instead of being
        // added to it.
        SetFocusAndSelectAll(edit);
        // Typing an empty text would change nothing and trigger no validation, so emptying the
        // edit takes a real key press.
        if (*c.text == '\0') {
            InjectKey(edit, Qt::Key_Delete);
        } else {
            InjectText(edit, c.text);
        }
        // Exactly one message is allowed. For 256, the beginnings 2 and 25 are within 0..255, so
        // only the complete number is refused.
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, c.message);
        // The focus has to be back in the refused edit once the message is answered, so that
        // typing can go on there.
        EXPECT_EQ(FocusedWindow(), edit);
        Click(dlg, IDCANCEL);
    });
}

// A lone minus holds no number yet, so it gets the same message as an empty edit, not the range
// message.
INSTANTIATE_TEST_SUITE_P(Edits, ColourTypingTest,
                         ::testing::ValuesIn(std::vector<TypingCase>{
                             {"red emptied", IDC_RS_BACK_R, "", IntegerRequiredMessage()},
                             {"green 256", IDC_RS_BACK_G, "256", IntegerRangeMessage(0, 255)},
                             {"blue a lone minus", IDC_RS_BACK_B, "-", IntegerRequiredMessage()},
                         }));

TEST_F(RenderSettingsTest, SwatchFollowsTheTypedColour) {
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        // Only green is retyped; red and blue keep 255, which gives the swatch (255, 40, 255).
        // Both 4 and 40 are in range, so no message appears.
        Retype(dlg, IDC_RS_BACK_G, "40");
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(255, 40, 255));
        Click(dlg, IDCANCEL);
    });
    EXPECT_TRUE(script_.messages.empty());
    EXPECT_EQ(view_->m_crBackground, RGB(255, 255, 255)) << "Cancel stores nothing";
}

// The match exclusion colour is taken even when the search does not use it; the margin edit
// shows the value last read back, not what was typed since.
TEST_F(RenderSettingsTest, ExclusionColourIsTakenEvenWhenSwitchedOff) {
    // The flag is off while the colour is set, and its three different channels show whether each
    // lands in its own edit.
    main_.m_engine.m_bUseExclColor = 0;
    main_.m_engine.m_nExclR = 1;
    main_.m_engine.m_nExclG = 2;
    main_.m_engine.m_nExclB = 3;
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        Retype(dlg, IDC_RS_MARGIN, "12");
        Click(dlg, IDC_RS_USE_EXCL_COLOR);
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_R), "1");
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_G), "2");
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_B), "3");
        // The click refills all the edits from the dialog's members, so the typed 12, never read
        // back, gives way to 0.
        EXPECT_EQ(Text(dlg, IDC_RS_MARGIN), "0");
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(1, 2, 3));
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_crBackground, RGB(1, 2, 3));
}

TEST_F(RenderSettingsTest, ColourDialogStartsFromTheMembersAndCancelKeepsThem) {
    view_->m_crBackground = RGB(10, 20, 30);
    script_.colors = {RGB(70, 80, 90)};
    // The first colour dialog is accepted with (70, 80, 90) and the second is cancelled, so one
    // scripted colour is enough.
    script_.colorAnswers = {true, false};
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        Click(dlg, IDC_RS_PICK_COLOR);
        EXPECT_EQ(Text(dlg, IDC_RS_BACK_G), "80");
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(70, 80, 90));
        Click(dlg, IDC_RS_PICK_COLOR);
        EXPECT_EQ(SwatchColor(dlg, IDC_RS_SWATCH), RGB(70, 80, 90));
        Click(dlg, IDOK);
    });
    // The second colour dialog starts from the colour just picked, although OK has not stored it
    // in the viewer yet.
    EXPECT_EQ(script_.colorInitials, std::vector<COLORREF>({RGB(10, 20, 30), RGB(70, 80, 90)}));
    EXPECT_EQ(view_->m_crBackground, RGB(70, 80, 90));
}

// Before any search the dialog edits the viewer object without a window, owned by the main
// dialog; the settings take effect at the first render.
TEST_F(RenderSettingsTest, FromTheMenuWithoutAViewerWindow) {
    ASSERT_EQ(view_->GetSafeHwnd(), nullptr);
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        EXPECT_EQ(dlg.GetParent(), &main_);
        Retype(dlg, IDC_RS_BACK_B, "0");
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_crBackground, RGB(255, 255, 0));
    // START comes after the dialog here, so the very first composite must already use the yellow
    // stored in the viewer object.
    StartWithPair();
    EXPECT_EQ(CanvasBackground(), RGB(255, 255, 0));
}

// From the menu the preview keeps its look until its next render.
TEST_F(RenderSettingsTest, FromTheMenuWithAViewerWindowTheNextRenderShowsTheChange) {
    StartWithPair();
    ASSERT_EQ(CanvasBackground(), RGB(255, 255, 255));
    RunFromMenu([&](CRenderSettingsDlg& dlg) {
        EXPECT_EQ(dlg.GetParent(), view_);
        Retype(dlg, IDC_RS_BACK_G, "0");
        Click(dlg, IDOK);
    });
    EXPECT_EQ(view_->m_crBackground, RGB(255, 0, 255));
    EXPECT_EQ(CanvasBackground(), RGB(255, 255, 255));
    // Rendering again at the same offset changes nothing but the colours, so the new background
    // can only come from the stored setting.
    view_->RenderComposite(view_->m_panel.m_nOffsetX, view_->m_panel.m_nOffsetY);
    EXPECT_EQ(CanvasBackground(), RGB(255, 0, 255));
}

// "設定" redraws the composite when the dialog closes: after OK with the new settings...
TEST_F(RenderSettingsTest, FromThePanelOkRedrawsWithTheNewSettings) {
    StartWithPair();
    Run([&] { Click(view_->m_panel, IDC_PANEL_SETTINGS); },
        [&](CRenderSettingsDlg& dlg) {
            EXPECT_EQ(dlg.GetParent(), view_);
            Retype(dlg, IDC_RS_BACK_G, "0");
            Click(dlg, IDOK);
        });
    // No RenderComposite call stands here, unlike in the menu test: closing the dialog has to
    // redraw the canvas by itself.
    EXPECT_EQ(CanvasBackground(), RGB(255, 0, 255));
    EXPECT_EQ(Text(view_->m_panel, IDC_BACKGROUND_LINE), "R ： 255　G ： 0　B ： 255");
}

// ...and after Cancel too: a background changed behind the dialog's back shows at once.
TEST_F(RenderSettingsTest, FromThePanelCancelRedrawsAllTheSame) {
    StartWithPair();
    Run([&] { Click(view_->m_panel, IDC_PANEL_SETTINGS); },
        [&](CRenderSettingsDlg& dlg) {
            // Cancel stores nothing, so a redraw with unchanged settings could not be told from no
            // redraw. Changing the member directly makes it visible.
            view_->m_crBackground = RGB(0, 0, 200);
            Retype(dlg, IDC_RS_BACK_G, "0");
            Click(dlg, IDCANCEL);
        });
    // The typed green 0 would have given (255, 0, 255); (0, 0, 200) shows that the redraw used the
    // viewer's member.
    EXPECT_EQ(CanvasBackground(), RGB(0, 0, 200));
    EXPECT_EQ(Text(view_->m_panel, IDC_BACKGROUND_LINE), "R ： 0　G ： 0　B ： 200");
}

}  // namespace
}  // namespace twinseam_test
