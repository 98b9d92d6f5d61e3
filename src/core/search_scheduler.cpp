// The row scheduler: the caller's rows in order, and worker threads taking blocks of rows ahead.
#include "core/search_scheduler.h"

#include <algorithm>

namespace search {

namespace {

// Hits a worker may hold for one row; the caller finds any further hits of the row itself.
constexpr Index kSlotHits = 4096;
// Offsets in one worker's block of rows, at the least.
constexpr Index kBlockOffsets = 1 << 15;
// Blocks for each thread over the rows left when the workers start.
constexpr Index kBlocksPerThread = 8;
// A search that the calling thread ends within this time never pays for threads (unless they
// are asked for by number): they start once the caller has worked this long, or sooner once
// its first rows show that the rest would take it longer than this.
constexpr std::chrono::milliseconds kWorkerDelay{10};
constexpr std::chrono::microseconds kMeasureTime{500};
// Below this many candidate offsets the search stays on the calling thread.
constexpr Index kParallelOffsets = 1 << 14;
// Rooms in the caller's list up to which workers check, before each exact comparison, that the
// list can still take what they find.
constexpr Index kWatchedRoom = 1 << 20;

}  // namespace

bool RowWatch::ShouldLeave() {
    if (worker_ == nullptr) {
        return false;
    }
    if (scheduler_->Unneeded(*worker_)) {
        worker_->filled = true;
        return true;  // the hits before x are listed, should the list take them
    }
    return scheduler_->Speculative(*worker_);
}

void RowWatch::CountHit() {
    if (worker_ != nullptr) {
        scheduler_->CountWorkerHit(*worker_);
    }
}

void RowScheduler::Slot::Clear() {
    state = SlotState::Free;
    hits.clear();
    rowEnd.clear();
    resumeX.clear();
    error = nullptr;
}

RowScheduler::RowScheduler(RowExaminer& examiner, Index rowFirst, Index rowLast, Index columns,
                           const SchedulerOptions& options)
    : examiner_(examiner),
      rowFirst_(rowFirst),
      rowLast_(rowLast),
      columns_(columns),
      threads_(options.threads),
      explicitThreads_(options.explicitThreads),
      blockRowsAsked_(options.blockRows),
      own_(examiner.NewThreadState()) {}

RowScheduler::~RowScheduler() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    workReady_.notify_all();
    workers_.Withdraw();
}

// Whether the offsets before the worker's current one already hold as many hits as the
// caller's list can take, so that nothing from here on can be listed. Counts that are stale
// only make a worker stop too early, and the caller then goes on from where it stopped.
bool RowScheduler::Unneeded(WorkerState& worker) const {
    const Index room = room_.load(std::memory_order_relaxed);
    if (room > kWatchedRoom) {
        return false;
    }
    // Without a hit found or taken since the last answer, the answer stands.
    const Index found = workerFound_.load(std::memory_order_relaxed);
    if (found == worker.seenFound && room == worker.seenRoom) {
        return false;
    }
    worker.seenFound = found;
    worker.seenRoom = room;
    Index ahead = worker.blockFound;
    for (Index b = consumerBlock_.load(std::memory_order_relaxed); b < worker.block && ahead < room;
         ++b) {
        ahead += slotFound_[static_cast<std::size_t>(b % nSlots_)].load(std::memory_order_relaxed);
    }
    return ahead >= room;
}

// Whether a worker would be guessing that the list can still take its row's next hit: the
// hits that the rows before it are expected to hold would already fill it.
bool RowScheduler::Speculative(const WorkerState& worker) const {
    const Index room = room_.load(std::memory_order_relaxed);
    const Index candidates = rowsDoneCandidates_.load(std::memory_order_relaxed);
    if (room > kWatchedRoom || candidates == 0) {
        return false;
    }
    // The candidates of the rows between the caller's and this one, at the share of hits
    // among the candidates of the rows examined so far, and the hits of this block so far.
    const double share =
        static_cast<double>(rowsDoneHits_.load(std::memory_order_relaxed)) / candidates;
    return static_cast<double>(worker.candidatesAhead) * share +
               static_cast<double>(worker.blockFound) >=
           static_cast<double>(room);
}

void RowScheduler::CountWorkerHit(WorkerState& worker) {
    ++worker.blockFound;
    // Counted only while the list's room is watched: threads that count every hit of a search
    // without a cap only slow each other down.
    if (room_.load(std::memory_order_relaxed) <= kWatchedRoom) {
        slotFound_[static_cast<std::size_t>(worker.block % nSlots_)].fetch_add(
            1, std::memory_order_relaxed);
        workerFound_.fetch_add(1, std::memory_order_relaxed);
    }
}

// The offsets of rows [from, to) that the area rule leaves, counted up to limit.
Index RowScheduler::CandidatesOfRows(Index from, Index to, Index limit) const {
    from = std::max(from, rowFirst_);
    to = std::min(to, rowLast_ + 1);
    if (from >= to) {
        return 0;
    }
    if (!candidatesBefore_.empty()) {
        return std::min(limit, candidatesBefore_[static_cast<std::size_t>(to - rowFirst_)] -
                                   candidatesBefore_[static_cast<std::size_t>(from - rowFirst_)]);
    }
    Index total = 0;
    for (Index y = from; y < to && total < limit; ++y) {
        total += examiner_.Candidates(y);
    }
    return total;
}

void RowScheduler::RowDone(Index y, Index hits) {
    rowsDoneCandidates_.fetch_add(std::max<Index>(1, examiner_.Candidates(y)),
                                  std::memory_order_relaxed);
    rowsDoneHits_.fetch_add(hits, std::memory_order_relaxed);
}

void RowScheduler::Start(Index y, Index limit) {
    started_ = true;
    startTime_ = std::chrono::steady_clock::now();
    RowWatch watch(this, nullptr, &stop_, &room_);
    examiner_.BeforeFirstRow(watch);
    const Index rows = rowLast_ - y + 1;
    const Index offsets = rows * columns_;
    // The limit of the first row bounds every later one.
    workerCap_ = std::min(limit, kSlotHits);
    wantWorkers_ = threads_ > 1 && rows >= 2 && (explicitThreads_ || offsets >= kParallelOffsets);
    startTime_ = std::chrono::steady_clock::now();
}

// The candidates before each row, for the rate of the first rows and the rows ahead; counted
// on the caller's thread, once a search has shown it may want workers.
void RowScheduler::CountCandidates() {
    if (!candidatesBefore_.empty()) {
        return;
    }
    std::vector<Index> before(static_cast<std::size_t>(rowLast_ - rowFirst_ + 2), 0);
    for (Index r = rowFirst_; r <= rowLast_; ++r) {
        const std::size_t k = static_cast<std::size_t>(r - rowFirst_);
        before[k + 1] = before[k] + examiner_.Candidates(r);
    }
    candidatesBefore_ = std::move(before);
}

// Whether the caller, about to examine row y, should start the workers now.
bool RowScheduler::WorkersDue(Index y) {
    if (explicitThreads_) {
        return true;
    }
    const auto elapsed = std::chrono::steady_clock::now() - startTime_;
    if (elapsed >= kWorkerDelay) {
        return true;
    }
    if (elapsed < kMeasureTime) {
        return false;
    }
    const double perCandidate = CallerRate();
    if (perCandidate <= 0) {
        return false;
    }
    CountCandidates();
    const double ahead =
        static_cast<double>(CandidatesOfRows(y, rowLast_ + 1, std::numeric_limits<Index>::max()));
    return ahead * perCandidate >= std::chrono::duration<double>(kWorkerDelay).count();
}

// Times the caller's own examination of a row, while it may still start workers.
void RowScheduler::NoteRowTime(Index y, std::chrono::steady_clock::duration spent) {
    const double seconds = std::chrono::duration<double>(spent).count();
    const Index candidates = examiner_.Candidates(y);
    callerSeconds_ += seconds;
    callerCandidates_ += candidates;
    if (seconds > slowestSeconds_) {
        slowestSeconds_ = seconds;
        slowestCandidates_ = candidates;
    }
}

// Seconds per candidate offset of the rows the caller examined, leaving out the slowest one,
// which may have built an index; 0 while unknown.
double RowScheduler::CallerRate() const {
    const Index candidates = callerCandidates_ - slowestCandidates_;
    return candidates > 0 ? (callerSeconds_ - slowestSeconds_) / static_cast<double>(candidates)
                          : 0.0;
}

// The rows of a worker's block: kBlocksPerThread blocks for each thread over the rows left,
// and at least kBlockOffsets offsets. Fewer, larger blocks cost less to hand out; the rows
// ahead are not all alike, so every thread gets several, to share the work evenly.
Index RowScheduler::ChooseBlockRows(Index y) const {
    const Index rows = rowLast_ - y + 1;
    if (blockRowsAsked_ > 0) {
        return std::clamp<Index>(blockRowsAsked_, 1, rows);
    }
    const Index least = kBlockOffsets / std::max<Index>(columns_, 1);
    const Index even = rows / (kBlocksPerThread * Index{threads_});
    return std::clamp<Index>(std::max(least, even), 1, rows);
}

void RowScheduler::StartWorkers(Index y) {
    // Only from the second row on: a search that the first row ends (a full list) never pays
    // for threads.
    wantWorkers_ = false;
    CountCandidates();
    blockRows_ = ChooseBlockRows(y);
    blockBase_ = y;
    lastBlock_ = BlockOf(rowLast_);
    nSlots_ = std::clamp<Index>(4 * Index{threads_}, 8, 256);
    slots_.resize(static_cast<std::size_t>(nSlots_));
    slotFound_ = std::make_unique<std::atomic<Index>[]>(static_cast<std::size_t>(nSlots_));
    nextBlock_ = BlockOf(y);
    consumerBlock_ = nextBlock_;
    // The pool's threads that are free come and do their share; with none the caller does it
    // all.
    workersStarted_ = true;
    workers_.Offer(threads_);
}

bool RowScheduler::Claimable() const {
    return nextBlock_ <= lastBlock_ && nextBlock_ < consumerBlock_ + nSlots_ &&
           slots_[static_cast<std::size_t>(nextBlock_ % nSlots_)].state == SlotState::Free;
}

// Examines the rows of the worker's block into work, until the block ends, the list is
// expected to be full, or the scheduler stops.
void RowScheduler::ExamineBlock(WorkerState& worker, RowExaminer::ThreadState& state, Slot& work) {
    RowWatch watch(this, &worker, &stop_, &room_);
    const Index first = blockBase_ + worker.block * blockRows_;
    const Index last = std::min(rowLast_, first + blockRows_ - 1);
    try {
        for (Index y = first; y <= last && !stop_.load(std::memory_order_relaxed); ++y) {
            if (room_.load(std::memory_order_relaxed) <= kWatchedRoom) {
                worker.candidatesAhead = CandidatesOfRows(
                    consumerRow_.load(std::memory_order_relaxed), y, kWatchedRoom * 64);
            }
            const std::size_t rowBegin = work.hits.size();
            const Index resumeX =
                examiner_.ExamineRow(state, watch, y, kNoIndex, workerCap_, work.hits);
            if (resumeX == kRowComplete) {
                RowDone(y, static_cast<Index>(work.hits.size() - rowBegin));
            }
            work.resumeX.push_back(resumeX);
            work.rowEnd.push_back(work.hits.size());
            if (worker.filled) {
                break;  // the caller does the later rows itself, should it ever ask for them
            }
        }
    } catch (...) {
        work.error = std::current_exception();
    }
}

// A thread of the pool examining the blocks that no thread has taken, until none is left: then
// it goes back to the pool.
void RowScheduler::WorkerLoop() {
    std::unique_ptr<RowExaminer::ThreadState> state;
    try {
        state = examiner_.NewThreadState();
    } catch (...) {
        return;  // without its state this thread cannot help; the others and the caller can
    }
    WorkerState worker;
    Slot work;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stop_ || nextBlock_ > lastBlock_ || Claimable(); });
        if (stop_ || nextBlock_ > lastBlock_) {
            return;
        }
        const Index block = nextBlock_++;
        Slot& slot = SlotOf(block);
        slot.block = block;
        slot.state = SlotState::Working;
        slotFound_[static_cast<std::size_t>(block % nSlots_)].store(0, std::memory_order_relaxed);
        lock.unlock();
        work.Clear();
        worker.block = block;
        worker.blockFound = 0;
        worker.seenFound = -1;
        worker.filled = false;
        ExamineBlock(worker, *state, work);
        lock.lock();
        if (block < consumerBlock_) {
            slot.state = SlotState::Free;  // the caller has moved past this block
            workReady_.notify_one();
            continue;
        }
        std::swap(slot.hits, work.hits);
        std::swap(slot.rowEnd, work.rowEnd);
        std::swap(slot.resumeX, work.resumeX);
        slot.error = work.error;
        slot.state = SlotState::Done;
        rowDone_.notify_one();
    }
}

void RowScheduler::ScanRow(Index y, Index limit, std::vector<MatchHit>& out) {
    if (limit <= 0 || y < rowFirst_ || y > rowLast_) {
        return;
    }
    room_.store(limit, std::memory_order_relaxed);
    consumerRow_.store(y, std::memory_order_relaxed);
    const std::size_t before = out.size();
    ScanRowHere(y, limit, out);
    RowDone(y, static_cast<Index>(out.size() - before));
}

void RowScheduler::ExamineHere(Index y, Index fromX, Index limit, std::vector<MatchHit>& out) {
    RowWatch watch(this, nullptr, &stop_, &room_);
    examiner_.ExamineRow(*own_, watch, y, fromX, limit, out);
}

void RowScheduler::ScanRowHere(Index y, Index limit, std::vector<MatchHit>& out) {
    if (!started_) {
        Start(y, limit);
    } else if (wantWorkers_ && WorkersDue(y)) {
        StartWorkers(y);
    }
    const Index block = workersStarted_ ? BlockOf(y) : ownBlock_;
    if (block == ownBlock_ || y <= lastAsked_) {
        lastAsked_ = std::max(lastAsked_, y);
        const auto start = std::chrono::steady_clock::now();
        ExamineHere(y, kNoIndex, limit, out);
        if (wantWorkers_) {
            NoteRowTime(y, std::chrono::steady_clock::now() - start);
        }
        return;
    }
    lastAsked_ = y;
    if (!TakeFromSlot(y, block, limit, out)) {
        ExamineHere(y, kNoIndex, limit, out);
    }
}

// Takes row y of block from the worker that examined it, and examines what the worker left of
// it; false when the caller is to examine the whole row itself.
bool RowScheduler::TakeFromSlot(Index y, Index block, Index limit, std::vector<MatchHit>& out) {
    // A block the caller has seen done stays as it is until the caller moves past it, so its
    // later rows are read without the lock.
    const std::size_t row = static_cast<std::size_t>(y - (blockBase_ + block * blockRows_));
    Slot& slot = SlotOf(block);
    if (block != doneBlock_ || row >= slot.rowEnd.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitForBlock(lock, block)) {
            return false;
        }
        if (row >= slot.rowEnd.size()) {
            // The worker failed before this row: the caller sees its error.
            const std::exception_ptr error = slot.error;
            slot.Clear();
            ownBlock_ = block;
            doneBlock_ = -1;
            lock.unlock();
            workReady_.notify_one();
            if (error) {
                std::rethrow_exception(error);
            }
            return false;
        }
        doneBlock_ = block;
    }
    const std::size_t begin = row == 0 ? 0 : slot.rowEnd[row - 1];
    const Index take = std::min<Index>(limit, static_cast<Index>(slot.rowEnd[row] - begin));
    const auto from = slot.hits.begin() + static_cast<std::ptrdiff_t>(begin);
    out.insert(out.end(), from, from + take);
    const Index resumeX = slot.resumeX[row];
    if (take < limit) {
        ExamineHere(y, resumeX, limit - take, out);
    }
    return true;
}

// Moves the caller on to block and waits until its worker is done with it; false when no
// worker has taken it, and the caller takes it for itself.
bool RowScheduler::WaitForBlock(std::unique_lock<std::mutex>& lock, Index block) {
    if (block > consumerBlock_) {
        // Each block the caller moves on lets one more block be claimed: as many workers are
        // woken, rather than every one of them at each block.
        const Index advanced = block - consumerBlock_;
        consumerBlock_ = block;
        for (Slot& slot : slots_) {
            if (slot.state == SlotState::Done && slot.block < block) {
                slot.Clear();
            }
        }
        if (advanced >= Index{threads_}) {
            workReady_.notify_all();
        } else {
            for (Index k = 0; k < advanced; ++k) {
                workReady_.notify_one();
            }
        }
    }
    if (nextBlock_ <= block) {
        nextBlock_ = block + 1;
        ownBlock_ = block;
        lock.unlock();
        workReady_.notify_all();
        return false;
    }
    Slot& slot = SlotOf(block);
    rowDone_.wait(lock, [&] { return slot.state == SlotState::Done && slot.block == block; });
    return true;
}

}  // namespace search
