// The part of placing a product that loading a room needs: putting it down (valid pose or back
// to the last valid one), the validity test, entering and leaving drag mode, and resizing.
#include <algorithm>
#include <cmath>

#include "core/ChangeManager.h"
#include "core/Layers.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "products/Connector.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

using Platform::Vector3;

void Product::SetLastPlacedPose(const Vector3& position, const Platform::Quaternion& rotation) {
    lastPlacedPosition = position;
    lastPlacedRotation = rotation;
}

bool Product::AreMechanicalConnectionsValid(float validPercent, bool debug) const {
    int points = 0, resting = 0;
    for (const auto& ref : mechanicalSubConnectors) {
        Platform::Transform* t = ref.Get();
        if (!t) continue;
        ++points;
        const Vector3 up = t->Up();
        Platform::RaycastHit hit;
        if (Platform::Physics::Raycast(t->Position() - up * 0.01f, up, hit) && hit.distance < 0.2f) ++resting;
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

void Product::Place(bool recordChange) {
    Platform::Transform& t = GetTransform();
    ProductController* controller = ProductController::Instance();
    if (CanPlaceProduct(false)) {
        _isPlaced = true;
        if (controller) controller->TryUpdateProductUniqueID(*this, lastPlacedPosition);
        lastPlacedPosition = t.Position();
        lastPlacedRotation = t.Rotation();
        if (recordChange) ArvoTools::ChangeManager::Instance().AddChange(this);
    } else {
        t.SetPosition(lastPlacedPosition);
        t.SetRotation(lastPlacedRotation);
    }
    ExitDragMode();
    GetFrontCenterLocation();
    placedFwd = t.Forward();
    placedPos = t.Position();
    if (controller) controller->RemoveProductFromSelection(this);
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) builder->UpdateReflectionCube();
}

void Product::EnterDragMode() {
    isBeingPlaced = true;
    SetHighlighColor(HighlightColor::RED);
    inCollision = false;
    if (Platform::BoxCollider* box = boxCollider.Get()) box->SetTrigger(true);
    ReleaseConnectors();
    _isDraggable = true;
}

void Product::ExitDragMode() {
    isBeingPlaced = false;
    SetHighlighColor(HighlightColor::BLUE);
    if (Platform::BoxCollider* box = boxCollider.Get()) box->SetTrigger(false);
    if (Platform::SceneObject* m = Model())
        m->SetLayer(_isPlacementAllowed ? Velto::Layers::Surface : Velto::Layers::Product);
    OccupyConnectors();
    _isDraggable = false;
}

void Product::Scale(const Vector3& size) {
    const Vector3 box = GetBoxSize();
    auto ratio = [](float want, float have) { return have > 1e-6f ? want / have : 1.0f; };
    const Vector3 scale(ratio(size.x, box.x), ratio(size.y, box.y), ratio(size.z, box.z));
    GetTransform().SetLocalScale(scale);
    if (auto mat = ModelMaterial()) {
        mat->SetTextureScale("_MainTex", Platform::Vector2(scale.x, scale.y));
        mat->SetTextureOffset("_MainTex", Platform::Vector2(0.0f, std::ceil(scale.y) - scale.y));
    }
}

void Product::ScaleTowardsX(float xMm) {
    Platform::Transform& t = GetTransform();
    Vector3 scale = t.LocalScale();
    if (_data && _data->Category == "Countertop") scale = Vector3(xMm / 1000.0f, 1.0f, 0.5922f);
    else scale.x = xMm / 1000.0f;
    t.SetLocalScale(scale);
    SetSavedScale(scale);
    GetFrontCenterLocation();
}

void Product::ScaleTowardsY(float yMm) {
    Platform::Transform& t = GetTransform();
    Vector3 scale = t.LocalScale();
    scale.y = yMm / 1000.0f;
    t.SetLocalScale(scale);
    SetSavedScale(scale);
    GetFrontCenterLocation();
}

void Product::ScaleTowardsXY(float xMm, float yMm) {
    Scale(Vector3(xMm / 1000.0f, yMm / 1000.0f, GetBoxSize().z));
    SetSavedScale(GetTransform().LocalScale());
    GetFrontCenterLocation();
}

void Product::OnModelContact(Platform::Collider& other, bool begins) {
    if (other.Object().Layer() != Velto::Layers::Product) return;
    Platform::Transform* t = &other.Object().GetTransform();
    auto same = [t](const Platform::Ref<Platform::Transform>& r) { return r.Is(t); };
    currentCollisions.erase(std::remove_if(currentCollisions.begin(), currentCollisions.end(), same),
                            currentCollisions.end());
    if (begins) currentCollisions.emplace_back(t, other.Object().Token());
}

void Product::Update() {
    if (!isBeingPlaced) return;
    inCollision = std::any_of(currentCollisions.begin(), currentCollisions.end(),
                              [](const Platform::Ref<Platform::Transform>& r) { return r.Get() != nullptr; });
}

}  // namespace Velto
