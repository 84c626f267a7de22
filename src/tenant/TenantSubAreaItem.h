#pragma once
// One tile of the dwelling overview: a room the resident can furnish (bathroom, kitchen or
// toilet) with its name in capitals, its icon, its status colour, its state (open, blocked
// while a planner works on it, read-only once the choices were sent) and the price of the
// choices saved so far.
//
// The tile price is the saved design's sheet through TenantPrices (exact cents): the design
// price, the extra price of every chosen product, and each variation group's price once per
// design, read from the design's limitation JSON.
//
// A plain object owned by the overview; the overview's view draws it. Main thread only.
#include <boost/json/array.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "data/Configuration.h"
#include "data/Location.h"
#include "platform/Decimal.h"
#include "platform/Math.h"
#include "platform/Signal.h"
#include "platform/Texture.h"

namespace Velto::UI {

class UI_TenantSubAreaItem {
public:
    enum class State { None = 0, Open = 1, Blocked = 2, ReadOnly = 3 };

    static constexpr const char* strEditable = "Maak uw keuze";
    static constexpr const char* strLocked = "Keuzes nog niet beschikbaar";
    static constexpr const char* strFinished = "U heeft uw keuze gemaakt";
    static constexpr const char* priceString = "Gekozen opties: ";
    static constexpr Platform::Color kGreen{0, 1, 0, 1};
    static constexpr Platform::Color kYellow{1, 0.9215686f, 0.0156863f, 1};
    static constexpr Platform::Color kRed{1, 0, 0, 1};
    static constexpr Platform::Color kWhite{1, 1, 1, 1};

    std::string Name;  // the display name
    std::string txtName;
    std::string txtStatus;
    std::string txtPrice;
    std::string txtButton = "Bekijk";
    bool btnSelectInteractable = true;
    Platform::Color txtButtonColor = kWhite;
    Platform::Color textDisabledColor{0.62f, 0.66f, 0.72f, 1};
    Platform::Color FinishedImg = kRed;
    std::shared_ptr<Platform::Texture> imgIcon;
    std::shared_ptr<Data::SubAreaData> SubArea;
    std::shared_ptr<Data::ConfigurationData> Configuration;
    float SelectedDesignPrice = -1.0f;
    Platform::Decimal SelectedDesignCents{0, 2};
    State state = State::None;

    Platform::Signal<UI_TenantSubAreaItem&> OnSelected;

    // Takes the sub-area with its attached configuration.
    void Init(std::shared_ptr<Data::SubAreaData> subArea);
    void SetPrice();
    // The status colour from the configuration and the sub-area.
    void UpdateStatusColour();
    // The state from status, submitted flag and editor right.
    void UpdateState();
    // After a confirmed order: submitted, resident's right, read-only, green.
    void MarkSubmitted();
    void Click();

    // The price of a variation of a group as the design's limitation JSON gives it: the first
    // item with a "price" whose "name" is the variation's (any item for "Geen") in the objects
    // whose "id" is the group's name; 0 when none.
    static float VariationPrice(const boost::json::array& limitationJson, std::string_view groupName,
                                std::string_view variationName);
    // What the tile counts of a saved design, in exact cents.
    static Platform::Decimal DesignPrice(const Data::DesignData& design);
};

}  // namespace Velto::UI
