// Placing a product: the input handlers (tap, long press, drag), the preview of a drag point with
// snapping to neighbours and the wall limits, validity (collisions and mechanical support),
// putting down or sending back, resizing in millimetres with the fit into the room, and hiding
// products whose back faces the camera.
//
// Ray casts of one preview run without re-syncing the colliders between them: the dragged
// product's own model is on IgnoreRaycast while it is dragged and every other collider stands
// still during the preview, so one sync at its start is enough (a furnished room has about 200
// colliders; syncing them before each of fifty rays would cost more than the rays).
#include <algorithm>
#include <cmath>

#include "core/ChangeManager.h"
#include "core/GlobalEventsManager.h"
#include "core/Layers.h"
#include "input/InputHandler.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "products/Connector.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

using Platform::Physics;
using Platform::RaycastHit;
using Platform::Vector3;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

namespace {

constexpr Platform::LayerMask kProductMask = Platform::LayerBit(Velto::Layers::Product);
constexpr Platform::LayerMask kSurfaceMask = Platform::LayerBit(Velto::Layers::Surface);
// Horizontal rays start this far above the product's foot: a ray exactly at floor level runs
// along the floor's plane and the walls' bottom edges, where a hit is a matter of rounding.
constexpr float kFootLift = 0.01f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Cast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float length, Platform::LayerMask mask) {
    return Physics::Raycast(origin, direction, hit, length, mask);
}

// Colliders keep their bodies in line with their transforms on each query unless told
// otherwise; this holds the sync off for a scope after one sync at its start.
class OneSync {
public:
    OneSync() : was_(Physics::autoSyncTransforms) {
        Physics::SyncTransforms();
        Physics::autoSyncTransforms = false;
    }
    ~OneSync() { Physics::autoSyncTransforms = was_; }
    OneSync(const OneSync&) = delete;
    OneSync& operator=(const OneSync&) = delete;

private:
    bool was_;
};

bool SubAreaEditable() {
    auto sub = Session::CurrentSubArea();
    return !sub || sub->IsEditable;
}

// Every product with a box, for the overlap test of a dragged one. A product joins when its
// box is made and leaves when it is freed (so the list never holds a freed product).
std::vector<Product*>& BoxRegistry() {
    static std::vector<Product*> products;
    return products;
}

// A box in the world: centre, unit axes and half sizes.
struct WorldBox {
    Vector3 center;
    Vector3 axis[3];
    Vector3 half;
};

bool BoxOf(const Product& p, WorldBox& out) {
    const Platform::BoxCollider* box = p.BoxColliderOf();
    const Platform::SceneObject* model = p.Model();
    if (!box || !model) return false;
    const Platform::Transform& t = model->GetTransform();
    const Platform::Quaternion r = t.Rotation();
    out.center = t.TransformPoint(box->Center());
    out.axis[0] = r * Vector3(1, 0, 0);
    out.axis[1] = r * Vector3(0, 1, 0);
    out.axis[2] = r * Vector3(0, 0, 1);
    out.half = glm::abs(box->Size() * t.LossyScale()) * 0.5f;
    return Finite(out.center) && Finite(out.half);
}

// Separating axes of two oriented boxes: they overlap when no axis separates them by more than
// the contact tolerance (boxes that only touch do not overlap, as in the physics queries).
bool BoxesOverlap(const WorldBox& a, const WorldBox& b) {
    const float tol = Physics::kContactTolerance;
    const Vector3 d = b.center - a.center;
    if (glm::length(d) > glm::length(a.half) + glm::length(b.half)) return false;
    auto separates = [&](const Vector3& axis) {
        const float len = glm::length(axis);
        if (len < 1e-6f) return false;
        const Vector3 n = axis / len;
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::abs(glm::dot(a.axis[i], n));
            rb += b.half[i] * std::abs(glm::dot(b.axis[i], n));
        }
        return std::abs(glm::dot(d, n)) >= ra + rb - tol;
    };
    for (int i = 0; i < 3; ++i)
        if (separates(a.axis[i]) || separates(b.axis[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(glm::cross(a.axis[i], b.axis[j]))) return false;
    return true;
}

Platform::Ref<Platform::Transform> TransformRef(const RaycastHit& hit) {
    Platform::SceneObject& o = hit.collider->Object();
    return Platform::Ref<Platform::Transform>(&o.GetTransform(), o.Token());
}

// Yaw that turns +z onto the horizontal direction (x, z).
Platform::Quaternion FacingAlong(float x, float z) {
    return glm::angleAxis(std::atan2(x, z), Vector3(0.0f, 1.0f, 0.0f));
}

}  // namespace

// ---- Input ----

void Product::Tapped(ArvoTools::Input::TappedEventArgs&) {
    if (!_isInteractable || !_isTappable || !SubAreaEditable()) return;
    ProductController* controller = ProductController::Instance();
    if (Session::IsPlanner()) {
        if (controller && controller->SelectionMode == ProductController::SelectionModeType::SINGLE &&
            controller->SelectedProduct() != this && PlacementHooks::showProductMenu)
            PlacementHooks::showProductMenu(*this);
        if (controller) controller->AddSelectedProduct(this);
    } else {
        // The resident's room follows the selected product (ProductSelectedEvent) as a tap on
        // its dot; a screen that wants the tap itself installs the hook.
        if (controller) controller->AddSelectedProduct(this);
        if (tenantOptionsAvailable && PlacementHooks::openTenantOptions) PlacementHooks::openTenantOptions(*this);
    }
    GEM::Raise(ProductSelectedEvent{});
}

void Product::LongPressed(ArvoTools::Input::LongPressEventArgs&) {
    if (!_isInteractable || !_isLongPressable || !SubAreaEditable() || !Session::IsPlanner()) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    if (controller->SelectionMode == ProductController::SelectionModeType::SINGLE) EnterDragMode();
    controller->AddSelectedProduct(this);
}

void Product::DragStarted(ArvoTools::Input::DragStartedEventArgs&) {
    if (!isBeingPlaced) return;
    if (Platform::SceneObject* m = Model()) m->SetLayer(Platform::Layers::IgnoreRaycast);
    dragging_ = true;
    auto* handler = ArvoTools::Input::InputHandler::Instance();
    dragFromHandler_ = handler && handler->DragTarget() == static_cast<ArvoTools::Input::IDraggable*>(this);
    prevInput.reset();
}

void Product::Dragged(ArvoTools::Input::DraggedEventArgs& p_args) {
    if (!isBeingPlaced || !p_args.HitInfo) return;
    if (!Finite(p_args.HitInfo.point) || !Finite(p_args.HitInfo.normal)) return;
    // A second finger moves the gesture's centre between the fingers: the product holds still
    // until one finger is left, rather than jumping.
    if (auto* handler = ArvoTools::Input::InputHandler::Instance(); handler && dragFromHandler_)
        if (handler->translateGesture && handler->translateGesture->ActivePointers().size() > 1) return;
    const Platform::Transform* hitTransform = p_args.HitInfo.transform;
    if (hitTransform && hitTransform->Object().Layer() == Velto::Layers::Surface) SetRotation(p_args.HitInfo.normal);
    PreviewPosition(p_args.HitInfo.point);
}

void Product::DragCompleted(ArvoTools::Input::DragCompletedEventArgs&) {
    dragging_ = false;
    dragFromHandler_ = false;
    if (!isBeingPlaced) return;
    // Where the finger was lifted does not matter (it may be outside the window or over the
    // UI): the product is put down where the last preview left it.
    Place(true);
}

// ---- Drag mode ----

void Product::EnterDragMode() {
    isBeingPlaced = true;
    SetHighlighColor(HighlightColor::RED);
    shownValidity_.reset();
    inCollision = false;
    isWallSnapping = false;
    prevInput.reset();
    // The box stays solid: the collisions of a dragged product come from its own overlap test
    // (RefreshCollisions), and a trigger would make the physics step test it against every
    // triangle near it, floor and walls included.
    if (Platform::BoxCollider* box = boxCollider.Get()) box->SetTrigger(false);
    currentCollisions.clear();
    refreshedPosition_ = Vector3(NAN);
    ReleaseConnectors();
    _isDraggable = true;
}

void Product::ExitDragMode() {
    isBeingPlaced = false;
    dragging_ = false;
    dragFromHandler_ = false;
    SetHighlighColor(HighlightColor::BLUE);
    if (Platform::BoxCollider* box = boxCollider.Get()) box->SetTrigger(false);
    if (Platform::SceneObject* m = Model())
        m->SetLayer(_isPlacementAllowed ? Velto::Layers::Surface : Velto::Layers::Product);
    OccupyConnectors();
    _isDraggable = false;
}

// ---- Extents ----

float Product::GetProductWidthExtent() const {
    return IsScalableProduct() ? GetTransform().LocalScale().x * 0.5f : GetBoxSize().x * 0.5f;
}
float Product::GetProductDepthExtent() const {
    return IsScalableProduct() ? GetTransform().LocalScale().z * 0.5f : GetBoxSize().z * 0.5f;
}
float Product::GetProductHeightExtend() const {
    return IsScalableProduct() ? GetTransform().LocalScale().y * 0.5f : GetBoxSize().y * 0.5f;
}

// ---- Preview ----

void Product::SetRotation(const Vector3& n) {
    const Vector3 flat(n.x, 0.0f, n.z);
    if (!Finite(flat) || glm::length(flat) < 1e-6f) return;  // the floor: keep the rotation
    GetTransform().SetRotation(FacingAlong(flat.x, flat.z));
}

void Product::PreviewPosition(const Vector3& p) {
    if (!Finite(p)) return;
    if (prevInput && *prevInput == p) return;
    prevInput = p;
    if (mechanicalSubConnectors.empty())
        Platform::Log::Warning("No mecanical points for dont know where my surface should be :I");

    OneSync sync;
    Platform::Transform& t = GetTransform();
    const float y = _isHanging ? p.y : 0.0f;
    Vector3 pos = Vector3(p.x, y, p.z) + t.Rotation() * placeOffset;
    const Vector3 right = t.Right();
    const Vector3 up = t.Up();
    if (!isWallSnapping) {
        // The partners are those of this snap: one kept from an earlier point would let the
        // product overlap a neighbour it has long left.
        snappingProducts = {};
        pos += right * SnapToProductX(pos);
        const float d = SnapToProductX(pos);
        if (!_isHanging) {
            pos += right * d;
        } else {
            const Vector3 q = pos + right * d;
            pos = q + up * SnapToProductY(q);
        }
    }
    const Vector3 limits = KeepInsideWalls(pos);
    t.SetPosition(pos + right * limits.x + up * limits.y);

    RefreshCollisions();
    const bool valid = CanPlaceProduct(false);
    SetHighlighColor(valid ? HighlightColor::GREEN : HighlightColor::RED);
    if (!shownValidity_ || *shownValidity_ != valid) {
        shownValidity_ = valid;
        PlacementValidityChanged.Invoke(valid);
    }
}

float Product::SnapToProductX(const Vector3& pos) {
    const float w = GetProductWidthExtent();
    const Vector3 right = GetTransform().Right();
    const float height = GetBoxSize().y;
    RaycastHit hit;
    for (int d = 0; static_cast<float>(d) < height / 0.1f; ++d) {
        const Vector3 s = pos + Vector3(0.0f, kFootLift + 0.1f * static_cast<float>(d), 0.0f);
        float range = 0.0f;
        if (DoubleSnap(s, range)) return range;
        float shift = 0.0f;
        bool found = false;
        if (Cast(s + right * w, right, hit, 0.1f, kProductMask)) {
            shift = hit.distance;  // close the gap to a product on the right
            found = true;
        } else if (Cast(s - right * w, -right, hit, 0.1f, kProductMask)) {
            shift = -hit.distance;
            found = true;
        } else if (Cast(s - right * w, right, hit, 2.0f * w, kProductMask)) {
            shift = -(2.0f * w - hit.distance);  // a product overlaps on the right
            found = true;
        } else if (Cast(s + right * w, -right, hit, 2.0f * w, kProductMask)) {
            shift = 2.0f * w - hit.distance;
            found = true;
        }
        if (found) {
            if (shift != 0.0f) snappingProducts = {TransformRef(hit), {}};
            return shift;
        }
    }
    return 0.0f;
}

bool Product::DoubleSnap(const Vector3& s, float& range) {
    range = 0.0f;
    const float w = GetProductWidthExtent();
    const Vector3 right = GetTransform().Right();
    RaycastHit rightHit, leftHit;
    if (!Cast(s, right, rightHit, 2.0f * w, kProductMask) || !Cast(s, -right, leftHit, 2.0f * w, kProductMask))
        return false;
    const float boxX = GetBoxSize().x;
    // It fits between the two (less a centimetre): it moves to touch the right-hand one. A gap
    // it does not fit leaves the partners as they were: taken as partners, the two would let the
    // product overlap them.
    if (rightHit.distance + leftHit.distance < boxX - 0.01f) return false;
    snappingProducts = {TransformRef(rightHit), TransformRef(leftHit)};
    range = rightHit.distance - boxX * 0.5f;
    return true;
}

float Product::SnapToProductY(const Vector3& pos) {
    const float h = GetProductHeightExtend();
    const float w = GetProductWidthExtent();
    const Vector3 right = GetTransform().Right();
    const Vector3 top(pos.x, pos.y + h, pos.z);
    RaycastHit hit;
    if (!Cast(top, right, hit, w + 0.2f, kProductMask) && !Cast(top, -right, hit, w + 0.2f, kProductMask)) return 0.0f;
    Platform::Transform* parent = hit.transform ? hit.transform->Parent() : nullptr;
    Product* other = parent ? parent->Object().GetComponent<Product>() : nullptr;
    if (!other || other == this) return 0.0f;
    // The difference between the two tops; a larger step than half this product is no neighbour.
    float shift = (hit.transform->Position().y + 2.0f * other->GetProductHeightExtend()) - (pos.y + 2.0f * h);
    if (std::abs(shift) > h) shift = 0.0f;
    if (shift == 0.0f) return 0.0f;
    snappingProducts = {TransformRef(hit), {}};
    return shift;
}

Vector3 Product::KeepInsideWalls(const Vector3& pos) {
    const Platform::Transform& t = GetTransform();
    const Vector3 right = t.Right();
    const Vector3 up = t.Up();
    const float w = GetProductWidthExtent();
    const float h2 = 2.0f * GetProductHeightExtend();
    const float far = Physics::kLongestRay;
    const Vector3 foot = pos + up * kFootLift;
    const Vector3 R = foot + right * w;
    const Vector3 L = foot - right * w;
    const Vector3 T = pos + up * h2;
    float dx = 0.0f, dy = 0.0f;
    bool moved = false;
    RaycastHit hit;
    if (Cast(R, right, hit, far, kSurfaceMask)) {
        // The right side is inside the room; a left side beyond a wall is pushed right.
        if (!Cast(L, -right, hit, far, kSurfaceMask) && Cast(R, -right, hit, far, kSurfaceMask)) {
            dx = 2.0f * w - hit.distance;
            moved = true;
        }
    } else if (Cast(L, right, hit, far, kSurfaceMask)) {
        dx = -(2.0f * w - hit.distance);  // the right side is beyond a wall: push left
        moved = true;
    }
    if (!Cast(T, up, hit, far, kSurfaceMask)) {
        // The top is above the ceiling.
        if (Cast(pos, up, hit, far, kSurfaceMask)) {
            dy = -(h2 - hit.distance);
            moved = true;
        } else if (Cast(T, -up, hit, far, kSurfaceMask)) {
            dy = -(h2 + hit.distance);
            moved = true;
        }
    }
    isWallSnapping = moved;
    return Vector3(dx, dy, 0.0f);
}

// ---- Collisions and validity ----

void Product::OnModelContact(Platform::Collider& other, bool begins) {
    if (other.Object().Layer() != Velto::Layers::Product) return;
    Platform::Transform* t = &other.Object().GetTransform();
    auto same = [t](const Platform::Ref<Platform::Transform>& r) { return r.Is(t); };
    currentCollisions.erase(std::remove_if(currentCollisions.begin(), currentCollisions.end(), same),
                            currentCollisions.end());
    if (begins) currentCollisions.emplace_back(t, other.Object().Token());
    if (isBeingPlaced) UpdateCollisionState();
}

void Product::JoinBoxRegistry() {
    if (inBoxRegistry_) return;
    BoxRegistry().push_back(this);
    inBoxRegistry_ = true;
}

void Product::LeaveBoxRegistry() {
    if (!inBoxRegistry_) return;
    auto& all = BoxRegistry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    inBoxRegistry_ = false;
}

void Product::RefreshCollisions() {
    // The products whose boxes overlap this one's now. A model's box holds its mesh, so these
    // are the contacts the physics world would report for a trigger box, without testing the
    // box against every triangle of the floor, the walls and the neighbours each step.
    WorldBox mine;
    if (!BoxOf(*this, mine)) return;
    const Platform::Transform& t = GetTransform();
    refreshedPosition_ = t.Position();
    refreshedRotation_ = t.Rotation();
    refreshedScale_ = t.LossyScale();
    Platform::Engine* engine = &Object().GetEngine();
    std::vector<Platform::Ref<Platform::Transform>> found;
    for (Product* other : BoxRegistry()) {
        if (other == this || other->IsBeingDestroyed() || &other->Object().GetEngine() != engine) continue;
        Platform::SceneObject* model = other->Model();
        Platform::BoxCollider* box = other->BoxColliderOf();
        if (!model || !box || model->Layer() != Velto::Layers::Product || !box->IsActiveAndEnabled()) continue;
        if (model->GetTransform().IsChildOf(&GetTransform())) continue;
        WorldBox theirs;
        if (!BoxOf(*other, theirs) || !BoxesOverlap(mine, theirs)) continue;
        found.emplace_back(&model->GetTransform(), model->Token());
    }
    currentCollisions = std::move(found);
    UpdateCollisionState();
}

void Product::UpdateCollisionState() {
    const auto& snap = snappingProducts;
    const bool anySnap = snap[0] || snap[1];
    inCollision = false;
    for (const auto& ref : currentCollisions) {
        Platform::Transform* other = ref.Get();
        if (!other) continue;
        // Touching the product it snapped to is allowed.
        if (!anySnap || (!snap[0].Is(other) && !snap[1].Is(other))) {
            inCollision = true;
            return;
        }
    }
}

bool Product::AreMechanicalConnectionsValid(float validPercent, bool debug) const {
    int points = 0, resting = 0;
    for (const auto& ref : mechanicalSubConnectors) {
        Platform::Transform* t = ref.Get();
        if (!t) continue;
        ++points;
        const Vector3 up = t->Up();
        RaycastHit hit;
        if (Physics::Raycast(t->Position() - up * 0.01f, up, hit) && hit.distance < 0.2f) ++resting;
    }
    if (points == 0) return true;
    const float percentage = 100.0f / static_cast<float>(points) * static_cast<float>(resting);
    if (debug)
        Platform::Log::Info("amount are hitting the ground " + std::to_string(percentage) + " amount needed " +
                            std::to_string(validPercent) + " count for " + Object().Name());
    return validPercent <= percentage + 1e-3f;
}

bool Product::CanPlaceProduct(bool debug) const {
    if (inCollision) {
        if (debug)
            for (const auto& c : currentCollisions)
                if (Platform::Transform* t = c.Get())
                    Platform::Log::Info(Object().Name() + " is colliding with " + t->Object().Name());
        return false;
    }
    if (mechanicalSubConnectors.empty()) return true;
    const bool valid = AreMechanicalConnectionsValid(100.0f, debug);
    if (debug && !valid) Platform::Log::Info("[Product.CanPlaceProduct] mechanical connection invalid");
    return valid;
}

// ---- Putting down ----

void Product::SetLastPlacedPose(const Vector3& position, const Platform::Quaternion& rotation) {
    lastPlacedPosition = position;
    lastPlacedRotation = rotation;
}

void Product::Place(bool recordChange) {
    Platform::Transform& t = GetTransform();
    ProductController* controller = ProductController::Instance();
    if (isBeingPlaced) RefreshCollisions();
    const bool valid = CanPlaceProduct(false);
    if (valid) {
        _isPlaced = true;
        if (controller) controller->TryUpdateProductUniqueID(*this, lastPlacedPosition);
        lastPlacedPosition = t.Position();
        lastPlacedRotation = t.Rotation();
        if (recordChange) ArvoTools::ChangeManager::Instance().AddChange(this);
    } else {
        t.SetPosition(lastPlacedPosition);
        t.SetRotation(lastPlacedRotation);
    }
    snappingProducts = {};
    ExitDragMode();
    inCollision = false;
    currentCollisions.clear();
    GetFrontCenterLocation();
    placedFwd = t.Forward();
    placedPos = t.Position();
    if (controller) controller->RemoveProductFromSelection(this);
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) builder->UpdateReflectionCube();
    PlacementEnded.Invoke(valid);
}

// ---- Resizing ----

namespace {

bool UsableScale(const Vector3& s) {
    return Finite(s) && s.x > 0.0f && s.y > 0.0f && s.z > 0.0f && s.x <= Product::kMaxScale &&
           s.y <= Product::kMaxScale && s.z <= Product::kMaxScale;
}

bool Refuse(const Product& p, const char* operation, float value) {
    Platform::Log::Warning(std::string("[Product.") + operation + "] size " + std::to_string(value) +
                           " mm refused for " + p.Object().Name() + "; size unchanged");
    return false;
}

}  // namespace

bool Product::Scale(const Vector3& size) {
    const Vector3 box = GetBoxSize();
    auto ratio = [](float want, float have) { return have > 1e-6f ? want / have : 1.0f; };
    const Vector3 scale(ratio(size.x, box.x), ratio(size.y, box.y), ratio(size.z, box.z));
    if (!UsableScale(scale)) {
        Platform::Log::Warning("[Product.Scale] size refused for " + Object().Name());
        return false;
    }
    GetTransform().SetLocalScale(scale);
    if (auto mat = ModelMaterial()) {
        mat->SetTextureScale("_MainTex", Platform::Vector2(scale.x, scale.y));
        mat->SetTextureOffset("_MainTex", Platform::Vector2(0.0f, std::ceil(scale.y) - scale.y));
    }
    return true;
}

bool Product::ScaleTowardsX(float xMm) {
    Platform::Transform& t = GetTransform();
    Vector3 scale = t.LocalScale();
    if (_data && _data->Category == "Countertop") scale = Vector3(xMm / 1000.0f, 1.0f, 0.5922f);
    else scale.x = xMm / 1000.0f;
    if (!std::isfinite(xMm) || !UsableScale(scale)) return Refuse(*this, "ScaleTowardsX", xMm);
    t.SetLocalScale(scale);
    SetSavedScale(scale);
    FitRoomAfterScaling();
    GetFrontCenterLocation();
    return true;
}

bool Product::ScaleTowardsY(float yMm) {
    Platform::Transform& t = GetTransform();
    Vector3 scale = t.LocalScale();
    scale.y = yMm / 1000.0f;
    if (!std::isfinite(yMm) || !UsableScale(scale)) return Refuse(*this, "ScaleTowardsY", yMm);
    t.SetLocalScale(scale);
    SetSavedScale(scale);
    FitRoomAfterScaling();
    GetFrontCenterLocation();
    return true;
}

bool Product::ScaleTowardsXY(float xMm, float yMm) {
    if (!std::isfinite(xMm) || !(xMm > 0.0f)) return Refuse(*this, "ScaleTowardsXY", xMm);
    if (!std::isfinite(yMm) || !(yMm > 0.0f)) return Refuse(*this, "ScaleTowardsXY", yMm);
    if (!Scale(Vector3(xMm / 1000.0f, yMm / 1000.0f, GetBoxSize().z))) return Refuse(*this, "ScaleTowardsXY", xMm);
    SetSavedScale(GetTransform().LocalScale());
    FitRoomAfterScaling();
    GetFrontCenterLocation();
    return true;
}

void Product::FitRoomAfterScaling() {
    if (fitting_) return;  // the rescale below fits again and finds nothing more to do
    if (placedPos == Vector3(0.0f)) placedFwd = Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 fwd = glm::length(placedFwd) > 1e-6f ? placedFwd : Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 side(fwd.z, fwd.y, -fwd.x);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    // A centimetre up and into the room: a product whose back or foot is on a wall's or the
    // floor's plane would cast its rays along that plane, where a hit is a matter of rounding.
    const Vector3 flat(fwd.x, 0.0f, fwd.z);
    const Vector3 inward = glm::length(flat) > 1e-6f ? glm::normalize(flat) : Vector3(0.0f);
    const Vector3 origin = placedPos + (up + inward) * kFootLift;
    const float far = Physics::kLongestRay;
    auto free = [&](const Vector3& from, const Vector3& dir) {
        RaycastHit hit;
        return Cast(from, dir, hit, far, kSurfaceMask) ? hit.distance : 0.0f;
    };
    const float widthRoom = free(origin, side) + free(origin, -side);
    const float heightRoom = free(origin, up) + free(origin, -up);
    fitting_ = true;
    // No wall on either side (outside the room's outline) is no room to fit into, not a room of
    // width 0: a zero scale would reach physics and rendering.
    if (widthRoom > 0.01f && widthRoom < _savedScale.x) ScaleTowardsX(widthRoom * 1000.0f);
    if (heightRoom > 0.01f && heightRoom < _savedScale.y) ScaleTowardsY(heightRoom * 1000.0f);
    fitting_ = false;
}

// ---- Against a wall, facing the camera ----

bool Product::IsAgainstWall() const {
    // The walls stand still while a room is open: the answer holds until the product moves or
    // is resized (the facing test asks every frame).
    const Platform::Transform& t = GetTransform();
    if (t.Position() == againstWallPosition_ && t.Rotation() == againstWallRotation_ &&
        t.LocalScale() == againstWallScale_ && Object().GetEngine().FrameCount() < againstWallFrame_ + kAgainstWallFrames)
        return againstWall_;
    againstWallPosition_ = t.Position();
    againstWallRotation_ = t.Rotation();
    againstWallScale_ = t.LocalScale();
    againstWallFrame_ = Object().GetEngine().FrameCount();
    againstWall_ = TestAgainstWall();
    return againstWall_;
}

bool Product::TestAgainstWall() const {
    const Platform::Transform& t = GetTransform();
    const Vector3 origin = t.Position() + t.Up() * (GetBoxSize().y * 0.5f);
    const float w = GetProductWidthExtent() + 0.038f;  // 0.05 - 0.012
    const float d = GetProductDepthExtent() + 0.038f;
    RaycastHit hit;
    return Cast(origin, t.Right(), hit, w, kSurfaceMask) || Cast(origin, -t.Right(), hit, w, kSurfaceMask) ||
           Cast(origin, t.Forward(), hit, d, kSurfaceMask) || Cast(origin, -t.Forward(), hit, d, kSurfaceMask);
}

void Product::SetModelVisible(bool visible) {
    if (Platform::MeshRenderer* r = meshRenderer.Get()) r->SetEnabled(visible);
    if (Platform::BoxCollider* b = boxCollider.Get()) b->SetEnabled(visible);
    if (Platform::MeshCollider* m = meshCollider.Get()) m->SetEnabled(visible);
    if (visible) ShowVariations();
    else HideVariations();
    _isFacingCamera = visible;
}

bool Product::IsProductFacingCamera() {
    // Every product asks each frame: the main camera is looked up once per frame (a look-up
    // walks the scene), not once per product.
    struct Cached {
        const Platform::Engine* engine = nullptr;
        uint64_t frame = ~uint64_t(0);
        Platform::Ref<Platform::Camera> camera;
    };
    static Cached cached;
    const Platform::Engine& engine = Object().GetEngine();
    if (cached.engine != &engine || cached.frame != engine.FrameCount() ) {
        Platform::Camera* main = Platform::Camera::Main();
        cached.engine = &engine;
        cached.frame = engine.FrameCount();
        cached.camera = main ? main->MakeRef<Platform::Camera>() : Platform::Ref<Platform::Camera>();
    }
    return IsProductFacingCamera(cached.camera.Get(), 0.0f, false);
}

bool Product::IsProductFacingCamera(const Platform::Camera* camera, float minDot, bool screenshot) {
    if (!_data || !Model() || isBeingPlaced || IsSubProduct() || (hasOnlyFloorConnectors && !IsAgainstWall())) {
        if (!_isFacingCamera) SetModelVisible(true);
        return _isFacingCamera = true;
    }
    if (!_checkIsFacingCamera && !screenshot) {
        if (!Model()->ActiveSelf()) {
            if (Platform::MeshRenderer* r = meshRenderer.Get()) r->SetEnabled(true);
            ShowVariations();
            _isFacingCamera = true;
        }
        return _isFacingCamera;
    }
    if (!camera) return _isFacingCamera;
    const Platform::Transform& t = GetTransform();
    const Vector3 toCamera = camera->Object().GetTransform().Position() - t.Position();
    if (glm::length(toCamera) < 1e-6f) return _isFacingCamera;
    const bool facing = glm::dot(t.Forward(), glm::normalize(toCamera)) >= minDot;
    if (facing != _isFacingCamera || (facing && meshRenderer && !meshRenderer->Enabled())) SetModelVisible(facing);
    return _isFacingCamera;
}

// ---- Every frame ----

void Product::Update() {
    if (isBeingPlaced) {
        // Moved since the last test (by a preview or by anyone setting its pose): test again.
        const Platform::Transform& t = GetTransform();
        if (t.Position() != refreshedPosition_ || t.Rotation() != refreshedRotation_ ||
            t.LossyScale() != refreshedScale_)
            RefreshCollisions();
        else
            UpdateCollisionState();
        // The input handler drops a cancelled drag without a completion (a second gesture took
        // over, the recogniser was reset): the product is put down, or sent back, as at its end.
        if (dragging_ && dragFromHandler_) {
            auto* handler = ArvoTools::Input::InputHandler::Instance();
            if (!handler || handler->DragTarget() != static_cast<ArvoTools::Input::IDraggable*>(this)) {
                Platform::Log::Info("[Product.Update] drag of " + Object().Name() + " ended without completion");
                Place(true);
            }
        }
    }
    if (!takingScreenshots && !IsSubProduct()) IsProductFacingCamera();
}

}  // namespace Velto
