// The count of threads this process may use, and the pool of threads that every search and
// batch of tasks shares.
#include "core/parallel.h"

#include <deque>
#include <new>
#include <system_error>
#include <thread>

namespace {

int HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxThreads));
}

std::atomic<int> usableThreads{0};  // 0: not given

// Set once the pool has ended, as the process ends: owners then do all the work themselves.
std::atomic<bool> poolEnded{false};

}  // namespace

int UsableThreads() {
    const int given = usableThreads.load(std::memory_order_relaxed);
    return given > 0 ? given : HardwareThreads();
}

void SetUsableThreads(int processors) {
    if (processors >= 1) {
        usableThreads.store(std::min(processors, kMaxThreads), std::memory_order_relaxed);
    }
}

// The process's threads, waiting for offers in the order they were made.
class WorkerPool {
public:
    static WorkerPool& Get() {
        static WorkerPool pool;
        return pool;
    }

    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        offered_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        poolEnded = true;
    }

    void Offer(PoolHelp& help, int helpers) {
        std::unique_lock lock(mutex_);
        if (ending_) {
            return;
        }
        if (!help.queued_) {
            try {
                queue_.push_back(&help);
            } catch (const std::bad_alloc&) {
                return;  // the owner does all the work itself
            }
            help.queued_ = true;
        }
        help.offered_ += helpers;
        waiting_ += helpers;
        Grow(helpers);
        const int idle = static_cast<int>(threads_.size()) - busy_;
        lock.unlock();
        if (helpers >= idle) {
            offered_.notify_all();
        } else {
            for (int k = 0; k < helpers; ++k) {
                offered_.notify_one();
            }
        }
    }

    void Withdraw(PoolHelp& help) {
        std::unique_lock lock(mutex_);
        if (help.queued_) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &help));
            help.queued_ = false;
        }
        waiting_ -= help.offered_;
        help.offered_ = 0;
        help.returned_.wait(lock, [&] { return help.running_ == 0; });
    }

private:
    WorkerPool() { threads_.reserve(kMaxThreads); }

    // Starts threads, under the lock, until the offers waiting have a free thread each or the
    // pool holds as many as it may: UsableThreads, or the helpers one owner asks for.
    void Grow(int helpers) {
        const int most = std::min(kMaxThreads, std::max(UsableThreads(), helpers));
        while (static_cast<int>(threads_.size()) < most &&
               static_cast<int>(threads_.size()) - busy_ < waiting_) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                return;  // the threads the pool has do what they can
            }
        }
    }

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            offered_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (ending_) {
                return;
            }
            PoolHelp& help = *queue_.front();
            if (--help.offered_ == 0) {
                queue_.pop_front();
                help.queued_ = false;
            }
            --waiting_;
            ++help.running_;
            ++busy_;
            lock.unlock();
            help.run_(help.context_);
            lock.lock();
            --busy_;
            // Told under the lock: once the owner sees this, it may end the help at once.
            if (--help.running_ == 0) {
                help.returned_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable offered_;
    std::deque<PoolHelp*> queue_;  // owners with offers not yet taken, oldest first
    std::vector<std::thread> threads_;
    int busy_ = 0;     // threads in a job
    int waiting_ = 0;  // offers not yet taken, over all owners
    bool ending_ = false;
};

void PoolHelp::Offer(int helpers) {
    if (helpers > 0 && !poolEnded.load(std::memory_order_relaxed)) {
        lent_ = true;
        WorkerPool::Get().Offer(*this, helpers);
    }
}

void PoolHelp::Withdraw() {
    // Once the pool has ended, every thread of it has returned from its job.
    if (lent_ && !poolEnded.load(std::memory_order_relaxed)) {
        WorkerPool::Get().Withdraw(*this);
    }
    lent_ = false;
}
