// The benchmark's workloads: screenshots, textures, maps and sprites drawn in code.
#include "workloads.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace bench {

namespace {

// Row-major pixels, one COLORREF each, as Image::At expects. The width is cast to std::size_t
// first, so the product is not formed in 32 bits.
Image Filled(std::int32_t width, std::int32_t height, COLORREF color) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, color);
    return image;
}

// Copies a rectangle row by row, since its rows lie source.width pixels apart in the source but
// only width apart in the result. The bounds are not checked: left + width and top + height must
// stay within the source, or a row would run on into the next one or past the buffer. The
// generators below make their scenes large enough for this, for example 700 + 1920 = 2620 of 2880
// columns in workload 1.
Image Crop(const Image& source, std::int32_t left, std::int32_t top, std::int32_t width,
           std::int32_t height) {
    Image image = Filled(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        std::copy_n(&source.pixels[static_cast<std::size_t>(top + y) * source.width + left], width,
                    &image.pixels[static_cast<std::size_t>(y) * width]);
    }
    return image;
}

// Clamps before converting, so a wave or gradient that overshoots saturates instead of spilling
// into another channel when packed. The fraction is cut off: 127.9 becomes 127.
int Clamp255(double value) {
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

// The glyphs of a small dark font with grey edges: kGlyphs of kGlyphW x kGlyphH on white.
constexpr int kGlyphW = 7, kGlyphH = 10, kAdvance = 8, kLine = 22, kGlyphs = 90;

// One draw from 0 to 99 decides each pixel: below 30 it is dark, 30 to 37 mid grey, 38 to 41 light
// grey, and the other 58 percent stay white. The glyphs use up draws from the caller's generator,
// so calling this earlier or later changes the text that follows.
std::vector<std::vector<COLORREF>> Glyphs(std::mt19937& rng) {
    std::vector<std::vector<COLORREF>> glyphs(kGlyphs);
    std::uniform_int_distribution<int> ink(0, 99);
    for (auto& glyph : glyphs) {
        glyph.assign(kGlyphW * kGlyphH, 0xFFFFFF);
        for (COLORREF& c : glyph) {
            const int r = ink(rng);
            if (r < 30) {
                c = 0x202020;
            } else if (r < 38) {
                c = 0x909090;
            } else if (r < 42) {
                c = 0xC8C8C8;
            }
        }
    }
    return glyphs;
}

// Writes words of random glyphs on the line at y from x up to end, and returns where it ended.
int WriteWords(Image& page, const std::vector<std::vector<COLORREF>>& glyphs, std::mt19937& rng,
               int x, int y, int end) {
    // Words have 1 to 9 letters, so each pass moves x on by at least two advances, one for a
    // letter and one for the space, and the loop is bound to end.
    std::uniform_int_distribution<int> wordLength(1, 9), glyph(0, kGlyphs - 1);
    while (true) {
        const int n = wordLength(rng);
        // A word is written whole or not at all, and the first one that does not fit ends the
        // line. From x = 64 with end = 200, nine letters fit (64 + 72 = 136) and x moves to 144
        // after the space; eight more would need 208, so 144 is returned. Only the right end is
        // tested here: the caller must keep y + kGlyphH within the page.
        if (x + n * kAdvance > end) {
            return x;
        }
        for (int k = 0; k < n; ++k, x += kAdvance) {
            const auto& g = glyphs[static_cast<std::size_t>(glyph(rng))];
            for (int gy = 0; gy < kGlyphH; ++gy) {
                for (int gx = 0; gx < kGlyphW; ++gx) {
                    // The glyph's white pixels are written too, so a glyph replaces what was under
                    // it. The advance is one more than the glyph's width, which leaves a blank
                    // column between letters.
                    page.At(x + gx, y + gy) = g[gy * kGlyphW + gx];
                }
            }
        }
        x += kAdvance;
    }
}

enum class Layout { FullWidth, LeftColumn, TwoColumns, CodeListing };

// A white page of text laid out as a word processor, a chat log, a newspaper or an editor
// shows it.
Image TextPage(std::int32_t width, std::int32_t height, Layout layout, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::vector<COLORREF>> glyphs = Glyphs(rng);
    Image page = Filled(width, height, 0xFFFFFF);
    // The layouts count on a page much wider than its two margins of 64. In the full-width layout
    // the last line of a paragraph may end up to 240 past a third of the text width, which stays
    // on the page from a width of 392 on.
    const int left = 64, right = width - 64;
    std::uniform_int_distribution<int> paragraphLines(2, 9), raggedness(0, 240);
    std::uniform_int_distribution<int> share(5, 35), indentStep(-1, 1), codeLength(4, 60);
    // Kept outside the loops so that the indentation of a code listing carries on from one
    // paragraph to the next.
    int indent = 0;
    int y = 40;
    while (y + kGlyphH < height) {
        const int lines = paragraphLines(rng);
        // The height is tested again for each line because a paragraph of up to nine lines can
        // reach the bottom before it is finished. WriteWords relies on this test to stay inside
        // the page.
        for (int line = 0; line < lines && y + kGlyphH < height; ++line, y += kLine) {
            const bool last = line + 1 == lines;
            switch (layout) {
                case Layout::FullWidth: {
                    // At a width of 1920 the text runs from 64 to 1856. A paragraph's last line
                    // ends between 661 and 901, a third of the width plus 0 to 240, and the other
                    // lines between 1796 and 1856. The first line starts four letters further in.
                    const int end = last ? left + (right - left) / 3 + raggedness(rng)
                                         : right - raggedness(rng) / 4;
                    WriteWords(page, glyphs, rng, left + (line == 0 ? 4 * kAdvance : 0), y, end);
                    break;
                }
                case Layout::LeftColumn:
                    // A chat log: short lines of 5 to 35 percent of the page's width.
                    WriteWords(page, glyphs, rng, left, y,
                               left + (right - left) * share(rng) / 100);
                    // Narrow pages can get empty lines here: at a width of 1000, 5 percent is 43
                    // pixels, so the line ends at 107 and a first word of six letters, which needs
                    // 112, is not written.
                    break;
                case Layout::TwoColumns: {
                    // Two columns with a gutter of 48. At a width of 1920 each is (1792 - 48) / 2
                    // = 872 wide, and they start at 64 and 984, so the right one ends at 1856, the
                    // right margin. Both use the same line counter, so their paragraphs break at
                    // the same height.
                    const int column = (right - left - 48) / 2;
                    for (const int x0 : {left, left + column + 48}) {
                        const int end = last ? x0 + column / 3 + raggedness(rng) / 2
                                             : x0 + column - raggedness(rng) / 8;
                        WriteWords(page, glyphs, rng, x0, y, end);
                    }
                    break;
                }
                case Layout::CodeListing: {
                    // A random walk of at most one level per line, held between 0 and 6. A level
                    // is four letters or 32 pixels, so level 3 starts at 64 + 96 = 160. The line
                    // then gets room for 4 to 60 letters, cut at the right margin.
                    indent = std::clamp(indent + indentStep(rng), 0, 6);
                    const int x0 = left + indent * 4 * kAdvance;
                    WriteWords(page, glyphs, rng, x0, y,
                               std::min(right, x0 + codeLength(rng) * kAdvance));
                    break;
                }
            }
        }
        y += kLine;  // the blank line between paragraphs
    }
    return page;
}

// A white page of ragged paragraphs across its width.
Image DocumentPage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    return TextPage(width, height, Layout::FullWidth, seed);
}

// A smooth colour field of a few waves with a little per-pixel grain, like a photograph.
Image Texture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    std::uniform_int_distribution<int> grain(-6, 6);
    // A braced list is evaluated from left to right, so the phases take the draws in a fixed
    // order. The last one only shifts blue by a constant amount over the whole picture.
    const double p[6] = {phase(rng), phase(rng), phase(rng), phase(rng), phase(rng), phase(rng)};
    Image image = Filled(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The wave amplitudes add up to 110 for red, so it stays between 18 and 238 and the
            // grain of up to 6 does not reach the clamp. The waves change by less than one level
            // per pixel in places, and there the grain is what keeps neighbouring pixels from
            // forming flat runs.
            const double r = 128 + 70 * std::sin(x / 173.0 + p[0]) + 40 * std::sin(y / 91.0 + p[1]);
            const double g = 128 + 60 * std::sin((x + y) / 137.0 + p[2]) + 30 * std::sin(y / 47.0);
            const double b = 128 + 50 * std::sin(x / 61.0 + p[3]) * std::sin(y / 113.0 + p[4]);
            image.At(x, y) = PackColor(Clamp255(r + grain(rng)), Clamp255(g + grain(rng)),
                                       Clamp255(b + grain(rng) + 10 * std::sin(p[5])));
        }
    }
    return image;
}

// A tile map: one water tile everywhere, and unique landmarks spread over it.
Image TileMap(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    constexpr int kTile = 16;
    std::uniform_int_distribution<int> ripple(-24, 24);
    std::vector<COLORREF> water(kTile * kTile);
    for (COLORREF& c : water) {
        c = PackColor(Clamp255(30 + ripple(rng)), Clamp255(80 + ripple(rng)),
                      Clamp255(190 + ripple(rng)));
    }
    Image map = Filled(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The water repeats every 16 pixels both ways, so it agrees with itself at any shift
            // by whole tiles. Only the landmarks tell such shifts apart.
            map.At(x, y) = water[(y % kTile) * kTile + x % kTile];
        }
    }
    // One landmark of 3 x 3 tiles in each cell of a coarse grid, at a random tile within it.
    constexpr int kCell = 20 * kTile;
    // A cell is 20 tiles wide and the landmark's first tile is 0 to 16, so it covers at most tiles
    // 16 to 18 and stays in its cell with a tile of water after it. Cells cut off by the map's
    // edge get none: a map of 2400 x 1808 has 7 x 5 landmarks.
    std::uniform_int_distribution<int> tile(0, kCell / kTile - 4), shade(0, 255);
    for (int cy = 0; cy + kCell <= height; cy += kCell) {
        for (int cx = 0; cx + kCell <= width; cx += kCell) {
            const int x0 = cx + tile(rng) * kTile, y0 = cy + tile(rng) * kTile;
            const int r = shade(rng), g = shade(rng), b = shade(rng);
            for (int y = 0; y < 3 * kTile; ++y) {
                for (int x = 0; x < 3 * kTile; ++x) {
                    map.At(x0 + x, y0 + y) =
                        PackColor((r + 5 * x) & 0xFF, (g + 3 * y) & 0xFF, (b ^ (x * y)) & 0xFF);
                }
            }
        }
    }
    return map;
}

// Sprites of many shades on a background of one colour that no sprite uses.
Image SpriteScene(std::int32_t width, std::int32_t height, COLORREF background, std::uint32_t seed,
                  int sprites = 260) {
    std::mt19937 rng(seed);
    Image scene = Filled(width, height, background);
    std::uniform_int_distribution<int> size(12, 40), hue(0, 200), grain(-12, 12);
    // The largest sprite is 40 pixels, so starting at width - 41 or height - 41 at the latest
    // keeps it inside the scene without a test per pixel. Both sides must be at least 41, or the
    // ranges would be invalid.
    std::uniform_int_distribution<int> px(0, width - 41), py(0, height - 41);
    for (int sprite = 0; sprite < sprites; ++sprite) {
        const int w = size(rng), h = size(rng), x0 = px(rng), y0 = py(rng);
        const int r = hue(rng), g = hue(rng), b = hue(rng);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Scales the sprite's box to -1..1 and keeps the ellipse inside it. Pixels outside
                // keep what was there, the background or an earlier sprite, and use no grain
                // draws. Halving in floating point keeps odd sizes centred.
                const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
                if (dx * dx + dy * dy > 1.0) {
                    continue;
                }
                scene.At(x0 + x, y0 + y) =
                    PackColor(Clamp255(r + 2 * x + grain(rng)), Clamp255(g + 2 * y + grain(rng)),
                              Clamp255(b + x + y + grain(rng)));
            }
        }
    }
    return scene;
}

// Black with the given percentage of pixels in random colours other than black.
Image Scattered(std::int32_t width, std::int32_t height, int percent, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image image = Filled(width, height, 0);
    std::uniform_int_distribution<int> chance(0, 99);
    // Starting at 1 leaves out black, so a chosen pixel can't blend into the background that
    // workload 12 excludes.
    std::uniform_int_distribution<COLORREF> colour(1, 0xFFFFFF);
    for (COLORREF& c : image.pixels) {
        if (chance(rng) < percent) {
            c = colour(rng);
        }
    }
    return image;
}

// One 16 x 16 tile of random colours repeated everywhere.
Image PeriodicTiles(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    constexpr int kTile = 16;
    std::uniform_int_distribution<COLORREF> colour(0, 0xFFFFFF);
    std::vector<COLORREF> tile(kTile * kTile);
    for (COLORREF& c : tile) {
        c = colour(rng);
    }
    Image image = Filled(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // With nothing but the repeated tile, the picture agrees with itself at each shift
            // that is a multiple of 16 in both directions.
            image.At(x, y) = tile[(y % kTile) * kTile + x % kTile];
        }
    }
    return image;
}

// The minimum area used by several workloads, rounded down: 1920 x 1080 gives 207360. The product
// is formed in 64 bits and narrowed only after the division.
std::int32_t TenthOf(const Image& image) {
    return static_cast<std::int32_t>(std::int64_t{image.width} * image.height / 10);
}

}  // namespace

// Most cases draw one larger scene and crop two windows from it, so the true offset and overlap of
// the pictures are known from the crop corners. Numbers below kFirstFamily ignore size. An unknown
// number gives a workload with empty pictures and default settings. Where the minimum area is a
// tenth, picture1 must be set before TenthOf reads it.
Workload MakeWorkload(int number, std::int32_t size) {
    Workload w;
    w.number = number;
    switch (number) {
        case 1: {
            const Image texture = Texture(2880, 1620, 11);
            w.title = "texture 1920x1080, partial overlap";
            w.settings = "defaults";
            w.picture1 = Crop(texture, 0, 0, 1920, 1080);
            // The shift of (700, 400) leaves 1220 x 680 pixels common to both pictures.
            w.picture2 = Crop(texture, 700, 400, 1920, 1080);
            break;
        }
        case 2: {
            const Image page = DocumentPage(1920, 1620, 22);
            w.title = "document 1920x1080, half overlap";
            w.picture1 = Crop(page, 0, 0, 1920, 1080);
            w.picture2 = Crop(page, 0, 540, 1920, 1080);
            w.minPixels = TenthOf(w.picture1);
            w.settings = "min area " + std::to_string(w.minPixels);
            break;
        }
        case 3: {
            const Image map = TileMap(2400, 1808, 33);
            w.title = "16x16 tile map 1600x1200";
            w.picture1 = Crop(map, 0, 0, 1600, 1200);
            // The shift is 40 by 30 whole tiles, so the water lines up at the true offset along
            // with the landmarks. The common part is 960 x 720 = 691200 pixels, well above the
            // minimum of 192000.
            w.picture2 = Crop(map, 640, 480, 1600, 1200);
            w.minPixels = TenthOf(w.picture1);
            w.settings = "min area " + std::to_string(w.minPixels);
            break;
        }
        case 4: {
            constexpr COLORREF kMagenta = PackColor(255, 0, 255);
            // The scene's background and the exclusion colour must be the same constant, or the
            // background would take part in the match.
            const Image scene = SpriteScene(1920, 1080, kMagenta, 44);
            w.title = "sprites on exclusion colour 1280x720";
            w.picture1 = Crop(scene, 0, 0, 1280, 720);
            w.picture2 = Crop(scene, 560, 300, 1280, 720);
            w.useExclColor = 1;
            w.exclColor = kMagenta;
            w.minPixels = TenthOf(w.picture1);
            w.settings = "exclusion colour on, min area " + std::to_string(w.minPixels);
            break;
        }
        case 5: {
            const Image page = DocumentPage(2400, 1500, 55);
            w.title = "300x300 ranges on documents 1920x1080";
            w.picture1 = Crop(page, 0, 0, 1920, 1080);
            w.picture2 = Crop(page, 300, 200, 1920, 1080);
            w.useRange = 1;
            // The corners are inclusive: 900 to 1199 is 300 columns. Picture 2 starts at (300,
            // 200) on the page, so its range covers page columns 920 to 1219 and rows 415 to 714,
            // while the first covers 900 to 1199 and 400 to 699. They share 280 x 285 pixels.
            w.range1 = {900, 400, 1199, 699};
            w.range2 = {620, 215, 919, 514};
            w.maxHits = 1000000;
            w.settings = "ranges on, cap 1000000";
            break;
        }
        case 6:
            w.title = "single colour 1920x1080";
            w.settings = "defaults (cap 100)";
            w.picture1 = Filled(1920, 1080, PackColor(0x33, 0x66, 0x99));
            // Two equal pictures of one colour agree at every offset at which they overlap, so
            // there is no single right answer to find.
            w.picture2 = w.picture1;
            break;
        case 7: {
            const Image page = DocumentPage(3840, 3240, 77);
            w.title = "document 3840x2160, half overlap";
            w.picture1 = Crop(page, 0, 0, 3840, 2160);
            w.picture2 = Crop(page, 0, 1080, 3840, 2160);
            w.minPixels = TenthOf(w.picture1);
            w.settings = "min area " + std::to_string(w.minPixels);
            w.literal = false;
            break;
        }
        case 8:
        case 9:
        case 10:
        case 11: {
            // Two captures of one page, the second scrolled by half a picture.
            const Image page = DocumentPage(size, size + size / 2, 88);
            w.picture1 = Crop(page, 0, 0, size, size);
            w.picture2 = Crop(page, 0, size / 2, size, size);
            // The four numbers combine two switches over the same page: 8 excludes white, 9
            // changes nothing, 10 excludes white and asks for a tenth, 11 only asks for a tenth.
            // The seed is shared, so at a given size their times can be compared.
            const bool excluded = number == 8 || number == 10;
            const bool tenth = number >= 10;
            w.title = std::string("document, ") + (excluded ? "white excluded" : "no exclusion");
            if (excluded) {
                w.useExclColor = 1;
                w.exclColor = 0xFFFFFF;
            }
            w.minPixels = tenth ? TenthOf(w.picture1) : 0;
            w.settings = std::string(excluded ? "exclusion white, " : "") +
                         (tenth ? "min area a tenth" : "defaults");
            // With the sizes from SizesOf, the literal scan runs at 1000 only when white is
            // excluded, and at 1000 and 2000 otherwise.
            w.literal = size <= (excluded ? 1000 : 2000);
            break;
        }
        case 12: {
            const Image field = Scattered(size + size / 4, size + size / 3, 1, 99);
            w.title = "1% scattered pixels on black";
            w.settings = "exclusion black";
            w.picture1 = Crop(field, 0, 0, size, size);
            // The field is larger than a picture by exactly this shift, so the crop ends at its
            // last row and column. At size 250 the shift is (62, 83).
            w.picture2 = Crop(field, size / 4, size / 3, size, size);
            w.useExclColor = 1;
            w.exclColor = 0;
            w.literal = size <= 250;
            break;
        }
        case 13: {
            const Image tiles = PeriodicTiles(size + size / 2, size + size / 2, 111);
            w.title = "16x16 tiles";
            w.settings = "cap 10000000";
            w.picture1 = Crop(tiles, 0, 0, size, size);
            // The shift need not be a whole number of tiles. At size 1000 it is (500, 333), which
            // leaves 4 and 13 modulo 16, so the pictures agree at the offsets with those
            // remainders.
            w.picture2 = Crop(tiles, size / 2, size / 3, size, size);
            w.maxHits = 10000000;
            w.literal = size <= 1000;
            break;
        }
        case 14: {
            const Image page = DocumentPage(size, size + size / 2, 122);
            w.title = "document, every hit";
            w.settings = "min area 0, cap 100000000";
            w.picture1 = Crop(page, 0, 0, size, size);
            w.picture2 = Crop(page, 0, size / 2, size, size);
            // At the largest listed size, 4000, there are 7999 x 7999 = 63984001 relative offsets,
            // fewer than this cap.
            w.maxHits = 100000000;
            w.literal = size <= 1000;
            break;
        }
        case 15:
        case 16:
            w.title = "single colour";
            w.picture1 = Filled(size, size, PackColor(0x33, 0x66, 0x99));
            w.picture2 = w.picture1;
            if (number == 15) {
                w.maxHits = 100000000;
                w.settings = "cap 100000000";
                w.literal = size <= 500;
            } else {
                w.minPixels = TenthOf(w.picture1);
                w.settings = "min area a tenth";
                w.literal = size <= 4000;
            }
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: {
            // Two captures of one page, the second scrolled down by 30 percent, with the
            // page's background excluded.
            const std::int32_t scroll = size * 3 / 10;
            // Indexed by number - 17, so the order must follow the case labels. kLayouts has no
            // fifth entry because number 21 draws sprites and does not evaluate the TextPage
            // branch.
            static const char* const kTitles[] = {
                "ragged left column, scrolled 30%", "full width, scrolled 30%",
                "two columns, scrolled 30%", "code listing, scrolled 30%",
                "sparse sprites, scrolled 30%"};
            static const Layout kLayouts[] = {Layout::LeftColumn, Layout::FullWidth,
                                              Layout::TwoColumns, Layout::CodeListing};
            w.title = kTitles[number - 17];
            constexpr COLORREF kMagenta = PackColor(255, 0, 255);
            w.exclColor = number == 21 ? kMagenta : 0xFFFFFF;
            const Image page =
                number == 21 ? SpriteScene(size, size + scroll, kMagenta, 210,
                                           static_cast<int>(std::int64_t{size} * size / 16000))
                             : TextPage(size, size + scroll, kLayouts[number - 17], 170 + number);
            w.picture1 = Crop(page, 0, 0, size, size);
            w.picture2 = Crop(page, 0, scroll, size, size);
            w.useExclColor = 1;
            w.minPixels = TenthOf(w.picture1);
            // Every hit: a search that a full list ends early says little of the worst case.
            w.maxHits = 1000000;
            w.settings = number == 21 ? "excl. background, min area a tenth, cap 1e6"
                                      : "exclusion white, min area a tenth, cap 1e6";
            // With every hit listed, the literal scan compares every pair of most offsets: it
            // takes hours even at 1000. The differential tests check these layouts instead.
            w.literal = false;
            w.withoutExclusion = true;
            break;
        }
        default:
            break;
    }
    return w;
}

// These sizes work together with the literal limits in MakeWorkload: a family whose smallest size
// is above its limit would lose the literal scan altogether. The single 0 lets a caller loop over
// the sizes of any number and run a workload without a family once.
std::vector<std::int32_t> SizesOf(int number) {
    switch (number) {
        case 8:
        case 9:
        case 10:
        case 11:
            return {1000, 2000, 4000, 8000};
        case 12:
            return {250, 1000, 2000, 4000, 8192};
        case 13:
            return {1000, 1500, 2000, 2500};
        case 14:
            return {1000, 2000, 4000};
        case 15:
            return {250, 500, 1000};
        case 16:
            return {2000, 4000, 8000};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return {1000, 2000, 4000};
        default:
            return {0};
    }
}

// Overwrites all of these settings on each call, so an engine can be reused without keeping a
// value from the previous workload. The literal and withoutExclusion flags are not passed on; they
// are for the code that does the timing.
void Apply(const Workload& workload, CMatchEngine& engine) {
    auto give = [](const Image& image, COLORREF*& array, std::int32_t& width,
                   std::int32_t& height) {
        // The old array must be null or come from new[], as it is released here before being
        // replaced. The new one carries no length of its own, so the width and height have to be
        // updated with it.
        delete[] array;
        array = new COLORREF[image.pixels.size()];
        std::copy(image.pixels.begin(), image.pixels.end(), array);
        width = image.width;
        height = image.height;
    };
    give(workload.picture1, engine.m_pPixels1, engine.m_nWidth1, engine.m_nHeight1);
    give(workload.picture2, engine.m_pPixels2, engine.m_nWidth2, engine.m_nHeight2);
    engine.m_nMaxHits = workload.maxHits;
    engine.m_nMinPixels = workload.minPixels;
    engine.m_bUseExclColor = workload.useExclColor;
    // COLORREF holds red in the lowest byte, then green, then blue. Magenta, 0xFF00FF, gives 255,
    // 0 and 255.
    engine.m_nExclR = static_cast<std::int32_t>(workload.exclColor & 0xFF);
    engine.m_nExclG = static_cast<std::int32_t>((workload.exclColor >> 8) & 0xFF);
    engine.m_nExclB = static_cast<std::int32_t>((workload.exclColor >> 16) & 0xFF);
    engine.m_bUseRange = workload.useRange;
    engine.m_rcRange1 = workload.range1;
    engine.m_rcRange2 = workload.range2;
}

}  // namespace bench
