#pragma once
// A room's configuration as the backend keeps it: the designs a planner prepared, which
// one is selected, the room's questions, and the JSON written back when the resident or
// planner saves. Positions are metres in scene space, rotations Euler degrees.
//
// Typical use: ConfigurationData::Parse(body) when the configuration arrives; the room
// builds its products from SelectedDesign(); before a save the room rebuilds the selected
// design's ProductList and the caller posts WriteCompact(*config.ToJson(false)).
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Account.h"
#include "data/DataTypes.h"
#include "data/Json.h"
#include "data/Product.h"
#include "data/ProductUniqueID.h"
#include "data/Questions.h"
#include "platform/Math.h"

namespace Velto::Data {

class VariationSaveData {
public:
    std::optional<std::string> VariationGroupID;
    std::string VariationGroupName;
    std::optional<std::string> VariationID;
    std::optional<std::string> VariationName;
    bool IsLocal = false;
    std::optional<std::string> SelectedProfileName;

    // Read in full: a missing "variationName" is the text "null", a missing group name empty.
    static VariationSaveData Parse(const boost::json::value& token);
    // A structural product's choice: only "variationGroupName" (into VariationGroupID) and
    // "variationID".
    static VariationSaveData ParseStructural(const boost::json::value& token);
    boost::json::object ToJson() const;
};

// A part of a saved design that could not be read, kept exactly as it came so that the next
// save writes it back unchanged: the room shows without it, and the backend keeps it.
struct KeptJson {
    // Where it goes back: the one-decimal position text of its product-list entry, as in a
    // ProductUniqueID ("(1.0, 0.0, 2.0)"), which survives the rebuild of the list from the room;
    // empty for a whole product-list entry.
    std::string place;
    // The array it came from: "productList", "replacements", "variations" (of the entry) or
    // "selected.variations".
    std::string member;
    boost::json::value json;
};

class ProductSaveData {
public:
    std::string ID;
    Platform::Vector3 Position{0.0f};
    Platform::Vector3 Rotation{0.0f};
    Platform::Vector3 Scale{0.0f};
    std::vector<VariationSaveData> SelectedVariations;
    float ExtraPrice = 0.0f;
    bool IsOptional = false;

    // One structural product; an unreadable position or rotation stays zero with the
    // message "LET OP! De data [position] van ProductSave: <id> is corrupt. ...".
    // Nothing when the element is no object.
    static std::optional<ProductSaveData> Parse(const boost::json::value& token);
    boost::json::object ToJson() const;
};

class ProductOptionsData {
public:
    class ProductOption {
    public:
        std::string ID = "null";  // "null": no product, an empty place
        float ExtraPrice = 0.0f;
        Platform::Vector3 Scale{0.0f};
        std::vector<VariationSaveData> Variations;

        ProductOption() = default;
        ProductOption(std::string id, float extraPrice) : ID(std::move(id)), ExtraPrice(extraPrice) {}

        // Nothing when the element is no object, has no numeric "extraPrice", or (without
        // unreadChoices) holds a variation choice that cannot be read. With unreadChoices such
        // choices are left out of Variations and handed there as they came.
        static std::optional<ProductOption> Parse(const boost::json::value& token,
                                                  std::vector<boost::json::value>* unreadChoices = nullptr);
        boost::json::object ToJson() const;
    };

    Platform::Vector3 Position{0.0f};
    Platform::Vector3 Rotation{0.0f};
    Platform::Vector3 Scale{0.0f};
    ProductOption SelectedProduct;
    std::vector<ProductOption> Replacements;
    bool IsOptional = false;

    // One product-list entry. A vector that does not read stays zero and clears
    // withoutErrors; so does a replacement or a variation choice that cannot be read (it is
    // left out, and handed to kept as it came when given). Nothing when "selected" or
    // "replacements" cannot be read.
    static std::optional<ProductOptionsData> Parse(const boost::json::value& token, bool& withoutErrors,
                                                   std::vector<KeptJson>* kept = nullptr);
    boost::json::object ToJson() const;
    ProductSaveData AsProductSaveData() const;
    Velto::ProductUniqueID GetUniqueID() const { return Velto::ProductUniqueID(SelectedProduct.ID, Position); }
};

class DesignData {
public:
    float Price = 0.0f;  // euros
    std::optional<std::string> ID;
    std::vector<ProductSaveData> StructuralProducts;
    std::vector<ProductOptionsData> ProductList;
    boost::json::array LimitationJson;  // the limitation form of the variation groups
    // What of "productList" could not be read (whole entries, replacements, choices), as it
    // came. Not part of ProductList, so the room never builds it and a rebuild keeps it.
    std::vector<KeptJson> Unread;

    // "productList" as saved: ProductList's entries in order, each with the unread
    // replacements and choices of its place, then the unread entries.
    boost::json::array ProductListJson() const;

    // "NEW DESIGN" when empty or absent.
    std::string Name() const { return name_.empty() ? std::string("NEW DESIGN") : name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // One element of "designs". Broken product-list entries give one room message; with
    // anyBroken given, no message but the flag is set (the configuration tells the user once).
    static DesignData Parse(const boost::json::value& token, bool* anyBroken = nullptr);

    ProductOptionsData* FindProductOptions(const ProductData& product);
    // The variation choices saved for product id at exactly this position, or nothing.
    std::optional<std::vector<VariationSaveData>> GetReplacementDataFromPosition(const Platform::Vector3& position,
                                                                                 std::string_view id) const;

private:
    std::string name_;
};

class ConfigurationData {
public:
    using Clock = std::chrono::system_clock;

    std::string Name;
    std::string ID;
    std::string SubAreaID;
    Clock::time_point LastModified{};
    AccountInfo LastModifiedBy;
    Clock::time_point Created{};
    std::vector<std::shared_ptr<DesignData>> Designs;
    std::optional<std::string> SelectedDesignID;
    std::vector<TenantQuestion> Questions;
    ConfigurationStatus Status = ConfigurationStatus::InDesign;
    AccountType EditorRight = AccountType::PLANNER;
    bool ChoicesSubmitted = false;
    std::optional<std::string> SelectedFloorTexture;

    // The design whose ID is SelectedDesignID; when none is stored, the first design
    // (which is then stored); nothing without designs.
    std::shared_ptr<DesignData> SelectedDesign();
    void SetSelectedDesign(std::shared_ptr<DesignData> design) { selectedDesign_ = std::move(design); }
    void SetSelectedDesignID(std::string id) { SelectedDesignID = std::move(id); }

    // The configuration response body; fails only when it is no JSON object.
    static ParseResult<ConfigurationData> Parse(std::string_view text, bool debug = false);
    static ParseResult<ConfigurationData> FromJson(const boost::json::value& json, bool debug = false);
    // The save body: "id" of the selected design and its "productList". Nothing without a
    // design: there is nothing to save. choicesSubmitted is not written.
    std::optional<boost::json::object> ToJson(bool choicesSubmitted) const;

private:
    std::shared_ptr<DesignData> selectedDesign_;
};

}  // namespace Velto::Data
