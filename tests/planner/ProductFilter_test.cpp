// The product filter: the grid narrowed by name, planning step, colour, category and price and
// ordered; adding a product; the product menu's three actions.
#include "planner/ProductFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PlannerFixture.h"
#include "catalogue/ProductCatalogue.h"
#include "planner/PlannerProductPlacement.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"

using namespace PlannerTest;
namespace PF = Velto::UI::ProductFilter;

namespace {

// Exercises the product filter, the planning step that sets its category, and the menu on a placed
// product. The Filter tests fill the catalogue, build the grid and compare the visible tile names
// after each change. Filters combine, so a filter left on still counts in the checks that follow
// it. The grid has no tiles until the catalogue reports ready, which may happen before or after
// the grid is built. The Menu tests load two products, open the menu through the tap hook or Show,
// and invoke its buttons.
class Filter : public PlannerFixture {
protected:
    // Fills the catalogue with records that differ in what the filters look at: colours, prices,
    // categories and the structural tag. InvokeReady comes last, because the grid takes its tiles
    // from a catalogue that is ready.
    void Catalogue() {
        AddToCatalogue(Named("wall-60", "Bovenkast 60 cm", "hanging", "KitchenCabinet", 219, {"Wit hoogglans", "Eiken"}));
        AddToCatalogue(Named("wall-40", "Bovenkast 40 cm", "hanging", "KitchenCabinet", 189, {"Antraciet mat"}));
        AddToCatalogue(Named("base-60", "Onderkast 60 cm", "placementAllowed", "KitchenCabinet", 289, {"Wit hoogglans"}));
        AddToCatalogue(Named("sink", "Spoelbak RVS", "cutout", "Sink", 149, {"Geborsteld RVS"}));
        AddToCatalogue(Named("door", "Binnendeur", "structural", "Door", 412));
        AddToCatalogue(Named("tile", "Wandtegel", "structural", "Tiles", 39, {"Zandsteen"}));
        AddToCatalogue(Named("tap", "Keukenkraan", "", "Tap", 99, {}));
        // Alters the record added last, so this line has to follow the tap directly. As a
        // sub-product the tap gets no tile, which leaves seven tiles for eight records.
        Velto::ProductCatalogue::Instance().Catalogue().back()->SubType = VD::ProductSubType::sub;
        // A price of -1 means that the product has none. It sorts last whether prices go up or
        // down.
        AddToCatalogue(Named("lamp", "Lamp zonder prijs", "", "Light", -1));
        Velto::ProductCatalogue::Instance().InvokeReady();
    }
    // Comes before Type, Grid and Widget, which all go through the filter pointer set here.
    PF::ProductFilter& Open() {
        filter = &PF::ProductFilter::Build(Layer("FilterLayer"));
        Frame();
        return *filter;
    }
    // Setting the field's text is enough to narrow the grid: the tests read the names straight
    // after it, without a frame in between.
    void Type(const std::string& text) { filter->nameFilter->ifFilter->SetText(text); }
    std::vector<std::string> Grid() const { return filter->VisibleNames(); }
    template <class W>
    W* Widget() const {
        // Takes the first filter of the requested type and gives null when there is none, so
        // callers assert on the result.
        for (auto* f : filter->filters)
            if (auto* w = dynamic_cast<W*>(f)) return w;
        return nullptr;
    }
    PF::ProductFilter* filter = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(Filter, OneTilePerPlaceableProductInNameOrderWithoutSubProducts) {
    Catalogue();
    Open();
    EXPECT_EQ(filter->Items().size(), 7u) << "the sub-product has no tile";
    EXPECT_EQ(Grid(), (Names{"Binnendeur", "Bovenkast 40 cm", "Bovenkast 60 cm", "Lamp zonder prijs", "Onderkast 60 cm",
                             "Spoelbak RVS", "Wandtegel"}));
}

TEST_F(Filter, TypingPartOfANameKeepsTheTilesContainingItInAnyCaseAndClearingBringsThemBack) {
    Catalogue();
    Open();
    Type("BOVENk");
    EXPECT_EQ(Grid(), (Names{"Bovenkast 40 cm", "Bovenkast 60 cm"}));
    EXPECT_TRUE(filter->nameFilter->btnClear->interactable);
    EXPECT_TRUE(filter->nameFilter->clearIcon->Object().ActiveSelf());
    // The text has to occur as one piece, space included: "bovenkast 6" fits the 60 cm cabinet and
    // not the 40 cm one.
    Type("bovenkast 6");
    EXPECT_EQ(Grid(), (Names{"Bovenkast 60 cm"}));
    Type("zzz");
    EXPECT_TRUE(Grid().empty());
    // Clearing shows what the planning step allows, no more.
    filter->SetCategory("structural", true);
    filter->nameFilter->btnClear->onClick.Invoke();
    EXPECT_EQ(filter->nameFilter->ifFilter->GetText(), "");
    EXPECT_FALSE(filter->nameFilter->btnClear->interactable);
    const Names cleared = Grid();
    // Passing true to SetCategory leaves the category out instead of keeping only that one. Seven
    // tiles less the door and the wall tile makes five.
    EXPECT_EQ(cleared.size(), 5u);
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), "Binnendeur"), 0);
}

TEST_F(Filter, ThePlanningStepDecidesTheCategory) {
    Catalogue();
    Open();
    auto& placementObject = engine->CreateObject("Placement");
    auto& placement = placementObject.AddComponent<Velto::UI::UI_PlannerProductPlacement>();
    // Set before the first frame, so the flag is already off when the component starts. The test
    // needs Apply alone.
    placement.buildOnStart = false;
    Frame();
    placement.Apply("PlannerVresEdit");
    EXPECT_EQ(Grid(), (Names{"Binnendeur", "Wandtegel"})) << "the room layout: structural elements only";
    EXPECT_TRUE(filter->Category().active);
    placement.Apply("PlannerDesign");
    const Names design = Grid();
    EXPECT_EQ(design.size(), 5u);
    EXPECT_EQ(std::count(design.begin(), design.end(), "Wandtegel"), 0) << "the design: structural elements left out";
    placement.Apply("TenantConfig");
    EXPECT_EQ(Grid(), design) << "another state changes nothing";
    // A default event carries an empty category. Raised while structural products are left out, it
    // brings the grid back from five tiles to seven.
    ProductPlacementFilterEvent off;
    GEM::Raise(off);
    EXPECT_EQ(Grid().size(), 7u) << "an empty category switches the category filter off";
}

TEST_F(Filter, ColourCategoryAndPriceNarrowTheGridFromTheCataloguesData) {
    Catalogue();
    Open();
    auto* colour = Widget<PF::UI_ColourFilter>();
    auto* category = Widget<PF::UI_EnumFilter>();
    auto* price = Widget<PF::UI_ValueFilter>();
    ASSERT_TRUE(colour && category && price);
    const auto& families = PF::ColourFamilies();
    // The family is looked up by name, so the test does not depend on the order of the table. A
    // name that is not found would give an index one past the end.
    const int grey = static_cast<int>(std::find_if(families.begin(), families.end(),
                                                   [](const auto& f) { return f.name == "Grijs"; }) - families.begin());
    const int wood = static_cast<int>(std::find_if(families.begin(), families.end(),
                                                   [](const auto& f) { return f.name == "Hout"; }) - families.begin());
    colour->SetFamily(grey, true);
    EXPECT_EQ(Grid(), (Names{"Bovenkast 40 cm"})) << "Antraciet is grey";
    colour->SetFamily(wood, true);
    // One matching variation is enough: the 60 cm cabinet comes in through Eiken, although its
    // other choice is white.
    EXPECT_EQ(Grid(), (Names{"Bovenkast 40 cm", "Bovenkast 60 cm"})) << "either colour";
    colour->SetFamily(grey, false);
    colour->SetFamily(wood, false);
    // With no family switched on the colour filter lets everything through, rather than nothing.
    EXPECT_EQ(Grid().size(), 7u);

    // The categories drop-down lists the catalogue's categories after "Alle categorieën".
    const auto& options = category->dropdown->options;
    // KitchenCabinet appears once although three products have it. Tap is absent, since its one
    // product is a sub-product.
    EXPECT_EQ(options, (Names{"Alle categorie\xC3\xAB" "n", "Door", "KitchenCabinet", "Light", "Sink", "Tiles"}));
    const auto sink = std::find(options.begin(), options.end(), "Sink");
    ASSERT_NE(sink, options.end());
    category->Choose(static_cast<int>(sink - options.begin()));
    EXPECT_EQ(Grid(), (Names{"Spoelbak RVS"}));
    // Index 0 is the entry for all categories, so the price check below starts from the full grid.
    category->Choose(0);

    price->Choose(2);  // 100 to 250 euros
    // The prices 189, 219 and 149 fall inside the range. 39 lies below it, 289 and 412 lie above
    // it, and the lamp without a price is left out.
    EXPECT_EQ(Grid(), (Names{"Bovenkast 40 cm", "Bovenkast 60 cm", "Spoelbak RVS"}));
    Type("60");
    // The 60 cm base cabinet matches the text too, but at 289 it is still held back by the price
    // filter.
    EXPECT_EQ(Grid(), (Names{"Bovenkast 60 cm"})) << "filters combine";
}

TEST_F(Filter, TheSortOrderOrdersTheGrid) {
    Catalogue();
    Open();
    filter->SetCategory("structural", true);
    filter->SetOrder(PF::ProductFilterOrder::Value_Up);
    EXPECT_EQ(Grid(), (Names{"Spoelbak RVS", "Bovenkast 40 cm", "Bovenkast 60 cm", "Onderkast 60 cm", "Lamp zonder prijs"}))
        << "cheapest first, no price last";
    filter->SetOrder(PF::ProductFilterOrder::Value_Down);
    // Not simply the reverse of the ascending order: the four priced products turn around while
    // the lamp stays at the end.
    EXPECT_EQ(Grid(), (Names{"Onderkast 60 cm", "Bovenkast 60 cm", "Bovenkast 40 cm", "Spoelbak RVS", "Lamp zonder prijs"}));
    filter->SetOrder(PF::ProductFilterOrder::AlphaEnum);
    // Orders by category first and by name within it: the three of KitchenCabinet, then Light,
    // then Sink.
    EXPECT_EQ(Grid(), (Names{"Bovenkast 40 cm", "Bovenkast 60 cm", "Onderkast 60 cm", "Lamp zonder prijs", "Spoelbak RVS"}));
    filter->sortOrder->ddOrder->SetValue(0);
    EXPECT_EQ(Grid().front(), "Bovenkast 40 cm");
}

TEST_F(Filter, ATileShowsItsProductInTheDetailsAndAHiddenTileEmptiesThem) {
    Catalogue();
    Open();
    filter->ShowFilter();
    // This is wall-60, the product priced at 219, and not the first visible name. Items() and the
    // sorted grid are therefore not interchangeable by index.
    PF::UI_ProductItem* tile = filter->Items()[0];
    tile->btnSelect->onClick.Invoke();
    ASSERT_EQ(filter->SelectedItem(), tile);
    ASSERT_TRUE(filter->selectedProduct->SelectedProduct);
    EXPECT_EQ(filter->selectedProduct->txtName->text, tile->Product->Name);
    EXPECT_EQ(filter->selectedProduct->txtPrice->text, "\xE2\x82\xAC" "219,00");
    PF::UI_ProductItem* other = filter->Items()[1];
    other->btnSelect->onClick.Invoke();
    EXPECT_FALSE(tile->IsSelected);
    EXPECT_TRUE(other->IsSelected);
    Type("zzz");
    // Filtering away the selected tile has to drop the selection as well, or the details would go
    // on showing a product that is no longer in the grid.
    EXPECT_EQ(filter->SelectedItem(), nullptr);
    EXPECT_FALSE(filter->selectedProduct->Object().ActiveSelf());
}

TEST_F(Filter, AddingPlacesTheHeldProductFirstAndCreatesTheNewOneAtTheSpawnPositionInDragMode) {
    Catalogue();
    Open();
    // A newly created product starts out being placed, which gives the held product that
    // AddProduct must deal with before it brings in the next.
    Product* held = controller->CreateProduct(*Velto::ProductCatalogue::Instance().FindProductMetaDataByID("base-60"));
    ASSERT_TRUE(held && held->IsBeingPlaced());
    filter->ShowFilter();
    filter->AddProduct(Velto::ProductCatalogue::Instance().FindProductMetaDataByID("wall-60"));
    EXPECT_FALSE(held->IsBeingPlaced()) << "the held product is put down (or sent back) first";
    EXPECT_FALSE(filter->IsFilterShowing()) << "the grid closes";
    EXPECT_NE(engine->Find("NullBox"), nullptr) << "the unpacking box stands while the product comes";
    // The held product, the grid and the box are checked right after the call. The new product
    // arrives later, so it is looked up only after this wait.
    Settle(120);
    Product* added = nullptr;
    // Searched by ID, because the held product may or may not still be in the list and its
    // position there cannot be relied on.
    for (Product* p : controller->Products())
        if (p->Data()->ID == "wall-60") added = p;
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->IsBeingPlaced());
    ASSERT_EQ(added->Data()->VariationGroups().size(), 1u) << "the new product has the record's choices";
    EXPECT_EQ(added->Data()->VariationGroups()[0]->Variations.size(), 2u);
    EXPECT_EQ(controller->SelectedProduct(), added);
    EXPECT_NEAR(glm::length(added->GetTransform().Position() - subArea->SpawnPos), 0.0f, 1e-4f);
}

TEST_F(Filter, AProductTheCatalogueCannotDeliverGivesTheMessageWithItsId) {
    Catalogue();
    Open();
    // A complete record that is never added to the catalogue, so the lookup by its ID has to fail.
    auto ghost = std::make_shared<VD::ProductData>(Named("ghost-1", "Spook"));
    filter->AddProduct(ghost);
    Settle(30);
    const auto texts = MessageTexts();
    // MessageTexts joins header and message with a bar, so the space before the bar belongs to the
    // header.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Foutmelding |Kan subproduct met ghost-1 niet vinden"), texts.end());
    for (Product* p : controller->Products()) EXPECT_NE(p->Data()->ID, "ghost-1");
}

TEST_F(Filter, TheGridWaitsForTheCatalogue) {
    AddToCatalogue(Named("a", "Alfa"));
    Open();
    EXPECT_TRUE(filter->Items().empty());
    // The grid that is already open fills itself on this call, without being built again.
    Velto::ProductCatalogue::Instance().InvokeReady();
    EXPECT_EQ(Grid(), (Names{"Alfa"}));
}

// ---- Product menu ----

class Menu : public PlannerFixture {
protected:
    // The base setup goes first, as it provides the controller and the canvas used here. The menu
    // gets its canvas before its first frame. The pointers a and b follow the order of the load
    // and belong to the controller.
    void SetUp() override {
        PlannerFixture::SetUp();
        AddToCatalogue(Record("a"));
        AddToCatalogue(Record("b"));
        controller->LoadProductList({Save("a", Vector3(0.0f)), Save("b", Vector3(2, 0, 0))}, {}, false);
        Settle();
        auto& layer = Layer("MenuLayer");
        menu = &layer.AddComponent<Velto::UI::ProductMenu>();
        menu->canvas = &layer;
        Frame();
        a = controller->Products()[0];
        b = controller->Products()[1];
    }
    // Counts the menu components under the canvas, so a leftover from an earlier tap shows up. The
    // tests run a frame first, which lets a closed menu disappear before the count.
    size_t OpenMenus() const { return canvas->GetComponentsInChildren<Velto::UI::UI_ProductMenu>().size(); }
    Velto::UI::ProductMenu* menu = nullptr;
    Product* a = nullptr;
    Product* b = nullptr;
};

TEST_F(Menu, TappingTheSameProductTwiceKeepsOneMenuAndAnotherMovesIt) {
    ASSERT_TRUE(Product::PlacementHooks::showProductMenu) << "the menu installs the planner's tap";
    Product::PlacementHooks::showProductMenu(*a);
    Product::PlacementHooks::showProductMenu(*a);
    Frame();
    EXPECT_EQ(OpenMenus(), 1u);
    EXPECT_EQ(menu->GetTarget(), a);
    Product::PlacementHooks::showProductMenu(*b);
    Frame();
    EXPECT_EQ(OpenMenus(), 1u);
    EXPECT_EQ(menu->GetTarget(), b);
    // A null target closes the menu.
    menu->Show(nullptr);
    Frame();
    EXPECT_EQ(OpenMenus(), 0u);
}

TEST_F(Menu, MoveDeleteAndConfigureEachDoTheirThingAndCloseTheMenu) {
    menu->Show(a);
    menu->Menu()->btnMove->onClick.Invoke();
    EXPECT_TRUE(a->IsBeingPlaced());
    Frame();
    EXPECT_EQ(OpenMenus(), 0u);
    // Ends the move started above, so the configure step begins with a product that is not being
    // placed.
    a->Place(false);

    std::vector<Product*> entered;
    auto listen = ArvoTools::GlobalEvents::Subscription::To<EnterVariationMenuEvent>(
        [&entered](EnterVariationMenuEvent& e) { entered.push_back(e.Product.Get()); });
    // Selected first, so that configuring has a selection to clear.
    controller->AddSelectedProduct(a);
    menu->Show(a);
    menu->Menu()->btnConfig->onClick.Invoke();
    EXPECT_EQ(entered, std::vector<Product*>{a});
    EXPECT_EQ(controller->SelectedProduct(), nullptr) << "configuring takes it out of the selection";
    Frame();
    EXPECT_EQ(OpenMenus(), 0u);

    menu->Show(b);
    // Deleting takes b out of the room, so the pointer is not used after this.
    menu->Menu()->btnDelete->onClick.Invoke();
    Frame();
    EXPECT_EQ(controller->Products(), std::vector<Product*>{a});
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged()) << "the removal is a change";
    EXPECT_EQ(OpenMenus(), 0u);
}

TEST_F(Menu, AHideRequestClosesTheMenuAndDeselectsItsProduct) {
    controller->AddSelectedProduct(a);
    menu->Show(a);
    Frame();
    // The request is an event, so the sender needs no pointer to the menu. It also clears the
    // selection made above.
    GEM::Raise(Velto::RequestHideProductMenuEvent{});
    Frame();
    EXPECT_EQ(OpenMenus(), 0u);
    EXPECT_EQ(controller->SelectedProduct(), nullptr);
}

}  // namespace
