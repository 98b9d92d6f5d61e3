// The fonts that stand in for the templates' fonts.
#pragma once

#include <QByteArray>
#include <QFont>

namespace backend {

// The font a template names, at its point size on a 96 dpi screen. "ＭＳ Ｐゴシック" maps to an
// installed Japanese proportional gothic, IPAPGothic first.
QFont TemplateFont(const char* fontName, int pointSize);

// The family of the font that gives the template font's text its blanks, and that font's file.
inline constexpr const char* kBlankFontFamily = "Twinseam Blank";
QByteArray BlankFontData();

// Makes a Japanese-capable family the application's default font.
void UseJapaneseApplicationFont();

}  // namespace backend
