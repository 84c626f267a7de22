// Decoding JPEG and PNG textures into RGBA: ours (libjpeg-turbo, libspng, into a reused texture
// and into a fresh one) beside stb_image on the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>


#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "loaders/ImageConverter.h"
#include "platform/image/ImageEncoding.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Photo-like content: smooth colour fields, a woodgrain-ish ripple and a little noise, so the
// files compress the way real product textures do.
std::vector<uint8_t> Picture(int size) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    // The fixed seed repeats the same noise on each run, so results from separate runs compare the
    // same picture.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            const float grain = 0.5f + 0.5f * std::sin(40.0f * v + 6.0f * std::sin(5.0f * u));
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            // Red stays within 114 (120 - 6) and 236 (120 + 80 + 30 + 6), so the clamp only guards
            // the cast if these constants are changed.
            p[0] = static_cast<uint8_t>(std::clamp(120 + 80 * grain + 30 * u + noise(rng), 0.0f, 255.0f));
            p[1] = static_cast<uint8_t>(std::clamp(80 + 60 * grain + 20 * v + noise(rng), 0.0f, 255.0f));
            p[2] = static_cast<uint8_t>(std::clamp(50 + 30 * grain + noise(rng), 0.0f, 255.0f));
            p[3] = 255;
        }
    }
    return rgba;
}

Bytes Jpeg(int size) {
    const std::vector<uint8_t> rgba = Picture(size);
    return Platform::ImageEncoding::EncodeJpeg(size, size, 4, rgba.data(), 90);
}

Bytes Png(int size) {
    const std::vector<uint8_t> rgba = Picture(size);
    return Platform::ImageEncoding::EncodePng(size, size, 4, rgba.data());
}

// Encodes each format and size once and keeps it, since the library may call a benchmark function
// several times and three benchmarks share the bytes. The returned reference stays valid because
// inserting into a std::map does not move its existing elements.
const Bytes& Image(bool png, int size) {
    static std::map<std::pair<bool, int>, Bytes> cache;
    auto found = cache.find({png, size});
    if (found == cache.end()) {
        found = cache.emplace(std::make_pair(png, size), png ? Png(size) : Jpeg(size)).first;
    }
    return found->second;
}

// state.range(0): 0 = JPEG, 1 = PNG; state.range(1): edge in pixels.
void BM_Decode_OursReused(benchmark::State& state) {
    const Bytes& bytes = Image(state.range(0) == 1, static_cast<int>(state.range(1)));
    // Declared outside the loop, so from the second iteration on DecodeInto gets a texture that
    // has already been decoded into.
    Platform::Texture texture;
    for (auto _ : state) {
        const std::string error = ImageConverter::DecodeInto(texture, bytes);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(texture.GetPixels().data());
    }
    // Counts decoded RGBA bytes, not file bytes: 2048 x 2048 x 4 is 16 MiB per iteration. JPEG and
    // PNG rates can therefore be compared although their files differ in size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(1) * state.range(1) * 4));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_Decode_OursFresh(benchmark::State& state) {
    const Bytes& bytes = Image(state.range(0) == 1, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The pointer is local to the iteration, so letting go of the texture is timed along with
        // the decoding.
        std::shared_ptr<Platform::Texture> texture = ImageConverter::ParseTexture("bench", bytes);
        if (!texture) {
            state.SkipWithError("no texture");
            return;
        }
        benchmark::DoNotOptimize(texture->GetPixels().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(1) * state.range(1) * 4));
}

void BM_Decode_StbImage(benchmark::State& state) {
    const Bytes& bytes = Image(state.range(0) == 1, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        // The last argument asks for four channels whatever the file holds, so a JPEG is expanded
        // to RGBA here too; channels receives the file's own count.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
        if (pixels == nullptr) {
            state.SkipWithError(stbi_failure_reason());
            return;
        }
        benchmark::DoNotOptimize(pixels);
        // Freed inside the loop, so the timing includes the release and memory does not grow with
        // the iteration count.
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(1) * state.range(1) * 4));
}

// Registers the four pairs of format and edge. The order in Args must match what the benchmarks
// read: range(0) is the format, range(1) the edge.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int png : {0, 1}) {
        for (int size : {2048, 4096}) {
            b->Args({png, size});
        }
    }
    b->ArgNames({"png", "size"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Decode_OursReused)->Apply(Sizes);
BENCHMARK(BM_Decode_OursFresh)->Apply(Sizes);
BENCHMARK(BM_Decode_StbImage)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
