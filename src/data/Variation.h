#pragma once
// Variation records: the choices a product offers in groups (materials or mounted
// sub-products), profiles of mounting locations, and the limitation form through which a
// design says which choices a resident may make and at what price.
//
// Groups and choices are held through shared pointers: the product, the product
// controller's list of the room's groups and the variation events refer to the same group,
// and a group's current variation is one of its own choices.
#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataTypes.h"
#include "data/PosRot.h"

namespace Platform {
class Texture;
}

namespace Velto::Data {

inline constexpr const char* kNullVariationName = "Geen";
inline constexpr const char* kNoDescriptionText = "geen product omschrijving gevonden";

class VariationData {
public:
    std::string Name;
    std::string SubProductID;                     // sub-product choices: the product to mount
    std::shared_ptr<Platform::Texture> Texture;   // assigned by the catalogue
    std::shared_ptr<Platform::Texture> Picture;   // assigned by the catalogue
    std::string Availability;                     // delivery time as text
    float ExtraPrice = 0.0f;                      // euros
    std::string SupplierID;
    std::string TextureName;
    std::string PictureName;
    bool IsEnabled = false;                       // from limitation data
    float AppPrice = 0.0f;                        // the design's price, from limitation data

    // The stored description; when it is empty, the catalogue's description of the product
    // SubProductID, which is then stored.
    const std::string& Description();
    void SetDescription(std::string description) { description_ = std::move(description); }
    bool HasDescription() const { return description_.has_value(); }

    // One element of "textures" or "productOptions". Nothing when the element is no object
    // or lacks a numeric "extraPrice".
    static std::optional<VariationData> Parse(const boost::json::value& token, VariationType type);
    static std::shared_ptr<VariationData> GetNullVariation();
    bool IsNullVariation() const { return Name == kNullVariationName; }

    // Applies one item of the limitation form when it matches this choice.
    void ParseEnabledState(const boost::json::value& item);
    boost::json::object ToLimitationJson() const;
    static boost::json::object ToJson(const VariationData& data);
    VariationData GetShallowCopy() const { return *this; }

    // How a sub-product's description is found: the catalogue installs this; it answers
    // the description of the product with that id, or nothing when it has no such product.
    using DescriptionLookup = std::function<std::optional<std::string>(const std::string& productId)>;
    static void SetDescriptionLookup(DescriptionLookup lookup);

private:
    std::optional<std::string> description_;
};

class VariationProfile {
public:
    std::string Name;
    std::vector<PosRot> Locations;
};

class VariationGroup {
public:
    std::string Name;  // the key in limitation data and lookups
    std::string ID;
    VariationType Type = VariationType::material;
    std::vector<std::shared_ptr<VariationData>> Variations;
    std::optional<std::string> ProfileGroupName;
    std::vector<VariationProfile> Profiles;
    std::vector<PosRot> Locations;  // sub-product mounts, in the product's local space
    bool IsOptional = false;
    std::optional<VariationProfile> SelectedProfile;
    bool IsLocal = false;  // a change applies to this product only, not to all of the design

    // The current choice; while unset, the first choice is taken and stored.
    std::shared_ptr<VariationData> CurrentVariation();
    void SetCurrentVariation(std::shared_ptr<VariationData> variation) { current_ = std::move(variation); }
    // Index of the current choice in Variations, -1 when it is not one of them.
    int CurrentVariationIndex() const;

    // One element of the product's "variationGroups". Nothing, with the group's corrupt-data
    // message, when the element lacks "isNeeded" or "type" or its profile lacks a name; a
    // choice without "extraPrice" is left out and a bad mounting location kept at zero, each
    // with the same message (once per group).
    static std::shared_ptr<VariationGroup> Parse(const boost::json::value& token);

    // Empty name: the last choice (the "Geen" of an optional group). Then the first choice
    // with this name, then the first with this SubProductID. False when none matches.
    bool TrySetCurrentVariation(std::string_view name);
    bool TrySetCurrentVariation(const VariationData& variation) { return TrySetCurrentVariation(variation.Name); }
    // Sub-product groups compare SubProductID, material groups Name; -1 when none matches.
    int GetVariationIndex(std::string_view name) const;
    bool HasTwoAvailableOptions() const;
    void SetProfile(const VariationProfile& profile) { SelectedProfile = profile; }

    // Applies one group object of the limitation form; other groups' objects are ignored.
    void ParseEnabledStates(const boost::json::value& token, bool debug = false);
    boost::json::object ToLimitationJson() const;
    static boost::json::object ToJson(const VariationGroup& group);

private:
    std::shared_ptr<VariationData> current_;
};

}  // namespace Velto::Data
