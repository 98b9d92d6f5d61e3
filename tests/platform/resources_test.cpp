// The resource registry and the conversion of dialog units to pixels.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <ostream>

#include "platform/qt/fonts.h"
#include "platform/seams.h"

namespace {

// Ids far from the program's own resources.
constexpr UINT kDialogId = 60001;
constexpr UINT kMenuId = 60002;
constexpr UINT kIconId = 60003;
constexpr UINT kStringId = 60004;

TEST(ResourceRegistry, FindsCopiesOfWhatWasRegistered) {
    DialogTemplate dialog{kDialogId, "試験",  DS_MODALFRAME,     0, 0, 0, 120,
                          80,        kMenuId, "ＭＳ Ｐゴシック", 9, {}};
    dialog.controls.push_back(
        {ControlClass::Edit, "", 1000, ES_RIGHT | WS_TABSTOP, 0, 7, 7, 50, 14});
    ASSERT_TRUE(RegisterDialogTemplate(dialog));
    dialog.controls.clear();  // the registry holds its own copy

    const DialogTemplate* found = FindDialogTemplate(kDialogId);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->caption, "試験");
    EXPECT_EQ(found->menuId, kMenuId);
    ASSERT_EQ(found->controls.size(), 1u);
    EXPECT_EQ(found->controls[0].id, 1000);
    EXPECT_EQ(FindDialogTemplate(kDialogId + 100), nullptr);

    // An id registers once; the first registration stays.
    DialogTemplate other = *found;
    other.caption = "別";
    EXPECT_FALSE(RegisterDialogTemplate(other));
    EXPECT_STREQ(FindDialogTemplate(kDialogId)->caption, "試験");

    ASSERT_TRUE(RegisterMenuTemplate({kMenuId, {{"ファイル(&F)", 0, {{"終了", 57665, {}}}}}}));
    ASSERT_NE(FindMenuTemplate(kMenuId), nullptr);
    EXPECT_EQ(FindMenuTemplate(kMenuId)->items[0].popup[0].id, 57665u);

    ASSERT_TRUE(RegisterIcon({kIconId, {{16, std::vector<COLORREF>(256, CLR_NONE)}}}));
    ASSERT_NE(FindIconTemplate(kIconId), nullptr);
    EXPECT_EQ(FindIconTemplate(kIconId)->images[0].size, 16);
}

TEST(ResourceRegistry, LoadsStringsAndEmptiesTheTextOfMissingOnes) {
    ASSERT_TRUE(RegisterString(kStringId, "バージョン情報(&A)..."));
    CString text("left over");
    EXPECT_TRUE(LoadStringResource(kStringId, text));
    EXPECT_EQ(text, "バージョン情報(&A)...");
    EXPECT_FALSE(LoadStringResource(kStringId + 1, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ResourceRegistry, HoldsOneVersionBlock) {
    const VersionTemplate version{"0.5.0.0",  "0.5",      "画像結合", "twinseam",
                                  "twinseam", "Twinseam", "(C)"};
    const bool first = RegisterVersion(version);
    ASSERT_NE(FindVersion(), nullptr);
    if (first) {
        EXPECT_STREQ(FindVersion()->productName, "Twinseam");
    }
    EXPECT_FALSE(RegisterVersion(version));
}

// ---- Dialog units -------------------------------------------------------------------------

struct MapCase {
    const char* name;
    SIZE units;
    short x, y, cx, cy;
    RECT expected;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class MapDialogRectTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapDialogRectTest, ScalesByQuarterWidthsAndEighthHeightsRounded) {
    const MapCase& c = GetParam();
    const RECT r = MapDialogRect(c.units, c.x, c.y, c.cx, c.cy);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, MapDialogRectTest,
                         ::testing::Values(
                             // Exact: 8 x 16 units make two pixels per dialog unit on both axes.
                             MapCase{"exact", {8, 16}, 10, 20, 30, 40, {20, 40, 80, 120}},
                             // 7 * 6 / 4 = 10.5 rounds up; 7 * 13 / 8 = 11.375 rounds down; the
                             // size is mapped on its own and added, 14 * 13 / 8 = 22.75 -> 23.
                             MapCase{"halves_round_up", {6, 13}, 7, 7, 50, 14, {11, 11, 86, 34}},
                             // -3 * 6 / 4 = -4.5 rounds away from zero.
                             MapCase{"negative", {6, 13}, -3, -8, 2, 8, {-5, -13, -2, 0}},
                             MapCase{"empty", {6, 13}, 5, 5, 0, 0, {8, 8, 8, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Base units need the application's font machinery.
class DialogBaseUnitsTest : public ::testing::Test {
protected:
    // The layer's own application, which lives to the end, as the program's does.
    static void SetUpTestSuite() { EnsureApplication(); }
};

// The template font is replaced by IPAPGothic, at 9 points of 96 dpi = 12 pixels; the units
// follow from the 52 letters' width and the font's em height.
TEST_F(DialogBaseUnitsTest, MapsTheTemplateFontToIpaPGothic) {
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAPGothic"))) {
        GTEST_SKIP() << "IPAPGothic (fonts-ipafont-gothic) is not installed";
    }
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int averageRounded = (letters + 26) / 52;  // average of 52 letters, rounded

    const SIZE units = DialogBaseUnits("ＭＳ Ｐゴシック", 9);
    EXPECT_EQ(units.cx, averageRounded);
    EXPECT_EQ(units.cy, 12);
    const SIZE same = DialogBaseUnits("IPAPGothic", 9);
    EXPECT_EQ(same.cx, units.cx);
    EXPECT_EQ(same.cy, units.cy);
}

// The template font draws Japanese in IPAPGothic, Latin letters and digits in a narrower face
// with digits of one whole-pixel width, and blanks a third of its height wide.
TEST_F(DialogBaseUnitsTest, TemplateFontHasTheLayoutsProportions) {
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAPGothic")) ||
        !QFontDatabase::hasFamily(QStringLiteral("Liberation Sans Narrow"))) {
        GTEST_SKIP() << "fonts-ipafont-gothic or fonts-liberation is not installed";
    }
    const QFontMetrics drawn(backend::TemplateFont("ＭＳ Ｐゴシック", 9));
    QFont gothic(QStringLiteral("IPAPGothic"));
    gothic.setPixelSize(12);
    gothic.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics japanese(gothic);
    for (const char* text : {"画像", "最大出力リスト数", "ピクセル"}) {
        EXPECT_EQ(drawn.horizontalAdvance(QString::fromUtf8(text)),
                  japanese.horizontalAdvance(QString::fromUtf8(text)))
            << text;
    }
    EXPECT_EQ(drawn.horizontalAdvance(QStringLiteral("0123456789")), 50);
    EXPECT_EQ(drawn.horizontalAdvance(QStringLiteral("-9999")), 23);
    EXPECT_EQ(drawn.horizontalAdvance(QStringLiteral("             ")), 13 * 4);
    EXPECT_LT(drawn.horizontalAdvance(QStringLiteral("Offset")),
              japanese.horizontalAdvance(QStringLiteral("Offset")));
    EXPECT_EQ(drawn.ascent(), japanese.ascent());
    EXPECT_EQ(drawn.height(), japanese.height());
}

TEST_F(DialogBaseUnitsTest, GrowWithThePointSizeAndSurviveUnknownFonts) {
    const SIZE small = DialogBaseUnits("ＭＳ Ｐゴシック", 9);
    const SIZE large = DialogBaseUnits("ＭＳ Ｐゴシック", 18);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_GT(large.cy, small.cy);
    const SIZE unknown = DialogBaseUnits("No Such Font Family", 9);
    EXPECT_GT(unknown.cx, 0);
    EXPECT_GE(unknown.cy, 12);
}

}  // namespace
