// The hidden environment selector: the four-press rule with its two-second windows, and
// choosing an entry.
#include "shell/EnvironmentSelector.h"

#include <gtest/gtest.h>

#include "ShellScene.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/UIQuery.h"

using namespace ShellTest;

namespace {

// The selector comes from its template, and the one frame starts it, which opens its first window
// of two seconds.
struct SelectorScene : Scene {
    UI_EnvironmentSelector* selector = nullptr;
    SelectorScene() {
        Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(*engine, "EnvironmentSelector");
        selector = o->GetComponent<UI_EnvironmentSelector>();
        Frame();
    }
};

}  // namespace

// The windows follow each other at fixed times and do not slide with the presses. Presses at 1.5,
// 1.7, 1.9 and 2.1 lie within 0.6 s, yet count as three in the first window and one in the second.
// A fifth press does not hide the selector again.
TEST(EnvironmentSelector, RevealedByFourPressesWithinOneTwoSecondWindow) {
    // Press times in seconds after the selector started (its first window ends at 2 s).
    struct Case {
        const char* what;
        std::vector<double> presses;
        bool shown;
    } cases[] = {
        {"four quick presses", {0.2, 0.4, 0.6, 0.8}, true},
        {"three presses", {0.2, 0.4, 0.6}, false},
        {"four presses across a window's end", {1.5, 1.7, 1.9, 2.1}, false},
        {"three, a pause of a window, then one", {0.2, 0.3, 0.4, 2.5}, false},
        {"four in the second window", {2.2, 2.4, 2.6, 2.8}, true},
        {"five quick presses", {0.2, 0.3, 0.4, 0.5, 0.6}, true},
    };
    for (const Case& c : cases) {
        SelectorScene s;
        ASSERT_FALSE(s.selector->IsShown()) << "hidden by default";
        const double start = s.engine->Time();
        // Frames run until the press time is reached, so a press lands on the first frame at or
        // after it.
        for (double t : c.presses) {
            while (s.engine->Time() - start < t) s.Frame();
            ASSERT_TRUE(Platform::UI::TapName("BtnEnvironment")) << c.what;
        }
        s.Run(0.1);
        EXPECT_EQ(s.selector->IsShown(), c.shown) << c.what;
    }
}

TEST(EnvironmentSelector, ChoosingAnEntryAnnouncesItAndSelectsIt) {
    SelectorScene s;
    std::vector<std::string> names;
    // The handler writes to names by reference. names is declared first and so outlives the
    // subscription, which is destroyed before it.
    auto sub = ArvoTools::GlobalEvents::Subscription::To<EnviromentChangedEvent>(
        std::function<void(EnviromentChangedEvent&)>([&](EnviromentChangedEvent& e) { names.push_back(e.enviromentName); }));
    s.selector->Show();
    ASSERT_FALSE(s.selector->drpEnvironment->options.empty());
    EXPECT_EQ(s.selector->drpEnvironment->options.front(), "Lokaal");
    WebRequester::SetEndpoint("http://elsewhere.test");
    s.selector->SetSelected(0);
    // Selecting the entry and then firing the dropdown's event for the same index must announce it
    // once in all; names would otherwise hold Lokaal twice.
    s.selector->drpEnvironment->onValueChanged.Invoke(0);  // choosing the entry that is shown
    s.Frame();
    EXPECT_EQ(names, std::vector<std::string>{"Lokaal"});
    EXPECT_EQ(WebRequester::Endpoint(), "http://127.0.0.1:47800");
    EXPECT_TRUE(Platform::UI::IsTextVisible("Omgeving veranderd naar: Lokaal"));
    // Out of range: nothing.
    s.selector->SetSelected(7);
    // Both ends are tried, 7 and -1; the dropdown stays at 0 and no further name is announced.
    s.selector->SetSelected(-1);
    EXPECT_EQ(s.selector->drpEnvironment->Value(), 0);
    EXPECT_EQ(names.size(), 1u);
}
