/*
 * Runs a ProductController inside the fixture's small scene: lists of saved products go in, and
 * the tests check which products come out, what the user is told and what it costs. A test first
 * fills the catalogue, then starts a load and runs frames, because products arrive over several
 * frames and completion is reported through a callback. The fixture gathers messages, loading
 * texts and ready events, so counts and order can be compared afterwards. Later parts build on
 * loaded products to cover selection, replacement options, prices, shared groups, the width dialog
 * and the carousel. Change tracking, VR mode and the carousel's window callback are reached
 * through static members, so tests that touch them put them back before they end.
 */
#include "products/ProductController.h"

#include <gtest/gtest.h>

#include "ProductsFixture.h"
#include "core/ChangeManager.h"
#include "core/GlobalEventsManager.h"
#include "input/DeviceSensors.h"
#include "products/ProductCarousel.h"
#include "ui/Messenger.h"

using namespace ProductsTest;
using Velto::Product;
using Velto::ProductController;
using Velto::ProductUniqueID;

namespace {

// Keeps the order of the list, since several tests compare order as well as content. A product
// without data shows up as "?" so that it fails the comparison instead of being dereferenced.
std::vector<std::string> Ids(const std::vector<Product*>& products) {
    std::vector<std::string> out;
    for (Product* p : products) out.push_back(p->Data() ? p->Data()->ID : "?");
    return out;
}

}  // namespace

using Loading = ProductsFixture;

TEST_F(Loading, AnUnknownIdGivesOneMessageAndTheRestLoadsAndReadyComesOnce) {
    AddToCatalogue(Record("a"));
    AddToCatalogue(Record("c"));
    bool done = false;
    // The unknown "b" stands in the list twice, at different positions, yet one message is
    // expected: the report is made per ID and not per entry.
    controller->LoadProductList({Save("a", Vector3(0.0f)), Save("b", Vector3(1, 0, 0)), Save("c", Vector3(2, 0, 0)),
                                 Save("b", Vector3(3, 0, 0))},
                                [&done] { done = true; }, false);
    Settle();
    EXPECT_TRUE(done);
    // The gap left by "b" closes up and the products around it keep their order.
    EXPECT_EQ(Ids(controller->DesignProducts()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Foutmelding|Kan het Product b niet vinden.|OK"}));
    EXPECT_EQ(readyCount, 1);
    // One show and one hide: the missing product must not leave the loading text standing, nor
    // start a second one.
    EXPECT_EQ(loading, (std::vector<std::string>{"show laden...", "hide"}));
    EXPECT_FALSE(controller->IsSpawningProducts());
}

TEST_F(Loading, AStructuralListWithAnUnknownIdStillLeadsOnToTheDesign) {
    AddToCatalogue(Record("floor", "structural"));
    AddToCatalogue(Record("cab"));
    std::vector<std::string> order;
    // The design load is started from inside the structural load's callback. If the unknown
    // "ghost" kept that callback from coming, the design would never load, so this chain is what
    // the test protects.
    controller->LoadStructuralProductList({Save("floor", Vector3(0.0f)), Save("ghost", Vector3(0.0f))}, [&] {
        order.push_back("structural");
        controller->LoadProductList({Save("cab", Vector3(0.5f, 0, 0))}, [&] { order.push_back("design"); }, false);
    });
    Settle();
    EXPECT_EQ(order, (std::vector<std::string>{"structural", "design"}));
    EXPECT_EQ(Ids(controller->StructuralProducts()), (std::vector<std::string>{"floor"}));
    EXPECT_EQ(Ids(controller->DesignProducts()), (std::vector<std::string>{"cab"}));
    // Structural products end up in their own list and take no input, while the cabinet from the
    // design list does.
    EXPECT_FALSE(controller->StructuralProducts()[0]->IsInteractable());
    EXPECT_TRUE(controller->DesignProducts()[0]->IsInteractable());
    // Two lists were loaded, but ready is counted once for the whole chain.
    EXPECT_EQ(readyCount, 1);
}

TEST_F(Loading, ProductsKeepTheListOrderWhateverOrderTheCatalogueAnswersIn) {
    auto slow = Record("slow");
    // A material choice makes this record take longer to answer than a plain one, which is how the
    // test gets the second entry to finish first.
    slow.VariationGroups().push_back(Group("Kleur", VD::VariationType::material, {Choice("Wit")}));
    AddToCatalogue(slow);
    AddToCatalogue(Record("fast"));
    controller->LoadProductList({Save("slow", Vector3(0.0f)), Save("fast", Vector3(1, 0, 0))}, {}, false);
    // Exactly one frame: enough for "fast" to appear and too early for "slow". More frames here
    // would hide the moment in which the list is incomplete.
    Frame();
    EXPECT_EQ(Ids(controller->Products()), (std::vector<std::string>{"fast"}));
    Settle();
    // The late product is put in front of the one that was already there, so its place follows
    // from the saved list and not from the time of arrival.
    EXPECT_EQ(Ids(controller->Products()), (std::vector<std::string>{"slow", "fast"}));
}

TEST_F(Loading, SavedPosesThatCannotBeAPoseAreRefused) {
    AddToCatalogue(Record("a"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity spoil any later sum they enter, so one bad save could spread through the
    // transforms. This entry has one in the position and one in the rotation, with an oversized
    // scale on top.
    auto bad = Save("a", Vector3(nan, 0.0f, 1.0f), Vector3(0.0f, inf, 0.0f));
    bad.Scale = Vector3(1e9f, 1.0f, 1.0f);
    // Every number here is finite, so a check for finite values alone would let it through; the
    // distance has to be limited as well.
    auto far = Save("a", Vector3(1e7f, 0.0f, 0.0f));
    controller->LoadProductList({bad, far}, {}, false);
    Settle();
    auto products = controller->Products();
    ASSERT_EQ(products.size(), 2u);
    for (Product* p : products) {
        const Vector3 pos = p->GetTransform().Position();
        // A refused position becomes the origin. The product itself is kept, which is why both
        // entries are still counted above.
        EXPECT_EQ(pos, Vector3(0.0f));
        const auto& save = p->GetSaveData();
        EXPECT_TRUE(std::isfinite(save.Rotation.y));
        // The scale of 1e9 falls back to one. The second entry was saved without an odd scale and
        // must come out the same.
        EXPECT_EQ(save.Scale, Vector3(1.0f));
    }
}

TEST_F(Loading, SavedChoicesAndProfilesAreApplied) {
    auto record = Record("cab");
    auto group = Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")});
    VD::VariationProfile wide;
    wide.Name = "breed";
    group->Profiles.push_back(wide);
    record.VariationGroups().push_back(group);
    AddToCatalogue(record);
    auto save = Save("cab", Vector3(0.0f), Vector3(0.0f), 75.0f);
    // A saved choice names both group and variation by ID and by name. "Eiken" serves as both
    // here, because a choice without a product behind it is saved under its own name.
    VD::VariationSaveData choice;
    choice.VariationGroupID = "id-Front";
    choice.VariationGroupName = "Front";
    choice.VariationID = "Eiken";
    choice.VariationName = "Eiken";
    choice.IsLocal = true;
    choice.SelectedProfileName = "breed";
    save.SelectedVariations.push_back(choice);
    controller->LoadProductList({save}, {}, false);
    Settle();
    ASSERT_EQ(controller->Products().size(), 1u);
    Product* p = controller->Products()[0];
    // This is the group owned by the product. The choice, the local flag and the profile are
    // restored here, so another cabinet made from the same record keeps its own settings.
    auto own = p->Data()->GetVariationGroupByName("Front");
    EXPECT_EQ(own->CurrentVariation()->Name, "Eiken");
    EXPECT_TRUE(own->IsLocal);
    // Stops the test before the next line would follow an empty profile pointer.
    ASSERT_TRUE(own->SelectedProfile);
    EXPECT_EQ(own->SelectedProfile->Name, "breed");
    EXPECT_FLOAT_EQ(p->ExtraPrice(), 75.0f);
    EXPECT_TRUE(p->IsPlaced());
    EXPECT_EQ(p->GetTransform().LocalScale(), Vector3(1.0f));
}

TEST_F(Loading, AnEmptyPlaceIsABoxWithoutProduct) {
    auto save = Save("null", Vector3(1.0f, 0.0f, 1.0f));
    Product* made = nullptr;
    // No record is added for "null" and no frame is run: the product must be handed to the
    // callback before this call returns.
    controller->CreateSavedProduct(save, true, false, [&made](Product* p) { made = p; }, false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Object().Name(), "null 0");
    EXPECT_EQ(made->GetBoxSize(), Vector3(0.6f));
    // The identity is built from the saved position, written with one decimal, just as for a
    // product with a record.
    EXPECT_EQ(made->GetUniqueID().ID, "null#(1.0, 0.0, 1.0)");
    EXPECT_EQ(made->GetSaveData().ID, "null");
}

TEST_F(Loading, AnswersForARoomThatWasClearedAreDropped) {
    auto slow = Record("slow");
    slow.VariationGroups().push_back(Group("Kleur", VD::VariationType::material, {Choice("Wit")}));
    AddToCatalogue(slow);
    bool done = false;
    controller->LoadProductList({Save("slow", Vector3(0.0f))}, [&done] { done = true; }, false);
    // One frame starts the load but leaves the slow record unanswered, so the room is cleared
    // while an answer is still on its way.
    Frame();
    controller->RemoveAllProducts();
    Settle();
    // The late answer may not create a product, call the callback or count as ready. The spawning
    // state has to end all the same, or the controller would seem busy for good.
    EXPECT_FALSE(done);
    EXPECT_TRUE(controller->Products().empty());
    EXPECT_EQ(readyCount, 0);
    EXPECT_FALSE(controller->IsSpawningProducts());
}

// ---- Selection ----

class Selection : public ProductsFixture {
protected:
    // The base set-up goes first because the catalogue and the controller used here come from it.
    // The three products share one record and differ in position, so the tests tell them apart by
    // pointer.
    void SetUp() override {
        ProductsFixture::SetUp();
        AddToCatalogue(Record("a"));
        controller->LoadProductList({Save("a", Vector3(0, 0, 0)), Save("a", Vector3(1, 0, 0)), Save("a", Vector3(2, 0, 0))},
                                    {}, false);
        Settle();
        products = controller->Products();
        ASSERT_EQ(products.size(), 3u);
    }
    // A copy of the controller's list in load order. It does not shrink when a product is removed,
    // so a test that removes one has to ask the controller again for the current list.
    std::vector<Product*> products;
};

TEST_F(Selection, SingleModeASecondTapOnTheSelectedProductClearsIt) {
    controller->AddSelectedProduct(products[0]);
    EXPECT_EQ(controller->SelectedProduct(), products[0]);
    EXPECT_TRUE(products[0]->GetOutline()->Enabled());
    // In single mode a tap on another product replaces the selection, and the outline has to leave
    // the old product in the same step.
    controller->AddSelectedProduct(products[1]);
    EXPECT_EQ(controller->SelectedProducts(), std::vector<Product*>{products[1]});
    EXPECT_FALSE(products[0]->GetOutline()->Enabled());
    // The same call that selects also clears when the product is already selected, so calling it
    // twice is not harmless.
    controller->AddSelectedProduct(products[1]);
    EXPECT_TRUE(controller->SelectedProducts().empty());
    EXPECT_FALSE(products[1]->GetOutline()->Enabled());
}

TEST_F(Selection, MultiModeTapsAddAndRemovingOneKeepsTheOthers) {
    // Has to be set before the taps; otherwise each one would replace the last and a single
    // product would remain.
    controller->SelectionMode = ProductController::SelectionModeType::MULTI;
    for (Product* p : products) controller->AddSelectedProduct(p);
    EXPECT_EQ(controller->SelectedProducts(), products);
    // The others keep the order in which they were tapped, and just the removed product loses its
    // outline.
    controller->RemoveProductFromSelection(products[1]);
    EXPECT_EQ(controller->SelectedProducts(), (std::vector<Product*>{products[0], products[2]}));
    EXPECT_FALSE(products[1]->GetOutline()->Enabled());
    EXPECT_TRUE(products[2]->GetOutline()->Enabled());
}

TEST_F(Selection, ATapOnNothingClearsTheSelectionAndOneOnTheProductDoesNot) {
    controller->AddSelectedProduct(products[0]);
    ArvoTools::Input::HitInfo onModel;
    // The hit names the model's transform and not the product's own, so the controller has to lead
    // it back to the product before it can tell that the tap was not on empty space.
    onModel.transform = &products[0]->Model()->GetTransform();
    ArvoTools::Input::TappedEventArgs tapModel(ArvoTools::Input::InputButton::PRIMARY, onModel);
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(tapModel);
    EXPECT_EQ(controller->SelectedProduct(), products[0]);
    // An empty hit stands for a tap that met nothing.
    ArvoTools::Input::TappedEventArgs tapNothing(ArvoTools::Input::InputButton::PRIMARY, {});
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(tapNothing);
    EXPECT_EQ(controller->SelectedProduct(), nullptr);
}

TEST_F(Selection, RemovingASelectedProductTakesItOutOfTheSelection) {
    controller->AddSelectedProduct(products[0]);
    // The selection is checked before a frame has run: it must drop its pointer at once, not when
    // the object is finally gone. The removal also counts as an unsaved change.
    controller->RemoveProducts({products[0]}, true);
    EXPECT_TRUE(controller->SelectedProducts().empty());
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
    // The change manager is one shared instance, so the mark is cleared here to keep it out of the
    // tests that follow.
    ArvoTools::ChangeManager::Instance().ClearChanges();
    Frame();
    EXPECT_EQ(controller->Products().size(), 2u);
}

// ---- Identities and replacements ----

TEST(UniqueIdentity, IsTheIdAndThePositionWithOneDecimal) {
    // Rounded and not cut off: 1.04 becomes 1.0 and -2.26 becomes -2.3.
    EXPECT_EQ(ProductUniqueID("A12", Vector3(1.04f, 0.0f, -2.26f)).ID, "A12#(1.0, 0.0, -2.3)");
    EXPECT_EQ(ProductUniqueID("", Vector3(0.0f)).ID, "null#(0.0, 0.0, 0.0)");
    EXPECT_EQ(Velto::MakeUniqueID(nullptr, Vector3(0.5f, 0.0f, 0.0f)).ID.substr(0, 5), "null#");
    // Both positions round to 1.0, so copies of one product less than a tenth apart can share an
    // identity. Code that looks products up by identity has to allow for that.
    EXPECT_EQ(ProductUniqueID("A", Vector3(1.04f, 0, 0)), ProductUniqueID("A", Vector3(0.96f, 0, 0)));
}

using Replacements = ProductsFixture;

TEST_F(Replacements, OptionsFollowAProductThatIsMovedAndPutDown) {
    AddToCatalogue(Record("a"));
    ProductController::ProductOption option("b", 140.0f);
    // The option is stored under an identity before the product exists. It is found later because
    // the saved position gives the same text as the one used here.
    controller->AddProductReplacement(ProductUniqueID("a", Vector3(1.0f, 0.0f, 0.0f)), option);
    controller->LoadProductList({Save("a", Vector3(1.0f, 0.0f, 0.0f))}, {}, false);
    Settle();
    Product* p = controller->Products().at(0);
    ASSERT_EQ(controller->GetProductReplacements(*p).size(), 1u);
    p->EnterDragMode();
    p->GetTransform().SetPosition(Vector3(2.5f, 0.0f, 1.0f));
    // Moving changes the position and with it the identity. Putting the product down has to carry
    // the options over to the new key, or they would be lost after the first drag.
    p->Place(true);
    auto options = controller->GetProductReplacements(*p);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].ID, "b");
    // The old key must be empty, so that a product placed there later does not inherit options
    // meant for this one.
    EXPECT_TRUE(controller->GetProductReplacements(ProductUniqueID("a", Vector3(1.0f, 0.0f, 0.0f))).empty());
    ArvoTools::ChangeManager::Instance().ClearChanges();
}

TEST_F(Replacements, PossibleReplacementsAreMainProductsOfAboutTheSameSize) {
    auto a = Record("a");
    auto same = Record("same");
    auto big = Record("big");
    // With a width of 0.8 against the 0.6 of the other boxes, this record falls outside the
    // allowed difference.
    big.BoxSize = Vector3(0.8f, 0.0f, 0.5f);
    // Same size as the product asked about, so it is its sub type that keeps it out.
    auto sub = Record("sub", "", VD::ProductSubType::sub);
    AddToCatalogue(a);
    AddToCatalogue(same);
    AddToCatalogue(big);
    AddToCatalogue(sub);
    Product& p = MakeProduct(a);
    auto found = controller->GetPossibleProductReplacements(p);
    // The product's own record fits as well, but it is not offered as a replacement for itself.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ID, "same");
}

// ---- Prices ----

TEST_F(Loading, TheTotalIsTheDesignPriceTheSharedChoicesAndTheNonStructuralExtras) {
    design = std::make_shared<VD::DesignData>();
    design->Price = 1000.0f;
    auto cab = Record("cab");
    // Design 1000, shared choice "Eiken" 150 and the cabinet's own extra of 200 make 1350. The
    // floor's extra of 50 is left out because the floor is structural.
    cab.VariationGroups().push_back(
        Group("Front", VD::VariationType::material, {Choice("Eiken", "", true, 150.0f), Choice("Wit")}));
    AddToCatalogue(cab);
    AddToCatalogue(Record("floor", "structural"));
    // Starts at a value no total here can have, so an event that never comes is not mistaken for a
    // price.
    float raised = -1.0f;
    auto key = ArvoTools::GlobalEvents::GlobalEventsManager::AddListener<Velto::TotalPriceChangedEvent>(
        [&raised](Velto::TotalPriceChangedEvent& e) { raised = e.TotalPrice; });
    controller->LoadStructuralProductList({Save("floor", Vector3(0.0f), Vector3(0.0f), 50.0f)}, [&] {
        controller->LoadProductList({Save("cab", Vector3(1, 0, 0), Vector3(0.0f), 200.0f)}, [] {}, false);
    });
    Settle();
    controller->UpdateTotalPrice();
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 1350.0f);
    EXPECT_FLOAT_EQ(raised, 1350.0f);
    // The listener writes to a local variable through a reference, so it has to be gone before the
    // test returns.
    ArvoTools::GlobalEvents::GlobalEventsManager::RemoveListener<Velto::TotalPriceChangedEvent>(key);
}

// ---- Shared variation groups ----

TEST_F(Loading, SceneGroupsAreOnePerNameAndSurviveReloads) {
    auto cab = Record("cab");
    cab.VariationGroups().push_back(Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")}));
    // The last argument makes this group local. Local groups belong to one product and stay out of
    // the scene's shared list, so two cabinets with two groups each give one entry.
    cab.VariationGroups().push_back(Group("Greep", VD::VariationType::material, {Choice("Staal")}, {}, true));
    AddToCatalogue(cab);
    controller->LoadProductList({Save("cab", Vector3(0, 0, 0)), Save("cab", Vector3(1, 0, 0))}, {}, false);
    Settle();
    ASSERT_EQ(controller->SceneVariationGroups.size(), 1u);
    auto shared = controller->SceneVariationGroups[0];
    EXPECT_EQ(shared->Name, "Front");
    // The second cabinet still has "Front", so the name stays in the room after the removal.
    controller->RemoveProducts({controller->Products()[0]}, false);
    Frame();
    ASSERT_EQ(controller->SceneVariationGroups.size(), 1u);
    // The kept group stays the same object while its name still occurs in the room.
    EXPECT_EQ(controller->SceneVariationGroups[0], shared);
    EXPECT_NE(controller->FindVariationWithName("Front", nullptr), nullptr);
}

// ---- Size prompts ----

TEST(SizeDialogs, TextThatIsNoNumberCountsAs600) {
    EXPECT_FLOAT_EQ(ProductController::ParseMillimetres("abc"), 600.0f);
    EXPECT_FLOAT_EQ(ProductController::ParseMillimetres(""), 600.0f);
    EXPECT_FLOAT_EQ(ProductController::ParseMillimetres(" 750 "), 750.0f);
    // Far beyond the range of a float, so it counts as no number instead of becoming infinite.
    EXPECT_FLOAT_EQ(ProductController::ParseMillimetres("1e400"), 600.0f);
    // The whole-number variant refuses a fraction and falls back; it does not cut it to 12.
    EXPECT_EQ(ProductController::ParseWholeMillimetres("12.5"), 600);
    EXPECT_EQ(ProductController::ParseWholeMillimetres("900"), 900);
}

TEST_F(Loading, TheWidthDialogScalesAsIf600WasEnteredForText) {
    auto& messengerObject = engine->CreateObject("Messenger");
    // The dialog is read from the messenger's queue, so one has to exist and get a frame before
    // the scale screen is asked for.
    auto& messenger = messengerObject.AddComponent<Messenger>();
    Frame();
    Product& p = MakeProduct(Record("top", "scalableX"));
    controller->ShowScaleScreen(&p);
    ASSERT_FALSE(messenger.InputQueue().empty());
    const InputObject input = messenger.InputQueue().back();
    EXPECT_EQ(input.Header, "Product breedte");
    EXPECT_EQ(input.PlaceHolder, "600");
    EXPECT_TRUE(input.IsNumeric);
    // Calls the callback as if the user had confirmed the text. "abc" counts as 600 mm, which is
    // 0.6 over a box width of 0.6, so the scale is 1.
    input.Callback(true, "abc");
    EXPECT_NEAR(p.GetTransform().LocalScale().x, 0.6f / 0.6f, 1e-5f);
    input.Callback(true, "300");
    EXPECT_NEAR(p.GetTransform().LocalScale().x, 0.3f / 0.6f, 1e-5f);
    // The saved scale has to follow the live one (0.3 / 0.6 = 0.5), or the new width would be lost
    // on saving.
    EXPECT_NEAR(p.SavedScale().x, 0.5f, 1e-5f);
}

// ---- Carousel ----

TEST_F(Loading, TheCarouselIsNotAvailableOnADesktopAndWrapsInVr) {
    AddToCatalogue(Record("a"));
    AddToCatalogue(Record("b"));
    controller->LoadProductList({Save("a", Vector3(0.0f)), Save("b", Vector3(1, 0, 0))}, {}, false);
    Settle();
    auto& object = engine->CreateObject("Carousel");
    engine->CreateObject("Panel", &object.GetTransform()).SetActive(false);
    auto& carousel = object.AddComponent<Velto::ProductCarousel>();
    std::vector<std::string> shown;
    // A static callback that holds a reference to a local vector, hence the reset at the end of
    // the test.
    Velto::ProductCarousel::showChoiceWindow = [&shown](Product* p) { shown.push_back(p->Data()->ID); };
    EXPECT_FALSE(carousel.Init());
    EXPECT_TRUE(shown.empty());
    ArvoTools::Control::VRMode::SetAvailable(true);
    ArvoTools::Control::VRMode::SetOn(true);
    EXPECT_TRUE(carousel.Init());
    // Init shows "a"; going back from the first product wraps to "b", going on from the last wraps
    // to "a", and the next step gives "b" again.
    carousel.Previous();
    carousel.Next();
    carousel.Next();
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "a", "b"}));
    ArvoTools::Control::VRMode::SetOn(false);
    ArvoTools::Control::VRMode::SetAvailable(false);
    Velto::ProductCarousel::showChoiceWindow = nullptr;
}
