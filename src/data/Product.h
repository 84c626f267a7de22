#pragma once
// Product records: a catalogue item with its identity, commercial data, connection points,
// material settings, variation groups and behaviour tags. The catalogue attaches the
// downloaded geometry later; ProductGeometry is shared by a record and its clones.
#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataTypes.h"
#include "data/Json.h"
#include "data/Variation.h"
#include "platform/Math.h"

namespace Platform {
class Mesh;
class Texture;
}  // namespace Platform

namespace Velto::Data {

class PropertyBlock {
public:
    virtual ~PropertyBlock() = default;
};

// Per-connector values ("power", "voltage", "current", "earth"); no JSON fills it.
class StringPropertyBlock : public PropertyBlock {
public:
    std::map<std::string, std::string> Properties;
};

// The pose of a connection point in the product's local space (metres, degrees).
class ConnectionGeometry {
public:
    Platform::Vector3 Position{0.0f};
    Platform::Vector3 Rotation{0.0f};
    std::vector<Platform::Vector3> SubConnectors;

    // A missing token gives the default geometry without error. A present "position" or
    // "rotation" that does not read stays zero and clears withoutErrors, and so does a
    // sub-connector that does not read (it is skipped).
    static ConnectionGeometry Parse(const boost::json::value* token, bool& withoutErrors);
    boost::json::object ToJson() const;
};

class ConnectorData {
public:
    Velto::Data::Function Function = Velto::Data::Function::gas;
    std::string ConnectionType;  // not in the JSON
    ConnectionGeometry ConnectionPoint;
    float ConnectionRange = 0.0f;
    Velto::Data::GivesOrTakes GivesOrTakes = Velto::Data::GivesOrTakes::gives;
    StringPropertyBlock PropertyBlock;
    std::optional<std::string> ID;

    // Nothing when "function" or "givesOrTakes" is no member name or "connectionRange" is
    // no number. withoutErrors reports the connection point's parse.
    static std::optional<ConnectorData> Parse(const boost::json::value& token, bool& withoutErrors);
    boost::json::object ToJson() const;
    boost::json::object ToJsonPosRot(int index) const;
    static bool FitTogether(const ConnectorData& a, const ConnectorData& b);
    void PivotConnection(float surfaceLength) { ConnectionPoint.Position.x -= surfaceLength / 2.0f; }
};

class MaterialPropertyData {
public:
    float _ReflectionStrength = 0.0f;   // "_Metallic"
    float _SmoothnessStrength = 0.0f;   // "_Glossiness"
    bool _SpecularHighlights = false;   // "specularHighlights"
    bool _GlossyReflections = false;    // "glossyReflections"

    static const std::vector<std::string> PropertyList;

    // Nothing when the object has no "glossyReflections" (the product has no material
    // data); nothing and withoutErrors cleared when it has it but another member is bad.
    static std::optional<MaterialPropertyData> Parse(const boost::json::value& token, const std::string& name,
                                                     bool& withoutErrors);
};

// What the catalogue attaches after downloading the model and textures.
class ProductGeometry {
public:
    std::optional<std::vector<std::shared_ptr<Platform::Mesh>>> Mesh;  // one per object or group
    std::shared_ptr<Platform::Mesh> CollisionsMesh;

    bool HasMesh() const { return Mesh.has_value(); }
    bool HasTexture() const { return Texture != nullptr; }
    bool HasSpecularTexture() const { return hasSpecularTexture_; }
    bool HasGlossTexture() const { return hasGlossTexture_; }

    std::shared_ptr<Platform::Texture> Texture;
    const std::shared_ptr<Platform::Texture>& SpecularTexture() const { return specularTexture_; }
    const std::shared_ptr<Platform::Texture>& GlossTexture() const { return glossTexture_; }
    // Assigning, even nothing, marks the texture as known.
    void SetSpecularTexture(std::shared_ptr<Platform::Texture> t) {
        specularTexture_ = std::move(t);
        hasSpecularTexture_ = true;
    }
    void SetGlossTexture(std::shared_ptr<Platform::Texture> t) {
        glossTexture_ = std::move(t);
        hasGlossTexture_ = true;
    }

private:
    std::shared_ptr<Platform::Texture> specularTexture_;
    std::shared_ptr<Platform::Texture> glossTexture_;
    bool hasSpecularTexture_ = false;
    bool hasGlossTexture_ = false;
};

class ProductData {
public:
    std::string Name;
    std::string ID;
    ProductSubType SubType = ProductSubType::sub;
    std::string Category;
    std::string Supplier;
    std::string SupplierProductName;
    std::string DeliveryInDays;  // a text, not a number
    std::vector<ConnectorData> Connectors;
    std::shared_ptr<ProductGeometry> Geometry = std::make_shared<ProductGeometry>();
    std::optional<Velto::Data::MaterialPropertyData> MaterialPropertyData;
    Platform::Vector3 BoxSize{0.0f};  // metres, (width, 0, depth)
    std::string Version = "0";
    std::vector<std::string> SubCategories;
    std::vector<std::string> SubAreas;
    std::vector<std::string> Styles;
    std::string Description;
    Platform::Decimal Price = Platform::Decimal::FromInt(-1);  // -1: no price known
    std::string Configuration;
    std::string AssemblyInstructions;
    std::string MaintenanceInstructions;
    std::string BehaviorTags;  // the "behavior" strings joined without separator

    const std::vector<std::shared_ptr<VariationGroup>>& VariationGroups() const { return variationGroups_; }
    std::vector<std::shared_ptr<VariationGroup>>& VariationGroups() { return variationGroups_; }
    // Replaces the list and notes it in the developer log ("changed <name>").
    void SetVariationGroups(std::vector<std::shared_ptr<VariationGroup>> groups);

    // The stored picture; without one, asks for it (see SetPictureRequester) and returns
    // nothing until it has arrived.
    std::shared_ptr<Platform::Texture> Picture();
    bool HasPicture() const { return picture_->image != nullptr; }
    void SetPicture(std::shared_ptr<Platform::Texture> picture) { picture_->image = std::move(picture); }

    // One product object (the "result" of the product response). A product whose
    // "boxSize" or connection data is corrupt is returned with the corrupt-data message.
    static ParseResult<ProductData> Parse(std::string_view text);
    static ParseResult<ProductData> FromJson(const boost::json::value& json);
    // The placeholder that means no product is chosen: "Geen", main, no id.
    static ProductData CreateEmptyData();
    // Shares geometry and copies the rest, with no variation groups; the picture is read
    // through Picture().
    ProductData Clone();

    bool HasVariationGroup(std::string_view name) const;
    bool HasVariationGroup(std::string_view name, std::shared_ptr<VariationGroup>& group) const;
    std::shared_ptr<VariationGroup> GetVariationGroupByName(std::string_view name) const;
    std::shared_ptr<VariationGroup> GetVariationGroupByID(std::string_view id) const;
    // 0 when no group has the name, as for the first group.
    int GetVariationGroupIndexByName(std::string_view name) const;
    bool HasVariationProfile() const;
    // Case-sensitive substring test on the joined tags ("scalableX" also answers "scalable").
    bool HasBehaviourTag(std::string_view tag) const { return BehaviorTags.find(tag) != std::string::npos; }
    // True when, for a group of this product, the first scene group of that name has at
    // least two enabled choices.
    bool HasActiveVariationGroups(const std::vector<std::shared_ptr<VariationGroup>>& sceneGroups) const;

    static std::string ParseOptionalStringValue(const boost::json::value* token);
    // The price rule: -1 when missing; a number or text read in the fixed culture; a text
    // that does not read also gives -1 (and a log line).
    static Platform::Decimal ParseOptionalDecimalValue(const boost::json::value* token);
    static std::vector<std::string> ParseOptionalStringListValue(const boost::json::value* token);

    // How a missing picture is fetched: the central manager installs this. The completion
    // may run later or never; it is safe after the record is gone.
    using PictureCompletion = std::function<void(std::shared_ptr<Platform::Texture>)>;
    using PictureRequester = std::function<void(const std::string& productId, PictureCompletion done)>;
    static void SetPictureRequester(PictureRequester requester);

private:
    struct PictureSlot {
        std::shared_ptr<Platform::Texture> image;
    };
    std::vector<std::shared_ptr<VariationGroup>> variationGroups_;
    std::shared_ptr<PictureSlot> picture_ = std::make_shared<PictureSlot>();
};

// One entry of the catalogue index.
class ProductReference {
public:
    std::string Name;
    std::string ID;
    std::string Description;

    static ParseResult<ProductReference> Parse(std::string_view text);
    static ProductReference FromJson(const boost::json::value& json);
    // The index and unpublished-products responses: an object whose "result" is an array.
    static ParseResult<std::vector<ProductReference>> ParseList(std::string_view text);
};

}  // namespace Velto::Data

// A settings file with groups and sub-products; nothing reads or writes it beyond construction.
class VGDB {
public:
    std::vector<std::shared_ptr<Velto::Data::VariationGroup>> VariationGroups;
    std::vector<Velto::Data::ProductData> SubProducts;
};
