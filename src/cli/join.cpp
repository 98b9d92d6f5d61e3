// Searching, composing and joining pictures for twinseam-join.
#include "cli/join.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/bmp_output.h"
#include "cli/console_host.h"
#include "cli/picture_files.h"
#include "cli/standard_output.h"
#include "core/composite.h"
#include "core/overlap_search.h"
#include "core/parallel.h"
#include "joiner/evidence.h"
#include "joiner/placement.h"

namespace {

// A positive thread count from the options wins; zero or less falls back to UsableThreads(). Only
// the reading of pictures uses this, since ScanOf hands the raw count on.
int ThreadsOf(const Options& options) {
    return options.match.threads > 0 ? options.match.threads : UsableThreads();
}

// Reads every picture once, files at the same time; prints why the first refused one, in the
// order given, was refused.
bool ReadAll(const Options& options, std::vector<Image>& images, ConsoleHost& host) {
    const std::vector<std::string>& paths = options.pictures;
    // Both vectors get their full size before the tasks start. Each task then writes only to its
    // own slot i, so no lock is needed and no element moves while another task is using it.
    images.resize(paths.size());
    std::vector<std::string> messages(paths.size());
    // Counts the files finished, not the index of the last one, because tasks can end in any
    // order.
    std::atomic<std::size_t> done{0};
    host.Count("reading pictures", 0, paths.size());
    RunTasks(paths.size(), ThreadsOf(options), [&](std::size_t i) {
        // Running out of memory becomes this picture's message instead of an exception leaving the
        // task, so it is reported in the same way as an unreadable file.
        try {
            messages[i] = ReadPicture(paths[i], images[i]);
        } catch (const std::bad_alloc&) {
            messages[i] = DisplayName(paths[i]) + ": not enough memory";
        }
        // The pre-increment yields this task's own new count, so the last task to finish reports
        // the full total. The call comes from inside the tasks, so the host has to cope with calls
        // from several threads.
        host.Count("reading pictures", ++done, paths.size());
    });
    host.EndSteps();
    // Goes by the order given, not by which task failed first: if the fourth file fails before the
    // second, the message for the second is still the one printed.
    for (const std::string& message : messages) {
        if (!message.empty()) {
            host.Error(message);
            return false;
        }
    }
    return true;
}

// Builds the search's view of two pictures. It holds pointers into both images, so they must
// outlive it and keep their buffers. A picture without a cover is passed as null.
SearchInput InputOf(const Image& one, const Image& two, const MatchOptions& match) {
    SearchInput in{};
    in.pixels1 = one.pixels.data();
    in.w1 = one.width;
    in.h1 = one.height;
    in.cover1 = one.cover.empty() ? nullptr : one.cover.data();
    in.pixels2 = two.pixels.data();
    in.w2 = two.width;
    in.h2 = two.height;
    in.cover2 = two.cover.empty() ? nullptr : two.cover.data();
    // The flag decides whether a colour is excluded. The 0 used without one is only a filler, as 0
    // could be a colour too.
    in.useExclColor = match.excludeColor ? 1 : 0;
    in.exclColor = match.excludeColor.value_or(0);
    // One range is enough to switch ranges on; the other then becomes its whole picture. Corners
    // are inclusive, so a 640 x 480 picture gets 0, 0, 639, 479.
    if (match.range1 || match.range2) {
        in.useRange = 1;
        in.range1 = match.range1.value_or(RECT{0, 0, one.width - 1, one.height - 1});
        in.range2 = match.range2.value_or(RECT{0, 0, two.width - 1, two.height - 1});
    }
    in.minPixels = match.minPixels;
    in.excludeFull = match.excludeFull ? 1 : 0;
    return in;
}

// Passes the thread count on as given, zero included, and leaves every other scan setting at its
// default.
ScanOptions ScanOf(const Options& options) {
    ScanOptions scan;
    scan.threads = options.match.threads;
    return scan;
}

// Prints text on standard output, or says why it cannot.
bool PrintOut(const std::string& text, const char* what, ConsoleHost& host) {
    // An empty message from WriteStandardOutput means success.
    if (std::string message = WriteStandardOutput(text, what); !message.empty()) {
        host.Error(message);
        return false;
    }
    return true;
}

// Puts the JSON where --json asked for it: standard output, or the file.
bool EmitJson(const Options& options, const std::string& json, ConsoleHost& host) {
    if (options.report.jsonFile.empty()) {
        return PrintOut(json, "the JSON", host);
    }
    // The callback reports a short write as false, so a file that took only part of the JSON is
    // not mistaken for a finished one.
    const std::string message = WriteOutputFile(options.report.jsonFile, [&](std::FILE* fp) {
        return std::fwrite(json.data(), 1, json.size(), fp) == json.size();
    });
    if (!message.empty()) {
        host.Error(message);
        return false;
    }
    return true;
}

// The form in which both kinds of search hand their hits to SearchJson, so the JSON looks the same
// whether the hits are ranked or in the order found.
struct ListedHit {
    MatchHit hit;
    std::int64_t evidence;
};

// One hit gives {"hits": [{"x": 3, "y": -2, "evidence": 40}], "complete": true} and a line end; no
// hits give an empty array. The caller decides what counts as complete.
std::string SearchJson(const std::vector<ListedHit>& hits, bool complete) {
    std::string json = "{\"hits\": [";
    for (std::size_t k = 0; k < hits.size(); ++k) {
        json += k == 0 ? "" : ", ";
        json += "{\"x\": " + std::to_string(hits[k].hit.x) +
                ", \"y\": " + std::to_string(hits[k].hit.y) +
                ", \"evidence\": " + std::to_string(hits[k].evidence) + "}";
    }
    json += std::string("], \"complete\": ") + (complete ? "true" : "false") + "}\n";
    return json;
}

// The first cap hits in the order found, as the program's hit list holds them.
int PrintHitsInOrder(const SearchInput& in, const Image& one, const Image& two,
                     const Options& options, ConsoleHost& host) {
    const MatchOptions& match = options.match;
    const SearchWindow window = ComputeSearchWindow(in);
    const std::int64_t cap = match.maxHits;
    // The number of offsets at which the two pictures share at least one pixel. For 100 x 50 and
    // 80 x 40 that is 179 * 89 = 15931. The sums are done in 64 bits so that large pictures do not
    // overflow an int.
    const std::int64_t offsets = std::max<std::int64_t>(
        1, (std::int64_t{in.w1} + in.w2 - 1) * (std::int64_t{in.h1} + in.h2 - 1));
    std::vector<MatchHit> hits;
    try {
        // Reserving before the search shows a lack of memory at once rather than after a long
        // scan. Taking the smaller of cap and offsets keeps a huge --max-hits from asking for room
        // that could not be filled.
        hits.reserve(static_cast<std::size_t>(std::min(cap, offsets)));
    } catch (const std::bad_alloc&) {
        host.Error("not enough memory for a list of " + std::to_string(std::min(cap, offsets)) +
                   " offsets");
        return kExitError;
    }
    bool full = false;
    {
        // The block ends the scanner's life before the evidence is weighed, so its working memory
        // is not held alongside the detail maps.
        host.OpenProgress(window.firstY, window.lastY);
        OverlapScanner scanner(in, window, ScanOf(options));
        std::vector<MatchHit> row;
        // The window includes both its first and last row. A full list ends the loop early, so
        // later rows are not searched at all.
        for (std::int64_t y = window.firstY; y <= window.lastY && !full; ++y) {
            host.SetProgress(y);
            row.clear();
            // The places left in the list. With a cap of 10 and 8 hits held, room is 2; if the row
            // then holds 5 hits, the insert below takes the first 2 and the list is full.
            const std::int64_t room = cap - static_cast<std::int64_t>(hits.size());
            scanner.ScanRow(y, room, row);
            hits.insert(hits.end(), row.begin(),
                        row.begin() + std::min<std::ptrdiff_t>(
                                          static_cast<std::ptrdiff_t>(row.size()), room));
            // Full means that the cap was reached, whether or not more hits would have followed. A
            // search with exactly cap hits therefore also prints the note and reports "complete"
            // as false.
            full = static_cast<std::int64_t>(hits.size()) >= cap;
        }
        host.CloseProgress();
    }
    if (full) {
        host.Note("the list is full at " + std::to_string(cap) + " offsets; showing the first " +
                  std::to_string(cap) + " (--max-hits raises the limit)");
    }
    std::string text;
    // Evidence is worked out only for JSON, since the text output here prints just x and y. The
    // detail maps use the same excluded colour as the search, so both leave out the same pixels.
    if (options.report.json) {
        host.Step("weighing the evidence of each offset");
        const bool excl = in.useExclColor == 1;
        const DetailMap map1(ViewOf(one), excl, in.exclColor);
        const DetailMap map2(ViewOf(two), excl, in.exclColor);
        const EvidenceMeter meter(in, map1, map2);
        std::vector<ListedHit> listed;
        for (const MatchHit& hit : hits) {
            listed.push_back({hit, meter.Evidence(hit.x, hit.y)});
        }
        host.EndSteps();
        if (!EmitJson(options, SearchJson(listed, !full), host)) {
            return kExitError;
        }
    } else {
        for (const MatchHit& hit : hits) {
            text += std::to_string(hit.x) + " " + std::to_string(hit.y) + "\n";
        }
        if (!PrintOut(text, "the offsets", host)) {
            return kExitError;
        }
    }
    // An empty result is still printed, as an empty list or no lines, and is told apart by its
    // exit code. Failures to write have already returned kExitError.
    return hits.empty() ? kExitNoHit : kExitSuccess;
}

// Unlike PrintHitsInOrder, this does not stop at the cap: RankHits is given the cap for its list
// but also returns the total found, so the note can say how many are not shown.
int PrintHitsRanked(const SearchInput& in, const Options& options, ConsoleHost& host) {
    host.Step("searching and weighing every offset");
    const HitRanking ranking =
        RankHits(in, static_cast<std::size_t>(options.match.maxHits), ScanOf(options));
    host.EndSteps();
    // Compares the total with what is listed: 250 found and 100 listed is incomplete, while
    // exactly 100 found and 100 listed is complete.
    const bool complete = ranking.total <= static_cast<std::int64_t>(ranking.best.size());
    if (!complete) {
        host.Note(std::to_string(ranking.total) + " offsets found; showing the " +
                  std::to_string(ranking.best.size()) + " strongest (--max-hits raises the limit)");
    }
    // The last entry is taken as the weakest one listed. If it has an evidence of 40 and the bound
    // for dropped hits is 55, an unlisted offset could belong above it, so the reader is told. The
    // test for empty must come first, as back() needs an element.
    if (!ranking.best.empty() && ranking.dropped > ranking.best.back().evidence) {
        // Only where both pictures leave pixels out is an unlisted hit's evidence a bound.
        host.Note("offsets not listed may have an evidence of up to " +
                  std::to_string(ranking.dropped) +
                  ", as both pictures leave pixels out where they overlap");
    }
    if (options.report.json) {
        std::vector<ListedHit> listed;
        for (const RankedHit& h : ranking.best) {
            listed.push_back({h.hit, h.evidence});
        }
        if (!EmitJson(options, SearchJson(listed, complete), host)) {
            return kExitError;
        }
    } else {
        std::string text;
        // Each line holds x, y and the evidence, one column more than the unranked text output.
        for (const RankedHit& h : ranking.best) {
            text += std::to_string(h.hit.x) + " " + std::to_string(h.hit.y) + " " +
                    std::to_string(h.evidence) + "\n";
        }
        if (!PrintOut(text, "the offsets", host)) {
            return kExitError;
        }
    }
    return ranking.best.empty() ? kExitNoHit : kExitSuccess;
}

// Names the size asked for and both limits, since a composite can be refused for one long side or
// for its total of pixels.
std::string TooLargeMessage(std::int64_t width, std::int64_t height) {
    return "the composite would be " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; at most " + std::to_string(kMaxCompositeSide) + " a side and " +
           std::to_string(kMaxCompositePixels) + " in all can be built";
}

// Shared by compose and join, so both draw by the same options. The colour excluded from the
// search also serves as the transparent colour; without one it is 0.
DrawRules DrawRulesOf(const Options& options, const FrameFound& frame) {
    DrawRules rules;
    rules.frame = frame;
    rules.keepFrame = options.render.keepFrame;
    rules.margin = options.render.margin;
    rules.background = options.render.background;
    rules.firstPlacedOnTop = options.render.image1OnTop;
    rules.transparent = options.render.transparent;
    rules.transparentColor = options.match.excludeColor.value_or(0);
    return rules;
}

// Draws and writes the placed pictures; prints why when it cannot.
bool DrawAndWrite(const Options& options, const std::vector<PictureView>& views,
                  const std::vector<Placement>& placed, const FrameFound& frame,
                  DrawnComposite& drawn, ConsoleHost& host) {
    const DrawRules rules = DrawRulesOf(options, frame);
    std::int64_t width = 0, height = 0;
    // Checked before anything is drawn. The size is read after a refusal too, because the message
    // states it.
    if (!CompositeSize(views, placed, rules, width, height)) {
        host.Error(TooLargeMessage(width, height) + "; nothing written");
        return false;
    }
    host.Step("drawing the composite, " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels");
    // A picture that is not opaque everywhere makes the output RGBA, each pixel with the alpha
    // of the picture it comes from; without --alpha, pixels no picture covers are background.
    const bool anyAlpha = std::any_of(views.begin(), views.end(),
                                      [](const PictureView& v) { return v.cover != nullptr; });
    const bool rgba = options.render.alpha || anyAlpha;
    // Drawing can still refuse after the size check passed. The open step is ended first so that
    // the error does not land in the middle of the progress output. Nothing has been written at
    // this point.
    if (!DrawComposite(views, placed, rules, rgba, drawn)) {
        host.EndSteps();
        host.Error(TooLargeMessage(width, height) + "; nothing written");
        return false;
    }
    host.Step("writing " + (options.output == kStandardStream ? std::string("standard output")
                                                              : options.output));
    // Marks every pixel as covered, so that gaps between pictures are written as background
    // instead of as uncovered. It has to come after DrawComposite has filled the cover and before
    // WritePicture reads it; the pixels themselves stay unchanged.
    if (rgba && !options.render.alpha) {
        std::fill(drawn.cover.begin(), drawn.cover.end(), std::uint8_t{1});
    }
    const std::string message =
        WritePicture(options.output, OutputFormat(options), drawn.width, drawn.height,
                     drawn.pixels.data(), drawn.cover.empty() ? nullptr : drawn.cover.data(), rgba);
    host.EndSteps();
    if (!message.empty()) {
        host.Error(message);
        return false;
    }
    return true;
}

// The form "x,y" used in messages and the report; offsets can be negative, as in "-3,12".
std::string Offset(std::int64_t x, std::int64_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

std::string Pictures(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

// What a join came to: the pictures placed and those that were not, each piece an index in
// the pictures given.
struct JoinOutcome {
    std::vector<Placement> placed;
    std::vector<PlacementFailure> refused;  // refused onto the pictures placed
    std::vector<std::size_t> leftOut;       // placed in a smaller group, with --keep-going
    FrameFound frame;                       // of window captures, left out
    CompositeSpan tooLarge;  // the placing stopped: those placed outgrew the composite cap
    // A width above zero is the mark of an overflow, so a placing that did not overflow must leave
    // tooLarge at zero.
    bool overflowed() const { return tooLarge.width > 0; }
    bool ok() const { return refused.empty() && leftOut.empty() && !overflowed(); }
};

// The placement of the pictures at pieces, its indices turned into those of the pictures given.
JoinOutcome PlaceGroup(const std::vector<PictureView>& views,
                       const std::vector<std::size_t>& pieces, const PlacementRules& rules) {
    // PlacePictures knows only this smaller list, so the pieces it returns are positions in group,
    // which need translating back below.
    std::vector<PictureView> group;
    for (const std::size_t p : pieces) {
        group.push_back(views[p]);
    }
    PlacementResult result = PlacePictures(group, rules);
    JoinOutcome outcome;
    outcome.placed = std::move(result.placed);
    outcome.refused = std::move(result.failures);
    outcome.frame = result.frame;
    outcome.tooLarge = result.tooLarge;
    for (Placement& p : outcome.placed) {
        // With pieces {1, 4, 6}, position 2 becomes picture 6. Both placed and refused need this,
        // as later code uses the index to look up paths, images and views.
        p.piece = pieces[p.piece];
    }
    for (PlacementFailure& f : outcome.refused) {
        f.piece = pieces[f.piece];
    }
    return outcome;
}

// With --keep-going: places the pictures left out again and again, and keeps the largest
// group that joined; the pictures of the other groups are left out.
JoinOutcome LargestGroup(const std::vector<PictureView>& views, JoinOutcome first,
                         PlacementRules rules) {
    // The rules come in by value, so switching the ranges off here does not change the caller's
    // copy.
    rules.useRange = false;  // ranges belong to the first two pictures given
    JoinOutcome best = std::move(first);
    std::vector<std::size_t> remaining;
    for (const PlacementFailure& f : best.refused) {
        remaining.push_back(f.piece);
    }
    // Goes on only while the pictures left could form a larger group than the best so far. Of 10
    // pictures, say 3 join and 7 are refused; the next round places 4 and refuses 3, and as 3 is
    // not more than 4 the search ends. Each round must place at least one picture, or the list
    // would not shrink.
    while (remaining.size() >= 2 && remaining.size() > best.placed.size()) {
        JoinOutcome next = PlaceGroup(views, remaining, rules);
        // An overflow ends the whole search, even if an earlier group fitted. RunJoin tests for it
        // before anything else and writes nothing.
        if (next.overflowed()) {
            return next;
        }
        // The refused pieces are collected before next may be moved into best, because the move
        // would empty the list.
        remaining.clear();
        for (const PlacementFailure& f : next.refused) {
            remaining.push_back(f.piece);
        }
        // Strictly larger, so on a tie the group found first is kept.
        if (next.placed.size() > best.placed.size()) {
            best = std::move(next);
        }
    }
    // Pictures neither placed in nor refused by the best group were placed in another one. In the
    // example of 3, then 4 placed and 3 refused, the first 3 are the ones left out. If the first
    // group stays the best, its own refusals already account for the rest.
    std::vector<bool> accounted(views.size(), false);
    for (const Placement& p : best.placed) {
        accounted[p.piece] = true;
    }
    for (const PlacementFailure& f : best.refused) {
        accounted[f.piece] = true;
    }
    best.leftOut.clear();
    for (std::size_t p = 0; p < views.size(); ++p) {
        if (!accounted[p]) {
            best.leftOut.push_back(p);
        }
    }
    return best;
}

// "frame: top 87, right 15, bottom 20, left 4 px"
std::string FrameText(const FrameBands& f) {
    return "frame: top " + std::to_string(f.top) + ", right " + std::to_string(f.right) +
           ", bottom " + std::to_string(f.bottom) + ", left " + std::to_string(f.left) + " px";
}

// The short reason for the JSON report; the default also takes Verdict::NoHit. ExplainFailures
// words the same verdicts at length for the console.
const char* ReasonText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ambiguous:
            return "ambiguous";
        case Verdict::NoDetail:
            return "overlap holds no detail";
        default:
            return "fits nowhere";
    }
}

// One line for each picture not placed: which it is, what it was refused onto (one name, or
// the number placed) and why; for window captures, the frame found and how much disagreed at
// the best offset.
void ExplainFailures(const Options& options, const JoinOutcome& outcome, ConsoleHost& host) {
    const std::vector<std::string>& paths = options.pictures;
    // Relies on at least one picture being placed. The first one placed is also the reference for
    // the offsets listed below.
    const std::string firstName = DisplayName(paths[outcome.placed[0].piece]);
    const std::string onto =
        outcome.placed.size() == 1
            ? firstName
            : "the composite of the " + Pictures(outcome.placed.size()) + " placed";
    for (const PlacementFailure& f : outcome.refused) {
        const std::string name = DisplayName(paths[f.piece]);
        std::string text;
        if (f.verdict == Verdict::NoHit) {
            text = name + " fits nowhere onto " + onto + ": no offset with detail agrees";
        } else if (f.verdict == Verdict::NoDetail) {
            text = name + ": overlap holds no detail onto " + onto +
                   ": it overlaps in flat lines only, which prove nothing";
        } else {
            text = name + " is ambiguous onto " + onto + ": ";
            // An ambiguous picture may come without candidates, and the list is read at index 0
            // further down, so this case is handled apart.
            if (f.candidates.empty()) {
                text += "no offset stands out";
            } else {
                text += "the strongest offsets (relative to " + firstName + ") are";
                for (std::size_t i = 0; i < f.candidates.size(); ++i) {
                    text += (i == 0 ? " " : ", ") +
                            Offset(f.candidates[i].hit.x, f.candidates[i].hit.y) + " (evidence " +
                            std::to_string(f.candidates[i].evidence) + ")";
                }
                // Picks the rule to quote by the first candidate, taken as the strongest. Below
                // kMinEvidence there is too little evidence; otherwise a rival is too close. By
                // the rule as worded, a strongest of 800 needs every other offset below 100.
                const std::int64_t best = f.candidates[0].evidence;
                text += best < kMinEvidence ? "; a join needs an evidence of at least " +
                                                  std::to_string(kMinEvidence)
                                            : "; a join needs every other offset below an "
                                              "eighth of the strongest";
            }
        }
        if (!outcome.frame.frame.empty()) {
            text += "; " + FrameText(outcome.frame.frame);
        }
        // Left out for ambiguous pictures, whose offsets are already listed. A count of zero or
        // less adds nothing; the JSON report shows a negative one as null.
        if (f.disagree > 0 && f.verdict != Verdict::Ambiguous) {
            text += "; at the best offset, " + Offset(f.best.x, f.best.y) + ", " +
                    std::to_string(f.disagree) +
                    " pixels disagree, more than furniture in compact patches";
        }
        host.Error(text);
    }
    for (const std::size_t p : outcome.leftOut) {
        host.Error(DisplayName(paths[p]) + " is left out: it joined a smaller group of pictures");
    }
}

// Builds the report for both endings of a join. A null drawn means that no picture was written:
// the status is "refused", there is no "output" member, and the positions stay as the placing gave
// them.
std::string JsonReport(const Options& options, const std::vector<Image>& images,
                       const JoinOutcome& outcome, const DrawnComposite* drawn) {
    const std::vector<std::string>& paths = options.pictures;
    // The origin shifts positions into the coordinates of the written picture: a piece at x -20
    // with an originX of 20 is reported at 0.
    const std::int64_t ox = drawn != nullptr ? drawn->originX : 0;
    const std::int64_t oy = drawn != nullptr ? drawn->originY : 0;
    std::string json = "{\"status\": ";
    json += drawn == nullptr ? "\"refused\"" : outcome.ok() ? "\"joined\"" : "\"partial\"";
    if (drawn != nullptr) {
        json += ", \"output\": {\"file\": " + JsonString(options.output) +
                ", \"width\": " + std::to_string(drawn->width) +
                ", \"height\": " + std::to_string(drawn->height) + "}";
    }
    const FrameBands& frame = outcome.frame.frame;
    json += ", \"frame\": {\"top\": " + std::to_string(frame.top) +
            ", \"right\": " + std::to_string(frame.right) +
            ", \"bottom\": " + std::to_string(frame.bottom) +
            ", \"left\": " + std::to_string(frame.left) + "}";
    json += ", \"placed\": [";
    // The first picture was placed without being matched to anything, so its evidence, runner-up
    // and disagreement are null rather than a misleading 0.
    for (std::size_t k = 0; k < outcome.placed.size(); ++k) {
        const Placement& p = outcome.placed[k];
        json += k == 0 ? "" : ", ";
        json += "{\"file\": " + JsonString(paths[p.piece]) +
                ", \"index\": " + std::to_string(p.piece) + ", \"x\": " + std::to_string(p.x + ox) +
                ", \"y\": " + std::to_string(p.y + oy) +
                ", \"width\": " + std::to_string(images[p.piece].width) +
                ", \"height\": " + std::to_string(images[p.piece].height) +
                ", \"evidence\": " + (k == 0 ? "null" : std::to_string(p.evidence)) +
                ", \"runner_up\": " + (k == 0 ? "null" : std::to_string(p.runnerUp)) +
                ", \"disagree\": " + (k == 0 ? "null" : std::to_string(p.disagree)) + "}";
    }
    json += "], \"refused\": [";
    // Refused and left-out pictures share one array, so the flag carries over from the first loop
    // to the second to put the commas right even when either list is empty.
    bool firstRefused = true;
    for (const PlacementFailure& f : outcome.refused) {
        json += firstRefused ? "" : ", ";
        firstRefused = false;
        json += "{\"file\": " + JsonString(paths[f.piece]) +
                ", \"index\": " + std::to_string(f.piece) +
                ", \"reason\": " + JsonString(ReasonText(f.verdict)) + ", \"candidates\": [";
        for (std::size_t i = 0; i < f.candidates.size(); ++i) {
            json += i == 0 ? "" : ", ";
            json += "{\"x\": " + std::to_string(f.candidates[i].hit.x) +
                    ", \"y\": " + std::to_string(f.candidates[i].hit.y) +
                    ", \"evidence\": " + std::to_string(f.candidates[i].evidence) + "}";
        }
        json += "], \"disagree\": " + (f.disagree < 0 ? "null" : std::to_string(f.disagree)) + "}";
    }
    // These entries have the reason "left out", an empty list of candidates and no "disagree"
    // member, unlike the refused ones above.
    for (const std::size_t p : outcome.leftOut) {
        json += firstRefused ? "" : ", ";
        firstRefused = false;
        json += "{\"file\": " + JsonString(paths[p]) + ", \"index\": " + std::to_string(p) +
                ", \"reason\": \"left out\", \"candidates\": []}";
    }
    json += "]}\n";
    return json;
}

// --report's lines: on standard output, or among the messages when the picture takes it.
bool PrintReport(const Options& options, const JoinOutcome& outcome, const DrawnComposite& drawn,
                 ConsoleHost& host) {
    std::string text;
    for (std::size_t k = 0; k < outcome.placed.size(); ++k) {
        const Placement& p = outcome.placed[k];
        // Uses the same shift by the origin as the JSON, so both reports give positions within the
        // written picture.
        text += DisplayName(options.pictures[p.piece]) + ": " +
                Offset(p.x + drawn.originX, p.y + drawn.originY);
        // The plus signs bind tighter than the conditional, so the first picture gets only "
        // placed first" and the others the whole evidence text. Disagreement is mentioned only
        // when there is some.
        text += k == 0 ? " placed first"
                       : " evidence " + std::to_string(p.evidence) + " runner-up " +
                             std::to_string(p.runnerUp) +
                             (p.disagree > 0 ? " disagree " + std::to_string(p.disagree) : "");
        text += "\n";
    }
    if (!outcome.frame.frame.empty()) {
        text += FrameText(outcome.frame.frame) + "\n";
    }
    // Text mixed into the same stream would corrupt the picture, so the report goes through the
    // host here.
    if (options.output == kStandardStream) {
        host.Print(text);
        return true;
    }
    return PrintOut(text, "the report", host);
}

// The rules of placing the pictures, from the options; progress goes to host.
PlacementRules PlacementRulesOf(const Options& options, const std::vector<Image>& images,
                                ConsoleHost& host) {
    PlacementRules rules;
    rules.useExclColor = options.match.excludeColor.has_value();
    rules.exclColor = options.match.excludeColor.value_or(0);
    // The ranges belong to the first two pictures given, whose sizes fill in a missing one. The
    // pictures must therefore have been read before the rules are made.
    if (options.match.range1 || options.match.range2) {
        rules.useRange = true;
        rules.range1 =
            options.match.range1.value_or(RECT{0, 0, images[0].width - 1, images[0].height - 1});
        rules.range2 =
            options.match.range2.value_or(RECT{0, 0, images[1].width - 1, images[1].height - 1});
    }
    rules.minPixels = options.match.minPixels;
    rules.excludeFull = options.match.excludeFull;
    rules.inOrder = options.report.inOrder;
    rules.findFrame = !options.report.noFrame;
    rules.scan = ScanOf(options);
    // Both callbacks hold a reference to host, so the rules must not be used after the host is
    // gone. RunJoin declares the host first, which keeps it alive longer.
    rules.progress = [&host](std::size_t done, std::size_t total) {
        host.Count("comparing pairs of pictures", done, total);
    };
    rules.placing = [&host](std::size_t placed, std::size_t total) {
        host.Count("placing pictures", placed, total);
    };
    return rules;
}

// Places all the pictures, or with --keep-going the largest group of them that joins.
JoinOutcome PlaceAll(const Options& options, const std::vector<PictureView>& views,
                     const PlacementRules& rules, ConsoleHost& host) {
    // The list 0, 1, 2 and so on makes PlaceGroup's translation of indices leave them unchanged
    // for the full set.
    std::vector<std::size_t> all(views.size());
    for (std::size_t p = 0; p < all.size(); ++p) {
        all[p] = p;
    }
    host.Step(options.report.inOrder ? "placing pictures" : "comparing pairs of pictures");
    JoinOutcome outcome = PlaceGroup(views, all, rules);
    // A further search makes sense only when pictures were refused. After an overflow it is
    // skipped, and the outcome goes back as it is for RunJoin to report.
    if (!outcome.ok() && !outcome.overflowed() && options.report.keepGoing &&
        outcome.placed.size() < views.size()) {
        outcome = LargestGroup(views, std::move(outcome), rules);
    }
    host.EndSteps();
    return outcome;
}

// Says why nothing is written and how to narrow the search, writes the JSON report where asked
// for, and returns the exit code.
int RefuseToWrite(const Options& options, const std::vector<Image>& images,
                  const JoinOutcome& outcome, ConsoleHost& host) {
    ExplainFailures(options, outcome, host);
    // With --keep-going this is reached only when fewer than two pictures were placed, which is
    // why the wording can say that no two join. Without it, a single refusal is enough, and the
    // hint about --keep-going is added.
    host.Error(std::string(options.report.keepGoing
                               ? "nothing written, as no two of the pictures join"
                               : "nothing written") +
               ". To narrow the search, try --min-pixels N (a larger overlap), "
               "--range1/--range2 L,T,R,B (compare only the parts that must match; two pictures "
               "only) or --exclude-color R,G,B (leave out a background colour)" +
               std::string(options.report.keepGoing ? ""
                                                    : "; --keep-going writes the largest group "
                                                      "of pictures that could be placed"));
    // The JSON is written for a refusal too, with null in place of a drawing. If that fails,
    // kExitError takes precedence over kExitNoHit.
    if (options.report.json &&
        !EmitJson(options, JsonReport(options, images, outcome, nullptr), host)) {
        return kExitError;
    }
    return kExitNoHit;
}

}  // namespace

// Quotes text as a JSON string. Well-formed UTF-8 is copied as it is, while any other byte becomes
// an escape of its own, so file names that are not valid UTF-8 still give readable JSON and no two
// different names look alike.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Plain char may be signed, and a byte such as 0xe9 would then compare as negative in the
    // range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto escape = [&out](unsigned value) {
        // An escape takes six characters and the terminator, so eight are enough; the values
        // passed in stay within four hex digits.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
        out += escaped;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7f) {
                escape(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xbf;  // the allowed range of the second byte
        // The first byte gives the length. Bytes 0x80 to 0xc1 and 0xf5 to 0xff match no branch and
        // leave it 0: they are continuation bytes, starts of overlong forms, or beyond the Unicode
        // range.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            low = c == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
            high = c == 0xed ? 0x9f : 0xbf;  // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;  // nothing beyond U+10FFFF
        }
        bool valid = length > 0 && i + length <= text.size();
        // Only the second byte has the narrowed range; later ones may be anything from 0x80 to
        // 0xbf. So e0 80 80 fails at its second byte, which is below 0xa0.
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned b = byte(i + k);
            valid = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xbf;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            escape(0xdc00 + c);
            ++i;
        }
    }
    return out + "\"";
}

// Needs two pictures in the options, as it reads the first two images. They stay in this function
// while the search runs, because the search input only points into them.
int RunSearch(const Options& options) {
    ConsoleHost host(options.report.quiet);
    std::vector<Image> images;
    if (!ReadAll(options, images, host)) {
        return kExitError;
    }
    const SearchInput in = InputOf(images[0], images[1], options.match);
    if (options.match.ranked) {
        return PrintHitsRanked(in, options, host);
    }
    return PrintHitsInOrder(in, images[0], images[1], options, host);
}

// Joins two pictures at a given offset without searching. The options must hold an offsetX, which
// is read without a check.
int RunCompose(const Options& options) {
    ConsoleHost host(options.report.quiet);
    std::vector<Image> images;
    if (!ReadAll(options, images, host)) {
        return kExitError;
    }
    const std::vector<PictureView> views = {ViewOf(images[0]), ViewOf(images[1])};
    // The first picture sits at 0,0 and the second at the offset given. Piece numbers 0 and 1
    // match the order of views. Nothing was matched, so the evidence fields are 0, and the empty
    // FrameFound means no frame was detected.
    const std::vector<Placement> placed = {{0, 0, 0, 0, 0},
                                           {1, *options.offsetX, options.offsetY, 0, 0}};
    DrawnComposite drawn;
    return DrawAndWrite(options, views, placed, FrameFound(), drawn, host) ? kExitSuccess
                                                                           : kExitError;
}

// Reads, places, draws and reports, in that order. Each stage can end the run with its own exit
// code, and the reports come last because they need the origin and size of the finished drawing.
int RunJoin(const Options& options) {
    ConsoleHost host(options.report.quiet);
    std::vector<Image> images;
    if (!ReadAll(options, images, host)) {
        return kExitError;
    }
    // The views refer to the images' data, so the images must not be changed or resized from here
    // on.
    std::vector<PictureView> views;
    for (const Image& image : images) {
        views.push_back(ViewOf(image));
    }
    const PlacementRules rules = PlacementRulesOf(options, images, host);
    const JoinOutcome outcome = PlaceAll(options, views, rules, host);
    // Has to come before the test for a partial join: an overflow also makes ok() false, and would
    // otherwise be explained as pictures that do not fit.
    if (outcome.overflowed()) {
        host.Error("the pictures placed so far span " + std::to_string(outcome.tooLarge.width) +
                   " x " + std::to_string(outcome.tooLarge.height) +
                   " pixels, more than a composite can hold");
        return kExitError;
    }
    const bool partial = !outcome.ok();
    // With 4 of 5 pictures placed, a plain join refuses to write, while --keep-going writes the 4
    // and returns kExitPartial. A single placed picture is no join, so it is refused in either
    // case.
    if (partial && (!options.report.keepGoing || outcome.placed.size() < 2)) {
        return RefuseToWrite(options, images, outcome, host);
    }
    DrawnComposite drawn;
    if (!DrawAndWrite(options, views, outcome.placed, outcome.frame, drawn, host)) {
        return kExitError;
    }
    // Explained only once the picture is written, as the closing message says how many pictures
    // went into it. The number "above" covers both the refused pictures and those left out.
    if (partial) {
        ExplainFailures(options, outcome, host);
        host.Error("wrote " + std::to_string(outcome.placed.size()) + " of the " +
                   Pictures(views.size()) + " to " +
                   (options.output == kStandardStream ? "standard output" : options.output) +
                   "; the " + std::to_string(views.size() - outcome.placed.size()) +
                   " above are not in it");
    }
    // The picture already exists by now; a report that cannot be written still makes the run end
    // with kExitError, ahead of the partial or success code.
    if (options.report.text && !PrintReport(options, outcome, drawn, host)) {
        return kExitError;
    }
    if (options.report.json &&
        !EmitJson(options, JsonReport(options, images, outcome, &drawn), host)) {
        return kExitError;
    }
    return partial ? kExitPartial : kExitSuccess;
}
