// Dialog base units of a template font, measured with Qt's font metrics.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/qt/fonts.h"
#include "platform/resources.h"

namespace {

const QString kTemplateFamily = QStringLiteral("ＭＳ Ｐゴシック");

// Installed Japanese proportional gothics standing in for the template font, best first.
QStringList JapaneseFamilies() {
    return {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

// The families that draw a template font's text. The Japanese gothic draws Japanese; Latin
// letters and digits come from a narrower face first, as the template font's are narrower
// than the gothic's and the layouts leave room for no more.
QStringList DrawingFamilies(const QString& name) {
    static const bool blank =
        QFontDatabase::addApplicationFontFromData(backend::BlankFontData()) >= 0;
    const QStringList narrowLatin =
        blank ? QStringList{QString::fromLatin1(backend::kBlankFontFamily),
                            QStringLiteral("Liberation Sans Narrow")}
              : QStringList{QStringLiteral("Liberation Sans Narrow")};
    if (name.isEmpty() || name == kTemplateFamily) {
        return narrowLatin + JapaneseFamilies();
    }
    return QStringList{name} + JapaneseFamilies();
}

// The families that give a template font its dialog base units: the Japanese gothic alone,
// whose letters average what the template font's do. The templates hold their 12-pixel kanji
// only with a unit of 7 pixels to 4 dialog units: "判定範囲" gets a label 29 units wide, 50
// pixels. Measured on the narrow Latin letters as drawn, the unit would be 6 pixels, and that
// label (44 pixels then), some twenty others and the four-digit boxes would be cut.
QStringList MeasuringFamilies(const QString& name) {
    if (name.isEmpty() || name == kTemplateFamily) {
        return JapaneseFamilies();
    }
    return QStringList{name} + JapaneseFamilies();
}

QFont SizedFont(const QStringList& families, int pointSize) {
    QFont font = QGuiApplication::font();
    font.setFamilies(families);
    if (pointSize > 0) {
        font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
    }
    // Whole-pixel advances, as the template font's bitmaps have: digits of one width that
    // add up as the layouts expect.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace

namespace backend {

QFont TemplateFont(const char* fontName, int pointSize) {
    return SizedFont(DrawingFamilies(QString::fromUtf8(fontName ? fontName : "")), pointSize);
}

void UseJapaneseApplicationFont() {
    QFont font = QGuiApplication::font();
    font.setFamilies(JapaneseFamilies() + QStringList{font.family()});
    QGuiApplication::setFont(font);
}

}  // namespace backend

SIZE DialogBaseUnits(const char* fontName, int pointSize) {
    if (!qGuiApp) {
        // No fonts can be measured before the application exists: the classic system font.
        return SIZE{8, 16};
    }
    static std::map<std::pair<std::string, int>, SIZE> measured;
    const std::pair<std::string, int> key{fontName ? fontName : "", pointSize};
    if (const auto it = measured.find(key); it != measured.end()) {
        return it->second;
    }
    const QFont font =
        SizedFont(MeasuringFamilies(QString::fromUtf8(fontName ? fontName : "")), pointSize);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The vertical unit is the font's em height. The stand-in fonts carry more ascent and
    // descent than the fonts the templates were laid out for; measured with them, fixed-size
    // containers such as the viewer's 150-pixel panel would cut their last row of controls.
    const int height = font.pixelSize() > 0 ? font.pixelSize() : metrics.height();
    const SIZE units{(width / 26 + 1) / 2, height};
    measured.emplace(key, units);
    return units;
}
