// Child dialogs with WS_BORDER: a one-pixel frame drawn around a client area that holds the
// controls.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gui_helpers/gui_fixture.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

// A host dialog and a child dialog inside it are created for each test, with the child either
// bordered or plain. One test compares the window, client and control rectangles, the other reads
// pixels from the host's window. Both derive what they expect from the border width of the case, 1
// or 0, so the same checks serve both children. The templates must be registered before either
// dialog is created.
constexpr UINT kHostTemplate = 61091;
constexpr UINT kBorderedChildTemplate = 61092;
constexpr UINT kPlainChildTemplate = 61093;
constexpr int kChildFrame = 300;

void RegisterTemplates() {
    RegisterTestTemplate(DialogTemplate{kHostTemplate,
                                        "host",
                                        WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                        0,
                                        0,
                                        0,
                                        200,
                                        120,
                                        0,
                                        "ＭＳ Ｐゴシック",
                                        9,
                                        {}});
    // The two children differ only in their id and the border style. DWORD{0} is spelled out
    // because the pairs of a braced list must have one type; a plain 0 would make a different
    // pair.
    for (const auto& [id, border] :
         {std::pair{kBorderedChildTemplate, WS_BORDER}, std::pair{kPlainChildTemplate, DWORD{0}}}) {
        RegisterTestTemplate(DialogTemplate{
            id,
            "",
            WS_CHILD | WS_VISIBLE | DS_SETFONT | border,
            0,
            0,
            0,
            60,
            40,
            0,
            "ＭＳ Ｐゴシック",
            9,
            {Control(ControlClass::Static, kChildFrame, SS_GRAYFRAME, 0, 0, 20, 10)}});
    }
}

// border is the frame's width in pixels, taken off the client area once on each side.
struct ChildCase {
    const char* name;
    UINT templateId;
    int border;
};

void PrintTo(const ChildCase& c, std::ostream* os) {
    *os << c.name;
}

class ChildDialogBorder : public ::testing::TestWithParam<ChildCase> {
protected:
    void SetUp() override {
        RegisterTemplates();
        ASSERT_TRUE(host_.Create(kHostTemplate));
        ASSERT_TRUE(child_.Create(GetParam().templateId, &host_));
        // The size from the template depends on its font, so the child is given fixed pixels: it
        // covers columns 30 to 129 and rows 20 to 79 of the host's client area.
        child_.SetWindowPos(nullptr, 30, 20, 100, 60, SWP_NOOWNERZORDER);
        ProcessEvents();
    }
    void TearDown() override { host_.DestroyWindow(); }

    CDialog host_{kHostTemplate};
    // Declared after host_, so the child object is destroyed before the host object it was created
    // in.
    CDialog child_{GetParam().templateId};
};

TEST_P(ChildDialogBorder, ClientAreaLiesInsideTheFrame) {
    const int b = GetParam().border;
    RECT window;
    child_.GetWindowRect(&window);
    // The window rectangle comes in screen coordinates; converted to the host's client area it can
    // be compared with the position set in SetUp.
    host_.ScreenToClient(&window);
    EXPECT_EQ(window.left, 30);
    EXPECT_EQ(window.top, 20);
    EXPECT_EQ(window.right - window.left, 100);
    EXPECT_EQ(window.bottom - window.top, 60);

    RECT client;
    child_.GetClientRect(&client);
    // The frame takes b pixels on each side: 100 x 60 leaves 98 x 58 with a border and stays 100 x
    // 60 without.
    EXPECT_EQ(client.right, 100 - 2 * b);
    EXPECT_EQ(client.bottom, 60 - 2 * b);

    // A control at (0, 0) of the template starts at the client area's origin.
    RECT control;
    child_.GetDlgItem(kChildFrame)->GetWindowRect(&control);
    child_.ScreenToClient(&control);
    EXPECT_EQ(control.left, 0);
    EXPECT_EQ(control.top, 0);
}

TEST_P(ChildDialogBorder, FrameIsBlackOnTheWindowEdgeAndTheControlsLieInside) {
    const int b = GetParam().border;
    const HWND host = host_.GetSafeHwnd();
    // The reference colour is taken at (5, 5), which lies outside the child.
    const COLORREF background = GrabPixel(host, 5, 5);
    const COLORREF edge = b ? RGB(0, 0, 0) : background;
    // The last column is 30 + 100 - 1 = 129 and the last row 20 + 60 - 1 = 79. Without a border
    // these points must look like the background.
    for (const POINT pt :
         {POINT{129, 20}, POINT{30, 79}, POINT{129, 79}, POINT{129, 50}, POINT{80, 79}}) {
        EXPECT_EQ(GrabPixel(host, pt.x, pt.y), edge) << pt.x << ", " << pt.y;
    }
    EXPECT_EQ(GrabPixel(host, 80, 50), background) << "inside stays background";
    // The grey frame static at the template's (0, 0) starts at the client area's origin.
    EXPECT_EQ(GrabPixel(host, 30 + b, 20 + b), RGB(128, 128, 128));
    // The top left corner is checked apart from the other points, because in the plain child that
    // pixel belongs to the grey frame of the control.
    if (b) {
        EXPECT_EQ(GrabPixel(host, 30, 20), RGB(0, 0, 0));
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Platform, ChildDialogBorder,
                         ::testing::Values(ChildCase{"Bordered", kBorderedChildTemplate, 1},
                                           ChildCase{"Plain", kPlainChildTemplate, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace twinseam_test
