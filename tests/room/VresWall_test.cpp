// The thickness pieces of the walls follow the camera: the ceiling strip of a wall shows while
// the wall is seen from inside, a corner cap where exactly one of its two walls is seen.
#include "room/SubAreaBuilder.h"

#include <gtest/gtest.h>

#include "core/Events.h"
#include "RoomFixture.h"

using Platform::Vector3;
using namespace RoomTest;

namespace {

class Walls : public RoomScene {
protected:
    // The 4 m square around the origin: Walls0 runs along x = -2 (from z = -2 to z = 2),
    // Walls2 along z = 2, Walls4 along x = 2, Walls6 along z = -2.
    void Build() {
        builder->CreateVresWithCoordinates(2600, Square4Centred());
        for (const char* name : {"Walls0", "Walls2", "Walls4", "Walls6"})
            walls.push_back(builder->Geometry()->Find(name)->Object().GetComponent<Velto::VresWall>());
    }
    void MoveCamera(Vector3 to) {
        camera->GetTransform().SetPosition(to);
        camera->GetTransform().LookAt({0, 1.3f, 0});
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(::CameraMovedEvent{});
    }
    std::vector<bool> CeilingsShown() const {
        std::vector<bool> out;
        for (auto* w : walls) out.push_back(w->Ceiling()->ActiveSelf());
        return out;
    }
    std::vector<bool> CapsShown() const {
        std::vector<bool> out;
        for (auto* w : walls) out.push_back(w->Innerwall()->ActiveSelf());
        return out;
    }

    Platform::Camera* camera = &AddCamera({0, 1.5f, 0.5f}, {0, 1.3f, 0});
    std::vector<Velto::VresWall*> walls;
};

TEST_F(Walls, EachWallHasItsThreePiecesAndItsNeighbours) {
    Build();
    ASSERT_EQ(walls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(walls[i]->RightConnection(), walls[(i + 3) % 4]) << "previous wall";
        EXPECT_EQ(walls[i]->LeftConnection(), walls[(i + 1) % 4]) << "next wall";
        ASSERT_NE(walls[i]->FloorPiece(), nullptr);
        EXPECT_EQ(walls[i]->FloorPiece()->Name(), "floorThickPart");
        EXPECT_EQ(walls[i]->Ceiling()->Name(), "floorCeilingPart");
        EXPECT_EQ(walls[i]->Innerwall()->Name(), "thickwall");
    }
    // Walls0 runs +z, so its outer side (forward) is -x and its outer start corner is mitred.
    EXPECT_EQ(walls[0]->GetForward(), Vector3(-1, 0, 0));
    Vector3 corner = walls[0]->WallPoint();
    EXPECT_NEAR(corner.x, -2.15f, 1e-5f);
    EXPECT_NEAR(corner.z, -2.15f, 1e-5f);
}

TEST_F(Walls, FromInsideEveryCeilingStripShowsAndNoCornerCap) {
    Build();
    MoveCamera({0.3f, 1.5f, 0.4f});
    EXPECT_EQ(CeilingsShown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(CapsShown(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(Walls, CrossingToTheOutsideOfAWallHidesItsStripAndShowsItsCorners) {
    Build();
    MoveCamera({0.1f, 1.5f, 0.5f});
    ASSERT_EQ(CeilingsShown(), (std::vector<bool>{true, true, true, true}));
    // Behind Walls0 (x = -2), looking into the room through it.
    MoveCamera({-6, 1.5f, 0});
    EXPECT_EQ(CeilingsShown(), (std::vector<bool>{false, true, true, true}));
    // Caps sit at each wall's start: Walls0's between Walls6 and Walls0, Walls2's between
    // Walls0 and Walls2. Those are the corners where a seen wall meets the unseen one.
    EXPECT_EQ(CapsShown(), (std::vector<bool>{true, true, false, false}));
    // And back inside.
    MoveCamera({0, 1.5f, 0.2f});
    EXPECT_EQ(CeilingsShown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(CapsShown(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(Walls, DestroyedWallsStopListening) {
    const size_t before = ArvoTools::GlobalEvents::GlobalEventsManager::ListenerCount(typeid(::CameraMovedEvent));
    Build();
    EXPECT_EQ(ArvoTools::GlobalEvents::GlobalEventsManager::ListenerCount(typeid(::CameraMovedEvent)), before + 4);
    engine.Destroy(builder->Geometry()->Object());
    RunFor(0.05);
    EXPECT_EQ(ArvoTools::GlobalEvents::GlobalEventsManager::ListenerCount(typeid(::CameraMovedEvent)), before);
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(::CameraMovedEvent{});  // reaches no dead wall
}

TEST_F(Walls, WithoutACameraThePiecesStayHidden) {
    engine.Destroy(camera->Object());
    RunFor(0.05);
    Build();
    EXPECT_EQ(CeilingsShown(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(CapsShown(), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
