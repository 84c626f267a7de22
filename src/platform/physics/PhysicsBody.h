#pragma once
// Bullet's side of a collider; private to the physics sources.
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <memory>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/Transform.h"

namespace Platform {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }

struct Collider::Body {
    enum class Kind { Box, Mesh };
    explicit Body(Kind k) : kind(k) {}

    Kind kind;
    btCollisionObject object;
    std::unique_ptr<btCollisionShape> shape;
    // Pose of the shape in the world (position of the shape's origin, rotation without scale).
    Vector3 position{0.0f};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1.0f};
    Vector3 halfExtents{0.0f};  // boxes
    // The local poses of the object and its parents at the last sync: when none changed, the
    // collider has not moved, and no matrix needs to be built.
    struct Link {
        const Transform* transform;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
    std::vector<Link> chain;
    bool posed = false;
    bool inWorld = false;       // present in Bullet's world (has a usable shape)
};

}  // namespace Platform
