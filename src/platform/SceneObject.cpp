/*
 * Works out whether a scene object is active and passes changes on to its components and
 * descendants. A switch that alters the effective state, or a move in the hierarchy, leads to
 * SyncComponents, which runs the components' hooks on the object first and then down the tree.
 */
#include "platform/SceneObject.h"

#include <algorithm>

#include "platform/Engine.h"

namespace Platform {

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

// Clearing the flag before the members go means a Ref already yields null while the components are
// being destroyed.
SceneObject::~SceneObject() { token_->alive = false; }

bool SceneObject::ActiveInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->Parent())
        if (!t->Object().activeSelf_) return false;
    return true;
}

// Under an inactive parent only the flag changes: the effective state is false before and after,
// so no hook runs.
void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    bool was = ActiveInHierarchy();
    activeSelf_ = active;
    PropagateActive(was);
}

void SceneObject::PropagateActive(bool wasActive) {
    bool now = ActiveInHierarchy();
    if (now == wasActive) return;
    SyncComponents(now);
    std::vector<Transform*> children = transform_.Children();
    for (Transform* child : children) {
        SceneObject& o = child->Object();
        // A child that is itself switched off was inactive before and still is, so its subtree
        // needs nothing.
        if (o.destroyed_ || !o.activeSelf_) continue;
        // The child's state followed ours: it was active exactly when we were.
        o.PropagateActive(wasActive);
    }
}

void SceneObject::SyncComponents(bool active) {
    // Snapshot: hooks may add components or children.
    std::vector<Component*> comps;
    for (auto& c : components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->destroyed_) continue;
        if (active) {
            c->RunAwake();
            c->RunEnable();
        } else {
            c->RunDisable();
        }
    }
}

// Linked and stored before its hooks run, so they can find the component on its object. On an
// inactive object the hooks wait for SyncComponents.
void SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    if (ActiveInHierarchy() && !destroyed_) {
        raw->RunAwake();
        raw->RunEnable();
    }
}

void SceneObject::DetachFromRoots() {
    auto& r = engine_.roots_;
    r.erase(std::remove(r.begin(), r.end(), &transform_), r.end());
}

void SceneObject::AttachToRoots() { engine_.roots_.push_back(&transform_); }

std::vector<Transform*>& SceneObject::RootList() { return engine_.roots_; }

void SceneObject::OnHierarchyChanged() {
    // Reparenting can change whether we are active in the scene; the previous
    // state is unknown here, so bring each component in line directly.
    bool now = ActiveInHierarchy();
    SyncComponents(now);
    std::vector<Transform*> children = transform_.Children();
    for (Transform* child : children)
        if (!child->Object().destroyed_) child->Object().OnHierarchyChanged();
}

}  // namespace Platform
