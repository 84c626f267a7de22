// Opening a room: the geometry of rooms of 4, 12 and 40 outline points (walls, their thickness
// pieces and the camera test of each, floor, ceiling, materials, colliders made ready for
// queries) and of the boxed template; then the first frame of each room, 1280 x 720 headless
// (Mesa's software renderer), uploads included. Goal: the 12-point room's geometry under 1 ms.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "data/Location.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/Renderer.h"
#include "room/RoomTemplates.h"
#include "room/SubAreaBuilder.h"

using namespace Platform;

namespace {

// n corners around the origin (mm), clockwise from above: a rectangle for 4, otherwise a
// room whose walls step in and out (radius 2.2 m and 1.7 m by turns).
std::vector<Vector2> Outline(int n) {
    if (n == 4) return {{-1500, -2000}, {-1500, 2000}, {1500, 2000}, {1500, -2000}};
    std::vector<Vector2> pts;
    for (int i = 0; i < n; ++i) {
        const float a = -2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 ? 1700.0f : 2200.0f;
        pts.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return pts;
}

struct Scene {
    ManualClock clock;
    Engine engine{clock};
    Velto::SubAreaBuilder* builder = nullptr;
    Scene() {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Velto::RegisterRoomTemplates();
        builder = &engine.CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
        SceneObject& cam = engine.CreateObject("Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        cam.GetTransform().SetPosition({0.3f, 1.6f, -0.4f});
        cam.GetTransform().LookAt({0, 1.2f, 1});
        engine.RunFrame();
    }
    void Clear() {
        if (Transform* g = builder->Geometry()) engine.Destroy(g->Object());
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
    }
};

void BM_RoomGeometry(benchmark::State& state) {
    Scene s;
    const auto outline = Outline(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Transform& root = s.builder->CreateVresWithCoordinates(2600, outline);
        Physics::SyncTransforms();  // the colliders' shapes, as the first query of the room needs them
        benchmark::DoNotOptimize(&root);
        state.PauseTiming();
        s.Clear();
        state.ResumeTiming();
    }
    state.counters["walls"] = static_cast<double>(outline.size());
}
BENCHMARK(BM_RoomGeometry)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_BoxedTemplate(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        Transform& box = s.builder->BuildBoxedArea({0.9f, 2.6f, 1.5f});
        Physics::SyncTransforms();
        benchmark::DoNotOptimize(&box);
        state.PauseTiming();
        s.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoxedTemplate)->Unit(benchmark::kMicrosecond);

// -1 stands for the boxed template.
void BM_FirstFrame(benchmark::State& state) {
    std::string error;
    auto context = GLContext::CreateHeadless(1280, 720, error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        Scene s;
        Renderer renderer(*context);
        renderer.Attach(s.engine);
        const int n = static_cast<int>(state.range(0));
        const auto outline = n > 0 ? Outline(n) : std::vector<Vector2>{};
        for (auto _ : state) {
            state.PauseTiming();
            if (n > 0) s.builder->CreateVresWithCoordinates(2600, outline);
            else s.builder->BuildBoxedArea({0.9f, 2.6f, 1.5f});
            s.clock.Advance(1.0 / 60.0);
            state.ResumeTiming();
            s.engine.RunFrame();  // new meshes and (the first time) textures are uploaded here
            glFinish();
            state.PauseTiming();
            state.counters["triangles"] = static_cast<double>(renderer.LastStats().triangles);
            state.counters["drawCalls"] = static_cast<double>(renderer.LastStats().drawCalls);
            s.Clear();
            state.ResumeTiming();
        }
        renderer.Detach();
    }
}
BENCHMARK(BM_FirstFrame)->Arg(4)->Arg(12)->Arg(40)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
