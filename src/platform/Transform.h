#pragma once
// Pose of a scene object relative to its parent, and the parent/child links.
// World values are computed from the chain of parents on request.
#include <string>
#include <vector>

#include "platform/Math.h"

namespace Platform {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& Object() const { return owner_; }

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = q; }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) { localScale_ = s; }

    Vector3 Position() const;
    void SetPosition(const Vector3& world);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& world);
    // Product of the scales along the parent chain (no shear).
    Vector3 LossyScale() const;

    Matrix4 LocalToWorld() const;
    Matrix4 WorldToLocal() const;
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const;
    Vector3 Forward() const { return Rotation() * Vector3(0, 0, 1); }
    Vector3 Up() const { return Rotation() * Vector3(0, 1, 0); }
    Vector3 Right() const { return Rotation() * Vector3(1, 0, 0); }
    void LookAt(const Vector3& worldTarget, const Vector3& up = Vector3(0, 1, 0));

    Transform* Parent() const { return parent_; }
    // Reparents; with worldPositionStays the world pose is kept, otherwise the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& Children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return children_.at(i); }
    size_t SiblingIndex() const;
    void SetSiblingIndex(size_t index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    bool IsChildOf(const Transform* other) const;
    // Depth-first search by object name below this transform.
    Transform* Find(const std::string& name) const;

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject& owner_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace Platform
