// make_samples: draws the sample map scene and cuts the three overlapping sample pictures from it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/composite.h"
#include "core/match_engine.h"
#include "core/match_host.h"
#include "core/types.h"
#include "imageio/image_file.h"

namespace {

// 300 x 220 is exactly 15 x 11 tiles of 20 pixels, so no tile is cut at the right or bottom edge.
// The cuts in main are written out for this size and must change with it.
constexpr std::int32_t kSceneWidth = 300;
constexpr std::int32_t kSceneHeight = 220;
constexpr std::int32_t kTile = 20;

// Plain ints, so that shading and grain may leave 0..255 for a while; Canvas::Pixels clamps them
// at the end.
struct Rgb {
    int r;
    int g;
    int b;
};

// A deterministic 32-bit hash of a position and a channel, the same on every platform.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    // Multiplication binds tighter than ^, so three products are mixed here. Unsigned arithmetic
    // wraps by definition, which keeps the result equal everywhere. Salts in use are 1 for the
    // tile variant, 2 for the ground texture, 3 to 5 for the grain, and 10 to 12 and 20 to 22 for
    // the trees; a new use needs its own salt to be independent of these.
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// A row-by-row pixel buffer that starts out black. Drawing goes through Set, which clips, so
// shapes may run over the edges.
class Canvas {
public:
    Canvas(std::int32_t width, std::int32_t height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            pixels_[Index(x, y)] = c;
        }
    }
    // Unlike Set, this does not check the position; the caller must stay inside the canvas.
    Rgb Get(int x, int y) const { return pixels_[Index(x, y)]; }

    void FillRect(int left, int top, int width, int height, Rgb c) {
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                Set(x, y, c);
            }
        }
    }

    // Both ends of the loops are included, so a radius of 4 gives a disc 9 pixels across.
    void FillCircle(int cx, int cy, int radius, Rgb c) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    Set(x, y, c);
                }
            }
        }
    }

    // A line of the given thickness: every pixel whose centre lies within half of it of the
    // segment. Integer arithmetic only, so that the scene comes out the same everywhere.
    void ThickLine(int x0, int y0, int x1, int y1, int thickness, Rgb c) {
        const std::int64_t dx = x1 - x0;
        const std::int64_t dy = y1 - y0;
        // The squared length stays squared throughout: no root is taken, so there is no rounding
        // to differ between machines.
        const std::int64_t length2 = dx * dx + dy * dy;
        const std::int64_t t2 = std::int64_t{thickness} * thickness;  // (2 * half)^2
        // Half the thickness rounded up past the edge, so that the scanned box holds the round
        // ends: thickness 9 reaches 4.5 pixels and scans 5.
        const int reach = thickness / 2 + 1;
        for (int y = std::min(y0, y1) - reach; y <= std::max(y0, y1) + reach; ++y) {
            for (int x = std::min(x0, x1) - reach; x <= std::max(x0, x1) + reach; ++x) {
                const std::int64_t px = x - x0;
                const std::int64_t py = y - y0;
                // The projection onto the segment, scaled by its length: up to 0 the nearest point
                // is the start, from length2 on it is the end, between them it lies on the segment
                // itself.
                const std::int64_t dot = px * dx + py * dy;
                bool inside;
                if (dot <= 0 || length2 == 0) {
                    // Distance to the start point, which rounds the end of the line. Both sides
                    // are doubled before squaring so that an odd thickness needs no half: for 9, 4
                    // * d^2 <= 81 means d <= 4.5. A segment of no length becomes a dot.
                    inside = 4 * (px * px + py * py) <= t2;
                } else if (dot >= length2) {
                    const std::int64_t qx = x - x1;
                    const std::int64_t qy = y - y1;
                    inside = 4 * (qx * qx + qy * qy) <= t2;
                } else {
                    // The distance to the line is |cross| / length; multiplying by length2 avoids
                    // the division. For (150,104) to (152,160) at thickness 8, pixel (155,132) has
                    // cross 5 * 56 - 28 * 2 = 224, and 4 * 224^2 = 200704 <= 64 * 3140 = 200960,
                    // so it is just inside. Its right neighbour has cross 280 and falls outside.
                    const std::int64_t cross = px * dy - py * dx;
                    inside = 4 * cross * cross <= t2 * length2;
                }
                if (inside) {
                    Set(x, y, c);
                }
            }
        }
    }

    // Clamping waits until here, so that a channel pushed out of range by one step can still be
    // brought back by a later one.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        out.reserve(pixels_.size());
        for (const Rgb& c : pixels_) {
            out.push_back(PackColor(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255),
                                    std::clamp(c.b, 0, 255)));
        }
        return out;
    }

private:
    std::size_t Index(int x, int y) const {
        // Widened before multiplying, so the product is formed in size_t and not in int.
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    std::int32_t width_;
    std::int32_t height_;
    std::vector<Rgb> pixels_;
};

Rgb Shade(Rgb c, int delta) {
    return {c.r + delta, c.g + delta, c.b + delta};
}

enum class Terrain { Grass, Forest, Water, Sand, Stone };

// The whole tile takes the terrain found at its centre, so the borders between terrains follow the
// tile grid. The tests run in order and the first match wins.
Terrain TerrainOfTile(int column, int row) {
    const int cx = column * kTile + kTile / 2;
    const int cy = row * kTile + kTile / 2;
    // Whether the tile's centre lies within radius of (x, y).
    auto near = [&](int x, int y, int radius) {
        return (cx - x) * (cx - x) + (cy - y) * (cy - y) < radius * radius;
    };
    // Water must be tested before sand: the sand circle has the same centre and contains this one,
    // so only the ring between radius 48 and 66 is left as beach.
    if (near(245, 178, 48)) {
        return Terrain::Water;
    }
    if (near(245, 178, 66)) {
        return Terrain::Sand;
    }
    // Two woods. The small one takes in four tiles, those centred at (130,190), (110,190),
    // (150,190) and (130,210).
    if (near(35, 38, 42) || near(130, 195, 22)) {
        return Terrain::Forest;
    }
    if (near(268, 28, 50)) {
        return Terrain::Stone;
    }
    return Terrain::Grass;
}

void DrawTile(Canvas& canvas, int column, int row) {
    const int left = column * kTile;
    const int top = row * kTile;
    const Terrain terrain = TerrainOfTile(column, row);
    // 0, 1 or 2 for the whole tile; it varies the shade of grass and stone and the place of the
    // crack.
    const int variant = static_cast<int>(Hash(column, row, 1) % 3);
    for (int y = top; y < top + kTile; ++y) {
        for (int x = left; x < left + kTile; ++x) {
            // Hashed from scene coordinates, not from the position in the tile, so the texture
            // does not repeat from tile to tile.
            const std::uint32_t h = Hash(x, y, 2);
            Rgb c{};
            switch (terrain) {
                case Terrain::Grass:
                    c = {86 + 6 * variant, 160 - 4 * variant, 70};
                    if (h % 11 == 0) {
                        c = {60, 128, 52};  // a tuft
                    }
                    break;
                case Terrain::Forest:
                    c = {64, 122, 58};
                    break;
                case Terrain::Water:
                    c = {52, 104, 190};
                    // Crests come every 7 rows and step up by one row for each 5 columns, three
                    // steps to a cycle: row 7 for x 0 to 4, row 6 for 5 to 9, row 5 for 10 to 14.
                    // Scene coordinates let them run on across tile borders.
                    if ((y + (x / 5) % 3) % 7 == 0) {
                        c = {120, 170, 230};  // a wave crest
                    }
                    break;
                case Terrain::Sand:
                    c = {222, 200, 140};
                    if (h % 13 == 0) {
                        c = {190, 166, 110};
                    }
                    break;
                case Terrain::Stone:
                    c = {132 + 8 * variant, 132 + 8 * variant, 140};
                    // The crack moves one column right every two rows. Variant 2 starts in column
                    // 10 and reaches column 19, the tile's last, at the bottom. The hash leaves
                    // out about a third of its pixels.
                    if ((x - left) == (y - top) / 2 + 4 + variant * 3 && h % 3 != 0) {
                        c = {92, 92, 100};  // a crack
                    }
                    break;
            }
            // The tile grid shows as a slightly darker last row and column.
            if (x == left + kTile - 1 || y == top + kTile - 1) {
                c = Shade(c, -18);
            }
            canvas.Set(x, y, c);
        }
    }
    // Trees come after the tile's ground, which would otherwise paint over them.
    if (terrain == Terrain::Forest) {
        for (int i = 0; i < 3; ++i) {
            // The offsets keep each tree within its own tile: tx is 4 to 15 and ty 4 to 13, so the
            // crown of radius 4 covers columns 0 to 19 and the trunk ends by row 19. With wider
            // ranges, a tile drawn later would cut off part of the tree.
            const int tx = left + 4 + static_cast<int>(Hash(column, row, 10 + i) % 12);
            const int ty = top + 4 + static_cast<int>(Hash(column, row, 20 + i) % 10);
            canvas.FillRect(tx - 1, ty + 3, 2, 4, {96, 64, 36});
            canvas.FillCircle(tx, ty, 4, {30 + 10 * i, 92, 40});
            canvas.Set(tx - 1, ty - 2, {90, 150, 80});
        }
    }
}

void DrawPath(Canvas& canvas) {
    // The first point lies left of the scene, so the path runs off the edge; the last lies just
    // below the castle gate.
    const int points[][2] = {{-4, 124},  {50, 112}, {100, 134}, {150, 104},
                             {196, 110}, {232, 78}, {266, 62}};
    const int count = static_cast<int>(sizeof points / sizeof points[0]);
    // The whole dark border is laid before the light surface. Drawing both for one segment at a
    // time would put the next segment's border across the finished surface at each bend.
    for (int pass = 0; pass < 2; ++pass) {
        const int thickness = pass == 0 ? 9 : 6;
        const Rgb color = pass == 0 ? Rgb{120, 88, 50} : Rgb{176, 136, 86};
        for (int i = 0; i + 1 < count; ++i) {
            canvas.ThickLine(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1],
                             thickness, color);
        }
    }
    // A branch down to the well.
    canvas.ThickLine(150, 104, 152, 160, 8, {120, 88, 50});
    // The lower end runs under the rim of the well, which DrawScene draws later.
    canvas.ThickLine(150, 104, 152, 160, 5, {176, 136, 86});
}

// Parts are painted back to front: the towers cover the ends of the wall and the last battlement,
// which sticks out one pixel past the wall.
void DrawCastle(Canvas& canvas, int left, int top) {
    const Rgb wall{168, 164, 156};
    canvas.FillRect(left, top + 8, 40, 28, wall);
    for (int i = 0; i < 5; ++i) {
        canvas.FillRect(left + i * 9, top + 4, 5, 4, wall);  // battlements
    }
    canvas.FillRect(left - 4, top, 10, 36, Shade(wall, -48));  // towers
    canvas.FillRect(left + 34, top, 10, 36, Shade(wall, -48));
    canvas.FillRect(left - 4, top - 6, 10, 6, {150, 40, 40});
    canvas.FillRect(left + 34, top - 6, 10, 6, {150, 40, 40});
    canvas.FillRect(left + 15, top + 22, 10, 14, {70, 46, 30});  // gate
    canvas.FillRect(left + 8, top + 14, 3, 4, {40, 40, 50});     // windows
    canvas.FillRect(left + 29, top + 14, 3, 4, {40, 40, 50});
    // The pole ends at row top + 3, right above the middle battlement, which starts at top + 4.
    canvas.FillRect(left + 19, top - 10, 1, 14, {60, 50, 40});  // flag pole and flag
    canvas.FillRect(left + 20, top - 10, 7, 5, {230, 200, 40});
}

void DrawHouse(Canvas& canvas, int left, int top) {
    // Each row is two pixels wider than the one above, from 2 to 20, so that the last row is as
    // wide as the walls below and starts in the same column.
    for (int i = 0; i < 10; ++i) {
        canvas.FillRect(left + 10 - i, top + i, 2 * i + 2, 1, {180, 60, 48});  // roof
    }
    canvas.FillRect(left + 1, top + 10, 20, 14, {236, 222, 190});
    canvas.FillRect(left + 8, top + 16, 6, 8, {110, 70, 40});
    canvas.FillRect(left + 3, top + 13, 4, 4, {90, 150, 210});
    canvas.FillRect(left + 15, top + 13, 4, 4, {90, 150, 210});
    canvas.FillRect(left + 15, top - 2, 3, 6, {100, 90, 90});  // chimney
}

void DrawWell(Canvas& canvas, int cx, int cy) {
    canvas.FillCircle(cx, cy, 8, {120, 118, 114});
    // The water goes over the larger stone disc and leaves a ring of it as the rim.
    canvas.FillCircle(cx, cy, 5, {30, 60, 120});
    canvas.FillRect(cx - 9, cy - 12, 2, 10, {96, 64, 36});
    canvas.FillRect(cx + 8, cy - 12, 2, 10, {96, 64, 36});
    canvas.FillRect(cx - 10, cy - 14, 21, 3, {150, 50, 40});
}

void DrawTower(Canvas& canvas, int left, int top) {
    canvas.FillRect(left, top, 12, 30, {200, 190, 170});
    canvas.FillRect(left - 2, top - 4, 16, 4, {120, 110, 100});
    canvas.FillRect(left + 4, top + 8, 4, 6, {40, 40, 50});
    canvas.FillRect(left + 4, top + 22, 4, 8, {80, 50, 30});
}

void DrawBoat(Canvas& canvas, int left, int top) {
    // The hull loses a pixel at each end per row, going 18, 16, 14, 12.
    for (int i = 0; i < 4; ++i) {
        canvas.FillRect(left + i, top + 8 + i, 18 - 2 * i, 1, {110, 70, 40});
    }
    canvas.FillRect(left + 8, top, 1, 8, {70, 50, 30});
    for (int i = 0; i < 6; ++i) {
        canvas.FillRect(left + 9, top + i, 6 - i, 1, {240, 240, 230});
    }
}

// A 5 x 5 pixel font for the map's labels.
struct Glyph {
    // In the rows below, '#' is an inked pixel; each row must be five characters long, since
    // DrawLabel reads exactly five.
    char letter;
    const char* rows[5];
};

// Holds just the letters that the labels in DrawScene use. A character not found here leaves a
// blank cell, so a label with a new letter needs a glyph too.
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#####", "#...#", "#...#"}},
    {'E', {"#####", "#....", "####.", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "###..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {'P', {"####.", "#...#", "####.", "#....", "#...."}},
    {'S', {".####", "#....", ".###.", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
};

// Draws text on a parchment label whose top-left corner is (left, top).
void DrawLabel(Canvas& canvas, int left, int top, const std::string& text) {
    // Each letter takes 6 columns, 5 for the glyph and 1 for the gap. With a margin of 2 on the
    // left, the 3 extra columns leave 2 free on the right: "TWINSEAM" makes 8 * 6 + 3 = 51.
    const int width = static_cast<int>(text.size()) * 6 + 3;
    canvas.FillRect(left, top, width, 9, {244, 232, 200});
    // These two strips form a shadow outside the label, which therefore takes one more column and
    // row than its parchment.
    canvas.FillRect(left, top + 9, width, 1, {150, 130, 100});
    canvas.FillRect(left + width, top + 1, 1, 9, {150, 130, 100});
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.letter != text[i]) {
                continue;
            }
            for (int gy = 0; gy < 5; ++gy) {
                for (int gx = 0; gx < 5; ++gx) {
                    if (glyph.rows[gy][gx] == '#') {
                        canvas.Set(left + 2 + static_cast<int>(i) * 6 + gx, top + 2 + gy,
                                   {40, 32, 28});
                    }
                }
            }
        }
    }
}

// A faint grain over everything, as a lossy capture would leave, so that no two parts of the
// map look alike.
void AddGrain(Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgb c = canvas.Get(x, y);
            auto grain = [&](std::uint32_t salt) {
                // The remainder 0 to 8 becomes -4 to 4. Each channel has its own salt, so the
                // grain shifts the colour as well as the brightness.
                return static_cast<int>(Hash(x, y, salt) % 9) - 4;
            };
            canvas.Set(x, y, {c.r + grain(3), c.g + grain(4), c.b + grain(5)});
        }
    }
}

// Later calls paint over earlier ones: ground, then path, then buildings, then labels.
Canvas DrawScene() {
    Canvas canvas(kSceneWidth, kSceneHeight);
    for (int row = 0; row * kTile < kSceneHeight; ++row) {
        for (int column = 0; column * kTile < kSceneWidth; ++column) {
            DrawTile(canvas, column, row);
        }
    }
    DrawPath(canvas);
    DrawCastle(canvas, 248, 26);
    DrawTower(canvas, 176, 70);
    DrawHouse(canvas, 60, 140);
    DrawWell(canvas, 152, 170);
    DrawBoat(canvas, 228, 176);
    DrawLabel(canvas, 96, 40, "TWINSEAM");
    DrawLabel(canvas, 250, 68, "KEEP");
    DrawLabel(canvas, 56, 170, "INN");
    DrawLabel(canvas, 140, 186, "WELL");
    DrawLabel(canvas, 232, 198, "LAKE");
    DrawLabel(canvas, 20, 86, "WEST");
    // Must come last, so that flat areas such as walls and labels get grain as well.
    AddGrain(canvas);
    return canvas;
}

// Pixels run row by row from the top with no padding, width * height in all; Cut and the
// comparison in main rely on this.
struct Sample {
    std::int32_t width;
    std::int32_t height;
    std::vector<COLORREF> pixels;
};

// The rectangle must lie wholly inside the scene; nothing here checks it.
Sample Cut(const Sample& scene, std::int32_t left, std::int32_t top, std::int32_t width,
           std::int32_t height) {
    Sample part{width, height, {}};
    part.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = top; y < top + height; ++y) {
        const COLORREF* row = scene.pixels.data() + static_cast<std::size_t>(y) * scene.width;
        part.pixels.insert(part.pixels.end(), row + left, row + left + width);
    }
    return part;
}

bool WriteImage(const std::string& path, const Sample& image) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        std::fprintf(stderr, "make_samples: cannot create %s\n", path.c_str());
        return false;
    }
    const bool written = WriteBmp24(fp, image.width, image.height, image.pixels.data());
    // The file is closed whether or not the writing worked, and closing counts as part of it,
    // because buffered data may fail to reach the disk only then.
    if (std::fclose(fp) != 0 || !written) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Searches picture 2 against picture 1 with the default settings and, when the only hit is
// expected, returns their composite with the default rendering in joined.
bool JoinsOnlyAt(const Sample& picture1, const Sample& picture2, MatchHit expected,
                 Sample& joined) {
    CMatchEngine engine;
    // The engine borrows both pictures for the search and gives them back below.
    engine.m_pPixels1 = const_cast<COLORREF*>(picture1.pixels.data());
    engine.m_nWidth1 = picture1.width;
    engine.m_nHeight1 = picture1.height;
    engine.m_pPixels2 = const_cast<COLORREF*>(picture2.pixels.data());
    engine.m_nWidth2 = picture2.width;
    engine.m_nHeight2 = picture2.height;
    SilentHost host;
    engine.Search(host);
    // The count is tested first, so the first hit is read only if there is one. Further hits count
    // as failure even when the expected one is among them.
    const bool unique = engine.m_nHitCount == 1 && engine.m_pHits[0] == expected;
    // A failed search is reported without returning, so that the borrowed pointers are still
    // cleared at the end.
    if (!unique) {
        std::fprintf(stderr, "make_samples: %d hits, the first at %d,%d; expected only %d,%d\n",
                     engine.m_nHitCount, engine.m_nHitCount > 0 ? engine.m_pHits[0].x : 0,
                     engine.m_nHitCount > 0 ? engine.m_pHits[0].y : 0, expected.x, expected.y);
    }
    // The layout uses the expected offset, not the one found; when the two differ, the function
    // returns false whatever the composite holds.
    const CompositeLayout layout(picture1.width, picture1.height, picture2.width, picture2.height,
                                 expected.x, expected.y, 0);
    joined = {layout.width, layout.height, {}};
    const bool built = BuildComposite(picture1.pixels.data(), picture1.width, picture1.height,
                                      picture2.pixels.data(), picture2.width, picture2.height,
                                      layout, PackColor(255, 255, 255), 1, 0, 0, joined.pixels);
    engine.m_pPixels1 = nullptr;
    engine.m_pPixels2 = nullptr;
    return unique && built;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_samples OUTDIR\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];

    // All three parts are cut from these finished pixels, grain included, so overlapping areas
    // agree exactly.
    const Sample scene{kSceneWidth, kSceneHeight, DrawScene().Pixels()};
    // Part 1 is the top left, part 2 the top right overlapping it by 60 columns, part 3 the
    // whole width below them overlapping both by 40 rows. Parts 1 and 2 share their rows, so
    // that their composite has no uncovered corner that part 3 would have to match.
    const Sample part1 = Cut(scene, 0, 0, 180, 140);
    const Sample part2 = Cut(scene, 120, 0, 180, 140);
    const Sample part3 = Cut(scene, 0, 100, 300, 120);

    Sample top;
    Sample whole;
    // The offsets repeat the corners of the cuts above and must change with them. The first call
    // fills top, 300 x 140, before the second one reads it; part 3 at row 100 then brings whole to
    // 100 + 120 = 220 rows, the scene's height. Nothing is written unless this holds.
    if (!JoinsOnlyAt(part1, part2, {120, 0}, top) || !JoinsOnlyAt(top, part3, {0, 100}, whole) ||
        whole.pixels != scene.pixels) {
        std::fputs("make_samples: the parts do not join back into the scene\n", stderr);
        return 1;
    }

    // Writing stops at the first failure; files finished before it stay in the folder.
    const bool ok = WriteImage(folder + "/scene.bmp", scene) &&
                    WriteImage(folder + "/scene-part1.bmp", part1) &&
                    WriteImage(folder + "/scene-part2.bmp", part2) &&
                    WriteImage(folder + "/scene-part3.bmp", part3);
    return ok ? 0 : 1;
}
