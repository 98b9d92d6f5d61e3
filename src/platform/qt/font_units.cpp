// Dialog base units of a template font, measured with Qt's font metrics.
#include <QFont>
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

// Installed stand-ins for template fonts that Linux does not have, best first.
QStringList CandidateFamilies(const QString& name) {
    const QStringList japanese = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                  QStringLiteral("Noto Sans CJK JP")};
    if (name.isEmpty() || name == QStringLiteral("ＭＳ Ｐゴシック")) {
        return japanese;
    }
    return QStringList{name} + japanese;
}

}  // namespace

namespace backend {

QFont TemplateFont(const char* fontName, int pointSize) {
    QFont font = QGuiApplication::font();
    font.setFamilies(CandidateFamilies(QString::fromUtf8(fontName ? fontName : "")));
    if (pointSize > 0) {
        font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
    }
    return font;
}

void UseJapaneseApplicationFont() {
    QFont font = QGuiApplication::font();
    font.setFamilies(CandidateFamilies(QString()) + QStringList{font.family()});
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
    const QFont font = backend::TemplateFont(fontName, pointSize);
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
