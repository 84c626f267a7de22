// The main menu: the save-first question and its three answers, a failed save that does not
// let the waiting action go on, the options of residents and planners, the folding panels and
// the log-out questions.
#include "shell/MainMenu.h"

#include <gtest/gtest.h>

#include "ShellScene.h"
#include "core/ChangeManager.h"
#include "data/Configuration.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIQuery.h"
#include "room/SubAreaBuilder.h"
#include "shell/MainMenuButtons.h"
#include "shell/RoomSaver.h"

using namespace ShellTest;
using Velto::UI::UI_MainMenu;

namespace {

// Each test builds a MenuScene, which signs in a user, selects a room and brings the menu up on a
// running engine. It then raises flow events, taps buttons by their text or name, or calls a menu
// method, and lets time pass with Run before looking at the result. Results are read from the
// messenger's dialog, the recorded events, the posts sent and the button states. The ChangeManager
// is one instance shared by all scenes, so a scene clears it both when it starts and when it ends.
const char* const kConfigTarget = "/configuration/sa-bath";

struct MenuScene : Scene {
    UI_MainMenu* menu = nullptr;
    Velto::RoomSaver* saver = nullptr;
    std::shared_ptr<Velto::Data::SubAreaData> area = std::make_shared<Velto::Data::SubAreaData>();
    std::vector<std::string> steps;
    // Only its address matters: tests hand it to AddChange as the thing that was changed. As a
    // member it is still alive when the destructor body clears the list, so the list does not keep
    // a dangling address.
    int change = 0;
    explicit MenuScene(Velto::Data::AccountType type = Velto::Data::AccountType::TENANT) {
        engine->CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
        saver = &engine->CreateObject("RoomSaver").AddComponent<Velto::RoomSaver>();
        // Left empty so that only the screenshots add to steps. One entry in steps therefore
        // stands for one save that got that far.
        saver->writeBack = [] {};
        // The save goes on through then, so the fake has to call it. Without that call the upload
        // would not follow.
        saver->takeScreenshots = [this](std::function<void()> then) {
            steps.push_back("screenshots");
            then();
        };
        auto user = std::make_shared<Velto::Data::User>();
        user->ID = "resident-7";
        user->Token = "tok";
        user->Type = type;
        manager->SetCurrentUser(user);
        area->ID = "sa-bath";
        auto config = Velto::Data::ConfigurationData::Parse(ReadFixture("data/configuration.json"));
        area->ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>(std::move(config).Value());
        // Set by hand, whatever the fixture says, because the design button test relies on
        // starting from a room that is not submitted.
        area->ConfigurationData->ChoicesSubmitted = false;
        manager->SetSelectedSubArea(area);
        // Recording starts only after the room has been selected, so nothing the setup does can be
        // counted as a room switch by the tests.
        Record<Velto::SubAreaSelectedEvent>("sub-area");
        Record<Velto::LogOutEvent>("logout");
        ArvoTools::ChangeManager::Instance().ClearChanges();
        // The menu is created last, when the user, the room and the saver are already in place.
        Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(*engine, "MainMenu");
        menu = o->GetComponentInChildren<UI_MainMenu>(true);
        Run(0.5);
    }
    ~MenuScene() { ArvoTools::ChangeManager::Instance().ClearChanges(); }
    // Goes through the flow event and not a menu method, because the menu works out its buttons
    // when this event arrives. A test that changes the room's flags has to call it again to see
    // the effect.
    void EnterConfig() {
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(ArvoTools::GlobalEvents::FlowStateChangedEvent("TenantConfig"));
        Run(0.1);
    }
    // Keeps the order of the items, so comparing the result checks the order of the options as
    // well as their titles.
    std::vector<std::string> Options(Velto::UI::UI_MainMenuStackButton* b) const {
        std::vector<std::string> out;
        for (auto* item : b->items) out.push_back(item->Title);
        return out;
    }
    void ChooseOtherRoom() {
        auto other = std::make_shared<Velto::Data::SubAreaData>();
        other->ID = "sa-kitchen";
        // std::any remembers the exact type put in. It has to be a shared_ptr to a non-const
        // SubAreaData, as a cast to any other type would not match.
        menu->OnSubareaOption(std::any(other));
        Run(0.1);
    }
};

}  // namespace

TEST(SaveFirstQuestion, WithoutChangesTheRoomChangesAtOnce) {
    MenuScene s;
    s.EnterConfig();
    s.ChooseOtherRoom();
    EXPECT_FALSE(s.messenger->IsDialogShown());
    // Comparing the whole list also shows that no log-out event was raised along the way.
    EXPECT_EQ(s.raised, std::vector<std::string>{"sub-area"});
    EXPECT_EQ(s.manager->SelectedSubArea()->ID, "sa-kitchen");
}

TEST(SaveFirstQuestion, TheThreeAnswers) {
    // With one change listed, "ANNULEREN" stays in the room, "NEE" switches without a post and
    // leaves the change listed, and "JA" posts once, clears the list and then switches. The posts
    // column also serves as the expected number of screenshot steps.
    struct Case {
        const char* answer;
        bool switched;
        size_t posts;
        bool changesLeft;
    } cases[] = {
        {"ANNULEREN", false, 0, true},
        {"NEE", true, 0, true},
        {"JA", true, 1, false},
    };
    for (const Case& c : cases) {
        // A new scene for each answer starts the counts at zero, and the old scene's destructor
        // has removed the change left by "ANNULEREN" or "NEE".
        MenuScene s;
        s.answers->Answer(Method::Post, kConfigTarget, {200, "{}"});
        s.EnterConfig();
        ArvoTools::ChangeManager::Instance().AddChange(&s.change);
        s.ChooseOtherRoom();
        ASSERT_TRUE(s.messenger->IsDialogShown()) << c.answer;
        EXPECT_EQ(s.messenger->dialogHeader->text, "Gewijzigde keuzes");
        EXPECT_EQ(s.messenger->dialogBody->text, "Wilt u de gewijzigde keuzes opslaan?");
        ASSERT_TRUE(Platform::UI::TapText(c.answer)) << c.answer;
        s.Run(0.3);
        EXPECT_EQ(s.Count("sub-area"), c.switched ? 1u : 0u) << c.answer;
        EXPECT_EQ(s.Sent(kConfigTarget), c.posts) << c.answer;
        EXPECT_EQ(s.steps.size(), c.posts) << c.answer << ": screenshots before the upload";
        EXPECT_EQ(ArvoTools::ChangeManager::Instance().HasUnsavedChanged(), c.changesLeft) << c.answer;
        EXPECT_EQ(s.manager->SelectedSubArea()->ID, c.switched ? "sa-kitchen" : "sa-bath") << c.answer;
    }
}

TEST(SaveFirstQuestion, AFailedSaveKeepsTheChangesAndTheActionWaitsForTheResidentsChoice) {
    MenuScene s;
    s.answers->Answer(Method::Post, kConfigTarget, {500, R"({"error":{"message":"Interne fout"}})"});
    s.EnterConfig();
    ArvoTools::ChangeManager::Instance().AddChange(&s.change);
    s.ChooseOtherRoom();
    ASSERT_TRUE(Platform::UI::TapText("JA"));
    s.Run(0.3);
    // The switch is held back until the save is confirmed. A 500 leaves it waiting, and the next
    // dialog asks the resident what to do with it.
    EXPECT_EQ(s.Count("sub-area"), 0u) << "the room is not left after a failed save";
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
    ASSERT_TRUE(s.messenger->IsDialogShown());
    EXPECT_EQ(s.messenger->dialogHeader->text, "Opslaan is niet gelukt");
    // The backend's text comes first, over the question.
    EXPECT_EQ(s.MessageHeaders(), std::vector<std::string>{"Error"});
    // Closes the backend's message first, since the question with "JA", "NEE" and "ANNULEREN" lies
    // beneath it.
    ASSERT_TRUE(Platform::UI::TapText("OK"));
    s.Run(0.3);
    // "JA": try again, which fails again.
    ASSERT_TRUE(Platform::UI::TapText("JA"));
    s.Run(0.3);
    // Sent counts over the whole scene: the first attempt and this retry make 2.
    EXPECT_EQ(s.Sent(kConfigTarget), 2u);
    EXPECT_EQ(s.Count("sub-area"), 0u);
    ASSERT_TRUE(Platform::UI::TapText("OK"));
    s.Run(0.3);
    // "ANNULEREN": stay.
    ASSERT_TRUE(s.messenger->IsDialogShown());
    // Drops the waiting switch, so the resident has to choose the other room again before anything
    // more can happen.
    ASSERT_TRUE(Platform::UI::TapText("ANNULEREN"));
    s.Run(0.3);
    EXPECT_EQ(s.Count("sub-area"), 0u);
    EXPECT_EQ(s.manager->SelectedSubArea()->ID, "sa-bath");
    // Asked again, "NEE" after the failure goes on without saving; the changes stay listed.
    s.ChooseOtherRoom();
    // The change is still listed after the failures, so choosing the room brings the save question
    // back instead of switching at once.
    ASSERT_TRUE(Platform::UI::TapText("JA"));
    s.Run(0.3);
    ASSERT_TRUE(Platform::UI::TapText("OK"));
    s.Run(0.3);
    ASSERT_TRUE(Platform::UI::TapText("NEE"));
    s.Run(0.3);
    // The first switch in this test: two failed attempts and a cancel raised none, and "NEE" lets
    // the waiting one through.
    EXPECT_EQ(s.Count("sub-area"), 1u);
}

TEST(MainMenuOptions, ResidentsSeeBestellenAndBewarenPlannersOnlyBewaren) {
    {
        MenuScene s;
        s.EnterConfig();
        ASSERT_TRUE(s.menu->btnSaveConfig->IsButtonShown());
        EXPECT_EQ(s.Options(s.menu->btnSaveConfig), (std::vector<std::string>{"Bestellen", "Bewaren"}));
        EXPECT_TRUE(s.menu->btnAddress->IsButtonShown());
    }
    {
        MenuScene s(Velto::Data::AccountType::PLANNER);
        // Planners do not go through EnterConfig here. The save button is filled directly, and its
        // options follow from the account type.
        s.menu->SetupSaveButton();
        EXPECT_EQ(s.Options(s.menu->btnSaveConfig), std::vector<std::string>{"Bewaren"});
    }
}

TEST(MainMenuOptions, NoSaveButtonForARoomThatIsNotEditableNoDesignButtonOnceSubmitted) {
    MenuScene s;
    // Has to be set before the flow event, because the buttons are worked out when it arrives. The
    // manager was given this same shared room, so the menu sees the change.
    s.area->IsEditable = false;
    s.EnterConfig();
    EXPECT_FALSE(s.menu->btnSaveConfig->IsButtonShown());
    EXPECT_TRUE(s.menu->btnDesign->IsButtonShown()) << "designs and not submitted";
    s.area->ConfigurationData->ChoicesSubmitted = true;
    s.EnterConfig();
    EXPECT_FALSE(s.menu->btnDesign->IsButtonShown());
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(
        ArvoTools::GlobalEvents::FlowStateChangedEvent("TenantLocationSelection"));
    // The address button is shown while configuring a room and goes away on the location
    // selection.
    EXPECT_FALSE(s.menu->btnAddress->IsButtonShown());
}

// Counted from the tap, the panel is still open at 0.5 + 2.0 + 2.0 = 4.5 s, which is only possible
// because the scroll at 2.5 s restarted the count. The last 1.2 s bring it to 3.2 s after the
// scroll, past the limit of 3.
TEST(MainMenuPanels, AnUntouchedPanelFoldsAfterThreeSecondsScrollingRestartsThem) {
    MenuScene s(Velto::Data::AccountType::PLANNER);
    s.menu->SetupSaveButton();
    auto* save = s.menu->btnSaveConfig;
    s.Frame();
    ASSERT_TRUE(Platform::UI::TapName("BtnSaveConfigCircle"));
    s.Run(0.5);  // the show animation
    EXPECT_TRUE(save->IsOpen());
    s.Run(2.0);
    // Invoking the scroll rect's event by hand stands in for a finger moving the list.
    save->scrollRect->onValueChanged.Invoke({0, 0.5f});  // the list scrolled
    s.Run(2.0);
    EXPECT_TRUE(save->IsOpen()) << "3 s from the scroll have not passed";
    s.Run(1.2);
    EXPECT_FALSE(save->IsOpen());
    // Folded by hand, it stays folded and is not folded twice.
    ASSERT_TRUE(Platform::UI::TapName("BtnSaveConfigCircle"));
    s.Run(0.5);
    ASSERT_TRUE(Platform::UI::TapName("BtnSaveConfigCircle"));
    // Checked without a Run in between: the panel counts as closed from the tap on, not from the
    // end of an animation.
    EXPECT_FALSE(save->IsOpen());
}

TEST(MainMenuPanels, EscapeFoldsTheOpenPanelAndIsLeftToOthersWhenNoneIsOpen) {
    MenuScene s(Velto::Data::AccountType::PLANNER);
    s.menu->SetupSaveButton();
    s.Frame();
    ASSERT_TRUE(Platform::UI::TapName("BtnSaveConfigCircle"));
    s.Run(0.5);
    ASSERT_TRUE(s.menu->btnSaveConfig->IsOpen());
    int othersAsked = 0;
    // An order one below the panels puts this handler after the menu, so it is asked only when the
    // menu lets the key pass. It counts the call and returns true to take the key.
    Platform::Connection other = Platform::UI::EventSystem::AddKeyHandler(
        Platform::UI::EventSystem::kKeyOrderPanel - 1, [&](Platform::UI::Key) { return ++othersAsked, true; });
    Platform::UI::EventSystem::KeyPress(Platform::UI::Key::Escape);
    EXPECT_FALSE(s.menu->btnSaveConfig->IsOpen());
    EXPECT_EQ(othersAsked, 0) << "the menu took the key";
    Platform::UI::EventSystem::KeyPress(Platform::UI::Key::Escape);
    EXPECT_EQ(othersAsked, 1) << "nothing of the menu open: the key goes on";
}

TEST(MainMenuLogOut, TheResidentsQuestionDependsOnWhetherEveryRoomIsSubmitted) {
    for (bool allSubmitted : {true, false}) {
        MenuScene s;
        auto location = std::make_shared<Velto::Data::Location>();
        for (int i = 0; i < 2; ++i) {
            Velto::Data::SubAreaData a;
            a.ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>();
            // When allSubmitted is false, the first room is submitted and the second is not. One
            // open room is therefore enough for the longer question.
            a.ConfigurationData->ChoicesSubmitted = allSubmitted || i == 0;
            location->SubAreas.push_back(a);
        }
        s.manager->SetSelectedLocation(location);
        ASSERT_TRUE(Platform::UI::TapName("BtnUserCircle"));
        s.Run(0.2);
        // For a resident the user button leads straight to the question, whereas for a planner it
        // opens a panel with options.
        ASSERT_TRUE(s.messenger->IsDialogShown());
        EXPECT_EQ(s.messenger->dialogHeader->text, "Uitloggen");
        EXPECT_EQ(s.messenger->dialogBody->text,
                  allSubmitted ? "Weet u zeker dat u wilt uitloggen?"
                               : "Weet u zeker dat u wilt uitloggen? U kunt op een ander moment verder gaan met het "
                                 "maken van keuzes");
        ASSERT_TRUE(Platform::UI::TapText("JA"));
        s.Run(0.2);
        EXPECT_EQ(s.Count("logout"), 1u);
    }
}

TEST(MainMenuLogOut, APlannerLogsOutThroughTheUserButtonsOption) {
    MenuScene s(Velto::Data::AccountType::PLANNER);
    ASSERT_TRUE(Platform::UI::TapName("BtnUserCircle"));
    s.Run(0.5);
    EXPECT_FALSE(s.messenger->IsDialogShown());
    // The option logs out at once; no "JA" is needed as it is for a resident.
    ASSERT_TRUE(Platform::UI::TapText("Uitloggen"));
    s.Run(0.2);
    EXPECT_EQ(s.Count("logout"), 1u);
}

// ---- The cost button ----

// In a room the button follows the room's running total; on the dwelling overview it shows the
// overview's total (rooms and answers), and a room's price that comes in late (a product of the
// room just left finishing its loading) does not replace it.
TEST(MainMenuCost, TheOverviewsTotalStaysWhenALateRoomPriceArrives) {
    MenuScene s;
    float overviewTotal = 695.0f;
    // Reads the local variable at every call, so a test step can change the total by assigning to
    // overviewTotal.
    UI_MainMenu::locationTotalPrice = [&overviewTotal] { return overviewTotal; };
    using ArvoTools::GlobalEvents::FlowStateChangedEvent;
    using ArvoTools::GlobalEvents::GlobalEventsManager;
    auto price = [&s](float euros) {
        Velto::TotalPriceChangedEvent e;
        e.TotalPrice = euros;
        GlobalEventsManager::Raise(e);
        s.Run(0.05);
    };
    s.EnterConfig();
    price(45.0f);
    ASSERT_NE(s.menu->txtCost, nullptr);
    EXPECT_EQ(s.menu->txtCost->text, "€45,00");

    GlobalEventsManager::Raise(FlowStateChangedEvent("TenantLocationSelection"));
    TenantLocationDataReceivedEvent received;
    GlobalEventsManager::Raise(received);
    s.Run(0.05);
    EXPECT_EQ(s.menu->txtCost->text, "€695,00");
    // The room's price is 0 here, so a menu that followed it would show a clearly different text.
    price(0.0f);
    EXPECT_EQ(s.menu->txtCost->text, "€695,00") << "a room's price replaced the dwelling's total";
    // Assigning the number does not touch the label by itself. The menu shows the new total after
    // the answered event below.
    overviewTotal = 840.0f;
    Velto::QuestionAnsweredEvent answered;
    GlobalEventsManager::Raise(answered);
    s.Run(0.05);
    EXPECT_EQ(s.menu->txtCost->text, "€840,00");

    // Back in a room, its running total again.
    s.EnterConfig();
    price(120.0f);
    EXPECT_EQ(s.menu->txtCost->text, "€120,00");
    // The hook is static and outlives the test, while its lambda refers to a local variable. It
    // has to be emptied before that variable is gone.
    UI_MainMenu::locationTotalPrice = nullptr;
}
