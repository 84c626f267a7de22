#pragma once
// A product record packaged with the application: the text resource named by fileName
// (relative to the assets directory), read as a product. No flow uses it; it serves
// development scenes that show a product without a backend. Main thread only.
#include <optional>
#include <string>

#include "data/Product.h"
#include "platform/Component.h"

namespace Velto {

class ProductRepo : public Platform::Component {
public:
    std::string fileName;

    // Nothing, with a log line, when the resource is missing or does not read as a product.
    std::optional<Data::ProductData> GetProductData() const;
};

}  // namespace Velto
