/*
 * Tests how touch gestures travel through InputHandler to an object in the scene, to global
 * listeners, or to neither. Simulated touches go into s.rec, frames let them turn into gestures,
 * and the handler picks the receiver from the hit, the object's flags and the UI. The object and
 * the listeners write into one shared log, so comparing the whole log checks receiver, order,
 * button and hit together. Later tests check the held drag target, cancelling, button mapping,
 * event constructors and the redirector.
 */
#include "input/InputHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "InputTestScene.h"
#include "platform/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

using namespace ArvoTools::Input;
using ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;
using Platform::Vector2;
using Platform::Vector3;

namespace {

// An empty hit has a null transform, which becomes "none" in the expected lines.
std::string Name(const HitInfo& h) { return h.transform ? h.transform->Object().Name() : "none"; }
const char* Btn(InputButton b) {
    switch (b) {
        case InputButton::PRIMARY: return "PRIMARY";
        case InputButton::SECONDARY: return "SECONDARY";
        case InputButton::TERTIARY: return "TERTIARY";
        default: return "UNKNOWN";
    }
}

// A product-like object that takes every kind of input and writes what it gets.
class Takes : public Platform::Component, public IInteractable, public ITappable, public ILongPressable,
              public IDraggable, public IZoomable {
public:
    // Must be set before the first event arrives, because Write dereferences it.
    std::vector<std::string>* log = nullptr;
    // All abilities start switched on, so a test turns off just the one whose effect it wants to
    // see.
    bool interactable = true, tappable = true, longPressable = true, draggable = true, zoomable = true;
    std::vector<Vector2> dragDeltas;
    std::vector<float> zoomDeltas;

    bool IsInteractable() const override { return interactable; }
    void SetIsInteractable(bool v) override { interactable = v; }
    bool IsTappable() const override { return tappable; }
    void SetIsTappable(bool v) override { tappable = v; }
    bool IsLongPressable() const override { return longPressable; }
    void SetIsLongPressable(bool v) override { longPressable = v; }
    bool IsDraggable() const override { return draggable; }
    void SetIsDraggable(bool v) override { draggable = v; }
    bool IsZoomable() const override { return zoomable; }
    void SetIsZoomable(bool v) override { zoomable = v; }

    void Tapped(TappedEventArgs& a) override { Write("Tapped", a); }
    void LongPressed(LongPressEventArgs& a) override { Write("LongPressed", a); }
    // The start carries a delta too, so dragDeltas[0] belongs to DragStarted and the Dragged
    // deltas follow it. The zoom list is filled the same way.
    void DragStarted(DragStartedEventArgs& a) override { Write("DragStarted", a); dragDeltas.push_back(a.DeltaPosition); }
    void Dragged(DraggedEventArgs& a) override { Write("Dragged", a); dragDeltas.push_back(a.DeltaPosition); }
    void DragCompleted(DragCompletedEventArgs& a) override { Write("DragCompleted", a); }
    void ZoomStarted(ZoomStartedEventArgs& a) override { Write("ZoomStarted", a); zoomDeltas.push_back(a.ZoomDelta); }
    void Zoomed(ZoomedEventArgs& a) override { Write("Zoomed", a); zoomDeltas.push_back(a.ZoomDelta); }
    void ZoomCompleted(ZoomCompletedEventArgs& a) override { Write("ZoomCompleted", a); }

private:
    // The line begins with the receiving object's name, while hit= names the object the ray met.
    // The two differ when a redirector passes the event on.
    void Write(const std::string& what, InputEventArgs& a) {
        log->push_back(Object().Name() + "." + what + " " + Btn(a.Button) + " hit=" + Name(a.HitInfo));
    }
};

// Fixture with one cabinet that takes all input and a listener for six global event types. The
// members are destroyed in reverse order: first the subscriptions, whose callbacks capture this,
// then the scene with its components, and last the log they write to. The raw pointers refer to
// objects created in the scene.
class Handler : public ::testing::Test {
protected:
    std::vector<std::string> log;
    InputTest::Scene s;
    InputHandler* handler = nullptr;
    Platform::SceneObject* cabinet = nullptr;
    Takes* takes = nullptr;
    std::vector<Subscription> subs;

    void SetUp() override {
        Platform::SceneObject& h = s.engine.CreateObject("InputHandler");
        handler = &h.AddComponent<InputHandler>();
        cabinet = &s.Box("cabinet", {0, 0.5f, 0});
        takes = &cabinet->AddComponent<Takes>();
        takes->log = &log;
        // Global zoom starts, zoom ends and rotations have no listener here, so they would leave
        // no line in the log.
        Global<TappedEventArgs>("tap");
        Global<LongPressEventArgs>("long");
        Global<DragStartedEventArgs>("dragStart");
        Global<DraggedEventArgs>("dragged");
        Global<DragCompletedEventArgs>("dragEnd");
        Global<ZoomedEventArgs>("zoomed");
        s.Frames(1);
    }
    // Subscribes to one event type and logs its HasConsumer flag, which tells whether an object
    // took the event before the listeners saw it.
    template <class E>
    void Global(const std::string& name) {
        subs.push_back(Subscription::To<E>(std::function<void(E&)>([this, name](E& e) {
            log.push_back("global " + name + " " + Btn(e.Button) + " consumer=" + (e.HasConsumer ? "1" : "0") +
                          " hit=" + Name(e.HitInfo));
        })));
    }
    // Both helpers project fixed world points, so OnCabinet still gives the original spot after a
    // test has moved the cabinet.
    Vector2 OnCabinet() const { return s.ScreenOf({0, 0.5f, 0}); }
    Vector2 OnFloor() const { return s.ScreenOf({2, 0, 1}); }
    // An image of the UI whose centre covers the cabinet; returns that centre.
    Vector2 ButtonOverCabinet() {
        Platform::SceneObject& canvas = s.engine.CreateObject("Canvas");
        canvas.AddComponent<Platform::UI::Canvas>();
        Platform::SceneObject& b = s.engine.CreateObject("Button", &canvas.GetTransform());
        auto& rt = b.AddComponent<Platform::UI::RectTransform>();
        rt.SetAnchor({0.5f, 0.5f});  // the middle of the screen: straight ahead of the camera
        rt.anchoredPosition = {0, 0};
        rt.sizeDelta = {100, 100};
        b.AddComponent<Platform::UI::Image>();
        Platform::Rect r = rt.ScreenRect();
        Vector2 c = r.Center();
        // Moves the cabinet to depth 4 on the camera ray through the button's centre, so a ray
        // cast there would hit it if the UI did not come first.
        cabinet->GetTransform().SetPosition(s.camera->ScreenToWorldPoint({c.x, c.y, 4.0f}));
        return c;
    }
};

// --- One-off gestures ---

TEST_F(Handler, TapOnATappableProductReachesItFirstThenTheGlobalTapAsConsumed) {
    s.rec.Injector().Tap(OnCabinet());
    s.RunInjected();
    // Comparing the whole vector also fixes the order and the count: the product gets the tap
    // first, then the listeners get it once, marked as consumed.
    EXPECT_EQ(log, (std::vector<std::string>{"cabinet.Tapped PRIMARY hit=cabinet",
                                             "global tap PRIMARY consumer=1 hit=cabinet"}));
}

TEST_F(Handler, TapThatNoObjectTakesIsRaisedUnconsumedWithItsHit) {
    struct Case {
        const char* name;
        bool tappable, interactable;
        bool onCabinet;
        std::string expected;
    } cases[] = {
        {"not tappable", false, true, true, "global tap PRIMARY consumer=0 hit=cabinet"},
        {"not interactable", true, false, true, "global tap PRIMARY consumer=0 hit=cabinet"},
        {"empty floor", true, true, false, "global tap PRIMARY consumer=0 hit=floor"},
    };
    for (const Case& c : cases) {
        log.clear();
        // Both flags are written in every case, so nothing carries over from the case before.
        takes->tappable = c.tappable;
        takes->interactable = c.interactable;
        s.rec.Injector().Tap(c.onCabinet ? OnCabinet() : OnFloor());
        s.RunInjected();
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.name;
    }
}

TEST_F(Handler, TapIntoTheSkyHasAnEmptyHit) {
    // The screen is 600 pixels high with y growing upwards, so y = 590 lies near the top edge,
    // above the floor.
    s.rec.Injector().Tap({400, 590});
    s.RunInjected();
    EXPECT_EQ(log, std::vector<std::string>{"global tap PRIMARY consumer=0 hit=none"});
}

TEST_F(Handler, TapOnAButtonReachesNeitherTheProductNorTheListeners) {
    Vector2 button = ButtonOverCabinet();
    s.Frames(1);
    // These checks make the empty log below meaningful: without the UI in front, or without the
    // cabinet behind it, silence would prove nothing.
    ASSERT_TRUE(InputHandler::IsOverUI(button));
    Platform::RaycastHit hit;
    ASSERT_TRUE(Platform::Physics::Raycast(s.camera->ScreenPointToRay(button), hit));
    ASSERT_EQ(Name(hit), "cabinet");  // the product really is under the button
    s.rec.Injector().Tap(button);
    s.rec.Injector().LongPress(button);
    s.rec.Injector().Drag(button, button + Vector2(20, 0), 5);  // stays on the button
    s.RunInjected();
    EXPECT_EQ(log, std::vector<std::string>{});
}

TEST_F(Handler, ARedirectorOnTheModelPassesTheTapToItsTarget) {
    // With the cabinet's own collider off, the ray can only meet the model. The expected lines
    // then show the cabinet receiving the tap while the hit still names the model.
    cabinet->GetComponent<Platform::BoxCollider>()->SetEnabled(false);
    Platform::SceneObject& model = s.Box("model", {0, 0.5f, 0}, 0.8f, &cabinet->GetTransform());
    model.AddComponent<InputRedirector>().SetTarget(takes);
    s.rec.Injector().Tap(OnCabinet());
    s.RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"cabinet.Tapped PRIMARY hit=model",
                                             "global tap PRIMARY consumer=1 hit=model"}));
}

// Unlike a tap, which listeners also get after an object has consumed it, a long press goes either
// to the object or to the listeners.
TEST_F(Handler, LongPressConsumedRaisesNothingGlobalUnconsumedDoes) {
    s.rec.Injector().LongPress(OnCabinet());
    s.RunInjected();
    EXPECT_EQ(log, std::vector<std::string>{"cabinet.LongPressed PRIMARY hit=cabinet"});
    log.clear();
    takes->longPressable = false;
    s.rec.Injector().LongPress(OnCabinet());
    s.RunInjected();
    EXPECT_EQ(log, std::vector<std::string>{"global long PRIMARY consumer=0 hit=cabinet"});
}

// --- Drags ---

TEST_F(Handler, DragOnEmptyFloorGoesToTheListenersWithEmptyUpdateHits) {
    // The 200 pixels are split into four moves of 50. The first passes the movement threshold and
    // becomes the start, the other three become updates, and the release adds the end: five lines.
    s.rec.Injector().Drag(OnFloor(), OnFloor() + Vector2(-200, 0), 4);
    s.RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "global dragStart PRIMARY consumer=0 hit=floor",
                       "global dragged PRIMARY consumer=0 hit=none",
                       "global dragged PRIMARY consumer=0 hit=none",
                       "global dragged PRIMARY consumer=0 hit=none",
                       "global dragEnd UNKNOWN consumer=0 hit=none",  // the finger is already up
                   }));
    EXPECT_FALSE(handler->HasInteractionTarget());
}

TEST_F(Handler, DragThatStartsOnAProductStaysWithItAlsoOverTheUI) {
    Vector2 button = ButtonOverCabinet();
    // Start beside the button, on the cabinet's right part, and drag over the button, then up
    // into the empty sky.
    Vector2 start = s.ScreenOf(s.camera->ScreenToWorldPoint({button.x, button.y, 4.0f}) + Vector3(0.4f, 0, 0));
    ASSERT_FALSE(InputHandler::IsOverUI(start));
    // A frame follows each touch change so that the handler sees press, start, two updates and
    // release as separate steps.
    s.rec.TouchDown(1, start);
    s.Frames(1);
    s.rec.TouchMove(1, start + Vector2(25, -10));  // past the threshold: the start reports this
    s.Frames(1);
    s.rec.TouchMove(1, button);
    s.Frames(1);
    s.rec.TouchMove(1, {button.x, 599});
    s.Frames(1);
    s.rec.TouchUp(1, {button.x, 599});
    s.Frames(1);
    // Once the drag has begun, neither the UI nor an empty hit takes it away from the cabinet. The
    // end still reports PRIMARY here, whereas the end of a global drag reports UNKNOWN.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "cabinet.DragStarted PRIMARY hit=none",  // candidate from the press: no hit
                       "cabinet.Dragged PRIMARY hit=cabinet",
                       "cabinet.Dragged PRIMARY hit=none",
                       "cabinet.DragCompleted PRIMARY hit=none",
                   }));
    ASSERT_FALSE(takes->dragDeltas.empty());
    // Deltas arrive as a tenth of the pixel movement: (25, -10) becomes (2.5, -1).
    EXPECT_FLOAT_EQ(takes->dragDeltas[0].x, 2.5f);
    EXPECT_FLOAT_EQ(takes->dragDeltas[0].y, -1.0f);
    EXPECT_FALSE(handler->HasInteractionTarget());
}

TEST_F(Handler, AGlobalDragEndsForItsListenersWhereverTheFingerIs) {
    Vector2 button = ButtonOverCabinet();
    // The cabinet must leave its place behind the button and the floor point, since a product
    // under the press would take the drag and the listeners would hear nothing.
    cabinet->GetTransform().SetPosition({0, -10, 0});  // out of the way: the drag starts on the floor
    const Vector2 floor = OnFloor();
    ASSERT_FALSE(InputHandler::IsOverUI(floor));
    ASSERT_TRUE(InputHandler::IsOverUI(button));
    struct Case {
        const char* what;
        bool startOverTheUI;
        bool cancel;
        std::vector<std::string> expected;
    } cases[] = {
        {"released over the UI", false, false,
         {"global dragStart PRIMARY consumer=0 hit=floor", "global dragged PRIMARY consumer=0 hit=none",
          "global dragEnd UNKNOWN consumer=0 hit=none"}},
        {"cancelled over the UI", false, true,
         {"global dragStart PRIMARY consumer=0 hit=floor", "global dragged PRIMARY consumer=0 hit=none",
          "global dragEnd UNKNOWN consumer=0 hit=none"}},  // the pointers are gone
        // Begun over the UI: kept from the listeners, to its end.
        {"begun over the UI", true, false, {}},
        {"begun over the UI and cancelled", true, true, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        // Begun over the UI: the start is reported past the movement threshold, still on the button.
        const Vector2 from = c.startOverTheUI ? button - Vector2(12, 0) : floor;
        // For the UI cases the finger goes from 12 pixels left of the centre to 13 pixels right of
        // it, so press and start are both on the 100 pixel wide button. For the floor cases the
        // same 25 pixels start the drag before it moves onto the button.
        s.rec.TouchDown(1, from);
        s.Frames(1);
        s.rec.TouchMove(1, from + Vector2(25, 0));
        s.Frames(1);
        s.rec.TouchMove(1, button);
        s.Frames(1);
        // A cancel must look like a release to the listeners: a drag they saw begin also gets its
        // dragEnd.
        if (c.cancel) s.rec.Reset();
        else s.rec.TouchUp(1, button);
        s.Frames(2);
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_FALSE(handler->HasInteractionTarget()) << c.what;
    }
}

TEST_F(Handler, TwoFingerDragIsSecondary) {
    s.rec.Injector().Drag(OnFloor(), OnFloor() + Vector2(0, 100), 3, 2);
    s.RunInjected();
    // Calling front() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "global dragStart SECONDARY consumer=0 hit=floor");
}

TEST_F(Handler, ASecondStartWhileATargetIsHeldIsDroppedAndACancelFreesIt) {
    Platform::ScopedLogCapture capture;
    s.rec.TouchDown(1, OnCabinet());
    s.Frames(1);
    s.rec.TouchMove(1, OnCabinet() + Vector2(30, 0));
    s.Frames(1);
    // The drag must already be held by the cabinet, otherwise the start sent by hand below would
    // simply be accepted.
    ASSERT_EQ(handler->DragTarget(), takes);
    Platform::SceneObject& other = s.Box("other", {2, 0.5f, 1});
    Takes& otherTakes = other.AddComponent<Takes>();
    otherTakes.log = &log;
    // Calls the handler directly, bypassing the touches, because a second start has to arrive
    // while the first drag is still running.
    handler->HandleInputEvent(DragStartedEventArgs({0, 0}, InputButton::PRIMARY, {}), s.rec.Translate());
    EXPECT_EQ(capture.Count("trying to start a new drag action without completing old one."), 1u);
    EXPECT_EQ(handler->DragTarget(), takes);
    EXPECT_EQ(handler->DragButton(), InputButton::PRIMARY);
    log.clear();
    // No frame runs between the reset and the checks, so the cancel has to free target, candidate
    // and button at once. The empty log shows that the held object gets no DragCompleted for it,
    // unlike the listeners of a cancelled global drag.
    s.rec.Reset();  // cancels the running translate
    EXPECT_EQ(handler->DragTarget(), nullptr);
    EXPECT_EQ(handler->Candidate(), nullptr);
    EXPECT_EQ(handler->DragButton(), InputButton::UNKNOWN);
    EXPECT_TRUE(log.empty());
}

TEST_F(Handler, ACancelledGestureLeavesNoCandidateForTheNext) {
    takes->draggable = false;  // pressed on, but it does not take drags: the start goes global
    s.rec.TouchDown(1, OnCabinet());
    s.Frames(1);
    s.rec.TouchMove(1, OnCabinet() + Vector2(30, 0));
    s.Frames(1);
    // The press alone makes the cabinet the candidate, even though it refuses the drag. This is
    // the state that must not outlive the gesture.
    ASSERT_EQ(handler->Candidate(), takes);
    // Three more touches join finger 1, which makes four and breaks off the running gesture.
    for (int id = 2; id <= 4; ++id) s.rec.TouchDown(id, {700.0f + id, 100});  // too many fingers
    s.Frames(1);
    for (int id = 1; id <= 4; ++id) s.rec.TouchUp(id, {700, 100});
    s.Frames(1);
    // Draggable again, so a leftover candidate would now take the drag and the first line would be
    // cabinet.DragStarted instead of the global start from the floor.
    takes->draggable = true;
    log.clear();
    s.rec.Injector().Drag(OnFloor(), OnFloor() + Vector2(100, 0), 4);
    s.RunInjected();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "global dragStart PRIMARY consumer=0 hit=floor");
}

TEST_F(Handler, PinchOnAZoomableProductSendsScaleMinusOne) {
    Vector2 c = OnCabinet();
    s.rec.TouchDown(1, c - Vector2(20, 0));
    s.rec.TouchDown(2, c + Vector2(20, 0));
    s.Frames(1);
    // Both fingers move before the next frame, so the distance changes in one step and the
    // midpoint stays on the cabinet.
    s.rec.TouchMove(1, c - Vector2(30, 0));  // 40 -> 60: past the pinch threshold
    s.rec.TouchMove(2, c + Vector2(30, 0));
    s.Frames(1);
    s.rec.TouchMove(1, c - Vector2(33, 0));  // 60 -> 66: factor 1.1
    s.rec.TouchMove(2, c + Vector2(33, 0));
    s.Frames(1);
    s.rec.TouchUp(1, c);
    s.rec.TouchUp(2, c);
    s.Frames(1);
    // Each delta is the ratio to the previous distance minus one: 60 / 40 - 1 = 0.5 for the start,
    // then 66 / 60 - 1 = 0.1 for the update. Lifting both fingers at the centre adds no third
    // delta.
    ASSERT_EQ(takes->zoomDeltas.size(), 2u);
    EXPECT_NEAR(takes->zoomDeltas[0], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(takes->zoomDeltas[1], 1.1f - 1.0f);
    EXPECT_EQ(log.back(), "cabinet.ZoomCompleted PRIMARY hit=cabinet");
    EXPECT_EQ(std::count(log.begin(), log.end(), "global zoomed PRIMARY consumer=0 hit=none"), 0);
}

// --- Buttons, events and the redirector ---

TEST(InputButtons, OnlyExactStatesMap) {
    using namespace Platform::PointerButtons;
    struct Case {
        uint32_t state;
        InputButton expected;
    } cases[] = {
        {FirstPressed, InputButton::PRIMARY},   {FirstDown, InputButton::PRIMARY},
        {FirstUp, InputButton::PRIMARY},        {SecondPressed, InputButton::SECONDARY},
        {SecondDown, InputButton::SECONDARY},   {SecondUp, InputButton::SECONDARY},
        {ThirdPressed, InputButton::TERTIARY},  {ThirdDown, InputButton::TERTIARY},
        {ThirdUp, InputButton::TERTIARY},       {FirstPressed | FirstDown, InputButton::UNKNOWN},
        {FirstPressed | SecondPressed, InputButton::UNKNOWN}, {0, InputButton::UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(InputHandler::ButtonFromState(c.state), c.expected) << c.state;
}

TEST(InputEvents, ConstructorsScaleDragsAndShiftZooms) {
    DraggedEventArgs drag({25, -10}, InputButton::PRIMARY, {});
    // The constructors convert the raw gesture values: drags are scaled by 0.1, zoom factors lose
    // 1 so that no change is 0, and rotations pass through as given.
    EXPECT_EQ(drag.DeltaPosition, Vector2(2.5f, -1.0f));
    ZoomedEventArgs zoom(1.1f, InputButton::PRIMARY, {});
    // The expected value repeats the float subtraction, because 1.1f - 1.0f is not exactly equal
    // to 0.1f.
    EXPECT_EQ(zoom.ZoomDelta, 1.1f - 1.0f);
    RotatedEventArgs twist(12.5f, InputButton::PRIMARY, {});
    EXPECT_EQ(twist.DeltaRotation, 12.5f);
    EXPECT_FALSE(drag.HasConsumer);
}

TEST_F(Handler, AnEventOfAnUnknownClassIsLogged) {
    Platform::ScopedLogCapture capture;
    // An instance of the base class matches none of the concrete event types, so the handler logs
    // its type name and raises nothing.
    InputEventArgs plain(InputButton::PRIMARY, {});
    handler->HandleInputEvent(plain, s.rec.Tap());
    EXPECT_TRUE(capture.Contains("ArvoTools.Input.InputHandler: Unknown type of InputEvent (ArvoTools::Input::InputEventArgs)"));
    EXPECT_TRUE(log.empty());
}

TEST_F(Handler, TheRedirectorStaysInteractable) {
    Platform::ScopedLogCapture capture;
    // SetUp added the Takes component first, so the redirector comes second on the cabinet. The
    // lookup at the end depends on that order.
    auto& r = cabinet->AddComponent<InputRedirector>();
    r.SetIsInteractable(false);
    EXPECT_TRUE(r.IsInteractable());
    EXPECT_TRUE(capture.Contains("[InputRedirector] Can't change interactability."));
    // The interactable of an object is its first: here the product itself, not the redirector.
    EXPECT_EQ(InputHandler::GetInteractableComponent(&cabinet->GetTransform()), takes);
}

TEST_F(Handler, IsOverUIIsFalseOutsideTheScreen) {
    ButtonOverCabinet();
    // The screen is 800 by 600. Each point leaves it by one pixel on a single side, so all four
    // bounds are tested separately.
    for (Vector2 p : {Vector2(-1, 10), Vector2(10, -1), Vector2(801, 10), Vector2(10, 601)})
        EXPECT_FALSE(InputHandler::IsOverUI(p)) << p.x << "," << p.y;
}

TEST_F(Handler, DisabledHandlerSendsNothing) {
    handler->SetEnabled(false);
    s.rec.Injector().Tap(OnCabinet());
    s.RunInjected();
    EXPECT_TRUE(log.empty());
    handler->SetEnabled(true);
    s.rec.Injector().Tap(OnCabinet());
    s.RunInjected();
    // Exactly two lines, the product's and the global one, show that the tap made while the
    // handler was disabled is not delivered afterwards.
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
