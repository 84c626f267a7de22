/*
 * Puts a real builder into an engine driven by a manual clock and replaces what lies around it
 * with recorders. The recording room object and the hook for removing products append to one
 * shared list, so a test can check the order across both. SetUp has to prepare assets, hooks and
 * templates before it adds the builder, and TearDown empties the hooks because they are global.
 * Plans and heights are given in millimetres, the scene is in metres.
 */
#pragma once
// A scene with a sub-area builder, a recording room object in place of the products floor's,
// and helpers to build rooms and let time pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GlobalEventsManager.h"
#include "data/Location.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "platform/render/Camera.h"
#include "room/RoomHooks.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"

namespace RoomTest {

// What the builder handed to the room objects it made, in order.
inline std::vector<std::string>& Calls() {
    // Shared by every source file that includes this header and kept between tests, hence the
    // clearing in SetUp.
    static std::vector<std::string> calls;
    return calls;
}

class RecordingRoom final : public Velto::RoomObject {
public:
    void LoadConfiguration(std::shared_ptr<Velto::Data::ConfigurationData> p_config) override {
        // Writes for instance "LoadConfiguration r1 cfg1". A room without data appears as "?" and
        // a missing configuration as "none", so null pointers can be recorded too.
        Calls().push_back("LoadConfiguration " + (Data ? Data->ID : std::string("?")) + " " +
                          (p_config ? p_config->ID : std::string("none")));
    }
};

inline std::shared_ptr<Velto::Data::SubAreaData> Outline(std::string id, Velto::Data::SubAreaType type,
                                                         std::vector<Platform::Vector2> points, float heightMm) {
    auto data = std::make_shared<Velto::Data::SubAreaData>();
    data->ID = std::move(id);
    data->Type = type;
    data->HasAreaPoints = true;
    data->AreaPoints = std::move(points);
    data->AreaHeight = heightMm;
    // Derives the dimensions from the outline's bounds: x gives the width and the plan's y gives
    // the depth, so Rectangle2x3 at 2600 becomes (2000, 2600, 3000). A NaN coordinate loses every
    // comparison and leaves the bounds as they are.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (const auto& p : data->AreaPoints) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // With no points the bounds still hold their start values, and the difference would be a huge
    // negative size.
    data->Dimensions = data->AreaPoints.empty() ? Platform::Vector3(0.0f)
                                                : Platform::Vector3(maxX - minX, heightMm, maxY - minY);
    return data;
}

inline std::shared_ptr<Velto::Data::SubAreaData> Boxed(std::string id, Velto::Data::SubAreaType type,
                                                       Platform::Vector3 dimensionsMm) {
    // Leaves HasAreaPoints and the points untouched, so the builder has only the dimensions to go
    // by.
    auto data = std::make_shared<Velto::Data::SubAreaData>();
    data->ID = std::move(id);
    data->Type = type;
    data->Dimensions = dimensionsMm;
    return data;
}

class RoomScene : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        // Makes this test read textures from the directory set above, even if an earlier test
        // filled the cache from another one.
        Velto::RoomTextures::ClearCache();
        Calls().clear();
        Velto::RoomHooks::removeAllProducts = [] { Calls().push_back("RemoveAllProducts"); };
        Velto::RoomHooks::floorSelection = {};
        Velto::RegisterRoomTemplates();
        // Comes after RegisterRoomTemplates so that the recording room is the one in force,
        // whatever was registered under this name before.
        Platform::Templates::Instance().Register("SubArea",
                                                 [](Platform::SceneObject& o) { o.AddComponent<RecordingRoom>(); });
        builderObject = &engine.CreateObject("SubAreaBuilder");
        // The builder looks for its textures while it is being added, so directory and cache must
        // be settled by now.
        builder = &builderObject->AddComponent<Velto::SubAreaBuilder>();
    }
    void TearDown() override {
        Velto::RoomHooks::removeAllProducts = {};
        Velto::RoomHooks::floorSelection = {};
    }

    // Runs whole frames until the time is reached, so the time passed is rounded up to a frame and
    // zero seconds run none.
    void RunFor(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
    }
    Platform::Camera& AddCamera(Platform::Vector3 position, Platform::Vector3 lookAt) {
        Platform::SceneObject& o = engine.CreateObject("Main Camera");
        o.SetTag("MainCamera");
        auto& cam = o.AddComponent<Platform::Camera>();
        // The position has to be set before LookAt, which works out the direction from it.
        o.GetTransform().SetPosition(position);
        o.GetTransform().LookAt(lookAt);
        return cam;
    }
    // Names of the geometry root's children, in order.
    std::vector<std::string> GeometryNames() const {
        // Lists direct children only, so the thickness pieces below a wall do not appear. Without
        // geometry the list is empty.
        std::vector<std::string> names;
        if (Platform::Transform* root = builder->Geometry())
            for (Platform::Transform* child : root->Children()) names.push_back(child->Object().Name());
        return names;
    }

    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    // Both pointers refer to things the engine owns.
    Platform::SceneObject* builderObject = nullptr;
    Velto::SubAreaBuilder* builder = nullptr;
};

// The plan of a small room: 2 m by 3 m, clockwise from above.
inline std::vector<Platform::Vector2> Rectangle2x3() { return {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}}; }

// A 4 m square around the origin, clockwise from above.
inline std::vector<Platform::Vector2> Square4Centred() {
    return {{-2000, -2000}, {-2000, 2000}, {2000, 2000}, {2000, -2000}};
}

}  // namespace RoomTest
