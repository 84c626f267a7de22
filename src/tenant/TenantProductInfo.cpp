/*
 * Fades a card with a name and description in and out through the object's CanvasGroup. Setting
 * the text also shows the card; Show and Hide only choose the target opacity and switch tap
 * handling at once, while Update moves the real alpha towards that target frame by frame.
 */
#include "tenant/TenantProductInfo.h"

#include <algorithm>

#include "data/Product.h"
#include "data/Variation.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"

namespace Velto::UI {

using Platform::UI::CanvasGroup;

void UI_TenantProductVariationInfo::Awake() {
    CanvasGroup* group = Object().GetComponent<CanvasGroup>();
    if (!group) group = &Object().AddComponent<CanvasGroup>();
    group->alpha = 0.0f;
    group->interactable = false;
    group->blocksRaycasts = false;
}

void UI_TenantProductVariationInfo::SetVariationInfo(Velto::Data::VariationData& p_data) {
    titleField = p_data.Name;
    desciptionField = p_data.Description();
    Show();
}

// A null product leaves the card as it was, both its text and whether it is shown.
void UI_TenantProductVariationInfo::SetProductInfo(Velto::Data::ProductData* p_data) {
    if (!p_data) return;
    titleField = p_data->Name;
    desciptionField = p_data->Description;
    Show();
}

void UI_TenantProductVariationInfo::Show() {
    target_ = 1.0f;
    if (CanvasGroup* group = Object().GetComponent<CanvasGroup>()) {
        group->interactable = true;
        group->blocksRaycasts = true;
    }
}

// Taps pass through from this moment, although the card stays partly visible until the fade ends.
void UI_TenantProductVariationInfo::Hide() {
    target_ = 0.0f;
    if (CanvasGroup* group = Object().GetComponent<CanvasGroup>()) {
        group->interactable = false;
        group->blocksRaycasts = false;
    }
}

float UI_TenantProductVariationInfo::Alpha() const {
    const CanvasGroup* group = Object().GetComponent<CanvasGroup>();
    return group ? group->alpha : 0.0f;
}

bool UI_TenantProductVariationInfo::CatchesTaps() const {
    const CanvasGroup* group = Object().GetComponent<CanvasGroup>();
    return group && group->blocksRaycasts;
}

void UI_TenantProductVariationInfo::Update() {
    CanvasGroup* group = Object().GetComponent<CanvasGroup>();
    if (!group || group->alpha == target_) return;
    // A frame of 0.1 s gives a step of 0.2, so a full fade takes five such frames. The clamp lands
    // exactly on target_, which lets the equality test above end the fade.
    const float step = static_cast<float>(Object().GetEngine().DeltaTime()) / kFadeSeconds;
    group->alpha = target_ > group->alpha ? std::min(target_, group->alpha + step) : std::max(target_, group->alpha - step);
}

}  // namespace Velto::UI
