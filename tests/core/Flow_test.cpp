/*
 * Drives a FlowController frame by frame with a manual clock and checks which scene objects it
 * creates, keeps and destroys as global events move it between states. Templates registered once
 * per process build screens that append to a shared call log, which tests compare with the
 * expected sequence. A typical test loads a library from JSON, runs a frame to start the
 * controller, then raises events and runs further frames. The last tests need no engine and check
 * library loading and rule names.
 */
#include "core/Flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Events.h"
#include "platform/Log.h"
#include "platform/Templates.h"

using namespace ArvoTools::Flow;
using ArvoTools::GlobalEvents::GlobalEventsManager;

namespace {
// Calls in the order they happen. SetUp empties the log, and some tests clear it again to see one
// transition alone.
std::vector<std::string> g_calls;

class GoEvent : public ArvoTools::GlobalEvents::GlobalEvent {};
class BackEvent : public ArvoTools::GlobalEvents::GlobalEvent {};

// A screen that records what the flow tells it and keeps itself alive on deactivation when asked.
class Screen : public Platform::Component {
public:
    std::string name;
    bool keepOnDeactivation = false;
    std::vector<Platform::Connection> connections;
    // Runs after the template function has returned, so name and keepOnDeactivation, assigned
    // there after AddComponent, are already set.
    void Start() override {
        g_calls.push_back(name + ".start");
        auto* fsc = Object().GetComponent<FlowStateComponent>();
        if (!fsc) return;
        if (keepOnDeactivation) fsc->SetDestroyOnDeactivation(false);
        connections.push_back(fsc->OnActivation.Add([this](const std::string& s) { g_calls.push_back(name + ".activation(" + s + ")"); }));
        connections.push_back(fsc->OnDeactivation.Add([this] { g_calls.push_back(name + ".deactivation"); }));
    }
    void OnDestroy() override { g_calls.push_back(name + ".destroy"); }
};

// Raises GoEvent from its own start-up, i.e. during the state's first frame.
class EagerRaiser : public Platform::Component {
public:
    void Start() override { GlobalEventsManager::Raise(GoEvent{}); }
};

// Fills the process-wide registries a single time, so SetUp and tests without a fixture can both
// call it. JSON rules refer to events by the names registered here.
void RegisterFixtures() {
    static bool done = false;
    if (done) return;
    done = true;
    ArvoTools::GlobalEvents::RegisterApplicationEvents();
    Platform::ClassRegistry::Instance().Register<GoEvent, void>("Tests.GoEvent", "ArvoTools.GlobalEvents.GlobalEvent");
    Platform::ClassRegistry::Instance().Register<BackEvent, void>("Tests.BackEvent",
                                                                  "ArvoTools.GlobalEvents.GlobalEvent");
    // Captures by value because the builder runs after this function has returned, when references
    // to the arguments would dangle.
    auto screen = [](const std::string& name, bool keep) {
        return [name, keep](Platform::SceneObject& o) {
            o.AddComponent<FlowStateComponent>();
            auto& s = o.AddComponent<Screen>();
            s.name = name;
            s.keepOnDeactivation = keep;
        };
    };
    auto& t = Platform::Templates::Instance();
    t.Register("Menu", screen("menu", false));
    t.Register("Room", screen("room", false));
    t.Register("Panel", screen("panel", true));
    t.Register("Hidden", screen("hidden", false), /*active=*/false);
    t.Register("Eager", [](Platform::SceneObject& o) { o.AddComponent<EagerRaiser>(); });
    // A template that brings no flow component of its own.
    t.Register("Bare", [](Platform::SceneObject& o) { o.SetTag("bare"); });
}

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFixtures();
        g_calls.clear();
    }
    // Sets the library and initial state before any frame runs, because the controller starts in
    // the next one. A load failure is recorded with its error text and leaves initialState empty
    // rather than dereferencing null.
    FlowController& MakeController(const std::string& json) {
        std::string error;
        library = FlowLibrary::FromJson(json, "test.json", error);
        EXPECT_TRUE(library) << error;
        auto& c = engine.CreateObject("FlowController").AddComponent<FlowController>();
        c.library = library;
        c.initialState = library ? library->InitialState() : "";
        return c;
    }
    void Frame() {
        clock.Advance(1.0 / 60);
        engine.RunFrame();
    }
    // Must be declared before engine, which is constructed from it; members are built in
    // declaration order and destroyed in reverse.
    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    std::shared_ptr<FlowLibrary> library;
};

// Menu is in both states, Panel only in A and Room only in B, so one switch shows a shared, a
// dropped and a new object. GoEvent leads from A to B and BackEvent back again.
const char* kTwoStates = R"({
  "initialState": "A",
  "states": [
    {"name": "A", "templates": ["Menu", "Panel"], "rules": [{"event": "Tests.GoEvent", "target": "B"}]},
    {"name": "B", "templates": ["Menu", "Room"], "rules": [{"event": "Tests.BackEvent", "target": "A"}]}
  ]})";
}  // namespace

TEST_F(FlowTest, StartAnnouncesTheInitialStateBeforeItsObjectsExist) {
    std::vector<std::string> order;
    auto started = ArvoTools::GlobalEvents::Subscription::To<ArvoTools::GlobalEvents::AppStartedEvent>(
        [&](auto&) { order.push_back("AppStarted"); });
    auto changed = ArvoTools::GlobalEvents::Subscription::To<ArvoTools::GlobalEvents::FlowStateChangedEvent>(
        [&](ArvoTools::GlobalEvents::FlowStateChangedEvent& e) {
            order.push_back("changed(" + e.FlowState + ") objects=" +
                            std::to_string(engine.FindObjectsOfType<Screen>().size()));
        });
    auto& c = MakeController(kTwoStates);
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"AppStarted", "changed(A) objects=0"}));
    EXPECT_EQ(c.CurrentStateName(), "A");
    EXPECT_EQ(c.Object().Name(), "FlowController [A]");
    // Both objects start before either is activated, and activations follow template order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"menu.start", "panel.start", "menu.activation(A)",
                                                 "panel.activation(A)"}));
}

TEST_F(FlowTest, OverlappingTemplatesKeepTheSharedObject) {
    auto& c = MakeController(kTwoStates);
    Frame();
    Platform::SceneObject* menuBefore = engine.FindObjectOfType<Screen>() ? &engine.FindObjectOfType<Screen>()->Object() : nullptr;
    // Only the switch to B is compared below; the menu's absence there shows it was neither
    // restarted nor activated again.
    g_calls.clear();
    GlobalEventsManager::Raise(GoEvent{});
    Frame();
    EXPECT_EQ(c.CurrentStateName(), "B");
    // The panel keeps itself and hears about it at the end of the frame; the menu stays; the room is new.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"room.start", "panel.deactivation", "room.activation(B)"}));
    ASSERT_NE(menuBefore, nullptr);
    EXPECT_FALSE(menuBefore->IsDestroyed());
    g_calls.clear();
    // Going back destroys the room without a deactivation call first, unlike the panel, which had
    // turned off destruction on deactivation.
    GlobalEventsManager::Raise(BackEvent{});
    Frame();
    EXPECT_EQ(c.CurrentStateName(), "A");
    // A second panel: the kept one is no longer the controller's (it decides its own fate).
    EXPECT_EQ(g_calls, (std::vector<std::string>{"panel.start", "panel.activation(A)", "room.destroy"}));
}

// Events with no armed rule are dropped, not queued: the GoEvent raised before the first frame has
// no effect once A is entered, and BackEvent belongs to B's rule.
TEST_F(FlowTest, RuleIsArmedOnlyWhileItsStateIsCurrent) {
    auto& c = MakeController(kTwoStates);
    GlobalEventsManager::Raise(GoEvent{});  // before start: nobody listens yet
    Frame();
    EXPECT_EQ(c.CurrentStateName(), "A");
    GlobalEventsManager::Raise(BackEvent{});  // B's rule, not armed in A
    Frame();
    EXPECT_EQ(c.CurrentStateName(), "A");
}

TEST_F(FlowTest, EventRaisedDuringActivationSwitchesRightAway) {
    auto& c = MakeController(R"({"initialState": "A", "states": [
        {"name": "A", "templates": [], "rules": [{"event": "Tests.BackEvent", "target": "B"}]},
        {"name": "B", "templates": ["Eager"], "rules": [{"event": "Tests.GoEvent", "target": "C"}]},
        {"name": "C", "templates": ["Menu"], "rules": []}]})");
    Frame();
    std::vector<std::string> states;
    // Subscribed after A has been entered, so the list begins with B. BackEvent leads to B, where
    // EagerRaiser raises GoEvent from Start; B's rule is armed by then, and the second frame ends
    // in C.
    auto sub = ArvoTools::GlobalEvents::Subscription::To<ArvoTools::GlobalEvents::FlowStateChangedEvent>(
        [&](ArvoTools::GlobalEvents::FlowStateChangedEvent& e) { states.push_back(e.FlowState); });
    GlobalEventsManager::Raise(BackEvent{});
    Frame();  // enters B; its object starts and raises
    Frame();  // B's armed rule takes it on
    EXPECT_EQ(states, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(c.CurrentStateName(), "C");
}

TEST_F(FlowTest, InactiveTemplateGetsNoActivationAndBareTemplatesGetAComponent) {
    MakeController(R"({"initialState": "A", "states": [
        {"name": "A", "templates": ["Hidden", "Bare"], "rules": []}]})");
    Frame();
    // A second frame gives a late activation the chance to show up. The log stays empty because
    // the hidden screen never starts and the bare object has no Screen.
    Frame();
    EXPECT_TRUE(g_calls.empty());
    Platform::SceneObject* bare = nullptr;
    for (auto* o : engine.Objects())
        if (o->Tag() == "bare") bare = o;
    ASSERT_NE(bare, nullptr);
    auto* fsc = bare->GetComponent<FlowStateComponent>();
    ASSERT_NE(fsc, nullptr);
    EXPECT_TRUE(fsc->DestroyOnDeactivation());
    EXPECT_EQ(fsc->TemplateId(), Platform::Templates::Instance().Find("Bare")->id);
}

// A screen that asks the controller for a state by name from its own update.
class StateAsker : public Platform::Component {
public:
    FlowController* controller = nullptr;
    std::string target;
    int updates = 0;
    void Update() override {
        ++updates;
        // exchange empties target before the call, so the request is made once even if
        // ActivateState fails; controller must be set before target is.
        if (!target.empty()) controller->ActivateState(std::exchange(target, std::string()));
    }
};

TEST_F(FlowTest, ActivatingAMissingStateFailsWithTheControllersNameForEveryCaller) {
    auto& c = MakeController(kTwoStates);
    Frame();
    {
        Platform::ScopedLogCapture log;
        // The checks follow with no frame between, so the failure is recorded during the call
        // itself. The object was renamed to FlowController [A] on entering A, hence the nested
        // brackets in the message.
        c.ActivateState("Nowhere");  // from outside the frame
        EXPECT_TRUE(log.Contains("FlowController [FlowController [A]] cannot activate invalid state!"));
    }
    EXPECT_TRUE(c.Failed());
    EXPECT_EQ(c.CurrentStateName(), "A");
    EXPECT_EQ(c.FailureMessage(), "FlowController [FlowController [A]] cannot activate invalid state!");
}

TEST_F(FlowTest, AnotherComponentAskingForAMissingStateDoesNotEndTheFrame) {
    auto& c = MakeController(kTwoStates);
    Frame();
    auto& asker = engine.CreateObject("Asker").AddComponent<StateAsker>();
    asker.controller = &c;
    asker.target = "Nowhere";
    Platform::ScopedLogCapture log;
    Frame();
    Frame();
    // Two updates show that the failed request did not stop the asker.
    EXPECT_EQ(asker.updates, 2);
    EXPECT_TRUE(c.Failed());
    EXPECT_EQ(log.Count("cannot activate invalid state!"), 1u);
    EXPECT_EQ(c.CurrentStateName(), "A");
}

TEST_F(FlowTest, ObjectRetiredInTheFrameItWasCreatedGetsNoActivation) {
    auto& c = MakeController(kTwoStates);
    Frame();
    g_calls.clear();
    c.ActivateState("B");  // creates the room
    c.ActivateState("A");  // and retires it before the frame ends
    Frame();
    // The second frame would also catch a late activation. The loop searches for the room's
    // entries because the menu and panel may log calls too.
    Frame();
    for (const std::string& call : g_calls) EXPECT_EQ(call.find("room.activation"), std::string::npos) << call;
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "room.destroy"), g_calls.end());
    EXPECT_EQ(c.CurrentStateName(), "A");
}

TEST_F(FlowTest, StartWithoutInitialStateFailsAndAsksToQuit) {
    Platform::ScopedLogCapture log;
    // Built without MakeController, so it has no library or initial state. No state is entered, so
    // the name gains no suffix in the message.
    auto& c = engine.CreateObject("FlowController").AddComponent<FlowController>();
    Frame();
    EXPECT_TRUE(c.Failed());
    EXPECT_TRUE(log.Contains("FlowController [FlowController] no initial state!"));
    EXPECT_TRUE(engine.QuitRequested());
    EXPECT_EQ(engine.ExitCode(), 1);
}

TEST_F(FlowTest, DestroyedControllerDisarmsItsRulesAndSaysGoodbye) {
    auto& c = MakeController(kTwoStates);
    Frame();
    int stopped = 0;
    auto sub = ArvoTools::GlobalEvents::Subscription::To<ArvoTools::GlobalEvents::AppStoppedEvent>(
        [&](auto&) { ++stopped; });
    engine.Destroy(c.Object());
    Frame();
    EXPECT_EQ(stopped, 1);
    // State A's GoEvent rule was the listener. The count is global, so a subscription left by
    // another test would break this.
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(GoEvent)), 0u);
}

// name becomes part of the test name, so it must be unique and use letters, digits or underscores;
// expected is a fragment of the error, not its whole text.
struct BadLibraryCase {
    const char* name;
    const char* json;
    const char* expected;
};

class FlowLibraryErrors : public ::testing::TestWithParam<BadLibraryCase> {};

TEST_P(FlowLibraryErrors, NameTheFileAndTheFault) {
    // Without registration the BrokenTarget case could stop at the unknown Tests.GoEvent before
    // its missing target is noticed.
    RegisterFixtures();
    std::string error;
    auto lib = FlowLibrary::FromJson(GetParam().json, "flow/FlowLibrary.json", error);
    EXPECT_FALSE(lib);
    EXPECT_NE(error.find("flow/FlowLibrary.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Each case has one fault: BrokenTarget, for example, has a rule aiming at Z where only state A
// exists. The lambda turns each case's name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowLibraryErrors,
    ::testing::Values(
        BadLibraryCase{"NotJson", "{\"states\": [", "not valid JSON"},
        BadLibraryCase{"Array", "[1, 2]", "expected an object"},
        BadLibraryCase{"NoInitial", R"({"states": [{"name": "A"}]})", "no initial state!"},
        BadLibraryCase{"UnknownInitial", R"({"initialState": "X", "states": [{"name": "A"}]})",
                       "invalid initial state!"},
        BadLibraryCase{"BrokenTarget",
                       R"({"initialState": "A", "states": [{"name": "A", "rules": [{"event": "Tests.GoEvent", "target": "Z"}]}]})",
                       "cannot activate invalid state!"},
        BadLibraryCase{"UnknownEvent",
                       R"({"initialState": "A", "states": [{"name": "A", "rules": [{"event": "Tests.Nope", "target": "A"}]}]})",
                       "Tests.Nope is not a valid class type."},
        BadLibraryCase{"UnknownTemplate", R"({"initialState": "A", "states": [{"name": "A", "templates": ["Ghost"]}]})",
                       "unknown template 'Ghost'"},
        BadLibraryCase{"RuleWithoutTarget",
                       R"({"initialState": "A", "states": [{"name": "A", "rules": [{"event": "Tests.GoEvent"}]}]})",
                       "\"event\" and \"target\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalEventRule, DisplayNameShowsEventAndTarget) {
    RegisterFixtures();
    GlobalEventRule rule(ArvoTools::SerializedType("Tests.GoEvent"), "B");
    EXPECT_EQ(rule.DisplayName(), "GoEvent -> B");
    EXPECT_EQ(GlobalEventRule().DisplayName(), "<EMPTY>");
    // An event and a target alone do not make a rule valid; this one belongs to no library.
    EXPECT_FALSE(rule.IsValid());
    EXPECT_FALSE(rule.Id().empty());
}

TEST(FlowAssets, ShippedLibraryLoads) {
    // Rule events must be registered too, or loading fails as in the UnknownEvent case.
    RegisterFixtures();
    // The app registers these; here only the library's events, states and rules are checked.
    for (const char* name : {"StartScreen", "InputHandler", "MainCamera", "LoginBackdrop", "LoginScreen", "LoginHouseIcon",
                             "EnvironmentSelector", "MainMenu", "TenantConfig", "TenantLocationSelection",
                             "TenantBlueprintSelection", "FloorSelection", "EditorCamera", "EditController",
                             "ProductEditorSelect", "ProductEditorScreen", "ProductEditorPreview",
                             "ProductEditorButton", "PlannerAreaSelection", "PlannerProductPlacement"})
        Platform::Templates::Instance().Register(name, [](Platform::SceneObject&) {});
    std::ifstream in(std::string(TRALVO_ASSETS_DIR) + "/flow/FlowLibrary.json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto lib = FlowLibrary::FromJson(ss.str(), "flow/FlowLibrary.json", error);
    ASSERT_TRUE(lib) << error;
    EXPECT_NE(lib->GetState("PlannerVresEdit"), nullptr);
}
