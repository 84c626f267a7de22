/*
 * Tests how a screen follows its show and hide animations. A request, possibly after a delay,
 * starts a clip in the animator; the end of that clip, reported by an animation event, is what
 * changes the showing state and notifies listeners. The tests step time in small runs and look
 * just before and just after a clip or delay should end. A plain hide destroys the screen's
 * object, so a test that goes on with the screen uses the temporary hide or turns the destruction
 * off.
 */
#include "ui/AnimatedComponent.h"

#include <gtest/gtest.h>

#include "UITestScene.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIQuery.h"
#include "ui/UIScreen.h"

using ArvoTools::UI::AnimatedComponent;
using Velto::UI::UIScreen;

namespace {

// A screen on an object with the packaged screen animator (show 0.35 s, hide 0.3 s).
struct ScreenScene : UITest::Scene {
    // These pointers do not own anything: the objects belong to the engine, and after a plain hide
    // has finished they no longer point to a live screen.
    Platform::SceneObject* object = nullptr;
    UIScreen* screen = nullptr;
    Platform::Animator* animator = nullptr;
    std::vector<std::string> log;
    // Held as long as the scene, because the handlers write to its log.
    std::vector<Platform::Connection> connections;
    ScreenScene() {
        object = &engine->CreateObject("Screen");
        animator = &object->AddComponent<Platform::Animator>();
        animator->SetController(Platform::AnimatorController::Load("screen"));
        // A constructor cannot use the ASSERT macros, which return from the function, so a missing
        // controller is reported with EXPECT.
        EXPECT_NE(animator->controller, nullptr);
        // Start from the hidden pose: the hide clip has played out before the screen exists.
        animator->Play("Hide");
        Run(0.5);
        screen = &object->AddComponent<UIScreen>();
        connections.push_back(screen->OnShown.Add([this] { log.push_back("shown"); }));
        connections.push_back(screen->OnHidden.Add([this] { log.push_back("hidden"); }));
        Frame();
    }
};

}  // namespace

TEST(AnimatedScreens, ShowAndHideReportWhenTheirAnimationsEnd) {
    ScreenScene s;
    // Drops whatever the set-up may have logged, so the final comparison covers this test's own
    // show and hide.
    s.log.clear();
    s.screen->Show(0);
    EXPECT_TRUE(s.screen->IsAnimating());
    EXPECT_FALSE(s.screen->IsShowing());
    // Just past the show clip of 0.35 s. Until it ends the screen is animating but does not count
    // as showing.
    s.Run(0.4);
    EXPECT_TRUE(s.screen->IsShowing());
    EXPECT_FALSE(s.screen->IsAnimating());
    s.screen->TempHide(0);
    s.Run(0.4);
    EXPECT_FALSE(s.screen->IsShowing());
    EXPECT_EQ(s.log, (std::vector<std::string>{"shown", "hidden"}));
}

TEST(AnimatedScreens, FirstShowDelayAppliesToTheFirstUndelayedShowOnly) {
    ScreenScene s;
    s.screen->firstShowDelay = 0.5f;
    // No delay is given, so the 0.5 s applies: nothing has started at 0.45 s, and the show is
    // running at 0.55 s.
    s.screen->Show(0);
    s.Run(0.45);
    EXPECT_FALSE(s.screen->IsAnimating());
    EXPECT_EQ(s.animator->CurrentStateName(), "Hide");
    s.Run(0.1);
    EXPECT_TRUE(s.screen->IsAnimating());
    EXPECT_EQ(s.animator->CurrentStateName(), "Show");
    s.Run(0.5);
    s.screen->TempHide(0);
    s.Run(0.5);
    s.screen->Show(0);  // the second one starts at once
    EXPECT_TRUE(s.screen->IsAnimating());
    EXPECT_EQ(s.animator->CurrentStateName(), "Show");
}

TEST(AnimatedScreens, DelayedShowKeepsTheFirstShowDelayForLater) {
    ScreenScene s;
    s.screen->firstShowDelay = 0.5f;
    // An explicit delay replaces the first-show delay and is not added to it: the show starts
    // between 0.95 s and 1.05 s, not at 1.5 s. The first-show delay is not used up, so FirstShow
    // stays true.
    s.screen->Show(1.0f);
    EXPECT_TRUE(s.screen->FirstShow());
    s.Run(0.95);
    EXPECT_FALSE(s.screen->IsAnimating());
    s.Run(0.1);
    EXPECT_TRUE(s.screen->IsAnimating());
    EXPECT_TRUE(s.screen->FirstShow());
}

TEST(AnimatedScreens, HideOfAnInactiveScreenOnlyClearsShowing) {
    ScreenScene s;
    s.screen->Show(0);
    s.Run(0.5);
    ASSERT_TRUE(s.screen->IsShowing());
    s.log.clear();
    // An inactive object plays no clip, so the hide can only clear the state and no end event will
    // follow.
    s.object->SetActive(false);
    s.screen->Hide(0);
    EXPECT_FALSE(s.screen->IsShowing());
    EXPECT_FALSE(s.screen->IsAnimating());
    s.object->SetActive(true);
    s.Run(1.0);
    // Activating the object again may replay the show, so "shown" is accepted; "hidden" is not.
    EXPECT_TRUE(s.log.empty() || s.log == std::vector<std::string>{"shown"}) << "no hide notification";
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "hidden"), 0);
}

TEST(AnimatedScreens, ToggleDuringTheShowAnimationShowsAgain) {
    ScreenScene s;
    s.screen->Show(0);
    s.Run(0.1);
    // Toggle goes by IsShowing, which turns true at the end of the clip. At 0.1 s it therefore
    // asks for a show, not a hide.
    s.screen->Toggle(0);  // IsShowing is still false
    EXPECT_EQ(s.animator->CurrentStateName(), "Show");
    s.Run(0.5);
    EXPECT_TRUE(s.screen->IsShowing());
    s.screen->Toggle(0);
    EXPECT_EQ(s.animator->CurrentStateName(), "Hide");
}

TEST(AnimatedScreens, DisabledAnimatorIsEnabledAndPlaysItsDefaultShow) {
    ScreenScene s;
    s.animator->SetEnabled(false);
    s.screen->Show(0);
    EXPECT_TRUE(s.animator->Enabled());
    // Enabling the animator already plays the show as its default state, so no trigger may be left
    // waiting.
    EXPECT_FALSE(s.animator->IsTriggerSet("show"));
    s.Run(0.5);
    EXPECT_TRUE(s.screen->IsShowing());
}

TEST(AnimatedScreens, DelayedCallsRunInTheOrderTheirDelaysEnd) {
    ScreenScene s;
    std::vector<std::string> states;
    // The later call has the shorter delay. At 0.3 s the show has started; at 0.7 s the hide, due
    // at 0.6 s, has replaced it.
    s.screen->Hide(0.6f);  // hidden pose already; still runs the hide animation later
    s.screen->Show(0.2f);
    s.Run(0.3);
    states.push_back(s.animator->CurrentStateName());
    s.Run(0.4);
    states.push_back(s.animator->CurrentStateName());
    EXPECT_EQ(states, (std::vector<std::string>{"Show", "Hide"}));
}

TEST(UIScreens, TemporaryHideKeepsTheScreenAndAPlainHideDestroysIt) {
    ScreenScene s;
    // The reference turns false once the object is destroyed, which makes it safe to test when the
    // raw pointers are not.
    Platform::Ref<Platform::SceneObject> ref = s.object->MakeRef();
    s.screen->Show(0);
    s.Run(0.5);
    s.screen->TempHide(0);
    s.Run(0.5);
    ASSERT_TRUE(ref);
    EXPECT_FALSE(s.screen->IsShowing());
    s.screen->Show(0);
    s.Run(0.5);
    s.screen->Hide(0);
    s.Run(0.5);
    EXPECT_FALSE(ref);
}

TEST(UIScreens, ClearedDestroyOnHiddenSurvivesEveryHide) {
    ScreenScene s;
    Platform::Ref<Platform::SceneObject> ref = s.object->MakeRef();
    s.screen->SetDestroyOnHidden(false);
    for (int i = 0; i < 2; ++i) {
        s.screen->Show(0);
        s.Run(0.5);
        // The first round hides temporarily and the second plainly; with the flag cleared, the
        // object outlives both.
        if (i == 0) s.screen->TempHide(0);
        else s.screen->Hide(0);
        s.Run(0.5);
        EXPECT_TRUE(ref);
    }
}

TEST(UIScreens, WithoutAnimationEventsTheScreenStaysAnimating) {
    UITest::Scene s;
    Platform::SceneObject& o = s.engine->CreateObject("Silent");
    auto& a = o.AddComponent<Platform::Animator>();
    // The clip lasts 0.2 s but carries no events. Even after a full second the screen is still
    // animating, because it waits for the event and does not measure time.
    a.SetController(Platform::AnimatorController::Parse(
        R"({"states":[{"name":"Show","clip":"c"},{"name":"Hide","clip":"c"}],
            "transitions":[{"trigger":"show","to":"Show"},{"trigger":"hide","to":"Hide"}],
            "clips":[{"name":"c","length":0.2}]})",
        "test"));
    auto& screen = o.AddComponent<UIScreen>();
    s.Frame();
    screen.Show(0);
    s.Run(1.0);
    EXPECT_TRUE(screen.IsAnimating());
    EXPECT_FALSE(screen.IsShowing());
}

TEST(UIScreens, ScreenBuiltInCodeFadesInAndIsDestroyedAfterItsHide) {
    UITest::Scene s;
    Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(*s.engine, "Canvas", 0);
    Platform::SceneObject& root = Platform::UI::Build::ScreenRoot(canvas, "Hoofdmenu");
    Platform::UI::Build::Label(root, "Titel", "Hoofdmenu", 60);
    // No animator is added and Show is not called: the root built by ScreenRoot brings its own
    // animation, and that starts with the show.
    auto& screen = root.AddComponent<UIScreen>();
    Platform::Ref<Platform::SceneObject> ref = root.MakeRef();
    s.Frame();
    auto* group = root.GetComponent<Platform::UI::CanvasGroup>();
    EXPECT_LT(group->alpha, 0.2f) << "the default state is the show, from transparent";
    EXPECT_FALSE(Platform::UI::IsTextVisible("Hoofdmenu") && group->alpha > 0.5f);
    s.Run(0.5);
    EXPECT_TRUE(screen.IsShowing());
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    EXPECT_TRUE(Platform::UI::IsTextVisible("Hoofdmenu"));
    screen.Hide(0);
    // The plain hide has destroyed the root by now, so screen and group must not be used below
    // this point.
    s.Run(0.5);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(Platform::UI::IsTextVisible("Hoofdmenu"));
}
