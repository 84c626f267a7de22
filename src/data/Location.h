#pragma once
// The dwelling of the logged-in user and its rooms (sub-areas), and room surfaces.
// Sizes, dimensions and floor-plan coordinates are millimetres; scene units are metres.
#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Account.h"
#include "data/DataTypes.h"
#include "data/Json.h"
#include "data/Product.h"
#include "platform/Math.h"

namespace Velto::Data {

class ConfigurationData;
class Location;

class SubAreaData {
public:
    std::string ID;
    SubAreaType Type = SubAreaType::Unknown;
    Platform::Vector3 Dimensions{0.0f};  // mm; a floor plan's bounding box (width, height, depth)
    bool HasAreaPoints = false;
    std::vector<Platform::Vector2> AreaPoints;  // mm, outline order
    float AreaHeight = 0.0f;                    // mm, floor plans only
    bool IsEditable = true;
    bool HasTenantSaved = false;
    ConfigurationStatus Status = ConfigurationStatus::InDesign;
    std::string Description;
    Platform::Vector3 SpawnPos{0.0f};  // set by the room builder
    bool ReadOnly = false;
    std::shared_ptr<Velto::Data::ConfigurationData> ConfigurationData;  // attached by the central manager
    std::string SelectedFloorTexture;

    Platform::Vector3 SizeInSceneUnits() const { return Dimensions / 1000.0f; }
    std::string DisplayName() const;
    std::string GetTypeTranslatedName() const { return std::string(TypeDisplayName(Type)); }
    // True when some design of the attached configuration has products.
    bool HasDesignWithProducts() const;

    // One sub-area. Nothing when validation fails (silently: the caller leaves it out) or
    // when it cannot be read (no "editable", a broken floor plan): then with the message
    // "LET OP! De data van SubArea: <id> is corrupt. Deze ruimte wordt niet getoond."
    // Validation always runs; shouldValidate and location are kept for callers' symmetry.
    static std::optional<SubAreaData> Parse(std::string_view text, bool shouldValidate = true,
                                            const Location* location = nullptr);
    static std::optional<SubAreaData> FromJson(const boost::json::value& json);
    // "type", "id" and "dimensions" present, not null, not empty and not the text "null".
    static bool ValidateData(const boost::json::value& node);
    // Only "bathroom", "kitchen", "toilet", "restofhouse" (any case); else Unknown.
    static SubAreaType ParseType(std::string_view text);
    static std::string_view TypeDisplayName(SubAreaType type);
    // The reference-area response: an object whose "result" is an array of sub-areas.
    static ParseResult<std::vector<SubAreaData>> ParseList(std::string_view text);
};

class Location {
public:
    std::string ID;
    std::string Type;
    Velto::Data::Address Address;
    std::string SubmitDeadline = "onbekend";  // shown as it stands
    std::vector<SubAreaData> SubAreas;
    bool OrderedMessageShown = false;

    // One location object; fails only when the text is no JSON object.
    static ParseResult<Location> Parse(std::string_view text);
    static ParseResult<Location> FromJson(const boost::json::value& json);
};

class Project {
public:
    std::string Name;
    std::string ID;
    ProjectStatus Status = ProjectStatus::ongoing;
    std::vector<Location> Locations;  // not read from JSON

    // A "status" that is no member name fails the parse.
    static ParseResult<Project> Parse(std::string_view text);
};

class SurfaceData {
public:
    std::string Orientation;
    std::string Texture;
    std::vector<Platform::Vector3> Points;      // rounded to 2 decimals
    std::vector<Platform::Vector3> HolePoints;  // rounded to 2 decimals
    std::vector<ConnectorData> Connectors;

    static ParseResult<SurfaceData> Parse(std::string_view text);
};

}  // namespace Velto::Data
