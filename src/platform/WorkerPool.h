#pragma once
// A fixed set of worker threads for data-parallel work that the caller waits for.
//
// Run(count, job) calls job(0) ... job(count - 1), each exactly once, spread over the workers
// and the calling thread, and returns when all have returned. The threads are made once and
// reused; waiting is on a condition variable, never by polling. One Run at a time: concurrent
// callers are served one after the other. Jobs must not throw and must not call Run.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

class WorkerPool {
public:
    // workerCount extra threads (0 runs every job on the calling thread).
    explicit WorkerPool(size_t workerCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t GetWorkerCount() const { return workers_.size(); }
    // Workers plus the calling thread.
    size_t GetThreadCount() const { return workers_.size() + 1; }

    void Run(size_t count, const std::function<void(size_t)>& job);

    // The process's pool: one worker fewer than the processor count (the caller is the last).
    static WorkerPool& Shared();
    // Processors of this machine, at least 1.
    static size_t ProcessorCount();

private:
    void WorkerLoop();
    // Takes and runs jobs of the current batch until none is left; returns how many it ran.
    size_t Drain();

    std::vector<std::thread> workers_;
    std::mutex runMutex_;  // one Run at a time

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;      // next job to hand out
    size_t finished_ = 0;  // jobs that have returned
    size_t generation_ = 0;
    bool stopping_ = false;
};

}  // namespace Platform
