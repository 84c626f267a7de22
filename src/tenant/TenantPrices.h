#pragma once
// The one place where the price of a resident's room is added up. The running total, the room's
// tile price and the order preview's "TOTAAL" all read this sheet, so the resident sees one
// amount for the same choices:
//
//   design price + the price of each chosen variation of the room's shared groups
//                + the extra price of each product that is not structural
//
// Amounts arrive as single-precision euros; each is taken to the nearest cent (half away from
// zero) before it is added, and the sum is exact (Platform::Decimal, scale 2).
#include <string>
#include <vector>

#include "platform/Decimal.h"
#include "platform/Object.h"

namespace Velto {

class Product;
class ProductController;
namespace Data {
class DesignData;
}

struct PriceLine {
    enum class Kind { Design = 0, Product = 1, Variation = 2 };
    Kind kind = Kind::Product;
    std::string title;   // design name, product name or group name
    std::string detail;  // the chosen variation's name (variation lines)
    Platform::Decimal amount{0, 2};
    Platform::Ref<Velto::Product> product;  // product lines
};

struct PriceSheet {
    std::vector<PriceLine> lines;
    Platform::Decimal total{0, 2};
};

class TenantPrices {
public:
    // What the sheet is made of, independent of the scene.
    struct Item {
        PriceLine::Kind kind = PriceLine::Kind::Product;
        std::string title;
        std::string detail;
        float amount = 0.0f;
        bool structural = false;  // product lines only: structural products are not priced
        Platform::Ref<Velto::Product> product;
    };

    // A float amount in euros to whole cents, as the running total takes it
    // (ProductController::Cents); not-a-number, infinities and amounts beyond 10^12 euros count
    // as 0, a negative zero is zero.
    static Platform::Decimal Euros(float amount);
    // Exact sum of two decimals (the larger scale is kept).
    static Platform::Decimal Add(const Platform::Decimal& a, const Platform::Decimal& b);

    // Design line first (also when its price is 0), then every non-structural product in
    // order, then every chosen variation with a price other than 0.
    static PriceSheet Compute(const std::vector<Item>& items);

    // The items of the room now: the design, the controller's products and the current choices
    // of its shared variation groups (the groups the running total counts).
    static std::vector<Item> ItemsOf(const ProductController& controller, const Data::DesignData* design);
    // The sheet of the current scene's controller and the session's selected design; an empty
    // sheet (total 0) without controller.
    static PriceSheet ForRoom();
};

}  // namespace Velto
