#pragma once
// Member-by-member comparison of saved JSON: objects in any member order, numbers equal within
// a tolerance (the records write 4 decimals), and angles under a "rotation" member equal modulo
// 360 (the engine gives angles in [0, 360)). Each difference is one line naming its path.
#include <boost/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace JsonCompare {

inline bool IsNumber(const boost::json::value& v) { return v.is_double() || v.is_int64() || v.is_uint64(); }
inline double Number(const boost::json::value& v) { return v.to_number<double>(); }

inline void Differences(const boost::json::value& want, const boost::json::value& got, const std::string& path,
                        std::vector<std::string>& out, bool angle = false) {
    if (IsNumber(want) && IsNumber(got)) {
        double d = Number(want) - Number(got);
        if (angle) d = std::remainder(d, 360.0);
        if (std::fabs(d) > 1e-3) out.push_back(path + ": " + boost::json::serialize(want) + " != " + boost::json::serialize(got));
        return;
    }
    if (want.kind() != got.kind()) {
        out.push_back(path + ": " + boost::json::serialize(want) + " != " + boost::json::serialize(got));
        return;
    }
    if (want.is_object()) {
        const auto& w = want.get_object();
        const auto& g = got.get_object();
        for (const auto& [key, value] : w) {
            const auto* other = g.if_contains(key);
            if (!other) {
                out.push_back(path + "." + std::string(key) + ": missing");
                continue;
            }
            Differences(value, *other, path + "." + std::string(key), out, angle || key == "rotation");
        }
        for (const auto& [key, value] : g)
            if (!w.contains(key)) out.push_back(path + "." + std::string(key) + ": not expected");
        return;
    }
    if (want.is_array()) {
        const auto& w = want.get_array();
        const auto& g = got.get_array();
        if (w.size() != g.size()) {
            out.push_back(path + ": " + std::to_string(w.size()) + " elements != " + std::to_string(g.size()));
            return;
        }
        for (size_t i = 0; i < w.size(); ++i) Differences(w[i], g[i], path + "[" + std::to_string(i) + "]", out, angle);
        return;
    }
    if (want != got) out.push_back(path + ": " + boost::json::serialize(want) + " != " + boost::json::serialize(got));
}

inline std::vector<std::string> Differences(const boost::json::value& want, const boost::json::value& got) {
    std::vector<std::string> out;
    Differences(want, got, "", out);
    return out;
}

// A stored product-list entry as the save body writes it back: "isOptional" is not part of the
// body (the backend keeps it), and the entry's "variations" repeat the selected product's.
inline boost::json::object AsWrittenBack(boost::json::object entry) {
    entry.erase("isOptional");
    if (const auto* selected = entry.if_contains("selected"); selected && selected->is_object())
        if (const auto* variations = selected->get_object().if_contains("variations"))
            entry["variations"] = *variations;
    return entry;
}

}  // namespace JsonCompare
