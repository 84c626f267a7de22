#pragma once
// The dwelling overview's screen: the address card, a row of room tiles (icon, name in
// capitals, status with its colour, the price of the choices, a button), the order status card
// with its button, and the questions in a scrolling card, one block per group with a tick box
// per answer; the disclaimer as a card over a dimmed overview. Portrait stacks them; landscape
// puts the questions in a column of their own on the right.
//
//   UI_TenantLocationSelectionView::Build(templateRoot);   // template "TenantLocationSelection"
//
// It redraws from the overview whenever the overview changes. Main thread only.
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}

namespace Velto::UI {

class UI_TenantLocationSelection;

class UI_TenantLocationSelectionView : public Platform::Component {
public:
    static UI_TenantLocationSelection& Build(Platform::SceneObject& root);
    void Refresh();
    // A window resized (or a phone turned) since the page was laid out gets it laid out anew.
    void Update() override;
    void OnDestroy() override;

private:
    void BuildTiles(Platform::SceneObject& parent, float width, float height);
    void BuildOrderCard(Platform::SceneObject& parent, float width, float height);
    void BuildQuestions(Platform::SceneObject& parent, float width, float height);
    void BuildDisclaimer(Platform::SceneObject& parent, bool wide);

    Platform::Ref<UI_TenantLocationSelection> screen_;
    Platform::Ref<Platform::SceneObject> content_;
    Platform::Ref<Platform::SceneObject> topCanvas_;
    Platform::Ref<Platform::SceneObject> disclaimer_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_;
    float scroll_ = 1.0f;
    Platform::Vector2 laidOutFor_{0.0f};  // the canvas size of the last layout
};

}  // namespace Velto::UI
