// The transform gizmo: selection notifications, dragging along and around an axis with the
// mouse through the gesture injector, hidden axes, and drawing over the scene (headless EGL).
#include "platform/gizmo/TransformGizmo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Storage.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

using namespace Platform;
namespace Axes = Platform::Gizmo::Axes;
using Platform::Gizmo::GizmoType;
using Platform::Gizmo::TransformGizmo;

namespace {

// The handle is moved onto this layer and the gizmo is told to select from it alone.
constexpr int kHandleLayer = 15;
constexpr int kW = 320, kH = 240;

// A camera 4 m in front of a parent at the origin, looking at it along +z (x to the right of
// the picture, y up), and a small handle cube with a collider inside the parent.
struct GizmoScene {
    ManualClock clock;
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Renderer> renderer;
    // Borrowed pointers, filled in by the constructor. They must not be used after the engine is
    // reset.
    Camera* camera = nullptr;
    SceneObject* parent = nullptr;
    SceneObject* handle = nullptr;
    TransformGizmo* gizmo = nullptr;
    GestureRecognizer* rec = nullptr;

    // Without draw there is no GL context and no renderer, and the tests work on projection,
    // picking and input alone.
    explicit GizmoScene(bool draw = false) {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Screen::SetSize(kW, kH);
        // Size and density are global settings, so each scene sets them anew and does not depend
        // on what an earlier test left.
        Screen::SetDpi(96);
        if (draw) {
            std::string error;
            context = GLContext::CreateHeadless(kW, kH, error);
            // ASSERT cannot be used in a constructor. After a failure the context stays null and
            // the renderer below is not made.
            EXPECT_TRUE(context) << error;
        }
        engine = std::make_unique<Engine>(clock);
        if (context) {
            renderer = std::make_unique<Renderer>(*context);
            renderer->Attach(*engine);
        }
        SceneObject& cam = engine->CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        cam.GetTransform().SetPosition({0, 0, -4});
        cam.GetTransform().LookAt({0, 0, 0});
        parent = &engine->CreateObject("Parent");
        handle = &Primitives::CreateCube(*engine, "Handle");
        handle->GetTransform().SetParent(&parent->GetTransform(), false);
        handle->GetTransform().SetLocalScale(Vector3(0.1f));
        handle->SetLayer(kHandleLayer);
        handle->AddComponent<BoxCollider>();
        rec = &GestureRecognizer::Of(*engine);
        gizmo = &TransformGizmo::Of(*engine);
        gizmo->selectableLayers = LayerBit(kHandleLayer);
        Frames(2);
    }
    ~GizmoScene() {
        // The order matters: the renderer lets go of the engine while both exist, and the context
        // it was built on is freed last.
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        context.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Time comes from the manual clock, a sixtieth of a second per frame, so gestures see
            // the same times on a slow machine as on a fast one.
            clock.Advance(1.0 / 60.0);
            engine->RunFrame();
        }
    }
    // Has the same name as the platform's Screen. Lookup before :: ignores functions, so
    // Screen::SetSize in the constructor still finds the other one.
    Vector2 Screen(const Vector3& world) const { return Vector2(camera->WorldToScreenPoint(world)); }
    // Drags with the left mouse button and lets the injector finish.
    void MouseDrag(Vector2 from, Vector2 to, int frames = 8) {
        rec->Injector().MouseDrag(from, to, frames);
        // The default of 8 gives 12 frames: the drag itself and four more, so that the release is
        // handled before the caller looks at the result.
        Frames(frames + 4);
    }
};

TEST(GizmoSelection, ClickSelectsOnASelectableLayerAndAMissClears) {
    GizmoScene s;
    int changes = 0;
    auto c = s.gizmo->SelectionChanged.Add([&] { ++changes; });
    s.rec->Injector().MouseClick(s.Screen({0, 0, 0}));
    s.Frames(4);
    ASSERT_EQ(s.gizmo->FirstSelected(), s.handle);
    EXPECT_EQ(changes, 1);
    // The camera looks straight at the handle, which puts it in the middle of the picture near
    // (160, 120), far from this point.
    s.rec->Injector().MouseClick({10, 10});  // nothing there
    s.Frames(4);
    EXPECT_EQ(s.gizmo->FirstSelected(), nullptr);
    EXPECT_EQ(changes, 2);
    // Selecting what is selected raises nothing.
    s.gizmo->Select(s.handle);
    s.gizmo->Select(s.handle);
    // Two changes came from the clicks and one from the first Select. The second Select adds none.
    EXPECT_EQ(changes, 3);
}

TEST(GizmoSelection, DeleteTellsTheListenersFirstThenDestroysAndClears) {
    GizmoScene s;
    s.gizmo->Select(s.handle);
    std::vector<std::string> seen;
    // IsDestroyed is read inside the callback, so the text records the state at the moment of the
    // notification and not afterwards.
    auto d = s.gizmo->SelectionDeleted.Add([&](const std::vector<SceneObject*>& objects) {
        for (SceneObject* o : objects) seen.push_back(o->Name() + (o->IsDestroyed() ? " gone" : " alive"));
    });
    s.gizmo->DeleteSelection();
    EXPECT_EQ(seen, std::vector<std::string>{"Handle alive"});
    // No frame has run since the delete, so both the destroyed mark and the empty selection are in
    // place when the call returns.
    EXPECT_TRUE(s.handle->IsDestroyed());
    EXPECT_TRUE(s.gizmo->Selection().empty());
}

TEST(GizmoDrag, MouseDragOnTheXAxisMovesAlongXOnly) {
    GizmoScene s;
    // y and z are not zero, so a drag that reset them would show as well as one that shifted them.
    s.handle->GetTransform().SetLocalPosition({0, 0.2f, 0.1f});
    s.gizmo->Select(s.handle);
    s.gizmo->SetActiveType(GizmoType::Translate);
    s.Frames(1);
    std::vector<Vector3> altered;
    auto a = s.gizmo->ObjectAltered.Add([&](SceneObject& o, GizmoType t) {
        EXPECT_EQ(t, GizmoType::Translate);
        altered.push_back(o.GetTransform().LocalPosition());
    });
    // The length of an axis in world units at the current camera distance. A point at 0.6 of it
    // lies on the shaft, clear of the centre and the tip.
    const float size = s.gizmo->WorldSize();
    ASSERT_GT(size, 0.05f);
    Vector2 onShaft = s.Screen({size * 0.6f, 0.2f, 0.1f});
    // AxisAt gives 0 for x, 1 for y and -1 when nothing is hit. A miss here would make the drag
    // below meaningless, so the test stops.
    ASSERT_EQ(s.gizmo->AxisAt(onShaft), 0);
    // 0.5 m to the right on screen at the handle's depth.
    Vector2 target = s.Screen({size * 0.6f + 0.5f, 0.2f, 0.1f});
    target.y += 15;  // a slightly crooked hand: still only x changes
    s.MouseDrag(onShaft, target);
    Vector3 p = s.handle->GetTransform().LocalPosition();
    // The handle moves by the distance between the two ends of the drag, 0.5, and does not jump to
    // the mouse, which grabbed it away from its centre. The tolerance is for x alone; y and z must
    // stay as they were.
    EXPECT_NEAR(p.x, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(p.y, 0.2f);
    EXPECT_FLOAT_EQ(p.z, 0.1f);
    ASSERT_FALSE(altered.empty());
    // The last notification already carries the final position, so a listener needs no further
    // event to catch up.
    EXPECT_NEAR(altered.back().x, p.x, 1e-6f);
    EXPECT_FALSE(s.gizmo->Dragging());
}

TEST(GizmoDrag, AHiddenAxisIsNeitherHitNorDragged) {
    GizmoScene s;
    s.gizmo->Select(s.handle);
    s.gizmo->SetVisibleAxes(GizmoType::Translate, Axes::X);
    s.Frames(1);
    const float size = s.gizmo->WorldSize();
    Vector2 onY = s.Screen({0, size * 0.6f, 0});
    EXPECT_EQ(s.gizmo->AxisAt(onY), -1);
    // The drag is made although nothing is hit there, to show that the press does not fall through
    // to another axis.
    s.MouseDrag(onY, onY + Vector2(0, 60));
    EXPECT_EQ(s.handle->GetTransform().LocalPosition(), Vector3(0.0f));
    // An unavailable gizmo neither.
    s.gizmo->SetVisibleAxes(GizmoType::Translate, Axes::All);
    // All axes are shown again first, so a hidden axis is no longer what keeps the point from
    // being hit.
    s.gizmo->SetAvailable(GizmoType::Translate, false);
    EXPECT_EQ(s.gizmo->AxisAt(onY), -1);
}

TEST(GizmoDrag, RingDragTurnsAroundThatAxisOnly) {
    GizmoScene s;
    // Seen from a little above so the y ring is not edge-on.
    s.camera->Object().GetTransform().SetPosition({0, 3, -3});
    s.camera->Object().GetTransform().LookAt({0, 0, 0});
    s.gizmo->Select(s.handle);
    s.gizmo->SetActiveType(GizmoType::Rotate);
    s.gizmo->SetVisibleAxes(GizmoType::Rotate, Axes::Y);
    s.Frames(1);
    const float size = s.gizmo->WorldSize();
    Vector2 front = s.Screen({0, 0, -size});  // the ring's point nearest the camera
    ASSERT_EQ(s.gizmo->AxisAt(front), 1);
    // 0.7071 is the sine and cosine of 45 degrees, so this point is on the same ring, an eighth of
    // a turn from the front.
    Vector2 side = s.Screen({size * 0.7071f, 0, -size * 0.7071f});
    s.MouseDrag(front, side);
    // The angles are given from 0 up to but not including 360, so a turn of -45 degrees reads as
    // 315.
    Vector3 e = Gizmo::EulerDegreesOf(s.handle->GetTransform().LocalRotation());
    EXPECT_NEAR(e.x, 0, 0.5f);
    EXPECT_NEAR(e.z, 0, 0.5f);
    // From -z towards +x around +y is a turn of -45 degrees (counter-clockwise seen from above).
    EXPECT_NEAR(e.y, 315, 2.0f);
    EXPECT_EQ(s.handle->GetTransform().LocalPosition(), Vector3(0.0f));
}

TEST(GizmoEuler, ReadsBackTheAnglesItWasMadeFrom) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {0, 90, 0}, {45, 0, 0}, {0, 0, 270}, {350, 180, 5}, {80, 300, 120}};
    for (const Vector3& c : cases) {
        Quaternion q = EulerDegrees(c.x, c.y, c.z);
        Vector3 e = Gizmo::EulerDegreesOf(q);
        Quaternion back = EulerDegrees(e.x, e.y, e.z);
        // Compares rotations and not angles, since different angles can describe the same
        // rotation. q and -q are also the same rotation, hence the abs. The limit allows a
        // difference of about half a degree.
        EXPECT_GT(std::abs(glm::dot(q, back)), 0.99999f) << c.x << " " << c.y << " " << c.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
    }
}

TEST(GizmoSize, KeepsItsPixelSizeAndGrowsWithThePixelDensity) {
    GizmoScene s;
    s.gizmo->Select(s.handle);
    s.Frames(1);
    const float near = s.gizmo->WorldSize();
    // The camera goes from 4 m to 8 m away. The same number of pixels covers twice the length
    // there, so the ratio is 2. No frame runs in between: the size follows the camera at once.
    s.camera->Object().GetTransform().SetPosition({0, 0, -8});
    const float far = s.gizmo->WorldSize();
    EXPECT_NEAR(far / near, 2.0f, 0.01f);
    // A phone at 440 dpi: the axis is an inch-ish long in pixels, and so is the pick width.
    Screen::SetDpi(440);
    // 0.8 * 440 = 352 pixels. At 96 dpi the same rule would give 76.8, but the check below expects
    // 90, the smallest length used.
    EXPECT_NEAR(s.gizmo->HandlePixels(), 0.8f * 440, 0.5f);
    EXPECT_GT(s.gizmo->PickPixels(), 35.0f);
    Screen::SetDpi(96);
    EXPECT_FLOAT_EQ(s.gizmo->HandlePixels(), 90.0f);
}

TEST(GizmoDraw, IsDrawnOverAnObjectInFrontOfIt) {
    GizmoScene s(true);
    // Without a context the renderer is null, and everything below needs it.
    if (!s.context) GTEST_SKIP() << "no headless GL";
    // A wall between the camera and the handle.
    SceneObject& wall = Primitives::CreateCube(*s.engine, "Wall");
    // The wall stands at z = -1.5, between the camera at -4 and the handle at 0, and hides the
    // handle from view.
    wall.GetTransform().SetPosition({0, 0, -1.5f});
    wall.GetTransform().SetLocalScale({3, 3, 0.1f});
    wall.GetComponent<MeshRenderer>()->GetMaterial()->setColor({0.9f, 0.9f, 0.9f, 1});
    s.Frames(1);
    // Taken with nothing selected, as the picture to compare the others with.
    auto before = s.renderer->ReadScreen();
    s.gizmo->Select(s.handle);
    s.Frames(2);
    auto after = s.renderer->ReadScreen();
    const float size = s.gizmo->WorldSize();
    Vector2 shaft = s.Screen({size * 0.5f, 0, 0});
    Color32 was = before->GetPixel(int(shaft.x), int(shaft.y));
    Color32 now = after->GetPixel(int(shaft.x), int(shaft.y));
    EXPECT_LT(std::abs(was.r - was.g), 8) << "the wall is grey there";
    // The channels are compared with each other and not with a fixed colour, so the exact shade
    // does not matter.
    EXPECT_GT(now.r, now.g + 60) << "the x axis is red over the wall";
    Vector2 up = s.Screen({0, size * 0.5f, 0});
    Color32 y = after->GetPixel(int(up.x), int(up.y));
    EXPECT_GT(y.g, y.r + 40) << "the y axis is green";
    // Nothing selected: the wall again.
    s.gizmo->ClearSelection();
    s.Frames(2);
    Color32 cleared = s.renderer->ReadScreen()->GetPixel(int(shaft.x), int(shaft.y));
    EXPECT_NEAR(cleared.r, was.r, 3);
    // Runs only when the variable is set. It saves pictures of both gizmo types for a person to
    // look at and checks nothing.
    if (const char* dir = std::getenv("TRALVO_PICTURES")) {
        s.gizmo->Select(s.handle);
        s.Frames(2);
        s.renderer->SaveScreenshot(std::string(dir) + "/gizmo-translate.png");
        s.gizmo->SetActiveType(GizmoType::Rotate);
        s.Frames(2);
        s.renderer->SaveScreenshot(std::string(dir) + "/gizmo-rotate.png");
    }
}

}  // namespace
