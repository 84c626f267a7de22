#pragma once
// Small components of products:
// - ChildCollider sits on a product's model and passes the model's contact notifications on to
//   the product (the physics world tells the model's object, the product needs to know).
// - NullBox is the animated box shown while a product is unpacked: "Animate" plays it, "End"
//   opens it; the clip's "BoxOpen" event runs the waiting callback, and when its animator state
//   is left the box destroys its own object.
// - SetShaderKeywords switches the specular and reflection keywords on for its renderer's
//   material when its object starts.
// Main thread only.
#include <functional>
#include <memory>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Animator.h"

namespace Platform {
class Engine;
class SceneObject;
}  // namespace Platform

namespace Velto {

class Product;

class ChildCollider : public Platform::Component, public Platform::ITriggerHandler {
public:
    void SetParent(Product* product);
    Product* Parent() const { return parent_.Get(); }
    void OnTriggerEnter(Platform::Collider& other) override;
    void OnTriggerExit(Platform::Collider& other) override;

private:
    Platform::Ref<Product> parent_;
};

class NullBox : public Platform::Component, public Platform::AnimationEventReceiver {
public:
    void Awake() override;
    void OnDestroy() override;
    void StartAnimation();
    void EndAnimation(std::function<void()> callback);
    void StopAnimation();
    // Called by the opening clip's event.
    void BoxOpen();
    void OnAnimationEvent(const std::string& function) override;

private:
    void OnStateExit();
    Platform::Animator* animator_ = nullptr;
    std::function<void()> callback_;
    Platform::Connection exit_;
};

// Builds the "NullBox" template: a unit box with an animator whose "End" clip opens it.
void BuildNullBox(Platform::SceneObject& object);

class SetShaderKeywords : public Platform::Component {
public:
    void Start() override;
};

}  // namespace Velto
