/*
 * Tests the loading overlay with its wait text, and the background indicator that several
 * requesters can hold at once. Each test builds its own loader in a fresh scene.
 */
#include "ui/Loader.h"

#include <gtest/gtest.h>

#include "UITestScene.h"
#include "platform/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIQuery.h"

using Velto::UI::Loader;

TEST(Loader, OverlayShowsTheWaitTextUntilHidden) {
    UITest::Scene s;
    Loader& l = Velto::UI::BuildLoader(*s.engine);
    EXPECT_EQ(Loader::Instance(), &l);
    EXPECT_FALSE(l.IsShowing());
    l.Show("laden...");
    EXPECT_TRUE(l.IsShowing());
    EXPECT_TRUE(Platform::UI::IsTextVisible("laden..."));
    // Changing the text leaves the overlay open, so progress can be reported without another Show.
    l.UpdateText("3 van 10 bestanden");
    EXPECT_TRUE(l.IsShowing());
    EXPECT_EQ(l.waitTxt->text, "3 van 10 bestanden");
    l.Hide();
    EXPECT_FALSE(l.IsShowing());
    EXPECT_FALSE(l.window->ActiveSelf());
    EXPECT_FALSE(Platform::UI::IsTextVisible("3 van 10"));
}

TEST(Loader, BackgroundIndicatorStaysWhileAnyRequesterHoldsIt) {
    UITest::Scene s;
    Loader& l = Velto::UI::BuildLoader(*s.engine);
    // Only the addresses matter: they tell the two requesters apart.
    int a = 0, b = 0;
    l.ShowBackgroundLoader(&a);
    l.ShowBackgroundLoader(&b);
    l.ShowBackgroundLoader(&a);  // once per requester
    EXPECT_EQ(l.ActiveLoaderCount(), 2u);
    l.HideBackgroundLoader(&a);
    l.HideBackgroundLoader(&a);  // a second release of the same requester changes nothing
    // b still holds the indicator. If the second release of a had counted too, 2 - 2 would have
    // left no holder.
    EXPECT_TRUE(l.backgroundLoader->ActiveSelf());
    l.HideBackgroundLoader(&b);
    EXPECT_FALSE(l.backgroundLoader->ActiveSelf());
}
