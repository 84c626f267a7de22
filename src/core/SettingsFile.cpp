/*
 * Reads one settings asset as JSON and tells a missing file (nothing, error untouched) from a
 * malformed one (nothing, error set).
 */
#include "core/SettingsFile.h"

namespace ArvoTools::Util::SettingsFiles {

std::optional<boost::json::value> Read(const std::string& fileName, std::string& error) {
    std::string rel = "settings/" + fileName + ".json";
    auto text = Platform::Storage::ReadAsset(rel);
    if (!text) return std::nullopt;
    boost::json::parse_options opt;
    // Nesting deeper than 64 levels fails the parse like other malformed text.
    opt.max_depth = 64;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(*text, ec, {}, opt);
    if (ec) {
        error = rel + ": not valid JSON (" + ec.message() + ")";
        return std::nullopt;
    }
    return v;
}

}  // namespace ArvoTools::Util::SettingsFiles
