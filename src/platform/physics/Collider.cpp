/*
 * Ties colliders to the physics world and builds their Bullet shapes. Enabling registers a
 * collider with its engine's world; disabling or destroying it unregisters it. UpdateShape
 * rebuilds a box or triangle mesh shape only when its inputs changed, and returns whether the
 * shape changed.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/SceneObject.h"

namespace Platform {

namespace {
uint64_t g_nextSerial = 1;
}

Collider::Collider() : serial_(g_nextSerial++) {}

Collider::~Collider() { Detach(false); }

// Resetting world_ makes a repeated call do nothing, which matters because ~MeshCollider detaches
// before the base destructor does so again.
void Collider::Detach(bool notify) {
    if (PhysicsWorld* w = world_.Get()) w->Unregister(*this, notify);
    world_.Reset();
}

void Collider::OnEnable() {
    PhysicsWorld* w = PhysicsWorld::Of(Object().GetEngine(), true);
    if (!w) return;
    world_ = w->MakeRef<PhysicsWorld>();
    w->Register(*this);
}

void Collider::OnDisable() { Detach(true); }

Bounds Collider::WorldBounds() const {
    // Without a shape the result is a zero-sized box at the object's position. Otherwise the
    // bounds follow the Bullet body's transform, not the scene object's.
    if (!body_ || !body_->shape) return Bounds{GetTransform().Position(), Vector3(0.0f)};
    btVector3 mn, mx;
    body_->shape->getAabb(body_->object.getWorldTransform(), mn, mx);
    return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

// --- BoxCollider ---

bool BoxCollider::UpdateShape(const Vector3& lossyScale) {
    if (!body_) body_ = std::make_unique<Body>(Body::Kind::Box);
    // Absolute values keep the extents positive under a mirroring scale: size 2 at scale -3 gives
    // a half extent of 3.
    Vector3 half = glm::abs(size_ * lossyScale) * 0.5f;
    if (body_->shape && half == worldHalf_) return false;
    worldHalf_ = half;
    body_->halfExtents = half;
    auto box = std::make_unique<btBoxShape>(ToBt(half));
    // Bullet keeps the margin inside the box; a small one keeps thin boards exact.
    float smallest = std::min({half.x, half.y, half.z});
    // A board with a smallest half extent of 0.005 gets a margin of 0.0025; from 0.008 up it is
    // 0.004.
    box->setMargin(std::min(0.004f, smallest * 0.5f));
    body_->shape = std::move(box);
    return true;
}

// --- MeshCollider ---

struct MeshCollider::Data {
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    const Mesh* mesh = nullptr;
    uint64_t revision = 0;
    Vector3 scale{0.0f};
};

MeshCollider::MeshCollider() = default;

MeshCollider::~MeshCollider() {
    // Leave the world before the triangle data goes; the base would do it too late.
    Detach(false);
    // body_ belongs to the base and would outlive data_, so the shape is dropped here first.
    if (body_) body_->shape.reset();
}

bool MeshCollider::UpdateShape(const Vector3& lossyScale) {
    if (!body_) body_ = std::make_unique<Body>(Body::Kind::Mesh);
    const Mesh* m = mesh_.get();
    if (!m || m->GetTriangleCount() == 0) {
        // True only on the call that removes a shape; later calls with an empty mesh return false.
        bool had = body_->shape != nullptr;
        body_->shape.reset();
        data_.reset();
        return had;
    }
    // The same mesh pointer is not enough: an edited mesh shows up through its revision.
    if (data_ && data_->mesh == m && data_->revision == m->GetRevision() && data_->scale == lossyScale &&
        body_->shape)
        return false;
    auto d = std::make_unique<Data>();
    d->mesh = m;
    d->revision = m->GetRevision();
    d->scale = lossyScale;
    // The scale is baked into the vertices: Bullet's BVH is rebuilt on a scale change anyway,
    // and a mirroring scale needs the corners reordered to keep each triangle's front.
    const auto& verts = m->GetVertices();
    d->vertices.reserve(verts.size() * 3);
    for (const Vector3& v : verts) {
        Vector3 s = v * lossyScale;
        d->vertices.insert(d->vertices.end(), {s.x, s.y, s.z});
    }
    // Scale (-1, 1, 1) is negative, so triangle 0, 1, 2 is stored as 0, 2, 1. Two mirrored axes
    // cancel out and keep the order.
    bool mirrored = lossyScale.x * lossyScale.y * lossyScale.z < 0.0f;
    std::vector<uint32_t> tris = m->GetAllTriangles();
    d->indices.reserve(tris.size());
    // Adding to i avoids unsigned wrap-around on an empty list; leftover indices short of a
    // triangle are skipped.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        d->indices.push_back(static_cast<int>(tris[i]));
        d->indices.push_back(static_cast<int>(mirrored ? tris[i + 2] : tris[i + 1]));
        d->indices.push_back(static_cast<int>(mirrored ? tris[i + 1] : tris[i + 2]));
    }
    d->array = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(d->indices.size() / 3), d->indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(verts.size()), d->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    // This destroys the old shape while its old data still exists; only then may data_ be
    // replaced. Moving d hands over the pointer, so the addresses Bullet holds stay valid.
    body_->shape = std::make_unique<btBvhTriangleMeshShape>(d->array.get(), true, true);
    data_ = std::move(d);
    return true;
}

}  // namespace Platform
