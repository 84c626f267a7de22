// Deciding the residents' choices: the variation list with its "Prijs" dialog, and the
// close-up of one product with its size panel and replacement rows.
#include "planner/PlannerVariationMenu.h"
#include "planner/PlannerVariationSelection.h"

#include <gtest/gtest.h>

#include "PlannerFixture.h"
#include "core/Layers.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"

using namespace PlannerTest;
using Velto::UI::PlannerVariationMenu;
using Velto::UI::PlannerVariationSelection;
using Velto::UI::ReplacementListItem;
using ProductOption = VD::ProductOptionsData::ProductOption;

namespace {

// Drives two planner screens over a loaded room: the list where choices are switched on at a
// price, and the close-up where one product is resized or given replacements. Tests put records in
// the catalogue, load them with Room, open a screen with List or CloseUp, and then invoke its
// buttons and toggles directly. Prompts wait in the messenger's queue until Answer runs their
// callback. Results are read back from the product data, the controller's replacement options and
// the message queue, so a change has to get past the widgets to count.
class Variations : public PlannerFixture {
protected:
    // A cabinet with a three-colour front (only white enabled) and a one-handle group.
    VD::ProductData Cabinet(const std::string& id, const std::string& tags = "") {
        VD::ProductData r = Record(id, tags);
        r.VariationGroups().push_back(Group("Front", VD::VariationType::material,
                                            {Choice("Wit"), Choice("Zwart", "", false), Choice("Eiken", "", false)}));
        // With one variation this group is left out of the variation list, yet the close-up does
        // show it.
        r.VariationGroups().push_back(Group("Greep", VD::VariationType::material, {Choice("Staaf")}));
        return r;
    }
    // The load is given only an ID and a position, so the record has to be in the catalogue first.
    // The returned reference belongs to the controller.
    Product& Room(const VD::ProductData& record) {
        AddToCatalogue(record);
        controller->LoadProductList({Save(record.ID, Vector3(0.0f))}, {}, false);
        Settle();
        return *controller->Products().front();
    }
    // Call it after the last load of the room, so that the rows cover all the placed products.
    PlannerVariationSelection& List() {
        selection = &PlannerVariationSelection::Build(Layer("SelectionLayer"));
        Frame();
        selection->Show();
        return *selection;
    }
    // Opens the close-up by raising the event, not by calling the menu. The menu is built on the
    // first call and reused afterwards, so a second call tests reopening the same one.
    PlannerVariationMenu& CloseUp(Product& p) {
        if (!menu) {
            menu = &PlannerVariationMenu::Build(Layer("CloseUpLayer"));
            Frame();
        }
        EnterVariationMenuEvent e;
        e.Product = p.MakeRef<Product>();
        GEM::Raise(e);
        return *menu;
    }
    // Needs an earlier CloseUp, because menu is null until then.
    std::vector<std::string> RowNames() const {
        std::vector<std::string> out;
        for (auto* row : menu->replacementItems) out.push_back(row->txtName->text);
        return out;
    }
    PlannerVariationSelection* selection = nullptr;
    PlannerVariationMenu* menu = nullptr;
};

// ---- The variation list ----

TEST_F(Variations, OnlyGroupsWithMoreThanOneVariationAreListed) {
    Room(Cabinet("kast"));
    List();
    ASSERT_EQ(selection->items.size(), 1u);
    EXPECT_EQ(selection->items[0]->VariationGroup->Name, "Front");
    // Disabled choices get a row too: Zwart and Eiken are off, yet three rows are expected.
    EXPECT_EQ(selection->items[0]->items.size(), 3u);
}

TEST_F(Variations, EnablingAndCancellingThePriceLeavesTheChoiceOffAfterTrueThenFalse) {
    Room(Cabinet("kast"));
    List();
    std::vector<std::pair<std::string, bool>> events;
    auto listen = ArvoTools::GlobalEvents::Subscription::To<VariationEnabledChangedEvent>(
        [&events](VariationEnabledChangedEvent& e) { events.emplace_back(e.VariationName, e.IsEnabled); });
    Velto::UI::UI_VariationItem* zwart = selection->items[0]->items[1];
    ASSERT_EQ(zwart->Variation->Name, "Zwart");
    zwart->tglEnabled->SetIsOn(true);
    ASSERT_EQ(Prompts(), 1u);
    EXPECT_EQ(messenger->InputQueue().back().Message, "Geef de prijs op voor dit product.");
    EXPECT_EQ(messenger->InputQueue().back().PlaceHolder, "0");
    Answer(false, "", "Prijs");
    // A cancel does not pass silently. Listeners hear true and then false, so one that acted on
    // the first event gets a second to undo it.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{"Zwart", true}, {"Zwart", false}}));
    EXPECT_FALSE(zwart->Variation->IsEnabled);
    EXPECT_FALSE(zwart->tglEnabled->IsOn());
    EXPECT_FALSE(zwart->btnSelect->interactable);
}

TEST_F(Variations, AConfirmedPriceEnablesTheChoiceAtThatPriceAndNonsenseIsRefused) {
    Room(Cabinet("kast"));
    List();
    Velto::UI::UI_VariationItem* eiken = selection->items[0]->items[2];
    eiken->tglEnabled->SetIsOn(true);
    Answer(true, "95,00", "Prijs");
    EXPECT_TRUE(eiken->Variation->IsEnabled);
    EXPECT_FLOAT_EQ(eiken->Variation->AppPrice, 95.0f);
    // The literal is split after the euro sign because a hex escape would otherwise take the
    // digits that follow as part of itself.
    EXPECT_EQ(eiken->priceField->GetText(), "\xE2\x82\xAC" "95,00");
    EXPECT_TRUE(eiken->btnSelect->interactable);
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());

    Velto::UI::UI_VariationItem* zwart = selection->items[0]->items[1];
    zwart->tglEnabled->SetIsOn(true);
    // OK with text that is no price ends like a cancel, plus a message that quotes the entry. The
    // price stays at 0.
    Answer(true, "abc", "Prijs");
    EXPECT_FALSE(zwart->Variation->IsEnabled) << "a refused price leaves the choice off";
    EXPECT_FLOAT_EQ(zwart->Variation->AppPrice, 0.0f);
    ASSERT_FALSE(MessageTexts().empty());
    EXPECT_NE(MessageTexts().back().find("\"abc\" is geen geldige prijs"), std::string::npos);

    // Editing the field changes the residents' price; nonsense puts the shown price back.
    eiken->priceField->SetText("120.5");
    // The handler is called by hand, since no user finishes the edit here.
    eiken->OnPriceEdited("120.5");
    EXPECT_FLOAT_EQ(eiken->Variation->AppPrice, 120.5f);
    eiken->OnPriceEdited("-3");
    EXPECT_FLOAT_EQ(eiken->Variation->AppPrice, 120.5f);
    // The field is rewritten from the stored price, not from the typed text: 120.5 comes back with
    // a comma and two decimals.
    EXPECT_EQ(eiken->priceField->GetText(), "\xE2\x82\xAC" "120,50");
}

TEST_F(Variations, ChoosingAVariationMakesItTheRoomsAndOnlyOneGroupStaysOpen) {
    auto second = Record("plank");
    second.VariationGroups().push_back(Group("Blad", VD::VariationType::material, {Choice("Licht"), Choice("Donker")}));
    AddToCatalogue(second);
    Product& kast = Room(Cabinet("kast"));
    // Room placed the cabinet alone, so the room is loaded again with both products. The order of
    // this list matters: plank comes second, and the index 1 used below depends on it.
    controller->LoadProductList({Save("kast", Vector3(0.0f)), Save("plank", Vector3(2, 0, 0))}, {}, false);
    Settle();
    List();
    ASSERT_EQ(selection->items.size(), 2u);
    selection->items[0]->btnSelect->onClick.Invoke();
    selection->items[1]->btnSelect->onClick.Invoke();
    EXPECT_FALSE(selection->items[0]->isSelected);
    EXPECT_TRUE(selection->items[1]->isSelected);
    // Two variations take 80 each with one gap of 8 between them, which makes 168. The fixed 120
    // and 12 bring the open group to 300.
    EXPECT_FLOAT_EQ(selection->items[1]->Height(), 120 + (80 + 8) * 2 - 8 + 12);
    (void)kast;
    Velto::UI::UI_VariationItem* donker = selection->items[1]->items[1];
    donker->tglEnabled->SetIsOn(true);
    Answer(true, "10");
    donker->btnSelect->onClick.Invoke();
    // The product is fetched from the controller instead of the row, so the check proves that the
    // choice reached the room.
    Product* plank = controller->Products()[1];
    EXPECT_EQ(plank->Data()->GetVariationGroupByName("Blad")->CurrentVariation()->Name, "Donker");
    EXPECT_FALSE(selection->items[1]->items[0]->IsSelected());
}

// ---- The close-up ----

TEST_F(Variations, AWidthOnlyProductShowsTheWidthFieldAloneAndOkWith900ScalesItTo09) {
    Product& top = Room(Record("werkblad", "scalableX"));
    CloseUp(top);
    ASSERT_TRUE(menu->IsShowing());
    EXPECT_TRUE(menu->editProperties->ActiveSelf());
    EXPECT_FALSE(menu->heightBox->ActiveSelf()) << "a width-only product has no height field";
    // The point groups thousands, so the field shows 1000 mm. Typing 900 then gives a scale of 900
    // / 1000 = 0.9.
    EXPECT_EQ(menu->ifWidth->GetText(), "1.000");
    menu->ifWidth->SetText("900");
    menu->btnEditOK->onClick.Invoke();
    EXPECT_NEAR(top.GetTransform().LocalScale().x, 0.9f, 1e-5f);
    EXPECT_FALSE(menu->IsShowing()) << "OK closes the close-up";
}

TEST_F(Variations, ASizeThatIsNoNumberLeavesTheProductUnscaledAndTheMenuOpen) {
    Product& top = Room(Record("werkblad", "scalable"));
    CloseUp(top);
    EXPECT_TRUE(menu->heightBox->ActiveSelf());
    const Vector3 before = top.GetTransform().LocalScale();
    // Only the width is made invalid here. The whole scale is compared, so a bad width must also
    // keep the height from being applied.
    for (const char* bad : {"abc", "-900", "0"}) {
        SCOPED_TRACE(bad);
        menu->ifWidth->SetText(bad);
        // The result tells whether the sizes were accepted. On a refusal the menu stays open, so
        // the planner can correct the entry.
        EXPECT_FALSE(menu->EditOK());
        EXPECT_TRUE(menu->IsShowing());
        EXPECT_EQ(top.GetTransform().LocalScale(), before);
    }
    // One message for each of the three refused entries.
    EXPECT_EQ(MessageTexts().size(), 3u);
    menu->ifWidth->SetText("800");
    menu->ifHeight->SetText("1.200");
    EXPECT_TRUE(menu->EditOK());
    // Scale is the typed size over the unscaled one: 800 / 600 gives 1.333 for the width. The
    // height 1.200 reads as 1200, and 1200 / 800 gives 1.5.
    EXPECT_NEAR(top.GetTransform().LocalScale().x, 0.8f / 0.6f, 1e-4f);
    EXPECT_NEAR(top.GetTransform().LocalScale().y, 1.2f / 0.8f, 1e-4f);
}

TEST_F(Variations, TwoPossibleReplacementsAndNoneRegisteredGiveThreeInactiveRowsGeenLast) {
    AddToCatalogue(Record("b"));
    AddToCatalogue(Record("c"));
    Product& a = Room(Record("a"));
    CloseUp(a);
    // The product is not offered as a replacement for itself, so a is absent although it is in the
    // catalogue too.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Product b", "Product c", "Geen"}));
    for (ReplacementListItem* row : menu->replacementItems) {
        EXPECT_FALSE(row->IsActive());
        EXPECT_EQ(row->txtPrice->text, "\xE2\x82\xAC" "0,00");
    }
    // This ID is the literal text null, not a missing value. Options for the row without a product
    // are registered under the same text.
    EXPECT_EQ(menu->replacementItems.back()->OptionID(), "null");
}

TEST_F(Variations, ActivatingARowWithACommaPriceRegistersTheOptionAndShowsItAsCurrency) {
    AddToCatalogue(Record("b"));
    Product& a = Room(Record("a"));
    CloseUp(a);
    ReplacementListItem* row = menu->replacementItems[0];
    row->btnActivate->onClick.Invoke();
    ASSERT_EQ(Prompts(), 1u);
    EXPECT_EQ(messenger->InputQueue().back().Message, "Geef de extra prijs op voor dit vervangend product.");
    EXPECT_EQ(messenger->InputQueue().back().PlaceHolder, "Alternatieve prijs (optioneel)");
    Answer(true, "12,50", "Prijs");
    const auto options = controller->GetProductReplacements(a);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].ID, "b");
    EXPECT_FLOAT_EQ(options[0].ExtraPrice, 12.5f);
    EXPECT_TRUE(row->IsActive());
    // The row pointer taken before the prompt is read again here: the row is updated in place,
    // without reopening the menu.
    EXPECT_EQ(row->txtPrice->text, "\xE2\x82\xAC" "12,50");

    // A refused price registers nothing.
    ReplacementListItem* geen = menu->replacementItems.back();
    geen->btnActivate->onClick.Invoke();
    Answer(true, "twaalf");
    EXPECT_FALSE(geen->IsActive());
    EXPECT_EQ(controller->GetProductReplacements(a).size(), 1u);
}

TEST_F(Variations, AScalableReplacementGetsTheScaleOfTheTypedWidthAndHeight) {
    AddToCatalogue(Record("groot", "scalable"));
    Product& a = Room(Record("a"));
    CloseUp(a);
    menu->replacementItems[0]->btnActivate->onClick.Invoke();
    // Price, width and height are asked one after another. Answer takes the last prompt in the
    // queue, so each next prompt has to be queued by the callback of the one before; queued
    // together, the height would be answered first.
    Answer(true, "");
    Answer(true, "600", "Product breedte");
    Answer(true, "720", "Product hoogte");
    const auto options = controller->GetProductReplacements(a);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_FLOAT_EQ(options[0].ExtraPrice, 0.0f) << "no price typed: the optional price is 0";
    // The typed millimetres are divided by 1000 here: 600 gives 0.6 and 720 gives 0.72. No depth
    // is asked, so z stays 1.
    EXPECT_NEAR(options[0].Scale.x, 0.6f, 1e-6f);
    EXPECT_NEAR(options[0].Scale.y, 0.72f, 1e-6f);
    EXPECT_NEAR(options[0].Scale.z, 1.0f, 1e-6f);
}

TEST_F(Variations, SwitchingAnActiveRowOffTakesTheOptionFromTheResidents) {
    AddToCatalogue(Record("b"));
    Product& a = Room(Record("a"));
    // Both options are registered before the menu opens, so the rows have to take their state and
    // price from the controller. The extra price may be negative, as the second one shows.
    controller->AddProductReplacement(a, ProductOption("b", 40.0f));
    controller->AddProductReplacement(a, ProductOption("null", -25.0f));
    CloseUp(a);
    ReplacementListItem* b = menu->replacementItems[0];
    ReplacementListItem* geen = menu->replacementItems[1];
    ASSERT_TRUE(b->IsActive());
    EXPECT_EQ(b->txtPrice->text, "\xE2\x82\xAC" "40,00");
    ASSERT_TRUE(geen->IsActive());
    b->btnActivate->onClick.Invoke();
    EXPECT_EQ(Prompts(), 0u) << "switching off asks nothing";
    EXPECT_FALSE(b->IsActive());
    const auto left = controller->GetProductReplacements(a);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].ID, "null");
    // What the room writes back for the residents holds only what is switched on.
    menu->Hide();
    // Lets the closing finish before the menu is opened again. The reopened rows must then show
    // what the controller holds: b off and Geen still on.
    Settle(40);
    CloseUp(a);
    EXPECT_FALSE(menu->replacementItems[0]->IsActive());
    EXPECT_TRUE(menu->replacementItems[1]->IsActive());
}

TEST_F(Variations, TheCloseUpListsTheProductsGroupsWithDisabledChoicesNotChoosable) {
    Product& kast = Room(Cabinet("kast"));
    // Remembered before opening, because the close-up moves the model to its own layer and has to
    // put it back. The value -1 stands for a product without a model, for which the layer checks
    // are skipped.
    const int modelLayer = kast.Model() ? kast.Model()->Layer() : -1;
    CloseUp(kast);
    if (kast.Model()) EXPECT_EQ(kast.Model()->Layer(), Velto::Layers::ProductVariation);
    ASSERT_EQ(menu->items.size(), 2u);
    auto* front = menu->items[0];
    EXPECT_EQ(front->VariationGroup->Name, "Front");
    ASSERT_EQ(front->items.size(), 3u);
    EXPECT_TRUE(front->items[0]->IsSelected);
    EXPECT_FALSE(front->items[1]->btnSelect->interactable) << "a disabled choice cannot be chosen";
    int exits = 0;
    auto listen = ArvoTools::GlobalEvents::Subscription::To<ExitVariationMenuEvent>([&exits](ExitVariationMenuEvent&) { ++exits; });
    menu->btnExit->onClick.Invoke();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(menu->IsShowing());
    // The menu reports itself hidden at once, but the product's facing and layer are checked only
    // after this wait.
    Settle(40);
    EXPECT_TRUE(kast.CheckIsFacingCamera());
    if (kast.Model()) EXPECT_EQ(kast.Model()->Layer(), modelLayer) << "back on the layer it had";
}

}  // namespace
