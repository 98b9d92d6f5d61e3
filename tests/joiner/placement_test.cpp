// Placing pictures given in any order: cuts of a scene come back together pixel for pixel,
// and a picture that fits nowhere or only ambiguously stops the run and is named.
#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/picture_fixtures.h"
#include "joiner/placement.h"

namespace {

using twinseam_test::Crop;
using twinseam_test::MakePicture;
using twinseam_test::PixelAt;
using twinseam_test::SetPixel;

// Synthetic pages of text are drawn from seeds, cut into overlapping crops and handed to
// PlacePictures, whose positions, evidence and failures are then checked. In the first suite the
// result also goes through DrawComposite, and the picture drawn must equal the page. The
// differential suite has no fixed expected positions: it runs the same pieces through an
// exhaustive and a normal search and compares the two results. The last suite tests DrawComposite
// alone on two one-row pictures. Views only point into the pixel buffers of the pieces, so the
// pieces must stay alive and unresized while their views are in use.
constexpr COLORREF kPaper = PackColor(255, 255, 255);

// A page of text: lines of words of grey ink on white, with wide empty margins and gaps.
Picture MakePage(std::int32_t w, std::int32_t h, unsigned seed) {
    // The page starts as bare paper and ink is added pixel by pixel. The draws from rng run in a
    // fixed sequence, so adding, removing or reordering one changes everything drawn after it, and
    // with it the scenes the tests rely on.
    Picture p = MakePicture(w, h, kPaper);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> wordLength(3, 14);
    std::uniform_int_distribution<int> shade(0, 160);
    std::uniform_int_distribution<int> roll(0, 9);
    // Lines are 7 rows high at a pitch of 11, which leaves 4 blank rows between neighbours. The
    // first line needs rows 6 to 12 and the condition demands one more row below it, so a page of
    // 13 rows or fewer stays blank.
    for (std::int32_t top = 6; top + 7 < h; top += 11) {
        if (roll(rng) == 0) {
            continue;  // a blank line
        }
        // Words keep 8 columns clear at both sides: the last word is cut short to end at w - 8.
        // The step is len + 3, so neighbouring words stand 3 blank columns apart.
        for (std::int32_t x = 8; x < w - 8;) {
            const std::int32_t len = std::min(wordLength(rng), w - 8 - x);
            for (std::int32_t u = x; u < x + len; ++u) {
                for (std::int32_t v = top; v < top + 7; ++v) {
                    // Rolls 0 to 3 out of 0 to 9 put down ink, so about 4 pixels in 10 of a word
                    // are inked, in random shades. This gives each word detail that is unlikely to
                    // recur elsewhere.
                    if (roll(rng) < 4) {
                        const int g = shade(rng);
                        // With shades up to 160 the last component reaches at most 180, so it
                        // stays within a byte and ink can never equal the white paper.
                        SetPixel(p, u, v, PackColor(g, g, g + 20));
                    }
                }
            }
            x += len + 3;
        }
    }
    return p;
}

// A rectangle of the scene in pixels: x and y are its left and top, w and h its size.
struct Cut {
    std::int32_t x, y, w, h;
};

// The cuts must cover the whole scene between them, because the test expects the composite to have
// the scene's size with no pixel left uncovered. inOrder is passed on to the rules and also keeps
// the test from shuffling the pieces.
struct PlacementCase {
    const char* name;
    std::int32_t sceneW, sceneH;
    std::vector<Cut> cuts;
    bool inOrder;
};

// GoogleTest finds this overload through the argument's type and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

// Neighbouring cuts share h - step rows. With h 100, step 40 and count 5 the tops are 0, 40, 80,
// 120 and 160, so the overlap is 60 rows and the last cut ends at row 260, the height of that
// scene.
std::vector<Cut> Scroll(std::int32_t w, std::int32_t h, std::int32_t step, int count) {
    std::vector<Cut> cuts;
    for (int i = 0; i < count; ++i) {
        cuts.push_back({0, i * step, w, h});
    }
    return cuts;
}

// Tiles are listed row by row, left to right. For 80 x 70 tiles at steps of 60 and 50, three
// columns end at 2 * 60 + 80 = 200 and three rows at 2 * 50 + 70 = 170, with overlaps of 20 pixels
// both ways.
std::vector<Cut> Grid(std::int32_t w, std::int32_t h, std::int32_t stepX, std::int32_t stepY,
                      int columns, int rows) {
    std::vector<Cut> cuts;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            cuts.push_back({c * stepX, r * stepY, w, h});
        }
    }
    return cuts;
}

// The scene sizes follow from the cuts: changing a step, a size or a count here means changing the
// scene's width or height to match, or the comparison of sizes fails.
const PlacementCase kCases[] = {
    {"a page scrolled with a large overlap", 120, 260, Scroll(120, 100, 40, 5), false},
    {"a page scrolled with a small overlap", 120, 260, Scroll(120, 100, 80, 3), false},
    {"captures of different heights",
     150,
     240,
     {{0, 0, 150, 90}, {0, 70, 150, 60}, {0, 110, 150, 130}, {0, 60, 150, 40}},
     false},
    {"a 3 x 3 grid of tiles", 200, 170, Grid(80, 70, 60, 50, 3, 3), false},
    {"a tile inside another",
     160,
     160,
     {{0, 0, 160, 100}, {20, 30, 50, 40}, {0, 70, 160, 90}},
     false},
    {"a scrolled page joined in the order given", 120, 250, Scroll(120, 100, 50, 4), true},
    // The second tile meets the first at a corner only; the composite's empty corners are
    // where the third and fourth tiles must go.
    {"a grid joined in the order given",
     180,
     150,
     {{0, 0, 110, 90}, {70, 60, 110, 90}, {70, 0, 110, 90}, {0, 60, 110, 90}},
     true},
};

// On return order[i] is the index of the cut that piece i shows, which lets the caller translate a
// piece back to its true position. Seed 0 keeps the order of the cuts; another seed gives a
// repeatable shuffle.
std::vector<Picture> CutAndShuffle(const Picture& scene, const std::vector<Cut>& cuts,
                                   std::vector<std::size_t>& order, unsigned seed) {
    order.resize(cuts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (seed != 0) {
        std::mt19937 rng(seed);
        std::shuffle(order.begin(), order.end(), rng);
    }
    std::vector<Picture> pieces;
    for (std::size_t k : order) {
        pieces.push_back(Crop(scene, cuts[k].x, cuts[k].y, cuts[k].w, cuts[k].h));
    }
    return pieces;
}

// The views hold bare pointers to the pixels of the pieces. The null in the last place means that
// the picture has no cover mask, so its pixels all count as covered.
std::vector<PictureView> Views(const std::vector<Picture>& pieces) {
    std::vector<PictureView> views;
    for (const Picture& p : pieces) {
        views.push_back({p.pixels.data(), p.width, p.height, nullptr});
    }
    return views;
}

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, ShuffledCutsGiveBackTheScene) {
    const PlacementCase& c = GetParam();
    const Picture scene = MakePage(c.sceneW, c.sceneH, 11);
    for (unsigned seed : {0u, 3u, 8u}) {
        // A case joined in order is run once, with seed 0: its cuts are listed in an order that
        // can be joined step by step, and a shuffle would not keep that.
        if (c.inOrder && seed != 0) {
            continue;
        }
        std::vector<std::size_t> order;
        const std::vector<Picture> pieces = CutAndShuffle(scene, c.cuts, order, seed);
        const std::vector<PictureView> views = Views(pieces);
        PlacementRules rules;
        rules.inOrder = c.inOrder;
        const PlacementResult result = PlacePictures(views, rules);
        // The streamed text, with its access to failures[0], is evaluated only when the assertion
        // fails.
        ASSERT_TRUE(result.ok()) << "seed " << seed << ": picture " << result.failures[0].piece
                                 << " was not placed";
        ASSERT_EQ(result.placed.size(), pieces.size());

        DrawnComposite drawn;
        ASSERT_TRUE(DrawComposite(views, result.placed, DrawRules(), true, drawn));
        // The sizes are asserted before the pixels are compared, so that a mismatch in size is
        // reported as such and not just as unequal pixel vectors.
        ASSERT_EQ(drawn.width, scene.width) << "seed " << seed;
        ASSERT_EQ(drawn.height, scene.height) << "seed " << seed;
        EXPECT_TRUE(drawn.pixels == scene.pixels) << "seed " << seed;
        // Equal pixels alone could not tell white paper drawn from a piece from white that
        // happened to be background. The count of covered pixels settles that: it must be the full
        // area of the scene.
        EXPECT_EQ(std::count(drawn.cover.begin(), drawn.cover.end(), 1),
                  std::int64_t{scene.width} * scene.height);
        // Positions are relative to a frame of the placement's own, and originX and originY shift
        // them into the composite. As the cuts reach the scene's left and top edges, composite and
        // scene coordinates agree, and each piece must land where order says it was cut.
        for (const Placement& p : result.placed) {
            EXPECT_EQ(p.x + drawn.originX, c.cuts[order[p.piece]].x);
            EXPECT_EQ(p.y + drawn.originY, c.cuts[order[p.piece]].y);
            // The first picture placed had nothing to be matched against, so its evidence is not
            // judged. The later ones must beat their best rival clearly.
            if (&p != &result.placed[0]) {
                EXPECT_TRUE(ClearlyStronger(p.evidence, p.runnerUp))
                    << p.evidence << " against " << p.runnerUp;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, PlacementTest, ::testing::ValuesIn(kCases));

TEST(PlacementFailureTest, NamesThePictureThatFitsNowhereOrOnlyAmbiguously) {
    const Picture scene = MakePage(120, 200, 5);
    std::mt19937 rng(99);
    // Page pixels are white or have two equal components and a third 20 higher. Neither colour of
    // the stranger has that form, so no pixel of it can agree with the page.
    const Picture stranger =
        twinseam_test::RandomPicture(60, 60, {PackColor(200, 0, 0), PackColor(0, 200, 0)}, rng);
    const Picture blank = MakePicture(120, 30, kPaper);
    for (bool inOrder : {false, true}) {
        // Pieces 0 and 2 are crops of the page sharing rows 80 to 119. The stranger is piece 1 and
        // the blank strip piece 3, and the failures below are checked by these indices.
        const std::vector<Picture> pieces = {Crop(scene, 0, 0, 120, 120), stranger,
                                             Crop(scene, 0, 80, 120, 120), blank};
        PlacementRules rules;
        rules.inOrder = inOrder;
        const PlacementResult result = PlacePictures(Views(pieces), rules);
        ASSERT_FALSE(result.ok());
        // The run stops at piece 1, so the blank strip is not reported here although it would not
        // fit either.
        if (inOrder) {
            // Joining in order stops at the first picture that does not join.
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].piece, 1u);
            EXPECT_EQ(result.failures[0].verdict, Verdict::NoHit);
            continue;
        }
        // The failures are expected in the order of the pieces, 1 before 3, and with different
        // verdicts: one has no place that agrees, the other has places that prove nothing.
        ASSERT_EQ(result.failures.size(), 2u);
        EXPECT_EQ(result.failures[0].piece, 1u);
        EXPECT_EQ(result.failures[0].verdict, Verdict::NoHit);
        EXPECT_TRUE(result.failures[0].candidates.empty());
        // The blank strip agrees with the page's margins here and there, proving nothing.
        EXPECT_EQ(result.failures[1].piece, 3u);
        EXPECT_EQ(result.failures[1].verdict, Verdict::NoDetail);
        EXPECT_FALSE(result.failures[1].candidates.empty());
        EXPECT_EQ(result.placed.size(), 2u) << "the two crops of the page still join";
    }
}

// A blank page cut with overlaps of 40 rows: every offset fits, and none proves anything.
TEST(PlacementFailureTest, AnOverlapOfFlatRowsIsRefused) {
    // A page of 12 rows is too short for even one line of text, so this tile is plain paper,
    // whatever the seed.
    const Picture tile = MakePage(90, 12, 4);
    Picture pattern = MakePicture(90, 120, 0);
    for (std::int32_t y = 0; y < pattern.height; ++y) {
        for (std::int32_t x = 0; x < pattern.width; ++x) {
            // The tile is repeated every 12 rows, which makes the whole pattern as flat as the
            // tile. The zero fill of the pattern is fully overwritten.
            SetPixel(pattern, x, y, PixelAt(tile, x, y % 12));
        }
    }
    // The crops show rows 0 to 59 and 20 to 79, so the true offset is 20 rows, but nothing in the
    // pixels sets it apart from other offsets.
    const std::vector<Picture> pieces = {Crop(pattern, 0, 0, 90, 60), Crop(pattern, 0, 20, 90, 60)};
    const PlacementResult result = PlacePictures(Views(pieces), PlacementRules());
    // One picture starts the composite and is placed; only the other can be refused. Two or more
    // candidates must be kept, as several offsets agree equally well.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].verdict, Verdict::NoDetail);
    EXPECT_GE(result.failures[0].candidates.size(), 2u);
}

// The placement that searches only pairs sharing blocks of detail, against the one that
// searches every pair and every picture against the whole composite, on generated cuts.
enum class Layout { Scroll, Grid, Uneven };
// The enumerators index the text tables in PrintTo, so both must change together. Stranger, Blank
// and Duplicate add one more piece, while Periodic and NearCopy alter the scene before it is cut.
enum class Extra { None, Stranger, Blank, Duplicate, Periodic, NearCopy };

// count is the number of cuts. Some extras insert a further picture, so a case of 4 may hand 5
// pieces to the placement.
struct DifferentialCase {
    Layout layout;
    int count;
    bool inOrder;
    Extra extra;
    unsigned seed;
};

void PrintTo(const DifferentialCase& c, std::ostream* os) {
    // Both tables are indexed by the enumerators' values and must keep their order; the empty
    // string stands for Extra::None.
    static const char* const kLayouts[] = {"scroll", "grid", "uneven"};
    static const char* const kExtras[] = {"",
                                          " and a stranger",
                                          " and a blank",
                                          " and a duplicate",
                                          " over a periodic stretch",
                                          " over a band copied with one pixel changed"};
    *os << c.count << " pieces, " << kLayouts[static_cast<int>(c.layout)]
        << (c.inOrder ? " in order" : " shuffled") << kExtras[static_cast<int>(c.extra)]
        << ", seed " << c.seed;
}

// Three layouts, with five extras in both orders and the copied band in order only, at two counts,
// make 3 * 11 * 2 = 66 cases.
std::vector<DifferentialCase> DifferentialCases() {
    std::vector<DifferentialCase> cases;
    unsigned seed = 1;
    for (Layout layout : {Layout::Scroll, Layout::Grid, Layout::Uneven}) {
        for (Extra extra : {Extra::None, Extra::Stranger, Extra::Blank, Extra::Duplicate,
                            Extra::Periodic, Extra::NearCopy}) {
            for (bool inOrder : {false, true}) {
                // Shuffled, a rival onto the copied band can lie where no searched pair sees
                // it, and the runner-up come out weaker than searching every pair finds; in
                // order, the band sends the steps searched ahead the wrong way.
                if (extra == Extra::NearCopy && !inOrder) {
                    continue;
                }
                for (int count : {4, 9}) {
                    // The seed advances only when a case is added. Inserting or dropping a case
                    // therefore gives the ones after it other seeds, and so other scenes.
                    cases.push_back({layout, count, inOrder, extra, seed++});
                }
            }
        }
    }
    return cases;
}

// The scene and its cuts, in the order they are given.
struct Generated {
    Picture scene;
    std::vector<Picture> pieces;
};

// The steps depend on each other: the cuts are laid out first because they set the size of the
// scene, the scene is altered next, and only then are the pieces cropped, so that they show the
// alteration. Layout, shuffle and inserted pictures draw from one generator, while the page has a
// seed of its own derived from the case's.
Generated Generate(const DifferentialCase& c) {
    std::mt19937 rng(c.seed);
    std::vector<Cut> cuts;
    std::int32_t width = 160, height = 0;
    if (c.layout == Layout::Grid) {
        // The rows are rounded up: 4 tiles give 2 columns and (4 + 1) / 2 = 2 rows, 9 tiles give 3
        // columns and (9 + 2) / 3 = 3 rows.
        const int columns = c.count <= 4 ? 2 : 3;
        const int rows = (c.count + columns - 1) / columns;
        // Tiles are 100 x 70, so steps of 55 to 80 and 35 to 55 leave overlaps of 20 to 45 columns
        // and 15 to 35 rows.
        const std::int32_t stepX = std::uniform_int_distribution<std::int32_t>(55, 80)(rng);
        const std::int32_t stepY = std::uniform_int_distribution<std::int32_t>(35, 55)(rng);
        width = 100 + (columns - 1) * stepX;
        height = 70 + (rows - 1) * stepY;
        cuts = Grid(100, 70, stepX, stepY, columns, rows);
        // This drops tiles beyond count from the last row. With counts of 4 and 9 the grid is full
        // and nothing is dropped; another count would leave part of the scene in no piece.
        cuts.resize(static_cast<std::size_t>(c.count));
    } else {
        // Neighbours always overlap: the shortest piece has 70 rows and the longest step is 60,
        // which leaves at least 10. Pieces of 90 rows share 30 to 65.
        std::uniform_int_distribution<std::int32_t> step(25, 60), tall(70, 110);
        std::int32_t top = 0;
        for (int i = 0; i < c.count; ++i) {
            const std::int32_t h = c.layout == Layout::Uneven ? tall(rng) : 90;
            cuts.push_back({0, top, width, h});
            // The maximum is needed because a later piece can end higher up than an earlier one:
            // 110 rows from 0 end at 110, while 70 rows from 25 end at 95.
            height = std::max(height, top + h);
            top += step(rng);
        }
    }
    Generated g{MakePage(width, height, c.seed * 7 + 1), {}};
    if (c.extra == Extra::Periodic) {
        // Rows that repeat every 13 over a stretch longer than a piece.
        const std::int32_t from = height / 3, to = std::min(height, from + 130);
        // The first 13 rows of the stretch stay as they are and serve as the pattern: row from +
        // 13 copies row from, row from + 14 copies row from + 1. Reading only from those rows
        // keeps the source unchanged during the loop.
        for (std::int32_t y = from + 13; y < to; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                SetPixel(g.scene, x, y, PixelAt(g.scene, x, from + (y - from) % 13));
            }
        }
    }
    if (c.extra == Extra::NearCopy) {
        // A band copied further down, but for one pixel: its blocks agree with the first
        // band's more than the pieces around it agree with each other.
        const std::int32_t from = 5, to = height / 2, rows = std::min(80, height - height / 2);
        // Rows are copied from the top down. In a low scene the two bands overlap and the later
        // rows copy rows already written: at height 105 the copy starts at row 52, and from y = 47
        // on it reads from there, so the content repeats every 47 rows.
        for (std::int32_t y = 0; y < rows; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                SetPixel(g.scene, x, to + y, PixelAt(g.scene, x, from + y));
            }
        }
        // The changed pixel lies in the middle of the copied band and has a colour the page does
        // not use, so the two bands cannot agree completely there.
        SetPixel(g.scene, width / 2, to + rows / 2, PackColor(250, 0, 250));
    }
    std::vector<std::size_t> order(cuts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!c.inOrder) {
        std::shuffle(order.begin(), order.end(), rng);
    }
    for (std::size_t k : order) {
        g.pieces.push_back(Crop(g.scene, cuts[k].x, cuts[k].y, cuts[k].w, cuts[k].h));
    }
    // This turns a random number into a place to insert. The modulus is size + 1, so the end is a
    // possible place too, and the size is read at the time of the call.
    const auto at = [&](std::size_t k) {
        return g.pieces.begin() + static_cast<std::ptrdiff_t>(k % (g.pieces.size() + 1));
    };
    if (c.extra == Extra::Stranger) {
        g.pieces.insert(at(rng()), twinseam_test::RandomPicture(
                                       50, 40, {PackColor(200, 0, 0), PackColor(0, 0, 200)}, rng));
    } else if (c.extra == Extra::Blank) {
        g.pieces.insert(at(rng()), MakePicture(width, 30, kPaper));
    } else if (c.extra == Extra::Duplicate) {
        // The duplicate is chosen and copied in a statement of its own, so the generator is asked
        // for the picture before it is asked for the place.
        const Picture copy = g.pieces[rng() % g.pieces.size()];
        g.pieces.insert(at(rng()), copy);
    }
    return g;
}

class PlacementDifferentialTest : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(PlacementDifferentialTest, PlacesAndRefusesAsSearchingEveryPairDoes) {
    // The views point into g, which therefore has to live until the end of the test.
    const Generated g = Generate(GetParam());
    const std::vector<PictureView> views = Views(g.pieces);
    PlacementRules rules;
    rules.inOrder = GetParam().inOrder;
    rules.exhaustive = true;
    // Both runs share one set of rules apart from exhaustive, so a difference between them comes
    // from the way of searching.
    const PlacementResult reference = PlacePictures(views, rules);
    rules.exhaustive = false;
    const PlacementResult fast = PlacePictures(views, rules);

    ASSERT_EQ(fast.ok(), reference.ok());
    ASSERT_EQ(fast.placed.size(), reference.placed.size());
    // Indexed by piece, with null for one the fast run did not place. That lets the results be
    // matched by piece before the order of placement is compared.
    std::vector<const Placement*> where(views.size(), nullptr);
    for (const Placement& p : fast.placed) {
        where[p.piece] = &p;
    }
    const Placement& first = reference.placed[0];
    ASSERT_NE(where[first.piece], nullptr) << "piece " << first.piece << " was not placed";
    // Each result has its own frame of coordinates, so positions may differ by a constant shift.
    // It is measured on the first picture of the reference and taken off the others: if that one
    // is at x 10 here and at x 0 there, dx is 10 throughout.
    const std::int64_t dx = where[first.piece]->x - first.x;
    const std::int64_t dy = where[first.piece]->y - first.y;
    for (std::size_t k = 0; k < reference.placed.size(); ++k) {
        const Placement& r = reference.placed[k];
        const Placement* f = where[r.piece];
        ASSERT_NE(f, nullptr) << "piece " << r.piece << " was not placed";
        EXPECT_EQ(f->x - dx, r.x) << "piece " << r.piece;
        EXPECT_EQ(f->y - dy, r.y) << "piece " << r.piece;
        EXPECT_EQ(f->evidence, r.evidence) << "piece " << r.piece;
        EXPECT_EQ(f->runnerUp, r.runnerUp) << "piece " << r.piece;
        // The pictures must also have been placed in the same sequence, not just at the same
        // places.
        EXPECT_EQ(fast.placed[k].piece, r.piece) << "step " << k;
    }
    if (GetParam().inOrder) {
        // On one thread every step is searched in its turn; on several, steps are searched
        // ahead where the blocks put the pictures before them, and must come out the same.
        rules.scan.threads = 1;
        const PlacementResult stepByStep = PlacePictures(views, rules);
        ASSERT_EQ(fast.placed.size(), stepByStep.placed.size());
        for (std::size_t k = 0; k < fast.placed.size(); ++k) {
            // No shift is allowed for here: the number of threads must not change even the frame
            // of coordinates.
            const Placement &a = fast.placed[k], &b = stepByStep.placed[k];
            EXPECT_EQ(std::tie(a.piece, a.x, a.y, a.evidence, a.runnerUp),
                      std::tie(b.piece, b.x, b.y, b.evidence, b.runnerUp))
                << "step " << k;
        }
        ASSERT_EQ(fast.failures.size(), stepByStep.failures.size());
        for (std::size_t k = 0; k < fast.failures.size(); ++k) {
            const PlacementFailure &a = fast.failures[k], &b = stepByStep.failures[k];
            EXPECT_EQ(std::tie(a.piece, a.verdict, a.runnerUp),
                      std::tie(b.piece, b.verdict, b.runnerUp));
            // Sizes are asserted before the loops, since the same index is used in both lists.
            ASSERT_EQ(a.candidates.size(), b.candidates.size());
            for (std::size_t h = 0; h < a.candidates.size(); ++h) {
                EXPECT_EQ(std::tie(a.candidates[h].hit.x, a.candidates[h].hit.y,
                                   a.candidates[h].evidence),
                          std::tie(b.candidates[h].hit.x, b.candidates[h].hit.y,
                                   b.candidates[h].evidence));
            }
        }
    }
    // Against the reference only the number of candidates is compared; their positions and
    // evidence are compared only between the two in-order runs above.
    ASSERT_EQ(fast.failures.size(), reference.failures.size());
    for (std::size_t k = 0; k < reference.failures.size(); ++k) {
        EXPECT_EQ(fast.failures[k].piece, reference.failures[k].piece);
        EXPECT_EQ(fast.failures[k].verdict, reference.failures[k].verdict)
            << "piece " << reference.failures[k].piece;
        EXPECT_EQ(fast.failures[k].candidates.size(), reference.failures[k].candidates.size())
            << "piece " << reference.failures[k].piece;
        EXPECT_EQ(fast.failures[k].runnerUp, reference.failures[k].runnerUp)
            << "piece " << reference.failures[k].piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, PlacementDifferentialTest,
                         ::testing::ValuesIn(DifferentialCases()));

// The expected composite is given by its middle row alone: the length of row is the expected
// width, and the height follows from the margin.
struct DrawCase {
    const char* name;
    DrawRules rules;
    std::vector<std::uint8_t> coverRow;  // the cover of the composite's middle row
    std::vector<COLORREF> row;           // and its pixels
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

// The three colours differ from each other and from black, so each pixel of the result shows which
// picture, or the background, it came from.
constexpr COLORREF kA = PackColor(1, 2, 3);
constexpr COLORREF kB = PackColor(4, 5, 6);
constexpr COLORREF kBg = PackColor(9, 9, 9);

// The transparent colour is set to 0 in each case, the value of the third pixel of picture A, but
// it takes effect only when transparent is true.
DrawRules Rules(std::int32_t margin, bool firstOnTop, bool transparent) {
    DrawRules r;
    r.margin = margin;
    r.background = kBg;
    r.firstPlacedOnTop = firstOnTop;
    r.transparent = transparent;
    r.transparentColor = 0;
    return r;
}

// A covers columns 0 to 3 and B columns 1 to 4, so the composite is 5 wide. Column 0 stays
// background because A is uncovered there and B does not reach it. Column 2 tells the rules apart:
// black from A on top, kB with B on top or with black transparent. A margin of 1 adds an uncovered
// column at both ends, which makes 7.
const DrawCase kDrawCases[] = {
    {"first placed on top", Rules(0, true, false), {0, 1, 1, 1, 1}, {kBg, kA, 0, kA, kB}},
    {"last placed on top", Rules(0, false, false), {0, 1, 1, 1, 1}, {kBg, kB, kB, kB, kB}},
    {"transparent black shows what lies beneath",
     Rules(0, true, true),
     {0, 1, 1, 1, 1},
     {kBg, kA, kB, kA, kB}},
    {"a margin of background",
     Rules(1, true, false),
     {0, 0, 1, 1, 1, 1, 0},
     {kBg, kBg, kA, 0, kA, kB, kBg}},
};

class DrawTest : public ::testing::TestWithParam<DrawCase> {};

// Picture A (4 x 1, its first pixel uncovered, its third black) at 0 and picture B (4 x 1) at
// 1: an uncovered pixel is never drawn, and stays uncovered with nothing beneath.
TEST_P(DrawTest, DrawsThePlacedPicturesByTheRules) {
    const DrawCase& c = GetParam();
    const std::vector<COLORREF> a = {kA, kA, 0, kA};
    const std::vector<std::uint8_t> aCover = {0, 1, 1, 1};
    const std::vector<COLORREF> b = {kB, kB, kB, kB};
    const std::vector<PictureView> views = {{a.data(), 4, 1, aCover.data()},
                                            {b.data(), 4, 1, nullptr}};
    // Picture 0 lies at (0, 0) and picture 1 at (1, 0). Their order in this list is the order of
    // placement that firstPlacedOnTop refers to.
    const std::vector<Placement> placed = {{0, 0, 0, 0, 0}, {1, 1, 0, 99, 0}};
    DrawnComposite drawn;
    ASSERT_TRUE(DrawComposite(views, placed, c.rules, true, drawn));
    ASSERT_EQ(drawn.width, static_cast<std::int32_t>(c.row.size()));
    ASSERT_EQ(drawn.height, 1 + 2 * c.rules.margin);
    // The pictures' only row comes after the rows of the top margin. With a margin of 1 and a
    // width of 7 it starts at index 7.
    const auto middle = static_cast<std::ptrdiff_t>(c.rules.margin) * drawn.width;
    EXPECT_EQ(std::vector<COLORREF>(drawn.pixels.begin() + middle,
                                    drawn.pixels.begin() + middle + drawn.width),
              c.row);
    EXPECT_EQ(std::vector<std::uint8_t>(drawn.cover.begin() + middle,
                                        drawn.cover.begin() + middle + drawn.width),
              c.coverRow);
}

INSTANTIATE_TEST_SUITE_P(Rules, DrawTest, ::testing::ValuesIn(kDrawCases));

}  // namespace
