/*
 * Turns prices and the dwelling's order state into the texts, flags and colours that a view draws.
 * The preview takes one price sheet from TenantPrices::ForRoom when it is shown and makes an item
 * of each line, so later changes in the room do not alter it until the next Show. A click on an
 * item sets the highlight of the product in the room, and Hide undoes those highlights before it
 * drops the items.
 */
#include "tenant/TenantOrder.h"

#include "core/Formatter.h"
#include "data/Product.h"
#include "data/Variation.h"
#include "products/Product.h"
#include "session/CentralManager.h"

namespace Velto::UI {

namespace {

std::string Euro(const Platform::Decimal& amount) { return ArvoTools::Util::Formatter::ToDutchCurrencyString(amount); }

}  // namespace

// ---- Lines ----

void UI_TenantProductOrderItem::Init(const PriceLine& p_line) {
    line = p_line;
    titleField = p_line.title;
    priceField = "PRIJS : " + Euro(p_line.amount);
    variationField.clear();
    // A variation line shows its single detail. A product line lists the current choice of each
    // group, so "Eik" and "Wit" become "Eik\nWit\n". A line without a product keeps an empty text.
    if (p_line.kind == PriceLine::Kind::Variation) {
        variationField = p_line.detail + "\n";
    } else if (Velto::Product* product = p_line.product.Get()) {
        if (product->Data())
            for (const auto& g : product->Data()->VariationGroups())
                if (g)
                    if (auto current = g->CurrentVariation()) variationField += current->Name + "\n";
    }
}

void UI_TenantProductOrderItem::SetSelected(bool selected) {
    isProductSelected = selected;
    if (Velto::Product* product = line.product.Get()) product->SetHighlight(selected);
}

void UI_TenantProductOrderItem::Click() {
    // Only lines that still refer to an existing product can be toggled.
    if (!line.product.Get()) return;
    SetSelected(!isProductSelected);
}

// ---- Preview ----

void UI_TenantOrderPreview::Show() {
    orderList.clear();
    sheet_ = TenantPrices::ForRoom();
    for (const PriceLine& l : sheet_.lines) {
        UI_TenantProductOrderItem item;
        item.Init(l);
        orderList.push_back(std::move(item));
    }
    totalPriceField = "TOTAAL: " + Euro(sheet_.total);
    // Acceptance is given anew each time the preview is shown.
    tglAcceptTerms = false;
    shown_ = true;
}

void UI_TenantOrderPreview::Hide() {
    // This must run before the list is cleared, because the items hold the record of which
    // products are highlighted.
    for (auto& item : orderList)
        if (item.isProductSelected) item.SetSelected(false);
    orderList.clear();
    const bool was = shown_;
    shown_ = false;
    // Raised after the state has changed, and only if the preview was shown, so a second Hide
    // raises nothing.
    if (was) Hidden.Invoke();
}

// ---- Disclaimer ----

const std::string UI_TenantOrderDisclaimer::NoPriceString =
    " Dit is het laatste scherm om uw bestelling af te ronden. \n\n Bent u zeker van alle keuzes die u gemaakt heeft? Klik dan op “Verzenden”. Daarna kunt u de keuzes niet meer aanpassen. Wilt u uw keuzes of betaalde opties aanpassen, klik dan op “Annuleren”.";
// Show replaces {0} in its own copy, so this constant keeps the placeholder for the next amount.
const std::string UI_TenantOrderDisclaimer::PriceString =
    "Dit is het laatste scherm om uw bestelling af te ronden.\n\n U heeft gekozen voor betaalde opties. De opties waarvoor u moet betalen rekent u af met ZAVO. Als u klikt op “Verzenden” krijgt u een factuur van {0}. Deze factuur moet u binnen 14 dagen betalen. \n\n Bent u zeker van alle keuzes die u gemaakt heeft? Klik dan op “Verzenden”. Daarna kunt u de keuzes niet meer aanpassen. \n\n Wilt u uw keuzes of betaalde opties aanpassen, klik dan op “Annuleren” ";

void UI_TenantOrderDisclaimer::Show(const Platform::Decimal& price) {
    // An amount of zero or below announces no invoice.
    if (price.mantissa > 0) {
        contentTxt = PriceString;
        const auto at = contentTxt.find("{0}");
        if (at != std::string::npos) contentTxt.replace(at, 3, Euro(price));
    } else {
        contentTxt = NoPriceString;
    }
    shown_ = true;
}

// ---- Order status ----

std::shared_ptr<Data::Location> UI_TenantOrderItem::Location() const {
    // A function set here takes precedence even when it returns null; the central manager is then
    // not asked.
    if (selectedLocation) return selectedLocation();
    if (CentralManager* cm = CentralManager::Instance()) return cm->SelectedLocation();
    return nullptr;
}

void UI_TenantOrderItem::AlreadyOrdered() {
    // Needs no dwelling, since this text names no deadline.
    rootShown = true;
    orderBtnShown = false;
    textField = "Wij hebben uw keuzes ontvangen. Bedankt!";
    readyImg = kGreen;
    state = State::AlreadyOrdered;
}

void UI_TenantOrderItem::SetSubmitDeadline() {
    // Looked up before any field is written, so a missing dwelling leaves the previous state
    // whole.
    auto location = Location();
    if (!location) return;
    rootShown = true;
    orderBtnShown = true;
    textField = "Uw keuzes zijn nog niet bevestigd! \n\nGebruik hiervoor onderstaande knop. doe dit voor " +
                location->SubmitDeadline;
    readyImg = kYellow;
    state = State::SubmitDeadline;
}

void UI_TenantOrderItem::SetReadyForOrder() {
    auto location = Location();
    if (!location) return;
    rootShown = true;
    // The text still asks for choices to be made, so the order button stays hidden here.
    orderBtnShown = false;
    textField = "Maak alle keuzes voor alle ruimtes en algemene opties. \n\nBevestig uw keuzes voor " +
                location->SubmitDeadline;
    readyImg = kRed;
    state = State::ReadyForOrder;
}

}  // namespace Velto::UI
