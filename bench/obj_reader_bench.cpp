// OBJ reading from memory: our reader (into meshes, with shared corners merged, one mesh per
// group, normals, bounds and tangents recomputed) beside tinyobjloader on the same text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include <tiny_obj_loader.h>

#include "loaders/MeshParser.h"

namespace {

// A product-like model: groups of bent, noisy grids (a cabinet's panels, a tap's tubes) with
// positions, normals and texture coordinates as an exporter writes them (6 decimals), corners
// shared by neighbouring faces, quads and triangles mixed.
std::string MakeModel(size_t targetBytes) {
    // Groups are written whole until the text reaches targetBytes, so the result overshoots by at
    // most one group.
    std::string text = "# generated product model\nmtllib product.mtl\n";
    // The fixed seed gives repeated runs of one build the same text, so their timings can be
    // compared.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    char line[160];
    // OBJ indices count through the whole file, not per group, so these totals carry over from one
    // group to the next.
    size_t positions = 0, uvs = 0, normals = 0;
    for (int group = 0; text.size() < targetBytes; ++group) {
        const int cols = 60, rows = 40;
        std::snprintf(line, sizeof line, "g part_%d\nusemtl material_%d\ns 1\n", group, group % 3);
        text += line;
        const float radius = 0.2f + 0.05f * static_cast<float>(group % 7);
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= cols; ++c) {
                // The angle runs from 0 to about pi, so each grid bends into half a tube. Dividing
                // a float by cols keeps the fraction that integer division would drop.
                const float a = 3.14159f * static_cast<float>(c) / cols;
                const float y = static_cast<float>(r) / rows * 0.8f + static_cast<float>(group) * 0.01f;
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", radius * std::cos(a) + noise(rng), y,
                              radius * std::sin(a) + noise(rng));
                text += line;
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", static_cast<float>(c) / cols,
                              static_cast<float>(r) / rows);
                text += line;
                std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", std::cos(a), 0.0f, std::sin(a));
                text += line;
            }
        }
        // Row-major over 61 points per row, matching the order in which the vertices were written:
        // index(1, 0) is 61.
        auto index = [&](int r, int c) { return static_cast<size_t>(r * (cols + 1) + c); };
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // The corners go round the cell, not row by row, or the quad would cross itself.
                // The first cell gives 0, 1, 62, 61.
                const size_t i[4] = {index(r, c), index(r, c + 1), index(r + 1, c + 1), index(r + 1, c)};
                // The + 1 is there because OBJ counts from 1: in group 0 the first cell's corner 2
                // becomes "63/63/63".
                auto corner = [&](size_t k) {
                    return std::to_string(positions + i[k] + 1) + "/" + std::to_string(uvs + i[k] + 1) + "/" +
                           std::to_string(normals + i[k] + 1);
                };
                // A third of the 2,400 cells, 800, are split along the diagonal 0-2, so a group
                // has 1,600 triangles and 1,600 quads.
                if ((r + c) % 3 == 0) {
                    text += "f " + corner(0) + " " + corner(1) + " " + corner(2) + "\n";
                    text += "f " + corner(0) + " " + corner(2) + " " + corner(3) + "\n";
                } else {
                    text += "f " + corner(0) + " " + corner(1) + " " + corner(2) + " " + corner(3) + "\n";
                }
            }
        }
        // Advance only after the faces are written, since they use the totals from before this
        // group. With 41 x 61 = 2,501 points, group 1 starts at index 2502.
        const size_t count = static_cast<size_t>((rows + 1) * (cols + 1));
        positions += count;
        uvs += count;
        normals += count;
    }
    return text;
}

const std::string& Model(size_t megabytes) {
    // Both texts are built on the first call, whichever size is asked for. The benchmarks call
    // this before their loops, so generation isn't timed.
    static std::string small = MakeModel(1u << 20);
    static std::string large = MakeModel(20u << 20);
    // Every argument other than 1 gets the 20 MB text.
    return megabytes == 1 ? small : large;
}

void BM_ObjReader_Ours(benchmark::State& state) {
    const std::string& text = Model(static_cast<size_t>(state.range(0)));
    size_t vertices = 0;
    for (auto _ : state) {
        // The result lives inside the loop body, so freeing the meshes is part of the measured
        // time.
        GeometryHelper::ParseMeshResult result = GeometryHelper::ParseMesh(text, 1.0f);
        if (!result.Ok()) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        // Reset on each pass so that the counter reports one parse, not the sum of all.
        vertices = 0;
        for (const auto& mesh : result.meshes) {
            vertices += mesh->GetVertexCount();
        }
        benchmark::DoNotOptimize(result.meshes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["text_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_ObjReader_TinyObjLoader(benchmark::State& state) {
    const std::string& text = Model(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh reader per pass, so its construction and release are timed, as the result's are
        // in BM_ObjReader_Ours.
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        // Quads are split into triangles during the parse, so that work is in the time too.
        config.triangulate = true;
        if (!reader.ParseFromString(text, "", config)) {
            state.SkipWithError(reader.Error().c_str());
            return;
        }
        benchmark::DoNotOptimize(reader.GetShapes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The arguments are the megabytes passed to Model; both readers get the same two texts.
BENCHMARK(BM_ObjReader_Ours)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjReader_TinyObjLoader)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
