/*
 * Builds the resident's list of product choices and carries out the exchange when another entry is
 * chosen. Select checks the choice, calls Swap when the entry's ID differs from that of the
 * standing product, and then moves the selection mark. Swap reads all it needs from the old
 * product, removes it and asks the controller for the new one; a callback finishes the work. The
 * entries in items keep their order through swaps, while ProductOptionsData.Replacements is
 * rewritten after each successful one.
 */
#include "tenant/TenantOptions.h"

#include "catalogue/ProductCatalogue.h"
#include "core/Formatter.h"
#include "data/Product.h"
#include "platform/Log.h"
#include "products/Product.h"
#include "products/ProductController.h"

namespace Velto::UI {

namespace VD = Velto::Data;
using OptionT = VD::ProductOptionsData::ProductOption;

void UI_TenantProductOptionItem::Init(const OptionT& p_option) {
    Option = p_option;
    // The "null" ID is tested first, so the placeholder for an empty place is not looked up in the
    // catalogue.
    auto record = Option.ID == "null" ? nullptr : ProductCatalogue::Instance().FindProductMetaDataByID(Option.ID);
    if (record) {
        txtTitle = record->Name;
        // A negative zero shows as zero.
        txtPrice = ArvoTools::Util::Formatter::ToDutchCurrencyString(Option.ExtraPrice == 0.0f ? 0.0f : Option.ExtraPrice);
    } else {
        txtTitle = "Geen";
        // Rewriting the copied ID makes IsNone true and lets Select compare an unknown product as
        // an empty place.
        Option.ID = "null";
        txtPrice = ArvoTools::Util::Formatter::ToDutchCurrencyString(0.0f);
    }
}

void UI_TenantProductOptionGroup::Init(Velto::Product& p_product, const VD::ProductOptionsData& p_options) {
    txtName = "Product Opties";
    ProductOptionsData = p_options;
    product = p_product.MakeRef<Velto::Product>();
    items.clear();
    UI_TenantProductOptionItem first;
    first.Init(p_options.SelectedProduct);
    first.IsSelected = true;  // before it is part of the list: this selection swaps nothing
    items.push_back(first);
    selected = 0;
    for (const OptionT& r : p_options.Replacements) {
        UI_TenantProductOptionItem item;
        item.Init(r);
        items.push_back(item);
    }
}

void UI_TenantProductOptionGroup::Select(size_t index) {
    if (index >= items.size()) return;
    if (swapping_) return;  // the entry stays unselected; the running swap finishes first
    Velto::Product* current = product.Get();
    // Missing data and an empty ID both read as "null", so an empty place matches the "Geen" entry
    // and choosing that entry swaps nothing.
    const std::string currentId = current && current->Data() && !current->Data()->ID.empty() ? current->Data()->ID
                                                                                                : std::string("null");
    if (items[index].Option.ID != currentId) Swap(index);
    // The old mark is cleared before the new one is set, so choosing the selected entry again
    // leaves it selected. Before Init, selected is -1.
    if (selected >= 0) items[static_cast<size_t>(selected)].IsSelected = false;
    items[index].IsSelected = true;
    selected = static_cast<int>(index);
}

void UI_TenantProductOptionGroup::Swap(size_t index) {
    ProductController* controller = ProductController::Instance();
    Velto::Product* current = product.Get();
    if (!controller || !current || current->IsBeingDestroyed()) {
        Platform::Log::Warning("[UI_TenantProductOptionGroup.Swap] no product to exchange");
        return;
    }
    swapping_ = true;
    const OptionT chosen = items[index].Option;
    // Box size, save data, scale and price must all be read before RemoveProduct below.
    const Platform::Vector3 boxSize = current->GetBoxSize();

    // The product that stands now, to be offered back.
    VD::ProductSaveData now = current->GetSaveData();
    OptionT back;
    back.ID = current->Data() && !current->Data()->ID.empty() && current->Data()->ID != "null" ? current->Data()->ID
                                                                                                 : std::string("null");
    back.Scale = current->SavedScale();  // the full size, also while it is still growing in
    back.ExtraPrice = current->ExtraPrice();
    back.Variations = now.SelectedVariations;

    // The new product inherits position and rotation from the old one, but takes ID, price and
    // scale from the chosen option.
    VD::ProductSaveData save;
    save.ID = chosen.ID;
    save.Position = now.Position;
    save.Rotation = now.Rotation;
    save.ExtraPrice = chosen.ExtraPrice;
    save.Scale = chosen.Scale;
    if (auto design = Session::SelectedDesign())
        if (auto choices = design->GetReplacementDataFromPosition(save.Position, chosen.ID)) save.SelectedVariations = *choices;

    controller->RemoveProduct(current, true);
    product = {};

    // With A standing and B and C on offer, choosing B leaves C and appends A. Choosing A next
    // gives C and B.
    std::vector<OptionT> alternatives;
    for (const OptionT& r : ProductOptionsData.Replacements)
        if (r.ID != back.ID && r.ID != chosen.ID) alternatives.push_back(r);
    alternatives.push_back(back);
    const ProductUniqueID newId(chosen.ID, save.Position);
    for (const OptionT& o : alternatives) controller->AddProductReplacement(newId, o);

    // The callback holds a raw this. Once the group is gone alive_ has expired, so that test must
    // precede any use of a member.
    std::weak_ptr<bool> alive = alive_;
    controller->CreateSavedProduct(
        save, false, true,
        [this, alive, boxSize, alternatives](Velto::Product* made) {
            if (alive.expired()) return;  // the panel closed meanwhile
            // Cleared before the null check, so that a creation that yields no product does not
            // block later choices.
            swapping_ = false;
            if (!made) return;
            product = made->MakeRef<Velto::Product>();
            if (!made->Data() || made->Data()->ID.empty()) made->SetBoxSize(boxSize);
            // The alternatives, exactly once each, whatever was registered here before.
            if (ProductController* c = ProductController::Instance()) c->SetProductReplacements(*made, alternatives);
            ProductOptionsData.Replacements = alternatives;
            // Called last, when product, its replacements and swapping_ already describe the
            // finished swap.
            if (onSwapped) onSwapped(*made);
        },
        true);
}

}  // namespace Velto::UI
