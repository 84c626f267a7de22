// Ear clipping of room-like outlines with 4, 50, 200 and 1000 corners (a rectangle, then wavy
// outlines with many reflex corners): ours beside a plain ear clipper that tests every corner;
// ours on spiky outlines, where checking that the edges do not cross costs the most; and
// ours on 1,000- and 5,000-point L-shaped rooms and stars (the goals are beside them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "../tests/geometry/Outlines.h"
#include "geometry/Triangulator.h"

using Platform::Vector2;

namespace {

// Wavy outlines: lobes in and out with a little jitter, so about half the corners are reflex.
std::vector<Vector2> Outline(int n) {
    if (n == 4) {
        return {{0, 0}, {0, 3.2f}, {4.5f, 3.2f}, {4.5f, 0}};
    }
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> jitter(-0.003f, 0.003f);
    std::vector<Vector2> out;
    for (int i = 0; i < n; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = 5.0f * (1.0f + 0.15f * std::sin(9 * angle) + 0.05f * std::sin(23 * angle) + jitter(rng));
        out.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    return out;
}

// Spikes: every other corner pulled in by a random amount (long, tightly packed edges).
std::vector<Vector2> SpikyOutline(int n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> radius(0.55f, 1.0f);
    std::vector<Vector2> out;
    for (int i = 0; i < n; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = (i % 2 == 0 ? 1.0f : radius(rng)) * 5.0f;
        out.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    return out;
}

// An L-shaped room with its corners spread evenly over its six walls (mostly straight corners).
std::vector<Vector2> LShapedOutline(int n) { return Outlines::LWalls(n); }

// A star: long spikes out to 5 m with their inner corners close to the centre, so that every
// edge passes near the middle of the outline.
std::vector<Vector2> StarOutline(int n) { return Outlines::Star(n, static_cast<unsigned>(n) + 7, 0.2f, 0.6f); }

// The textbook clipper: every candidate ear is tested against every remaining corner.
std::vector<int> PlainEarClipping(const std::vector<Vector2>& p) {
    std::vector<int> result;
    const int n = static_cast<int>(p.size());
    if (n < 3) return result;
    float area = 0;
    for (int a = n - 1, b = 0; b < n; a = b++) area += p[a].x * p[b].y - p[b].x * p[a].y;
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = area > 0 ? i : n - 1 - i;
    int nv = n, count = 2 * nv;
    for (int m = 0, vi = nv - 1; nv > 2;) {
        if (count-- <= 0) break;
        int u = vi;
        if (nv <= u) u = 0;
        vi = u + 1;
        if (nv <= vi) vi = 0;
        int w = vi + 1;
        if (nv <= w) w = 0;
        const Vector2 &A = p[v[u]], &B = p[v[vi]], &C = p[v[w]];
        bool ear = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x) > 1e-12f;
        for (int k = 0; ear && k < nv; ++k) {
            if (k == u || k == vi || k == w) continue;
            const Vector2& P = p[v[k]];
            ear = !((C.x - B.x) * (P.y - B.y) - (C.y - B.y) * (P.x - B.x) >= 0 &&
                    (A.x - C.x) * (P.y - C.y) - (A.y - C.y) * (P.x - C.x) >= 0 &&
                    (B.x - A.x) * (P.y - A.y) - (B.y - A.y) * (P.x - A.x) >= 0);
        }
        if (!ear) continue;
        result.insert(result.end(), {v[u], v[vi], v[w]});
        ++m;
        v.erase(v.begin() + vi);
        --nv;
        count = 2 * nv;
    }
    return result;
}

void BM_Triangulate_Ours(benchmark::State& state) {
    const std::vector<Vector2> outline = Outline(static_cast<int>(state.range(0)));
    Triangulator triangulator;
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<int> indices = triangulator.Triangulate(outline);
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Triangulate_Ours_Spiky(benchmark::State& state) {
    const std::vector<Vector2> outline = SpikyOutline(static_cast<int>(state.range(0)));
    Triangulator triangulator;
    for (auto _ : state) {
        std::vector<int> indices = triangulator.Triangulate(outline);
        benchmark::DoNotOptimize(indices.data());
    }
}

void RunOn(benchmark::State& state, const std::vector<Vector2>& outline) {
    Triangulator triangulator;
    triangulator.SetMaxPoints(outline.size());
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<int> indices = triangulator.Triangulate(outline);
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    if (triangles + 2 != outline.size()) state.SkipWithError("outline not fully triangulated");
}

// Goals: a 1,000-point star within 2x the time of a 1,000-point L; 5,000 points within 7x of 1,000.
void BM_Triangulate_LShaped(benchmark::State& state) { RunOn(state, LShapedOutline(static_cast<int>(state.range(0)))); }
void BM_Triangulate_Star(benchmark::State& state) { RunOn(state, StarOutline(static_cast<int>(state.range(0)))); }

void BM_Triangulate_PlainClipper(benchmark::State& state) {
    const std::vector<Vector2> outline = Outline(static_cast<int>(state.range(0)));
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<int> indices = PlainEarClipping(outline);
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

BENCHMARK(BM_Triangulate_Ours)->Arg(4)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Triangulate_Ours_Spiky)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Triangulate_LShaped)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Triangulate_Star)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Triangulate_PlainClipper)->Arg(4)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
