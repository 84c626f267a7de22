/*
 * Shows the design products held by the product controller one at a time, as a picture plus a
 * choice window. Init copies the controller's current list into references, so products added
 * later show up only after the next Init. Step moves currentIndex over that copy and ShowProduct
 * makes the result visible. The button handlers are connected from OnEnable to OnDisable.
 */
#include "products/ProductCarousel.h"

#include "data/Product.h"
#include "input/DeviceSensors.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "products/Product.h"
#include "products/ProductController.h"

namespace Velto {

bool ProductCarousel::Available() const {
    if (ArvoTools::Control::VRMode::IsOn()) return true;
    Platform::Log::Info("[ProductCarousel] not available");
    return false;
}

Platform::SceneObject* ProductCarousel::Panel() const {
    const auto& children = GetTransform().Children();
    return children.empty() ? nullptr : &children.front()->Object();
}

bool ProductCarousel::Init() {
    if (!Available()) return false;
    products.clear();
    if (ProductController* controller = ProductController::Instance())
        for (Product* p : controller->DesignProducts()) products.push_back(p->MakeRef<Product>());
    // An index left from an earlier Init is kept when it still fits the new list; otherwise
    // browsing starts again at the first product.
    if (currentIndex < 0 || currentIndex >= static_cast<int>(products.size())) currentIndex = 0;
    if (Platform::SceneObject* panel = Panel()) panel->SetActive(true);
    ShowProduct(products.empty() ? nullptr : products[currentIndex].Get());
    return true;
}

void ProductCarousel::Hide() {
    if (Platform::SceneObject* panel = Panel()) panel->SetActive(false);
}

void ProductCarousel::Next() { Step(1); }
void ProductCarousel::Previous() { Step(-1); }

void ProductCarousel::Step(int delta) {
    if (!Available() || products.empty()) return;
    const int count = static_cast<int>(products.size());
    // The remainder takes the sign of the dividend, hence the second + count: with 5 products, one
    // step back from 0 gives -1 % 5 = -1, and (-1 + 5) % 5 = 4.
    currentIndex = ((currentIndex + delta) % count + count) % count;
    ShowProduct(products[currentIndex].Get());
}

void ProductCarousel::ShowProduct(Product* product) {
    currentSelectedProduct = product ? product->MakeRef<Product>() : Platform::Ref<Product>();
    if (!product) return;
    if (productImg && product->Data()) productImg->sprite = product->Data()->Picture();
    if (showChoiceWindow) showChoiceWindow(product);
}

void ProductCarousel::OnEnable() {
    if (prevBtn) prev_ = prevBtn->onClick.Add([this] { Previous(); });
    if (nextBtn) next_ = nextBtn->onClick.Add([this] { Next(); });
}

void ProductCarousel::OnDisable() {
    prev_.Disconnect();
    next_.Disconnect();
}

}  // namespace Velto
