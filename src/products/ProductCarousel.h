#pragma once
// Steps the resident through the design's products while the device shows the head-mounted
// (VR) view: previous and next wrap around, showing a product puts its picture in productImg
// and opens the resident's choice window for it. Off the VR view it does nothing and says so
// ("[ProductCarousel] not available"), as every VR path of a desktop does.
//
// The choice window belongs to the resident's screens above this floor; they install
// showChoiceWindow. The carousel's panel is its first child object. Main thread only.
#include <functional>
#include <vector>

#include "core/SceneSingleton.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform::UI {
class Button;
class Image;
}  // namespace Platform::UI

namespace Velto {

class Product;

class ProductCarousel : public ArvoTools::Util::SceneSingleton<ProductCarousel> {
public:
    // Editor data.
    Platform::UI::Button* prevBtn = nullptr;
    Platform::UI::Button* nextBtn = nullptr;
    Platform::UI::Image* productImg = nullptr;

    static inline std::function<void(Product*)> showChoiceWindow;

    // False (and nothing shown) when the VR view is off.
    bool Init();
    void Hide();
    void Next();
    void Previous();
    Product* CurrentProduct() const { return currentSelectedProduct.Get(); }
    int CurrentIndex() const { return currentIndex; }

    void OnEnable() override;
    void OnDisable() override;

private:
    bool Available() const;
    void Step(int delta);
    void ShowProduct(Product* product);
    Platform::SceneObject* Panel() const;

    std::vector<Platform::Ref<Product>> products;
    Platform::Ref<Product> currentSelectedProduct;
    int currentIndex = 0;
    Platform::Connection prev_, next_;
};

}  // namespace Velto
