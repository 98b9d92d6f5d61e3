// Reading, placing and drawing a batch of captures, on a thread of its own.
#include "batch/batch_job.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/parallel.h"
#include "imageio/image_file.h"
#include "viewer/load_messages.h"

namespace {

// The shares of the bar: reading the files, the searches between pairs, placing the pictures
// one by one, then drawing.
constexpr int kReadShare = 100;
constexpr int kSearchShare = 450;
constexpr int kPlaceShare = 400;

int Share(int share, std::size_t done, std::size_t total) {
    return total == 0 ? 0 : static_cast<int>(share * std::min(done, total) / total);
}

PictureView ViewOf(const Image& image) {
    return PictureView{image.pixels.data(), image.width, image.height,
                       image.cover.empty() ? nullptr : image.cover.data()};
}

}  // namespace

int BatchProgress::Permille() const {
    if (drawing) {
        return kReadShare + kSearchShare + kPlaceShare;
    }
    return Share(kReadShare, filesRead, files) + Share(kSearchShare, searchesDone, searches) +
           Share(kPlaceShare, placed, toPlace);
}

PlacementRules BatchPlacementRules() {
    // twinseam-join's default run, for captures as users take them.
    PlacementRules rules;
    rules.findFrame = true;       // the bands of a window that stay put are left out
    rules.allowFurniture = true;  // joins may disagree in a caret, a thumb, a bubble
    return rules;
}

DrawRules BatchDrawRules() {
    // The frame, once found, is left out of the composite, as twinseam-join does by default.
    return DrawRules();
}

namespace {

// Reads every file on the pool into images, noting each entry's size or why it was refused.
std::vector<Image> ReadFiles(const std::vector<std::string>& paths, BatchResult& result,
                             BatchProgress& progress) {
    std::vector<Image> images(paths.size());
    RunTasks(paths.size(), UsableThreads(), [&](std::size_t i) {
        BatchEntry& entry = result.entries[i];
        entry.path = paths[i];
        try {
            const ImageError error = ReadImageFile(paths[i], images[i]);
            if (error.ok()) {
                entry.width = images[i].width;
                entry.height = images[i].height;
            } else {
                entry.reason = PictureRefusalText(error);
            }
        } catch (const std::bad_alloc&) {
            images[i] = Image();
            entry.reason = "メモリが足りません";
        }
        ++progress.filesRead;
    });
    return images;
}

// The pictures that could be read, in file order, and the file each came from.
struct Readable {
    std::vector<PictureView> pictures;
    std::vector<std::size_t> fileOf;
};

// Collects the pictures that were read and are not empty, marking their entries skipped until
// they are placed.
Readable ReadablePictures(const std::vector<Image>& images, BatchResult& result) {
    Readable readable;
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (result.entries[i].reason.empty() && images[i].width > 0 && images[i].height > 0) {
            result.entries[i].outcome = BatchEntry::Outcome::Skipped;
            readable.pictures.push_back(ViewOf(images[i]));
            readable.fileOf.push_back(i);
        }
    }
    return readable;
}

// The rules, with the searches and the placing reported into progress.
PlacementRules ReportingRules(const PlacementRules& rules, BatchProgress& progress) {
    PlacementRules placing = rules;
    placing.progress = [&progress](std::size_t done, std::size_t total) {
        progress.searches = total;
        progress.searchesDone = std::max<std::size_t>(progress.searchesDone, done);
    };
    placing.placing = [&progress](std::size_t placed, std::size_t total) {
        progress.toPlace = total;
        progress.placed = placed;
    };
    return placing;
}

// Gives each placed picture's entry its step and its place in the composite.
void RecordPlaced(const PlacementResult& placement, const std::vector<std::size_t>& fileOf,
                  BatchResult& result) {
    int step = 0;
    for (const Placement& p : placement.placed) {
        BatchEntry& entry = result.entries[fileOf[p.piece]];
        entry.outcome = BatchEntry::Outcome::Placed;
        entry.step = ++step;
        entry.x = p.x + result.composite.originX;
        entry.y = p.y + result.composite.originY;
        entry.evidence = p.evidence;
        entry.runnerUp = p.runnerUp;
        entry.disagree = p.disagree;
    }
}

BatchEntry::Outcome OutcomeOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::NoHit:
            return BatchEntry::Outcome::NoFit;
        case Verdict::NoDetail:
            return BatchEntry::Outcome::NoDetail;
        default:
            // Offsets fit, too weakly or not clearly.
            return BatchEntry::Outcome::Ambiguous;
    }
}

// Gives each picture that could not be placed its entry's outcome and its best evidence.
void RecordFailures(const PlacementResult& placement, const std::vector<std::size_t>& fileOf,
                    BatchResult& result) {
    for (const PlacementFailure& f : placement.failures) {
        BatchEntry& entry = result.entries[fileOf[f.piece]];
        entry.outcome = OutcomeOf(f.verdict);
        entry.evidence = f.candidates.empty() ? 0 : f.candidates.front().evidence;
        entry.runnerUp = f.runnerUp;
        entry.disagree = std::max<std::int64_t>(f.disagree, 0);
    }
}

// Places the pictures, draws the composite without the frame and records every entry's outcome.
void PlaceAndDraw(const Readable& readable, const PlacementRules& rules, const DrawRules& draw,
                  BatchProgress& progress, BatchResult& result) {
    const PlacementResult placement = PlacePictures(readable.pictures, rules);
    if (placement.overflowed()) {
        result.tooLarge = true;
        return;
    }
    progress.drawing = true;
    result.placed = static_cast<int>(placement.placed.size());
    result.frame = placement.frame.frame;
    DrawRules drawing = draw;
    drawing.frame = placement.frame;
    if (!DrawComposite(readable.pictures, placement.placed, drawing, false, result.composite)) {
        result.tooLarge = true;
    }
    RecordPlaced(placement, readable.fileOf, result);
    RecordFailures(placement, readable.fileOf, result);
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& paths, const PlacementRules& rules,
                     const DrawRules& draw, BatchProgress& progress) {
    BatchResult result;
    result.entries.resize(paths.size());
    progress.files = paths.size();
    const std::vector<Image> images = ReadFiles(paths, result, progress);
    const Readable readable = ReadablePictures(images, result);
    const std::size_t n = readable.pictures.size();
    progress.searches = n * (n - std::min<std::size_t>(n, 1)) / 2;
    if (n == 0) {
        return result;
    }
    const PlacementRules placing = ReportingRules(rules, progress);
    progress.toPlace = n;
    try {
        PlaceAndDraw(readable, placing, draw, progress, result);
    } catch (const std::bad_alloc&) {
        result.outOfMemory = true;
        result.composite = DrawnComposite();
    }
    return result;
}

BatchJob::~BatchJob() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool BatchJob::Start(std::vector<std::string> paths) {
    if (thread_.joinable()) {
        return false;
    }
    progress_.filesRead = 0;
    progress_.files = paths.size();
    progress_.searchesDone = 0;
    progress_.searches = 0;
    progress_.placed = 0;
    progress_.toPlace = 0;
    progress_.drawing = false;
    finished_ = false;
    result_ = BatchResult();
    const auto run = [this](const std::vector<std::string>& files) {
        try {
            result_ = RunBatch(files, BatchPlacementRules(), BatchDrawRules(), progress_);
        } catch (const std::bad_alloc&) {
            result_ = BatchResult();
            result_.outOfMemory = true;
        }
        finished_ = true;
    };
    try {
        thread_ = std::thread(run, paths);
    } catch (const std::system_error&) {
        // No thread to be had: the batch runs here, and is finished when this returns.
        run(paths);
    }
    return true;
}

BatchResult BatchJob::Take() {
    if (thread_.joinable()) {
        thread_.join();
    }
    finished_ = false;
    return std::move(result_);
}
