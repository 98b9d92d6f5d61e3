// The proof chain: proving hits from earlier ones through tables of picture 1 against itself.
#include "core/search_chain.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace search {

namespace {

// The room the list must have left for the tables to be built, and the largest part of
// picture 1 they are built for.
constexpr Index kChainRoom = 4096;
constexpr Index kChainMaxPixels = Index{1} << 28;
// The most words, of 8 bytes, that the bits of every thread's hits may take.
constexpr Index kHitBitsWords = Index{1} << 22;

std::size_t SlotOf(Index y) {
    return static_cast<std::size_t>(((y % HitHistory::kRows) + HitHistory::kRows) %
                                    HitHistory::kRows);
}

// The commonest gap of those counted.
Index Commonest(const std::array<std::atomic<Index>, HitHistory::kRows>& gaps) {
    Index best = 1;
    for (Index g = 1; g < HitHistory::kRows; ++g) {
        if (gaps[static_cast<std::size_t>(g)].load() >
            gaps[static_cast<std::size_t>(best)].load()) {
            best = g;
        }
    }
    return best;
}

}  // namespace

bool HitHistory::Had(Index x, Index y, Index colFirst) const {
    if (rows.empty()) {
        return false;
    }
    const std::size_t slot = SlotOf(y);
    if (rows[slot] != y) {
        return false;
    }
    const Index words = static_cast<Index>(bits.size()) / kRows;
    const Index bit = x - colFirst;
    return (bits[slot * static_cast<std::size_t>(words) + static_cast<std::size_t>(bit / 64)] >>
                (bit % 64) &
            1) != 0;
}

void HitHistory::Add(Index x, Index y, Index colFirst, Index width) {
    const Index words = (width + 63) / 64;
    if (rows.empty()) {
        rows.assign(kRows, kNoIndex);
        bits.resize(static_cast<std::size_t>(kRows * words));
    }
    const std::size_t slot = SlotOf(y);
    if (rows[slot] != y) {
        rows[slot] = y;
        std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(slot) * words, words, 0);
    }
    const Index bit = x - colFirst;
    bits[slot * static_cast<std::size_t>(words) + static_cast<std::size_t>(bit / 64)] |=
        std::uint64_t{1} << (bit % 64);
}

ProofChain::ProofChain(const PicturePair& pics, const Geometry& g, bool excludeFull)
    : pics_(&pics), g_(&g), excludeFull_(excludeFull) {}

bool ProofChain::Worthwhile(Index room) const {
    return room >= kChainRoom && g_->Part1Pixels() <= kChainMaxPixels;
}

bool ProofChain::HadHit(const HitHistory& history, Index x, Index y) const {
    if (history.Had(x, y, g_->colFirst)) {
        return true;
    }
    if (hitBits_ == nullptr || y < g_->rowFirst) {
        return false;
    }
    const Index bit = x - g_->colFirst;
    const std::uint64_t word =
        hitBits_[static_cast<std::size_t>((y - g_->rowFirst) * hitWords_ + bit / 64)].load(
            std::memory_order_relaxed);
    return (word >> (bit % 64) & 1) != 0;
}

// Whether the pairs of row v of picture 1 in columns [from, to) agree at offset (x, y).
bool ProofChain::SameRow(Index x, Index y, Index v, Index from, Index to) const {
    if (from >= to) {
        return true;
    }
    if (pics_->wild) {
        bool agreed = false, excluded = false;
        return CompareRowExcluding(pics_->Pixel1(from, v), pics_->Pixel2(from - x, v - y),
                                   pics_->Cover1(from, v), pics_->Cover2(from - x, v - y),
                                   to - from, pics_->rule, agreed, excluded) == to - from;
    }
    return std::memcmp(pics_->Pixel1(from, v), pics_->Pixel2(from - x, v - y),
                       static_cast<std::size_t>(to - from) * sizeof(COLORREF)) == 0;
}

bool ProofChain::Prove(HitHistory& history, const RowPlan& plan, Index x, Index u0,
                       Index u1) const {
    if (!state_.Ready()) {
        return false;
    }
    for (const ShiftTable* table : {&shiftDown_, &shiftRight_}) {
        if (ProveBy(*table, history, plan, x, u0, u1)) {
            return true;
        }
    }
    return false;
}

// At the earlier hit (x, y) - d picture 2 equals picture 1 shifted there, so it equals picture
// 1 here wherever picture 1 equals itself shifted by d.
bool ProofChain::ProveBy(const ShiftTable& table, HitHistory& history, const RowPlan& plan, Index x,
                         Index u0, Index u1) const {
    const Index y = plan.y;
    const Index dx = table.dx, dy = table.dy;
    if (table.counts.empty() ||
        (dy > 0 ? !HadHit(history, x, y - dy) : history.lastY != y || history.lastX != x - dx)) {
        return false;
    }
    const Geometry& g = *g_;
    const Index hx = x - dx, hy = y - dy;
    // The earlier hit's compared part, moved by d, and its overlap with this one's.
    const Index p0 = std::max(g.a0, g.c0 + hx) + dx, p1 = std::min(g.a1, g.c1 + hx) + dx;
    const Index q0 = std::max(g.b0, g.d0 + hy) + dy, q1 = std::min(g.b1, g.d1 + hy) + dy;
    const Index c0 = std::max(u0, p0), c1 = std::min(u1, p1);
    const Index r0 = std::max(plan.v0, q0), r1 = std::min(plan.v1, q1);
    if (c0 >= c1 || r0 >= r1 || table.Count(c0 - g.a0, c1 - g.a0, r0 - g.b0, r1 - g.b0) != 0) {
        return false;
    }
    // With wild pixels the earlier hit's agreeing pair, moved by d, agrees here too; an
    // offset whose containment turns on the exclusion mark is left to the comparison.
    const Index wu = history.witnessU + dx, wv = history.witnessV + dy;
    if (pics_->wild && (history.witnessV == kNoIndex || wu < c0 || wu >= c1 || wv < r0 ||
                        wv >= r1 || (excludeFull_ && Contained(g, plan, x)))) {
        return false;
    }
    // The rest of this offset's pairs, compared one by one.
    bool equal = true;
    for (Index v = plan.v0; v < plan.v1 && equal; ++v) {
        equal = v < r0 || v >= r1 ? SameRow(x, y, v, u0, u1)
                                  : SameRow(x, y, v, u0, c0) && SameRow(x, y, v, c1, u1);
    }
    if (equal) {
        history.pendingU = wu;
        history.pendingV = wv;
    }
    return equal;
}

void ProofChain::NoteHit(HitHistory& history, Index x, Index y) {
    if (pics_->wild) {
        if (history.lastY == y && x - history.lastX < HitHistory::kRows && state_.Untried()) {
            gapsAcross_[static_cast<std::size_t>(x - history.lastX)].fetch_add(
                1, std::memory_order_relaxed);
        }
        // Only a hit with a known agreeing pair can prove the next one.
        history.lastX = x;
        history.lastY = y;
        history.witnessU = history.pendingU;
        history.witnessV = history.pendingV;
        return;
    }
    if (state_.Ready() && hitBits_ != nullptr) {
        const Index bit = x - g_->colFirst;
        hitBits_[static_cast<std::size_t>((y - g_->rowFirst) * hitWords_ + bit / 64)].fetch_or(
            std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
    }
    history.Add(x, y, g_->colFirst, g_->WindowColumns());
    const Index gapAcross = history.lastY == y ? x - history.lastX : HitHistory::kRows;
    history.lastX = x;
    history.lastY = y;
    if (!state_.Untried()) {
        return;  // the tables' shifts are chosen
    }
    CountGaps(history, x, y, gapAcross);
}

// The gaps to the hits before (x, y), across and down, for choosing the tables' shifts.
void ProofChain::CountGaps(const HitHistory& history, Index x, Index y, Index gapAcross) {
    if (gapAcross < HitHistory::kRows) {
        gapsAcross_[static_cast<std::size_t>(gapAcross)].fetch_add(1, std::memory_order_relaxed);
    }
    for (Index g = 1; g < HitHistory::kRows; ++g) {
        if (history.Had(x, y - g, g_->colFirst)) {
            gapsDown_[static_cast<std::size_t>(g)].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
}

bool ProofChain::Build(const std::atomic<bool>& stop) {
    try {
        // With wild pixels a hit proves the next only across, with its agreeing pair.
        if (!pics_->wild) {
            BuildShiftTable(shiftDown_, 0, Commonest(gapsDown_), stop);
        }
        BuildShiftTable(shiftRight_, Commonest(gapsAcross_), 0, stop);
        const Index words = (g_->WindowColumns() + 63) / 64;
        const Index rows = g_->rowLast - g_->rowFirst + 1;
        if (words * rows <= kHitBitsWords) {
            hitBits_ = std::make_unique<std::atomic<std::uint64_t>[]>(
                static_cast<std::size_t>(words * rows));
            hitWords_ = words;
        }
        return !stop.load();
    } catch (const std::exception&) {
        shiftDown_ = ShiftTable();
        shiftRight_ = ShiftTable();
        return false;
    }
}

void ProofChain::BuildShiftTable(ShiftTable& table, Index dx, Index dy,
                                 const std::atomic<bool>& stop) {
    const Geometry& g = *g_;
    const Index w = g.a1 - g.a0, h = g.b1 - g.b0;
    table.dx = dx;
    table.dy = dy;
    table.width = w + 1;
    table.counts.assign(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
    std::uint32_t* t = table.counts.data();
    const bool wild = pics_->wild;
    for (Index j = 0; j < h && !stop.load(std::memory_order_relaxed); ++j) {
        const COLORREF* row = pics_->Pixel1(g.a0, g.b0 + j);
        const COLORREF* shifted = j >= dy ? pics_->Pixel1(g.a0, g.b0 + j - dy) : nullptr;
        std::uint32_t acc = 0;
        const std::uint32_t* above = t + j * (w + 1);
        std::uint32_t* cur = t + (j + 1) * (w + 1);
        const Index base = (g.b0 + j) * g.w1 + g.a0;
        for (Index i = 0; i < w; ++i) {
            bool differs = shifted == nullptr || i < dx || row[i] != shifted[i - dx];
            if (wild && shifted != nullptr && i >= dx) {
                // The same wildness, and the same colour where not wild.
                const bool wildHere = pics_->rule.Wild(pics_->one, base + i);
                const bool wildThere = pics_->rule.Wild(pics_->one, base - dy * g.w1 + i - dx);
                differs = wildHere != wildThere || (!wildHere && row[i] != shifted[i - dx]);
            }
            acc += differs;
            cur[i + 1] = above[i + 1] + acc;
        }
    }
}

}  // namespace search
