#pragma once
// The information overlay of the choice panel: the name and description of a variation or of a
// product on a card that fades in over half a second and out again. Once hidden it no longer
// takes taps. Add it to the overlay's root object, which carries a CanvasGroup.
//
// Main thread only.
#include <string>

#include "platform/Component.h"

namespace Velto::Data {
class ProductData;
class VariationData;
}  // namespace Velto::Data

namespace Velto::UI {

class UI_TenantProductVariationInfo : public Platform::Component {
public:
    static constexpr float kFadeSeconds = 0.5f;
    std::string titleField;
    std::string desciptionField;

    void SetVariationInfo(Velto::Data::VariationData& p_data);
    void SetProductInfo(Velto::Data::ProductData* p_data);
    void Show();
    void Hide();
    float Alpha() const;
    bool CatchesTaps() const;

    void Awake() override;
    void Update() override;

private:
    float target_ = 0.0f;
};

}  // namespace Velto::UI
