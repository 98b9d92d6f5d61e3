// Examining the offsets of one search: the literal examination, and a scanner that is far faster.
#include "core/overlap_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/parallel.h"
#include "core/search_budget.h"
#include "core/search_chain.h"
#include "core/search_geometry.h"
#include "core/search_hash.h"
#include "core/search_plain_filter.h"
#include "core/search_probes.h"
#include "core/search_scheduler.h"
#include "core/search_votes.h"
#include "core/search_wild.h"

bool ExamineOffset(const SearchInput& in, std::int64_t x, std::int64_t y) {
    const std::int64_t u0 = std::max<std::int64_t>(0, x);
    const std::int64_t u1 = std::min<std::int64_t>(in.w1, x + in.w2);  // exclusive
    const std::int64_t v0 = std::max<std::int64_t>(0, y);
    const std::int64_t v1 = std::min<std::int64_t>(in.h1, y + in.h2);
    const std::int64_t area =
        std::max<std::int64_t>(0, u1 - u0) * std::max<std::int64_t>(0, v1 - v0);
    if (area <= in.minPixels) {
        return false;
    }
    std::int64_t cu0 = u0, cu1 = u1, cv0 = v0, cv1 = v1;
    if (in.useRange) {
        cu0 = std::max({cu0, std::int64_t{in.range1.left}, in.range2.left + x});
        cu1 = std::min({cu1, std::int64_t{in.range1.right} + 1, in.range2.right + x + 1});
        cv0 = std::max({cv0, std::int64_t{in.range1.top}, in.range2.top + y});
        cv1 = std::min({cv1, std::int64_t{in.range1.bottom} + 1, in.range2.bottom + y + 1});
    }
    bool agreed = false;
    bool excluded = false;
    const PixelView one{in.pixels1, in.cover1, in.w1}, two{in.pixels2, in.cover2, in.w2};
    const WildRule rule{in.exclColor, in.useExclColor};
    for (std::int64_t v = cv0; v < cv1; ++v) {
        const std::int64_t i1 = v * in.w1;
        const std::int64_t i2 = (v - y) * in.w2 - x;
        for (std::int64_t u = cu0; u < cu1; ++u) {
            if (rule.Wild(one, i1 + u) || rule.Wild(two, i2 + u)) {
                excluded = true;
                continue;
            }
            if (in.pixels1[i1 + u] != in.pixels2[i2 + u]) {
                return false;
            }
            agreed = true;
        }
    }
    if (!agreed) {
        return false;
    }
    if (in.excludeFull && !excluded) {
        const bool twoInOne = x >= 0 && x + in.w2 <= in.w1 && y >= 0 && y + in.h2 <= in.h1;
        const bool oneInTwo = x <= 0 && in.w1 - x <= in.w2 && y <= 0 && in.h1 - y <= in.h2;
        if (twoInOne || oneInTwo) {
            return false;
        }
    }
    return true;
}

// How the scanner goes faster without changing a single answer. Whether an offset is a hit
// does not depend on the order in which its pairs are compared, so each offset is put through
// tests from the cheapest up, and only an exact comparison of every pair, or an exact proof,
// can ever accept it:
//   1. the area and containment rules, which read no pixel, are solved per row of offsets as
//      intervals of x, so that offsets they rule out cost nothing;
//   2a. with wild pixels in play, an offset is a hit only where some pair of pixels that are
//      not wild agrees; where their colours seldom repeat (sprites of many shades), such
//      pixels of both pictures are sorted by colour, each pair of equal colour votes for its
//      offset, and only the offsets with a vote go on, to 3 and beyond;
//   2. otherwise, with wild pixels in play (the exclusion colour, uncovered pixels): only the
//      rows whose pair both hold pixels that are not wild can agree or differ. Where those
//      rows hold few such pixels, each of picture 1 meets each of picture 2 at the offset
//      where they lie over each other, which decides the whole row of offsets at once.
//      Otherwise the offsets at which no row's runs of such pixels (or, for rows of many runs,
//      their spans) meet their pair's are ruled out for the whole row of offsets at once:
//      there no pair agrees, and on a page whose text keeps to one side they are most offsets.
//      Then pixels that are not wild of the rows of the sparser picture, of colours other than
//      the commonest of the other where they can, are compared with the other picture at every
//      offset left at once, 64 offsets a word: each row of the other picture is kept as bits,
//      set where a pixel is not wild and, for each of the row's commonest colours, where it is
//      neither wild nor of that colour. This goes on, from more pixels of each row where its
//      own few are spent, while it rules out enough;
//   2b. without them, a few pixels of picture 2, of colours other than the commonest of
//      picture 1, are compared with picture 1 at every offset of the row at once (a loop the
//      compiler vectorises), and a few more only at the offsets left, ruling out nearly all;
//      where picture 2's compared columns hold only that colour, pixels of picture 1 are
//      compared with picture 2 the same way;
//   3. the top-left pair, the first that the literal order compares;
//   4. a few pairs at which recent offsets differed (a dark letter on a white page keeps
//      disagreeing with the white of the other picture for many neighbouring offsets), and
//      with wild pixels the sparser picture's probes one by one;
//   5. without wild pixels the compared pairs form one rectangle in each picture, and
//      weighted prefix sums modulo 2^61 - 1 compare the two rectangles in O(1); a test costs
//      more than most probes, so the sums are built only once exact comparisons of offsets
//      that then fail have cost about as much as building them, and cost more per offset
//      than the test would;
//   6. once hits are many, a hit found just before on the same row of offsets, or without
//      wild pixels just above in the same column, proves the next one in O(1) wherever
//      picture 1 equals itself shifted by the step between them (with wild pixels: is wild
//      where the shifted one is, and of its colour elsewhere), and only the pairs that the
//      earlier hit did not compare are compared; with wild pixels the earlier hit's agreeing
//      pair, moved by the step, must still be compared, so that the next one agrees somewhere;
//   7. the exact comparison, row by row, starting at the row of the last difference found:
//      memcmp without wild pixels; with them, only where runs of other pixels of both pictures
//      meet (a loop the compiler vectorises where the runs are too many), or, when the sparser
//      picture is sparse (a page of text is), only its pixels that are not wild where its
//      rows' runs meet the other's, on the rows where both hold some (for rows of many runs,
//      where the rows' bits of pixels that are not wild meet, a word at a time).
// Worker threads take blocks of rows of offsets ahead of the caller. They only compute: the
// caller keeps making every host call, in order, and takes their results row by row. With a
// cap on the hits, a worker leaves to the caller what the list is expected not to take.
//
// Where each idea lives: 1 in search_geometry, 2a in search_votes, 2 in search_wild (the runs of
// pixels that are not wild, rows met whole) and search_probes (the probes of rows, the sparse
// comparison), 2b in search_plain_filter, 4 in search_probes, 5 in search_hash, 6 in search_chain,
// 7 here and in search_wild; the counters that decide when 5 and 6 pay in search_budget; the worker
// threads in search_scheduler, which drives the examiner below one row of offsets at a time.
//
// Memory beyond the pictures: the prefix sums, once built, 8 bytes a pixel of each compared
// part; the shift tables, once built, 4 bytes a pixel of picture 1's part for each of two;
// without wild pixels, 128 bytes a row of picture 2's part for the row filter's probes, once
// built, and 9 bytes a column of offsets for each thread;
// with wild pixels, 8 bytes a run of pixels that are not wild and 4 probes of 8 bytes a row,
// 5 bits a pixel of the other picture's part and 20 bytes a row for the row filter, and for a
// sparse picture 8 bytes a pixel that is not wild and a bit a pixel of each part; the
// agreement index, while it is built, 12 bytes twice a pixel that is not wild and 4 bytes a
// vote, and once built 4 bytes an offset with a vote and 8 bytes a row of offsets.

namespace search {

namespace {

// Meetings of two pixels per offset of a row up to which the row is met whole.
constexpr Index kMeetPerOffset = 16;

// What one thread remembers between offsets and rows.
struct ExamineState : RowExaminer::ThreadState {
    DifferenceAnchors anchors;
    ThreadTally tally;
    HitHistory history;
    WildRow wildRow;
    std::vector<std::uint8_t> plainDead;  // the plain row filter's marks
    std::vector<Index> plainAlive;        // and the offsets it leaves
    Index agreedRow = kNoIndex;           // with wild pixels, a row where the last hit agreed
};

// The hashes of one row of offsets, read once they are built.
struct HashedRow {
    bool keyed = false;
    RectangleHashes::RowKey key;
};

// Examines rows of offsets through the tests of the map above, cheapest first.
class OffsetExaminer final : public RowExaminer {
public:
    OffsetExaminer(const SearchInput& input, const SearchWindow& window,
                   const ScanOptions& options);

    const Geometry& Geom() const { return g_; }
    int Threads() const { return threads_; }

    std::unique_ptr<ThreadState> NewThreadState() const override {
        return std::make_unique<ExamineState>();
    }
    Index Candidates(Index y) const override { return CandidatesOfRow(g_, y); }
    void BeforeFirstRow(RowWatch& watch) override;
    Index ExamineRow(ThreadState& state, RowWatch& watch, Index y, Index fromX, Index cap,
                     std::vector<MatchHit>& out) override;

private:
    Index ListMetHits(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index X0, Index cap,
                      std::vector<MatchHit>& out);
    Index ExamineOffsets(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index X0, Index cap,
                         std::vector<MatchHit>& out);
    Index ExamineVoted(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index X0, Index cap,
                       std::vector<MatchHit>& out);
    // What examining one offset tells the loop over its row.
    enum class Step {
        Next,   // go on with the next offset
        Leave,  // stop before this one: the search stops, or the caller takes the rest
        Full,   // this one was a hit, and the last the row may list
    };
    Step ExamineOne(ExamineState& s, RowWatch& watch, const RowPlan& plan, HashedRow& hashed,
                    Index x, Index& found, Index cap, std::vector<MatchHit>& out);
    bool RuledOut(ExamineState& s, const RowPlan& plan, HashedRow& row, Index x, Index u0,
                  Index u1) const;
    bool Confirm(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index x, Index u0,
                 Index u1);
    bool Verify(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index x, Index u0, Index u1);
    void ReportWaste(ExamineState& s, RowWatch& watch);
    void ReportProof(Index pairs, RowWatch& watch);

    Geometry g_;
    PicturePair pics_;
    bool excludeFull_;
    bool skipContained_ = false;  // containment alone rules an offset out
    int threads_;
    ScanOptions::Hashing hashing_;
    bool meetRows_;
    WorkBudget budget_;
    RectangleHashes hashes_;
    ProofChain chain_;
    WildRuns wildRuns_;           // with wild pixels in play
    WildProbes probes_;           // and the probes among their pixels
    AgreementIndex votes_;        // and the offsets where some pair agrees, where few
    PlainRowFilter plainFilter_;  // without them
    bool plainFiltered_ = false;
};

OffsetExaminer::OffsetExaminer(const SearchInput& in, const SearchWindow& window,
                               const ScanOptions& options)
    : g_(MakeGeometry(in, window)),
      pics_{{in.pixels1, in.cover1, in.w1},
            {in.pixels2, in.cover2, in.w2},
            {in.exclColor, in.useExclColor},
            false},
      excludeFull_(in.excludeFull),
      threads_(std::clamp(options.threads > 0 ? options.threads : UsableThreads(), 1, kMaxThreads)),
      hashing_(options.hashing),
      meetRows_(options.meeting == ScanOptions::Meeting::Adaptive),
      budget_(g_.Part1Pixels(), g_.Part2Pixels()),
      hashes_(pics_, g_, threads_),
      chain_(pics_, g_, excludeFull_) {
    if (g_.empty) {
        return;
    }
    // Without a wild pixel in either compared part, no pair can be excluded.
    pics_.wild = AnyWild(pics_.one, pics_.rule, g_.a0, g_.b0, g_.a1 - g_.a0, g_.b1 - g_.b0) ||
                 AnyWild(pics_.two, pics_.rule, g_.c0, g_.d0, g_.c1 - g_.c0, g_.d1 - g_.d0);
    skipContained_ = excludeFull_ && !pics_.wild;
    if (pics_.wild || hashing_ == ScanOptions::Hashing::Never) {
        hashes_.State().Disable();
    }
    if (pics_.wild) {
        wildRuns_ = WildRuns(pics_, g_, threads_);
        probes_ = WildProbes(pics_, g_, wildRuns_, excludeFull_);
        if (options.agreementIndex) {
            votes_ = AgreementIndex(pics_, g_, wildRuns_);
        }
        if (!votes_.Ready() && !probes_.Empty()) {
            probes_.PrepareRowFilter(threads_);
        }
    } else if (options.plainFilter) {
        plainFilter_ = PlainRowFilter(pics_, g_, threads_);
        plainFiltered_ = true;
    }
}

void OffsetExaminer::BeforeFirstRow(RowWatch& watch) {
    if (hashing_ == ScanOptions::Hashing::Always) {
        hashes_.State().BuildOnce([&] { return hashes_.Build(watch.StopFlag()); });
    }
}

Index OffsetExaminer::ExamineRow(ThreadState& state, RowWatch& watch, Index y, Index fromX,
                                 Index cap, std::vector<MatchHit>& out) {
    ExamineState& s = static_cast<ExamineState&>(state);
    RowPlan plan;
    if (!PlanRow(g_, y, plan)) {
        return kRowComplete;
    }
    const Index X0 = std::max(fromX, plan.xFirst);
    s.wildRow.probed = 0;
    s.wildRow.probesSpent = false;
    if (votes_.Ready()) {
        return ExamineVoted(s, watch, plan, X0, cap, out);
    }
    if (pics_.wild) {
        wildRuns_.FindActiveRows(s.wildRow, plan);
        if (s.wildRow.active.empty()) {
            return kRowComplete;  // no pair of this row of offsets can agree
        }
    }
    // Meeting the rows' pixels costs the product of their counts, row by row; examining the
    // offsets one by one costs, at the least, a probe or two for each.
    if (pics_.wild && meetRows_ && X0 <= plan.xLast &&
        wildRuns_.FewMeetings(s.wildRow, plan, X0, kMeetPerOffset)) {
        return ListMetHits(s, watch, plan, X0, cap, out);
    }
    return ExamineOffsets(s, watch, plan, X0, cap, out);
}

// Examines the whole row of offsets [X0, plan.xLast] at once by meeting the pixels that are
// not wild of both pictures: exactly the pairs that can agree or differ, each at the one offset
// where they meet. Pays where those pixels are few, as on sparse pictures and short overlaps.
Index OffsetExaminer::ListMetHits(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index X0,
                                  Index cap, std::vector<MatchHit>& out) {
    wildRuns_.MeetRows(s.wildRow, plan, X0, plan.xLast);
    Index found = 0;
    for (Index x = X0; x <= plan.xLast; ++x) {
        const std::size_t k = static_cast<std::size_t>(x - X0);
        if (s.wildRow.dead[k] != 0 || s.wildRow.agreeing[k] == 0) {
            continue;
        }
        // Every pair that is not one of the agreeing ones involves a wild pixel.
        const Index pairs = (g_.EndColumn(x) - g_.FirstColumn(x)) * (plan.v1 - plan.v0);
        const bool excluded = s.wildRow.agreeing[k] < pairs;
        if (excludeFull_ && !excluded && Contained(g_, plan, x)) {
            continue;
        }
        out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(plan.y)});
        watch.CountHit();
        if (++found >= cap) {
            return x + 1;
        }
    }
    return kRowComplete;
}

// Examines the offsets [X0, plan.xLast] one by one.
Index OffsetExaminer::ExamineOffsets(ExamineState& s, RowWatch& watch, const RowPlan& plan,
                                     Index X0, Index cap, std::vector<MatchHit>& out) {
    const bool wild = pics_.wild && X0 <= plan.xLast;
    if (wild) {
        wildRuns_.MarkUnreachable(s.wildRow, plan, X0, plan.xLast);
        if (!probes_.Empty() && plan.xLast - X0 + 1 >= WildProbes::kFilterOffsets) {
            probes_.ProbeRows(s.wildRow, plan, X0, plan.xLast);
        }
    }
    const bool plain = plainFiltered_ && plan.xLast - X0 + 1 >= PlainRowFilter::kFilterOffsets;
    if (plain) {
        plainFilter_.Filter(s.plainDead, s.plainAlive, plan, X0, plan.xLast);
    }
    HashedRow hashed;
    Index found = 0;
    // With wild pixels, only the offsets between the first and the last that some row can
    // reach are left.
    const Index xFrom = wild ? std::max(X0, s.wildRow.reachFirst) : X0;
    const Index xTo = wild ? std::min(plan.xLast, s.wildRow.reachLast) : plan.xLast;
    if (wild) {
        const std::vector<std::uint64_t>& alive = s.wildRow.alive;
        for (Index w = (xFrom - X0) / 64; xFrom <= xTo && w <= (xTo - X0) / 64; ++w) {
            for (std::uint64_t bits = alive[static_cast<std::size_t>(w)]; bits != 0;
                 bits &= bits - 1) {
                const Index x = X0 + 64 * w + std::countr_zero(bits);
                const Step step = ExamineOne(s, watch, plan, hashed, x, found, cap, out);
                if (step != Step::Next) {
                    return step == Step::Leave ? x : x + 1;
                }
            }
        }
        return kRowComplete;
    }
    std::size_t nextAlive = 0;
    for (Index x = xFrom; x <= xTo; ++x) {
        if (plain) {
            if (nextAlive == s.plainAlive.size()) {
                break;
            }
            x = s.plainAlive[nextAlive++];
        }
        const Step step = ExamineOne(s, watch, plan, hashed, x, found, cap, out);
        if (step != Step::Next) {
            return step == Step::Leave ? x : x + 1;
        }
    }
    return kRowComplete;
}

// Examines the offsets of [X0, plan.xLast] at which some pair agrees, one by one: no other
// offset can be a hit.
Index OffsetExaminer::ExamineVoted(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index X0,
                                   Index cap, std::vector<MatchHit>& out) {
    const std::span<const std::int32_t> voted = votes_.Row(plan.y);
    const auto first = std::lower_bound(voted.begin(), voted.end(), X0);
    if (first == voted.end() || *first > plan.xLast) {
        return kRowComplete;
    }
    wildRuns_.FindActiveRows(s.wildRow, plan);
    HashedRow hashed;
    Index found = 0;
    for (auto it = first; it != voted.end() && *it <= plan.xLast; ++it) {
        const Step step = ExamineOne(s, watch, plan, hashed, *it, found, cap, out);
        if (step != Step::Next) {
            return step == Step::Leave ? *it : *it + 1;
        }
    }
    return kRowComplete;
}

// Puts offset x of the planned row through the tests, and lists it when it is a hit.
OffsetExaminer::Step OffsetExaminer::ExamineOne(ExamineState& s, RowWatch& watch,
                                                const RowPlan& plan, HashedRow& hashed, Index x,
                                                Index& found, Index cap,
                                                std::vector<MatchHit>& out) {
    if (watch.Stopped()) {
        return Step::Leave;
    }
    if (skipContained_ && Contained(g_, plan, x)) {
        return Step::Next;
    }
    ++s.tally.examined;
    const Index u0 = g_.FirstColumn(x), u1 = g_.EndColumn(x);
    if (RuledOut(s, plan, hashed, x, u0, u1)) {
        return Step::Next;
    }
    if (watch.ShouldLeave()) {
        return Step::Leave;
    }
    if (!Confirm(s, watch, plan, x, u0, u1)) {
        return Step::Next;
    }
    if (watch.Stopped()) {
        return Step::Leave;
    }
    out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(plan.y)});
    chain_.NoteHit(s.history, x, plan.y);
    watch.CountHit();
    return ++found >= cap ? Step::Full : Step::Next;
}

// The cheap tests, which read a few pairs or the hashes: true when (x, plan.y) is no hit.
bool OffsetExaminer::RuledOut(ExamineState& s, const RowPlan& plan, HashedRow& row, Index x,
                              Index u0, Index u1) const {
    if (pics_.Differ(u0, plan.v0, u0 - x, plan.v0 - plan.y) ||
        s.anchors.RuleOut(pics_, plan, x, u0, u1) ||
        (!probes_.Empty() && !probes_.Sparse() &&
         probes_.ProbeOffset(s.wildRow, s.anchors, plan, x))) {
        return true;
    }
    if (!row.keyed && hashes_.State().Ready()) {
        row.keyed = true;
        row.key = hashes_.KeyOf(plan);
    }
    return row.keyed && !hashes_.Equal(row.key, x, u0, u1);
}

// The final word on (x, plan.y): a proof from an earlier hit, or the exact comparison.
bool OffsetExaminer::Confirm(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index x,
                             Index u0, Index u1) {
    s.history.pendingU = s.history.pendingV = kNoIndex;
    if (chain_.Prove(s.history, plan, x, u0, u1)) {
        return true;
    }
    s.agreedRow = kNoIndex;
    const bool hit = probes_.Sparse() ? probes_.VerifySparse(s.wildRow, s.anchors, plan, x, u0, u1,
                                                             s.history.pendingU, s.history.pendingV)
                                      : Verify(s, watch, plan, x, u0, u1);
    if (!hit) {
        ReportWaste(s, watch);
        return false;
    }
    if (pics_.wild && chain_.State().ReadyRelaxed() && s.history.pendingV == kNoIndex) {
        wildRuns_.FindAgreeingPair(s.wildRow, plan, x, u0, u1, s.history.pendingU,
                                   s.history.pendingV, s.agreedRow);
    }
    return true;
}

// Compares every pair of (x, plan.y), whose compared columns are [u0, u1). Differences
// cluster, so the rows go from the one that last held a difference down to the bottom, then
// from the top; any order finds the same answer. With wild pixels only the active rows can
// agree or differ; the others are excluded.
bool OffsetExaminer::Verify(ExamineState& s, RowWatch& watch, const RowPlan& plan, Index x,
                            Index u0, Index u1) {
    const Index y = plan.y;
    const Index n = u1 - u0;
    const std::vector<Index>& active = s.wildRow.active;
    const Index rows = pics_.wild ? static_cast<Index>(active.size()) : plan.v1 - plan.v0;
    bool agreed = false;
    bool excluded = rows < plan.v1 - plan.v0;
    const Index lastRow = s.anchors.lastRow;
    Index start = lastRow >= plan.v0 && lastRow < plan.v1 ? lastRow - plan.v0 : 0;
    if (pics_.wild) {
        start = std::lower_bound(active.begin(), active.end(), start + plan.v0) - active.begin();
    }
    for (Index k = 0; k < rows; ++k) {
        const Index i = start + k < rows ? start + k : start + k - rows;
        const Index v = pics_.wild ? active[static_cast<std::size_t>(i)] : plan.v0 + i;
        Index at = n;
        if (!pics_.wild) {
            const COLORREF* r1 = pics_.Pixel1(u0, v);
            const COLORREF* r2 = pics_.Pixel2(u0 - x, v - y);
            if (std::memcmp(r1, r2, static_cast<std::size_t>(n) * sizeof(COLORREF)) != 0) {
                at = std::mismatch(r1, r1 + n, r2).first - r1;
            }
            agreed = true;
        } else {
            const bool before = agreed;
            at = wildRuns_.CompareRow(v, v - y, x, u0, u1, agreed, excluded);
            if (agreed && !before) {
                s.agreedRow = v;
            }
        }
        if (at < n) {
            s.anchors.Remember(u0 + at, v, x, y);
            s.anchors.lastRow = v;
            s.tally.wasted += k * n + at + 1;
            return false;
        }
        if (watch.Stopped()) {
            return false;
        }
    }
    if (!agreed) {
        s.tally.wasted += (plan.v1 - plan.v0) * n;
        return false;
    }
    if (excludeFull_ && !excluded && Contained(g_, plan, x)) {
        return false;
    }
    ReportProof((plan.v1 - plan.v0) * n, watch);
    return true;
}

// Builds the rectangle hashes once failed exact comparisons have cost about as much as
// building them, and cost more per offset than their test would.
void OffsetExaminer::ReportWaste(ExamineState& s, RowWatch& watch) {
    if (!hashes_.State().Untried() || !WorkBudget::Due(s.tally)) {
        return;
    }
    if (budget_.AddWaste(s.tally)) {
        hashes_.State().BuildOnce([&] { return hashes_.Build(watch.StopFlag()); });
    }
}

// Builds the shift tables once hits have cost, pair by pair, several times what the tables
// cost, and the list can take many more.
void OffsetExaminer::ReportProof(Index pairs, RowWatch& watch) {
    if (!chain_.State().Untried()) {
        return;
    }
    if (budget_.AddProof(pairs) && chain_.Worthwhile(watch.Room())) {
        chain_.State().BuildOnce([&] { return chain_.Build(watch.StopFlag()); });
    }
}

}  // namespace

}  // namespace search

class OverlapScanner::Impl {
public:
    Impl(const SearchInput& input, const SearchWindow& window, const ScanOptions& options)
        : examiner_(input, window, options),
          scheduler_(examiner_, examiner_.Geom().rowFirst, examiner_.Geom().rowLast,
                     examiner_.Geom().WindowColumns(),
                     {examiner_.Threads(), options.threads > 1, options.blockRows}) {}

    void ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out) {
        if (!examiner_.Geom().empty) {
            scheduler_.ScanRow(y, limit, out);
        }
    }

private:
    search::OffsetExaminer examiner_;
    search::RowScheduler scheduler_;  // last: its workers stop before the examiner goes
};

OverlapScanner::OverlapScanner(const SearchInput& input, const SearchWindow& window,
                               const ScanOptions& options)
    : impl_(std::make_unique<Impl>(input, window, options)) {}

OverlapScanner::~OverlapScanner() = default;

void OverlapScanner::ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out) {
    impl_->ScanRow(y, limit, out);
}
