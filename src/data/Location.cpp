/*
 * Turns backend JSON into sub-area, location, project and surface records. The text entry points
 * parse into scratch memory that goes when they return, so each record copies out what it keeps.
 * Location and SubAreaData::ParseList both build their rooms through SubAreaData::FromJson, so one
 * unreadable room is left out while the others stay. A room lacking a required member is dropped
 * silently, whereas one with bad dimensions or no editable flag is also logged and reported as
 * corrupt. Projects fail on an unknown status, and surfaces tolerate faulty points and connectors.
 */
#include "data/Location.h"

#include <algorithm>
#include <cctype>

#include "data/Configuration.h"
#include "data/CorruptData.h"
#include "platform/Log.h"
#include "geometry/GeometryHelper.h"

namespace Velto::Data {
namespace {

namespace bj = boost::json;

// The text "null" counts as empty, just like a JSON null. Numbers and booleans count as filled, so
// an id of 0 passes.
bool IsEmptyValue(const bj::value* v) {
    if (Json::IsMissing(v)) return true;
    if (v->is_string()) return v->get_string().empty() || v->get_string() == "null";
    if (v->is_object()) return v->get_object().empty();
    if (v->is_array()) return v->get_array().empty();
    return false;
}

// A missing member and one that is no array both give null, so callers treat them alike. The
// pointer lives as long as the token.
const bj::array* ArrayMember(const bj::value& token, std::string_view key) {
    const auto* member = Json::Member(token, key);
    return member ? member->if_array() : nullptr;
}

// The comparison is case-sensitive, and "Finished" maps to Assembled. A missing or unrecognised
// status gives InDesign instead of a failure.
ConfigurationStatus StatusFromText(const std::optional<std::string>& text) {
    if (text == "Ordered") return ConfigurationStatus::Ordered;
    if (text == "Finished") return ConfigurationStatus::Assembled;
    return ConfigurationStatus::InDesign;
}

// Fills a floor plan from "H" and "points"; false when either does not read.
bool ReadFloorPlan(const bj::value* dimensions, SubAreaData& area) {
    auto height = Json::Float(Json::Member(dimensions, "H"));
    const auto* points = dimensions ? ArrayMember(*dimensions, "points") : nullptr;
    if (!height || !points) return false;
    area.AreaHeight = *height;
    area.AreaPoints.reserve(points->size());
    for (const auto& element : *points) {
        Platform::Vector2 p;
        // One bad point refuses the whole plan, as leaving it out would change the room's outline.
        // The points read so far stay in area, so the caller has to discard it on false, as
        // FromJson does.
        if (!VeltoExtensions::TryReadPoint2(&element, p)) return false;
        area.AreaPoints.push_back(p);
    }
    // Set only after all points have been read, so the flag never stands for a partial outline.
    area.HasAreaPoints = true;
    // The floor plan's Y becomes the room's depth (scene z).
    area.Dimensions = GeometryHelper::GetBoundingBox(area.AreaPoints, area.AreaHeight);
    return true;
}

}  // namespace

// ---- SubAreaData ----

std::string_view SubAreaData::TypeDisplayName(SubAreaType type) {
    // The rest of the house and a balcony are shown without a type name.
    if (type == SubAreaType::RestOfHouse || type == SubAreaType::Balcony) return "";
    return DutchName(type);
}

std::string SubAreaData::DisplayName() const {
    return Description.empty() ? GetTypeTranslatedName() : Description;
}

// True as soon as one design holds a product; null entries in the design list are skipped. Without
// an attached configuration the answer is false, and an error is logged because the question was
// asked too early.
bool SubAreaData::HasDesignWithProducts() const {
    if (!ConfigurationData) {
        Platform::Log::Error("[SubAreaData.HasDesignWithProducts] no configuration attached to " + ID);
        return false;
    }
    return std::any_of(ConfigurationData->Designs.begin(), ConfigurationData->Designs.end(),
                       [](const auto& design) { return design && !design->ProductList.empty(); });
}

// Letter case does not matter. A text not listed here gives Unknown and no failure, so FromJson
// keeps the room.
SubAreaType SubAreaData::ParseType(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "bathroom") return SubAreaType::Bathroom;
    if (lower == "kitchen") return SubAreaType::Kitchen;
    if (lower == "toilet") return SubAreaType::Toilet;
    if (lower == "restofhouse") return SubAreaType::RestOfHouse;
    return SubAreaType::Unknown;
}

// Checks presence, not kind: a "dimensions" member holding a number passes here and is refused
// later in FromJson. A node that is no object fails, since Member finds nothing in it.
bool SubAreaData::ValidateData(const bj::value& node) {
    return !IsEmptyValue(Json::Member(node, "type")) && !IsEmptyValue(Json::Member(node, "id")) &&
           !IsEmptyValue(Json::Member(node, "dimensions"));
}

std::optional<SubAreaData> SubAreaData::Parse(std::string_view text, bool /*shouldValidate*/,
                                              const Location* /*location*/) {
    // Text that is no JSON and a room that FromJson refuses both give nothing; the log tells them
    // apart only where a warning was written.
    return Json::ParseRecordText(text, "SubAreaData.Parse", FromJson);
}

std::optional<SubAreaData> SubAreaData::FromJson(const bj::value& json) {
    if (!json.is_object() || !ValidateData(json)) return std::nullopt;
    SubAreaData area;
    // The id is read first because the broken lambda below names it in its warning and in its
    // message to the user.
    area.ID = Json::StringOr(Json::Member(json, "id"));
    area.Type = ParseType(Json::StringOr(Json::Member(json, "type")));
    // Logs the technical reason, tells the user in Dutch that the room is corrupt and not shown,
    // and returns an empty result so that callers can write return broken(...).
    auto broken = [&](const std::string& why) {
        Platform::Log::Warning("[SubAreaData.Parse] sub-area " + area.ID + " left out: " + why);
        ReportCorruptData(kCorruptDataHeader,
                          "LET OP! De data van SubArea: " + area.ID + " is corrupt. Deze ruimte wordt niet getoond.");
        return std::optional<SubAreaData>();
    };

    const auto* dimensions = Json::Member(json, "dimensions");
    // W/H/D is tried first and wins when both forms are present. With {"H": 2.6, "points": [...]}
    // the first read fails on the missing W and leaves Dimensions at zero, and the floor plan then
    // fills it from its bounding box.
    if (!VeltoExtensions::TryReadDimensions(dimensions, area.Dimensions) && !ReadFloorPlan(dimensions, area))
        return broken("dimensions are neither W/H/D nor a floor plan with H and points");

    // This flag is required: a missing one, or a number such as 1, drops the room. The texts
    // "true" and "false" are accepted.
    auto editable = Json::Bool(Json::Member(json, "editable"));
    if (!editable) return broken("no boolean editable");
    area.IsEditable = *editable;
    // Optional, unlike editable: a missing, null or unreadable value keeps the field's default.
    if (const auto* saved = Json::Member(json, "isSavedByTenant"); !Json::IsMissing(saved)) {
        if (auto value = Json::Bool(saved)) area.HasTenantSaved = *value;
    }
    area.Status = StatusFromText(Json::String(Json::Member(json, "status")));
    return area;
}

ParseResult<std::vector<SubAreaData>> SubAreaData::ParseList(std::string_view text) {
    using Result = ParseResult<std::vector<SubAreaData>>;
    std::string error;
    // Declared before json so that it is destroyed after it; the parsed value's memory lies in
    // this resource.
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseText(text, error, &scratch);
    const bj::array* result = json ? ArrayMember(*json, "result") : nullptr;
    // error is filled only when parsing failed, so valid JSON without a "result" array needs its
    // own text.
    if (!result)
        return Json::Refuse<std::vector<SubAreaData>>("SubAreaData.ParseList", json ? "no \"result\" array" : error);
    std::vector<SubAreaData> areas;
    // Refused elements are skipped, so the list can be shorter than the array, or even empty, and
    // still count as a success.
    for (const auto& element : *result)
        if (auto area = FromJson(element)) areas.push_back(std::move(*area));
    return Result::Success(std::move(areas));
}

// ---- Location ----

ParseResult<Location> Location::Parse(std::string_view text) {
    return Json::ParseRecordText(text, "Location.Parse", FromJson);
}

ParseResult<Location> Location::FromJson(const bj::value& json) {
    if (!json.is_object()) return Json::Refuse<Location>("Location.Parse", "location is no JSON object");
    Location location;
    location.Type = Json::StringOr(Json::Member(json, "type"));
    location.ID = Json::StringOr(Json::Member(json, "id"));
    location.Address.Street = Json::StringOr(Json::Member(json, "street"));
    // Kept optional, so a missing house number stays distinct from an empty one. A JSON number is
    // accepted and becomes its text.
    location.Address.HouseNumber = Json::String(Json::Member(json, "houseNumber"));
    location.Address.ZipCode = Json::StringOr(Json::Member(json, "zipCode"));
    location.Address.City = Json::StringOr(Json::Member(json, "city"));
    location.Address.Country = Json::StringOr(Json::Member(json, "country"));
    // Without "projectData" the inner lookup gives null, the outer one passes it on, and the
    // deadline keeps its default.
    if (auto deadline = Json::String(Json::Member(Json::Member(json, "projectData"), "tenantEndDate")))
        location.SubmitDeadline = std::move(*deadline);
    // A location without a "subAreas" array is still valid and simply has no rooms.
    if (const auto* subAreas = ArrayMember(json, "subAreas")) {
        for (const auto& element : *subAreas)
            if (auto area = SubAreaData::FromJson(element)) location.SubAreas.push_back(std::move(*area));
    }
    return ParseResult<Location>::Success(std::move(location));
}

// ---- Project ----

ParseResult<Project> Project::Parse(std::string_view text) {
    std::string error;
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseObjectText(text, "Project.Parse", error, &scratch);
    // ParseObjectText has already logged the error, so this uses Failure; Refuse would log it a
    // second time.
    if (!json) return ParseResult<Project>::Failure(error);
    Project p;
    p.Name = Json::StringOr(Json::Member(*json, "name"));
    p.ID = Json::StringOr(Json::Member(*json, "id"));
    // A missing status keeps the project's default. A JSON null is not missing here: it is looked
    // up as an empty text.
    if (const auto* status = Json::Member(*json, "status")) {
        auto value = ProjectStatusFromName(Json::StringOr(status));
        if (!value) {
            // The raw JSON value is logged, so a status that is an object or array also shows up
            // in the log as it was sent.
            Platform::Log::Warning("[Project.Parse] unknown status " + Json::WriteCompact(*status));
            return ParseResult<Project>::Failure("unknown project status");
        }
        p.Status = *value;
    }
    return ParseResult<Project>::Success(std::move(p));
}

// ---- SurfaceData ----

ParseResult<SurfaceData> SurfaceData::Parse(std::string_view text) {
    std::string error;
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseText(text, error, &scratch);
    if (json && !json->is_object()) {
        // Clearing the value sends this case through the same Refuse below as a syntax error, so
        // either one is logged once.
        json.reset();
        error = "surface is no JSON object";
    }
    if (!json) return Json::Refuse<SurfaceData>("SurfaceData.Parse", error);
    SurfaceData surface;
    surface.Orientation = Json::StringOr(Json::Member(*json, "orientation"));
    surface.Texture = Json::StringOr(Json::Member(*json, "texture"));
    auto readPoints = [&](std::string_view key, std::vector<Platform::Vector3>& out) {
        if (const auto* points = ArrayMember(*json, key)) {
            for (const auto& element : *points) {
                Platform::Vector3 v;
                // The result is ignored on purpose of the count: an unreadable point goes in as
                // the zero vector, so the list keeps the length and order of the JSON array.
                // Coordinates are rounded to two decimals.
                VeltoExtensions::TryReadRoundedVector3(&element, 2, v);
                out.push_back(v);
            }
        }
    };
    readPoints("points", surface.Points);
    readPoints("holePoints", surface.HolePoints);
    if (const auto* connections = ArrayMember(*json, "connections")) {
        for (const auto& element : *connections) {
            // ConnectorData::Parse requires this argument; its value afterwards is not used here.
            bool ignored = true;
            // A refused connector is skipped and not replaced, so positions in Connectors can
            // differ from those in the JSON array.
            if (auto connector = ConnectorData::Parse(element, ignored))
                surface.Connectors.push_back(std::move(*connector));
            else
                Platform::Log::Warning("[SurfaceData.Parse] unreadable connector left out");
        }
    }
    return ParseResult<SurfaceData>::Success(std::move(surface));
}

}  // namespace Velto::Data
