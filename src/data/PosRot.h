#pragma once
// A pose with an identity: where a sub-product is mounted, in the product's local space.
#include <boost/json/value.hpp>

#include <string>

#include "platform/Math.h"

class PosRot {
public:
    Platform::Vector3 Position{0.0f};
    Platform::Vector3 Rotation{0.0f};  // Euler angles in degrees
    std::string ID;

    // "position" and "rotation" in the 3-vector form; a vector that does not read stays
    // zero and clears withoutErrors (which the caller sets true). Without a non-empty "id"
    // the id is made from the two vectors: "(0.5, 0.0, 1.2)(0.0, 90.0, 0.0)".
    static PosRot Parse(const boost::json::value& token, bool& withoutErrors);
    // "position" and "rotation"; the id is not written.
    static boost::json::object ToJson(const PosRot& posRot);

    static std::string MakeID(const Platform::Vector3& position, const Platform::Vector3& rotation);
};
