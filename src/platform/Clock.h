#pragma once
// Where the frame loop reads the time. The app uses SystemClock; tests use
// ManualClock and step frames without sleeping.
#include <chrono>

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since some fixed point; never decreases.
    virtual double Now() = 0;
};

class SystemClock final : public Clock {
public:
    double Now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
public:
    double Now() override { return now_; }
    void Advance(double seconds) { now_ += seconds; }

private:
    double now_ = 0;
};

}  // namespace Platform
