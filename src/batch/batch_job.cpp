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

BatchResult RunBatch(const std::vector<std::string>& paths, const PlacementRules& rules,
                     const DrawRules& draw, BatchProgress& progress) {
    BatchResult result;
    result.entries.resize(paths.size());
    progress.files = paths.size();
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

    // The pictures that could be read, and the file each came from.
    std::vector<PictureView> pictures;
    std::vector<std::size_t> fileOf;
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (result.entries[i].reason.empty() && images[i].width > 0 && images[i].height > 0) {
            result.entries[i].outcome = BatchEntry::Outcome::Skipped;
            pictures.push_back(ViewOf(images[i]));
            fileOf.push_back(i);
        }
    }
    const std::size_t n = pictures.size();
    progress.searches = n * (n - std::min<std::size_t>(n, 1)) / 2;
    if (n == 0) {
        return result;
    }

    PlacementRules placing = rules;
    placing.progress = [&progress](std::size_t done, std::size_t total) {
        progress.searches = total;
        progress.searchesDone = std::max<std::size_t>(progress.searchesDone, done);
    };
    progress.toPlace = n;
    placing.placing = [&progress](std::size_t placed, std::size_t total) {
        progress.toPlace = total;
        progress.placed = placed;
    };
    try {
        const PlacementResult placement = PlacePictures(pictures, placing);
        if (placement.overflowed()) {
            result.tooLarge = true;
            return result;
        }
        progress.drawing = true;
        result.placed = static_cast<int>(placement.placed.size());
        result.frame = placement.frame.frame;
        DrawRules drawing = draw;
        drawing.frame = placement.frame;
        if (!DrawComposite(pictures, placement.placed, drawing, false, result.composite)) {
            result.tooLarge = true;
        }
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
        for (const PlacementFailure& f : placement.failures) {
            BatchEntry& entry = result.entries[fileOf[f.piece]];
            switch (f.verdict) {
                case Verdict::NoHit:
                    entry.outcome = BatchEntry::Outcome::NoFit;
                    break;
                case Verdict::NoDetail:
                    entry.outcome = BatchEntry::Outcome::NoDetail;
                    break;
                default:
                    // Offsets fit, too weakly or not clearly.
                    entry.outcome = BatchEntry::Outcome::Ambiguous;
                    break;
            }
            entry.evidence = f.candidates.empty() ? 0 : f.candidates.front().evidence;
            entry.runnerUp = f.runnerUp;
            entry.disagree = std::max<std::int64_t>(f.disagree, 0);
        }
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
