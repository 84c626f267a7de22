#pragma once
// Physics queries over the colliders of the scene: ray casts (nearest or all
// hits), line casts, box and sphere overlaps, and trigger contacts. There is no
// dynamics: nothing moves by itself, colliders follow their objects' transforms.
//
//   Platform::RaycastHit hit;
//   if (Platform::Physics::Raycast(ray, hit, 10.0f, Platform::LayerBit(layer))) use(hit.point);
//
// The queries act on the world of Engine::Current(); without one (or without any
// collider) they find nothing. Every query first brings the colliders in line
// with their transforms (unless autoSyncTransforms is off), so a collider moved
// this frame is found where it is now. A ray's direction need not be unit length.
// Rays never hit a mesh from behind (a triangle's front is the side from which
// its corners run clockwise) and never hit a box they start inside.
// Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Screen.h"  // Ray

namespace Platform {

class Collider;
class Engine;
class Transform;

// Scene layers used by the queries; a mask has bit (1 << layer) set for each layer it takes.
namespace Layers {
// The platform's own layers; the app's are in core/Layers.h.
constexpr int Default = 0;
constexpr int IgnoreRaycast = 2;
constexpr int UI = 5;
}  // namespace Layers

using LayerMask = uint32_t;
constexpr LayerMask LayerBit(int layer) { return LayerMask(1) << layer; }

// What a ray met. All zero (and no collider) when it met nothing. The pointers stay valid until
// the end of the frame, like every scene pointer; hold collider->MakeRef() to keep one longer.
struct RaycastHit {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};  // unit, facing the ray's origin
    float distance = 0.0f;
    Collider* collider = nullptr;
    Transform* transform = nullptr;  // the collider's object's transform
    explicit operator bool() const { return collider != nullptr; }
};

enum class QueryTriggers { Collide, Ignore };

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Every layer except IgnoreRaycast.
    static constexpr LayerMask kDefaultRaycastLayers = ~LayerBit(Layers::IgnoreRaycast);
    static constexpr LayerMask kAllLayers = ~LayerMask(0);
    // Rays of unlimited length stop here (scene units); rooms are a few metres.
    static constexpr float kLongestRay = 10000.0f;

    // The nearest hit within maxDistance on the mask's layers.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        LayerMask mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
                        QueryTriggers triggers = QueryTriggers::Collide) {
        return Raycast(Ray{origin, direction}, hit, maxDistance, mask, triggers);
    }
    // One hit per collider met, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              LayerMask mask = kDefaultRaycastLayers,
                                              QueryTriggers triggers = QueryTriggers::Collide);
    // The nearest hit on the segment from start to end.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         LayerMask mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    // Colliders that overlap the box or sphere (touching within kContactTolerance does not count).
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = IdentityRotation(),
                                             LayerMask mask = kAllLayers,
                                             QueryTriggers triggers = QueryTriggers::Collide);
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask = kAllLayers,
                                                QueryTriggers triggers = QueryTriggers::Collide);
    // Brings every collider in line with its transform now. Each physics step does this; each
    // query does it too while autoSyncTransforms is on (the default). A caller that casts many
    // rays in a frame without moving colliders in between may switch it off and sync once: the
    // sync costs about 0.1 us per collider, a ray through a furnished room about 1 us.
    static void SyncTransforms();
    static inline bool autoSyncTransforms = true;

    // Shapes that touch or are closer than this count as apart (metres): products that stand
    // exactly side by side do not overlap.
    static constexpr float kContactTolerance = 1e-4f;
};

// Owns the collision world of one engine. It lives on a hidden object that is created with
// the first collider and kept across scene loads; each physics step (0.02 s, after
// FixedUpdate) it compares the trigger contacts with those of the previous step.
class PhysicsWorld final : public Component {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The world of this engine; created on demand when asked to.
    static PhysicsWorld* Of(Engine& engine, bool create);

    void Step();
    void SyncTransforms();
    size_t ColliderCount() const;
    // Contact pairs after the last step (each pair once, at least one collider a trigger).
    size_t TriggerPairCount() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    struct Impl;
    Impl& GetImpl() { return *impl_; }

private:
    friend class Collider;
    void Register(Collider& c);
    void Unregister(Collider& c, bool notify);

    std::unique_ptr<Impl> impl_;
    int hook_ = 0;
};

}  // namespace Platform
