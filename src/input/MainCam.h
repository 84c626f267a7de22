#pragma once
// The scene's camera: an OrbitAndZoomCamera that aims at the middle of the room that was
// built, freezes while menus that need the fingers are open (with the variation lights on),
// returns home on request and stays frozen there, and fades in and out around the VR view.
#include <functional>
#include <vector>

#include "input/OrbitAndZoomCamera.h"
#include "platform/Object.h"

class SubAreaBuildEvent;
class EnterVariationMenuEvent;
class ExitVariationMenuEvent;
class RequestFreezeCameraEvent;
class RequestUnfreezeCameraEvent;
class RequestResetCameraEvent;

namespace Platform::UI {
class Graphic;
}

namespace Velto::Control {

class MainCam : public OrbitAndZoomCamera {
public:
    // Switched on while frozen; empty entries are skipped.
    std::vector<Platform::Ref<Platform::Component>> variationLights;
    // Full-screen image used for fading; its colour's alpha is the opacity.
    Platform::Ref<Platform::UI::Graphic> VRFadeImage;

    static constexpr float kResetTime = 0.1f;

    void OnEnable() override;
    void OnDisable() override;

    // Shows the image, waits 2 s, then fades it out over 1 s.
    void FadeInVR();
    // Fades the image in over 1 s, then calls cb and hides the image.
    void FadeOutVR(std::function<void()> cb);

    void OnSubAreaBuild(SubAreaBuildEvent& e);
    void OnEnterVariationMenu(EnterVariationMenuEvent& e);
    void OnRequestFreeze(RequestFreezeCameraEvent& e);
    void OnExitVariationMenu(ExitVariationMenuEvent& e);
    void OnRequestUnfreeze(RequestUnfreezeCameraEvent& e);
    void OnRequestReset(RequestResetCameraEvent& e);

private:
    void Freeze();
    void Unfreeze();
    void SetLights(bool on);

    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;  // while enabled
};

}  // namespace Velto::Control
