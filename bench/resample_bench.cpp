// Bilinear resampling of a 4096 x 4096 texture to 1024 x 1024: the calling thread alone beside
// the calling thread with the shared worker pool (one worker fewer than the processor count).
#include <benchmark/benchmark.h>

#include <random>

#include "loaders/TextureUtils.h"
#include "platform/WorkerPool.h"

namespace {

// Noise from a fixed seed, made once and kept as the untouched original for both benchmarks.
const Platform::Texture& Source() {
    static Platform::Texture texture = [] {
        Platform::Texture t(4096, 4096, "source");
        Platform::PixelBuffer pixels(4096 * 4096);
        std::mt19937 rng(3);
        for (Platform::Color32& c : pixels) {
            // One 32-bit draw fills three channels from its low bytes: 0x00302010 gives red 0x10,
            // green 0x20, blue 0x30.
            const uint32_t v = rng();
            c = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 255};
        }
        t.SetPixels(std::move(pixels));
        return t;
    }();
    return texture;
}

void Run(benchmark::State& state, Platform::WorkerPool& pool) {
    Platform::Texture texture;
    for (auto _ : state) {
        // Bilinear resizes the texture in place, so each pass needs a fresh 4096 x 4096 copy, made
        // with the timer stopped. Without it, later passes would start from 1024 x 1024.
        state.PauseTiming();
        texture = Source();
        state.ResumeTiming();
        TextureUtils::Bilinear(texture, 1024, 1024, pool);
        benchmark::DoNotOptimize(texture.GetPixels().data());
    }
    state.counters["threads"] = static_cast<double>(pool.GetThreadCount());
}

void BM_Bilinear4096To1024_OneThread(benchmark::State& state) {
    // With no workers in the pool, the calling thread does all the work.
    Platform::WorkerPool single(0);
    Run(state, single);
}

void BM_Bilinear4096To1024_AllThreads(benchmark::State& state) { Run(state, Platform::WorkerPool::Shared()); }

// Wall time shows the gain from the workers; the calling thread's CPU time would leave their share
// out.
BENCHMARK(BM_Bilinear4096To1024_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bilinear4096To1024_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
