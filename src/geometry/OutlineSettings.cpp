/*
 * Loads the cap on outline points from the settings asset once, on first use, and falls back to
 * the defaults when the asset is missing, malformed or out of range.
 */
#include "geometry/OutlineSettings.h"

#include <boost/json.hpp>

#include <optional>

#include "platform/Log.h"
#include "platform/Storage.h"

namespace Velto {

bool OutlineSettings::FromJson(const boost::json::value& json, std::string& error) {
    const auto* object = json.if_object();
    if (!object) {
        error = "settings are no JSON object";
        return false;
    }
    if (const auto* member = object->if_contains("maxOutlinePoints")) {
        std::optional<long long> value;
        // Boost.JSON keeps integers signed or unsigned, so both kinds are accepted; 12.0 is a
        // double and is refused. The bound keeps the cast to long long from overflowing.
        if (member->is_int64()) value = member->get_int64();
        else if (member->is_uint64() && member->get_uint64() < (1ull << 62)) value = static_cast<long long>(member->get_uint64());
        // Triangulation needs three points, so a smaller cap would refuse every outline.
        if (!value || *value < 3) {
            error = "maxOutlinePoints is no whole number of at least 3";
            return false;
        }
        maxOutlinePoints = static_cast<size_t>(*value);
    }
    return true;
}

OutlineSettings& OutlineSettings::Active() {
    // Runs once, so a failed load is not retried. Triangulator's default constructor reads the
    // limit when it is built; later changes reach only triangulators made afterwards.
    static OutlineSettings active = [] {
        OutlineSettings settings;
        const std::string path = std::string("settings/") + kFileName + ".json";
        auto text = Platform::Storage::ReadAsset(path);
        if (!text) {
            Platform::Log::Warning(std::string(kFileName) + " Settings file not found, using default values.");
            return settings;
        }
        boost::json::parse_options options;
        options.max_depth = 16;
        boost::system::error_code ec;
        boost::json::value json = boost::json::parse(*text, ec, {}, options);
        std::string error = ec ? "not valid JSON (" + ec.message() + ")" : std::string();
        OutlineSettings read;
        if (error.empty() && read.FromJson(json, error)) return read;
        Platform::Log::Error(path + ": " + error + "; using default values");
        return settings;
    }();
    return active;
}

}  // namespace Velto
