/*
 * Checks text gesture commands from both ends: bad arguments must be refused with an exact
 * message, and accepted commands must move an orbit camera. GC::Start takes a name and string
 * arguments, returns false and fills the error on refusal, and otherwise sets a gesture going on
 * s.rec. The scene's frames then play that gesture step by step until GC::Finished reports true,
 * so a command has no effect on the camera unless frames run after it.
 */
#include "input/GestureCommands.h"

#include <gtest/gtest.h>

#include "InputTestScene.h"
#include "input/InputHandler.h"
#include "input/OrbitAndZoomCamera.h"

using namespace ArvoTools::Input;
namespace GC = ArvoTools::Input::GestureCommands;

namespace {

TEST(GestureCommands, BadArgumentsAreRefusedWithAReason) {
    InputTest::Scene s;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"gesture-tap", {"10"}, "expects 2 arguments"},
        {"gesture-tap", {"10", "x"}, "'x' is not a number"},
        {"gesture-tap", {"10", "5px"}, "'5px' is not a number"},
        {"gesture-drag", {"1", "2", "3"}, "expects 4 to 6 arguments"},
        {"gesture-drag", {"1", "2", "3", "4", "0"}, "FRAMES must be a whole number from 1 to 10000"},
        {"gesture-drag", {"1", "2", "3", "4", "5", "4"}, "FINGERS must be a whole number from 1 to 3"},
        {"gesture-pinch", {"1", "2", "0", "4"}, "finger distances must be positive"},
        {"gesture-twist", {"1", "2", "-3", "4"}, "the radius must be positive"},
        {"gesture-long-press", {"1", "2", "-1"}, "the time must not be negative"},
        {"gesture-wave", {}, "unknown gesture command 'gesture-wave'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(GC::Start(c.name, c.args, s.rec, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A refused command must leave no gesture behind, or it would play in later frames.
    EXPECT_FALSE(s.rec.Injector().Busy());
}

TEST(GestureCommands, ADragCommandTurnsTheOrbitCamera) {
    InputTest::Scene s;
    s.engine.CreateObject("InputHandler").AddComponent<InputHandler>();
    s.camera->GetTransform().SetPosition({0, 6, -8});
    s.camera->GetTransform().LookAt({0, 0, 0});
    auto& cam = s.camera->Object().AddComponent<Velto::Control::OrbitAndZoomCamera>();
    // One frame runs before the yaw is read, so the difference measured below comes from the drag.
    s.Frames(1);
    float yaw = cam.XDeg();
    std::string error;
    ASSERT_TRUE(GC::Start("gesture-drag", {"400", "100", "700", "100", "15"}, s.rec, error)) << error;
    int frames = 0;
    // The limit of 100 frames keeps a gesture that never finishes from hanging the test.
    while (!GC::Finished(s.rec) && frames < 100) {
        s.Frames(1);
        ++frames;
    }
    EXPECT_TRUE(GC::Finished(s.rec));
    EXPECT_EQ(frames, 17);  // press, 15 moves, release
    EXPECT_GT(cam.XDeg() - yaw, 10.0f);
    float distance = cam.DesiredDistance();
    // The last two numbers are finger distances: spreading from 100 to 300 pixels brings the
    // camera closer.
    ASSERT_TRUE(GC::Start("gesture-pinch", {"400", "300", "100", "300"}, s.rec, error)) << error;
    s.RunInjected();
    EXPECT_LT(cam.DesiredDistance(), distance);
}

}  // namespace
