#pragma once
// A planner's room for the placement tests: the products scene with a room built by the
// sub-area builder from a floor plan (walls, floor and ceiling on the Surface layer), an 800 x 600
// screen with a main camera and the input handler, and helpers to stand products in the room
// and drag them as a finger would (a ray to the point under the pointer, then Dragged).
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "ProductsFixture.h"
#include "core/Layers.h"
#include "input/InputHandler.h"
#include "platform/Gesture.h"
#include "platform/Screen.h"
#include "platform/Storage.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"

namespace PlacementTest {

using namespace ProductsTest;
using ArvoTools::Input::DragCompletedEventArgs;
using ArvoTools::Input::DraggedEventArgs;
using ArvoTools::Input::DragStartedEventArgs;
using ArvoTools::Input::InputButton;
using Platform::Vector2;

// Plan points in millimetres, (x, y) becoming scene (x, z).
using Plan = std::vector<Vector2>;

// 2 m (x) by 3 m (z), corner at the origin.
inline Plan Room2x3() { return {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}}; }

// A 3 m by 2 m room with a niche 0.7 m wide (x 1.0 to 1.7) and 0.6 m deep (z 2.0 to 2.6).
inline Plan RoomWithNiche() {
    return {{0, 0}, {0, 2000}, {1000, 2000}, {1000, 2600}, {1700, 2600}, {1700, 2000}, {3000, 2000}, {3000, 0}};
}

// A record of the given box (metres), standing on its base, with optional mechanical points: a
// connector at `mountAt` turned by `mountEuler`, with its sub-connector points.
inline VD::ProductData Boxed(const std::string& id, Vector3 size, const std::string& tags = "",
                             const std::string& category = "") {
    VD::ProductData p = Record(id, tags);
    p.Category = category;
    p.BoxSize = size;
    p.Geometry->Mesh = std::vector<std::shared_ptr<Platform::Mesh>>{BoxMesh(size, Vector3(0.0f, size.y * 0.5f, 0.0f))};
    return p;
}

inline VD::ConnectorData Mechanical(Vector3 position, Vector3 euler, std::vector<Vector3> points) {
    VD::ConnectorData c;
    c.Function = VD::Function::mechanical;
    c.ConnectionPoint.Position = position;
    c.ConnectionPoint.Rotation = euler;
    c.ConnectionPoint.SubConnectors = std::move(points);
    return c;
}

class PlacementFixture : public ProductsFixture {
protected:
    void SetUp() override {
        ProductsFixture::SetUp();
        userType = VD::AccountType::PLANNER;
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Velto::RoomTextures::ClearCache();
        Velto::RegisterRoomTemplates();
        Platform::Screen::SetSize(800, 600);
        Platform::UI::EventSystem::Reset();
        auto& b = engine->CreateObject("SubAreaBuilder");
        builder = &b.AddComponent<Velto::SubAreaBuilder>();
        auto& h = engine->CreateObject("InputHandler");
        handler = &h.AddComponent<ArvoTools::Input::InputHandler>();
        Frame();
    }

    void BuildRoom(const Plan& plan, float heightMm = 2600.0f) {
        builder->CreateVresWithCoordinates(heightMm, std::span<const Vector2>(plan));
        Frame();
    }

    // A camera above the room looking down at `target`.
    Platform::Camera& Camera(Vector3 position, Vector3 target) {
        auto& o = engine->CreateObject("Main Camera");
        o.SetTag("MainCamera");
        o.GetTransform().SetPosition(position);
        o.GetTransform().LookAt(target);
        camera = &o.AddComponent<Platform::Camera>();
        return *camera;
    }

    // A product put down at a pose (its last valid pose is that pose).
    Velto::Product& Stand(const VD::ProductData& record, Vector3 position, float yawDegrees = 0.0f) {
        Velto::Product& p = MakeProduct(record, position);
        p.GetTransform().SetRotation(Platform::EulerDegrees(0.0f, yawDegrees, 0.0f));
        p.SetLastPlacedPose(position, p.GetTransform().Rotation());
        p.EnterDragMode();
        p.Place(false);
        return p;
    }

    void PickUp(Velto::Product& p) {
        p.EnterDragMode();
        DragStartedEventArgs args(Vector2(0.0f), InputButton::PRIMARY, {});
        p.DragStarted(args);
    }

    // What a finger over `target` seen from `from` hands the product: the nearest hit of the
    // ray on the default layers (the dragged model is on IgnoreRaycast).
    Platform::RaycastHit HitToward(Vector3 from, Vector3 target) {
        Platform::RaycastHit hit;
        Platform::Physics::Raycast(from, target - from, hit);
        return hit;
    }
    void DragOver(Velto::Product& p, Vector3 from, Vector3 target) {
        DraggedEventArgs args(Vector2(1.0f, 0.0f), InputButton::PRIMARY, HitToward(from, target));
        p.Dragged(args);
    }
    // From straight above a floor point (below the ceiling).
    void DragOverFloor(Velto::Product& p, float x, float z) {
        DragOver(p, Vector3(x, 2.0f, z), Vector3(x, 0.0f, z));
    }
    void Drop(Velto::Product& p) {
        DragCompletedEventArgs args(Vector2(0.0f), InputButton::PRIMARY, {});
        p.DragCompleted(args);
    }

    Velto::SubAreaBuilder* builder = nullptr;
    ArvoTools::Input::InputHandler* handler = nullptr;
    Platform::Camera* camera = nullptr;
};

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps) << "x";
    EXPECT_NEAR(actual.y, expected.y, eps) << "y";
    EXPECT_NEAR(actual.z, expected.z, eps) << "z";
}

}  // namespace PlacementTest
