// Frame time of a 1280 x 720 headless frame (Mesa's software renderer): a room-shader scene of
// about 100,000 triangles in 100 objects, two point lights and a reflection probe, under a UI of
// 200 widgets (100 buttons, each a rounded panel and a label).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/Screen.h"
#include "platform/ui/UIBatch.h"
#include "platform/ui/UIBuild.h"

using namespace Platform;

namespace {

// A bumpy tile of n x n quads (2 n^2 triangles) with normals.
std::shared_ptr<Mesh> Tile(int n) {
    // The tile is a unit square centred on the origin, with (n + 1)^2 vertices because
    // neighbouring quads share them. n must be at least 1, as it is a divisor below.
    auto mesh = std::make_shared<Mesh>("Tile");
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(n), fy = static_cast<float>(y) / static_cast<float>(n);
            v.push_back({fx - 0.5f, 0.05f * std::sin(fx * 12.0f) * std::cos(fy * 9.0f), fy - 0.5f});
            uv.push_back({fx, fy});
        }
    std::vector<uint32_t> idx;
    // Matches the order of the vertex loop above, x running fastest: for n = 22, at(3, 2) = 2 * 23
    // + 3 = 49.
    auto at = [n](int x, int y) { return static_cast<uint32_t>(y * (n + 1) + x); };
    // Each quad becomes two triangles that share the diagonal from (x, y) to (x + 1, y + 1), both
    // wound the same way so that they face the same side.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (uint32_t i : {at(x, y), at(x, y + 1), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x + 1, y)})
                idx.push_back(i);
    mesh->SetVertices(std::move(v));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(idx), 0);
    // Comes last because the normals are worked out from the vertices and triangles set above.
    mesh->RecalculateNormals();
    return mesh;
}

void BM_Frame1280x720(benchmark::State& state) {
    Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    auto context = GLContext::CreateHeadless(1280, 720, error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Time moves only through Advance, so the scene steps equally however long a frame takes to
    // draw. The clock is declared before the engine and so outlives it.
    ManualClock clock;
    auto engine = std::make_unique<Engine>(clock);
    Renderer renderer(*context);
    renderer.Attach(*engine);

    SceneObject& cam = engine->CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.GetTransform().SetPosition({0, 4, -9});
    cam.GetTransform().LookAt({0, 0, 0});
    for (int i = 0; i < 2; ++i) {
        SceneObject& l = engine->CreateObject("Light");
        l.GetTransform().SetPosition({i ? 3.0f : -3.0f, 2.5f, -1});
        l.AddComponent<PointLight>().range = 12;
    }
    SceneObject& probe = engine->CreateObject("Probe");
    probe.GetTransform().SetPosition({0, 1.2f, 0});
    probe.AddComponent<ReflectionProbe>().RenderProbe();

    auto tile = Tile(22);  // 968 triangles
    // 13 columns by 8 rows, all sharing one mesh: 104 * 968 = 100,672 triangles.
    for (int i = 0; i < 104; ++i) {
        SceneObject& o = engine->CreateObject("Tile");
        o.AddComponent<MeshFilter>().mesh = tile;
        // Each tile has its own material because the colour differs; red runs from 0.5 to 0.912.
        auto m = Material::Create();
        m->EnableKeyword("ECHO_MC_SPEC_ON");
        m->EnableKeyword("ECHO_MC_REFLECT_ON");
        m->setColor({0.5f + 0.004f * static_cast<float>(i), 0.7f, 0.8f, 1});
        m->SetFloat("_Metallic", 0.4f);
        o.AddComponent<MeshRenderer>().SetMaterial(m);
        // Tile 30 lands in column 4, row 2, at x = -2, z = -1. The spacing of 1 equals the tile's
        // width.
        o.GetTransform().SetPosition({static_cast<float>(i % 13) - 6.0f, 0, static_cast<float>(i / 13) - 3.0f});
        o.GetTransform().SetRotation(EulerDegrees(-20.0f, static_cast<float>(i * 7), 0));
    }

    SceneObject& canvas = UI::Build::CanvasRoot(*engine, "Canvas", 0);
    for (int i = 0; i < 100; ++i) {
        // Button 37 sits at x = 7 * 180 - 810 = 450, y = 3 * 100 - 450 = -150. The steps of 180
        // and 100 leave gaps of 20 around a 160 x 80 button.
        float x = static_cast<float>(i % 10) * 180 - 810, y = static_cast<float>(i / 10) * 100 - 450;
        UI::Build::MakeButton(canvas, "Knop", "Knop " + std::to_string(i), {0.5f, 0.5f}, {x, y}, {160, 80});
    }

    auto frame = [&] {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
        uint8_t px[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // waits for the frame
        benchmark::DoNotOptimize(px[0]);
    };
    frame();  // uploads, probe, glyphs
    for (auto _ : state) frame();
    // These counters describe the last frame drawn, not a sum or a mean over the run.
    state.counters["draw_calls"] = renderer.LastStats().drawCalls;
    state.counters["ui_draw_calls"] = renderer.LastStats().uiDrawCalls;
    state.counters["triangles"] = static_cast<double>(renderer.LastStats().triangles);
    // The renderer lets go of the engine while it still exists. The engine is then destroyed by
    // hand, because leaving it to scope exit would destroy the renderer first.
    renderer.Detach();
    engine.reset();
}
// Wall time is used because the software renderer may draw on threads of its own, whose work the
// calling thread's CPU time leaves out.
BENCHMARK(BM_Frame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU side of the UI alone: layout, text layout and the 2D batch of 200 widgets.
void BM_UIBatch200Widgets(benchmark::State& state) {
    Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    // No context or renderer is created here, so the screen size for the layout is set by hand.
    Screen::SetSize(1280, 720);
    ManualClock clock;
    auto engine = std::make_unique<Engine>(clock);
    SceneObject& canvas = UI::Build::CanvasRoot(*engine, "Canvas", 0);
    for (int i = 0; i < 100; ++i) {
        float x = static_cast<float>(i % 10) * 180 - 810, y = static_cast<float>(i / 10) * 100 - 450;
        UI::Build::MakeButton(canvas, "Knop", "Knop " + std::to_string(i), {0.5f, 0.5f}, {x, y}, {160, 80});
    }
    // One batch serves all the passes, and the counters after the loop read what the last pass
    // left in it.
    UI::UIBatch batch;
    for (auto _ : state) {
        UI::BuildUIBatch(batch);
        benchmark::DoNotOptimize(batch.QuadCount());
    }
    state.counters["quads"] = static_cast<double>(batch.QuadCount());
    state.counters["batches"] = static_cast<double>(batch.Batches().size());
}
BENCHMARK(BM_UIBatch200Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
