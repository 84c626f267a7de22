#pragma once
// One product placed in the room: a scene object that owns a private copy of its catalogue record
// (with variation groups of its own), the model built from the record's shared meshes and
// textures, its connectors, the sub-products that its sub-product variation groups mount, a
// cut-out box for sub-products tagged "cutout", an outline highlight and the save record that
// goes back into the design.
//
//   auto& p = object.AddComponent<Velto::Product>();
//   p.Initialise(record, material, saveData, false);   // model, flags, connectors, listeners
//   p.InitialiseProductVariations(true, [] { ... });    // textures and sub-products, async
//   p.Appear(true, true);                               // grows in to SavedScale
//
// Ownership: the ProductController creates and destroys main products; a product creates and
// destroys its own sub-products (children of its object, never listening to events). The
// model's mesh is the catalogue's (several meshes are combined once per record and shared by
// every product of that record); the material is the product's own instance, so that its
// textures can change without touching other products.
//
// Asynchronous answers (catalogue records of sub-products, variation textures) check that the
// product still exists before they touch it. Main thread only.
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "data/Configuration.h"
#include "data/Product.h"
#include "data/ProductUniqueID.h"
#include "data/Variation.h"
#include "input/Interactable.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "platform/render/Tween.h"

namespace Platform {
class BoxCollider;
class Camera;
class Collider;
class Material;
class MeshCollider;
class MeshRenderer;
class Outline;
class Texture;
}  // namespace Platform

namespace Velto {

class CutThrough;
class ProductConnector;
class SurfaceConnector;

class Product : public Platform::Component,
                public ArvoTools::Input::IInteractable,
                public ArvoTools::Input::ITappable,
                public ArvoTools::Input::IDraggable,
                public ArvoTools::Input::ILongPressable {
public:
    using ProductDataT = Velto::Data::ProductData;
    using VariationGroupPtr = std::shared_ptr<Velto::Data::VariationGroup>;
    using VariationPtr = std::shared_ptr<Velto::Data::VariationData>;
    using Callback = std::function<void()>;

    enum class HighlightColor { RED = 0, GREEN = 1, BLUE = 2 };
    // Outline colours by HighlightColor.
    static constexpr std::array<Platform::Color, 3> kHighlightColors{
        Platform::Color{0.90f, 0.20f, 0.18f, 1.0f}, Platform::Color{0.25f, 0.80f, 0.30f, 1.0f},
        Platform::Color{0.16f, 0.45f, 0.95f, 1.0f}};

    struct SubProductData {
        VariationPtr VariationData;
        // The sub-product's own Product.
        Platform::Ref<Velto::Product> Product;
    };

    // Saved poses are outside input: a component beyond this (metres) is refused.
    static constexpr float kMaxCoordinate = 1000.0f;
    // Scales beyond this are refused as well.
    static constexpr float kMaxScale = 100.0f;

    // Where a material variation's texture comes from; the default asks the central manager.
    // The answer may come later or never (the variation routine then moves on after
    // kTextureWaitSeconds). Tests install their own.
    using TextureCompletion = std::function<void(std::shared_ptr<Platform::Texture>)>;
    using TextureSource = std::function<void(const std::string& groupId, const std::string& variationName,
                                             TextureCompletion done)>;
    static void SetTextureSource(TextureSource source);
    static constexpr double kTextureWaitSeconds = 10.0;

    Product() = default;
    ~Product() override;

    // --- Set-up ---
    void Initialise(const ProductDataT& data, const std::shared_ptr<Platform::Material>& material,
                    const std::optional<Velto::Data::ProductSaveData>& saveData, bool immediateFaceCheck);
    void CreateModel(const ProductDataT& data, const std::shared_ptr<Platform::Material>& material);
    // The model's material as CreateModel makes it: a copy of `material` (or a plain one) with the
    // record's textures, keywords and material properties.
    static std::shared_ptr<Platform::Material> ModelMaterialFor(const ProductDataT& data,
                                                                const std::shared_ptr<Platform::Material>& material);
    // Listens to the two variation events only (empty products).
    void AddNullProductListereners();

    // --- Record and flags ---
    // The private copy of the record; null before Initialise or SetBoxSize.
    ProductDataT* Data() const { return _data.get(); }
    bool IsSubProduct() const { return _data && _data->SubType == Velto::Data::ProductSubType::sub; }
    bool IsHanging() const { return _isHanging; }
    bool IsScalable() const { return _isScalable; }
    bool IsScalableX() const { return _isScalableX; }
    bool IsStructural() const { return _isStructural; }
    bool IsPlacementAllowed() const { return _isPlacementAllowed; }
    bool IsGrouped() const { return _isGrouped; }
    bool IsScalableProduct() const { return _isScalable || _isScalableX; }
    // Sets the behaviour flags from a tag text by the product rules.
    void SetBehaviourFlags(const std::string& tags);

    bool CheckIsFacingCamera() const { return _checkIsFacingCamera; }
    void SetCheckIsFacingCamera(bool value);
    bool IsFacingCamera() const { return _isFacingCamera; }

    float ExtraPrice() const { return _extraPrice; }
    void SetExtraPrice(float price) { _extraPrice = price; }
    float GetPrice() const { return _extraPrice; }
    bool IsPlaced() const { return _isPlaced; }
    void SetIsPlaced(bool placed) { _isPlaced = placed; }
    const std::vector<Velto::Data::ProductOptionsData::ProductOption>& Replacements() const { return _replacements; }

    // Target scale of Appear; each component is raised to at least 0.01.
    Platform::Vector3 SavedScale() const { return _savedScale; }
    void SetSavedScale(const Platform::Vector3& scale);
    Platform::Vector3 GetScale() const { return _savedScale; }

    // --- Interaction (IInteractable and friends) ---
    bool IsInteractable() const override { return _isInteractable; }
    void SetIsInteractable(bool value) override { _isInteractable = value; }
    bool IsTappable() const override { return _isTappable; }
    void SetIsTappable(bool value) override { _isTappable = value; }
    bool IsDraggable() const override { return _isDraggable; }
    void SetIsDraggable(bool value) override { _isDraggable = value; }
    bool IsLongPressable() const override { return _isLongPressable; }
    void SetIsLongPressable(bool value) override { _isLongPressable = value; }
    void Tapped(ArvoTools::Input::TappedEventArgs& p_args) override;
    void LongPressed(ArvoTools::Input::LongPressEventArgs& p_args) override;
    void DragStarted(ArvoTools::Input::DragStartedEventArgs& p_args) override;
    void Dragged(ArvoTools::Input::DraggedEventArgs& p_args) override;
    void DragCompleted(ArvoTools::Input::DragCompletedEventArgs& p_args) override;

    // --- Box geometry (the model's box collider, product-local) ---
    void CalculateOffset();
    Platform::Vector3 PlaceOffset() const { return placeOffset; }
    Platform::Transform* GetFrontCenterLocation();
    Platform::Transform* FrontCenterCachedTF() const { return _frontCenterCachedTF.Get(); }
    Platform::Vector3 GetBoxSize() const;
    void SetBoxSize(const Platform::Vector3& size);
    Platform::Vector3 GetPivot() const;

    // --- Appearance ---
    void Appear(bool animate, bool initCutout);
    bool IsAppearing() const { return appearing_; }

    // --- Variations ---
    // Raises VariationChangedEvent for the group, the variation's name and the caller.
    static void ChangeVariation(const Velto::Data::VariationGroup& group, const Velto::Data::VariationData& variation,
                                const ProductUniqueID& calledBy);
    void OnVariationChange(VariationChangedEvent& e);
    void OnVariationEnabledChanged(VariationEnabledChangedEvent& e);
    void ChangeVariation(bool spawning, const VariationGroupPtr& group);
    void InitialiseProductVariations(bool spawning, Callback callback = {});
    void ChangeTexture(const VariationGroupPtr& group, bool animate, Callback callback = {});
    void CreateSubProducts(const VariationGroupPtr& group, bool animate, bool spawning, Callback callback = {});
    void DestroySubProducts(const VariationGroupPtr& group);
    const std::vector<SubProductData>& SubProducts() const { return subProducts; }
    // Sub-products still alive, in order.
    std::vector<Product*> LiveSubProducts() const;

    // --- Cut-out ---
    void InitialiseCutout();
    void UpdateCutout();
    Platform::SceneObject* CutoutCube() const { return cube.Get(); }

    void ShowVariations();
    void HideVariations();

    // --- Highlight ---
    void Select();
    void Deselect();
    void SetHighlight(bool on);
    void SetHighlighColor(HighlightColor color);
    Platform::Outline* GetOutline() const { return outline.Get(); }

    // --- Save record ---
    // Refreshes the product's own record in place and returns it (the same record each time).
    Velto::Data::ProductSaveData& GetSaveData();
    const Velto::Data::ProductSaveData& SavedData() const { return _saveData; }
    void SetSaveData(const Velto::Data::ProductSaveData& saveData) { _saveData = saveData; }
    bool HasSaveRecord() const { return hasSaveRecord_; }
    ProductUniqueID GetUniqueID() const;

    void SetTenantOptionsAvailable(bool available) { tenantOptionsAvailable = available; }
    bool TenantOptionsAvailable() const { return tenantOptionsAvailable; }

    // Asks the product controller to remove this product, recording the change.
    void DestroySelf();

    // --- Connectors ---
    const std::vector<ProductConnector*>& Connectors() const { return m_connectors; }
    const std::vector<Platform::Ref<Platform::Transform>>& MechanicalSubConnectors() const {
        return mechanicalSubConnectors;
    }
    bool HasOnlyFloorConnectors() const { return hasOnlyFloorConnectors; }
    void CreateConnections(const ProductDataT& data);
    // The "mech point" children of a mechanical connector's object; allGrounded when every
    // point faces down (world up y <= -0.95).
    void CreateMechanicalPoints(const Velto::Data::ConnectorData& data, Platform::Transform& root, bool& allGrounded);
    std::vector<SurfaceConnector*> GetInRangeConnections() const;
    bool CheckConnections() const;
    void OccupyConnectors();
    void ReleaseConnectors();

    // --- Placement (ProductPlacement.cpp) ---
    // Puts the product down when its pose is valid, else sends it back to the last valid pose
    // (a new product's is the origin); either way it leaves drag mode and PlacementEnded fires.
    void Place(bool recordChange);
    bool CanPlaceProduct(bool debug) const;
    bool AreMechanicalConnectionsValid(float validPercent, bool debug) const;
    void EnterDragMode();
    void ExitDragMode();
    bool IsBeingPlaced() const { return isBeingPlaced; }
    // Moves the product to a drag point (metres, world): floor products stay at y = 0, the back
    // goes to the point, then snapping to neighbours and the wall limits; the outline turns
    // green or red with the validity of the new pose.
    void PreviewPosition(const Platform::Vector3& p);
    // Shifts along the product's right (metres) that snapping and the walls ask for.
    float SnapToProductX(const Platform::Vector3& pos);
    float SnapToProductY(const Platform::Vector3& pos);
    bool DoubleSnap(const Platform::Vector3& pos, float& range);
    Platform::Vector3 KeepInsideWalls(const Platform::Vector3& pos);
    // Turns the product's back to a surface with this normal (horizontal part only).
    void SetRotation(const Platform::Vector3& normal);
    bool IsAgainstWall() const;
    // Hides the product (renderer, colliders, sub-products) while its back faces the camera.
    bool IsProductFacingCamera();
    bool IsProductFacingCamera(const Platform::Camera* camera, float minDot, bool screenshot);
    // The products the last snap aligned to (either may be none) and whether the walls moved it.
    const std::array<Platform::Ref<Platform::Transform>, 2>& SnappingProducts() const { return snappingProducts; }
    bool IsWallSnapping() const { return isWallSnapping; }
    // Half sizes (metres, product-local): of the local scale for a scalable product, of the box
    // collider otherwise.
    float GetProductWidthExtent() const;
    float GetProductDepthExtent() const;
    float GetProductHeightExtend() const;
    // The last valid pose (world); a saved product starts at its saved pose.
    void SetLastPlacedPose(const Platform::Vector3& position, const Platform::Quaternion& rotation);
    Platform::Vector3 LastPlacedPosition() const { return lastPlacedPosition; }
    Platform::Quaternion LastPlacedRotation() const { return lastPlacedRotation; }
    Platform::Vector3 PlacedPosition() const { return placedPos; }
    Platform::Vector3 PlacedForward() const { return placedFwd; }
    // Metres: local scale = size / box size, main texture tiling follows. False (nothing
    // changed) for a size that is not finite and positive or a scale beyond kMaxScale.
    bool Scale(const Platform::Vector3& size);
    // Millimetres; SavedScale follows the new local scale, then the product is fitted into the
    // room. False, with a log line and the size unchanged, for a value that is not finite and
    // positive or that would give a scale beyond kMaxScale.
    bool ScaleTowardsX(float xMm);
    bool ScaleTowardsY(float yMm);
    bool ScaleTowardsXY(float xMm, float yMm);
    // Shrinks a scaled product to the free width and height around its placed position.
    void FitRoomAfterScaling();
    Platform::Vector3 GetScaleInMM() const { return _savedScale * 1000.0f; }

    // Fired at the end of Place: true when the product was put down at its new pose, false when
    // it was sent back.
    Platform::Signal<bool> PlacementEnded;
    // While dragged, whenever the validity of the pose (the outline's green or red) changes.
    Platform::Signal<bool> PlacementValidityChanged;

    // What higher floors install to react to taps (empty: nothing).
    struct PlacementHooks {
        // A planner's tap in single selection on a product that is not the selected one.
        static inline std::function<void(Product&)> showProductMenu;
        // A resident's tap on a product that offers choices.
        static inline std::function<void(Product&)> openTenantOptions;
    };

    // --- Model parts ---
    Platform::SceneObject* Model() const { return model_.Get(); }
    Platform::MeshRenderer* Renderer() const { return meshRenderer.Get(); }
    Platform::BoxCollider* BoxColliderOf() const { return boxCollider.Get(); }
    Platform::MeshCollider* MeshColliderOf() const { return meshCollider.Get(); }
    std::shared_ptr<Platform::Material> ModelMaterial() const;

    bool IsBeingDestroyed() const { return isDestroyed || IsDestroyed(); }

    // Contacts of the model's colliders (ChildCollider passes them on): other products' colliders
    // on the Product layer count as collisions while the product is being placed.
    void OnModelContact(Platform::Collider& other, bool begins);
    bool InCollision() const { return inCollision; }
    void Update() override;

    void OnDestroy() override;

private:
    struct Listening {
        bool main = false;  // the six events of a main product
        bool variationsOnly = false;
        bool dragStart = false;
    };
    void StartListening();
    void StopListening();
    void OnDragStartedAnywhere(ArvoTools::Input::DragStartedEventArgs& e);
    void OnEnterVariationMenu(EnterVariationMenuEvent& e);
    void OnExitVariationMenu(ExitVariationMenuEvent& e);
    void OnScreenshot(ScreenshotEvent& e);
    void RunVariationStep(uint64_t run, size_t index, bool spawning, std::shared_ptr<Callback> done);
    void AppearStep(int step, float baseX, bool initCutout, std::shared_ptr<Platform::LifeToken> token);
    void FillCutoutTargets(Product& cutSub, CutThrough& cut);
    void ApplySavedProfiles(const VariationGroupPtr& group);
    std::weak_ptr<Platform::LifeToken> Life() const { return Token(); }

    std::unique_ptr<ProductDataT> _data;
    std::vector<ProductConnector*> m_connectors;
    std::vector<Platform::Ref<Platform::Transform>> mechanicalSubConnectors;
    bool hasOnlyFloorConnectors = true;
    Platform::Ref<Platform::Outline> outline;
    Platform::Ref<Platform::BoxCollider> boxCollider;
    Platform::Ref<Platform::MeshCollider> meshCollider;
    Platform::Ref<Platform::MeshRenderer> meshRenderer;
    Platform::Ref<Platform::SceneObject> model_;
    Platform::Vector3 placeOffset{0.0f};

    bool _isTappable = false, _isDraggable = false, _isLongPressable = false, _isInteractable = false;
    bool _isHanging = false, _isScalable = false, _isScalableX = false, _isStructural = false;
    bool _isPlacementAllowed = false, _isGrouped = false;
    bool _checkIsFacingCamera = true, _isFacingCamera = true;

    std::vector<SubProductData> subProducts;
    Platform::Vector3 _savedScale{1.0f};
    bool isDestroyed = false;
    uint64_t varInitRun_ = 0;  // the running variation initialisation; a new run stops the old
    Platform::Ref<Platform::Transform> _frontCenterCachedTF;
    bool tenantOptionsAvailable = false;
    float _extraPrice = 0.0f;
    bool _isPlaced = false;
    Velto::Data::ProductSaveData _saveData;
    bool hasSaveRecord_ = false;
    std::vector<Velto::Data::ProductOptionsData::ProductOption> _replacements;
    Platform::Ref<Platform::SceneObject> cube;
    bool takingScreenshots = false;

    // Placement state.
    bool isBeingPlaced = false;
    Platform::Vector3 lastPlacedPosition{0.0f};
    Platform::Quaternion lastPlacedRotation{1, 0, 0, 0};
    Platform::Vector3 placedPos{0.0f};
    Platform::Vector3 placedFwd{0.0f, 0.0f, 1.0f};
    bool inCollision = false;
    std::vector<Platform::Ref<Platform::Transform>> currentCollisions;
    std::array<Platform::Ref<Platform::Transform>, 2> snappingProducts;
    bool isWallSnapping = false;
    std::optional<Platform::Vector3> prevInput;
    bool dragging_ = false;           // between DragStarted and the drag's end
    bool dragFromHandler_ = false;    // that drag is the input handler's (its cancel is seen)
    bool fitting_ = false;            // FitRoomAfterScaling is running (its rescale fits no more)
    std::optional<bool> shownValidity_;
    void UpdateCollisionState();
    void RefreshCollisions();
    // Products with a box, for the overlap test of a dragged product (ProductPlacement.cpp).
    void JoinBoxRegistry();
    void LeaveBoxRegistry();
    bool inBoxRegistry_ = false;
    // IsAgainstWall's last answer, for the pose it was found in; asked again at least every
    // kAgainstWallFrames frames (a room that is rebuilt moves its walls).
    bool TestAgainstWall() const;
    static constexpr uint64_t kAgainstWallFrames = 30;
    mutable bool againstWall_ = false;
    mutable Platform::Vector3 againstWallPosition_{NAN};
    mutable Platform::Quaternion againstWallRotation_{1, 0, 0, 0};
    mutable Platform::Vector3 againstWallScale_{1.0f};
    mutable uint64_t againstWallFrame_ = 0;
    Platform::Vector3 refreshedPosition_{NAN};
    Platform::Quaternion refreshedRotation_{1, 0, 0, 0};
    Platform::Vector3 refreshedScale_{1.0f};
    void SetModelVisible(bool visible);

    // The record's picture, kept while the product is in the room: the catalogue lets go of a
    // record's files once they are handed out and gets them back while someone holds them.
    std::shared_ptr<Platform::Texture> picture_;
    bool appearing_ = false;
    Platform::Quaternion appearRotation_{1, 0, 0, 0};  // the local rotation an appearance ends on
    std::shared_ptr<Platform::LifeToken> appearToken_;
    Listening listening_;
};

// The flags a behaviour-tag text sets (Product::SetBehaviourFlags applies them).
struct BehaviourFlags {
    bool hanging = false, scalable = false, scalableX = false, placementAllowed = false, structural = false;
    static BehaviourFlags FromTags(const std::string& tags);
    // Whether a sub-product with these tags cuts its box out of its parent.
    static bool IsCutout(const std::string& tags);
};

}  // namespace Velto
