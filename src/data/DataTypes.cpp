/*
 * Turns the shared enumerations into their stored text and back, and gives sub-area types their
 * Dutch display name. Sub-area types and functions go through one table each, used in both
 * directions, so the two cannot drift apart; the other enumerations are compared in place. Going
 * to text always yields something, with a fallback for a value outside the enumeration. Going from
 * text or number yields nothing when there is no match, so the caller decides what to do.
 */
#include "data/DataTypes.h"

#include <array>
#include <utility>

namespace Velto::Data {
namespace {

// The size is written out, so a new type needs both a row and a higher count. A count raised
// without a row leaves a zeroed pair, Bathroom with an empty name, and looking up empty text would
// then find Bathroom.
constexpr std::array<std::pair<SubAreaType, std::string_view>, 17> kSubAreaTypeNames{{
    {SubAreaType::Bathroom, "Bathroom"},
    {SubAreaType::Kitchen, "Kitchen"},
    {SubAreaType::Toilet, "Toilet"},
    {SubAreaType::RestOfHouse, "RestOfHouse"},
    {SubAreaType::Attic, "Attic"},
    {SubAreaType::Bedroom, "Bedroom"},
    {SubAreaType::CrawlSpace, "CrawlSpace"},
    {SubAreaType::EntranceCorridorAndStairs, "EntranceCorridorAndStairs"},
    {SubAreaType::Facade, "Facade"},
    {SubAreaType::Garage, "Garage"},
    {SubAreaType::Garden, "Garden"},
    {SubAreaType::LivingRoom, "LivingRoom"},
    {SubAreaType::MeterCabinet, "MeterCabinet"},
    {SubAreaType::Roof, "Roof"},
    {SubAreaType::StorageRoom, "StorageRoom"},
    {SubAreaType::Balcony, "Balcony"},
    {SubAreaType::Unknown, "Unknown"},
}};

// Position is the enumerator's value: "ventilation" stands at index 3 because
// Function::ventilation is 3. Reordering either one alone changes the meaning of both conversions.
constexpr std::array<std::string_view, 6> kFunctionNames{"gas", "mechanical", "electrical",
                                                         "ventilation", "water", "waste"};

}  // namespace

std::string_view ToString(AccountType value) { return value == AccountType::TENANT ? "TENANT" : "PLANNER"; }
std::string_view ToString(ProjectStatus value) { return value == ProjectStatus::ongoing ? "ongoing" : "completed"; }
std::string_view ToString(SubAreaType value) {
    for (const auto& [type, name] : kSubAreaTypeNames)
        if (type == value) return name;
    // A value without a row reads the same as the real Unknown, so the text cannot tell them
    // apart.
    return "Unknown";
}
std::string_view ToString(ConfigurationStatus value) {
    switch (value) {
        case ConfigurationStatus::InDesign: return "InDesign";
        case ConfigurationStatus::Ordered: return "Ordered";
        case ConfigurationStatus::Assembled: return "Assembled";
    }
    // Reached only by a number cast to the enumeration that matches no case.
    return "InDesign";
}
std::string_view ToString(ProductSubType value) { return value == ProductSubType::main ? "main" : "sub"; }
std::string_view ToString(GivesOrTakes value) { return value == GivesOrTakes::gives ? "gives" : "takes"; }
std::string_view ToString(Function value) {
    // The cast turns a negative value into a very large index, so the single bound check below
    // covers both ends.
    auto index = static_cast<size_t>(value);
    return index < kFunctionNames.size() ? kFunctionNames[index] : "mechanical";
}
std::string_view ToString(VariationType value) {
    return value == VariationType::material ? "material" : "subProduct";
}

// Kept apart from the name table, so a new sub-area type needs a case here as well as a row there.
std::string_view DutchName(SubAreaType value) {
    switch (value) {
        case SubAreaType::Bathroom: return "Badkamer";
        case SubAreaType::Kitchen: return "Keuken";
        case SubAreaType::Toilet: return "Toilet";
        case SubAreaType::RestOfHouse: return "Resterende ruimte";
        case SubAreaType::Attic: return "Zolder";
        case SubAreaType::Bedroom: return "Slaapkamer";
        case SubAreaType::CrawlSpace: return "Kruipruimte";
        case SubAreaType::EntranceCorridorAndStairs: return "Entree, gang en trappen";
        case SubAreaType::Facade: return "Gevel";
        case SubAreaType::Garage: return "Garage";
        case SubAreaType::Garden: return "Tuin";
        case SubAreaType::LivingRoom: return "Woonkamer";
        case SubAreaType::MeterCabinet: return "Meterkast";
        case SubAreaType::Roof: return "Dak";
        case SubAreaType::StorageRoom: return "Berging";
        case SubAreaType::Balcony: return "Balkon";
        case SubAreaType::Unknown: return "Onbekend";
    }
    return "Onbekend";
}

std::optional<ProjectStatus> ProjectStatusFromName(std::string_view name) {
    if (name == "ongoing") return ProjectStatus::ongoing;
    if (name == "completed") return ProjectStatus::completed;
    return std::nullopt;
}

std::optional<SubAreaType> SubAreaTypeFromName(std::string_view name) {
    for (const auto& [type, typeName] : kSubAreaTypeNames)
        if (typeName == name) return type;
    return std::nullopt;
}

std::optional<SubAreaType> SubAreaTypeFromValue(long long value) {
    // Compares with the rows instead of casting, because the values have a gap: 15 gives Balcony,
    // 16 gives nothing and 99 gives Unknown.
    for (const auto& [type, typeName] : kSubAreaTypeNames)
        if (static_cast<long long>(type) == value) return type;
    return std::nullopt;
}

std::optional<GivesOrTakes> GivesOrTakesFromName(std::string_view name) {
    if (name == "gives") return GivesOrTakes::gives;
    if (name == "takes") return GivesOrTakes::takes;
    return std::nullopt;
}

std::optional<Function> FunctionFromName(std::string_view name) {
    // The matching index is itself the enumerator: "water" is found at 4, which is
    // Function::water.
    for (size_t i = 0; i < kFunctionNames.size(); ++i)
        if (kFunctionNames[i] == name) return static_cast<Function>(i);
    return std::nullopt;
}

}  // namespace Velto::Data
