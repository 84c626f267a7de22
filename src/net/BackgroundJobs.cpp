/*
 * Passes work through two queues under one mutex: Post fills the first, a Loop thread runs the
 * work unlocked, and its step waits in the second until RunFinished takes it. Steps run outside
 * the lock too, so a step may itself call Post. A step posted that way waits for a later
 * RunFinished, which handles only what it swapped out.
 */
#include "net/BackgroundJobs.h"

#include <algorithm>

namespace Velto::Net {

BackgroundJobs::BackgroundJobs(size_t threads) {
    threads = std::max<size_t>(1, threads);
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

// Swapping into locals releases the captures without the mutex held. The finished steps are taken
// after the joins, because running work can still add one until then.
BackgroundJobs::~BackgroundJobs() {
    std::deque<Work> dropped;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        dropped.swap(work_);
    }
    workReady_.notify_all();
    for (auto& t : threads_) t.join();
    std::deque<MainStep> steps;
    {
        std::lock_guard lock(mutex_);
        steps.swap(finished_);
    }
}

size_t BackgroundJobs::DefaultThreadCount() {
    const unsigned n = std::thread::hardware_concurrency();
    // An unknown processor count is reported as 0 and gives one thread; 8 gives 7, capped at 4.
    return std::clamp<size_t>(n > 1 ? n - 1 : 1, 1, 4);
}

void BackgroundJobs::Post(Work work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        ++outstanding_;
    }
    workReady_.notify_one();
}

size_t BackgroundJobs::RunFinished() {
    std::deque<MainStep> steps;
    {
        std::lock_guard lock(mutex_);
        steps.swap(finished_);
    }
    size_t ran = 0;
    while (!steps.empty()) {
        MainStep step = std::move(steps.front());
        steps.pop_front();
        {
            std::lock_guard lock(mutex_);
            // Lowered before the call, so a step that asks Outstanding does not count itself.
            --outstanding_;
        }
        if (step) step();
        ++ran;
    }
    return ran;
}

size_t BackgroundJobs::Outstanding() const {
    std::lock_guard lock(mutex_);
    return outstanding_;
}

bool BackgroundJobs::WaitForFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finishedReady_.wait_for(lock, timeout, [&] { return !finished_.empty(); });
}

void BackgroundJobs::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        workReady_.wait(lock, [&] { return stop_ || !work_.empty(); });
        if (stop_) return;
        Work work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        // Empty work still yields an empty step, so that RunFinished lowers the count for it.
        MainStep step = work ? work() : MainStep{};
        work = nullptr;  // its captures go before the step is handed over
        lock.lock();
        finished_.push_back(std::move(step));
        finishedReady_.notify_all();
    }
}

}  // namespace Velto::Net
