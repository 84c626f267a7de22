/*
 * Turns a catalogue record into a live object in the room and keeps it in step with the choices
 * made for it. Initialise copies the record's choice groups and builds a child object with mesh,
 * material and colliders; InitialiseProductVariations then works through the groups in turn,
 * fetching textures and mounting sub-products, which are products themselves. Later choices arrive
 * as global events that a listening product tests against its own groups. Catalogue and texture
 * answers may come late, so their callbacks hold references that can go empty and check the
 * product first. GetSaveData writes the present state back into the save record.
 */
#include "products/Product.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "catalogue/ProductCatalogue.h"
#include "core/ChangeManager.h"
#include "core/GlobalEventsManager.h"
#include "input/OrbitAndZoomCamera.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "products/Connector.h"
#include "products/ProductController.h"
#include "products/ProductParts.h"
#include "room/CutThrough.h"
#include "session/CentralManager.h"

namespace Velto {

using Platform::Quaternion;
using Platform::Vector3;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
namespace VD = Velto::Data;

namespace {

// The source is empty until SetTextureSource fills it; ChangeTexture then falls back to
// DefaultTextureSource. Being a function-local static, it is constructed on first use.
Product::TextureSource& TextureSourceSlot() {
    static Product::TextureSource source;
    return source;
}

void DefaultTextureSource(const std::string& groupId, const std::string& variationName,
                          Product::TextureCompletion done) {
    CentralManager* manager = CentralManager::Instance();
    if (!manager || !manager->HasUser()) {
        Platform::Log::Warning("[Product.ChangeTexture] no session to fetch the texture of " + variationName);
        // Answering with null, rather than staying silent, lets ChangeTexture finish at once
        // instead of waiting for its timeout.
        done(nullptr);
        return;
    }
    manager->GetVariationTexture(groupId, variationName, std::move(done));
}

// One combined mesh per record geometry, shared by every product of that record. A geometry
// whose meshes changed (a new revision, another list) gets a new combination.
struct CombinedEntry {
    // Weak, so that the cache does not keep a geometry alive; an expired one marks the entry for
    // removal.
    std::weak_ptr<const VD::ProductGeometry> geometry;
    // The mesh pointers with their revisions at the time of combining. A difference in either, or
    // in their order, makes the combination stale.
    std::vector<std::pair<const Platform::Mesh*, uint64_t>> sources;
    std::shared_ptr<Platform::Mesh> combined;
};

std::map<const VD::ProductGeometry*, CombinedEntry>& CombinedCache() {
    static std::map<const VD::ProductGeometry*, CombinedEntry> cache;
    return cache;
}

// Returns null for a geometry without meshes. A single mesh, or the first one when firstOnly is
// set, is shared as it is, without a copy or a cache entry.
std::shared_ptr<Platform::Mesh> SharedModelMesh(const std::shared_ptr<VD::ProductGeometry>& geometry, bool firstOnly) {
    if (!geometry || !geometry->Mesh || geometry->Mesh->empty()) return nullptr;
    const auto& meshes = *geometry->Mesh;
    if (firstOnly || meshes.size() == 1) return meshes.front();

    std::vector<std::pair<const Platform::Mesh*, uint64_t>> sources;
    for (const auto& m : meshes) sources.emplace_back(m.get(), m ? m->GetRevision() : 0);
    auto& cache = CombinedCache();
    // Expired entries go before the lookup. The key is a bare address, and a new geometry could be
    // allocated where a dead one was and find the wrong mesh.
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.geometry.expired()) it = cache.erase(it);
        else ++it;
    }
    auto found = cache.find(geometry.get());
    if (found != cache.end() && found->second.sources == sources) return found->second.combined;

    std::vector<Platform::CombineInstance> pieces;
    // The identity matrix leaves each piece where its own vertices put it. Null meshes are skipped
    // here but stay in sources with revision 0, so the comparison still sees them.
    for (const auto& m : meshes)
        if (m) pieces.push_back({m, 0, Platform::Matrix4(1.0f)});
    auto combined = std::make_shared<Platform::Mesh>(meshes.front() ? meshes.front()->GetName() : "model");
    combined->CombineMeshes(pieces, true);
    // Replaces a stale combination. Products that already hold the old mesh keep it through their
    // own pointer.
    cache[geometry.get()] = CombinedEntry{geometry, std::move(sources), combined};
    return combined;
}

std::string Lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void SetLayerRecursively(Platform::Transform& t, int layer) {
    t.Object().SetLayer(layer);
    for (Platform::Transform* child : t.Children()) SetLayerRecursively(*child, layer);
}

Platform::MeshRenderer* FirstRendererIn(Platform::Transform& t) {
    return t.Object().GetComponentInChildren<Platform::MeshRenderer>(true);
}

// The text a material or sub-product choice is saved under.
std::string SavedVariationID(const VD::VariationGroup& group, const VD::VariationData& variation) {
    return group.Type == VD::VariationType::subProduct ? variation.SubProductID : variation.Name;
}

}  // namespace

// ---- Behaviour tags ----

BehaviourFlags BehaviourFlags::FromTags(const std::string& tags) {
    BehaviourFlags f;
    auto has = [&tags](const char* tag) { return tags.find(tag) != std::string::npos; };
    f.hanging = has("hanging");
    // The tags are searched as substrings and "scalable" is contained in "scalableX", so the
    // second test keeps a product that scales in x alone from counting as fully scalable.
    f.scalable = has("scalable") && !has("scalableX");
    f.scalableX = tags == "scalableX";
    f.placementAllowed = has("placementAllowed");
    f.structural = has("structural");
    return f;
}

// Ignores case, unlike FromTags: "CutOut" and "cutout" both match.
bool BehaviourFlags::IsCutout(const std::string& tags) { return Lower(tags).find("cutout") != std::string::npos; }

void Product::SetBehaviourFlags(const std::string& tags) {
    const BehaviourFlags f = BehaviourFlags::FromTags(tags);
    _isHanging = f.hanging;
    _isScalable = f.scalable;
    _isScalableX = f.scalableX;
    _isPlacementAllowed = f.placementAllowed;
    _isStructural = f.structural;
}

// ---- Set-up ----

void Product::SetTextureSource(TextureSource source) { TextureSourceSlot() = std::move(source); }

// The event manager and the box registry were given this object, so it must leave both before its
// memory goes. StopListening does nothing if OnDestroy has already run it.
Product::~Product() {
    StopListening();
    LeaveBoxRegistry();
}

// The order matters: the groups are copied before the model is made from _data, and the model's
// box must exist before CalculateOffset reads it. A save record is stored here but its choices are
// not applied yet; that happens when the variations are initialised.
void Product::Initialise(const ProductDataT& data, const std::shared_ptr<Platform::Material>& material,
                         const std::optional<VD::ProductSaveData>& saveData, bool immediateFaceCheck) {
    SetCheckIsFacingCamera(immediateFaceCheck);
    if (saveData) {
        _saveData = *saveData;
        hasSaveRecord_ = true;
    }

    // The clone shares geometry and has no groups; each group is the product's own, over the
    // record's lists of choices, so the current choice and profile are this product's.
    if (data.HasPicture()) picture_ = const_cast<ProductDataT&>(data).Picture();
    _data = std::make_unique<ProductDataT>(const_cast<ProductDataT&>(data).Clone());
    std::vector<VariationGroupPtr> groups;
    for (const auto& source : data.VariationGroups()) {
        if (!source) continue;
        auto group = std::make_shared<VD::VariationGroup>();
        group->ID = source->ID;
        group->IsLocal = source->IsLocal;
        group->IsOptional = source->IsOptional;
        // Set on the copy, so a later choice for this product leaves the record's group as it was.
        group->SetCurrentVariation(source->CurrentVariation());
        group->Locations = source->Locations;
        group->Name = source->Name;
        group->ProfileGroupName = source->ProfileGroupName;
        group->Profiles = source->Profiles;
        group->Type = source->Type;
        // The list is copied but its pointers still lead to the record's variation objects. This
        // lets choices be compared by pointer, and a flag changed on one is seen by other products
        // of the record.
        group->Variations = source->Variations;
        groups.push_back(std::move(group));
    }
    _data->VariationGroups() = std::move(groups);

    CreateModel(*_data, material);
    SetBehaviourFlags(_data->BehaviorTags);
    // A sub-product ends here: it gets no connectors, placement offset or event listeners, and
    // takes its orders from the product that mounts it.
    if (IsSubProduct()) return;

    CreateConnections(*_data);
    CalculateOffset();
    _isTappable = true;
    _isDraggable = false;
    _isLongPressable = true;
    _isInteractable = true;
    StartListening();
}

// Builds the material for a record without needing a product, which is how DesignPrefetch can
// prepare materials in advance. A given material is cloned, so the caller's stays unchanged;
// without one a new material is created.
std::shared_ptr<Platform::Material> Product::ModelMaterialFor(const ProductDataT& data,
                                                             const std::shared_ptr<Platform::Material>& material) {
    auto mat = material ? material->Clone() : Platform::Material::Create();
    const auto& geometry = data.Geometry;
    if (geometry) {
        if (geometry->Texture) mat->SetTexture("_MainTex", geometry->Texture);
        if (geometry->SpecularTexture()) mat->SetTexture("_SpecTex", geometry->SpecularTexture());
        if (geometry->GlossTexture()) mat->SetTexture("_GlossTex", geometry->GlossTexture());
    }
    mat->EnableKeyword("ECHO_MC_SPEC_ON");
    mat->EnableKeyword("ECHO_MC_REFLECT_ON");
    // The record's own properties replace the defaults. The specular keyword enabled above is
    // switched off again when highlights are disabled; reflection is steered by its float, with
    // the keyword left on.
    if (const auto& props = data.MaterialPropertyData) {
        mat->DisableKeyword("ECHO_MC_CULLER_ON");
        mat->SetFloat("_Glossiness", props->_SmoothnessStrength);
        mat->SetFloat("_Metallic", props->_ReflectionStrength);
        mat->SetFloat("_SpecularHighlights", props->_SpecularHighlights ? 1.0f : 0.0f);
        mat->SetFloat("_GlossyReflections", props->_GlossyReflections ? 1.0f : 0.0f);
        if (!props->_SpecularHighlights) mat->DisableKeyword("ECHO_MC_SPEC_ON");
        mat->EnableKeyword("ECHO_MC_REFLECT_ON");
    } else {
        // Without properties all four values are 1, so both effects are at full value.
        for (const char* name : {"_Glossiness", "_Metallic", "_SpecularHighlights", "_GlossyReflections"})
            mat->SetFloat(name, 1.0f);
    }
    return mat;
}

// Puts what is drawn and touched on a child object, so the product's own transform can be moved
// and scaled while the child stays at the identity pose. Main products also get an outline, a box
// and a mesh collider; sub-products get none of these.
void Product::CreateModel(const ProductDataT& data, const std::shared_ptr<Platform::Material>& material) {
    Platform::Engine& engine = Object().GetEngine();
    Platform::SceneObject& model = engine.CreateObject("Model (" + Object().Name() + ")", &GetTransform());
    model.GetTransform().SetLocalPosition(Vector3(0.0f));
    model.GetTransform().SetLocalRotation(Platform::IdentityRotation());
    model.GetTransform().SetLocalScale(Vector3(1.0f));
    model.SetLayer(Object().Layer());
    model_ = model.MakeRef();
    // Input that lands on the model child is passed on to this product.
    model.AddComponent<ArvoTools::Input::InputRedirector>().SetTarget(this);

    const bool sub = data.SubType == VD::ProductSubType::sub;
    // A sub-product shows the first mesh of its geometry; a main product shows them all combined.
    auto mesh = SharedModelMesh(data.Geometry, sub);
    auto& filter = model.AddComponent<Platform::MeshFilter>();
    filter.mesh = mesh;

    auto mat = ModelMaterialFor(data, material);
    auto& renderer = model.AddComponent<Platform::MeshRenderer>();
    renderer.SetMaterial(mat);
    meshRenderer = renderer.MakeRef<Platform::MeshRenderer>();

    if (!sub) {
        auto& o = model.AddComponent<Platform::Outline>();
        o.color = kHighlightColors[static_cast<int>(HighlightColor::BLUE)];
        // Off until SetHighlight turns it on.
        o.SetEnabled(false);
        outline = o.MakeRef<Platform::Outline>();
        // The box fits the model as the engine fits a new box collider to its mesh.
        auto& box = model.AddComponent<Platform::BoxCollider>();
        // Without a mesh the new collider keeps its initial size and centre.
        if (mesh) {
            box.SetSize(mesh->GetBounds().Size());
            box.SetCenter(mesh->GetBounds().center);
        }
        boxCollider = box.MakeRef<Platform::BoxCollider>();
        // Joined after boxCollider is set, so the product enters the registry with its box in
        // place.
        JoinBoxRegistry();
        auto& meshCol = model.AddComponent<Platform::MeshCollider>();
        meshCol.SetMesh(mesh);
        meshCollider = meshCol.MakeRef<Platform::MeshCollider>();
        // Dishwashers draw late so that the cabinet around them is already drawn.
        if (data.Category == "Dishwasher") mat->SetFloat("_RenderQueue", 5000.0f);
    }
    model.AddComponent<ChildCollider>().SetParent(this);
}

// The smaller set of listeners, for variation events without menus, dragging or screenshots. The
// guard prevents a second registration of the same handlers, since StartListening adds these two
// as well.
void Product::AddNullProductListereners() {
    if (listening_.variationsOnly || listening_.main) return;
    GEM::AddListener<VariationChangedEvent>(this, &Product::OnVariationChange);
    GEM::AddListener<VariationEnabledChangedEvent>(this, &Product::OnVariationEnabledChanged);
    listening_.variationsOnly = true;
}

void Product::StartListening() {
    if (listening_.main) return;
    GEM::AddListener<VariationChangedEvent>(this, &Product::OnVariationChange);
    GEM::AddListener<VariationEnabledChangedEvent>(this, &Product::OnVariationEnabledChanged);
    GEM::AddInputListener<ArvoTools::Input::DragStartedEventArgs>(this, &Product::OnDragStartedAnywhere);
    GEM::AddListener<EnterVariationMenuEvent>(this, &Product::OnEnterVariationMenu);
    GEM::AddListener<ExitVariationMenuEvent>(this, &Product::OnExitVariationMenu);
    GEM::AddListener<ScreenshotEvent>(this, &Product::OnScreenshot);
    listening_.main = true;
    // Kept apart from main because the drag handler unregisters itself after its first use, while
    // the other listeners stay.
    listening_.dragStart = true;
}

// Removes what the flags say was registered. The two variation handlers belong to both sets, so
// either flag leads to their removal.
void Product::StopListening() {
    if (listening_.main || listening_.variationsOnly) {
        GEM::RemoveListener<VariationChangedEvent>(this, &Product::OnVariationChange);
        GEM::RemoveListener<VariationEnabledChangedEvent>(this, &Product::OnVariationEnabledChanged);
    }
    if (listening_.dragStart)
        GEM::RemoveInputListener<ArvoTools::Input::DragStartedEventArgs>(this, &Product::OnDragStartedAnywhere);
    if (listening_.main) {
        GEM::RemoveListener<EnterVariationMenuEvent>(this, &Product::OnEnterVariationMenu);
        GEM::RemoveListener<ExitVariationMenuEvent>(this, &Product::OnExitVariationMenu);
        GEM::RemoveListener<ScreenshotEvent>(this, &Product::OnScreenshot);
    }
    // Cleared flags make a second call harmless, as happens when OnDestroy is followed by the
    // destructor.
    listening_ = {};
}

void Product::OnDragStartedAnywhere(ArvoTools::Input::DragStartedEventArgs&) {
    ProductController* controller = ProductController::Instance();
    // Drags during spawning are ignored and the listener stays, so the first drag after spawning
    // still gets through.
    if (controller && controller->IsSpawningProducts()) return;
    SetCheckIsFacingCamera(true);
    // One drag is enough: the facing test is on from here, and the flag below tells StopListening
    // that this handler is gone.
    GEM::RemoveInputListener<ArvoTools::Input::DragStartedEventArgs>(this, &Product::OnDragStartedAnywhere);
    listening_.dragStart = false;
}

void Product::OnEnterVariationMenu(EnterVariationMenuEvent&) {
    _isInteractable = false;
    // Also switches the test off for the mounted sub-products, which have no listeners of their
    // own.
    SetCheckIsFacingCamera(false);
}

void Product::OnExitVariationMenu(ExitVariationMenuEvent&) {
    _isInteractable = true;
    SetCheckIsFacingCamera(true);
}

void Product::OnScreenshot(ScreenshotEvent& e) {
    takingScreenshots = e.takingScreenshots;
    // The pictures are taken from other sides than the main camera's: a product hidden because
    // its back faced the main camera shows in them (the per-frame facing test stops meanwhile).
    if (takingScreenshots && !_isFacingCamera) SetModelVisible(true);
}

void Product::SetCheckIsFacingCamera(bool value) {
    _checkIsFacingCamera = value;
    // Sub-products pass the value on to theirs, so the whole tree of mounted products agrees.
    for (Product* sub : LiveSubProducts()) sub->SetCheckIsFacingCamera(value);
}

void Product::SetSavedScale(const Vector3& scale) {
    // Each axis is held at 0.01 or more, so a zero or negative scale cannot be stored: (0, 1, -2)
    // becomes (0.01, 1, 0.01).
    _savedScale = Vector3(std::max(scale.x, 0.01f), std::max(scale.y, 0.01f), std::max(scale.z, 0.01f));
}

// ---- Box geometry ----

void Product::CalculateOffset() {
    const Vector3 size = GetBoxSize();
    const Vector3 center = boxCollider ? boxCollider->Center() : Vector3(0.0f);
    // Half the depth along z, less the box centre in x and z; y stays 0. A box 0.6 deep centred at
    // (0.1, 0.4, 0.05) gives (-0.1, 0, 0.25).
    placeOffset = Vector3(0.0f, 0.0f, size.z * 0.5f) - Vector3(center.x, 0.0f, center.z);
}

// The marker object is created on the first call with a box and reused after that. Its position is
// worked out again on each call, so call this again after the box has changed. Without a box or an
// earlier marker the result is null.
Platform::Transform* Product::GetFrontCenterLocation() {
    if (!boxCollider) return _frontCenterCachedTF.Get();
    if (!_frontCenterCachedTF) {
        Platform::SceneObject& front = Object().GetEngine().CreateObject("frontCenterLocation", &GetTransform());
        _frontCenterCachedTF = Platform::Ref<Platform::Transform>(&front.GetTransform(), front.Token());
    }
    const Vector3 size = GetBoxSize();
    // Half the height and half the depth: a box 0.9 high and 0.6 deep puts the marker at (0, 0.45,
    // 0.3).
    _frontCenterCachedTF->SetLocalPosition(Vector3(0.0f, size.y * 0.5f, size.z * 0.5f));
    return _frontCenterCachedTF.Get();
}

// Zero stands for no box; the width dialog relies on this to refuse a product without one.
Vector3 Product::GetBoxSize() const { return boxCollider ? boxCollider->Size() : Vector3(0.0f); }

// Sets up a place that holds no product: an empty record and a bare box, with no mesh, material or
// outline. Code that asks for the renderer or material afterwards must expect null.
void Product::SetBoxSize(const Vector3& size) {
    _data = std::make_unique<ProductDataT>(ProductDataT::CreateEmptyData());
    Platform::SceneObject& model = Object().GetEngine().CreateObject("Model Geen", &GetTransform());
    model.SetLayer(Object().Layer());
    model_ = model.MakeRef();
    auto& box = model.AddComponent<Platform::BoxCollider>();
    box.SetSize(size);
    boxCollider = box.MakeRef<Platform::BoxCollider>();
    // As in CreateModel, the box reference must be set before joining.
    JoinBoxRegistry();
    model.AddComponent<ArvoTools::Input::InputRedirector>().SetTarget(this);
    GetFrontCenterLocation();
}

// The centre of the rendered bounds in the world, less the collider's local centre. Without a
// renderer the first part counts as zero.
Vector3 Product::GetPivot() const {
    const Vector3 center = boxCollider ? boxCollider->Center() : Vector3(0.0f);
    if (!meshRenderer) return -center;
    return meshRenderer->WorldBounds().center - center;
}

std::shared_ptr<Platform::Material> Product::ModelMaterial() const {
    return meshRenderer ? meshRenderer->GetMaterial() : nullptr;
}

// ---- Appearance ----

void Product::Appear(bool animate, bool initCutout) {
    appearToken_ = std::make_shared<Platform::LifeToken>();  // stops a running appearance
    Platform::Transform& t = GetTransform();
    if (appearing_) t.SetLocalRotation(appearRotation_);  // a stopped swing ends upright
    // Without animation the final scale applies at once, and the cut-out can be built straight
    // away because the model already has its full size.
    if (!animate) {
        appearing_ = false;
        t.SetLocalScale(_savedScale);
        if (!IsSubProduct()) GetFrontCenterLocation();
        if (initCutout) InitialiseCutout();
        return;
    }
    appearing_ = true;
    // Saved before the tilt below, because it is the pose to end in. A restart, the last step and
    // GetSaveData all read it.
    appearRotation_ = t.LocalRotation();
    t.SetLocalScale(Vector3(0.0f));
    const Vector3 r = Control::EulerAnglesOf(t.LocalRotation());
    // Starts tipped back by 60 degrees about x and at zero scale; the swings bring it upright
    // while it grows.
    t.SetLocalRotation(Platform::EulerDegrees(r.x - 60.0f, r.y, r.z));
    AppearStep(0, r.x, initCutout, appearToken_);
}

void Product::AppearStep(int step, float baseX, bool initCutout, std::shared_ptr<Platform::LifeToken> token) {
    // A newer call to Appear has put another token in place, so a step still waiting from the
    // earlier run ends here and cannot disturb the new one.
    if (!token->alive || appearToken_ != token || IsBeingDestroyed()) return;
    Platform::Transform& t = GetTransform();
    const Vector3 s = _savedScale;
    // The end pose is set exactly rather than left to the tweens. The cut-out waits until now
    // because its cube is sized from world bounds, which are too small while the product grows.
    if (step == 3) {
        appearing_ = false;
        t.SetLocalScale(s);
        t.SetLocalRotation(appearRotation_);
        if (!IsSubProduct()) GetFrontCenterLocation();
        if (initCutout) InitialiseCutout();
        return;
    }
    // Rotation offsets about x (degrees), scale offsets and durations of the three swings.
    static constexpr float kAngle[3] = {15.0f, -8.0f, 0.0f};
    // With a saved scale of 1 the product grows to 1.15, drops to 0.95 and settles at 1.
    static constexpr float kScale[3] = {0.15f, -0.05f, 0.0f};
    // The three swings take 0.52 seconds together. The same value times the tweens and the wait
    // for the next step, so one swing ends as the next begins.
    static constexpr double kSeconds[3] = {0.26, 0.13, 0.13};
    // Only x is driven from baseX; y and z are read afresh so that each swing keeps the heading
    // the product has now.
    const Vector3 now = Control::EulerAnglesOf(t.LocalRotation());
    const float seconds = static_cast<float>(kSeconds[step]);
    Platform::Tween::RotateTo(t, Platform::EulerDegrees(baseX + kAngle[step], now.y, now.z), seconds);
    Platform::Tween::ScaleTo(t, s + Vector3(kScale[step]), seconds);
    auto self = MakeRef<Product>();
    // The callback holds the token weakly, so it does not itself keep a replaced appearance alive.
    std::weak_ptr<Platform::LifeToken> weak = token;
    Object().GetEngine().WaitSeconds(token, kSeconds[step], [self, step, baseX, initCutout, weak] {
        auto alive = weak.lock();
        if (Product* p = self.Get(); p && alive) p->AppearStep(step + 1, baseX, initCutout, alive);
    });
}

// ---- Variations ----

void Product::ChangeVariation(const VD::VariationGroup& group, const VD::VariationData& variation,
                              const ProductUniqueID& calledBy) {
    // Changes nothing here: listening products pick the event up in OnVariationChange and update
    // themselves. The event points to the caller's group, so the group must outlive the Raise.
    VariationChangedEvent e;
    e.VariationGroup = &group;
    e.VariationName = variation.Name;
    e.IdOfProductCalled = calledBy.ID;
    GEM::Raise(e);
}

// First brings the saved choices into line, then restores saved profiles, and last changes the
// product's own group. The saved lists are updated even when this product has no such group,
// because its replacement options may have one.
void Product::OnVariationChange(VariationChangedEvent& e) {
    if (!e.VariationGroup || !_data || IsBeingDestroyed()) return;
    const VD::VariationGroup& eventGroup = *e.VariationGroup;
    ProductController* controller = ProductController::Instance();

    // Saved choices of the options and of the product follow the group's current choice.
    // The choice being made: the event's variation in its group (its current one when the
    // name is none of its choices).
    VariationPtr eventCurrent;
    for (const auto& v : eventGroup.Variations)
        if (v && v->Name == e.VariationName) eventCurrent = v;
    if (!eventCurrent) eventCurrent = const_cast<VD::VariationGroup&>(eventGroup).CurrentVariation();
    // Matches by group name, and writes the name and id together so that the two cannot point to
    // different choices.
    auto follow = [&](std::vector<VD::VariationSaveData>& list) {
        if (!eventCurrent) return;
        for (auto& saved : list) {
            if (saved.VariationGroupName != eventGroup.Name) continue;
            saved.VariationName = eventCurrent->Name;
            saved.VariationID = SavedVariationID(eventGroup, *eventCurrent);
        }
    };
    // The options are fetched, changed and handed back below, so the controller holds the new
    // choices as well.
    if (controller) _replacements = controller->GetProductReplacements(*this);
    for (auto& option : _replacements) follow(option.Variations);
    follow(_saveData.SelectedVariations);
    if (controller) controller->SetProductReplacements(*this, _replacements);

    for (const auto& saved : _saveData.SelectedVariations) {
        if (!saved.VariationGroupID) continue;
        auto group = _data->GetVariationGroupByID(*saved.VariationGroupID);
        if (!group || group->Profiles.empty()) continue;
        // Cleared first: a saved name that matches no profile leaves none selected, and the
        // group's own locations then apply.
        group->SelectedProfile.reset();
        for (const auto& profile : group->Profiles)
            if (saved.SelectedProfileName && profile.Name == *saved.SelectedProfileName) group->SetProfile(profile);
    }

    VariationGroupPtr own = _data->GetVariationGroupByName(eventGroup.Name);
    if (eventGroup.IsLocal) {
        // A local choice concerns one product. Others with the same group are told apart by the id
        // in the event, which GetUniqueID builds from record id and position.
        if (e.IdOfProductCalled != GetUniqueID().ID || !own) return;
        if (own->TrySetCurrentVariation(e.VariationName)) ChangeVariation(false, own);
        return;
    }
    // A shared choice is taken over by each listening product that has a non-local group of this
    // name and accepts the variation.
    if (own && !own->IsLocal && own->TrySetCurrentVariation(e.VariationName)) ChangeVariation(false, own);
}

void Product::OnVariationEnabledChanged(VariationEnabledChangedEvent& e) {
    if (!_data) return;
    for (const auto& group : _data->VariationGroups()) {
        if (!group) continue;
        for (const auto& v : group->Variations) {
            if (v && v->Name == e.VariationName) {
                // The variation object is shared with the record, so the flag reaches its other
                // products too. The search stops at the first match by name.
                v->IsEnabled = e.IsEnabled;
                return;
            }
        }
    }
}

void Product::ChangeVariation(bool spawning, const VariationGroupPtr& group) {
    if (!group) return;
    if (group->Type == VD::VariationType::subProduct) {
        // The old mounts must go first, because CreateSubProducts adds to what is there and would
        // leave both choices standing.
        DestroySubProducts(group);
        auto self = MakeRef<Product>();
        CreateSubProducts(group, true, spawning, [self] {
            // Runs after the new sub-products are mounted, so that their renderers are among the
            // cut-out's targets.
            if (Product* p = self.Get(); p && !p->IsBeingDestroyed()) p->UpdateCutout();
        });
    } else {
        // The group type is not tested further: anything but a sub-product group is treated as a
        // texture change.
        ChangeTexture(group, true);
    }
}

void Product::InitialiseProductVariations(bool spawning, Callback callback) {
    // A new run makes earlier ones stale. Their pending steps stop in RunVariationStep, and the
    // callback of a replaced run is not called.
    const uint64_t run = ++varInitRun_;
    RunVariationStep(run, 0, spawning, std::make_shared<Callback>(std::move(callback)));
}

// Handles one group and continues from its callback, so groups are applied strictly in list order
// even though textures and records arrive later.
void Product::RunVariationStep(uint64_t run, size_t index, bool spawning, std::shared_ptr<Callback> done) {
    if (run != varInitRun_ || IsBeingDestroyed() || !_data) return;
    const auto& groups = _data->VariationGroups();
    // Groups that are empty or of another type have nothing to fetch and are passed over.
    while (index < groups.size() && (!groups[index] || (groups[index]->Type != VD::VariationType::material &&
                                                        groups[index]->Type != VD::VariationType::subProduct)))
        ++index;
    if (index >= groups.size()) {
        // Done at the end, when the sub-products that cut or are cut have been mounted or reported
        // as missing.
        InitialiseCutout();
        if (*done) (*done)();
        return;
    }
    // Each step reports once; the next one starts from that report.
    auto self = MakeRef<Product>();
    // Shared by the copies of the callback, so a second report cannot start the following group
    // twice.
    auto reported = std::make_shared<bool>(false);
    Callback next = [self, run, index, spawning, done, reported] {
        if (*reported) return;
        *reported = true;
        if (Product* p = self.Get()) p->RunVariationStep(run, index + 1, spawning, done);
    };
    const VariationGroupPtr group = groups[index];
    if (group->Type == VD::VariationType::material) ChangeTexture(group, false, next);
    else CreateSubProducts(group, false, spawning, next);
}

// Asks the texture source for the current choice and applies the answer to the model's material.
// The callback runs once, whether the texture comes, fails or is late, because the variation
// routine waits for it.
void Product::ChangeTexture(const VariationGroupPtr& group, bool animate, Callback callback) {
    auto current = group ? group->CurrentVariation() : nullptr;
    if (!current) {
        if (callback) callback();
        return;
    }
    auto self = MakeRef<Product>();
    auto answered = std::make_shared<bool>(false);
    auto shared = std::make_shared<Callback>(std::move(callback));
    // Moves the callback out before calling it. Timeout and answer share this function, and
    // whichever comes second finds nothing left to call.
    auto finish = [shared] {
        Callback c = std::move(*shared);
        *shared = nullptr;
        if (c) c();
    };
    // A texture that never arrives must not hold up the variation routine.
    Object().GetEngine().WaitSeconds(Token(), kTextureWaitSeconds, [answered, finish, name = current->Name] {
        // The timeout does not set answered, so a texture that comes after it is still applied; by
        // then the routine has simply moved on.
        if (*answered) return;
        Platform::Log::Warning("[Product.ChangeTexture] no texture for " + name + " in time; moving on");
        finish();
    });
    TextureSource source = TextureSourceSlot() ? TextureSourceSlot() : TextureSource(DefaultTextureSource);
    source(group->ID, current->Name, [self, answered, finish, animate](std::shared_ptr<Platform::Texture> texture) {
        if (*answered) return;
        *answered = true;
        Product* p = self.Get();
        // A null texture or a product that is gone changes nothing, but finish below still runs.
        if (p && !p->IsBeingDestroyed() && texture) {
            if (auto mat = p->ModelMaterial()) {
                if (animate) {
                    // The new texture goes in the second slot and is blended in over the old one.
                    // At the end it becomes the main texture and the blend returns to 0, leaving
                    // the second slot free for the next change.
                    mat->SetTexture("_MainTex2", texture);
                    Platform::Tween::MaterialFloatTo(mat, "_MainTexBlend", 1.0f, 1.0f, Platform::Ease::Linear,
                                                     [mat, texture] {
                                                         mat->SetTexture("_MainTex", texture);
                                                         mat->SetFloat("_MainTexBlend", 0.0f);
                                                     });
                } else {
                    mat->SetTexture("_MainTex", texture);
                }
            }
        }
        finish();
    });
}

// Selects the profile that the save names for this group. Without a save record the present
// selection stays; with an entry whose profile is not found, none is selected.
void Product::ApplySavedProfiles(const VariationGroupPtr& group) {
    if (!hasSaveRecord_ || group->Profiles.empty()) return;
    for (const auto& saved : _saveData.SelectedVariations) {
        if (saved.VariationGroupName != group->Name) continue;
        group->SelectedProfile.reset();
        for (const auto& profile : group->Profiles)
            if (saved.SelectedProfileName && profile.Name == *saved.SelectedProfileName) group->SetProfile(profile);
    }
}

// Mounts one sub-product at each location of the group's current choice, once the catalogue has
// delivered its record. Each way out calls the callback, including those that mount nothing, or
// the variation routine would stop at this group.
void Product::CreateSubProducts(const VariationGroupPtr& group, bool animate, bool spawning, Callback callback) {
    auto run = [&callback] {
        if (callback) callback();
    };
    if (!group) return run();
    auto current = group->CurrentVariation();
    // An optional group whose choice has been disabled stays empty.
    if (group->IsOptional && current && !current->IsEnabled) return run();
    // While spawning, the saved choice goes before the record's current one. A later change by the
    // user arrives with spawning false and is not overruled by the save.
    if (spawning && hasSaveRecord_) {
        for (const auto& saved : _saveData.SelectedVariations)
            if (saved.VariationGroupName == group->Name && saved.VariationName)
                group->TrySetCurrentVariation(*saved.VariationName);
        current = group->CurrentVariation();
    }
    if (!current || current->Name == VD::VariationData::GetNullVariation()->Name) return run();

    // Taken now, so the request and the message for a missing record name the same id.
    const std::string id = current->SubProductID;
    auto self = MakeRef<Product>();
    ProductCatalogue::Instance().FindProductByID(
        id, [self, group, current, id, animate, callback](bool ok, ProductCatalogue::ProductPtr record) {
            Product* p = self.Get();
            if (!p || p->IsBeingDestroyed()) {
                if (callback) callback();
                return;
            }
            // The group changed choice meanwhile (a later change owns the mounts now).
            if (group->CurrentVariation() != current) {
                if (callback) callback();
                return;
            }
            if (!ok || !record) {
                ProductController::ReportMissing("Kan subproduct met ID " + id + " niet vinden", id);
                if (callback) callback();
                return;
            }
            // Before the locations are chosen, since the selected profile decides which list is
            // used.
            p->ApplySavedProfiles(group);
            const std::vector<PosRot>& locations =
                (!group->Profiles.empty() && group->SelectedProfile) ? group->SelectedProfile->Locations
                                                                     : group->Locations;
            Platform::Engine& engine = p->Object().GetEngine();
            for (const PosRot& location : locations) {
                Platform::SceneObject& child = engine.CreateObject(current->Name, &p->GetTransform());
                child.SetLayer(p->Object().Layer());
                auto& sub = child.AddComponent<Product>();
                auto mat = Platform::Material::Create("echoLogin/KVLIT");
                mat->EnableKeyword("ECHO_MC_SPEC_ON");
                mat->EnableKeyword("ECHO_MC_REFLECT_ON");
                mat->SetFloat("_MyCullMode", 2.0f);
                // The sub-product gets no save data and does not test the camera side yet;
                // SetCheckIsFacingCamera on this product switches that on later.
                sub.Initialise(*record, mat, std::nullopt, false);
                child.GetTransform().SetLocalPosition(location.Position);
                // Repeated after Initialise so that the objects it added below the child are on
                // the product's layer as well.
                SetLayerRecursively(child.GetTransform(), p->Object().Layer());

                Vector3 scale(1.0f);
                if (sub.IsScalable()) {
                    const Vector3 box = p->GetBoxSize();
                    const float a = location.Rotation.y;
                    // Turned to within 10 degrees of 90 or 270 about y, the sub-product's own z
                    // axis lies along the product's width.
                    const bool sideways = (a > 80.0f && a < 100.0f) || (a > 260.0f && a < 280.0f);
                    if (sideways) {
                        // The width therefore goes into z: a box 1.8 wide gives a scale of
                        // (0.5461, 1, 1.8).
                        scale = Vector3(0.5461f, 1.0f, box.x);
                        // The shift along z grows with half the extra depth: a box 0.6 deep gives
                        // 0.0078 * 0.5 + 0.02305 = 0.02695.
                        child.GetTransform().SetLocalPosition(
                            location.Position - Vector3(0.0f, 0.0f, (box.z - 0.5922f) * 0.5f + 0.02305f));
                    } else {
                        scale = Vector3(box.x, 1.0f, box.z);
                    }
                }
                child.GetTransform().SetLocalRotation(
                    Platform::EulerDegrees(location.Rotation.x, location.Rotation.y, location.Rotation.z));
                // Set before Appear, which scales the sub-product to this value.
                sub.SetSavedScale(scale);
                sub.Appear(animate, false);
                // Stored with its choice, by which DestroySubProducts later finds the mounts of a
                // group.
                p->subProducts.push_back({current, sub.MakeRef<Product>()});
            }
            if (callback) callback();
        });
}

void Product::DestroySubProducts(const VariationGroupPtr& group) {
    if (!group) return;
    // Compared with all of the group's variations, not the current one: when a choice changes, the
    // group has already moved on while the mounts still carry the old choice.
    auto inGroup = [&group](const SubProductData& s) {
        return std::any_of(group->Variations.begin(), group->Variations.end(),
                           [&s](const VariationPtr& v) { return v == s.VariationData; });
    };
    for (auto it = subProducts.begin(); it != subProducts.end();) {
        if (inGroup(*it)) {
            // A mount that is already gone leaves an empty reference; its entry is removed all the
            // same.
            if (Product* sub = it->Product.Get()) Object().GetEngine().Destroy(sub->Object());
            it = subProducts.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves out mounts that are gone or being destroyed, so callers can use the pointers without
// testing them. The list is for immediate use: it does not keep the products alive.
std::vector<Product*> Product::LiveSubProducts() const {
    std::vector<Product*> out;
    for (const auto& s : subProducts)
        if (Product* p = s.Product.Get(); p && !p->IsBeingDestroyed()) out.push_back(p);
    return out;
}

// ---- Cut-out ----

void Product::FillCutoutTargets(Product& cutSub, CutThrough& cut) {
    for (Platform::Transform* child : GetTransform().Children()) {
        // The cutting sub-product must not be cut by its own cube, and a child just destroyed may
        // still be listed.
        if (&child->Object() == &cutSub.Object() || child->Object().IsDestroyed()) continue;
        // One renderer per child: the product's own model and each other mounted sub-product.
        Platform::MeshRenderer* renderer = FirstRendererIn(*child);
        if (!renderer) continue;
        if (auto mat = renderer->GetMaterial()) {
            // Set on the target's material so that it is drawn with the shader and culling keyword
            // the cut-out uses.
            mat->SetShaderName("echoLogin/KVLIT");
            mat->EnableKeyword("ECHO_MC_CULLER_ON");
            mat->EnableKeyword("ECHO_MC_SPEC_ON");
            mat->EnableKeyword("ECHO_MC_REFLECT_ON");
        }
        cut.Targets.push_back(renderer->MakeRef<Platform::MeshRenderer>());
    }
}

void Product::InitialiseCutout() {
    for (Product* sub : LiveSubProducts()) {
        if (!sub->Data() || !BehaviourFlags::IsCutout(sub->Data()->BehaviorTags)) continue;
        Platform::SceneObject* subModel = sub->Model();
        if (!subModel) continue;
        // The product keeps one cube reference, so the cube it refers to is destroyed before
        // another is stored.
        if (Platform::SceneObject* old = cube.Get()) Object().GetEngine().Destroy(*old);
        Platform::SceneObject& box = Platform::Primitives::CreateCube(Object().GetEngine(), "Cube");
        // As a child of the sub-product's model, the cube moves with it and goes when it is
        // destroyed.
        box.GetTransform().SetParent(&subModel->GetTransform(), false);
        box.GetTransform().SetLocalPosition(Vector3(0.0f));
        box.GetTransform().SetLocalRotation(Platform::IdentityRotation());
        Vector3 size(0.0f);
        if (auto* r = subModel->GetComponent<Platform::MeshRenderer>()) size = r->WorldBounds().Size();
        // Smaller than the model, so that a rim remains: bounds of 0.6 x 0.2 x 0.5 give 0.546 x
        // 0.14 x 0.455.
        box.GetTransform().SetLocalScale(size * Vector3(0.91f, 0.7f, 0.91f));
        // The cube marks the volume to cut and is not itself drawn.
        if (auto* r = box.GetComponent<Platform::MeshRenderer>()) r->SetEnabled(false);
        auto& cut = box.AddComponent<CutThrough>();
        cube = box.MakeRef();
        FillCutoutTargets(*sub, cut);
    }
}

// Refills the targets of cuts that already exist, after sub-products were changed. It makes no
// cube; InitialiseCutout does that.
void Product::UpdateCutout() {
    for (Product* sub : LiveSubProducts()) {
        if (!sub->Data() || !BehaviourFlags::IsCutout(sub->Data()->BehaviorTags)) continue;
        CutThrough* cut = sub->Object().GetComponentInChildren<CutThrough>(true);
        if (!cut) continue;
        // Emptied first, since the list may still refer to sub-products that have been replaced.
        cut->Targets.clear();
        FillCutoutTargets(*sub, *cut);
    }
}

void Product::ShowVariations() {
    for (Product* sub : LiveSubProducts())
        if (Platform::SceneObject* m = sub->Model()) m->SetActive(true);
}

void Product::HideVariations() {
    for (Product* sub : LiveSubProducts())
        if (Platform::SceneObject* m = sub->Model()) m->SetActive(false);
}

// ---- Highlight ----

void Product::Select() {
    // The colour is reset because SetHighlighColor may have left another one from earlier use.
    SetHighlighColor(HighlightColor::BLUE);
    SetHighlight(true);
}

void Product::Deselect() { SetHighlight(false); }

void Product::SetHighlight(bool on) {
    // Sub-products and empty places have no outline, so the call does nothing for them.
    if (Platform::Outline* o = outline.Get()) o->SetEnabled(on);
}

void Product::SetHighlighColor(HighlightColor color) {
    if (Platform::Outline* o = outline.Get()) o->color = kHighlightColors[static_cast<int>(color)];
}

// ---- Save record ----

VD::ProductSaveData& Product::GetSaveData() {
    Platform::Transform& t = GetTransform();
    // An empty place (no product) is saved under the id "null", as it was loaded.
    _saveData.ID = (_data && !_data->ID.empty()) ? _data->ID : std::string("null");
    _saveData.Position = t.Position();
    // While it swings in, the product is saved in the pose it swings into.
    const Platform::Quaternion parent = t.Parent() ? t.Parent()->Rotation() : Platform::IdentityRotation();
    _saveData.Rotation = Control::EulerAnglesOf(appearing_ ? parent * appearRotation_ : t.Rotation());
    // While the product grows in (or has not appeared yet) its scale is on its way to
    // SavedScale; the save keeps where it is going, not a moment of the animation.
    const bool settled = !appearing_ && appearToken_ != nullptr;
    // If the product has not settled, a loaded record keeps the scale it came with, and a new
    // product saves its target scale.
    if (settled) _saveData.Scale = t.LocalScale();
    else if (!hasSaveRecord_) _saveData.Scale = _savedScale;
    _saveData.ExtraPrice = _extraPrice;
    // Built afresh from the groups, so no entry is left from a group the product does not have.
    _saveData.SelectedVariations.clear();
    if (_data) {
        for (const auto& group : _data->VariationGroups()) {
            if (!group) continue;
            VD::VariationSaveData v;
            v.VariationGroupID = group->ID;
            v.VariationGroupName = group->Name;
            // A group without a current choice is still saved, with its variation name and id left
            // unset.
            if (auto current = group->CurrentVariation()) {
                v.VariationID = SavedVariationID(*group, *current);
                v.VariationName = current->Name;
            }
            v.IsLocal = group->IsLocal;
            if (group->SelectedProfile) v.SelectedProfileName = group->SelectedProfile->Name;
            _saveData.SelectedVariations.push_back(std::move(v));
        }
    }
    return _saveData;
}

ProductUniqueID Product::GetUniqueID() const {
    // Two copies of the same product differ by their position, so the id changes when the product
    // moves. Compare ids taken at the same moment rather than storing them.
    return ProductUniqueID(_data ? std::string_view(_data->ID) : std::string_view(), GetTransform().Position());
}

void Product::DestroySelf() {
    // Removal goes through the controller; when there is none, the product stays.
    if (ProductController* controller = ProductController::Instance()) controller->RemoveProducts({this}, true);
}

// The input handlers (tap, long press, drag) are with the placement rules in ProductPlacement.cpp.

void Product::OnDestroy() {
    isDestroyed = true;
    // Done here and not left to the destructor, so that no event reaches the product between its
    // destruction and the release of its memory.
    StopListening();
}

}  // namespace Velto
