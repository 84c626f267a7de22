#pragma once
// The house icon that accompanies the login and the area-selection states: it plays its show
// animation in the login state, and moves with "tologin" / "toareaselect" as the flow goes
// between the login and an area-selection state. It keeps itself alive across those states
// and hides (then is destroyed) when a state without it begins.
//
// The camera: when freezeCamera is set it asks at start for a reset and a freeze (the camera then
// rests at home) and unfreezes it when destroyed. The login backdrop is meant to be turned by
// the visitor, so the template leaves both off.
#include <memory>
#include <string>
#include <vector>

#include "platform/Signal.h"
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "ui/UIScreen.h"

namespace ArvoTools::Flow {
class FlowStateComponent;
}
namespace Platform {
class SceneObject;
class Texture;
}  // namespace Platform

namespace Velto::UI {

class LoginHouseIconScreen : public UIScreen {
public:
    std::string stateLogin = "Login";
    std::string stateAreaSelectTenant = "TenantLocationSelection";
    std::string stateAreaSelectPlanner = "PlannerAreaSelection";
    ArvoTools::Flow::FlowStateComponent* fsComponent = nullptr;
    bool freezeCamera = true;

    void Start() override;
    void OnDestroy() override;
    void OnHideDone() override;
    void OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e);

private:
    bool IsAreaSelect(const std::string& state) const {
        return state == stateAreaSelectTenant || state == stateAreaSelectPlanner;
    }
    void DestroyRoot();
    std::vector<Platform::Connection> connections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
    bool froze_ = false;
};

// The house drawn in white on the accent blue, anti-aliased, size x size pixels.
std::shared_ptr<Platform::Texture> MakeHouseIconTexture(int size);
// Builds the screen on `root` (template "LoginHouseIcon").
void BuildLoginHouseIconScreen(Platform::SceneObject& root);

}  // namespace Velto::UI
