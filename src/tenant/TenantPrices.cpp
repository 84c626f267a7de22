/*
 * Makes the price sheet of the room. ForRoom has ItemsOf collect the design, the products and the
 * current variations, and Compute turns these into ordered lines with a total. Each amount is
 * converted to a Decimal before it is added, so the total is the sum of the amounts on the lines.
 */
#include "tenant/TenantPrices.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <cstdint>

#include "data/Configuration.h"
#include "data/Product.h"
#include "data/Variation.h"
#include "products/Product.h"
#include "products/ProductController.h"

namespace Velto {

// Uses the controller's conversion, so that both turn the same float into the same amount.
Platform::Decimal TenantPrices::Euros(float amount) { return ProductController::Cents(amount); }

Platform::Decimal TenantPrices::Add(const Platform::Decimal& a, const Platform::Decimal& b) {
    return ProductController::Add(a, b);
}

// Three passes fix the order as design, products, variations, whatever the order of the input. A
// design of 1000, a product of 50, a structural one of 20 and variations of 0 and 12.50 give three
// lines and a total of 1062.50.
PriceSheet TenantPrices::Compute(const std::vector<Item>& items) {
    PriceSheet sheet;
    auto add = [&sheet](const Item& item) {
        PriceLine line;
        line.kind = item.kind;
        line.title = item.title;
        line.detail = item.detail;
        line.amount = Euros(item.amount);
        line.product = item.product;
        sheet.total = Add(sheet.total, line.amount);
        sheet.lines.push_back(std::move(line));
    };
    for (const Item& item : items)
        if (item.kind == PriceLine::Kind::Design) add(item);
    for (const Item& item : items)
        if (item.kind == PriceLine::Kind::Product && !item.structural) add(item);
    // Tested after conversion, so an amount that converts to zero gets no line. Free products do
    // keep theirs.
    for (const Item& item : items)
        if (item.kind == PriceLine::Kind::Variation && Euros(item.amount).mantissa != 0) add(item);
    return sheet;
}

std::vector<TenantPrices::Item> TenantPrices::ItemsOf(const ProductController& controller,
                                                      const Data::DesignData* design) {
    std::vector<Item> items;
    // The design item is added even without a design, then as "Ontwerp" at 0.
    Item d;
    d.kind = PriceLine::Kind::Design;
    d.title = design ? design->Name() : std::string("Ontwerp");
    d.amount = design ? design->Price : 0.0f;
    items.push_back(d);
    for (Product* p : controller.Products()) {
        if (!p) continue;
        Item item;
        item.kind = PriceLine::Kind::Product;
        item.title = p->Data() ? p->Data()->Name : std::string("Geen");
        item.amount = p->ExtraPrice();
        // Structural products are only marked here; Compute leaves them out.
        item.structural = p->IsStructural();
        item.product = p->MakeRef<Product>();
        items.push_back(std::move(item));
    }
    for (const auto& g : controller.GetVariationGroupsInScene()) {
        if (!g) continue;
        auto current = g->CurrentVariation();
        if (!current) continue;
        Item item;
        item.kind = PriceLine::Kind::Variation;
        item.title = g->Name;
        item.detail = current->Name;
        item.amount = current->AppPrice;
        items.push_back(std::move(item));
    }
    return items;
}

PriceSheet TenantPrices::ForRoom() {
    ProductController* controller = ProductController::Instance();
    // Without a controller the sheet has no lines at all, not even the design's.
    if (!controller) return {};
    auto design = Session::SelectedDesign();
    return Compute(ItemsOf(*controller, design.get()));
}

}  // namespace Velto
