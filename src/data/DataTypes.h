#pragma once
// Enumerations shared by the records, with the member names the backend and the
// stored JSON use. Name lookups are exact (case-sensitive) unless a record says otherwise.
#include <optional>
#include <string>
#include <string_view>

namespace Velto::Data {

enum class AccountType { TENANT = 0, PLANNER = 1 };
enum class ProjectStatus { ongoing = 0, completed = 1 };

enum class SubAreaType {
    Bathroom = 0,
    Kitchen = 1,
    Toilet = 2,
    RestOfHouse = 3,
    Attic = 4,
    Bedroom = 5,
    CrawlSpace = 6,
    EntranceCorridorAndStairs = 7,
    Facade = 8,
    Garage = 9,
    Garden = 10,
    LivingRoom = 11,
    MeterCabinet = 12,
    Roof = 13,
    StorageRoom = 14,
    Balcony = 15,
    Unknown = 99,
};

enum class ConfigurationStatus { InDesign = 0, Ordered = 1, Assembled = 2 };

enum class ProductSubType { main = 0, sub = 1 };
enum class GivesOrTakes { gives = 0, takes = 1 };
enum class Function { gas = 0, mechanical = 1, electrical = 2, ventilation = 3, water = 4, waste = 5 };
enum class Direction { incoming = 0, outgoing = 1 };
enum class Temperature { hot = 0, cold = 1 };
enum class VariationType { material = 0, subProduct = 1 };
enum class InitStatus { UNINITIALISED = 0, READY = 1, ERROR = 2 };

std::string_view ToString(AccountType value);
std::string_view ToString(ProjectStatus value);
std::string_view ToString(SubAreaType value);
std::string_view ToString(ConfigurationStatus value);
std::string_view ToString(ProductSubType value);
std::string_view ToString(GivesOrTakes value);
std::string_view ToString(Function value);
std::string_view ToString(VariationType value);

// The Dutch name a tenant sees for a sub-area type ("Badkamer", "Onbekend").
std::string_view DutchName(SubAreaType value);

// Exact member-name lookups; nothing for any other text.
std::optional<ProjectStatus> ProjectStatusFromName(std::string_view name);
std::optional<SubAreaType> SubAreaTypeFromName(std::string_view name);
std::optional<SubAreaType> SubAreaTypeFromValue(long long value);
std::optional<GivesOrTakes> GivesOrTakesFromName(std::string_view name);
std::optional<Function> FunctionFromName(std::string_view name);

}  // namespace Velto::Data
