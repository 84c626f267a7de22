/*
 * Checks the rules of the resident's configuration screen on the screen object itself, without
 * building a view. A test prepares catalogue and limits, opens the screen, loads a room, sends it
 * calls or global events and reads back its dots, rows, options and tags. Blocked input, price
 * tags, the order preview and VR each take the dots away, and the tests pin down whether and when
 * they return. A frame counts as 0.02 s, so the 60 frames after loading are 1.2 s, just past the
 * one-second delay of the dots.
 */
#include "tenant/TenantConfig.h"

#include <gtest/gtest.h>

#include "TenantFixture.h"
#include "core/UserNotice.h"
#include "input/DeviceSensors.h"
#include "room/RoomObject.h"
#include "room/SubAreaBuilder.h"

using namespace TenantTest;

// ---- Opening ----

TEST_F(Tenant, WithoutASelectedSubAreaTheScreenStopsAndMakesNoDots) {
    // Cleared before the screen opens, because the screen looks for its sub-area at that moment.
    // The product has two enabled colours and would otherwise earn a dot.
    subArea.reset();
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    EXPECT_TRUE(config->Failed());
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    EXPECT_TRUE(config->Dots().empty());
}

// The command line's open-room run enters this screen's state before the resident is logged in
// and builds the room itself: the screen takes that room over as it stands, without a second
// build, and marks its products once they are ready.
TEST_F(Tenant, ARoomBuiltAfterTheScreenOpenedIsTakenOverNotBuiltAgain) {
    // Holds the data while the fixture's own pointer is empty, so the same sub-area can be put
    // back.
    auto keep = subArea;
    subArea.reset();
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    ASSERT_TRUE(config->Failed());
    subArea = keep;
    subArea->ID = "sa-bath";
    auto& builder = engine->CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
    builder.BuildSubArea(subArea);
    Velto::RoomObject* room = builder.CurrentSubArea();
    ASSERT_NE(room, nullptr);
    // No frame has run since BuildSubArea, so the screen recovers during the build itself.
    EXPECT_FALSE(config->Failed());
    EXPECT_EQ(config->Title(), "CONFIGUREER: Badkamer");
    Frame();
    // The same pointer after a frame shows that the screen did not build a second room.
    EXPECT_EQ(builder.CurrentSubArea(), room);
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    EXPECT_EQ(DotIds(), (std::vector<std::string>{"pair"}));
}

TEST_F(Tenant, TheTitleNamesTheRoom) {
    OpenScreen();
    EXPECT_FALSE(config->Failed());
    EXPECT_EQ(config->Title(), "CONFIGUREER: Badkamer");
}

// ---- Which products get a dot ----

TEST_F(Tenant, DotsOnlyOverProductsThatOfferAChoiceAndOnlyAfterTheDelay) {
    // Each product has its own group name because the first limit for a name holds. "single" and
    // "swap" get one enabled choice, "pair" gets two, and "plain" has no group.
    AddToCatalogue(WithGroup("single", "Greep", 1));
    AddToCatalogue(WithGroup("swap", "Poot", 1));
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    AddToCatalogue(Record("plain"));
    // The position has to match the saved "swap" at (2, 0, 0). This replacement is the one thing
    // that sets "swap" apart from "single".
    controller->AddProductReplacement(ProductUniqueID("swap", Vector3(2, 0, 0)),
                                      Velto::ProductController::ProductOption("plain", 10.0f));
    OpenScreen();
    // Called directly because LoadRoom would let the dot delay pass and hide the moment before it.
    controller->LoadProductList({Save("single", Vector3(1, 0, 0)), Save("swap", Vector3(2, 0, 0)),
                                 Save("pair", Vector3(3, 0, 0)), Save("plain", Vector3(4, 0, 0))},
                                [this] { ApplyLimits(); }, false);
    Settle(5);
    EXPECT_TRUE(config->Dots().empty()) << "dots come a second after the products";
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(DotIds(), (std::vector<std::string>{"swap", "pair"}));

    // The product with only a replacement opens a panel with the options and no rows.
    config->OnProductDotClicked(config->Dots()[0]);
    // A group with one enabled choice gives no row, since there is nothing to choose; the dot
    // comes from the replacement alone.
    EXPECT_TRUE(config->Rows().empty());
    ASSERT_TRUE(config->ProductOptions().has_value());
    EXPECT_EQ(config->ProductOptions()->SelectedProduct.ID, "swap");
    ASSERT_EQ(config->ProductOptions()->Replacements.size(), 1u);
    EXPECT_EQ(config->ProductOptions()->Replacements[0].ID, "plain");
}

TEST_F(Tenant, AViewOnlyRoomHasNoDotsAndItsEditOnlyObjectsAreOff) {
    subArea->IsEditable = false;
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    auto& editOnly = engine->CreateObject("save button");
    OpenScreen();
    // Added after the screen has opened, so it takes the build event raised next to switch the
    // object off.
    config->disableOnViewOnly.push_back(editOnly.MakeRef());
    GEM::Raise(SubAreaBuildEvent(Vector3(3, 2.6f, 2)));
    EXPECT_FALSE(editOnly.ActiveSelf());
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    EXPECT_TRUE(config->Dots().empty());
}

TEST_F(Tenant, BlockingInputRemovesDotsAndPanelAndKeepsThemAway) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    config->OnProductDotClicked(config->Dots()[0]);
    config->BlockTenantInput();
    EXPECT_TRUE(config->Dots().empty());
    EXPECT_FALSE(config->IsShowingTenantChoices());
    // Asking for dots again shows that the block is a lasting state and not a single removal.
    config->SpawnDots();
    EXPECT_TRUE(config->Dots().empty());
}

// ---- Dot states ----

TEST_F(Tenant, ClickingADotTwiceOpensThenClosesAndTheMarkOutlivesARestartPerDesign) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    // The uneven position makes the rounding in the key visible: 1.04 becomes 1.0 and 0.55 becomes
    // 0.6.
    LoadRoom({Save("pair", Vector3(1.04f, 0, 0.55f))});
    ASSERT_EQ(config->Dots().size(), 1u);
    auto dot = config->Dots()[0];
    EXPECT_EQ(dot->currentType, Type::Unvisited);

    config->OnProductDotClicked(dot);
    EXPECT_EQ(dot->currentType, Type::Viewing);
    EXPECT_TRUE(dot->HasLine());
    EXPECT_TRUE(config->IsShowingTenantChoices());
    config->OnProductDotClicked(dot);
    EXPECT_EQ(dot->currentType, Type::Visited);
    EXPECT_FALSE(dot->HasLine());
    EXPECT_FALSE(config->IsShowingTenantChoices());
    EXPECT_EQ(config->SelectedDot(), nullptr);

    // The mark is in the preferences file under the design and the rounded position.
    EXPECT_EQ(TenantConfig::VisitedKey("Modern", Vector3(1.04f, 0, 0.55f)), "Modern.(1.0, 0.0, 0.6)");
    Platform::Preferences::Reset();  // as after a restart: read from the file again
    // SpawnDots makes the dots anew, so the state is read from Dots() again and not from the
    // earlier `dot`.
    config->SpawnDots();
    EXPECT_EQ(config->Dots()[0]->currentType, Type::Visited);
    // The design's name is part of the key, so under another name the same position has no mark
    // yet.
    design->SetName("Klassiek");
    config->SpawnDots();
    EXPECT_EQ(config->Dots()[0]->currentType, Type::Unvisited);
}

TEST_F(Tenant, ADotWhoseProductIsGoneRemovesItselfAndOpensNothing) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    AddToCatalogue(WithGroup("other", "Front", 2));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0)), Save("other", Vector3(2, 0, 0))});
    ASSERT_EQ(config->Dots().size(), 2u);
    auto dot = config->Dots()[0];
    // The dot is picked up before its product goes, to be clicked afterwards as a late tap would.
    controller->RemoveProduct(dot->Product.Get(), false);
    Frame();
    config->OnProductDotClicked(dot);
    EXPECT_FALSE(config->IsShowingTenantChoices());
    EXPECT_EQ(config->PanelProduct(), nullptr);
    // DotIds writes "?" for a dot without a product, so a leftover dot would show up in this list.
    EXPECT_EQ(DotIds(), (std::vector<std::string>{"other"}));
}

// ---- Tap rules ----

TEST_F(Tenant, ATapOnNothingClosesAndATapOnAnotherProductSwitchesThePanel) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    AddToCatalogue(WithGroup("other", "Front", 2));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0)), Save("other", Vector3(2, 0, 0))});
    Product* pair = ProductWithId("pair");
    Product* other = ProductWithId("other");

    // TapProduct selects the product and raises the selection event, so the panel is opened by way
    // of the product and not its dot.
    TapProduct(pair);
    EXPECT_EQ(config->PanelProduct(), pair);
    TapProduct(other);
    EXPECT_EQ(config->PanelProduct(), other);
    EXPECT_EQ(config->DotOf(pair)->currentType, Type::Visited);
    EXPECT_EQ(config->DotOf(other)->currentType, Type::Viewing);
    // "Front" belongs to `other` alone, which shows that the rows were made anew for the second
    // product.
    ASSERT_EQ(config->Rows().size(), 1u);
    EXPECT_EQ(config->Rows()[0].VariationGroup->Name, "Front");

    ArvoTools::Input::TappedEventArgs consumed(ArvoTools::Input::InputButton::PRIMARY, {});
    consumed.HasConsumer = true;
    GEM::Raise(consumed);
    EXPECT_TRUE(config->IsShowingTenantChoices()) << "a tap an object took is not a tap on empty space";
    TapNothing();
    EXPECT_FALSE(config->IsShowingTenantChoices());
    EXPECT_EQ(config->DotOf(other)->currentType, Type::Visited);
}

// ---- Rows and tiles ----

TEST_F(Tenant, AVariationThePlannerDisabledInTheRoomIsNotOffered) {
    // The design allows two of the three colours of "Kleur".
    AddToCatalogue(WithGroup("first", "Kleur", 2));
    // The 3 has no effect here: WithGroup finds the "Kleur" limit made for "first" and leaves it,
    // so "Rood" stays off in the design.
    AddToCatalogue(WithGroup("second", "Kleur", 3));
    OpenScreen();
    LoadRoom({Save("first", Vector3(1, 0, 0)), Save("second", Vector3(2, 0, 0))});
    // The second product's own record would allow "Rood".
    ProductWithId("second")->Data()->VariationGroups()[0]->Variations[2]->IsEnabled = true;
    config->OnProductDotClicked(config->DotOf(ProductWithId("second")));
    ASSERT_EQ(config->Rows().size(), 1u);
    std::vector<std::string> tiles;
    for (const auto& v : config->Rows()[0].items) tiles.push_back(v->Name);
    // "Rood" is on in the product's own data and still missing, so that flag alone does not put a
    // tile in the row.
    EXPECT_EQ(tiles, (std::vector<std::string>{"Wit", "Zwart"}));
}

TEST_F(Tenant, ATileChangesTheProductListsTheChangeAndTheTotalCountsIt) {
    design->Price = 500.0f;
    AddToCatalogue(WithGroup("pair", "Kleur", 3));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    config->OnProductDotClicked(config->Dots()[0]);
    ASSERT_EQ(config->Rows().size(), 1u);
    ASSERT_EQ(config->Rows()[0].items.size(), 3u);
    EXPECT_EQ(config->Rows()[0].selected, 0);
    // Taken after the panel is open, so the difference counts only what the tile adds.
    const int before = ArvoTools::ChangeManager::Instance().Count();

    config->SelectTile(0, 2);  // "Rood", 75
    Product* p = ProductWithId("pair");
    EXPECT_EQ(p->Data()->VariationGroups()[0]->CurrentVariation()->Name, "Rood");
    EXPECT_EQ(config->Rows()[0].selected, 2);
    EXPECT_EQ(ArvoTools::ChangeManager::Instance().Count(), before + 1);
    // The design's 500 plus 75 for "Rood"; the product itself was saved without an extra price.
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 575.0f);
    config->SelectTile(0, 2);  // the selected tile again: nothing more
    EXPECT_EQ(ArvoTools::ChangeManager::Instance().Count(), before + 1);
}

// ---- Price tags ----

TEST_F(Tenant, PriceTagsOnlyOverNonStructuralProductsWithAnExtraPrice) {
    AddToCatalogue(WithGroup("paid", "Kleur", 2));
    AddToCatalogue(Record("free"));
    AddToCatalogue(Record("wall", "structural"));
    OpenScreen();
    // The wall is loaded first and the other products from its callback, so all of them stand
    // before the tags are asked for. The wall's 80 would earn a tag if structural products
    // counted; the prices of nothing and -5 show that only an amount above zero does.
    controller->LoadStructuralProductList({Save("wall", Vector3(0.0f), Vector3(0.0f), 80.0f)}, [&] {
        controller->LoadProductList({Save("paid", Vector3(1, 0, 0), Vector3(0.0f), 25.5f),
                                     Save("free", Vector3(2, 0, 0)),
                                     Save("free", Vector3(3, 0, 0), Vector3(0.0f), -5.0f)},
                                    [this] { ApplyLimits(); }, false);
    });
    Settle();
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_EQ(config->Dots().size(), 1u);

    config->ShowProductPrices(true);
    ASSERT_EQ(config->PriceTags().size(), 1u);
    EXPECT_EQ(config->PriceTags()[0].Product.Get(), ProductWithId("paid"));
    EXPECT_FLOAT_EQ(config->PriceTags()[0].extraPrice, 25.5f);
    EXPECT_TRUE(config->Dots().empty());
    config->SpawnDots();
    EXPECT_TRUE(config->Dots().empty()) << "no dots while the tags are shown";

    config->ShowProductPrices(false);
    EXPECT_TRUE(config->PriceTags().empty());
    // The dots are back without a frame in between: the one-second delay does not apply here.
    EXPECT_EQ(config->Dots().size(), 1u);
}

TEST_F(Tenant, TheOrderPreviewTakesDotsAndPanelAwayAndHidingItBringsTheDotsBack) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    config->OnProductDotClicked(config->Dots()[0]);
    config->ShowOrderPreview();
    EXPECT_TRUE(config->Dots().empty());
    EXPECT_FALSE(config->IsShowingTenantChoices());
    config->HideOrderPreview();
    // Checked straight after the call, so these dots return without the delay too.
    EXPECT_EQ(config->Dots().size(), 1u);
}

// ---- VR ----

// Without a head-mounted view the VR button says so and leaves the room as it was; with one,
// the dots give way to the VR view and come back a second after switching back.
TEST_F(Tenant, TheVRButtonSaysNotAvailableOnADesktopAndSwitchesWhereThereIsOne) {
    // Declared before the sink, whose lambda keeps a reference to it and adds each notice.
    std::vector<std::string> notes;
    Velto::UserNotice::Sink sink;
    sink.notification = [&notes](const std::string& text) { notes.push_back(text); };
    Velto::UserNotice::Install(sink);
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    ASSERT_EQ(config->Dots().size(), 1u);

    ArvoTools::Control::VRMode::SetAvailable(false);
    config->VRButtonClicked();
    EXPECT_EQ(notes, (std::vector<std::string>{"VR is niet beschikbaar op dit apparaat"}));
    EXPECT_FALSE(config->IsInVR());
    // The refused switch must leave the dots alone; the notice is its only effect.
    EXPECT_EQ(config->Dots().size(), 1u);

    ArvoTools::Control::VRMode::SetAvailable(true);
    config->VRButtonClicked();
    EXPECT_TRUE(config->IsInVR());
    EXPECT_TRUE(config->Dots().empty()) << "no dots in the head-mounted view";
    // 200 frames of 0.02 s are 4 s.
    for (int i = 0; i < 200; ++i) Frame();  // past the 3.5 s settling
    config->VRButtonClicked();
    Frame();
    Frame();
    EXPECT_FALSE(config->IsInVR());
    EXPECT_TRUE(config->Dots().empty());
    // 1.2 s more, enough for the one-second delay that does apply after VR.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(config->Dots().size(), 1u) << "the dots are back a second later";
    // The setting is static and would otherwise carry over into the tests that follow.
    ArvoTools::Control::VRMode::SetAvailable(false);
}
