// Every text the dialogs show fits its control: for each static, edit and button of every
// template, the longest text it must show in use, measured in the font it is drawn with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/gui_fixture.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "platform/window_object.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

constexpr UINT kHostTemplate = 61151;

// A control of a template: by its id, or for IDC_STATIC by the text the template gives it
// (every static with that text is checked).
struct FitCase {
    const char* name;
    UINT tmpl;
    int id;
    const char* templateText;  // null: find by id
    std::string text;          // what it must show; empty: the template's own text
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The template windows, created once for the suite: child templates inside a host dialog.
class TemplateWindows {
public:
    CDialog& Get(UINT tmpl) {
        if (!host_) {
            RegisterTestTemplate(DialogTemplate{kHostTemplate,
                                                "host",
                                                WS_POPUP | WS_VISIBLE,
                                                0,
                                                0,
                                                0,
                                                400,
                                                300,
                                                0,
                                                "ＭＳ Ｐゴシック",
                                                9,
                                                {}});
            host_ = std::make_unique<CDialog>(kHostTemplate);
            host_->Create(kHostTemplate);
        }
        auto& window = windows_[tmpl];
        if (!window) {
            window = std::make_unique<CDialog>(tmpl);
            const DialogTemplate* t = FindDialogTemplate(tmpl);
            window->Create(tmpl, (t->style & WS_CHILD) ? host_.get() : nullptr);
            window->ShowWindow(SW_SHOW);
            ProcessEvents();
        }
        return *window;
    }
    void Clear() {
        windows_.clear();
        host_.reset();
    }

private:
    std::unique_ptr<CDialog> host_;
    std::map<UINT, std::unique_ptr<CDialog>> windows_;
};

TemplateWindows& Windows() {
    static TemplateWindows windows;
    return windows;
}

std::vector<HWND> Controls(const FitCase& c) {
    std::vector<HWND> found;
    CDialog& dlg = Windows().Get(c.tmpl);
    const DialogTemplate* t = FindDialogTemplate(c.tmpl);
    const HWND hwnd = dlg.GetSafeHwnd();
    for (std::size_t i = 0; i < t->controls.size() && i < hwnd->children.size(); ++i) {
        const ControlTemplate& ct = t->controls[i];
        const bool match = c.templateText
                               ? ct.id == IDC_STATIC && std::string(ct.text) == c.templateText
                               : ct.id == c.id;
        if (match) {
            found.push_back(hwnd->children[i]);
        }
    }
    return found;
}

// The width a control gives its text, and the width the text takes, in pixels.
struct Fit {
    int available;
    int needed;
};

Fit Measure(HWND control, const QString& text) {
    QWidget* w = control->widget;
    const QFontMetrics metrics(w->font());
    const int advance = metrics.horizontalAdvance(text);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return {label->contentsRect().width(), advance};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) -
                        edit->textMargins();
        // The line edit keeps two pixels on each side and one for the cursor.
        return {r.width() - 4, advance + 1};
    }
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = text;
        return {check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width(),
                advance};
    }
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        return {
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width(),
            advance};
    }
    if (auto* push = qobject_cast<QPushButton*>(w)) {
        if (auto* lines = push->findChild<QLabel*>()) {
            // A multi-line button: every line of the wrapped text shows.
            return {lines->contentsRect().height(), lines->heightForWidth(lines->width())};
        }
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        return {push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width(),
                advance};
    }
    // A group box: its title, 8 pixels in, with 2 pixels of background on each side.
    return {w->width() - 8, advance + 4};
}

class TemplateFit : public ::testing::TestWithParam<FitCase> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    static void TearDownTestSuite() { Windows().Clear(); }
};

TEST_P(TemplateFit, TextFitsItsControl) {
    const FitCase& c = GetParam();
    const std::vector<HWND> controls = Controls(c);
    ASSERT_FALSE(controls.empty()) << "no such control";
    for (HWND control : controls) {
        std::string text = c.text.empty() ? control->text : c.text;
        if (!c.text.empty()) {
            CWnd::FromHandle(control)->SetWindowText(text.c_str());
        }
        const Fit fit = Measure(control, Q(text));
        EXPECT_LE(fit.needed, fit.available) << "\"" << text << "\"";
    }
}

const std::string kSize = "9999×9999";

INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateFit,
    ::testing::ValuesIn(std::vector<FitCase>{
        // The main window; its path edits scroll and are left out.
        {"MainOpen1", IDD_JOIN_DIALOG, IDC_OPEN1, nullptr, ""},
        {"MainOpen2", IDD_JOIN_DIALOG, IDC_OPEN2, nullptr, ""},
        {"MainStart", IDD_JOIN_DIALOG, IDC_START, nullptr, ""},
        {"AboutVersion", IDD_ABOUTBOX, IDC_STATIC, "Twinseam Version 0.5", ""},
        {"AboutNotice", IDD_ABOUTBOX, IDC_STATIC, "© 2026 Twinseam authors", ""},
        {"AboutOk", IDD_ABOUTBOX, IDOK, nullptr, ""},
        // The status panel at its template size.
        {"StatusSizeLabel", IDD_STATUS_PANEL, IDC_STATIC, "画像サイズ", ""},
        {"StatusRangeLabel", IDD_STATUS_PANEL, IDC_STATIC, "判定範囲", ""},
        {"StatusSize1", IDD_STATUS_PANEL, IDC_STATUS_SIZE1, nullptr, "画像① ： " + kSize},
        {"StatusSize2", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 1, nullptr, "画像② ： " + kSize},
        {"StatusRange1", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 2, nullptr,
         "画像① ： (9998，9998)-(9999，9999)"},
        {"StatusRange2", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 3, nullptr,
         "画像② ： (-9999，-9999)-(9999，9999)"},
        {"StatusExclColor", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 4, nullptr,
         "除外カラー  R ： 255　G ： 255　B ： 255"},
        {"StatusMinPixels", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 5, nullptr,
         "最低一致ピクセル ： 2147483647 ピクセル"},
        {"StatusExcludeFull", IDD_STATUS_PANEL, IDC_STATUS_SIZE1 + 6, nullptr, "完全一致を除く"},
        {"StatusMaxHits", IDD_STATUS_PANEL, IDC_STATUS_MAXHITS, nullptr,
         "最大出力リスト数 ： 2147483647"},
        // The match settings.
        {"MatchUseExclColor", IDD_MATCH_SETTINGS, IDC_MS_USE_EXCL_COLOR, nullptr, ""},
        {"MatchExclR", IDD_MATCH_SETTINGS, IDC_MS_EXCL_R, nullptr, "255"},
        {"MatchExclG", IDD_MATCH_SETTINGS, IDC_MS_EXCL_G, nullptr, "255"},
        {"MatchExclB", IDD_MATCH_SETTINGS, IDC_MS_EXCL_B, nullptr, "255"},
        {"MatchPickColor", IDD_MATCH_SETTINGS, IDC_MS_PICK_COLOR, nullptr, ""},
        {"MatchUseRange", IDD_MATCH_SETTINGS, IDC_MS_USE_RANGE, nullptr, ""},
        {"MatchRangeTopLeftLabel", IDD_MATCH_SETTINGS, IDC_STATIC,
         "左上 ： (X , Y) = (             ，             ) ", ""},
        {"MatchRangeBottomRightLabel", IDD_MATCH_SETTINGS, IDC_STATIC,
         "右下 ： (X , Y) = (             ，             ) ", ""},
        {"MatchLeft1", IDD_MATCH_SETTINGS, IDC_MS_LEFT1, nullptr, "-9999"},
        {"MatchTop1", IDD_MATCH_SETTINGS, IDC_MS_TOP1, nullptr, "-9999"},
        {"MatchRight1", IDD_MATCH_SETTINGS, IDC_MS_RIGHT1, nullptr, "-9999"},
        {"MatchBottom1", IDD_MATCH_SETTINGS, IDC_MS_BOTTOM1, nullptr, "-9999"},
        {"MatchLeft2", IDD_MATCH_SETTINGS, IDC_MS_LEFT2, nullptr, "-9999"},
        {"MatchTop2", IDD_MATCH_SETTINGS, IDC_MS_TOP2, nullptr, "-9999"},
        {"MatchRight2", IDD_MATCH_SETTINGS, IDC_MS_RIGHT2, nullptr, "-9999"},
        {"MatchBottom2", IDD_MATCH_SETTINGS, IDC_MS_BOTTOM2, nullptr, "-9999"},
        {"MatchWhole1", IDD_MATCH_SETTINGS, IDC_MS_WHOLE1, nullptr, ""},
        {"MatchWhole2", IDD_MATCH_SETTINGS, IDC_MS_WHOLE2, nullptr, ""},
        {"MatchUseMinPixels", IDD_MATCH_SETTINGS, IDC_MS_USE_MIN_PIXELS, nullptr, ""},
        {"MatchPixelCount", IDD_MATCH_SETTINGS, IDC_MS_PIXEL_COUNT, nullptr, "9999999"},
        {"MatchExcludeFull", IDD_MATCH_SETTINGS, IDC_MS_EXCLUDE_FULL, nullptr, ""},
        {"MatchRankHits", IDD_MATCH_SETTINGS, IDC_MS_RANK_HITS, nullptr, ""},
        {"MatchOk", IDD_MATCH_SETTINGS, IDOK, nullptr, ""},
        {"MatchCancel", IDD_MATCH_SETTINGS, IDCANCEL, nullptr, ""},
        {"MatchRLabel", IDD_MATCH_SETTINGS, IDC_STATIC, "R ：", ""},
        {"MatchGLabel", IDD_MATCH_SETTINGS, IDC_STATIC, "G ：", ""},
        {"MatchBLabel", IDD_MATCH_SETTINGS, IDC_STATIC, "B ：", ""},
        {"MatchPicture1Group", IDD_MATCH_SETTINGS, IDC_STATIC, "画像①", ""},
        {"MatchPicture2Group", IDD_MATCH_SETTINGS, IDC_STATIC, "画像②", ""},
        {"MatchPixelsLabel", IDD_MATCH_SETTINGS, IDC_STATIC, "ピクセル", ""},
        {"MatchTopLeft2", IDD_MATCH_SETTINGS, IDC_MS_TOP_LEFT2, nullptr, ""},
        {"MatchTopLeft1", IDD_MATCH_SETTINGS, IDC_MS_TOP_LEFT1, nullptr, ""},
        {"MatchListCountLabel", IDD_MATCH_SETTINGS, IDC_STATIC, "最大出力リスト数 ：", ""},
        {"MatchListCount", IDD_MATCH_SETTINGS, IDC_MS_LIST_COUNT, nullptr, "9999"},
        // The rendering settings.
        {"RenderMargin", IDD_RENDER_SETTINGS, IDC_RS_MARGIN, nullptr, "9999"},
        {"RenderOk", IDD_RENDER_SETTINGS, IDOK, nullptr, ""},
        {"RenderCancel", IDD_RENDER_SETTINGS, IDCANCEL, nullptr, ""},
        {"RenderBackgroundGroup", IDD_RENDER_SETTINGS, IDC_STATIC,
         "背景色の設定 （表示・画像保存）", ""},
        {"RenderBackR", IDD_RENDER_SETTINGS, IDC_RS_BACK_R, nullptr, "255"},
        {"RenderBackG", IDD_RENDER_SETTINGS, IDC_RS_BACK_G, nullptr, "255"},
        {"RenderBackB", IDD_RENDER_SETTINGS, IDC_RS_BACK_B, nullptr, "255"},
        {"RenderPickColor", IDD_RENDER_SETTINGS, IDC_RS_PICK_COLOR, nullptr, ""},
        {"RenderRLabel", IDD_RENDER_SETTINGS, IDC_STATIC, "R ：", ""},
        {"RenderGLabel", IDD_RENDER_SETTINGS, IDC_STATIC, "G ：", ""},
        {"RenderBLabel", IDD_RENDER_SETTINGS, IDC_STATIC, "B ：", ""},
        {"RenderUseExclColor", IDD_RENDER_SETTINGS, IDC_RS_USE_EXCL_COLOR, nullptr, ""},
        {"RenderTransparent", IDD_RENDER_SETTINGS, IDC_RS_TRANSPARENT, nullptr, ""},
        {"RenderOrderGroup", IDD_RENDER_SETTINGS, IDC_STATIC, "表示順 （表示・画像保存）", ""},
        {"RenderImage1OnTop", IDD_RENDER_SETTINGS, IDC_RS_IMAGE1_ON_TOP, nullptr, ""},
        {"RenderImage2OnTop", IDD_RENDER_SETTINGS, IDC_RS_IMAGE2_ON_TOP, nullptr, ""},
        {"RenderBordersGroup", IDD_RENDER_SETTINGS, IDC_STATIC, "境界線 （表示のみ）", ""},
        {"RenderImageBorders", IDD_RENDER_SETTINGS, IDC_RS_IMAGE_BORDERS, nullptr, ""},
        {"RenderRangeBorders", IDD_RENDER_SETTINGS, IDC_RS_RANGE_BORDERS, nullptr, ""},
        {"RenderMarginLabel", IDD_RENDER_SETTINGS, IDC_STATIC, "上下左右の余白 ：", ""},
        {"RenderPixelsLabel", IDD_RENDER_SETTINGS, IDC_STATIC, "ピクセル", ""},
        // The viewer's control panel and the progress window.
        {"PanelSettings", IDD_VIEW_PANEL, IDC_PANEL_SETTINGS, nullptr, ""},
        {"PanelSave", IDD_VIEW_PANEL, IDC_PANEL_SAVE, nullptr, ""},
        {"PanelReprocess", IDD_VIEW_PANEL, IDC_PANEL_REPROCESS, nullptr, ""},
        {"PanelOffsetX", IDD_VIEW_PANEL, IDC_OFFSET_X, nullptr, "-9999"},
        {"PanelOffsetY", IDD_VIEW_PANEL, IDC_OFFSET_Y, nullptr, "-9999"},
        {"PanelXLabel", IDD_VIEW_PANEL, IDC_STATIC, "X ：", ""},
        {"PanelYLabel", IDD_VIEW_PANEL, IDC_STATIC, "Y ：", ""},
        {"PanelOffsetLabel", IDD_VIEW_PANEL, IDC_STATIC, "Offset値", ""},
        {"PanelCanvasSize", IDD_VIEW_PANEL, IDC_CANVAS_SIZE, nullptr, "画像サイズ ： " + kSize},
        {"PanelBackgroundLabel", IDD_VIEW_PANEL, IDC_STATIC, "背景色", ""},
        {"PanelBackgroundLine", IDD_VIEW_PANEL, IDC_BACKGROUND_LINE, nullptr,
         "R ： 255　G ： 255　B ： 255"},
        {"PanelMarginLine", IDD_VIEW_PANEL, IDC_MARGIN_LINE, nullptr, "余白 ： 9999 ピクセル"},
        {"ProgressText", IDD_PROGRESS, IDC_PROGRESS_TEXT, nullptr, ""},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A line of the viewer's hit list, in the list as wide as the viewer makes it (150 pixels, 200
// for ranked lines, which end in their evidence), with its scroll bar showing.
struct HitLineCase {
    const char* name;
    int width;
    const char* line;
};

void PrintTo(const HitLineCase& c, std::ostream* os) {
    *os << c.name;
}

class HitListFit : public ::testing::TestWithParam<HitLineCase> {};

TEST_P(HitListFit, LongestHitLineFits) {
    EnsureApplication();
    CDialog& viewer = Windows().Get(IDD_RESULT_VIEW);
    CListBox* list = static_cast<CListBox*>(viewer.GetDlgItem(IDC_HIT_LIST));
    list->SetWindowPos(nullptr, 10, 10, GetParam().width, 270, SWP_NOOWNERZORDER);
    const char* line = GetParam().line;
    for (int i = 0; i < 100; ++i) {
        list->AddString(line);
    }
    ProcessEvents();
    auto* widget = qobject_cast<QListWidget*>(list->GetSafeHwnd()->widget);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->verticalScrollBar()->isVisible());
    // An item's text keeps the focus frame's margin and a pixel on each side.
    const int margin =
        widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    EXPECT_LE(QFontMetrics(widget->font()).horizontalAdvance(Q(line)),
              widget->viewport()->width() - 2 * margin);
    Windows().Clear();
}

INSTANTIATE_TEST_SUITE_P(Lines, HitListFit,
                         ::testing::Values(HitLineCase{"InOrder", 150, "9999 ： (-9999 , -9999)"},
                                           HitLineCase{"Ranked", 200,
                                                       "9999 ： (-9999 , -9999)  536870912"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The verdict above a ranked list, with the longest verdict and large figures, in the room the
// viewer gives it (200 x 48 pixels): each of its three lines whole.
TEST(VerdictFit, LongestVerdictFits) {
    EnsureApplication();
    CDialog& viewer = Windows().Get(IDD_RESULT_VIEW);
    CWnd* verdict = viewer.GetDlgItem(IDC_HIT_VERDICT);
    verdict->SetWindowPos(nullptr, 10, 10, 200, 48, SWP_NOOWNERZORDER);
    const QStringList lines = {Q("1位は確実ではありません"), Q("根拠 99999999 ／ 次点 99999999"),
                               Q("全 9999999 箇所中の上位 99999 箇所")};
    verdict->SetWindowText(lines.join(u'\n').toUtf8().constData());
    ProcessEvents();
    auto* label = qobject_cast<QLabel*>(verdict->GetSafeHwnd()->widget);
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    for (const QString& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
            << line.toStdString();
    }
    EXPECT_LE(3 * metrics.lineSpacing(), label->contentsRect().height());
    Windows().Clear();
}

// The range rows of the match settings: a label runs under two edit boxes, and its "，" must
// show between them and its ")" after the second.
struct RangeRow {
    const char* name;
    const char* label;
    int occurrence;  // the label's first or second static
    int first;       // the edits it runs under
    int second;
};

void PrintTo(const RangeRow& r, std::ostream* os) {
    *os << r.name;
}

class RangeRowFit : public ::testing::TestWithParam<RangeRow> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    static void TearDownTestSuite() { Windows().Clear(); }
};

QRect Geometry(HWND control) {
    return control->widget->geometry();
}

TEST_P(RangeRowFit, CommaAndBracketShowBesideTheEditBoxes) {
    const RangeRow& r = GetParam();
    const std::vector<HWND> labels =
        Controls(FitCase{r.name, IDD_MATCH_SETTINGS, IDC_STATIC, r.label, ""});
    ASSERT_GT(labels.size(), static_cast<std::size_t>(r.occurrence));
    const HWND label = labels[static_cast<std::size_t>(r.occurrence)];
    CDialog& dlg = Windows().Get(IDD_MATCH_SETTINGS);
    const QRect first = Geometry(dlg.GetDlgItem(r.first)->GetSafeHwnd());
    const QRect second = Geometry(dlg.GetDlgItem(r.second)->GetSafeHwnd());

    const QString text = Q(r.label);
    const QFontMetrics metrics(label->widget->font());
    const int left = Geometry(label).x() + static_cast<QLabel*>(label->widget)->contentsRect().x();
    const int comma = left + metrics.horizontalAdvance(text.left(text.indexOf(u'，')));
    const int commaEnd = comma + metrics.horizontalAdvance(u'，');
    const int bracket = left + metrics.horizontalAdvance(text.left(text.lastIndexOf(u')')));
    EXPECT_GE(comma, first.x() + first.width()) << "the comma starts under the first box";
    EXPECT_LE(commaEnd, second.x()) << "the comma ends under the second box";
    EXPECT_GE(bracket, second.x() + second.width()) << "the bracket lies under the second box";
}

INSTANTIATE_TEST_SUITE_P(
    MatchSettings, RangeRowFit,
    ::testing::Values(
        RangeRow{"Picture1TopLeft", "左上 ： (X , Y) = (             ，             ) ", 0,
                 IDC_MS_LEFT1, IDC_MS_TOP1},
        RangeRow{"Picture1BottomRight", "右下 ： (X , Y) = (             ，             ) ", 0,
                 IDC_MS_RIGHT1, IDC_MS_BOTTOM1},
        RangeRow{"Picture2TopLeft", "左上 ： (X , Y) = (             ，             ) ", 1,
                 IDC_MS_LEFT2, IDC_MS_TOP2},
        RangeRow{"Picture2BottomRight", "右下 ： (X , Y) = (             ，             ) ", 1,
                 IDC_MS_RIGHT2, IDC_MS_BOTTOM2}),
    [](const auto& info) { return std::string(info.param.name); });

// The status panel in the main window with every option of the panel switched on and
// realistic values: the lines that show whole at each window size. The panel's width is the
// window's less 130 pixels while its lines sit in dialog units, so the right column starts 268
// pixels in and keeps what the window leaves it. The window opens just wide enough for every
// line; at its smallest the right column keeps about 95 pixels, where only "完全一致を除く"
// shows whole. The list count line needs 118 pixels
// with "100", its five kanji alone 60; the exclusion colour and minimum-pixels lines need about
// 200. Narrower kanji or a smaller unit would cut the templates' Japanese labels, which were
// sized for these widths, so those lines are cut at these sizes: each shows the leading words
// that fit, never part of a number. From a window 640 pixels wide the whole right column shows,
// with the largest values.
struct CutLine {
    int line;
    const char* text;   // the line's text, as the program reads it back
    const char* shown;  // the words that show
};

struct StatusAtSize {
    const char* name;
    int width;  // of the window; 0: as it opens
    int height;
    std::int32_t minPixels;
    std::int32_t maxHits;
    std::vector<int> lines;  // 1 to 8
    std::vector<CutLine> cut;
};

void PrintTo(const StatusAtSize& s, std::ostream* os) {
    *os << s.name;
}

class StatusPanelAtSize : public MainDialogTest,
                          public ::testing::WithParamInterface<StatusAtSize> {
protected:
    // Sizes the main window and fills the panel with pictures and every option switched on.
    void ShowPanel(const StatusAtSize& c);
};

void StatusPanelAtSize::ShowPanel(const StatusAtSize& c) {
    if (c.width > 0) {
        main_.SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOOWNERZORDER);
        ProcessEvents();
    }
    Load1(MakePicture(1920, 1080, 0x336699));
    Load2(MakePicture(1280, 1024, 0x996633));
    CMatchEngine& engine = main_.m_engine;
    engine.m_bUseRange = 1;
    engine.m_rcRange1 = RECT{0, 0, 1919, 1079};
    engine.m_rcRange2 = RECT{0, 0, 1279, 1023};
    engine.m_bUseExclColor = 1;
    engine.m_nExclR = engine.m_nExclG = engine.m_nExclB = 255;
    engine.m_bUseMinPixels = 1;
    engine.m_nMinPixels = c.minPixels;
    engine.m_bExcludeFull = 1;
    engine.m_nMaxHits = c.maxHits;
    main_.m_statusPanel.Refresh();
}

TEST_P(StatusPanelAtSize, LinesShowWhole) {
    const StatusAtSize& c = GetParam();
    ShowPanel(c);
    RECT panel;
    main_.m_statusPanel.GetClientRect(&panel);
    for (int n : c.lines) {
        const HWND line = main_.m_statusPanel.GetDlgItem(IDC_STATUS_SIZE1 + n - 1)->GetSafeHwnd();
        const std::string text = StatusLine(n);
        const int right =
            Geometry(line).x() + QFontMetrics(line->widget->font()).horizontalAdvance(Q(text));
        EXPECT_LE(right, panel.right) << "line " << n << ": \"" << text << "\"";
    }
}

// A cut line draws what the line would draw with its shown words alone.
TEST_P(StatusPanelAtSize, CutLinesShowWholeWords) {
    const StatusAtSize& c = GetParam();
    ShowPanel(c);
    for (const CutLine& cut : c.cut) {
        CWnd* line = main_.m_statusPanel.GetDlgItem(IDC_STATUS_SIZE1 + cut.line - 1);
        ASSERT_EQ(StatusLine(cut.line), cut.text);
        const PixelBuffer drawn = GrabWindow(line->GetSafeHwnd());
        line->SetWindowText(cut.shown);
        const PixelBuffer words = GrabWindow(line->GetSafeHwnd());
        EXPECT_TRUE(drawn.pixels == words.pixels)
            << "line " << cut.line << " should show \"" << cut.shown << "\"";
    }
}

constexpr const char* kExclColor = "除外カラー  R ： 255　G ： 255　B ： 255";
constexpr const char* kMinPixels = "最低一致ピクセル ： 1000000 ピクセル";
constexpr const char* kMaxHits = "最大出力リスト数 ： 100";

INSTANTIATE_TEST_SUITE_P(
    Main, StatusPanelAtSize,
    ::testing::Values(StatusAtSize{"AsOpened", 0, 0, 1000000, 100, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
                      StatusAtSize{"Smallest",
                                   500,
                                   400,
                                   1000000,
                                   100,
                                   {1, 2, 3, 4, 7},
                                   {{5, kExclColor, "除外カラー  R ："},
                                    {6, kMinPixels, "最低一致ピクセル"},
                                    {8, kMaxHits, "最大出力リスト数"}}},
                      StatusAtSize{
                          "Wide", 640, 480, 2147483647, 2147483647, {1, 2, 3, 4, 5, 6, 7, 8}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace twinseam_test
