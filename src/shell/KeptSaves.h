#pragma once
// Saves that have not reached the backend yet, kept on this device so that a resident's
// choices survive no network, a failing backend or the app being closed during the upload.
//
// One file per resident, environment and sub-area in <data dir>/KeptSaves/, written atomically
// (a reader sees the old or the new file whole) before the configuration is sent, and removed
// once the backend confirmed it. A file holds the configuration body as it is posted, the
// sub-area's id and name, the resident's user id, the environment and the time; never a token,
// PIN or password. File names are a hash of those three keys, never a backend id itself. The
// folder is not touched by clearing the cache (which deletes the files directly in the data
// directory and "/Cached").
//
// Files are outside input when read back: a file that does not parse, is larger than
// kMaxFileBytes, or belongs to another resident or environment is left alone and not offered.
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Velto::Shell {

struct KeptSave {
    std::string owner;        // the resident's user id
    std::string environment;  // the backend environment's name
    std::string subAreaID;
    std::string subAreaName;
    double savedAt = 0;  // seconds since 1970
    boost::json::object configuration;
};

class KeptSaves {
public:
    static constexpr size_t kMaxFileBytes = 8u * 1024u * 1024u;

    // The folder below the current data directory.
    static std::string Directory();
    // Writes (or replaces) the save of its owner, environment and sub-area; false with a log
    // line when it could not be written.
    static bool Keep(const KeptSave& save);
    // Every readable save of this owner in this environment, oldest first.
    static std::vector<KeptSave> For(const std::string& owner, const std::string& environment);
    // Removes the save of the owner, environment and sub-area, if there is one.
    static void Forget(const std::string& owner, const std::string& environment, const std::string& subAreaID);
    static std::string FileNameFor(const std::string& owner, const std::string& environment,
                                   const std::string& subAreaID);
    static std::optional<KeptSave> Parse(const std::string& text);
};

}  // namespace Velto::Shell
