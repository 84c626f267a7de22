/*
 * Derives the world pose by recursing to the root on each call; nothing is cached, so a change to
 * an ancestor shows at once and the cost grows with depth. World setters convert back into the
 * parent's space and store local values. Hierarchy edits keep parent_ in agreement with the
 * parent's children_ list, or with the owner's root list when there is no parent.
 */
#include "platform/Transform.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "platform/SceneObject.h"

namespace Platform {

Matrix4 Transform::LocalToWorld() const {
    // Applied right to left: scale, then rotation, then translation.
    Matrix4 local = glm::translate(Matrix4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(Matrix4(1.0f), localScale_);
    return parent_ ? parent_->LocalToWorld() * local : local;
}

Matrix4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vector3 Transform::Position() const {
    return parent_ ? Vector3(parent_->LocalToWorld() * Vector4(localPosition_, 1.0f)) : localPosition_;
}

void Transform::SetPosition(const Vector3& world) {
    localPosition_ = parent_ ? Vector3(parent_->WorldToLocal() * Vector4(world, 1.0f)) : world;
}

Quaternion Transform::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const Quaternion& world) {
    // World is parent * local, so local is inverse(parent) * world.
    localRotation_ = parent_ ? glm::inverse(parent_->Rotation()) * world : world;
}

Vector3 Transform::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale_ : localScale_; }

Vector3 Transform::TransformPoint(const Vector3& local) const {
    return Vector3(LocalToWorld() * Vector4(local, 1.0f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    return Vector3(WorldToLocal() * Vector4(world, 1.0f));
}

Vector3 Transform::TransformDirection(const Vector3& local) const { return Rotation() * local; }

void Transform::LookAt(const Vector3& worldTarget, const Vector3& up) {
    Vector3 dir = worldTarget - Position();
    // A target at this position gives no direction, and normalising a zero vector would divide by
    // zero.
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    // Our forward is +z; quatLookAt builds one whose forward is -z.
    SetRotation(glm::quatLookAtLH(dir, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    assert(parent != this && "Platform::Transform::SetParent(): parent is itself");
    assert(!(parent && parent->IsChildOf(this)) && "Platform::Transform::SetParent(): cycle");
    if (parent == parent_) return;
    // Read before the links change, since each of these walks the current parent chain.
    Vector3 wp = Position();
    Quaternion wr = Rotation();
    Vector3 ws = LossyScale();
    if (parent_) {
        auto& s = parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    } else {
        owner_.DetachFromRoots();
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        owner_.AttachToRoots();
    }
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->LossyScale() : Vector3(1);
        // World scale 6 under a parent scale of 2 stores 3; an axis whose parent scale is 0 keeps
        // the world value.
        localScale_ = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                              ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    owner_.OnHierarchyChanged();
}

size_t Transform::SiblingIndex() const {
    const auto& s = parent_ ? parent_->children_ : owner_.RootList();
    auto it = std::find(s.begin(), s.end(), this);
    // Gives the list size when this transform is not in the list.
    return static_cast<size_t>(it - s.begin());
}

void Transform::SetSiblingIndex(size_t index) {
    auto& s = parent_ ? parent_->children_ : owner_.RootList();
    auto it = std::find(s.begin(), s.end(), this);
    if (it == s.end()) return;
    s.erase(it);
    // Clamped after the erase, so the index counts the list without this: moving A to 2 in A, B, C
    // gives B, C, A.
    index = std::min(index, s.size());
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(index), this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<size_t>(-1)); }

// A transform counts as its own child here; a null other gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::Find(const std::string& name) const {
    for (Transform* c : children_) {
        // A match deep under the first child wins over a later direct child.
        if (c->owner_.Name() == name) return c;
        if (Transform* deeper = c->Find(name)) return deeper;
    }
    return nullptr;
}

}  // namespace Platform
