// Cost of the physics queries that placement casts during a drag: a room of walls, floor and
// ceiling (mesh colliders) with 100 products (box and mesh colliders each), a dragged product
// moved between casts. The rays cross the room at product height, as the snapping rays do.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/Clock.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/SceneObject.h"

// Layers of the app's kind, by number: the platform gives them no names.
namespace TestLayers {
constexpr int Room = 8;
constexpr int Product = 10;
// Walls, floor and ceiling all go on this layer, so a query's mask can leave them out and see
// products alone.
constexpr int Surface = 11;
}  // namespace TestLayers

using namespace Platform;

namespace {

// The quad lies in the XY plane, wound so that the cross product of its edges points to -z. The
// rotations in Room rely on that side being the front.
std::shared_ptr<Mesh> Quad(float hw, float hh) {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({{-hw, -hh, 0}, {-hw, hh, 0}, {hw, hh, 0}, {hw, -hh, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    return m;
}

// A product model of 12 triangles (a closed box).
std::shared_ptr<Mesh> BoxMesh() {
    auto m = std::make_shared<Mesh>();
    std::vector<Vector3> v;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. So i = 5 gives (0.3, 0,
    // 0.3). The box stands on y = 0 rather than being centred on it.
    for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? 0.3f : -0.3f, (i & 2) ? 0.8f : 0.0f, (i & 4) ? 0.3f : -0.3f});
    m->SetVertices(v);
    // Two triangles per face, in the order -z, +z, bottom, top, -x, +x, with the winding facing
    // outwards.
    m->SetTriangles({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5}, 0);
    return m;
}

struct Room {
    // Must be declared before engine, which is constructed from it.
    ManualClock clock;
    Engine engine{clock};
    // The first product; it stays null when the room is built with 0 products, so benchmarks that
    // move it need at least one.
    SceneObject* dragged = nullptr;
    explicit Room(int products) {
        auto wall = [&](Vector3 p, Quaternion r, float hw, float hh) {
            SceneObject& o = engine.CreateObject("wall");
            o.SetLayer(TestLayers::Surface);
            o.GetTransform().SetPosition(p);
            o.GetTransform().SetRotation(r);
            o.AddComponent<MeshCollider>().SetMesh(Quad(hw, hh));
        };
        // Half sizes of 4 and 1.3 make each wall 8 wide and 2.6 high, with its base on the floor.
        // Each rotation turns the quad's -z side towards the inside of the room.
        wall({0, 1.3f, 4}, IdentityRotation(), 4, 1.3f);
        wall({0, 1.3f, -4}, EulerDegrees(0, 180, 0), 4, 1.3f);
        wall({4, 1.3f, 0}, EulerDegrees(0, 90, 0), 4, 1.3f);
        wall({-4, 1.3f, 0}, EulerDegrees(0, -90, 0), 4, 1.3f);
        wall({0, 0, 0}, EulerDegrees(90, 0, 0), 4, 4);
        wall({0, 2.6f, 0}, EulerDegrees(-90, 0, 0), 4, 4);
        auto model = BoxMesh();
        // The fixed seed puts the products in the same places for every Room, so the benchmarks
        // query the same layout.
        std::mt19937 rng(7);
        // 3.6 plus the product's half width of 0.3 is 3.9, which keeps products inside the walls
        // at 4. Nothing stops them from overlapping one another.
        std::uniform_real_distribution<float> pos(-3.6f, 3.6f);
        for (int i = 0; i < products; ++i) {
            SceneObject& p = engine.CreateObject("product");
            p.SetLayer(TestLayers::Product);
            p.GetTransform().SetPosition({pos(rng), 0, pos(rng)});
            p.GetTransform().SetRotation(EulerDegrees(0, 90.0f * (i % 4), 0));
            auto& box = p.AddComponent<BoxCollider>();
            box.SetSize({0.6f, 0.8f, 0.6f});
            // Raised by half its height so the box spans y 0 to 0.8, the same volume as the model
            // mesh.
            box.SetCenter({0, 0.4f, 0});
            // The model is a child of the product, so moving the product moves both of its
            // colliders.
            SceneObject& m = engine.CreateObject("model", &p.GetTransform());
            m.SetLayer(TestLayers::Product);
            // One mesh is shared by all the products' colliders.
            m.AddComponent<MeshCollider>().SetMesh(model);
            if (i == 0) dragged = &p;
        }
        // Brings the new colliders in line during setup, so the first measured query doesn't pay
        // for it.
        Physics::SyncTransforms();
    }
};

void BM_RaycastNearest(benchmark::State& state) {
    Room room(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Cycles through 100 parallel rays, from z = -3.5 to 3.43, so the result averages crowded
        // and empty lanes.
        float z = -3.5f + 0.07f * (i++ % 100);
        RaycastHit hit;
        // Starts 0.1 inside the left wall at half product height. In the room without products,
        // only the wall 7.9 ahead lies in its path.
        benchmark::DoNotOptimize(Physics::Raycast(Ray{{-3.9f, 0.4f, z}, {1, 0, 0}}, hit));
    }
}
// The empty room is the baseline; the difference between the two runs is what 100 products add.
BENCHMARK(BM_RaycastNearest)->Arg(0)->Arg(100);

// The part of every query that brings 200 still colliders in line with their transforms.
void BM_SyncTransformsStill(benchmark::State& state) {
    Room room(100);
    // Nothing has moved since the constructor's sync, so this is the cost of a pass with no
    // changes to apply.
    for (auto _ : state) Physics::SyncTransforms();
}
BENCHMARK(BM_SyncTransformsStill);

void BM_RaycastShortOnProductLayer(benchmark::State& state) {
    Room room(100);
    int i = 0;
    for (auto _ : state) {
        float x = -3.5f + 0.07f * (i++ % 100);
        RaycastHit hit;
        // The ray is only 0.1 long and its mask leaves out the room's surfaces, so it can hit
        // nothing but a product close to its start.
        benchmark::DoNotOptimize(
            Physics::Raycast(Ray{{x, 0.4f, 0.0f}, {1, 0, 0}}, hit, 0.1f, LayerBit(TestLayers::Product)));
    }
}
BENCHMARK(BM_RaycastShortOnProductLayer);

void BM_RaycastAll(benchmark::State& state) {
    Room room(100);
    int i = 0;
    for (auto _ : state) {
        float z = -3.5f + 0.07f * (i++ % 100);
        // The same rays as BM_RaycastNearest, so the two show the price of collecting every hit.
        // The returned list is also freed within the timed pass.
        benchmark::DoNotOptimize(Physics::RaycastAll(Ray{{-3.9f, 0.4f, z}, {1, 0, 0}}));
    }
}
BENCHMARK(BM_RaycastAll);

// What a drag frame costs: the dragged product moves, then 40 rays are cast.
void BM_DragFrameOf40Rays(benchmark::State& state) {
    Room room(100);
    int i = 0;
    for (auto _ : state) {
        // Slides from x = -3.0 to 1.95 in steps of 0.05, then jumps back, so every frame starts
        // with a changed transform.
        room.dragged->GetTransform().SetPosition({-3.0f + 0.05f * (i++ % 100), 0, 0.5f});
        for (int r = 0; r < 40; ++r) {
            RaycastHit hit;
            // Heights repeat from 0 to 0.7 while z sweeps from -3.5 to 3.13: ray 10 runs at y =
            // 0.2, z = -1.8.
            benchmark::DoNotOptimize(Physics::Raycast(
                Ray{{-3.9f, 0.1f * (r % 8), -3.5f + 0.17f * r}, {1, 0, 0}}, hit, Physics::kInfinity,
                LayerBit(TestLayers::Product) | LayerBit(TestLayers::Surface)));
        }
    }
}
BENCHMARK(BM_DragFrameOf40Rays);

// The same frame with one sync before the rays instead of one per ray.
void BM_DragFrameOf40RaysOneSync(benchmark::State& state) {
    Room room(100);
    // This setting outlives the benchmark, so it is put back after the loop; otherwise later
    // benchmarks in the process would run without automatic syncs.
    Physics::autoSyncTransforms = false;
    int i = 0;
    for (auto _ : state) {
        room.dragged->GetTransform().SetPosition({-3.0f + 0.05f * (i++ % 100), 0, 0.5f});
        // Has to come after the move and before the rays, which would otherwise be cast against
        // the product's previous position.
        Physics::SyncTransforms();
        for (int r = 0; r < 40; ++r) {
            RaycastHit hit;
            benchmark::DoNotOptimize(Physics::Raycast(
                Ray{{-3.9f, 0.1f * (r % 8), -3.5f + 0.17f * r}, {1, 0, 0}}, hit, Physics::kInfinity,
                LayerBit(TestLayers::Product) | LayerBit(TestLayers::Surface)));
        }
    }
    Physics::autoSyncTransforms = true;
}
BENCHMARK(BM_DragFrameOf40RaysOneSync);

void BM_OverlapBox(benchmark::State& state) {
    Room room(100);
    int i = 0;
    for (auto _ : state) {
        float x = -3.5f + 0.07f * (i++ % 100);
        // The extents are half the product's box size and the centre is at its mid height, as if
        // testing a product standing at x.
        benchmark::DoNotOptimize(Physics::OverlapBox({x, 0.4f, 0}, {0.3f, 0.4f, 0.3f}));
    }
}
BENCHMARK(BM_OverlapBox);

void BM_PhysicsStepWithOneTrigger(benchmark::State& state) {
    Room room(100);
    // Only the product's own box becomes a trigger; its model's mesh collider stays as it was.
    room.dragged->GetComponent<BoxCollider>()->SetTrigger(true);
    PhysicsWorld* world = PhysicsWorld::Of(room.engine, false);
    int i = 0;
    for (auto _ : state) {
        room.dragged->GetTransform().SetPosition({-3.0f + 0.05f * (i++ % 100), 0, 0.5f});
        // Steps the world directly instead of running an engine frame, so other per-frame work
        // stays out of the time.
        world->Step();
    }
}
BENCHMARK(BM_PhysicsStepWithOneTrigger);

}  // namespace

BENCHMARK_MAIN();
