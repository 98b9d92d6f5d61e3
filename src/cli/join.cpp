// Searching, composing and joining pictures for twinseam-join.
#include "cli/join.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cli/console_host.h"
#include "cli/picture_files.h"
#include "core/composite.h"
#include "core/overlap_search.h"
#include "core/parallel.h"
#include "joiner/evidence.h"
#include "joiner/placement.h"

namespace {

void Error(const std::string& message) {
    std::fprintf(stderr, "twinseam-join: %s\n", message.c_str());
}

// Reads every picture once, files at the same time; prints why the first refused one, in the
// order given, was refused.
bool ReadAll(const std::vector<std::string>& paths, std::vector<Image>& images) {
    images.resize(paths.size());
    std::vector<std::string> messages(paths.size());
    RunTasks(paths.size(), UsableThreads(), [&](std::size_t i) {
        try {
            messages[i] = ReadPicture(paths[i], images[i]);
        } catch (const std::bad_alloc&) {
            messages[i] = DisplayName(paths[i]) + ": not enough memory";
        }
    });
    for (const std::string& message : messages) {
        if (!message.empty()) {
            Error(message);
            return false;
        }
    }
    return true;
}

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
    in.useExclColor = match.excludeColor ? 1 : 0;
    in.exclColor = match.excludeColor.value_or(0);
    if (match.range1 || match.range2) {
        in.useRange = 1;
        in.range1 = match.range1.value_or(RECT{0, 0, one.width - 1, one.height - 1});
        in.range2 = match.range2.value_or(RECT{0, 0, two.width - 1, two.height - 1});
    }
    in.minPixels = match.minPixels;
    in.excludeFull = match.excludeFull ? 1 : 0;
    return in;
}

bool FlushStdout(const char* what) {
    if (std::fflush(stdout) != 0) {
        Error(std::string("cannot write ") + what + " to standard output");
        return false;
    }
    return true;
}

// The first cap hits in the order found, as the program's hit list holds them.
int PrintHitsInOrder(const SearchInput& in, const MatchOptions& match, bool quiet) {
    ConsoleHost host(quiet);
    const SearchWindow window = ComputeSearchWindow(in);
    const std::int64_t cap = match.maxHits;
    const std::int64_t offsets = std::max<std::int64_t>(
        1, (std::int64_t{in.w1} + in.w2 - 1) * (std::int64_t{in.h1} + in.h2 - 1));
    std::vector<MatchHit> hits;
    try {
        hits.reserve(static_cast<std::size_t>(std::min(cap, offsets)));
    } catch (const std::bad_alloc&) {
        Error("not enough memory for a list of " + std::to_string(std::min(cap, offsets)) +
              " offsets");
        return kExitError;
    }
    bool full = false;
    {
        host.OpenProgress(window.firstY, window.lastY);
        OverlapScanner scanner(in, window);
        std::vector<MatchHit> row;
        for (std::int64_t y = window.firstY; y <= window.lastY && !full; ++y) {
            host.SetProgress(y);
            row.clear();
            const std::int64_t room = cap - static_cast<std::int64_t>(hits.size());
            scanner.ScanRow(y, room, row);
            hits.insert(hits.end(), row.begin(),
                        row.begin() + std::min<std::ptrdiff_t>(
                                          static_cast<std::ptrdiff_t>(row.size()), room));
            full = static_cast<std::int64_t>(hits.size()) >= cap;
        }
        host.CloseProgress();
    }
    if (full) {
        host.Note("the list is full at " + std::to_string(cap) + " offsets; showing the first " +
                  std::to_string(cap) + " (--max-hits raises the limit)");
    }
    for (const MatchHit& hit : hits) {
        std::printf("%d %d\n", hit.x, hit.y);
    }
    if (!FlushStdout("the offsets")) {
        return kExitError;
    }
    return hits.empty() ? kExitNoHit : kExitSuccess;
}

int PrintHitsRanked(const SearchInput& in, const Image& one, const Image& two,
                    const MatchOptions& match, bool quiet) {
    ConsoleHost host(quiet);
    const bool excl = in.useExclColor == 1;
    const DetailMap map1(ViewOf(one), excl, in.exclColor);
    const DetailMap map2(ViewOf(two), excl, in.exclColor);
    const HitRanking ranking = RankHits(in, map1, map2, static_cast<std::size_t>(match.maxHits));
    if (ranking.total > static_cast<std::int64_t>(ranking.best.size())) {
        host.Note(std::to_string(ranking.total) + " offsets found; showing the " +
                  std::to_string(ranking.best.size()) + " strongest (--max-hits raises the limit)");
    }
    if (!ranking.best.empty() && ranking.dropped > ranking.best.back().evidence) {
        // Only where both pictures leave pixels out is an unlisted hit's evidence a bound.
        host.Note("offsets not listed may have an evidence of up to " +
                  std::to_string(ranking.dropped) +
                  ", as both pictures leave pixels out where they overlap");
    }
    for (const RankedHit& h : ranking.best) {
        std::printf("%d %d %lld\n", h.hit.x, h.hit.y, static_cast<long long>(h.evidence));
    }
    if (!FlushStdout("the offsets")) {
        return kExitError;
    }
    return ranking.best.empty() ? kExitNoHit : kExitSuccess;
}

std::string TooLargeMessage(std::int64_t width, std::int64_t height) {
    return "the composite would be " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; at most " + std::to_string(kMaxCompositeSide) + " a side and " +
           std::to_string(kMaxCompositePixels) + " in all can be built";
}

DrawRules DrawRulesOf(const Options& options) {
    DrawRules rules;
    rules.margin = options.render.margin;
    rules.background = options.render.background;
    rules.firstPlacedOnTop = options.render.image1OnTop;
    rules.transparent = options.render.transparent;
    rules.transparentColor = options.match.excludeColor.value_or(0);
    return rules;
}

// Draws and writes the placed pictures; prints why when it cannot.
bool DrawAndWrite(const Options& options, const std::vector<PictureView>& views,
                  const std::vector<Placement>& placed, DrawnComposite& drawn) {
    std::int64_t width = 0, height = 0;
    if (!CompositeSize(views, placed, options.render.margin, width, height)) {
        Error(TooLargeMessage(width, height) + "; nothing written");
        return false;
    }
    if (!DrawComposite(views, placed, DrawRulesOf(options), options.render.alpha, drawn)) {
        Error(TooLargeMessage(width, height) + "; nothing written");
        return false;
    }
    const std::string message =
        WritePicture(options.output, drawn.width, drawn.height, drawn.pixels.data(),
                     drawn.cover.empty() ? nullptr : drawn.cover.data(), options.render.alpha);
    if (!message.empty()) {
        Error(message);
        return false;
    }
    return true;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Offset(std::int64_t x, std::int64_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// "a.png, b.png and c.png"
std::string ListNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += names[i];
    }
    return text;
}

void ExplainFailures(const Options& options, const PlacementResult& result) {
    const std::vector<std::string>& paths = options.pictures;
    std::vector<std::string> placedNames;
    for (const Placement& p : result.placed) {
        placedNames.push_back(DisplayName(paths[p.piece]));
    }
    const std::string onto =
        placedNames.size() == 1 ? placedNames[0] : "the composite of " + ListNames(placedNames);
    for (const PlacementFailure& f : result.failures) {
        const std::string name = DisplayName(paths[f.piece]);
        if (f.verdict == Verdict::NoHit) {
            Error(name + " fits nowhere onto " + onto + ": no offset agrees");
            continue;
        }
        std::string text = name + " is ambiguous onto " + onto + ": ";
        if (f.candidates.empty()) {
            text += "no offset stands out";
        } else {
            text += "the strongest offsets (relative to " + placedNames[0] + ") are";
            for (std::size_t i = 0; i < f.candidates.size(); ++i) {
                text += (i == 0 ? " " : ", ") +
                        Offset(f.candidates[i].hit.x, f.candidates[i].hit.y) + " (evidence " +
                        std::to_string(f.candidates[i].evidence) + ")";
            }
            const std::int64_t best = f.candidates[0].evidence;
            text += best < kMinEvidence
                        ? "; a join needs an evidence of at least " + std::to_string(kMinEvidence)
                        : "; a join needs every other offset below an eighth of the strongest";
        }
        Error(text);
    }
    Error(
        "nothing written. To narrow the search, try --min-pixels N (a larger overlap), "
        "--range1/--range2 L,T,R,B (compare only the parts that must match; two pictures "
        "only) or --exclude-color R,G,B (leave out a background colour)");
}

void PrintReport(const Options& options, const std::vector<Image>& images,
                 const PlacementResult& result, const DrawnComposite* drawn) {
    std::FILE* out = options.output == kStandardStream ? stderr : stdout;
    const std::vector<std::string>& paths = options.pictures;
    const std::int64_t ox = drawn != nullptr ? drawn->originX : 0;
    const std::int64_t oy = drawn != nullptr ? drawn->originY : 0;
    if (options.report.text) {
        for (std::size_t k = 0; k < result.placed.size(); ++k) {
            const Placement& p = result.placed[k];
            std::string line = DisplayName(paths[p.piece]) + ": " + Offset(p.x + ox, p.y + oy);
            line += k == 0 ? " placed first"
                           : " evidence " + std::to_string(p.evidence) + " runner-up " +
                                 std::to_string(p.runnerUp);
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fflush(out);
        return;
    }
    std::string json = "{\"status\": ";
    json += drawn != nullptr ? "\"joined\"" : "\"refused\"";
    if (drawn != nullptr) {
        json += ", \"output\": {\"file\": " + JsonString(options.output) +
                ", \"width\": " + std::to_string(drawn->width) +
                ", \"height\": " + std::to_string(drawn->height) + "}";
    }
    json += ", \"placed\": [";
    for (std::size_t k = 0; k < result.placed.size(); ++k) {
        const Placement& p = result.placed[k];
        json += k == 0 ? "" : ", ";
        json += "{\"file\": " + JsonString(paths[p.piece]) +
                ", \"index\": " + std::to_string(p.piece) + ", \"x\": " + std::to_string(p.x + ox) +
                ", \"y\": " + std::to_string(p.y + oy) +
                ", \"width\": " + std::to_string(images[p.piece].width) +
                ", \"height\": " + std::to_string(images[p.piece].height) +
                ", \"evidence\": " + (k == 0 ? "null" : std::to_string(p.evidence)) +
                ", \"runner_up\": " + (k == 0 ? "null" : std::to_string(p.runnerUp)) + "}";
    }
    json += "], \"refused\": [";
    for (std::size_t k = 0; k < result.failures.size(); ++k) {
        const PlacementFailure& f = result.failures[k];
        json += k == 0 ? "" : ", ";
        json += "{\"file\": " + JsonString(paths[f.piece]) +
                ", \"index\": " + std::to_string(f.piece) + ", \"reason\": " +
                (f.verdict == Verdict::NoHit ? "\"fits nowhere\"" : "\"ambiguous\"") +
                ", \"candidates\": [";
        for (std::size_t i = 0; i < f.candidates.size(); ++i) {
            json += i == 0 ? "" : ", ";
            json += "{\"x\": " + std::to_string(f.candidates[i].hit.x) +
                    ", \"y\": " + std::to_string(f.candidates[i].hit.y) +
                    ", \"evidence\": " + std::to_string(f.candidates[i].evidence) + "}";
        }
        json += "]}";
    }
    json += "]}\n";
    std::fputs(json.c_str(), out);
    std::fflush(out);
}

}  // namespace

int RunSearch(const Options& options) {
    std::vector<Image> images;
    if (!ReadAll(options.pictures, images)) {
        return kExitError;
    }
    const SearchInput in = InputOf(images[0], images[1], options.match);
    if (options.match.ranked) {
        return PrintHitsRanked(in, images[0], images[1], options.match, options.report.quiet);
    }
    return PrintHitsInOrder(in, options.match, options.report.quiet);
}

int RunCompose(const Options& options) {
    std::vector<Image> images;
    if (!ReadAll(options.pictures, images)) {
        return kExitError;
    }
    const std::vector<PictureView> views = {ViewOf(images[0]), ViewOf(images[1])};
    const std::vector<Placement> placed = {{0, 0, 0, 0, 0},
                                           {1, *options.offsetX, options.offsetY, 0, 0}};
    DrawnComposite drawn;
    return DrawAndWrite(options, views, placed, drawn) ? kExitSuccess : kExitError;
}

int RunJoin(const Options& options) {
    std::vector<Image> images;
    if (!ReadAll(options.pictures, images)) {
        return kExitError;
    }
    std::vector<PictureView> views;
    for (const Image& image : images) {
        views.push_back(ViewOf(image));
    }
    PlacementRules rules;
    rules.useExclColor = options.match.excludeColor.has_value();
    rules.exclColor = options.match.excludeColor.value_or(0);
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
    ConsoleHost host(options.report.quiet);
    host.OpenProgress(0, 0);
    rules.progress = [&host](std::size_t done, std::size_t total) {
        host.ShowProgress("placing: compared " + std::to_string(done) + " of " +
                          std::to_string(total) + " pairs of pictures");
    };
    const PlacementResult result = PlacePictures(views, rules);
    host.CloseProgress();
    const bool report = options.report.text || options.report.json;
    if (!result.ok()) {
        if (options.report.json) {
            PrintReport(options, images, result, nullptr);
        }
        ExplainFailures(options, result);
        return kExitNoHit;
    }
    DrawnComposite drawn;
    if (!DrawAndWrite(options, views, result.placed, drawn)) {
        return kExitError;
    }
    if (report) {
        PrintReport(options, images, result, &drawn);
    }
    return kExitSuccess;
}
