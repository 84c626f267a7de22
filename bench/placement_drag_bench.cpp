// One frame of dragging a product through a furnished room: 100 products of about 1,000
// triangles each (90 floor cabinets in rows, 10 wall cabinets) with box and mesh colliders, in a
// 7 x 6 m room built by the sub-area builder. The finger moves over 64 points across the room
// and back; each frame casts the pointer's ray from the camera, as the input handler does, and
// hands the hit to the product (Dragged: turning over walls, side and gap snapping, wall and
// ceiling limits, the overlap query, mechanical support, the outline).
//
// BM_DragFrame            pointer ray + Dragged
// BM_DragFrameWithEngine  the same plus the engine's frame: every product's update (collision
//                         state, the facing test) and the physics step with its trigger contacts
//
// Goal: under 1 ms per drag frame on one core. Run a Release build pinned to one core:
//   taskset -c 2 build/rel/bench/bench_placement_drag
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "core/Layers.h"
#include "data/Product.h"
#include "input/InputEvents.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Storage.h"
#include "platform/Texture.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/RoomTemplates.h"
#include "room/SubAreaBuilder.h"

using namespace Platform;
namespace VD = Velto::Data;

namespace {

// A box of the given size standing on its base, each face split into n x n quads (12 n^2
// triangles), faces outwards.
std::shared_ptr<Mesh> Cabinet(Vector3 size, int n) {
    auto mesh = std::make_shared<Mesh>("Cabinet");
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    const Vector3 half = size * 0.5f;
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3 normal = axes[a] * sign;
            const Vector3 u = axes[(a + 1) % 3] * sign, w = axes[(a + 2) % 3];
            const uint32_t base = static_cast<uint32_t>(v.size());
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x) {
                    const float fx = static_cast<float>(x) / n * 2 - 1, fy = static_cast<float>(y) / n * 2 - 1;
                    v.push_back((normal + u * fx + w * fy) * half + Vector3(0, half.y, 0));
                }
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const uint32_t i = base + static_cast<uint32_t>(y * (n + 1) + x);
                    idx.insert(idx.end(), {i, i + 1, i + static_cast<uint32_t>(n + 1), i + 1,
                                           i + static_cast<uint32_t>(n + 2), i + static_cast<uint32_t>(n + 1)});
                }
        }
    mesh->SetVertices(v);
    mesh->SetTriangles(idx, 0);
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

VD::ProductData Record(const std::string& id, Vector3 size, const std::string& tags, bool feet) {
    VD::ProductData p;
    p.ID = id;
    p.Name = "Product " + id;
    p.SubType = VD::ProductSubType::main;
    p.BehaviorTags = tags;
    p.BoxSize = size;
    p.Geometry->Mesh = std::vector<std::shared_ptr<Mesh>>{Cabinet(size, 9)};
    p.Geometry->Texture = Texture::Create(2, 2, id);
    if (feet) {
        // Four feet facing down, as a floor cabinet rests.
        VD::ConnectorData c;
        c.Function = VD::Function::mechanical;
        c.ConnectionPoint.Rotation = Vector3(180.0f, 0.0f, 0.0f);
        const float x = size.x * 0.45f, z = size.z * 0.45f;
        c.ConnectionPoint.SubConnectors = {{-x, 0, -z}, {x, 0, -z}, {-x, 0, z}, {x, 0, z}};
        p.Connectors = {c};
    }
    return p;
}

struct Room {
    ManualClock clock;
    std::unique_ptr<Engine> engine;
    Camera* camera = nullptr;
    Velto::Product* dragged = nullptr;
    std::vector<Vector2> path;

    Room() {
        Log::SetLevel(LogLevel::Error);
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Screen::SetSize(1280, 720);
        engine = std::make_unique<Engine>(clock);
        Velto::RegisterRoomTemplates();
        auto& b = engine->CreateObject("SubAreaBuilder");
        auto& builder = b.AddComponent<Velto::SubAreaBuilder>();
        const std::vector<Vector2> plan{{0, 0}, {0, 6000}, {7000, 6000}, {7000, 0}};
        builder.CreateVresWithCoordinates(2600, std::span<const Vector2>(plan));
        engine->CreateObject("ProductController").AddComponent<Velto::ProductController>();

        std::vector<VD::ProductData> floorRecords, wallRecords;
        for (int i = 0; i < 9; ++i)
            floorRecords.push_back(Record("floor" + std::to_string(i), Vector3(0.6f, 0.8f, 0.5f), "", true));
        wallRecords.push_back(Record("wall", Vector3(0.6f, 0.7f, 0.35f), "hanging", false));
        auto stand = [&](const VD::ProductData& record, Vector3 position, float yaw) -> Velto::Product& {
            auto& o = engine->CreateObject(record.Name);
            o.SetLayer(Velto::Layers::Product);
            o.GetTransform().SetPosition(position);
            o.GetTransform().SetRotation(EulerDegrees(0.0f, yaw, 0.0f));
            auto& p = o.AddComponent<Velto::Product>();
            p.Initialise(record, Material::Create(), std::nullopt, false);
            p.SetLastPlacedPose(position, o.GetTransform().Rotation());
            p.EnterDragMode();
            p.Place(false);
            return p;
        };
        // 9 rows of 10 floor cabinets with 0.3 m walkways between the rows.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 10; ++c)
                stand(floorRecords[static_cast<size_t>((r + c) % 9)], Vector3(0.5f + 0.65f * c, 0.0f, 0.35f + 0.62f * r), 0.0f);
        for (int c = 0; c < 10; ++c)
            stand(wallRecords[0], Vector3(0.5f + 0.65f * c, 1.5f, 6.0f - 0.175f), 180.0f);

        auto& cam = engine->CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.GetTransform().SetPosition(Vector3(3.5f, 4.5f, -2.5f));
        cam.GetTransform().LookAt(Vector3(3.5f, 0.0f, 3.0f));
        camera = &cam.AddComponent<Camera>();

        dragged = &stand(Record("dragged", Vector3(0.6f, 0.8f, 0.5f), "", true), Vector3(6.7f, 0.0f, 5.2f), 0.0f);
        dragged->EnterDragMode();
        ArvoTools::Input::DragStartedEventArgs start(Vector2(0.0f), ArvoTools::Input::InputButton::PRIMARY, {});
        dragged->DragStarted(start);
        for (int i = 0; i < 3; ++i) Frame();

        // Across the room and back, over floor, cabinets and the far wall.
        for (int i = 0; i < 64; ++i) {
            const float t = static_cast<float>(i < 32 ? i : 63 - i) / 31.0f;
            path.push_back(Vector2(200.0f + 880.0f * t, 160.0f + 360.0f * t));
        }
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
    }
    void Drag(size_t i) {
        RaycastHit hit;
        Physics::Raycast(camera->ScreenPointToRay(path[i % path.size()]), hit);
        ArvoTools::Input::DraggedEventArgs args(Vector2(1.0f, 0.0f), ArvoTools::Input::InputButton::PRIMARY, hit);
        dragged->Dragged(args);
    }
};

Room& TheRoom() {
    static Room room;
    return room;
}

void BM_DragFrame(benchmark::State& state) {
    Room& room = TheRoom();
    size_t i = 0;
    for (auto _ : state) room.Drag(i++);
    state.counters["products"] = 101;
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMicrosecond);

void BM_DragFrameWithEngine(benchmark::State& state) {
    Room& room = TheRoom();
    size_t i = 0;
    for (auto _ : state) {
        room.Drag(i++);
        room.Frame();
    }
}
BENCHMARK(BM_DragFrameWithEngine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
