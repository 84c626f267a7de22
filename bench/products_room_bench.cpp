// A furnished room: 100 products of 10 records (about 1,000 triangles each, a 256 x 256 texture)
// from a catalogue whose records are complete in memory (the warm case: nothing left to
// download), in a 4 x 5 m room built by the sub-area builder, rendered at 1280 x 720 headless.
//
// BM_OpenRoom100Products   LoadConfiguration -> DesignProductsReady, then the first frame
//                          (counters: ready_ms, first_frame_ms)
// BM_FrameEmptyRoom        a frame of the room without products
// BM_FrameFurnishedRoom    a frame of the room with the 100 products grown in
// BM_FrameFurnishedRoomInstanced, ...OneCallEach, ...NoPrepass, ...OneSubmit, ...FullDetail:
//                          the same with the renderer's choices set by hand, for comparison
//                          (OneSubmit: the frame's calls handed to the driver in one go;
//                          FullDetail: every mesh in full, without levels of detail)
// ...Every32Calls:         handed to the driver every 32 calls (the earlier default) instead of
//                          by the triangles set up
// BM_FrameFurnishedRoomCurved, ...CurvedFullDetail, ...CurvedEvery32Calls, ...CurvedOneSubmit:
//                          the products are ellipsoids of the
//                          cabinets' size and about as many triangles (936), which no level of
//                          detail draws with fewer triangles without a visible change up close
// With LP_NUM_THREADS=0 the software renderer draws on the calling thread, so the CPU time is
// the frame's whole work, less disturbed by a busy machine than the wall time.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "catalogue/ProductCatalogue.h"
#include "net/DownloadManager.h"
#include "data/Configuration.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/Texture.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "products/ProductController.h"
#include "products/ProductsTemplates.h"
#include "products/SubArea.h"
#include "../tests/platform/render/Shapes.h"
#include "room/RoomTemplates.h"
#include "room/SubAreaBuilder.h"

using namespace Platform;
namespace VD = Velto::Data;

namespace {

#ifndef PRODUCT_DETAIL
#define PRODUCT_DETAIL 9
#endif
constexpr int kDetail = PRODUCT_DETAIL;  // 12 * 9 * 9 = 972 triangles per product

// A box of 0.6 x 0.8 x 0.55 m standing on the floor, each face split into n x n quads (12 n^2
// triangles).
std::shared_ptr<Mesh> Cabinet(int n) { return Shapes::GridBox(n, {0.6f, 0.8f, 0.55f}, {0, 0.4f, 0}, false, "Cabinet"); }

// An ellipsoid filling the cabinet's box: 36 segments around, 14 rings (936 triangles).
std::shared_ptr<Mesh> Ellipsoid() { return Shapes::Ellipsoid({0.3f, 0.4f, 0.275f}, 36, 14, {0, 0.4f, 0}); }

std::shared_ptr<Texture> Pattern(int seed) {
    auto t = Texture::Create(256, 256, "pattern");
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            t->SetPixel(x, y, Color32{static_cast<uint8_t>(150 + (x * 7 + seed * 31) % 100),
                                      static_cast<uint8_t>(140 + (y + seed * 17) % 90),
                                      static_cast<uint8_t>(120 + seed * 9), 255});
    return t;
}

struct Room {
    ManualClock clock;
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Renderer> renderer;
    Velto::SubAreaBuilder* builder = nullptr;
    Velto::ProductController* controller = nullptr;
    std::shared_ptr<VD::SubAreaData> area;
    std::string error;

    bool Open(bool curved = false) {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        context = GLContext::CreateHeadless(1280, 720, error);
        if (!context) return false;
        engine = std::make_unique<Engine>(clock);
        renderer = std::make_unique<Renderer>(*context);
        renderer->Attach(*engine);
        Velto::RegisterRoomTemplates();
        Velto::RegisterProductsTemplates();
        Velto::ProductCatalogue::ResetInstance();
        auto cube = curved ? Ellipsoid() : Cabinet(kDetail);
        for (int r = 0; r < 10; ++r) {
            VD::ProductData p;
            p.ID = "cabinet-" + std::to_string(r);
            p.Name = "Kast " + std::to_string(r);
            p.SubType = VD::ProductSubType::main;
            p.Geometry->Mesh = std::vector<std::shared_ptr<Mesh>>{cube};
            p.Geometry->Texture = Pattern(r);
            p.Geometry->SetSpecularTexture(nullptr);
            p.Geometry->SetGlossTexture(nullptr);
            p.SetPicture(Texture::Create(2, 2));
            Velto::ProductCatalogue::Instance().AddProductMetaData(std::move(p));
        }
        // The warm download cache: every file a record let go of is answered, decoded, in the
        // next frame, as the cache hands over its results.
        Velto::ProductCatalogue::Instance().SetDownloader(
            [this](const std::string& command, const std::string&, bool, const std::string&,
                   DownloadManager::DownloadType type, DownloadManager::Kind, bool,
                   DownloadManager::DeliveryCallback result, const std::string&,
                   bool) { cached.push_back({command, type, std::move(result)}); });
        controller = &engine->CreateObject("ProductController").AddComponent<Velto::ProductController>();
        builder = &engine->CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
        SceneObject& cam = engine->CreateObject("Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>().fieldOfView = 70.0f;
        cam.GetTransform().SetPosition({0.3f, 1.6f, 0.3f});
        cam.GetTransform().LookAt({2.6f, 0.8f, 3.5f});

        area = std::make_shared<VD::SubAreaData>();
        area->ID = "bench";
        area->Type = VD::SubAreaType::Kitchen;
        area->HasAreaPoints = true;
        area->AreaPoints = {{0, 0}, {0, 5000}, {4000, 5000}, {4000, 0}};
        area->AreaHeight = 2600;
        area->Dimensions = Vector3(4000, 2600, 5000);
        builder->BuildSubArea(area);
        Run(3.0);  // the drop and the empty room's configuration
        return true;
    }
    std::shared_ptr<VD::ConfigurationData> Furnished() const {
        auto config = std::make_shared<VD::ConfigurationData>();
        auto design = std::make_shared<VD::DesignData>();
        design->ID = "bench-design";
        for (int i = 0; i < 100; ++i) {
            VD::ProductOptionsData e;
            e.SelectedProduct = VD::ProductOptionsData::ProductOption("cabinet-" + std::to_string(i % 10), 10.0f);
            e.Position = Vector3(0.4f + 0.65f * static_cast<float>(i % 5), 0.0f, 0.4f + 0.45f * static_cast<float>(i / 5) * 0.5f);
            e.Rotation = Vector3(0.0f, static_cast<float>((i % 4) * 90), 0.0f);
            e.Scale = Vector3(1.0f);
            design->ProductList.push_back(e);
        }
        config->Designs.push_back(design);
        return config;
    }
    struct Cached {
        std::string command;
        DownloadManager::DownloadType type;
        DownloadManager::DeliveryCallback result;
    };
    std::vector<Cached> cached;
    std::shared_ptr<Texture> picture = Pattern(3);
    void AnswerFromCache() {
        auto batch = std::move(cached);
        cached.clear();
        for (auto& c : batch) {
            DownloadManager::Decoded decoded;
            decoded.texture = picture;
            const std::string message;
            c.result(DownloadManager::Delivery{true, message, c.command, c.type, nullptr, nullptr, &decoded, true});
        }
    }
    void Frame(double dt = 1.0 / 60.0) {
        AnswerFromCache();
        clock.Advance(dt);
        engine->RunFrame();
        uint8_t px[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // waits for the frame
        benchmark::DoNotOptimize(px[0]);
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 30.0) Frame(1.0 / 30.0);
    }
    Velto::SubArea* Subarea() const { return dynamic_cast<Velto::SubArea*>(builder->CurrentSubArea()); }
    void Close() {
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        Velto::ProductCatalogue::ResetInstance();
    }
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_OpenRoom100Products(benchmark::State& state) {
    Room room;
    if (!room.Open()) {
        state.SkipWithError(room.error.c_str());
        return;
    }
    double readySum = 0, frameSum = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        room.controller->RemoveAllProducts();
        room.Frame();
        auto config = room.Furnished();
        bool ready = false;
        auto connection = room.controller->DesignProductsReady.Add([&ready] { ready = true; });
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        room.Subarea()->LoadConfiguration(config);
        while (!ready) room.Frame();
        const auto readyAt = std::chrono::steady_clock::now();
        room.Frame();
        const auto framed = std::chrono::steady_clock::now();
        readySum += Ms(readyAt - start);
        frameSum += Ms(framed - start);
        ++runs;
        state.PauseTiming();
        connection.Disconnect();
        room.Run(0.7);  // let them grow in before the next round clears them
        state.ResumeTiming();
    }
    state.counters["ready_ms"] = readySum / runs;
    state.counters["first_frame_ms"] = frameSum / runs;
    state.counters["products"] = static_cast<double>(room.controller->Products().size());
    room.Close();
}
BENCHMARK(BM_OpenRoom100Products)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// batched: 1 instanced, 0 one call each, -1 the renderer's default for its driver;
// submitEvery: draw calls between hand-overs to the driver (0: one hand-over), -1 the renderer's
// default (by the triangles set up);
// curved: ellipsoids instead of cabinets; detail: levels of detail as the renderer chooses them.
void FrameBench(benchmark::State& state, bool furnished, int batched, bool prepass, int submitEvery = -1,
                bool curved = false, bool detail = true) {
    Room room;
    if (!room.Open(curved)) {
        state.SkipWithError(room.error.c_str());
        return;
    }
    if (batched >= 0) room.renderer->settings.batchDraws = batched == 1;
    room.renderer->settings.depthPrepass = prepass;
    if (submitEvery >= 0) {
        room.renderer->settings.submitEvery = submitEvery;
        room.renderer->settings.submitTriangles = 0;
    }
    if (!detail) room.renderer->settings.detailPixelError = 0;
    if (furnished) {
        room.Subarea()->LoadConfiguration(room.Furnished());
        room.Run(2.0);
    }
    room.Frame();
    for (auto _ : state) room.Frame();
    state.counters["draw_calls"] = room.renderer->LastStats().drawCalls;
    state.counters["instanced"] = room.renderer->settings.batchDraws ? 1 : 0;
    state.counters["submit_every"] = room.renderer->settings.submitEvery;
    state.counters["submit_triangles"] = static_cast<double>(room.renderer->settings.submitTriangles);
    state.counters["triangles"] = static_cast<double>(room.renderer->LastStats().triangles);
    state.counters["products"] = static_cast<double>(room.controller->Products().size());
    room.Close();
}

// Each frame benchmark with the renderer's own choices, then the furnished room with each
// choice turned the other way: instancing (BatchDraws), the depth pass (Prepass), handing the
// calls to the driver as they go (OneSubmit).
void BM_FrameEmptyRoom(benchmark::State& state) { FrameBench(state, false, -1, true); }
void BM_FrameFurnishedRoom(benchmark::State& state) { FrameBench(state, true, -1, true); }
void BM_FrameFurnishedRoomInstanced(benchmark::State& state) { FrameBench(state, true, 1, true); }
void BM_FrameFurnishedRoomOneCallEach(benchmark::State& state) { FrameBench(state, true, 0, true); }
void BM_FrameFurnishedRoomNoPrepass(benchmark::State& state) { FrameBench(state, true, 0, false); }
void BM_FrameFurnishedRoomOneSubmit(benchmark::State& state) { FrameBench(state, true, -1, true, 0); }
void BM_FrameFurnishedRoomEvery32Calls(benchmark::State& state) { FrameBench(state, true, -1, true, 32); }
void BM_FrameFurnishedRoomFullDetail(benchmark::State& state) { FrameBench(state, true, -1, true, -1, false, false); }
void BM_FrameFurnishedRoomFullDetailEvery32Calls(benchmark::State& state) { FrameBench(state, true, -1, true, 32, false, false); }
void BM_FrameFurnishedRoomCurved(benchmark::State& state) { FrameBench(state, true, -1, true, -1, true); }
void BM_FrameFurnishedRoomCurvedFullDetail(benchmark::State& state) { FrameBench(state, true, -1, true, -1, true, false); }
void BM_FrameFurnishedRoomCurvedEvery32Calls(benchmark::State& state) { FrameBench(state, true, -1, true, 32, true); }
void BM_FrameFurnishedRoomCurvedOneSubmit(benchmark::State& state) { FrameBench(state, true, -1, true, 0, true); }
BENCHMARK(BM_FrameEmptyRoom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomInstanced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomOneCallEach)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomNoPrepass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomOneSubmit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomEvery32Calls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomFullDetail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomFullDetailEvery32Calls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomCurved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomCurvedFullDetail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomCurvedEvery32Calls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFurnishedRoomCurvedOneSubmit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
