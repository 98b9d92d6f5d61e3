// Text statics one line high: a text too wide breaks at a blank onto the next line, out of
// sight, so the static shows only the leading words that fit; a text that fits is drawn as a
// plain one-line label draws it, and the window text stays the whole text.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <ostream>
#include <string>

#include "gui_helpers/gui_fixture.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "platform/window_object.h"

namespace twinseam_test {
namespace {

constexpr UINT kFirstHostTemplate = 61161;
constexpr UINT kResizeTemplate = 61160;
constexpr int kTextId = 300;
constexpr short kHostWidth = 120;  // dialog units, 210 pixels

struct TextCase {
    const char* name;
    DWORD style;
    short x;
    short width;  // dialog units
    const char* text;
    const char* shown;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

DialogTemplate Host(UINT id, short staticX, short staticWidth, DWORD staticStyle) {
    return DialogTemplate{
        id,
        "host",
        WS_POPUP | WS_VISIBLE,
        0,
        0,
        0,
        kHostWidth,
        30,
        0,
        "ＭＳ Ｐゴシック",
        9,
        {Control(ControlClass::Static, kTextId, staticStyle, staticX, 10, staticWidth, 8)}};
}

// What a plain Qt label of the static's font, place and alignment draws of text, word wrap off.
QImage PlainLabel(QWidget* control, const QString& text) {
    QLabel reference(text, control->parentWidget());
    reference.setTextFormat(Qt::PlainText);
    reference.setAlignment(static_cast<QLabel*>(control)->alignment());
    reference.setGeometry(control->geometry());
    return reference.grab().toImage();
}

std::string WindowText(CWnd* wnd) {
    CString text;
    wnd->GetWindowText(text);
    return static_cast<const char*>(text);
}

class StaticText : public ::testing::TestWithParam<TextCase> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_P(StaticText, ShowsTheWholeWordsThatFit) {
    const TextCase& c = GetParam();
    static UINT next = kFirstHostTemplate;
    const UINT id = next++;
    RegisterTestTemplate(Host(id, c.x, c.width, c.style));
    CDialog host(id);
    ASSERT_TRUE(host.Create(id));
    CWnd* control = host.GetDlgItem(kTextId);
    control->SetWindowText(c.text);
    ProcessEvents();
    QWidget* widget = control->GetSafeHwnd()->widget;
    EXPECT_TRUE(widget->grab().toImage() == PlainLabel(widget, QString::fromUtf8(c.shown)))
        << "the static should show \"" << c.shown << "\"";
    EXPECT_EQ(WindowText(control), c.text);
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Platform, StaticText,
    ::testing::Values(TextCase{"Fits", SS_LEFT, 4, 100, "画像① ： 640×480", "画像① ： 640×480"},
                      TextCase{"BreaksAtABlank", SS_LEFT, 4, 60, "最大出力リスト数 ： 100",
                               "最大出力リスト数 ："},
                      TextCase{"BreaksAtAnIdeographicSpace", SS_LEFT, 4, 28, "R ： 255　G ： 255",
                               "R ： 255"},
                      // The blank at the break is not drawn, so the centred and right-aligned words
                      // do not move away from the middle or the edge.
                      TextCase{"CentredWithoutTheBlankAtTheBreak", SS_CENTER, 4, 28,
                               "R ： 255　G ： 255", "R ： 255"},
                      TextCase{"RightAlignedWithoutTheBlankAtTheBreak", SS_RIGHT, 4, 28,
                               "R ： 255　G ： 255", "R ： 255"},
                      // A first word wider than the static shows cut, as nothing better fits.
                      TextCase{"FirstWordTooWide", SS_LEFT, 4, 30, "最大出力リスト数 ： 100",
                               "最大出力リスト数 ： 100"},
                      // A static running past its parent's client area keeps to the part in sight.
                      TextCase{"PastTheParentsEdge", SS_LEFT, 60, 100, "最大出力リスト数 ： 100",
                               "最大出力リスト数 ："}),
    [](const auto& info) { return std::string(info.param.name); });

// The words shown follow the room the static has as the static and its parent are resized.
TEST(StaticTextResize, ShownWordsFollowTheSizes) {
    EnsureApplication();
    RegisterTestTemplate(Host(kResizeTemplate, 60, 60, SS_LEFT));
    CDialog host(kResizeTemplate);
    ASSERT_TRUE(host.Create(kResizeTemplate));
    CWnd* control = host.GetDlgItem(kTextId);
    const char* text = "最大出力リスト数 ： 100";
    control->SetWindowText(text);
    ProcessEvents();
    QWidget* widget = control->GetSafeHwnd()->widget;
    const QString cut = QStringLiteral("最大出力リスト数 ：");
    ASSERT_TRUE(widget->grab().toImage() == PlainLabel(widget, cut));

    RECT r;
    control->GetClientRect(&r);
    const UINT resize = SWP_NOMOVE | SWP_NOOWNERZORDER;
    control->SetWindowPos(nullptr, 0, 0, 200, r.bottom, resize);
    ProcessEvents();
    EXPECT_TRUE(widget->grab().toImage() == PlainLabel(widget, cut))
        << "the parent still hides the rest";
    host.SetWindowPos(nullptr, 0, 0, 500, 100, resize);
    ProcessEvents();
    EXPECT_TRUE(widget->grab().toImage() == PlainLabel(widget, QString::fromUtf8(text)))
        << "a wider parent shows the whole text";
    control->SetWindowPos(nullptr, 0, 0, 110, r.bottom, resize);
    ProcessEvents();
    EXPECT_TRUE(widget->grab().toImage() == PlainLabel(widget, cut))
        << "a narrower static shows fewer words";
    EXPECT_EQ(WindowText(control), text);
    host.DestroyWindow();
}

}  // namespace
}  // namespace twinseam_test
