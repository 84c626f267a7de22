// Raising an event to N listeners beside calling N std::functions directly.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "core/Events.h"

namespace {
// Times one event delivered to N listeners through GlobalEventsManager against a plain loop over N
// std::function objects. Both paths end in the same Sink::On, so the gap between the two results
// is the cost of the manager's dispatch. Listeners are added before the timed loop and removed
// after it, so only Raise is measured.
class BenchEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    int value = 1;
};

struct Sink {
    long total = 0;
    void On(BenchEvent& e) { total += e.value; }
};

void BM_RaiseToListeners(benchmark::State& state) {
    using ArvoTools::GlobalEvents::GlobalEventsManager;
    const int n = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(static_cast<size_t>(n));
    for (auto& s : sinks) GlobalEventsManager::AddListener<BenchEvent>(&s, &Sink::On);
    BenchEvent e;
    for (auto _ : state) {
        GlobalEventsManager::Raise(e);
        benchmark::ClobberMemory();
    }
    // The manager was given the addresses of sinks that die with this function, so each must be
    // removed before returning, or a later Raise could reach freed memory.
    for (auto& s : sinks) GlobalEventsManager::RemoveListener<BenchEvent>(&s, &Sink::On);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DirectStdFunctions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(static_cast<size_t>(n));
    std::vector<std::function<void(BenchEvent&)>> fns;
    for (auto& s : sinks) fns.emplace_back([&s](BenchEvent& e) { s.On(e); });
    BenchEvent e;
    for (auto _ : state) {
        for (auto& f : fns) f(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
}  // namespace

BENCHMARK(BM_RaiseToListeners)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_DirectStdFunctions)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK_MAIN();
