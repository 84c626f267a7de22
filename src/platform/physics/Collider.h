#pragma once
// Colliders: the shapes that physics queries see. A collider is a component; it
// takes part while it is enabled and its object is active, on its object's
// layer, in the pose of its object's transform (scale included).
//
//   auto& box = product.AddComponent<Platform::BoxCollider>();
//   box.SetSize({0.6f, 0.85f, 0.6f});
//   box.SetCenter({0, 0.425f, 0});
//
// Triggers: while a trigger collider overlaps another collider (trigger or not),
// every component of both objects that implements ITriggerHandler hears
// OnTriggerEnter once, and OnTriggerExit once the contact ends: moved apart (seen
// at the next physics step), no longer a trigger, or disabled or destroyed (at
// once). Disabled components hear them too, so that they can enable themselves;
// an object being destroyed hears nothing more. Colliders of one object, or of an
// object and its descendants, never touch each other. Two mesh colliders never
// touch (only boxes find contacts with meshes).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Object.h"

namespace Platform {

class Collider;
class PhysicsWorld;

// Implemented by components that want to hear about trigger contacts of their object's colliders.
class ITriggerHandler {
public:
    virtual ~ITriggerHandler() = default;
    virtual void OnTriggerEnter(Collider& other) = 0;
    virtual void OnTriggerExit(Collider& other) = 0;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool IsTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger) { isTrigger_ = trigger; }
    // World-space box around the shape as of the last sync.
    Bounds WorldBounds() const;
    // Unique for the life of the process; orders contact pairs deterministically.
    uint64_t Serial() const { return serial_; }

    void OnEnable() override;
    void OnDisable() override;

    // Internal to the physics world.
    struct Body;
    Body* GetBody() const { return body_.get(); }

protected:
    // Builds or refreshes the shape for the given world scale; true when the shape changed.
    virtual bool UpdateShape(const Vector3& lossyScale) = 0;
    // The shape's pose relative to the object's position and rotation (before scale).
    virtual Vector3 ShapeOffset(const Vector3& lossyScale) const { (void)lossyScale; return Vector3(0.0f); }
    std::unique_ptr<Body> body_;

    // Leaves the world; with notify, the contacts it had end with OnTriggerExit.
    void Detach(bool notify);

private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    uint64_t serial_;
    Ref<PhysicsWorld> world_;
};

// An oriented box: Size along the object's axes, Center in the object's local space.
class BoxCollider final : public Collider {
public:
    Vector3 Size() const { return size_; }
    void SetSize(const Vector3& s) { size_ = s; }
    Vector3 Center() const { return center_; }
    void SetCenter(const Vector3& c) { center_ = c; }

    // The box's half size in world units as of the last sync.
    Vector3 WorldHalfExtents() const { return worldHalf_; }

protected:
    bool UpdateShape(const Vector3& lossyScale) override;
    Vector3 ShapeOffset(const Vector3& lossyScale) const override { return center_ * lossyScale; }

private:
    Vector3 size_{1.0f};
    Vector3 center_{0.0f};
    Vector3 worldHalf_{-1.0f};
};

// A triangle mesh in the object's local space (walls, floor, ceiling, product models).
// Rays meet only the front of its triangles. A mesh without triangles is not part of the world.
class MeshCollider final : public Collider {
public:
    MeshCollider();
    ~MeshCollider() override;

    void SetMesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }
    const std::shared_ptr<const Mesh>& GetMesh() const { return mesh_; }

protected:
    bool UpdateShape(const Vector3& lossyScale) override;

private:
    struct Data;
    std::shared_ptr<const Mesh> mesh_;
    std::unique_ptr<Data> data_;
};

}  // namespace Platform
