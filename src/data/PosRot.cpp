/*
 * Reads and writes mounting poses as JSON, and derives an id from the pose itself when the record
 * brings none.
 */
#include "data/PosRot.h"

#include "data/Json.h"

using namespace Velto::Data;

PosRot PosRot::Parse(const boost::json::value& token, bool& withoutErrors) {
    PosRot result;
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "position"), result.Position)) withoutErrors = false;
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "rotation"), result.Rotation)) withoutErrors = false;
    auto id = Json::String(Json::Member(token, "id"));
    // Both vectors must be read before this, since the fallback id is built from them. Poses that
    // print alike at one decimal get the same fallback id.
    result.ID = (id && !id->empty()) ? std::move(*id) : MakeID(result.Position, result.Rotation);
    return result;
}

boost::json::object PosRot::ToJson(const PosRot& posRot) {
    boost::json::object o;
    o["position"] = VeltoExtensions::Vector3ToJson(posRot.Position);
    o["rotation"] = VeltoExtensions::Vector3ToJson(posRot.Rotation);
    return o;
}

std::string PosRot::MakeID(const Platform::Vector3& position, const Platform::Vector3& rotation) {
    return Json::FormatVectorOneDecimal(position) + Json::FormatVectorOneDecimal(rotation);
}
