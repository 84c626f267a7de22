/*
 * Registers four named builders with the platform's template registry; each gets a scene object to
 * furnish, three by adding a single component and "NullBox" by passing the object on to
 * BuildNullBox.
 */
#include "products/ProductsTemplates.h"

#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "products/ProductCarousel.h"
#include "products/ProductController.h"
#include "products/ProductParts.h"
#include "products/SubArea.h"

namespace Velto {

void RegisterProductsTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("SubArea", [](Platform::SceneObject& o) { o.AddComponent<SubArea>(); });
    t.Register("ProductController", [](Platform::SceneObject& o) { o.AddComponent<ProductController>(); });
    t.Register("ProductCarousel", [](Platform::SceneObject& o) { o.AddComponent<ProductCarousel>(); });
    t.Register("NullBox", [](Platform::SceneObject& o) { BuildNullBox(o); });
}

}  // namespace Velto
