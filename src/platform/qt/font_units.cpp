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

#include "platform/resources.h"

namespace {

// Installed stand-ins for template fonts that Linux does not have, best first.
QStringList CandidateFamilies(const QString& name) {
    if (name == QStringLiteral("ＭＳ Ｐゴシック")) {
        return {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                QStringLiteral("Noto Sans CJK JP")};
    }
    return {name};
}

// The font a template names at its point size, at 96 dots per inch. Falls back to the
// application's default family when none of the candidates is installed.
QFont TemplateFont(const char* fontName, int pointSize) {
    QFont font = QGuiApplication::font();
    const QString name = QString::fromUtf8(fontName ? fontName : "");
    if (!name.isEmpty()) {
        for (const QString& family : CandidateFamilies(name)) {
            if (QFontDatabase::hasFamily(family)) {
                font.setFamily(family);
                break;
            }
        }
    }
    if (pointSize > 0) {
        font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
    }
    return font;
}

}  // namespace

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
    const QFont font = TemplateFont(fontName, pointSize);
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
