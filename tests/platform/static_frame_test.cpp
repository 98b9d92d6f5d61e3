// The edges of frame statics: a black border outside, then a sunken edge or the frame's own
// line, never a third ring; the client area starts right inside them.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

constexpr UINT kHostTemplate = 61121;
constexpr int kFrameId = 300;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);

struct FrameCase {
    const char* name;
    DWORD style;
    std::vector<COLORREF> left;   // the edge columns from the window's left edge inwards
    std::vector<COLORREF> right;  // and from its right edge inwards
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class StaticFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StaticFrame, EdgesLieAroundTheClientArea) {
    const FrameCase& c = GetParam();
    static UINT next = kHostTemplate;
    const UINT id = next++;
    RegisterTestTemplate(
        DialogTemplate{id,
                       "host",
                       WS_POPUP | WS_VISIBLE | WS_CAPTION,
                       0,
                       0,
                       0,
                       120,
                       60,
                       0,
                       "ＭＳ Ｐゴシック",
                       9,
                       {Control(ControlClass::Static, kFrameId, c.style, 10, 10, 40, 20)}});
    CDialog host(id);
    ASSERT_TRUE(host.Create(id));
    ProcessEvents();
    const HWND hwnd = host.GetSafeHwnd();
    CWnd* frame = host.GetDlgItem(kFrameId);
    RECT window;
    frame->GetWindowRect(&window);
    host.ScreenToClient(&window);
    RECT client;
    frame->GetClientRect(&client);
    const int border = static_cast<int>(c.left.size());
    EXPECT_EQ(client.right, window.right - window.left - 2 * border);
    EXPECT_EQ(client.bottom, window.bottom - window.top - 2 * border);

    const int y = (window.top + window.bottom) / 2;
    for (int i = 0; i < border; ++i) {
        EXPECT_EQ(GrabPixel(hwnd, window.left + i, y), c.left[static_cast<size_t>(i)])
            << "left column " << i;
        EXPECT_EQ(GrabPixel(hwnd, window.right - 1 - i, y), c.right[static_cast<size_t>(i)])
            << "right column " << i;
    }
    const COLORREF background = GrabPixel(hwnd, 2, 2);
    EXPECT_EQ(GrabPixel(hwnd, window.left + border, y), background) << "the inside shows through";
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Platform, StaticFrame,
                         ::testing::Values(
                             // A picture pane: its picture starts two pixels inside.
                             FrameCase{"BorderedSunkenGreyFrame",
                                       WS_BORDER | SS_GRAYFRAME | SS_SUNKEN | SS_NOTIFY,
                                       {kBlack, kGrey},
                                       {kBlack, kWhite}},
                             // The status panel's separator: a sunken frame, no black bar.
                             FrameCase{
                                 "SunkenBlackFrame", SS_BLACKFRAME | SS_SUNKEN, {kGrey}, {kWhite}},
                             FrameCase{"BorderedSunkenBlackFrame",
                                       WS_BORDER | SS_BLACKFRAME | SS_SUNKEN,
                                       {kBlack, kGrey},
                                       {kBlack, kWhite}},
                             FrameCase{"GreyFrame", SS_GRAYFRAME, {kGrey}, {kGrey}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace twinseam_test
