#pragma once
// What the resident sees of prices before ordering: the order preview (the room's priced items
// with a total), the disclaimer shown before the final order, and the order status item of the
// dwelling overview. The preview reads TenantPrices, so its "TOTAAL" is the room's tile price
// and the running total for the same choices.
//
// These classes hold the texts, lines and states; a view draws them. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Location.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "tenant/TenantPrices.h"

namespace Velto {
class Product;
}

namespace Velto::UI {

// One line of the preview.
class UI_TenantProductOrderItem {
public:
    PriceLine line;
    std::string titleField;
    std::string priceField;      // "PRIJS : €…"
    std::string variationField;  // a product's current choices, one per line
    bool isProductSelected = false;

    void Init(const PriceLine& p_line);
    // Switches the line's product highlight in the room on or off (product lines only).
    void Click();
    void SetSelected(bool selected);
};

class UI_TenantOrderPreview {
public:
    std::string totalPriceField;
    bool tglAcceptTerms = false;
    bool IsAccepted() const { return tglAcceptTerms; }
    bool IsShown() const { return shown_; }
    const std::vector<UI_TenantProductOrderItem>& OrderList() const { return orderList; }
    std::vector<UI_TenantProductOrderItem>& OrderList() { return orderList; }
    const PriceSheet& Sheet() const { return sheet_; }

    // Raised when the preview has hidden.
    Platform::Signal<> Hidden;

    // Fills the lines from the room's price sheet and shows the preview.
    void Show();
    // Switches every highlight off, removes the lines and hides.
    void Hide();

private:
    std::vector<UI_TenantProductOrderItem> orderList;
    PriceSheet sheet_;
    bool shown_ = false;
};

class UI_TenantOrderDisclaimer {
public:
    static const std::string NoPriceString;
    static const std::string PriceString;

    std::string contentTxt;
    bool IsShown() const { return shown_; }
    Platform::Signal<> OnOkClicked;
    Platform::Signal<> OnCancelClicked;

    // The text for the amount to be invoiced: PriceString with the amount in euros when it is
    // above 0, else NoPriceString.
    void Show(const Platform::Decimal& price);
    void Show(float price) { Show(TenantPrices::Euros(price)); }
    void Hide() { shown_ = false; }
    void OkClicked() { OnOkClicked.Invoke(); }
    void CancelClicked() {
        Hide();
        OnCancelClicked.Invoke();
    }

private:
    bool shown_ = false;
};

class UI_TenantOrderItem {
public:
    enum class State { None = 0, AlreadyOrdered = 1, SubmitDeadline = 2, ReadyForOrder = 3 };
    static constexpr Platform::Color kGreen{0, 1, 0, 1};
    static constexpr Platform::Color kYellow{1, 0.9215686f, 0.0156863f, 1};
    static constexpr Platform::Color kRed{1, 0, 0, 1};

    bool rootShown = false;
    bool orderBtnShown = false;
    std::string textField;
    Platform::Color readyImg{1, 1, 1, 1};
    State state = State::None;
    Platform::Signal<> OrderLocation;

    // The selected dwelling; the default asks the central manager.
    std::function<std::shared_ptr<Data::Location>()> selectedLocation;

    void AlreadyOrdered();
    // Both keep the previous state while no dwelling is selected.
    void SetSubmitDeadline();
    void SetReadyForOrder();
    void OrderClicked() { OrderLocation.Invoke(); }

private:
    std::shared_ptr<Data::Location> Location() const;
};

}  // namespace Velto::UI
