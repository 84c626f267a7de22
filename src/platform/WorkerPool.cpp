/*
 * Run publishes a batch under mutex_ and bumps generation_ to wake the workers; they and the
 * calling thread then pull indices through Drain. Indices are handed out under the lock and jobs
 * run outside it. Run returns once finished_ reaches count_.
 */
#include "platform/WorkerPool.h"

#include <algorithm>

namespace Platform {

WorkerPool::WorkerPool(size_t workerCount) {
    workers_.reserve(workerCount);
    for (size_t i = 0; i < workerCount; ++i) {
        workers_.emplace_back([this] { WorkerLoop(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a worker about to wait cannot miss it.
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

size_t WorkerPool::ProcessorCount() {
    return std::max<size_t>(1, std::thread::hardware_concurrency());
}

WorkerPool& WorkerPool::Shared() {
    // One processor gives 0 workers, and Run then loops inline.
    static WorkerPool pool(ProcessorCount() - 1);
    return pool;
}

size_t WorkerPool::Drain() {
    size_t ran = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (job_ != nullptr && next_ < count_) {
        const size_t index = next_++;
        const std::function<void(size_t)>* job = job_;
        lock.unlock();
        (*job)(index);
        lock.lock();
        ++ran;
        // Counts returned jobs, not handed-out ones; the thread that finishes last wakes Run.
        if (++finished_ == count_) {
            workDone_.notify_all();
        }
    }
    return ran;
}

void WorkerPool::WorkerLoop() {
    size_t seenGeneration = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a worker that missed the wake-up still join; one arriving
            // late finds no index left.
            workReady_.wait(lock, [&] { return stopping_ || generation_ != seenGeneration; });
            if (stopping_) {
                return;
            }
            seenGeneration = generation_;
        }
        Drain();
    }
}

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& job) {
    if (count == 0) {
        return;
    }
    if (workers_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) {
            job(i);
        }
        return;
    }
    std::lock_guard<std::mutex> runLock(runMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    workReady_.notify_all();
    Drain();
    std::unique_lock<std::mutex> lock(mutex_);
    // Workers may still be inside job, which job_ only points at.
    workDone_.wait(lock, [&] { return finished_ == count_; });
    job_ = nullptr;
    count_ = 0;
}

}  // namespace Platform
