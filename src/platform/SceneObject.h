#pragma once
// A named node of the scene: a Transform, an active flag, a layer, a tag and
// its components. Objects are created and owned by the Engine; a SceneObject*
// stays valid until the end of the frame in which it was destroyed. Keep a
// Ref<SceneObject> (MakeRef) to hold on to one across frames.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace Platform {

class Engine;

class SceneObject : public Object {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Engine& GetEngine() const { return engine_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }

    bool ActiveSelf() const { return activeSelf_; }
    // Active itself and every parent active.
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyed_; }
    // Survives LoadScene.
    bool PersistsAcrossScenes() const { return persistent_; }
    void SetPersistsAcrossScenes(bool p) { persistent_ = p; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth-first. Inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || ActiveInHierarchy())
            if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.Children())
            if (T* t = child->Object().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->Object().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    Ref<SceneObject> MakeRef() { return Ref<SceneObject>(this, token_); }
    const std::shared_ptr<LifeToken>& Token() const { return token_; }

private:
    friend class Transform;
    friend class Engine;
    friend class Component;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (includeInactive || ActiveInHierarchy())
            for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.Children())
            child->Object().template CollectInChildren<T>(out, includeInactive);
    }
    void Attach(std::unique_ptr<Component> c);
    void DetachFromRoots();
    void AttachToRoots();
    std::vector<Transform*>& RootList();
    void OnHierarchyChanged();
    // Brings components' enable state in line with ActiveInHierarchy for this subtree.
    void PropagateActive(bool wasActive);
    // Awakes and enables, or disables, every component to match `active`.
    void SyncComponents(bool active);

    Engine& engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool persistent_ = false;
    std::shared_ptr<LifeToken> token_ = std::make_shared<LifeToken>();
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace Platform
