// A font of one glyph, the blank, a third of an em wide: put before the narrow Latin face, it
// gives the template font's text blanks of the template font's width.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/qt/fonts.h"

namespace {

constexpr int kUnitsPerEm = 1200;
constexpr int kBlankAdvance = 400;  // a third of an em: 4 pixels at 12
constexpr int kAscender = 1100;     // the Japanese gothic's line: 11 + 2 pixels at 12
constexpr int kDescender = 200;

class Writer {
public:
    void U16(int v) {
        bytes_.push_back(static_cast<char>((v >> 8) & 0xFF));
        bytes_.push_back(static_cast<char>(v & 0xFF));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<int>(v >> 16));
        U16(static_cast<int>(v & 0xFFFF));
    }
    void Zeros(int n) { bytes_.append(n, '\0'); }
    void Tag(const char* tag) { bytes_.append(tag, 4); }
    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

struct Table {
    const char* tag;
    QByteArray data;
};

QByteArray Head() {
    Writer w;
    w.U32(0x00010000);  // version
    w.U32(0x00010000);  // font revision
    w.U32(0);           // checksum adjustment
    w.U32(0x5F0F3CF5);  // magic number
    w.U16(0x000B);      // flags: baseline at 0, left side bearing at 0, integer scaling
    w.U16(kUnitsPerEm);
    w.Zeros(16);  // created, modified
    w.Zeros(8);   // bounding box
    w.U16(0);     // style
    w.U16(8);     // smallest readable size
    w.U16(2);     // direction hint
    w.U16(0);     // short offsets in loca
    w.U16(0);     // glyph data format
    return w.Bytes();
}

QByteArray Hhea() {
    Writer w;
    w.U32(0x00010000);
    w.U16(kAscender);
    w.U16(-kDescender & 0xFFFF);
    w.U16(0);  // line gap
    w.U16(kBlankAdvance);
    w.Zeros(6);  // min left and right side bearings, max extent
    w.U16(1);    // caret slope rise
    w.U16(0);    // caret slope run
    w.Zeros(10);
    w.U16(0);  // metric data format
    w.U16(2);  // horizontal metrics
    return w.Bytes();
}

QByteArray Maxp() {
    Writer w;
    w.U32(0x00010000);
    w.U16(2);  // glyphs: .notdef and the blank
    w.Zeros(8);
    w.U16(2);  // zones
    w.Zeros(16);
    return w.Bytes();
}

QByteArray Hmtx() {
    Writer w;
    w.U16(kBlankAdvance);
    w.U16(0);
    w.U16(kBlankAdvance);
    w.U16(0);
    return w.Bytes();
}

// Format 4: U+0020 maps to glyph 1, nothing else to anything.
QByteArray Cmap() {
    Writer w;
    w.U16(0);   // version
    w.U16(1);   // one subtable
    w.U16(3);   // Windows
    w.U16(1);   // Unicode BMP
    w.U32(12);  // its offset
    w.U16(4);   // format
    w.U16(32);  // length
    w.U16(0);   // language
    w.U16(4);   // two segments, doubled
    w.U16(4);   // search range
    w.U16(1);   // entry selector
    w.U16(0);   // range shift
    w.U16(0x0020);
    w.U16(0xFFFF);  // end codes
    w.U16(0);       // reserved
    w.U16(0x0020);
    w.U16(0xFFFF);                 // start codes
    w.U16((1 - 0x0020) & 0xFFFF);  // delta: U+0020 -> 1
    w.U16(1);                      // U+FFFF -> 0
    w.U16(0);
    w.U16(0);  // range offsets
    return w.Bytes();
}

QByteArray Loca() {
    Writer w;
    w.U16(0);
    w.U16(0);
    w.U16(0);  // both glyphs are empty
    return w.Bytes();
}

QByteArray Name() {
    const QString family = QString::fromLatin1(backend::kBlankFontFamily);
    const QString names[] = {family, QStringLiteral("Regular"), family, family};
    const int ids[] = {1, 2, 4, 6};
    Writer w;
    w.U16(0);
    w.U16(4);
    w.U16(6 + 4 * 12);
    int offset = 0;
    for (int i = 0; i < 4; ++i) {
        w.U16(3);
        w.U16(1);
        w.U16(0x0409);
        w.U16(ids[i]);
        w.U16(static_cast<int>(names[i].size()) * 2);
        w.U16(offset);
        offset += static_cast<int>(names[i].size()) * 2;
    }
    for (const QString& name : names) {
        for (QChar c : name) {
            w.U16(c.unicode());
        }
    }
    return w.Bytes();
}

QByteArray Os2() {
    Writer w;
    w.U16(4);  // version
    w.U16(kBlankAdvance);
    w.U16(400);   // weight
    w.U16(5);     // width
    w.U16(0);     // embedding
    w.Zeros(20);  // sub- and superscript sizes and offsets, strikeout
    w.U16(0);     // family class
    w.Zeros(10);  // panose
    w.U32(1);     // Basic Latin
    w.Zeros(12);
    w.U32(0x20202020);  // vendor
    w.U16(0x0040);      // regular
    w.U16(0x0020);
    w.U16(0x0020);  // first and last character
    w.U16(kAscender);
    w.U16(-kDescender & 0xFFFF);
    w.U16(0);  // line gap
    w.U16(kAscender);
    w.U16(kDescender);  // Windows ascent and descent
    w.U32(1);
    w.U32(0);       // code pages
    w.Zeros(4);     // x-height, cap height
    w.U16(0);       // default character
    w.U16(0x0020);  // break character
    w.U16(0);       // context
    return w.Bytes();
}

QByteArray Post() {
    Writer w;
    w.U32(0x00030000);
    w.Zeros(28);
    return w.Bytes();
}

}  // namespace

namespace backend {

QByteArray BlankFontData() {
    const std::vector<Table> tables = {
        {"OS/2", Os2()},  {"cmap", Cmap()}, {"glyf", QByteArray(4, '\0')},
        {"head", Head()}, {"hhea", Hhea()}, {"hmtx", Hmtx()},
        {"loca", Loca()}, {"maxp", Maxp()}, {"name", Name()},
        {"post", Post()},
    };
    Writer w;
    w.U32(0x00010000);
    w.U16(static_cast<int>(tables.size()));
    w.U16(128);  // search range
    w.U16(3);    // entry selector
    w.U16(static_cast<int>(tables.size()) * 16 - 128);
    int offset = 12 + 16 * static_cast<int>(tables.size());
    QByteArray body;
    for (const Table& t : tables) {
        std::uint32_t sum = 0;
        QByteArray padded = t.data;
        while (padded.size() % 4) {
            padded.append('\0');
        }
        for (qsizetype i = 0; i < padded.size(); i += 4) {
            sum += (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])) << 24) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8) |
                   static_cast<unsigned char>(padded[i + 3]);
        }
        w.Tag(t.tag);
        w.U32(sum);
        w.U32(static_cast<std::uint32_t>(offset));
        w.U32(static_cast<std::uint32_t>(t.data.size()));
        body.append(padded);
        offset += static_cast<int>(padded.size());
    }
    return w.Bytes() + body;
}

}  // namespace backend
