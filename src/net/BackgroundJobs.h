#pragma once
// Work for a few background threads whose last step runs on the main thread.
//
// Post(work): work() runs on a worker thread and returns the step that must run on the main
// thread (or nothing); RunFinished() runs those steps there, in the order their work finished.
// The download cache checks, decodes and stores bodies this way, so reading a model, decoding
// an image and writing a cache file never hold up a frame.
//
// Work must not throw. Destroying the queue waits for the work that is running and drops
// what has not started and the steps not yet run (their captures are released on the
// destroying thread).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Velto::Net {

class BackgroundJobs {
public:
    using MainStep = std::function<void()>;
    using Work = std::function<MainStep()>;

    explicit BackgroundJobs(size_t threads);
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void Post(Work work);
    // Runs the main-thread steps of finished work; returns how many ran. Main thread.
    size_t RunFinished();
    // Posted work whose main-thread step has not run yet.
    size_t Outstanding() const;
    // Blocks until some finished step is waiting or the time is up.
    bool WaitForFinished(std::chrono::milliseconds timeout);

    // One fewer than the processors, at least one and at most four.
    static size_t DefaultThreadCount();

private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable finishedReady_;
    std::deque<Work> work_;
    std::deque<MainStep> finished_;
    size_t outstanding_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Velto::Net
