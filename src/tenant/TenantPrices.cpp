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

namespace {

int64_t Pow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

Platform::Decimal TenantPrices::Euros(float amount) {
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount) return Platform::Decimal(0, 2);
    // Round on the float's shortest decimal text, which is the amount that was meant: 149.95f is
    // 149.94999... in binary, 1.005f is 1.00499...; as text they are 149.95 and 1.005.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount);
    if (ec != std::errc()) return Platform::Decimal(0, 2);
    std::optional<Platform::Decimal> parsed = Platform::Decimal::Parse(std::string_view(buffer, end - buffer));
    if (!parsed) return Platform::Decimal(0, 2);
    int64_t m = parsed->mantissa;
    int scale = parsed->scale;
    if (scale < 2) return Platform::Decimal(m * Pow10(2 - scale), 2);
    while (scale > 3) {  // drop digits beyond the third, remembering none: the third decides
        m /= 10;
        --scale;
    }
    if (scale == 3) {
        const int64_t last = m % 10;
        m /= 10;
        if (last >= 5) ++m;
        else if (last <= -5) --m;
    }
    return Platform::Decimal(m, 2);
}

Platform::Decimal TenantPrices::Add(const Platform::Decimal& a, const Platform::Decimal& b) {
    const uint8_t scale = a.scale > b.scale ? a.scale : b.scale;
    const int64_t ma = a.mantissa * Pow10(scale - a.scale);
    const int64_t mb = b.mantissa * Pow10(scale - b.scale);
    return Platform::Decimal(ma + mb, scale);
}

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
    for (const Item& item : items)
        if (item.kind == PriceLine::Kind::Variation && Euros(item.amount).mantissa != 0) add(item);
    return sheet;
}

std::vector<TenantPrices::Item> TenantPrices::ItemsOf(const ProductController& controller,
                                                      const Data::DesignData* design) {
    std::vector<Item> items;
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
    if (!controller) return {};
    auto design = Session::SelectedDesign();
    return Compute(ItemsOf(*controller, design.get()));
}

}  // namespace Velto
