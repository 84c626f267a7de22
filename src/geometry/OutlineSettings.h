#pragma once
// Limits on the outlines that the room meshes are built from, read from the settings asset
// "settings/OutlineSettings.json" ({"maxOutlinePoints": N}) at first use; without the asset the
// defaults hold (one warning). Floor plans come from the backend: a cap on their points keeps
// an absurd outline from freezing the app; the room builds its boxed form instead.
// Main thread.
#include <cstddef>
#include <string>

#include <boost/json/fwd.hpp>

namespace Velto {

struct OutlineSettings {
    static constexpr const char* kFileName = "OutlineSettings";
    static constexpr size_t kDefaultMaxOutlinePoints = 10000;

    // Outlines with more points are refused by the triangulation (and so by the room).
    size_t maxOutlinePoints = kDefaultMaxOutlinePoints;

    // False with the fault when a member is there but unusable (not a whole number >= 3).
    bool FromJson(const boost::json::value& json, std::string& error);

    // The settings in force: loaded from the asset at first use; tests and the app may change them.
    static OutlineSettings& Active();
};

}  // namespace Velto
