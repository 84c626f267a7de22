/*
 * Small components that sit beside a product: one passes a child's trigger contacts on to its
 * product, one plays the placeholder box, one switches on two shader keywords of a material. The
 * box runs on its animator: StartAnimation sets it moving, EndAnimation stores a callback and
 * triggers the "End" clip, and that clip's events come back through OnAnimationEvent to run the
 * callback and then destroy the object. BuildNullBox assembles the object, clips and events this
 * path relies on, so event and trigger names must match on both sides.
 */
#include "products/ProductParts.h"

#include "core/Events.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "products/Product.h"

namespace Velto {

// ---- ChildCollider ----

void ChildCollider::SetParent(Product* product) {
    // A null product leaves an empty reference, and the trigger handlers then drop every contact.
    parent_ = product ? product->MakeRef<Product>() : Platform::Ref<Product>();
}

void ChildCollider::OnTriggerEnter(Platform::Collider& other) {
    if (Product* p = parent_.Get()) p->OnModelContact(other, true);
}

void ChildCollider::OnTriggerExit(Platform::Collider& other) {
    if (Product* p = parent_.Get()) p->OnModelContact(other, false);
}

// ---- NullBox ----

void NullBox::Awake() {
    animator_ = Object().GetComponent<Platform::Animator>();
    auto* states = Object().GetComponent<ArvoTools::Flow::EnterExitStateEvents>();
    if (!states) states = &Object().AddComponent<ArvoTools::Flow::EnterExitStateEvents>();
    auto self = MakeRef<NullBox>();
    // The handler holds a reference it checks on each call instead of a bare this, so an exit
    // raised after the box is gone does nothing.
    exit_ = states->Exit.Add([self] {
        if (NullBox* box = self.Get()) box->OnStateExit();
    });
}

void NullBox::OnDestroy() { exit_.Disconnect(); }

void NullBox::StartAnimation() {
    if (animator_) animator_->SetTrigger("Animate");
    PlayUIAudioEvent e;
    e.Category = SoundCategory::product_unpack;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(e);
}

void NullBox::EndAnimation(std::function<void()> callback) {
    callback_ = std::move(callback);
    if (animator_) animator_->SetTrigger("End");
    else BoxOpen();  // nothing to play: open at once
}

void NullBox::StopAnimation() {
    if (animator_) animator_->SetEnabled(false);
}

void NullBox::BoxOpen() {
    // The callback is moved out and the member cleared before the call, so a second BoxOpen finds
    // nothing to run and the callback may itself set a new one.
    auto callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback();
}

void NullBox::OnAnimationEvent(const std::string& function) {
    if (function == "BoxOpen") BoxOpen();
    else if (function == "StateExit")
        if (auto* states = Object().GetComponent<ArvoTools::Flow::EnterExitStateEvents>()) states->OnStateExit();
}

void NullBox::OnStateExit() {
    // Destroying the whole object takes the cube and the components with it; the check keeps a
    // late exit from asking twice.
    if (!IsDestroyed()) Object().GetEngine().Destroy(Object());
}

void BuildNullBox(Platform::SceneObject& object) {
    Platform::Engine& engine = object.GetEngine();
    Platform::SceneObject& cube = Platform::Primitives::CreateCube(engine, "Box");
    cube.GetTransform().SetParent(&object.GetTransform(), false);
    cube.GetTransform().SetLocalScale(Platform::Vector3(0.6f));
    // Half of the 0.6 scale, so a centred unit cube rests with its underside at the parent's
    // origin.
    cube.GetTransform().SetLocalPosition(Platform::Vector3(0.0f, 0.3f, 0.0f));
    if (auto* r = cube.GetComponent<Platform::MeshRenderer>())
        if (auto m = r->GetMaterial()) m->setColor(Platform::Color{0.78f, 0.62f, 0.42f, 1.0f});

    auto controller = std::make_shared<Platform::AnimatorController>();
    controller->name = "NullBox";
    controller->defaultState = "Idle";
    controller->states = {{"Idle", "Idle"}, {"Animate", "Animate"}, {"End", "End"}};
    controller->transitions = {{"Animate", "Animate"}, {"End", "End"}};
    Platform::AnimationClip idle{"Idle", 0.1f, true, {}, {}};
    // Swells to 1.08 at 0.3 s and is back at 1 by 0.6 s, so the clip's end meets its start.
    Platform::AnimationClip wobble{"Animate", 0.6f, true, {{"scale", {{0, 1}, {0.3f, 1.08f}, {0.6f, 1}}}}, {}};
    // BoxOpen fires at 0.3 s, at the 1.15 peak, so the callback runs while the box is still
    // visible; StateExit follows at 0.4 s, when the scale has reached 0.
    Platform::AnimationClip open{"End", 0.4f, false, {{"scale", {{0, 1}, {0.3f, 1.15f}, {0.4f, 0}}}},
                                 {{0.3f, "BoxOpen"}, {0.4f, "StateExit"}}};
    controller->clips = {{"Idle", idle}, {"Animate", wobble}, {"End", open}};
    object.AddComponent<Platform::Animator>().SetController(controller);
    object.AddComponent<ArvoTools::Flow::EnterExitStateEvents>();
    // Added last because NullBox::Awake looks for the animator and the state events on this
    // object.
    object.AddComponent<NullBox>();
}

// ---- SetShaderKeywords ----

void SetShaderKeywords::Start() {
    auto* renderer = Object().GetComponent<Platform::MeshRenderer>();
    // A missing renderer and a renderer without material both end in the warning below.
    auto material = renderer ? renderer->GetMaterial() : nullptr;
    if (!material) {
        Platform::Log::Warning("[SetShaderKeywords] " + Object().Name() + " has no material");
        return;
    }
    material->EnableKeyword("ECHO_MC_SPEC_ON");
    material->EnableKeyword("ECHO_MC_REFLECT_ON");
}

}  // namespace Velto
