/*
 * Checks that a tenant's price sheet adds up to the cent. The first tests hand made-up items
 * straight to the calculation and compare decimals, with no room involved. The fixture tests load
 * a room through the controller, change it where needed, and compare the sheet read from that room
 * with the controller's own running total. In those tests the catalogue is filled before the
 * products that refer to it are loaded, and the loads have to settle before a product or a price
 * is read.
 */
#include "tenant/TenantPrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProductsFixture.h"
#include "core/ChangeManager.h"
#include "core/Formatter.h"
#include "core/GlobalEventsManager.h"

using namespace ProductsTest;
using Velto::PriceLine;
using Velto::PriceSheet;
using Velto::TenantPrices;

namespace {

// Compares amounts as Dutch text, so 129995 at scale 2 reads "€1.299,95" and a wrong digit or
// scale shows up.
std::string Euro(const Platform::Decimal& d) { return ArvoTools::Util::Formatter::ToDutchCurrencyString(d); }

// structural is false unless given, because a product marked structural is left out of the sheet
// by Compute.
TenantPrices::Item Line(PriceLine::Kind kind, const std::string& title, float amount, bool structural = false) {
    TenantPrices::Item i;
    i.kind = kind;
    i.title = title;
    i.amount = amount;
    i.structural = structural;
    return i;
}

}  // namespace

// ---- Amounts ----

TEST(TenantPricesAmounts, FloatsBecomeTheCentsThatWereMeant) {
    // cents is the mantissa at scale 2, so 14995 stands for 149.95. Half cents move away from zero
    // on both signs: 0.125 gives 13 and -12.345 gives -1235. Values that are not finite, and one
    // as large as 1.0e13, become zero.
    struct Case {
        float in;
        int64_t cents;
    } cases[] = {
        {149.95f, 14995},  // binary 149.94999...
        {1.005f, 101},     // binary 1.00499..., meant as a half cent: away from zero
        {-12.345f, -1235},
        {0.125f, 13},
        {19.99f, 1999},
        {-0.0f, 0},
        {1234567.5f, 123456750},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {1.0e13f, 0},
    };
    for (const Case& c : cases) {
        Platform::Decimal d = TenantPrices::Euros(c.in);
        // The scale stays 2 even where the amount falls back to zero, so results can be compared
        // by mantissa alone.
        EXPECT_EQ(d.scale, 2) << c.in;
        EXPECT_EQ(d.mantissa, c.cents) << c.in;
    }
}

TEST(TenantPricesAmounts, SumsAreExactWhereFloatsDrift) {
    // A thousand times 0.10 in floats is not 100.00; the sheet's sum is.
    std::vector<TenantPrices::Item> items;
    // Runs beside the items as the counterexample; the check that it misses 100 shows that this
    // input really does drift.
    float floatSum = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        items.push_back(Line(PriceLine::Kind::Product, "p", 0.10f));
        floatSum += 0.10f;
    }
    PriceSheet sheet = TenantPrices::Compute(items);
    // Ten cents a thousand times is 10000 cents.
    EXPECT_EQ(sheet.total, Platform::Decimal(10000, 2));
    EXPECT_NE(floatSum, 100.0f);
    // Terms of different scales are brought to the finer one: 0.5 plus -0.125 is 0.375, held as
    // 375 at scale 3.
    EXPECT_EQ(TenantPrices::Add(Platform::Decimal(5, 1), Platform::Decimal(-125, 3)), Platform::Decimal(375, 3));
}

// ---- The sheet ----

TEST(TenantPricesSheet, DesignFirstThenNonStructuralProductsThenPaidChoices) {
    // The items are out of order on purpose, so the order of the result has to come from Compute.
    std::vector<TenantPrices::Item> items = {
        Line(PriceLine::Kind::Variation, "Front", 150.0f),
        Line(PriceLine::Kind::Product, "Vloer", 50.0f, true),
        Line(PriceLine::Kind::Product, "Kast", 0.0f),
        Line(PriceLine::Kind::Variation, "Greep", 0.0f),
        Line(PriceLine::Kind::Design, "Luxe", 1000.0f),
        Line(PriceLine::Kind::Product, "Wastafel", 149.95f),
    };
    PriceSheet sheet = TenantPrices::Compute(items);
    std::vector<std::string> titles;
    for (const auto& l : sheet.lines) titles.push_back(l.title);
    // A product without a price (Kast) keeps its line, while a choice without a price (Greep) and
    // the structural Vloer get none.
    EXPECT_EQ(titles, (std::vector<std::string>{"Luxe", "Kast", "Wastafel", "Front"}));
    // 1000.00 + 0.00 + 149.95 + 150.00; the 50.00 of Vloer is not in it.
    EXPECT_EQ(Euro(sheet.total), "€1.299,95");
}

// ---- The room ----

using TenantPricesRoom = ProductsFixture;

// A room with a design price, a paid shared colour, a structural product with a price of its
// own (not counted) and a product swapped for a replacement with an extra price: the sheet's
// total, the running total and the preview's lines all agree.
TEST_F(TenantPricesRoom, TheSheetTotalIsTheRunningTotalOfARoomWithChoicesAndAReplacement) {
    design = std::make_shared<VD::DesignData>();
    design->Price = 1249.5f;
    design->SetName("Luxe");
    auto cab = Record("cab");
    // The priced choice is at index 1, and the test picks it by that index further down.
    cab.VariationGroups().push_back(Group("Front", VD::VariationType::material,
                                          {Choice("Wit"), Choice("Eiken", "", true, 149.95f)}));
    AddToCatalogue(cab);
    AddToCatalogue(Record("basin"));
    AddToCatalogue(Record("basin-xl"));
    AddToCatalogue(Record("floor", "structural"));
    // The ordinary products are loaded from the callback of the structural load, so the floor is
    // handled before them. Its price of 50.00 must not turn up in the total.
    controller->LoadStructuralProductList({Save("floor", Vector3(0.0f), Vector3(0.0f), 50.0f)}, [&] {
        controller->LoadProductList({Save("cab", Vector3(1, 0, 0), Vector3(0.0f), 19.99f),
                                     Save("basin", Vector3(2, 0, 0))},
                                    [] {}, false);
    });
    Settle();
    // The floor does not count as a design product. The check has to stop the test on failure,
    // because the list is indexed below.
    ASSERT_EQ(controller->DesignProducts().size(), 2u);

    // The paid colour.
    Velto::Product* cabinet = controller->DesignProducts()[0];
    auto front = cabinet->Data()->VariationGroups()[0];
    Velto::Product::ChangeVariation(*front, *front->Variations[1], Velto::MakeUniqueID(cabinet));
    // The replacement, with its extra price, at the basin's place.
    Velto::Product* basin = controller->DesignProducts()[1];
    controller->RemoveProduct(basin, true);
    controller->CreateSavedProduct(Save("basin-xl", Vector3(2, 0, 0), Vector3(0.0f), 325.25f), false, false, {}, true);
    // The replacement is loaded like the first products, so it has to settle before the total is
    // updated and the sheet is read.
    Settle();
    controller->UpdateTotalPrice();

    PriceSheet sheet = TenantPrices::ForRoom();
    // 1249.50 + 19.99 + 325.25 + 149.95
    EXPECT_EQ(Euro(sheet.total), "€1.744,69");
    EXPECT_EQ(controller->TotalPriceCents(), sheet.total);
    std::vector<std::string> lines;
    // Title and amount are joined into one text, so a single comparison covers order, names and
    // prices.
    for (const auto& l : sheet.lines) lines.push_back(l.title + "=" + Euro(l.amount));
    EXPECT_EQ(lines, (std::vector<std::string>{"Luxe=€1.249,50", "Product cab=€19,99", "Product basin-xl=€325,25",
                                                "Front=€149,95"}));
    // The change manager is one shared instance, so what this test recorded is cleared before
    // another test can meet it.
    ArvoTools::ChangeManager::Instance().ClearChanges();
}

// Where a float sum loses cents (at a million euros a float's step is 6.25 cents) the running
// total does not: each amount is taken to the cent and the cents are added.
TEST_F(TenantPricesRoom, TheRunningTotalKeepsCentsThatAFloatSumLoses) {
    design = std::make_shared<VD::DesignData>();
    design->Price = 1000000.0f;
    design->SetName("Project");
    AddToCatalogue(Record("a"));
    AddToCatalogue(Record("b"));
    AddToCatalogue(Record("c"));
    controller->LoadProductList({Save("a", Vector3(1, 0, 0), Vector3(0.0f), 0.01f),
                                 Save("b", Vector3(2, 0, 0), Vector3(0.0f), 0.01f),
                                 Save("c", Vector3(3, 0, 0), Vector3(0.0f), 0.03f)},
                                [] {}, false);
    Settle();
    float floatSum = design->Price;
    // Each amount is below half a float step (3.125 cents), so each addition rounds back to
    // 1000000.
    for (float f : {0.01f, 0.01f, 0.03f}) floatSum += f;
    ASSERT_EQ(floatSum, 1000000.0f);  // the float sum has lost them

    std::vector<float> raised;
    using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
    auto key = GEM::AddListener<Velto::TotalPriceChangedEvent>(
        std::function<void(Velto::TotalPriceChangedEvent&)>([&raised](Velto::TotalPriceChangedEvent& e) { raised.push_back(e.TotalPrice); }));
    controller->UpdateTotalPrice();
    // The listener writes to the local vector, so it is removed before that vector goes away.
    GEM::RemoveListener<Velto::TotalPriceChangedEvent>(key);
    // 100000000 cents plus 1, 1 and 3.
    EXPECT_EQ(controller->TotalPriceCents(), Platform::Decimal(100000005, 2));
    EXPECT_EQ(TenantPrices::ForRoom().total, controller->TotalPriceCents());
    ASSERT_EQ(raised.size(), 1u);
    // The event carries a float, which cannot hold 1000000.05; the nearest one is 1000000.0625.
    // The exact sum is thus rounded once, at the end, instead of losing the cents on the way.
    EXPECT_EQ(raised[0], static_cast<float>(1000000.05));
}

// Nothing is loaded here either, so the design line is the whole sheet: it is present even when
// there is no design to price.
TEST_F(TenantPricesRoom, WithoutADesignTheDesignLineIsZero) {
    PriceSheet sheet = TenantPrices::ForRoom();
    ASSERT_EQ(sheet.lines.size(), 1u);
    EXPECT_EQ(sheet.lines[0].kind, PriceLine::Kind::Design);
    EXPECT_EQ(Euro(sheet.total), "€0,00");
}
