/*
 * Prepares what a room tile shows: name, icon, colour, state and price. Init takes the sub-area
 * and its configuration and derives everything from them; MarkSubmitted later moves the tile
 * straight to its sent state. The price is built by turning the saved design into price items,
 * looking up variation prices in the design's JSON, and letting TenantPrices add them. State and
 * colour are worked out separately, so a change in the configuration needs both updates.
 */
#include "tenant/TenantSubAreaItem.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/Formatter.h"
#include "data/DataTypes.h"
#include "loaders/IconLibrary.h"
#include "platform/Log.h"
#include "tenant/TenantPrices.h"

namespace Velto::UI {

namespace {

// Each byte passes through toupper as unsigned char, since a negative value would be undefined
// behaviour there.
std::string Upper(std::string s) {
    // ASCII only: the room names are Dutch words without accents; other bytes stay as they are.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The text "null" counts as no product, just like an empty ID.
bool HasProductId(const std::string& id) { return !id.empty() && id != "null"; }

}  // namespace

void UI_TenantSubAreaItem::Init(std::shared_ptr<Data::SubAreaData> subArea) {
    SubArea = std::move(subArea);
    Configuration = SubArea ? SubArea->ConfigurationData : nullptr;
    // Runs before the null check, so a tile without a sub-area still shows a zero amount instead
    // of an empty price.
    SetPrice();
    if (!SubArea) return;
    Name = SubArea->DisplayName();
    txtName = Upper(Name);
    if (auto library = IconLibrary::Instance()) imgIcon = library->GetIconByName(Data::ToString(SubArea->Type));
    UpdateStatusColour();
    UpdateState();
}

void UI_TenantSubAreaItem::UpdateStatusColour() {
    // Submitted goes before saved: a room that is both turns green, not yellow.
    if (Configuration && Configuration->ChoicesSubmitted) FinishedImg = kGreen;
    else if (SubArea && SubArea->HasTenantSaved) FinishedImg = kYellow;
    else FinishedImg = kRed;
}

// Ordered and Assembled are read-only whatever the other values are. In design, the submitted flag
// is tested before the editor right, so a sent room is read-only even if the planner holds the
// right; only an unsent room becomes blocked or open.
void UI_TenantSubAreaItem::UpdateState() {
    if (!Configuration) return;
    using S = Data::ConfigurationStatus;
    const S status = Configuration->Status;
    const bool submitted = Configuration->ChoicesSubmitted;
    const Data::AccountType right = Configuration->EditorRight;
    State next = State::None;
    if (status == S::Ordered || status == S::Assembled) next = State::ReadOnly;
    else if (status == S::InDesign && submitted) next = State::ReadOnly;
    else if (status == S::InDesign && right == Data::AccountType::PLANNER) next = State::Blocked;
    else if (status == S::InDesign && right == Data::AccountType::TENANT) next = State::Open;
    // A combination outside these cases is logged and leaves the earlier state, texts and button
    // untouched.
    if (next == State::None) {
        Platform::Log::Info("no criteria met " + std::to_string(static_cast<int>(status)) + " " +
                            (submitted ? "True" : "False") + " " + std::to_string(static_cast<int>(right)));
        return;
    }
    state = next;
    switch (state) {
    case State::ReadOnly:
        txtStatus = strFinished;
        btnSelectInteractable = true;
        txtButtonColor = kWhite;
        if (SubArea) SubArea->IsEditable = false;
        break;
    case State::Blocked:
        txtStatus = strLocked;
        btnSelectInteractable = false;
        txtButtonColor = textDisabledColor;
        break;
    case State::Open:
        txtStatus = strEditable;
        btnSelectInteractable = true;
        txtButtonColor = kWhite;
        break;
    case State::None:
        break;
    }
}

// Sets the outcome directly instead of going through UpdateState. A later UpdateState on a room in
// design still gives ReadOnly, because the submitted flag is tested before the resident's right.
void UI_TenantSubAreaItem::MarkSubmitted() {
    if (Configuration) {
        Configuration->ChoicesSubmitted = true;
        Configuration->EditorRight = Data::AccountType::TENANT;
    }
    state = State::ReadOnly;
    txtStatus = strFinished;
    btnSelectInteractable = true;
    txtButtonColor = kWhite;
    if (SubArea) SubArea->IsEditable = false;
    FinishedImg = kGreen;
}

void UI_TenantSubAreaItem::Click() {
    if (!btnSelectInteractable) return;
    OnSelected.Invoke(*this);
}

// Entries of the wrong JSON type are skipped, not treated as errors, and the search goes on into
// later objects with the same id. With items Wit at 50 and Zwart at 75, "Zwart" gives 75, "Geen"
// gives 50 because names are not compared for it, and an unknown name gives 0.
float UI_TenantSubAreaItem::VariationPrice(const boost::json::array& limitationJson, std::string_view groupName,
                                           std::string_view variationName) {
    const bool anyItem = variationName == "Geen";
    for (const auto& limit : limitationJson) {
        const auto* object = limit.if_object();
        if (!object) continue;
        const auto* id = object->if_contains("id");
        if (!id || !id->is_string() || id->get_string() != groupName) continue;
        const auto* items = object->if_contains("items");
        if (!items || !items->is_array()) continue;
        for (const auto& item : items->get_array()) {
            const auto* o = item.if_object();
            if (!o) continue;
            const auto* price = o->if_contains("price");
            if (!price || !price->is_number()) continue;
            if (!anyItem) {
                const auto* name = o->if_contains("name");
                if (!name || !name->is_string() || name->get_string() != variationName) continue;
            }
            return static_cast<float>(price->to_number<double>());
        }
    }
    return 0.0f;
}

// Example: a design of 1000, one product with 50 extra and a group priced 75 that two products
// carry give 1000 + 50 + 75 = 1125. The structural flag stays false here, so each product with an
// ID is counted.
Platform::Decimal UI_TenantSubAreaItem::DesignPrice(const Data::DesignData& design) {
    std::vector<TenantPrices::Item> items;
    TenantPrices::Item d;
    d.kind = PriceLine::Kind::Design;
    d.title = design.Name();
    d.amount = design.Price;
    items.push_back(d);
    std::set<std::string> counted;
    for (const auto& entry : design.ProductList) {
        const auto& selected = entry.SelectedProduct;
        if (HasProductId(selected.ID)) {
            TenantPrices::Item p;
            p.kind = PriceLine::Kind::Product;
            p.title = selected.ID;
            p.amount = selected.ExtraPrice;
            items.push_back(p);
        }
        // Runs for entries without a product ID too, so their variations still count. Where
        // products carry the same group, the first one in the list decides which variation is
        // priced.
        for (const auto& choice : selected.Variations) {
            // A group is priced once per design, however many products carry it.
            if (!counted.insert(choice.VariationGroupName).second) continue;
            TenantPrices::Item v;
            v.kind = PriceLine::Kind::Variation;
            v.title = choice.VariationGroupName;
            // A choice without a variation is looked up as "null" and adds nothing unless an item
            // bears that very name.
            v.detail = choice.VariationName.value_or("null");
            v.amount = VariationPrice(design.LimitationJson, choice.VariationGroupName, v.detail);
            items.push_back(v);
        }
    }
    return TenantPrices::Compute(items).total;
}

void UI_TenantSubAreaItem::SetPrice() {
    std::shared_ptr<Data::DesignData> design = Configuration ? Configuration->SelectedDesign() : nullptr;
    // A design without products counts as no choice at all: the tile shows zero even if the design
    // itself has a price.
    if (!design || design->ProductList.empty()) {
        SelectedDesignCents = Platform::Decimal(0, 2);
        SelectedDesignPrice = 0.0f;
        txtPrice = std::string(priceString) + ArvoTools::Util::Formatter::ToDutchCurrencyString(SelectedDesignCents);
        return;
    }
    SelectedDesignCents = DesignPrice(*design);
    // The mantissa counts cents at scale 2, so 112500 becomes 1125.0. The text is made from the
    // exact value, not from this float.
    SelectedDesignPrice = static_cast<float>(SelectedDesignCents.mantissa) / 100.0f;
    txtPrice = std::string(priceString) + ArvoTools::Util::Formatter::ToDutchCurrencyString(SelectedDesignCents);
}

}  // namespace Velto::UI
