/*
 * Drives the orbit camera from global events: a built room moves the orbit target, and menu,
 * freeze and reset requests suspend or resume the steering inherited from OrbitAndZoomCamera. The
 * subscriptions live from OnEnable to OnDisable, beside those of the base class. Two separate
 * fades work on the VR image through delayed callbacks, which hold references and check them again
 * because the image may be gone by then.
 */
#include "input/MainCam.h"

#include "core/Events.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Tween.h"
#include "platform/ui/Graphic.h"

namespace Velto::Control {

using ArvoTools::GlobalEvents::Subscription;

void MainCam::OnEnable() {
    OrbitAndZoomCamera::OnEnable();
    // Clearing first keeps a second enable from leaving two subscriptions per event.
    subscriptions_.clear();
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnSubAreaBuild));
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnEnterVariationMenu));
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnRequestFreeze));
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnExitVariationMenu));
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnRequestUnfreeze));
    subscriptions_.push_back(Subscription::To(this, &MainCam::OnRequestReset));
}

void MainCam::OnDisable() {
    OrbitAndZoomCamera::OnDisable();
    subscriptions_.clear();
}

// Aims at half the room's height, so a height of 2.6 gives y = 1.3. The distance is kept, so the
// next orbit step shifts the camera along with its target.
void MainCam::OnSubAreaBuild(SubAreaBuildEvent& e) { orbitTarget = Platform::Vector3(0, e.SizeInSceneUnits.y * 0.5f, 0); }
void MainCam::OnEnterVariationMenu(EnterVariationMenuEvent&) { Freeze(); }
void MainCam::OnRequestFreeze(RequestFreezeCameraEvent&) { Freeze(); }
void MainCam::OnExitVariationMenu(ExitVariationMenuEvent&) { Unfreeze(); }
void MainCam::OnRequestUnfreeze(RequestUnfreezeCameraEvent&) { Unfreeze(); }

void MainCam::OnRequestReset(RequestResetCameraEvent&) {
    Platform::Ref<MainCam> self = MakeRef<MainCam>();
    // The suspend has to wait for the callback: MoveToLocation resumes the camera on arrival, just
    // before calling it, and would undo an earlier one. The lights are left as they are.
    MoveToHomePos(kResetTime, [self] {
        if (MainCam* cam = self.Get()) cam->Suspend();  // frozen at home until an unfreeze
    });
}

// Freezes do not nest: isSuspended is a plain flag, so one Unfreeze ends any number of them.
void MainCam::Freeze() {
    Suspend();
    SetLights(true);
}

void MainCam::Unfreeze() {
    Resume();
    SetLights(false);
}

void MainCam::SetLights(bool on) {
    for (auto& light : variationLights)
        if (Platform::Component* c = light.Get()) c->SetEnabled(on);
}

void MainCam::FadeInVR() {
    Platform::UI::Graphic* image = VRFadeImage.Get();
    if (!image) return;
    image->Object().SetActive(true);
    Platform::Ref<Platform::UI::Graphic> ref = VRFadeImage;
    Object().GetEngine().WaitSeconds(Token(), 2.0, [ref] {
        if (Platform::UI::Graphic* g = ref.Get()) {
            // The colour is read after the wait, so changes made meanwhile are kept and only the
            // alpha fades.
            Platform::Color c = g->color;
            c.a = 0;
            Platform::Tween::ColorTo(*g, c, 1.0f);
        }
    });
}

void MainCam::FadeOutVR(std::function<void()> cb) {
    Platform::UI::Graphic* image = VRFadeImage.Get();
    if (!image) {
        // Without an image there is nothing to fade, but the caller still gets its callback, at
        // once.
        if (cb) cb();
        return;
    }
    image->Object().SetActive(true);
    Platform::Color c = image->color;
    c.a = 1;
    Platform::Ref<Platform::UI::Graphic> ref = VRFadeImage;
    Platform::Tween::ColorTo(*image, c, 1.0f, Platform::Ease::SineInOut, [ref, cb] {
        // The callback runs while the image still covers the view, so what it switches is not seen
        // changing.
        if (cb) cb();
        if (Platform::UI::Graphic* g = ref.Get()) g->Object().SetActive(false);
    });
}

}  // namespace Velto::Control
