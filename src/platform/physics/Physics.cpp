/*
 * Answers ray and overlap queries and tracks trigger contacts on a Bullet collision world. Poses
 * flow one way: SyncTransforms copies transforms and shapes into the Bullet objects, and queries
 * and Step read them from there, so a move counts only after a sync. A ray takes candidates by
 * bounding box from the broadphase, then tests those that pass the filters in their own frame;
 * overlaps and triggers share one contact callback. Step compares its pairs with those of the
 * previous step to send enter and exit calls, while Unregister ends the pairs of a collider that
 * leaves.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/SceneObject.h"

namespace Platform {

// Members are destroyed in reverse order, so the world goes first, while the dispatcher,
// broadphase and configuration it points to still exist.
struct PhysicsWorld::Impl {
    // Bullet wants these to outlive the world; members are built in this order.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};

    // Raw pointers that sync, Step and the destructor dereference, so a collider must be
    // unregistered before it dies.
    std::vector<Collider*> colliders;  // registered: enabled and active
    struct Contact {
        Ref<Collider> a, b;
    };
    // Keyed by the two serials, smaller first.
    std::map<std::pair<uint64_t, uint64_t>, Contact> contacts;
};

namespace {

// One slot for the world found last, whichever engine it belongs to; Of compares the engine before
// using it.
Ref<PhysicsWorld> g_cache;

// Colliders of one object, or of an object and one of its descendants, belong together.
bool Related(const Collider& a, const Collider& b) {
    const Transform& ta = a.GetTransform();
    const Transform& tb = b.GetTransform();
    return &ta == &tb || ta.IsChildOf(&tb) || tb.IsChildOf(&ta);
}

// The range check comes before the shift, since shifting a 32-bit mask by 32 or more, or by a
// negative count, is undefined. Layer 2 gives bit 4, which kDefaultRaycastLayers leaves out, so
// such a collider is skipped.
bool LayerTaken(const Collider& c, LayerMask mask) {
    int layer = c.Object().Layer();
    return layer >= 0 && layer < 32 && (mask & LayerBit(layer)) != 0;
}

void Notify(Collider& self, Collider& other, bool enter) {
    if (self.Object().IsDestroyed()) return;  // an object on its way out hears nothing more
    // Handlers may add or destroy components, which would upset a loop over the live list. The
    // receivers are therefore gathered first as Refs, and each is checked again just before its
    // call, as is the other collider.
    std::vector<Ref<Component>> comps;
    for (const auto& c : self.Object().Components())
        if (!c->IsDestroyed() && dynamic_cast<ITriggerHandler*>(c.get())) comps.push_back(c->MakeRef());
    Ref<Collider> otherRef = other.MakeRef<Collider>();
    for (auto& r : comps) {
        Component* c = r.Get();
        if (!c || c->IsDestroyed() || !otherRef) continue;
        auto* h = dynamic_cast<ITriggerHandler*>(c);
        if (enter)
            h->OnTriggerEnter(other);
        else
            h->OnTriggerExit(other);
    }
}

// Both Refs are tested again before the second call because a handler in the first may have
// destroyed either collider.
void NotifyPair(const Ref<Collider>& a, const Ref<Collider>& b, bool enter) {
    if (a && b) Notify(*a.Get(), *b.Get(), enter);
    if (a && b) Notify(*b.Get(), *a.Get(), enter);
}

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    std::vector<Collider*> found;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet reports penetration as a negative distance. A depth of 0.00005 gives -0.00005,
        // which is above -0.0001 and counts as apart; a depth of 0.001 counts as overlap.
        if (cp.getDistance() >= -Physics::kContactTolerance) return 0;
        // Bullet may pass the pair in either order, so the other object is whichever one is not
        // self.
        const btCollisionObject* o = w0->getCollisionObject() == self ? w1->getCollisionObject()
                                                                       : w0->getCollisionObject();
        auto* c = static_cast<Collider*>(o->getUserPointer());
        // One pair can report several contact points, yet the collider is listed once.
        if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

// Gathers colliders whose bounding boxes the ray may cross; the exact test follows in RayCollider.
// The inverse direction, signs and length must be set before rayTest, because the tree's box test
// reads them.
struct CandidateCallback : btBroadphaseRayCallback {
    std::vector<Collider*> found;
    CandidateCallback(const btVector3& from, const btVector3& to) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // A zero component gets a huge inverse in place of a division by zero.
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (auto* c = static_cast<Collider*>(o->getUserPointer())) found.push_back(c);
        return true;
    }
};

struct TriangleRay : btTriangleRaycastCallback {
    TriangleRay(const btVector3& from, const btVector3& to)
        : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int) override {
        if (fraction < best) {
            best = fraction;
            bestNormal = normal;
        }
        // Bullet takes the returned fraction as its new limit, so triangles farther along the ray
        // are dropped from then on.
        return fraction;
    }
    // Hit fractions lie between 0 and 1, so a value still above 1 after the cast means that
    // nothing was hit.
    btScalar best = 2;
    btVector3 bestNormal{0, 0, 0};
};

// Ray against a box in its own frame; no hit when the ray starts inside or on it.
bool RayBox(const Vector3& o, const Vector3& d, const Vector3& h, float maxDistance, float& t, Vector3& n) {
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            // A ray parallel to this slab either misses the box outright or is not limited by this
            // axis.
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = d[i] > 0 ? -1.0f : 1.0f;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    // An entry at or behind the origin means that the ray starts in or on the box, or that the box
    // lies behind it.
    if (axis < 0 || tmin <= 1e-6f || tmin > maxDistance) return false;
    t = tmin;
    n = Vector3(0.0f);
    n[axis] = sign;
    return true;
}

bool RayCollider(Collider& c, const Vector3& from, const Vector3& dir, float maxDistance, RaycastHit& hit) {
    Collider::Body* b = c.GetBody();
    if (!b || !b->inWorld) return false;
    // The ray is turned into the shape's frame by rotation and offset alone, since scale is
    // already part of the shape. Lengths are kept, so t is the same distance in both frames and
    // needs no conversion.
    Quaternion inv = glm::inverse(b->rotation);
    Vector3 lo = inv * (from - b->position);
    Vector3 ld = inv * dir;
    float t = 0;
    Vector3 ln;
    if (b->kind == Collider::Body::Kind::Box) {
        if (!RayBox(lo, ld, b->halfExtents, maxDistance, t, ln)) return false;
    } else {
        // The cast relies on bodies of kind Mesh holding a btBvhTriangleMeshShape.
        auto* mesh = static_cast<btBvhTriangleMeshShape*>(b->shape.get());
        btVector3 a = ToBt(lo), e = ToBt(lo + ld * maxDistance);
        TriangleRay cb(a, e);
        mesh->performRaycast(&cb, a, e);
        if (cb.best > 1) return false;
        // The fraction is relative to the segment cast: 0.25 of a 10 unit reach is a distance of
        // 2.5.
        t = cb.best * maxDistance;
        ln = glm::normalize(FromBt(cb.bestNormal));
    }
    hit.distance = t;
    hit.point = from + dir * t;
    hit.normal = b->rotation * ln;
    hit.collider = &c;
    hit.transform = &c.GetTransform();
    return true;
}

// Walks from the object to its root and compares exact local poses with the remembered ones.
// Stored transform pointers are compared but not dereferenced, so an outdated link does no harm
// here.
bool SameChain(const Collider::Body& b, const Transform& t) {
    size_t i = 0;
    for (const Transform* p = &t; p; p = p->Parent(), ++i) {
        if (i >= b.chain.size()) return false;
        const auto& l = b.chain[i];
        if (l.transform != p || l.position != p->LocalPosition() || l.rotation != p->LocalRotation() ||
            l.scale != p->LocalScale())
            return false;
    }
    // Catches a chain that became shorter: if three links were stored and the root was detached,
    // the walk ends at 2 and the pose counts as changed.
    return i == b.chain.size();
}

void RememberChain(Collider::Body& b, const Transform& t) {
    b.chain.clear();
    for (const Transform* p = &t; p; p = p->Parent())
        b.chain.push_back({p, p->LocalPosition(), p->LocalRotation(), p->LocalScale()});
}

PhysicsWorld* CurrentWorld() {
    Engine* e = Engine::Current();
    return e ? PhysicsWorld::Of(*e, false) : nullptr;
}

// Shared by Raycast and RaycastAll. With nearestOnly the result holds at most one hit, replaced
// when a closer one turns up.
std::vector<RaycastHit> CastRay(const Ray& ray, float maxDistance, LayerMask mask, QueryTriggers triggers,
                                bool nearestOnly) {
    std::vector<RaycastHit> out;
    PhysicsWorld* w = CurrentWorld();
    // Written as a negated comparison so that a NaN distance is refused along with negative ones.
    if (!w || !(maxDistance >= 0.0f)) return out;
    float len = glm::length(ray.direction);
    if (!(len > 1e-12f) || !std::isfinite(len)) return out;
    Vector3 dir = ray.direction / len;
    // An infinite distance becomes kLongestRay here, because the end point and the mesh fractions
    // need a finite length.
    float reach = std::min(maxDistance, Physics::kLongestRay);
    if (Physics::autoSyncTransforms) w->SyncTransforms();
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * reach);
    CandidateCallback cb(from, to);
    w->GetImpl().broadphase.rayTest(from, to, cb);
    for (Collider* c : cb.found) {
        if (!LayerTaken(*c, mask)) continue;
        if (triggers == QueryTriggers::Ignore && c->IsTrigger()) continue;
        RaycastHit hit;
        if (!RayCollider(*c, ray.origin, dir, reach, hit)) continue;
        if (nearestOnly && !out.empty()) {
            if (hit.distance < out[0].distance) out[0] = hit;
        } else {
            out.push_back(hit);
        }
    }
    // Candidates arrive in tree order; sorting by distance and then by serial makes the order of
    // RaycastAll repeatable.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.collider->Serial() < b.collider->Serial();
    });
    return out;
}

std::vector<Collider*> Overlap(btCollisionShape& shape, const Vector3& center, const Quaternion& rot,
                               LayerMask mask, QueryTriggers triggers) {
    PhysicsWorld* w = CurrentWorld();
    if (!w) return {};
    if (Physics::autoSyncTransforms) w->SyncTransforms();
    // The probe is not added to the world; it lives for this one contactTest and borrows the
    // caller's shape.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(ToBt(rot), ToBt(center)));
    OverlapCallback cb;
    cb.self = &probe;
    w->GetImpl().world.contactTest(&probe, cb);
    std::vector<Collider*> out;
    for (Collider* c : cb.found) {
        if (!LayerTaken(*c, mask)) continue;
        if (triggers == QueryTriggers::Ignore && c->IsTrigger()) continue;
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->Serial() < b->Serial(); });
    return out;
}

}  // namespace

// --- Physics ---

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
    auto hits = CastRay(ray, maxDistance, mask, triggers, true);
    hit = hits.empty() ? RaycastHit{} : hits[0];
    return !hits.empty();
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, LayerMask mask,
                                            QueryTriggers triggers) {
    return CastRay(ray, maxDistance, mask, triggers, false);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, LayerMask mask,
                       QueryTriggers triggers) {
    Vector3 d = end - start;
    float len = glm::length(d);
    hit = RaycastHit{};
    if (!(len > 1e-12f)) return false;
    // The direction may stay unnormalised because CastRay divides by its length. From (0, 0, 0) to
    // (0, 0, 4) it casts along (0, 0, 1) with a limit of 4, so nothing beyond the end point is
    // hit.
    return Raycast(Ray{start, d}, hit, len, mask, triggers);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, LayerMask mask, QueryTriggers triggers) {
    Vector3 h = glm::abs(halfExtents);
    btBoxShape box(ToBt(h));
    // The margin stays below the thinnest half extent, so that thin boxes keep a core: a half
    // extent of 0.002 gives a margin of 0.001. Bullet takes a box's margin out of its inside, so
    // the outer size stays the same.
    box.setMargin(std::min(0.004f, std::min({h.x, h.y, h.z}) * 0.5f));
    return Overlap(box, center, orientation, mask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                              QueryTriggers triggers) {
    if (!(radius >= 0.0f)) return {};
    btSphereShape sphere(radius);
    return Overlap(sphere, center, IdentityRotation(), mask, triggers);
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = CurrentWorld()) w->SyncTransforms();
}

// --- PhysicsWorld ---

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

// The Bullet objects belong to the colliders, which may outlive this world, so they are taken out
// and marked as absent.
PhysicsWorld::~PhysicsWorld() {
    for (Collider* c : impl_->colliders) {
        if (Collider::Body* b = c->GetBody(); b && b->inWorld) {
            impl_->world.removeCollisionObject(&b->object);
            b->inWorld = false;
        }
    }
}

// Tries the cached world, then searches the engine's objects, and creates a world only when asked.
// The cached one must be alive and belong to this engine.
PhysicsWorld* PhysicsWorld::Of(Engine& engine, bool create) {
    if (PhysicsWorld* w = g_cache.Get(); w && !w->IsDestroyed() && &w->Object().GetEngine() == &engine) return w;
    g_cache.Reset();
    for (SceneObject* o : engine.Objects()) {
        if (o->IsDestroyed()) continue;
        if (auto* w = o->GetComponent<PhysicsWorld>()) {
            g_cache = w->MakeRef<PhysicsWorld>();
            return w;
        }
    }
    if (!create) return nullptr;
    SceneObject& o = engine.CreateObject("PhysicsWorld");
    o.SetPersistsAcrossScenes(true);
    PhysicsWorld& w = o.AddComponent<PhysicsWorld>();
    g_cache = w.MakeRef<PhysicsWorld>();
    return &w;
}

void PhysicsWorld::OnEnable() {
    // A hook_ of 0 means not hooked, which keeps a repeated enable from running Step twice per
    // phase. The callback captures this, so it must be removed before the component goes away.
    if (hook_ == 0) hook_ = Object().GetEngine().AddHook(Phase::Physics, [this] { Step(); });
}

void PhysicsWorld::OnDisable() {
    if (hook_ != 0) Object().GetEngine().RemoveHook(hook_);
    hook_ = 0;
}

void PhysicsWorld::OnDestroy() { OnDisable(); }

size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::TriggerPairCount() const { return impl_->contacts.size(); }

void PhysicsWorld::Register(Collider& c) {
    if (std::find(impl_->colliders.begin(), impl_->colliders.end(), &c) != impl_->colliders.end()) return;
    impl_->colliders.push_back(&c);
}

void PhysicsWorld::Unregister(Collider& c, bool notify) {
    auto& cs = impl_->colliders;
    cs.erase(std::remove(cs.begin(), cs.end(), &c), cs.end());
    if (Collider::Body* b = c.GetBody(); b && b->inWorld) {
        impl_->world.removeCollisionObject(&b->object);
        b->inWorld = false;
        b->posed = false;
    }
    // Pairs are copied out and erased before handlers are called, since a handler may unregister
    // another collider and change the map during the loop.
    std::vector<Impl::Contact> ended;
    for (auto it = impl_->contacts.begin(); it != impl_->contacts.end();) {
        if (it->first.first == c.Serial() || it->first.second == c.Serial()) {
            ended.push_back(it->second);
            it = impl_->contacts.erase(it);
        } else {
            ++it;
        }
    }
    if (notify)
        for (auto& e : ended) NotifyPair(e.a, e.b, false);
}

void PhysicsWorld::SyncTransforms() {
    for (Collider* c : impl_->colliders) {
        Transform& t = c->GetTransform();
        Collider::Body* known = c->GetBody();
        // An unchanged chain lets the cached scale stand in for LossyScale. UpdateShape still
        // runs, because a size or mesh can change without any movement.
        bool still = known && known->inWorld && known->posed && SameChain(*known, t);
        Vector3 scale = still ? known->scale : t.LossyScale();
        bool shapeChanged = c->UpdateShape(scale);
        if (still && !shapeChanged) continue;
        Quaternion rot = t.Rotation();
        // The offset is scaled, then rotated: a box center of (0, 0.425, 0) at scale 2 lies 0.85
        // along the object's own y axis.
        Vector3 pos = t.Position() + rot * c->ShapeOffset(scale);
        // Fetched again after UpdateShape, since known may have been null before it.
        Collider::Body& b = *c->GetBody();
        RememberChain(b, t);
        if (!b.shape) {
            if (b.inWorld) {
                impl_->world.removeCollisionObject(&b.object);
                b.inWorld = false;
                b.posed = false;
            }
            continue;
        }
        bool moved = !b.posed || pos != b.position || rot != b.rotation;
        // Local poses can change while the world pose does not, as when a parent moves by 1 and
        // its child by -1; Bullet needs no update then.
        if (!moved && !shapeChanged && b.inWorld) continue;
        b.position = pos;
        b.rotation = rot;
        b.scale = scale;
        b.posed = true;
        b.object.setCollisionShape(b.shape.get());
        b.object.setUserPointer(c);
        b.object.setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
        if (!b.inWorld) {
            impl_->world.addCollisionObject(&b.object);
            b.inWorld = true;
        } else {
            // Bullet does not refresh the bounding box when a transform is set, so without this
            // call the broadphase would go on using the old place.
            impl_->world.updateSingleAabb(&b.object);
        }
    }
}

void PhysicsWorld::Step() {
    SyncTransforms();
    std::map<std::pair<uint64_t, uint64_t>, Impl::Contact> now;
    std::vector<Collider*> snapshot = impl_->colliders;
    for (Collider* c : snapshot) {
        Collider::Body* b = c->GetBody();
        if (!c->IsTrigger() || !b || !b->inWorld) continue;
        OverlapCallback cb;
        cb.self = &b->object;
        impl_->world.contactTest(&b->object, cb);
        for (Collider* other : cb.found) {
            if (other == c || Related(*c, *other)) continue;
            // Two triggers that overlap find each other in both passes. Ordering the serials gives
            // one key, (3, 7) for 7 and 3, so the pair is entered once.
            auto key = c->Serial() < other->Serial() ? std::make_pair(c->Serial(), other->Serial())
                                                     : std::make_pair(other->Serial(), c->Serial());
            if (now.count(key)) continue;
            Collider* first = c->Serial() < other->Serial() ? c : other;
            Collider* second = first == c ? other : c;
            now.emplace(key, Impl::Contact{first->MakeRef<Collider>(), second->MakeRef<Collider>()});
        }
    }
    std::vector<Impl::Contact> begun, ended;
    for (auto& [key, contact] : impl_->contacts)
        if (!now.count(key)) ended.push_back(contact);
    for (auto& [key, contact] : now)
        if (!impl_->contacts.count(key)) begun.push_back(contact);
    // The new pairs are stored before any handler runs, so a collider disabled inside a handler is
    // looked up among the current contacts. Exits are sent before enters.
    impl_->contacts = std::move(now);
    for (auto& e : ended) NotifyPair(e.a, e.b, false);
    for (auto& e : begun) NotifyPair(e.a, e.b, true);
}

}  // namespace Platform
