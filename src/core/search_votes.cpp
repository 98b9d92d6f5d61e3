// The offsets at which pairs of pixels that are not wild agree, found by sorting on colour.
#include "core/search_votes.h"

#include <algorithm>

namespace search {

namespace {

// Pixels of each picture that the estimate of the pairs of equal colour samples.
constexpr Index kSamplePixels = 4096;
// Bits of the colour that each pass of the sort takes.
constexpr int kDigitBits = 16;

// A pixel that is not wild: its colour, and where it lies in its picture.
struct Tame {
    COLORREF colour;
    std::int32_t u;
    std::int32_t v;
};

// Calls visit(colour, u, v) for every step-th pixel of the runs, from the first.
template <class Visit>
void ForPixels(const PixelView& pic, const ColourRuns& runs, Index top, Index step, Visit visit) {
    Index skip = 0;  // pixels to pass before the next visited one
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
    for (Index j = 0; j < rows; ++j) {
        const COLORREF* row = pic.pixels + (top + j) * pic.stride;
        for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
            Index u = r->first + skip;
            for (; u < r->end; u += step) {
                visit(row[u], u, top + j);
            }
            skip = u - r->end;
        }
    }
}

// Sorts by colour, a digit at a time from the lowest; a sample, at once.
void SortByColour(std::vector<Tame>& items) {
    if (items.size() <= static_cast<std::size_t>(kSamplePixels) * 4) {
        std::sort(items.begin(), items.end(),
                  [](const Tame& a, const Tame& b) { return a.colour < b.colour; });
        return;
    }
    std::vector<Tame> sorted(items.size());
    for (int shift = 0; shift < 32; shift += kDigitBits) {
        std::vector<std::size_t> start((std::size_t{1} << kDigitBits) + 1, 0);
        const auto digit = [shift](const Tame& t) {
            return static_cast<std::size_t>(t.colour >> shift & ((1u << kDigitBits) - 1));
        };
        for (const Tame& t : items) {
            ++start[digit(t) + 1];
        }
        for (std::size_t k = 1; k < start.size(); ++k) {
            start[k] += start[k - 1];
        }
        for (const Tame& t : items) {
            sorted[start[digit(t)]++] = t;
        }
        items.swap(sorted);
    }
}

// Calls visit(first1, end1, first2, end2) for each colour that both sorted lists hold, with
// its stretch of each.
template <class Visit>
void ForCommonColours(const std::vector<Tame>& one, const std::vector<Tame>& two, Visit visit) {
    std::size_t i = 0, j = 0;
    while (i < one.size() && j < two.size()) {
        const COLORREF c = one[i].colour;
        if (c < two[j].colour) {
            ++i;
        } else if (two[j].colour < c) {
            ++j;
        } else {
            std::size_t i1 = i, j1 = j;
            while (i1 < one.size() && one[i1].colour == c) {
                ++i1;
            }
            while (j1 < two.size() && two[j1].colour == c) {
                ++j1;
            }
            if (!visit(i, i1, j, j1)) {
                return;
            }
            i = i1;
            j = j1;
        }
    }
}

// The pairs of equal colour of the two lists, or more than limit when there are more.
Index EqualPairs(const std::vector<Tame>& one, const std::vector<Tame>& two, Index limit) {
    Index pairs = 0;
    ForCommonColours(one, two, [&](std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1) {
        pairs += static_cast<Index>(i1 - i0) * static_cast<Index>(j1 - j0);
        return pairs <= limit;
    });
    return pairs;
}

Index TotalPixels(const std::vector<Index>& perRow) {
    Index total = 0;
    for (const Index n : perRow) {
        total += n;
    }
    return total;
}

std::vector<Tame> Collect(const PixelView& pic, const ColourRuns& runs, Index top, Index step,
                          Index count) {
    std::vector<Tame> items;
    items.reserve(static_cast<std::size_t>(count / step + 1));
    ForPixels(pic, runs, top, step, [&](COLORREF colour, Index u, Index v) {
        items.push_back({colour, static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)});
    });
    SortByColour(items);
    return items;
}

// Whether a sample of each picture shows, for a few thousand pixels' work, that the pairs of
// equal colour are far more than budget: on a page of a few inks they are billions.
bool SampleHasTooManyPairs(const PicturePair& pics, const Geometry& g, const WildRuns& runs,
                           Index n1, Index n2, Index budget) {
    const Index step1 = std::max<Index>(1, n1 / kSamplePixels);
    const Index step2 = std::max<Index>(1, n2 / kSamplePixels);
    if (step1 == 1 && step2 == 1) {
        return false;
    }
    const Index sampled = EqualPairs(Collect(pics.one, runs.Runs1(), g.b0, step1, n1),
                                     Collect(pics.two, runs.Runs2(), g.d0, step2, n2),
                                     kSamplePixels * kSamplePixels * 4);
    return sampled * step1 * step2 > 2 * budget;
}

// Calls vote(x, y) for the offset of each pair of equal colour of the sorted lists that lies
// in the window of g.
template <class Vote>
void ForVotes(const std::vector<Tame>& one, const std::vector<Tame>& two, const Geometry& g,
              Vote vote) {
    ForCommonColours(one, two, [&](std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1) {
        for (std::size_t i = i0; i < i1; ++i) {
            for (std::size_t j = j0; j < j1; ++j) {
                const Index y = Index{one[i].v} - two[j].v;
                const Index x = Index{one[i].u} - two[j].u;
                if (y >= g.rowFirst && y <= g.rowLast && x >= g.colFirst && x <= g.colLast) {
                    vote(x, y);
                }
            }
        }
        return true;
    });
}

// Lists the votes by row of offsets of the window: the x of each from offsets[rowStart[j]] on
// for row g.rowFirst + j, counted by row first and then placed.
void PlaceVotes(const std::vector<Tame>& one, const std::vector<Tame>& two, const Geometry& g,
                std::vector<std::size_t>& rowStart, std::vector<std::int32_t>& offsets) {
    const Index rows = g.rowLast - g.rowFirst + 1;
    rowStart.assign(static_cast<std::size_t>(rows) + 1, 0);
    ForVotes(one, two, g,
             [&](Index, Index y) { ++rowStart[static_cast<std::size_t>(y - g.rowFirst) + 1]; });
    for (std::size_t k = 1; k < rowStart.size(); ++k) {
        rowStart[k] += rowStart[k - 1];
    }
    offsets.resize(rowStart.back());
    std::vector<std::size_t> next(rowStart.begin(), rowStart.end() - 1);
    ForVotes(one, two, g, [&](Index x, Index y) {
        offsets[next[static_cast<std::size_t>(y - g.rowFirst)]++] = static_cast<std::int32_t>(x);
    });
}

// Sorts each row's votes and drops the repeated ones.
void DropRepeatedVotes(std::vector<std::size_t>& rowStart, std::vector<std::int32_t>& offsets) {
    std::size_t kept = 0;
    for (std::size_t j = 0; j + 1 < rowStart.size(); ++j) {
        const auto first = offsets.begin() + static_cast<std::ptrdiff_t>(rowStart[j]);
        const auto end = offsets.begin() + static_cast<std::ptrdiff_t>(rowStart[j + 1]);
        std::sort(first, end);
        const auto last = std::unique(first, end);
        rowStart[j] = kept;
        for (auto p = first; p != last; ++p) {
            offsets[kept++] = *p;
        }
    }
    rowStart.back() = kept;
    offsets.resize(kept);
    offsets.shrink_to_fit();
}

}  // namespace

AgreementIndex::AgreementIndex(const PicturePair& pics, const Geometry& g, const WildRuns& runs) {
    const Index n1 = TotalPixels(PixelsPerRow(runs.Runs1()));
    const Index n2 = TotalPixels(PixelsPerRow(runs.Runs2()));
    if (n1 == 0 || n2 == 0 || g.rowLast < g.rowFirst) {
        return;
    }
    const Index budget = kPairsPerPixel * (n1 + n2);
    if (SampleHasTooManyPairs(pics, g, runs, n1, n2, budget)) {
        return;
    }
    const std::vector<Tame> one = Collect(pics.one, runs.Runs1(), g.b0, 1, n1);
    const std::vector<Tame> two = Collect(pics.two, runs.Runs2(), g.d0, 1, n2);
    if (EqualPairs(one, two, budget) > budget) {
        return;
    }
    // Each pair votes for its offset.
    rowFirst_ = g.rowFirst;
    PlaceVotes(one, two, g, rowStart_, offsets_);
    DropRepeatedVotes(rowStart_, offsets_);
    ready_ = true;
}

}  // namespace search
