#pragma once
// The "Product Opties" list of the resident's choice panel: the product that stands in the room
// now, then the replacements the planner allowed for it. Choosing another entry swaps the
// product for the chosen one at the same place; the alternatives (the other replacements, then
// the replaced product) stay on offer under the new product, so choosing the first entry again
// brings the first product back. "Geen" stands for no product: an empty place of the same box
// size. While a swap is being created further choices are ignored, so there are never two
// products in one place.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Configuration.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace Velto {
class Product;
}

namespace Velto::UI {

// One entry of the list.
class UI_TenantProductOptionItem {
public:
    Data::ProductOptionsData::ProductOption Option;
    std::string txtTitle;
    std::string txtPrice;
    bool IsSelected = false;
    bool IsNone() const { return Option.ID == "null"; }

    // Name and price from the catalogue; an id it does not know is "Geen" (id "null").
    void Init(const Data::ProductOptionsData::ProductOption& p_option);
};

class UI_TenantProductOptionGroup {
public:
    std::string txtName;
    Data::ProductOptionsData ProductOptionsData;

    // Called when a swap's new product stands (the screen points its dot at it and rebuilds
    // the rows).
    std::function<void(Velto::Product&)> onSwapped;

    // The product that stands now and its replacements; the first entry is selected.
    void Init(Velto::Product& p_product, const Data::ProductOptionsData& p_options);
    const std::vector<UI_TenantProductOptionItem>& Items() const { return items; }
    int Selected() const { return selected; }
    Velto::Product* CurrentProduct() const { return product.Get(); }
    bool IsSwapping() const { return swapping_; }

    // An entry chosen by the resident.
    void Select(size_t index);

private:
    void Swap(size_t index);

    std::vector<UI_TenantProductOptionItem> items;
    int selected = -1;
    Platform::Ref<Velto::Product> product;
    bool swapping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Velto::UI
