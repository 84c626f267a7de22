#pragma once
// The identity of a placed product within a design: its product id, "#" and its position
// with one decimal per component ("abc#(1.2, 0.0, -0.5)"), so a product moved within the
// same 0.1 m cell keeps its identity. Constructors from a run-time product belong to the
// product layer; this value type lives here because the saved design data builds it.
#include <functional>
#include <string>
#include <string_view>

#include "data/Json.h"
#include "platform/Math.h"

namespace Velto {

class ProductUniqueID {
public:
    std::string ID;

    ProductUniqueID() = default;
    // An empty prefix (no product, or one without id) is written "null".
    ProductUniqueID(std::string_view prefix, const Platform::Vector3& position)
        : ID((prefix.empty() ? std::string("null") : std::string(prefix)) + "#" +
             Data::Json::FormatVectorOneDecimal(position)) {}

    friend bool operator==(const ProductUniqueID& a, const ProductUniqueID& b) { return a.ID == b.ID; }
};

}  // namespace Velto

template <>
struct std::hash<Velto::ProductUniqueID> {
    size_t operator()(const Velto::ProductUniqueID& id) const noexcept { return std::hash<std::string>()(id.ID); }
};
