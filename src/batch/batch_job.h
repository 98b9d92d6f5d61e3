// Joining many captures at once, away from the user-interface thread: reading the files,
// placing the pictures in any order and drawing the composite.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "joiner/placement.h"

// What became of one file of a batch.
struct BatchEntry {
    enum class Outcome {
        Placed,
        Unreadable,  // the file was refused: reason says why
        NoFit,       // it agrees with the placed pictures nowhere
        Ambiguous,   // it agrees, but not clearly at one offset
        NoDetail,    // it agrees only where the overlap is flat lines, which prove nothing
        Skipped,     // read, but the work stopped before it was placed
    };
    std::string path;
    Outcome outcome = Outcome::Unreadable;
    std::int64_t x = 0;  // Placed: its top-left pixel in the composite
    std::int64_t y = 0;
    int step = 0;  // Placed: 1 for the picture placed first, then 2, 3, ...
    // Placed: the evidence of its join (0 for the first); Ambiguous: of its strongest offset.
    std::int64_t evidence = 0;
    std::int64_t runnerUp = 0;
    // Placed: pixels of its join that disagree (changing furniture such as a caret); refused:
    // those that disagree at its best offset, 0 when none was found.
    std::int64_t disagree = 0;
    std::int32_t width = 0;  // the picture's size, once read
    std::int32_t height = 0;
    std::string reason;  // Unreadable: the reader's reason, in Japanese
};

struct BatchResult {
    std::vector<BatchEntry> entries;  // in the order the files were given
    int placed = 0;
    // The frame of window captures, left out of the comparison and of the composite.
    FrameBands frame;
    // The composite of the placed pictures; empty when none was placed or it was too large.
    DrawnComposite composite;
    bool tooLarge = false;     // the placed pictures span more than a composite can hold
    bool outOfMemory = false;  // the work stopped for want of memory
};

// How far a batch has come, written by the worker and read from any thread.
struct BatchProgress {
    std::atomic<std::size_t> filesRead{0};
    std::atomic<std::size_t> files{0};
    std::atomic<std::size_t> searchesDone{0};
    std::atomic<std::size_t> searches{0};
    std::atomic<std::size_t> placed{0};
    std::atomic<std::size_t> toPlace{0};
    std::atomic<bool> drawing{false};

    // The share of the work done, in thousandths.
    int Permille() const;
};

// The rules a batch places its pictures by: those of twinseam-join's default run.
PlacementRules BatchPlacementRules();
// The composite as twinseam-join draws it by default: white, no margin, the first placed on top.
DrawRules BatchDrawRules();

// Reads every file, places the pictures that can be read and draws the composite. Refused
// files are listed and left out; pictures that fit nowhere, or only ambiguously, are listed
// and the composite holds those placed before them.
BatchResult RunBatch(const std::vector<std::string>& paths, const PlacementRules& rules,
                     const DrawRules& draw, BatchProgress& progress);

// One batch run on a thread of its own.
class BatchJob {
public:
    BatchJob() = default;
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;
    // Waits for a batch still running.
    ~BatchJob();

    // Starts a batch; false while one is still running.
    bool Start(std::vector<std::string> paths);
    bool Running() const { return thread_.joinable(); }
    // True once the batch started last has ended (its result waits in Take).
    bool Finished() const { return finished_; }
    // Waits for the batch's end and hands over its result.
    BatchResult Take();
    const BatchProgress& Progress() const { return progress_; }

private:
    std::thread thread_;
    std::atomic<bool> finished_{false};
    BatchProgress progress_;
    BatchResult result_;
};
