// The design choice before a room opens: skipped for a room with one design or a design chosen
// before, otherwise one entry per design with its preview, OK only once the preview stands;
// and the floor-finish picker.
#include "tenant/TenantBlueprintSelectionScreen.h"

#include <gtest/gtest.h>

#include "OverviewFixture.h"
#include "core/ChangeManager.h"
#include "session/CentralManager.h"
#include "tenant/FloorSelection.h"

using namespace TenantTest;
using Velto::UI::TenantBlueprintSelectionScreen;

namespace {

// Runs the design choice screen against one configurable room. The two events the screen can end
// with are recorded as words in one list, so a test can check both which way it led and that it
// did so once.
class Blueprint : public Tenant {
protected:
    void SetUp() override {
        Tenant::SetUp();
        ArvoTools::GlobalEvents::RegisterApplicationEvents();
        manager = &engine->CreateObject("CentralManager").AddComponent<Velto::CentralManager>();
        subArea->ID = "kitchen";
        // The body is built from config when the screen asks, so a test sets config before Open.
        // The answer comes within the call itself.
        TenantBlueprintSelectionScreen::getLatestConfiguration =
            [this](const std::string& id, std::function<void(std::shared_ptr<VD::ConfigurationData>)> done) {
                requested.push_back(id);
                // Drops the callback without calling it, which is different from answering null:
                // the screen hears nothing and has only its own timeout to end the wait.
                if (!answers) return;
                auto parsed = VD::ConfigurationData::Parse(ConfigBody(config));
                done(parsed.Ok() ? std::make_shared<VD::ConfigurationData>(std::move(*parsed)) : nullptr);
            };
        subs.push_back(ArvoTools::GlobalEvents::Subscription::To<Velto::BlueprintSelectedEvent>(
            [this](Velto::BlueprintSelectedEvent&) { events.push_back("design chosen"); }));
        subs.push_back(ArvoTools::GlobalEvents::Subscription::To<Velto::TenantLoggedInEvent>(
            [this](Velto::TenantLoggedInEvent&) { events.push_back("back to overview"); }));
    }
    void TearDown() override {
        // The handlers and the request function hold this fixture, so both are dropped before the
        // base class takes the rest down.
        subs.clear();
        TenantBlueprintSelectionScreen::getLatestConfiguration = {};
        Tenant::TearDown();
    }
    // The room as the overview knew it: with the design id it had selected then.
    void Known(const std::string& selectedBefore) {
        // The configuration known beforehand has no designs of its own, only the id, if one is
        // given. Call this before Open, so that the manager has a selected sub-area when the
        // screen starts.
        subArea->ConfigurationData = std::make_shared<VD::ConfigurationData>();
        if (!selectedBefore.empty()) subArea->ConfigurationData->SetSelectedDesignID(selectedBefore);
        manager->SetSelectedSubArea(subArea);
    }
    TenantBlueprintSelectionScreen& Open() {
        screen = &engine->CreateObject("TenantBlueprintSelection").AddComponent<TenantBlueprintSelectionScreen>();
        Frame();
        return *screen;
    }
    static StoredRoom TwoDesigns(const std::string& selected) {
        StoredRoom c;
        c.designs = {{"basis", "Basis", 0, {Entry("p1", 0)}}, {"luxe", "Luxe eiken", 2450, {Entry("p2", 0)}}};
        c.selected = selected;
        return c;
    }

    Velto::CentralManager* manager = nullptr;
    TenantBlueprintSelectionScreen* screen = nullptr;
    StoredRoom config;
    bool answers = true;
    std::vector<std::string> requested;
    std::vector<std::string> events;
    std::vector<ArvoTools::GlobalEvents::Subscription> subs;
};

// before is the design id the overview already knew, now the id in the freshly loaded
// configuration; an empty string means none. offered tells whether the screen must show entries
// instead of moving on.
struct SkipCase {
    const char* name;
    int designs;
    const char* before;
    const char* now;
    bool offered;
};

class BlueprintSkip : public Blueprint, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(BlueprintSkip, TheChoiceIsOfferedOnlyForSeveralDesignsNotChosenBefore) {
    const SkipCase& c = GetParam();
    config = TwoDesigns(c.now);
    // Keeps the first design, "basis", and drops "luxe".
    if (c.designs == 1) config.designs.resize(1);
    Known(c.before);
    Open();
    EXPECT_EQ(requested, (std::vector<std::string>{"kitchen"}));
    if (c.offered) {
        EXPECT_EQ(screen->items.size(), 2u);
        EXPECT_TRUE(events.empty());
    } else {
        EXPECT_TRUE(screen->items.empty());
        EXPECT_EQ(events, (std::vector<std::string>{"design chosen"}));
        ASSERT_NE(manager->SelectedDesign(), nullptr);
        // The condition covers everything before the question mark: a single design, or none
        // selected now, expects "basis"; otherwise the id in now is expected. ChosenBeforeAndNow
        // has two designs and "luxe", so it expects "luxe".
        EXPECT_EQ(manager->SelectedDesign()->ID, c.designs == 1 || std::string(c.now).empty() ? "basis" : c.now);
    }
}

// With two designs the choice is skipped only when an id is set both before and now. The last two
// cases leave out one side each, and either gap is enough to offer the choice again.
INSTANTIATE_TEST_SUITE_P(Cases, BlueprintSkip,
                         ::testing::Values(SkipCase{"SingleDesign", 1, "", "", false},
                                           SkipCase{"SingleDesignSelected", 1, "basis", "basis", false},
                                           SkipCase{"ChosenBeforeAndNow", 2, "luxe", "luxe", false},
                                           SkipCase{"NotChosenYet", 2, "", "", true},
                                           SkipCase{"ChosenNowOnly", 2, "", "luxe", true},
                                           SkipCase{"ClearedForANewChoice", 2, "luxe", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Blueprint, EntriesPreviewTheirDesignAndOkWaitsForItsProducts) {
    // No id is selected on either side, so both entries are offered.
    config = TwoDesigns("");
    Known("");
    Open();
    ASSERT_EQ(screen->items.size(), 2u);
    EXPECT_EQ(screen->items[0]->titleField, "Basis");
    EXPECT_EQ(screen->items[0]->priceField, "") << "no price shown for a design without one";
    // Amounts use a dot for thousands and a comma for decimals, so 2450 reads 2.450,00.
    EXPECT_EQ(screen->items[1]->priceField, "€2.450,00");
    EXPECT_TRUE(screen->items[0]->selectedImg) << "the configuration's selected design is previewed first";

    screen->ChooseEntry(1);
    EXPECT_TRUE(screen->items[1]->selectedImg);
    EXPECT_FLOAT_EQ(screen->items[1]->bgImgOpacity, 0.9f);
    EXPECT_FALSE(screen->items[0]->selectedImg);
    EXPECT_FLOAT_EQ(screen->items[0]->bgImgOpacity, 0.5f);
    // Previewing narrows the room's configuration to the chosen design, while the screen keeps
    // both entries to choose from.
    ASSERT_EQ(subArea->ConfigurationData->Designs.size(), 1u);
    EXPECT_EQ(subArea->ConfigurationData->Designs[0]->ID, "luxe");
    EXPECT_EQ(manager->SelectedDesign()->ID, "luxe");

    EXPECT_FALSE(screen->okInteractable);
    // Clicked on purpose while OK is disabled: the handler itself must refuse, not just the
    // button's look.
    screen->OkClicked();
    EXPECT_TRUE(events.empty()) << "OK waits until the preview's products stand";
    // Invoked by hand in place of the controller reporting that the previewed products are placed.
    controller->DesignProductsReady.Invoke();
    EXPECT_TRUE(screen->okInteractable);
    // Forgets changes noted during the preview, so the check at the end sees only what OK itself
    // records.
    ArvoTools::ChangeManager::Instance().ClearChanges();
    screen->OkClicked();
    EXPECT_EQ(events, (std::vector<std::string>{"design chosen"}));
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged()) << "another design than the saved one";
}

TEST_F(Blueprint, CancelGoesBackToTheOverview) {
    config = TwoDesigns("");
    Known("");
    Open();
    screen->CancelClicked();
    EXPECT_EQ(events, (std::vector<std::string>{"back to overview"}));
}

TEST_F(Blueprint, AConfigurationThatNeverArrivesIsGivenUpAndLeadsBackToTheOverview) {
    answers = false;
    Known("");
    Open();
    // A frame here counts 0.02 s, so each second of the timeout takes 50 frames. The five extra
    // cover the cut-off in the cast and the frames around the start of the wait.
    const int steps = static_cast<int>(TenantBlueprintSelectionScreen::kTimeoutSeconds / 0.02) + 5;
    for (int i = 0; i < steps; ++i) Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"back to overview"}));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Foutmelding|De ruimte kon niet worden geladen. Probeer het later opnieuw.|OK");
    // Giving up must also take the loading overlay away, or it would stay over the overview.
    EXPECT_EQ(loading.back(), "hide");
}

// ---- Floor finish ----

TEST_F(Blueprint, AFloorChoiceIsStoredAndCountedOnlyWhileTheRoomCanChange) {
    Known("");
    auto& picker = engine->CreateObject("FloorSelection").AddComponent<Velto::UI::UI_FloorSelection>();
    Frame();
    // Starts from no changes, so the flag checked below can come only from the choice.
    ArvoTools::ChangeManager::Instance().ClearChanges();
    EXPECT_TRUE(picker.Choose(picker.kitchenItem));
    EXPECT_EQ(subArea->ConfigurationData->SelectedFloorTexture, std::optional<std::string>("wood"));
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());

    // Cleared again, as the flag left by the first choice would otherwise hide whether the refused
    // one counted. The refused choice must return false and leave "wood" in place.
    ArvoTools::ChangeManager::Instance().ClearChanges();
    subArea->IsEditable = false;
    EXPECT_FALSE(picker.Choose(picker.bathroomItem));
    EXPECT_EQ(subArea->ConfigurationData->SelectedFloorTexture, std::optional<std::string>("wood"));
    EXPECT_FALSE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
}

TEST_F(Blueprint, ThePickerFadesInAndANewRoomClosesIt) {
    Known("");
    auto& object = engine->CreateObject("FloorSelection");
    // Adds the picker component along with its parts, so it is fetched from the object rather than
    // added here.
    Velto::UI::BuildFloorSelection(object);
    auto* picker = object.GetComponent<Velto::UI::UI_FloorSelection>();
    Frame();
    EXPECT_FLOAT_EQ(picker->Opacity(), 0.0f);
    picker->Toggle();
    for (int i = 0; i < 12; ++i) Frame();  // 0.24 s
    // Wide bounds check that the fade is under way at 0.24 s without fixing its exact curve.
    EXPECT_GT(picker->Opacity(), 0.3f);
    EXPECT_LT(picker->Opacity(), 0.7f);
    // Brings the total to 32 frames, or 0.64 s, by which time the fade must be complete.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(picker->Opacity(), 1.0f);
    GEM::Raise(SubAreaBuildEvent(Vector3(3, 2.6f, 2)));
    // Closing takes effect within the raise itself; only the opacity needs the following frames,
    // 0.6 s in all, to reach zero.
    EXPECT_FALSE(picker->showing);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(picker->Opacity(), 0.0f);
}

}  // namespace
