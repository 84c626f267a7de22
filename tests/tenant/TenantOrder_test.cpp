/*
 * Covers the steps around sending an order: the disclaimer whose text follows the amount, the
 * status item with its button and colour, and the preview that lists the prices. Disclaimer and
 * status item are tested as plain objects, without a room. The preview needs loaded products, so
 * it runs on the Tenant fixture and takes its amounts from the design, the products and their
 * chosen variations. Its total must equal the controller's running total, and hiding it must give
 * back the dots and switch off highlights.
 */
#include "tenant/TenantOrder.h"

#include <gtest/gtest.h>

#include "TenantFixture.h"
#include "platform/render/MeshRenderer.h"

using namespace TenantTest;
using Velto::UI::UI_TenantOrderDisclaimer;
using Velto::UI::UI_TenantOrderItem;
using Velto::UI::UI_TenantOrderPreview;

// ---- Disclaimer ----

TEST(TenantOrderDisclaimer, NothingToPayAndAnInvoiceReadAsWritten) {
    UI_TenantOrderDisclaimer d;
    // Zero has a text of its own, without invoice or payment term.
    d.Show(0.0f);
    EXPECT_TRUE(d.IsShown());
    EXPECT_EQ(d.contentTxt,
              " Dit is het laatste scherm om uw bestelling af te ronden. \n\n Bent u zeker van alle keuzes die u "
              "gemaakt heeft? Klik dan op \u201cVerzenden\u201d. Daarna kunt u de keuzes niet meer aanpassen. Wilt u uw "
              "keuzes of betaalde opties aanpassen, klik dan op \u201cAnnuleren\u201d.");
    d.Show(149.95f);
    EXPECT_EQ(d.contentTxt,
              "Dit is het laatste scherm om uw bestelling af te ronden.\n\n U heeft gekozen voor betaalde opties. De "
              "opties waarvoor u moet betalen rekent u af met ZAVO. Als u klikt op \u201cVerzenden\u201d krijgt u een "
              "factuur van \u20ac149,95. Deze factuur moet u binnen 14 dagen betalen. \n\n Bent u zeker van alle keuzes "
              "die u gemaakt heeft? Klik dan op \u201cVerzenden\u201d. Daarna kunt u de keuzes niet meer aanpassen. "
              "\n\n Wilt u uw keuzes of betaalde opties aanpassen, klik dan op \u201cAnnuleren\u201d ");
    // An amount below zero gives the fixed text instead of an invoice with a negative sum.
    d.Show(-5.0f);
    EXPECT_EQ(d.contentTxt, UI_TenantOrderDisclaimer::NoPriceString);
}

TEST(TenantOrderDisclaimer, OkLeavesThePanelAndCancelHidesItFirst) {
    UI_TenantOrderDisclaimer d;
    std::vector<std::string> log;
    // Each handler notes whether the panel is still shown at the moment it is called. After OK
    // that is 1, so hiding is left to the handler; Cancel has hidden the panel already.
    auto ok = d.OnOkClicked.Add([&] { log.push_back(std::string("ok shown=") + (d.IsShown() ? "1" : "0")); });
    auto cancel = d.OnCancelClicked.Add([&] { log.push_back(std::string("cancel shown=") + (d.IsShown() ? "1" : "0")); });
    d.Show(10.0f);
    d.OkClicked();
    d.CancelClicked();
    EXPECT_EQ(log, (std::vector<std::string>{"ok shown=1", "cancel shown=0"}));
}

// ---- Order status ----

TEST(TenantOrderStatus, ThreeStatesWithTheirTextsColoursAndButton) {
    auto location = std::make_shared<VD::Location>();
    location->SubmitDeadline = "1 maart 2027";
    std::shared_ptr<VD::Location> selected;
    UI_TenantOrderItem item;
    // The item asks for the dwelling through this function, so assigning selected is enough to
    // change what it sees.
    item.selectedLocation = [&selected] { return selected; };

    // Without a dwelling the two deadline states keep what was there.
    item.SetSubmitDeadline();
    item.SetReadyForOrder();
    EXPECT_EQ(item.state, UI_TenantOrderItem::State::None);
    EXPECT_FALSE(item.rootShown);

    selected = location;
    // With a dwelling the deadline from its record ends the text, and the order button appears
    // with the yellow image.
    item.SetSubmitDeadline();
    EXPECT_TRUE(item.orderBtnShown);
    EXPECT_EQ(item.textField,
              "Uw keuzes zijn nog niet bevestigd! \n\nGebruik hiervoor onderstaande knop. doe dit voor 1 maart 2027");
    EXPECT_EQ(item.readyImg, UI_TenantOrderItem::kYellow);

    // This is the state in which choices are still to be made: red, with no button to order.
    item.SetReadyForOrder();
    EXPECT_FALSE(item.orderBtnShown);
    EXPECT_EQ(item.textField,
              "Maak alle keuzes voor alle ruimtes en algemene opties. \n\nBevestig uw keuzes voor 1 maart 2027");
    EXPECT_EQ(item.readyImg, UI_TenantOrderItem::kRed);

    item.AlreadyOrdered();
    selected.reset();
    // The dwelling is gone again, so this call must not overwrite the ordered state, its text or
    // its green image.
    item.SetSubmitDeadline();
    EXPECT_EQ(item.state, UI_TenantOrderItem::State::AlreadyOrdered);
    EXPECT_TRUE(item.rootShown);
    EXPECT_FALSE(item.orderBtnShown);
    EXPECT_EQ(item.textField, "Wij hebben uw keuzes ontvangen. Bedankt!");
    EXPECT_EQ(item.readyImg, UI_TenantOrderItem::kGreen);
}

// ---- Preview ----

using OrderPreview = Tenant;

TEST_F(OrderPreview, TheTotalIsTheRunningTotalAndListsEveryPricedItem) {
    design->Price = 1000.0f;
    AddToCatalogue(WithGroup("cab", "Kleur", 3));
    AddToCatalogue(Record("wall", "structural"));
    OpenScreen();
    // The products load from the completion of the structural list, so the wall stands before the
    // cabinet is placed and the limits are applied last.
    controller->LoadStructuralProductList({Save("wall", Vector3(0.0f), Vector3(0.0f), 80.0f)}, [&] {
        controller->LoadProductList({Save("cab", Vector3(1, 0, 0), Vector3(0.0f), 149.95f)},
                                    [this] { ApplyLimits(); }, false);
    });
    Settle();
    for (int i = 0; i < 60; ++i) Frame();
    config->OnProductDotClicked(config->Dots()[0]);
    config->SelectTile(0, 2);  // "Rood", 75

    config->ShowOrderPreview();
    UI_TenantOrderPreview& preview = config->OrderPreview();
    EXPECT_TRUE(preview.IsShown());
    EXPECT_TRUE(config->Dots().empty());
    // 1000 for the design, 149.95 for the cabinet and 75 for "Rood" make 1224.95; the wall's 80 is
    // left out.
    EXPECT_EQ(preview.totalPriceField, "TOTAAL: €1.224,95");
    // The sheet's total and the controller's are compared as formatted text, so they must agree to
    // the cent.
    EXPECT_EQ(Velto::TenantPrices::Euros(controller->TotalPrice()), preview.Sheet().total);
    std::vector<std::string> lines;
    for (const auto& item : preview.OrderList()) lines.push_back(item.titleField + "|" + item.priceField);
    // The design comes first, then the product, then its colour group. The wall gets no line.
    EXPECT_EQ(lines, (std::vector<std::string>{"Modern|PRIJS : €1.000,00", "Product cab|PRIJS : €149,95",
                                                "Kleur|PRIJS : €75,00"}));
    EXPECT_EQ(preview.OrderList()[1].variationField, "Rood\n");
    EXPECT_FALSE(preview.IsAccepted());

    // A line's click highlights its product; hiding switches the highlight off again.
    auto& line = preview.OrderList()[1];
    Product* cab = ProductWithId("cab");
    line.Click();
    EXPECT_TRUE(line.isProductSelected);
    ASSERT_NE(cab->GetOutline(), nullptr);
    EXPECT_TRUE(cab->GetOutline()->Enabled());
    // Hiding empties the order list, so line must not be used after this; cab belongs to the room
    // and can still be read.
    config->HideOrderPreview();
    EXPECT_FALSE(cab->GetOutline()->Enabled());
    EXPECT_TRUE(preview.OrderList().empty());
    EXPECT_EQ(config->Dots().size(), 1u) << "the dots come back when the preview has hidden";
}

// The wall was saved with a price of 80, yet neither the total nor the list may show it.
TEST_F(OrderPreview, OnlyStructuralProductsGiveAZeroTotal) {
    AddToCatalogue(Record("wall", "structural"));
    OpenScreen();
    controller->LoadStructuralProductList({Save("wall", Vector3(0.0f), Vector3(0.0f), 80.0f)}, [] {});
    Settle();
    config->ShowOrderPreview();
    EXPECT_EQ(config->OrderPreview().totalPriceField, "TOTAAL: €0,00");
    ASSERT_EQ(config->OrderPreview().OrderList().size(), 1u);  // the design's line
}
