#pragma once
// Behaviour attached to a SceneObject. The engine calls the hooks below on the
// main thread, in this order over a component's life:
//   Awake        once, when the component exists and its object is first active
//                in the scene (other components of the object may not exist yet)
//   OnEnable     each time it becomes enabled and active in the scene
//   Start        once, before its first Update (all siblings exist by then); an
//                object created during Update starts before that frame ends
//   FixedUpdate  every fixed step of 0.02 s of frame time, before Update
//   Update       once per frame while enabled and active
//   LateUpdate   once per frame after every Update
//   OnDisable    each time it stops being enabled and active (also before destruction)
//   OnDestroy    once, at the end of the frame in which it was destroyed, if it was awoken
//   OnApplicationPause(true/false) when the application goes to or returns from the background
// Destroying is deferred: IsDestroyed() is true at once, the hooks run at the end of the frame.
#include <memory>
#include <string>

#include "platform/Assert.h"
#include "platform/Object.h"

namespace Platform {

class SceneObject;
class Transform;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Components exist only on objects (SceneObject::AddComponent), so there always is one.
    SceneObject& Object() const {
        TRALVO_ASSERT(object_, "the component is on no object");
        return *object_;
    }
    Transform& GetTransform() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and its object active in the scene.
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    bool HasStarted() const { return started_; }

    template <class T = Component>
    Ref<T> MakeRef() {
        return Ref<T>(static_cast<T*>(this), token_);
    }
    const std::shared_ptr<LifeToken>& Token() const { return token_; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class SceneObject;
    friend class Engine;
    void RunAwake();
    void RunEnable();
    void RunDisable();

    SceneObject* object_ = nullptr;
    std::shared_ptr<LifeToken> token_ = std::make_shared<LifeToken>();
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;
};

}  // namespace Platform
