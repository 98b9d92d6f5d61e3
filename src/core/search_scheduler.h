// The row scheduler: hands the rows of offsets that a caller asks for, in ascending order, to a
// row examiner, and lets worker threads examine later rows ahead of the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/match_engine.h"
#include "core/parallel.h"
#include "core/search_geometry.h"

namespace search {

class RowScheduler;
struct WorkerState;

// What the examination of a row may ask of the scheduler: on the caller's thread there is
// nothing to watch; a worker is told when to stop and when the list is expected to be full.
class RowWatch {
public:
    bool Worker() const { return worker_ != nullptr; }
    // A worker that must leave its row at once: the scheduler is going away.
    bool Stopped() const { return worker_ != nullptr && stop_->load(std::memory_order_relaxed); }
    // The flag that stops long builds when the scheduler goes away.
    const std::atomic<bool>& StopFlag() const { return *stop_; }
    // The room left in the caller's list.
    Index Room() const { return room_->load(std::memory_order_relaxed); }
    // Before an exact comparison: whether a worker should leave its row here, because the hits
    // before it are expected to fill the caller's list. The caller then goes on from here,
    // should it need the rest of the row.
    bool ShouldLeave();
    // Counts a hit that this thread lists.
    void CountHit();

private:
    friend class RowScheduler;
    RowWatch(RowScheduler* scheduler, WorkerState* worker, const std::atomic<bool>* stop,
             const std::atomic<Index>* room)
        : scheduler_(scheduler), worker_(worker), stop_(stop), room_(room) {}

    RowScheduler* scheduler_;
    WorkerState* worker_;  // null on the caller's thread
    const std::atomic<bool>* stop_;
    const std::atomic<Index>* room_;
};

// Examines rows of offsets. Every thread has its own state, made by NewThreadState, which the
// scheduler passes back to each row that thread examines.
class RowExaminer {
public:
    class ThreadState {
    public:
        virtual ~ThreadState() = default;
    };

    virtual ~RowExaminer() = default;
    virtual std::unique_ptr<ThreadState> NewThreadState() const = 0;
    // The offsets of row y that can hold a hit at all: 0 when none.
    virtual Index Candidates(Index y) const = 0;
    // Called once, on the caller's thread, before the first row.
    virtual void BeforeFirstRow(RowWatch& /*watch*/) {}
    // Appends the hits of row y from x = fromX on (kNoIndex: from its start) in ascending x,
    // at most cap of them, and returns kRowComplete when it examined the row to its end, or
    // else the first x left unexamined.
    virtual Index ExamineRow(ThreadState& state, RowWatch& watch, Index y, Index fromX, Index cap,
                             std::vector<MatchHit>& out) = 0;
};

// How the scheduler may go about its work.
struct SchedulerOptions {
    int threads = 1;               // threads of the pool that examine rows ahead of the caller
    bool explicitThreads = false;  // threads asked for by number, whatever the work
    Index blockRows = 0;           // rows in each block a worker takes; 0 lets it choose
};

// A worker's place in its work.
struct WorkerState {
    Index block = -1;           // its block of rows
    Index blockFound = 0;       // hits found in it so far
    Index candidatesAhead = 0;  // offsets between the caller's row and the current one
    Index seenFound = -1;       // the scheduler's count of worker hits when Unneeded last said no
    Index seenRoom = -1;        // and the room then
    bool filled = false;        // the hits so far fill the list: the block ends here
};

class RowScheduler {
public:
    // Rows rowFirst to rowLast of a window `columns` offsets wide.
    RowScheduler(RowExaminer& examiner, Index rowFirst, Index rowLast, Index columns,
                 const SchedulerOptions& options);
    ~RowScheduler();
    RowScheduler(const RowScheduler&) = delete;
    RowScheduler& operator=(const RowScheduler&) = delete;

    // Appends the hits of row y in ascending x to out, at most limit of them. Rows are asked
    // for in ascending order, each within [rowFirst, rowLast]; an error in a worker is
    // rethrown here.
    void ScanRow(Index y, Index limit, std::vector<MatchHit>& out);

private:
    friend class RowWatch;
    enum class SlotState { Free, Working, Done };
    // A block of consecutive rows of offsets that one worker examines.
    struct Slot {
        Index block = 0;
        SlotState state = SlotState::Free;
        std::vector<MatchHit> hits;       // the block's hits, row after row
        std::vector<std::size_t> rowEnd;  // per row done, where its hits end
        std::vector<Index> resumeX;       // per row done, the first x left unexamined
        std::exception_ptr error;         // what stopped the worker after the rows done
        void Clear();
    };

    void ScanRowHere(Index y, Index limit, std::vector<MatchHit>& out);
    void ExamineHere(Index y, Index fromX, Index limit, std::vector<MatchHit>& out);
    bool TakeFromSlot(Index y, Index block, Index limit, std::vector<MatchHit>& out);
    bool WaitForBlock(std::unique_lock<std::mutex>& lock, Index block);
    void Start(Index y, Index limit);
    void StartWorkers(Index y);
    void WorkerLoop();
    void ExamineBlock(WorkerState& worker, RowExaminer::ThreadState& state, Slot& work);
    bool Claimable() const;
    Index BlockOf(Index y) const { return (y - blockBase_) / blockRows_; }
    Slot& SlotOf(Index block) { return slots_[static_cast<std::size_t>(block % nSlots_)]; }
    Index CandidatesOfRows(Index from, Index to, Index limit) const;
    void CountCandidates();
    bool WorkersDue(Index y);
    void NoteRowTime(Index y, std::chrono::steady_clock::duration spent);
    double CallerRate() const;
    Index ChooseBlockRows(Index y) const;
    void RowDone(Index y, Index hits);
    bool Unneeded(WorkerState& worker) const;
    bool Speculative(const WorkerState& worker) const;
    void CountWorkerHit(WorkerState& worker);

    RowExaminer& examiner_;
    Index rowFirst_, rowLast_, columns_;
    int threads_;
    bool explicitThreads_;
    Index blockRowsAsked_;
    bool wantWorkers_ = false;
    std::chrono::steady_clock::time_point startTime_;
    std::unique_ptr<RowExaminer::ThreadState> own_;  // the calling thread's
    bool started_ = false;
    Index lastAsked_ = kNoIndex;
    // The caller's own rows while it may still start workers: their time and candidates, and
    // those of the slowest of them.
    double callerSeconds_ = 0, slowestSeconds_ = 0;
    Index callerCandidates_ = 0, slowestCandidates_ = 0;
    std::vector<Index> candidatesBefore_;  // per row from rowFirst_, the candidates before it

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable rowDone_;
    bool workersStarted_ = false;
    std::vector<Slot> slots_;
    Index nSlots_ = 1;
    Index blockRows_ = 1;
    Index lastBlock_ = 0;
    Index blockBase_ = 0;  // the first row of block 0: the row at which the workers started
    Index nextBlock_ = 0;  // the first block no thread has taken
    std::atomic<Index> consumerBlock_{0};  // the block of the row the caller asked for last
    Index ownBlock_ = -1;                  // a block the caller took for itself
    Index doneBlock_ = -1;                 // a block the caller has seen done, read unlocked
    Index workerCap_ = 1;
    std::atomic<Index> room_{std::numeric_limits<Index>::max()};  // the caller's list, left
    std::unique_ptr<std::atomic<Index>[]> slotFound_;  // hits found so far in each slot's block
    std::atomic<Index> workerFound_{0};                // and in all blocks together
    std::atomic<Index> consumerRow_{0};                // the row the caller asked for last
    std::atomic<Index> rowsDoneCandidates_{0};         // offsets of the rows examined to the end
    std::atomic<Index> rowsDoneHits_{0};               // and the hits among them
    std::atomic<bool> stop_{false};
    // The pool's threads that come to examine blocks, each for as long as blocks are left.
    PoolHelp workers_{[](void* self) { static_cast<RowScheduler*>(self)->WorkerLoop(); }, this};
};

}  // namespace search
