/*
 * Builds a room from a JSON asset in two steps: Parse checks only that the text has the right
 * structure, then Start checks that the numbers can make a room. Start calls
 * CreateVresWithCoordinates directly, so it must do the outline and height checks itself, and a
 * bad outline gets no boxed template.
 */
#include "room/VresDemo.h"

#include <boost/json.hpp>

#include <cmath>

#include "platform/Log.h"
#include "platform/Storage.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

namespace {
// Boost.JSON stores 2600 and 2600.0 as different kinds, so each numeric kind is read by its own
// accessor; a quoted "2600" gives nothing.
std::optional<double> Number(const boost::json::object& o, std::string_view key) {
    const boost::json::value* v = o.if_contains(key);
    if (!v) return std::nullopt;
    if (v->is_int64()) return static_cast<double>(v->as_int64());
    if (v->is_uint64()) return static_cast<double>(v->as_uint64());
    if (v->is_double()) return v->as_double();
    return std::nullopt;
}
}  // namespace

std::optional<VresDemo::Outline> VresDemo::Parse(std::string_view p_json) {
    boost::system::error_code ec;
    boost::json::value root = boost::json::parse(p_json, ec);
    if (ec || !root.is_object()) {
        Platform::Log::Warning("[VresDemo.Parse] NewVres is no JSON object");
        return std::nullopt;
    }
    const boost::json::object& o = root.as_object();
    Outline out;
    std::optional<double> height = Number(o, "Height");
    const boost::json::value* points = o.if_contains("Points");
    if (!height || !points || !points->is_array()) {
        Platform::Log::Warning("[VresDemo.Parse] NewVres needs \"Height\" and \"Points\"");
        return std::nullopt;
    }
    out.Height = static_cast<float>(*height);
    for (const boost::json::value& p : points->as_array()) {
        // A malformed point is skipped without failing the outline, so its neighbours become
        // joined: four entries with one bad leave a triangle.
        if (!p.is_object()) continue;
        std::optional<double> x = Number(p.as_object(), "pointX"), y = Number(p.as_object(), "pointY");
        if (x && y) out.Points.emplace_back(static_cast<float>(*x), static_cast<float>(*y));
    }
    return out;
}

void VresDemo::Start() {
    std::optional<std::string> text = Platform::Storage::ReadAsset("NewVres.json");
    if (!text) {
        Platform::Log::Warning("[VresDemo.Start] the asset NewVres.json is missing; no demo room");
        return;
    }
    std::optional<Outline> outline = Parse(*text);
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    // Parse has already logged its own failure, so only a missing builder is reported here.
    if (!outline || !builder) {
        if (!builder) Platform::Log::Warning("[VresDemo.Start] no sub-area builder in the scene");
        return;
    }
    std::string reason;
    std::vector<Platform::Vector2> usable = SubAreaBuilder::UsableOutline(outline->Points, &reason);
    // The negated comparison also refuses NaN, which compares false with everything.
    if (usable.empty() || !(outline->Height > 0) || !std::isfinite(outline->Height) ||
        outline->Height > SubAreaBuilder::kMaxHeightMm) {
        Platform::Log::Warning("[VresDemo.Start] NewVres makes no room" + (reason.empty() ? "" : ": " + reason));
        return;
    }
    builder->CreateVresWithCoordinates(outline->Height, usable);
}

}  // namespace Velto
