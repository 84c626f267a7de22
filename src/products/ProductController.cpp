/*
 * Keeps the list of products in the room and what follows from it: selection, shared variation
 * groups, replacement options and total price. Saved lists go through StartList, which creates
 * products through catalogue lookups and finishes once each entry has answered. RemoveAllProducts
 * raises loadGeneration_, so answers still under way are dropped. Products enter through
 * AppendProduct, and while a list loads the automatic regrouping is held back. OnEnable connects
 * the controller to taps, flow states and variation events; OnDisable undoes this.
 */
#include "products/ProductController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Layers.h"
#include "catalogue/ProductCatalogue.h"
#include "core/ChangeManager.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "core/UserNotice.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "products/Product.h"
#include "room/RoomHooks.h"
#include "session/CentralManager.h"
#include "ui/Messenger.h"

namespace Velto {

namespace VD = Velto::Data;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;
using Platform::Vector3;

// ---- Session ----

namespace Session {
namespace {
Hooks& Slot() {
    static Hooks hooks;
    return hooks;
}
}  // namespace

// Swaps the whole set of hooks and returns the earlier one, so a caller can restore it later by
// installing the returned value.
Hooks Install(Hooks hooks) {
    Hooks previous = std::move(Slot());
    Slot() = std::move(hooks);
    return previous;
}

// An installed hook goes before the central manager, which is asked only when there is no hook.
// The result can be null, for instance without a manager, so test it before use.
std::shared_ptr<VD::DesignData> SelectedDesign() {
    if (Slot().selectedDesign) return Slot().selectedDesign();
    CentralManager* manager = CentralManager::Instance();
    return manager ? manager->SelectedDesign() : nullptr;
}

std::shared_ptr<VD::SubAreaData> CurrentSubArea() {
    if (Slot().currentSubArea) return Slot().currentSubArea();
    CentralManager* manager = CentralManager::Instance();
    return manager ? manager->SelectedSubArea() : nullptr;
}

// Empty when there is no hook and no current user. IsPlanner and IsTenant are then both false,
// because an empty optional never equals a value.
std::optional<VD::AccountType> UserType() {
    if (Slot().userType) return Slot().userType();
    CentralManager* manager = CentralManager::Instance();
    if (!manager || !manager->CurrentUser()) return std::nullopt;
    return manager->CurrentUser()->Type;
}

bool IsPlanner() { return UserType() == VD::AccountType::PLANNER; }
bool IsTenant() { return UserType() == VD::AccountType::TENANT; }
}  // namespace Session

ProductUniqueID MakeUniqueID(const Product* product) {
    if (!product) return ProductUniqueID("", Vector3(0.0f));
    return product->GetUniqueID();
}

// Builds the key a product has at a position other than its present one. TryUpdateProductUniqueID
// uses it to find options that were stored before a move.
ProductUniqueID MakeUniqueID(const Product* product, const Vector3& position) {
    const VD::ProductData* data = product ? product->Data() : nullptr;
    return ProductUniqueID(data ? std::string_view(data->ID) : std::string_view(), position);
}

namespace {

constexpr const char* kVresEditState = "PlannerVresEdit";

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The limit is inclusive and holds for each axis separately, so it describes a box around the
// origin and not a distance from it.
bool Within(const Vector3& v, float limit) {
    return Finite(v) && std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// Saved poses are outside input: what cannot be a pose in a room is refused here, before it
// reaches the transform, physics or the renderer.
VD::ProductSaveData Sanitised(const VD::ProductSaveData& save) {
    // The three fields are judged and replaced one by one, so an unusable rotation does not cost
    // the product a good position.
    VD::ProductSaveData s = save;
    if (!Within(s.Position, Product::kMaxCoordinate)) {
        Platform::Log::Warning("[ProductController.CreateSavedProduct] position of " + s.ID +
                               " is no usable position; placed at the origin");
        s.Position = Vector3(0.0f);
    }
    // The angles are in degrees. The bound leaves room for some 277 full turns in either
    // direction.
    if (!Within(s.Rotation, 100000.0f)) {
        Platform::Log::Warning("[ProductController.CreateSavedProduct] rotation of " + s.ID +
                               " is no usable rotation; not turned");
        s.Rotation = Vector3(0.0f);
    }
    if (!Within(s.Scale, Product::kMaxScale)) {
        Platform::Log::Warning("[ProductController.CreateSavedProduct] size of " + s.ID +
                               " is no usable size; (1, 1, 1)");
        s.Scale = Vector3(1.0f);
    }
    return s;
}

}  // namespace

// ---- Lists being loaded ----

struct ProductController::ListLoad {
    // The controller's loadGeneration_ when the load began. If the two differ later, the room was
    // emptied in the meantime.
    uint64_t generation = 0;
    bool structural = false;
    size_t expected = 0;
    // Answers received so far, including those for products that could not be found. The load ends
    // when this reaches expected.
    size_t counted = 0;
    std::vector<Platform::Ref<Product>> slots;  // the list's products by list position
    std::function<void()> callback;
};

ProductController::ProductController() { defaultMat = Platform::Material::Create("echoLogin/KVLIT"); }

// The event manager was given this pointer, so a controller that goes while still subscribed has
// to withdraw its listeners first.
ProductController::~ProductController() {
    if (subscribed_) OnDisable();
}

void ProductController::Awake() {}

void ProductController::OnEnable() {
    // A second enable without a disable in between is ignored, so no listener is registered twice.
    if (subscribed_) return;
    GEM::AddInputListener<ArvoTools::Input::TappedEventArgs>(this, &ProductController::OnGlobalTap);
    GEM::AddListener<ArvoTools::GlobalEvents::FlowStateChangedEvent>(this, &ProductController::OnFlowStateChanged);
    GEM::AddListener<VariationChangedEvent>(this, &ProductController::OnVariationChanged);
    GEM::AddListener<VariationEnabledChangedEvent>(this, &ProductController::OnVariationEnabledChanged);
    // The hook is global and can be called after this controller is gone. It therefore holds a
    // reference, which then yields null, and not this.
    auto self = MakeRef<ProductController>();
    RoomHooks::removeAllProducts = [self] {
        if (ProductController* c = self.Get()) c->RemoveAllProducts();
    };
    subscribed_ = true;
}

void ProductController::OnDisable() {
    if (!subscribed_) return;
    GEM::RemoveInputListener<ArvoTools::Input::TappedEventArgs>(this, &ProductController::OnGlobalTap);
    GEM::RemoveListener<ArvoTools::GlobalEvents::FlowStateChangedEvent>(this, &ProductController::OnFlowStateChanged);
    GEM::RemoveListener<VariationChangedEvent>(this, &ProductController::OnVariationChanged);
    GEM::RemoveListener<VariationEnabledChangedEvent>(this, &ProductController::OnVariationEnabledChanged);
    RoomHooks::removeAllProducts = nullptr;
    subscribed_ = false;
}

void ProductController::OnDestroy() {}

Platform::Transform& ProductController::Root() { return productRoot ? *productRoot : GetTransform(); }

// Without a flow controller the answer is false, so structural products are treated as locked.
bool ProductController::InVresEdit() {
    auto* flow = ArvoTools::Flow::FlowController::Instance();
    return flow && flow->CurrentStateName() == kVresEditState;
}

// One message per product id reaches the user and repeats go to the log: a list with ten copies of
// one lost product opens one message, not ten. StartList clears the remembered ids, so the next
// load reports again.
void ProductController::ReportMissing(const std::string& text, const std::string& id) {
    if (!reportedMissing_.insert(id).second) {
        Platform::Log::Warning("[ProductController] " + text + " (again)");
        return;
    }
    UserNotice::ShowMessage("Foutmelding", text, {}, "OK");
}

// ---- Products ----

std::vector<Product*> ProductController::Products() const {
    // References whose product is gone or going are passed over here, not erased. The result is a
    // separate vector, which is what lets RemoveProducts shrink _products while it walks such a
    // result. The pointers are meant for immediate use, as they do not keep a product alive.
    std::vector<Product*> out;
    out.reserve(_products.size());
    for (const auto& ref : _products)
        if (Product* p = ref.Get(); p && !p->IsBeingDestroyed()) out.push_back(p);
    return out;
}

// A product without data is in neither this list nor DesignProducts, so loading a list of either
// kind leaves it where it is.
std::vector<Product*> ProductController::StructuralProducts() const {
    std::vector<Product*> out;
    for (Product* p : Products())
        if (p->Data() && p->Data()->HasBehaviourTag("structural")) out.push_back(p);
    return out;
}

std::vector<Product*> ProductController::DesignProducts() const {
    std::vector<Product*> out;
    for (Product* p : Products())
        if (p->Data() && !p->Data()->HasBehaviourTag("structural")) out.push_back(p);
    return out;
}

// The list grows before the two notifications, so whoever reacts to them already finds the new
// product in it.
void ProductController::AppendProduct(Product& product) {
    _products.push_back(product.MakeRef<Product>());
    OnProductsChanged();
    ProductsChanged.Invoke();
}

void ProductController::ListenToProducts(bool listen) { followProducts_ = listen; }

// While a list loads, regrouping from here would only repeat work, as CreateSavedProduct calls
// UpdateVariationGroups itself for each product it adds.
void ProductController::OnProductsChanged() {
    if (!followProducts_ || _isSpawningProducts) return;
    UpdateVariationGroups();
}

// ---- Selection ----

void ProductController::SetSelectedProduct(Product* product) {
    if (SelectionMode == SelectionModeType::SINGLE) {
        // In single mode, choosing the selected product again deselects it. That has to be read
        // before the clear below, which wipes the answer. A null product just clears the
        // selection.
        const bool wasSelected = SelectedProduct() == product;
        ClearSelectedProducts();
        if (!wasSelected && product) {
            product->Select();
            selectedProducts_.push_back(product);
        }
    } else {
        // Outside single mode there is no toggle: the given product replaces the whole selection.
        ClearSelectedProducts();
        if (product) {
            product->Select();
            selectedProducts_.push_back(product);
        }
    }
}

// In multi mode a product that is already selected is not listed twice. In single mode the call
// ends in SetSelectedProduct, so the toggle described there applies here as well.
void ProductController::AddSelectedProduct(Product* product) {
    if (!product) return;
    product->Select();
    if (SelectionMode == SelectionModeType::MULTI) {
        if (std::find(selectedProducts_.begin(), selectedProducts_.end(), product) == selectedProducts_.end())
            selectedProducts_.push_back(product);
    } else {
        SetSelectedProduct(product);
    }
    UpdateTotalPrice();
}

void ProductController::AddProductsToSelection(const std::vector<Product*>& products) {
    for (Product* p : products) AddSelectedProduct(p);
}

void ProductController::RemoveProductFromSelection(Product* product) {
    // The search also covers null: the methods that fill the selection refuse null, so it is not
    // found and the method returns before the pointer is used.
    auto it = std::find(selectedProducts_.begin(), selectedProducts_.end(), product);
    if (it == selectedProducts_.end()) return;
    product->Deselect();
    selectedProducts_.erase(it);
    UpdateTotalPrice();
}

void ProductController::RemoveProductsFromSelection(const std::vector<Product*>& products) {
    for (Product* p : products) RemoveProductFromSelection(p);
}

void ProductController::ClearSelectedProducts(Product*) {
    for (Product* p : selectedProducts_) p->Deselect();
    selectedProducts_.clear();
}

void ProductController::OnGlobalTap(ArvoTools::Input::TappedEventArgs& e) {
    Product* selected = SelectedProduct();
    if (!selected || e.HasConsumer) return;
    Platform::Transform* hit = e.HitInfo.transform;
    // The transform that was hit is expected one level below the product, so its parent is
    // compared with the selected object. A tap that hits nothing has no transform and clears the
    // selection; a tap already taken by a consumer leaves it alone.
    const bool onSelected = hit && hit->Parent() && &hit->Parent()->Object() == &selected->Object();
    if (!onSelected) ClearSelectedProducts();
}

// ---- Loading ----

void ProductController::StartList(const std::vector<VD::ProductSaveData>& list, bool structural,
                                  std::function<void()> callback) {
    // Both switches are set before the removal below, so the old products go without a regrouping
    // for each; RemoveProducts does one at its end.
    _isSpawningProducts = true;
    ListenToProducts(false);
    reportedMissing_.clear();
    // Only the kind being loaded is replaced: a structural list leaves the design's products
    // standing, and the other way round. The false keeps these removals out of the change record.
    RemoveProducts(structural ? StructuralProducts() : DesignProducts(), false);

    // Shared by the callbacks of the entries and alive as long as one of them is. It must be
    // complete before the loop starts, because an entry with the ID "null" calls back at once,
    // while the loop is still running.
    auto load = std::make_shared<ListLoad>();
    load->generation = loadGeneration_;
    load->structural = structural;
    load->expected = list.size();
    load->slots.resize(list.size());
    load->callback = std::move(callback);
    auto self = MakeRef<ProductController>();
    // Read once, so the whole list is treated alike even if the flow changes state while it loads.
    const bool vresEdit = InVresEdit();
    for (size_t i = 0; i < list.size(); ++i) {
        CreateSavedProduct(
            list[i], true, true,
            [self, load, i, vresEdit](Product* p) {
                ProductController* c = self.Get();
                // Drops answers that come after the controller has gone, after RemoveAllProducts
                // has raised the generation, or beyond the expected number.
                if (!c || load->generation != c->loadGeneration_ || load->counted >= load->expected) return;
                if (p) {
                    if (load->structural && !vresEdit) p->SetIsInteractable(false);
                    load->slots[i] = p->MakeRef<Product>();
                }
                // A missing product arrives as null and still counts, otherwise one lost entry
                // would keep the load open. With 3 entries the first two answers return here and
                // the third goes on to finish the list.
                if (++load->counted < load->expected) return;

                // The list's products in list order, whatever order the catalogue answered in.
                std::vector<Platform::Ref<Product>> ordered;
                // Products outside this list come first and keep their order; the list follows by
                // position. With S already present and a list A, B, C answered as C, A and a
                // missing B, the result is S, A, C. The order matters to
                // GetVariationGroupsInScene, where the first product with a group name wins.
                for (const auto& ref : c->_products) {
                    bool inList = std::any_of(load->slots.begin(), load->slots.end(),
                                              [&ref](const Platform::Ref<Product>& s) { return s.Get() == ref.Get(); });
                    if (!inList && ref.Get()) ordered.push_back(ref);
                }
                for (const auto& s : load->slots)
                    if (s.Get()) ordered.push_back(s);
                c->_products = std::move(ordered);

                // Lowered before the callback runs, so code called from there already sees the
                // load as finished.
                c->_isSpawningProducts = false;
                if (load->structural) {
                    c->UpdateTotalPrice();
                    if (load->callback) load->callback();
                    c->ListenToProducts(true);
                } else {
                    // Following is switched on again after the callback, so products appended
                    // inside it do not each cause a regrouping through OnProductsChanged.
                    // DesignProductsReady comes after that, and the loading notice goes last.
                    if (load->callback) load->callback();
                    c->ListenToProducts(true);
                    c->DesignProductsReady.Invoke();
                    UserNotice::Loading(UserNotice::LoadingAction::Hide, {}, c);
                }
            },
            false);
    }
}

void ProductController::LoadStructuralProductList(const std::vector<VD::ProductSaveData>& list,
                                                  std::function<void()> callback) {
    // An empty list counts as loaded at once: the callback runs and the structural products
    // already present stay.
    if (list.empty()) {
        if (callback) callback();
        return;
    }
    StartList(list, true, std::move(callback));
}

void ProductController::LoadProductList(const std::vector<VD::ProductSaveData>& list, std::function<void()> callback,
                                        bool /*stillNeedToProcessLimitation*/) {
    if (list.empty()) {
        if (callback) callback();
        return;
    }
    // The notice has to go up before StartList, which can finish the load, and hide the notice,
    // before it returns.
    UserNotice::Loading(UserNotice::LoadingAction::Show, "laden...", this);
    StartList(list, false, std::move(callback));
}

// Works in two passes. The first restores the product's own saved choices; the second lays the
// room's shared choices over them by group name, so products that share a group show the same
// variation. Local groups of the scene are left out of the second pass.
void ProductController::ApplySavedChoices(Product& product, const VD::ProductSaveData& save) {
    VD::ProductData* data = product.Data();
    if (!data) return;
    for (const auto& saved : save.SelectedVariations) {
        if (!saved.VariationGroupID) continue;
        auto group = data->GetVariationGroupByID(*saved.VariationGroupID);
        // A structural product's choice names its group in that field.
        if (!group) group = data->GetVariationGroupByName(*saved.VariationGroupID);
        if (!group) continue;
        if (saved.VariationID) group->TrySetCurrentVariation(*saved.VariationID);
        // Cleared first, so a save without a profile name, or with a name the group no longer has,
        // leaves no profile selected.
        group->SelectedProfile.reset();
        for (const auto& profile : group->Profiles)
            if (saved.SelectedProfileName && profile.Name == *saved.SelectedProfileName) group->SetProfile(profile);
        group->IsLocal = saved.IsLocal;
    }
    for (const auto& g : SceneVariationGroups) {
        if (!g || g->IsLocal) continue;
        auto own = data->GetVariationGroupByName(g->Name);
        // UpdateVariationGroups takes its groups from the products themselves, so the scene's
        // group can be this very object. There is then nothing to carry over, and the saved choice
        // stands.
        if (!own || own == g) continue;
        auto current = g->CurrentVariation();
        auto resetToFirst = [&own] {
            if (!own->Variations.empty()) own->SetCurrentVariation(own->Variations.front());
        };
        // The room's choice is carried over by name. A product whose group lacks that variation
        // falls back to its own first one.
        if (current && current->IsEnabled) {
            if (!own->TrySetCurrentVariation(current->Name)) resetToFirst();
        } else {
            for (const auto& v : g->Variations) {
                if (!v || !v->IsEnabled) continue;
                if (!own->TrySetCurrentVariation(v->Name)) resetToFirst();
            }
        }
    }
}

// Builds one product from its save: look up, create, place, list, regroup, apply choices, and then
// prepare the variations, which ends in the size, Appear and the callback. The callback gets null
// when the product cannot be found or has gone in the meantime. An answer from before
// RemoveAllProducts ends without a callback.
void ProductController::CreateSavedProduct(const VD::ProductSaveData& rawSave, bool isSpawning, bool animate,
                                           ProductCallback callback, bool immediateFaceCheck) {
    const VD::ProductSaveData save = Sanitised(rawSave);
    // The literal text "null" marks a saved entry without a catalogue product. It skips the lookup
    // and becomes a placeholder, with its callback called before this method returns.
    if (save.ID == "null") {
        CreateEmptyProduct(save, false, std::move(callback));
        UpdateTotalPrice();
        return;
    }
    auto self = MakeRef<ProductController>();
    // Compared again when the lookup answers. The save is captured by value for the same reason:
    // the caller's list need not exist by then.
    const uint64_t generation = loadGeneration_;
    ProductCatalogue::Instance().FindProductByID(
        save.ID, [self, generation, save, isSpawning, animate, callback, immediateFaceCheck](
                     bool ok, ProductCatalogue::ProductPtr record) {
            ProductController* c = self.Get();
            if (!c || c->IsDestroyed() || generation != c->loadGeneration_) return;
            if (!ok || !record) {
                ReportMissing("Kan het Product " + save.ID + " niet vinden.", save.ID);
                if (callback) callback(nullptr);
                c->UpdateTotalPrice();
                return;
            }
            Platform::Engine& engine = c->Object().GetEngine();
            // The number of live products is added to the name: with two present, a record named
            // "Chair" becomes "Chair2".
            Platform::SceneObject& object =
                engine.CreateObject(record->Name + std::to_string(c->Products().size()), &c->Root());
            object.SetLayer(Velto::Layers::Product);
            auto& product = object.AddComponent<Product>();
            product.Initialise(*record, c->defaultMat, save, immediateFaceCheck);
            product.SetExtraPrice(save.ExtraPrice);
            Platform::Transform& t = object.GetTransform();
            const Platform::Quaternion rotation = Platform::EulerDegrees(save.Rotation.x, save.Rotation.y, save.Rotation.z);
            t.SetPosition(save.Position);
            t.SetRotation(rotation);
            // Scale zero keeps the product out of sight until its variations are ready and Appear
            // is called.
            t.SetLocalScale(Vector3(0.0f));
            // It was put down here when it was saved: that is its last valid pose, and it counts
            // as placed even where the room's surfaces now disagree, so that saving keeps it.
            product.SetLastPlacedPose(t.Position(), t.Rotation());
            product.Place(false);
            product.SetIsPlaced(true);
            // These three steps depend on each other. The product must be listed before its groups
            // can join the scene's, and ApplySavedChoices reads the scene's groups, so it comes
            // last.
            c->AppendProduct(product);
            c->UpdateVariationGroups();
            c->ApplySavedChoices(product, save);

            // The variations may be ready only later, so the callback looks the product up again
            // through a reference. If it has gone, null is still reported, because a loading list
            // waits for that answer.
            auto productRef = product.MakeRef<Product>();
            product.InitialiseProductVariations(isSpawning, [productRef, save, animate, callback] {
                Product* p = productRef.Get();
                if (!p || p->IsBeingDestroyed()) {
                    if (callback) callback(nullptr);
                    return;
                }
                // After Scale the local scale goes back to zero, so the product stays hidden until
                // Appear; the wanted size is kept as the saved scale. A product that cannot be
                // scaled ignores the size in the save and gets (1, 1, 1).
                if (p->IsScalableProduct()) {
                    p->Scale(save.Scale);
                    p->GetTransform().SetLocalScale(Vector3(0.0f));
                    p->SetSavedScale(save.Scale);
                } else {
                    p->SetSavedScale(Vector3(1.0f));
                }
                p->Appear(animate, true);
                if (callback) callback(p);
            });
            // A failed check is only logged and the product stays. Product and controller are both
            // looked up again, since a callback run by the call above may have removed either.
            if (Product* p = productRef.Get(); p && !p->CanPlaceProduct(false))
                Platform::Log::Warning("cant place product " + p->Object().Name());
            if (ProductController* again = self.Get()) again->UpdateTotalPrice();
        });
}

void ProductController::CreateEmptyProduct(const VD::ProductSaveData& save, bool /*animate*/, ProductCallback callback) {
    Platform::Engine& engine = Object().GetEngine();
    Platform::SceneObject& object = engine.CreateObject(save.ID + " " + std::to_string(Products().size()), &Root());
    object.SetLayer(Velto::Layers::Product);
    auto& product = object.AddComponent<Product>();
    product.SetSaveData(save);
    // The placeholder adds nothing to the total price, whatever extra price its save holds.
    product.SetExtraPrice(0.0f);
    Platform::Transform& t = object.GetTransform();
    t.SetPosition(save.Position);
    t.SetRotation(Platform::EulerDegrees(save.Rotation.x, save.Rotation.y, save.Rotation.z));
    t.SetLocalScale(Vector3(0.0f));
    product.SetLastPlacedPose(t.Position(), t.Rotation());
    product.Place(false);
    AppendProduct(product);
    // There is no catalogue record to take measurements from, so the placeholder gets a fixed box
    // of 0.6 on each side.
    product.SetBoxSize(Vector3(0.6f));
    if (callback) callback(&product);
    product.AddNullProductListereners();
}

// Adds a product by hand, not from a save: it is selected at once, enters drag mode and is
// recorded as a change. Selection goes to single mode, so whatever was selected before is dropped.
Product* ProductController::CreateProduct(const VD::ProductData& record) {
    Platform::Engine& engine = Object().GetEngine();
    Platform::SceneObject& object = engine.CreateObject(record.Name, &Root());
    object.SetLayer(Velto::Layers::Product);
    auto& product = object.AddComponent<Product>();
    product.Initialise(record, defaultMat, std::nullopt, false);
    SelectionMode = SelectionModeType::SINGLE;
    AddSelectedProduct(&product);
    product.EnterDragMode();
    product.SetSavedScale(Vector3(1.0f));
    if (auto sub = Session::CurrentSubArea()) object.GetTransform().SetPosition(sub->SpawnPos);
    if (VD::ProductData* data = product.Data()) {
        // A new product follows the choices already made in the room, matched by group name, and
        // takes its own first variation where the room's is not on offer. This runs before
        // AppendProduct, while the scene's groups do not yet include those of the new product.
        for (const auto& g : SceneVariationGroups) {
            if (!g) continue;
            auto own = data->GetVariationGroupByName(g->Name);
            if (!own) continue;
            auto current = g->CurrentVariation();
            if (!current || !own->TrySetCurrentVariation(current->Name))
                if (!own->Variations.empty()) own->SetCurrentVariation(own->Variations.front());
        }
    }
    product.InitialiseProductVariations(true);
    // A sub-product gets no size dialog here, even when it can be scaled.
    if (!product.IsSubProduct() && product.IsScalableProduct()) ShowScaleScreen(&product);
    // The same rule as in StartList: outside the editing state structural products cannot be
    // handled. OnFlowStateChanged applies it again when the state changes.
    if (record.HasBehaviourTag("structural") && !InVresEdit()) product.SetIsInteractable(false);
    AppendProduct(product);
    ArvoTools::ChangeManager::Instance().AddChange(&product);
    return &product;
}

// ---- Removing ----

void ProductController::RemoveProduct(Product* product, bool recordChange) {
    if (!product) return;
    _products.erase(std::remove_if(_products.begin(), _products.end(),
                                   [product](const Platform::Ref<Product>& r) { return r.Is(product); }),
                    _products.end());
    // The key may remain in replacementOrder_; GetAllVariationGroups passes over keys that have no
    // options any more.
    auto it = replacementData.find(product->GetUniqueID());
    if (it != replacementData.end()) replacementData.erase(it);
    // The selection holds plain pointers, so the entry has to go before the object does.
    selectedProducts_.erase(std::remove(selectedProducts_.begin(), selectedProducts_.end(), product),
                            selectedProducts_.end());
    Object().GetEngine().Destroy(product->Object());
    if (recordChange) ArvoTools::ChangeManager::Instance().AddChange(product);
    OnProductsChanged();
    ProductsChanged.Invoke();
}

void ProductController::RemoveProducts(const std::vector<Product*>& products, bool recordChange) {
    // Price and groups are brought up to date once, after the loop. The explicit regrouping is
    // needed because the one inside RemoveProduct does nothing while a list loads.
    for (Product* p : products) RemoveProduct(p, recordChange);
    UpdateTotalPrice();
    UpdateVariationGroups();
}

// Empties the room in one go, without the change record and the ProductsChanged event that
// RemoveProduct gives for each product.
void ProductController::RemoveAllProducts() {
    ListenToProducts(false);
    for (Product* p : Products()) Object().GetEngine().Destroy(p->Object());
    _products.clear();
    selectedProducts_.clear();
    replacementData.clear();
    replacementOrder_.clear();
    SceneVariationGroups.clear();
    AllVariationGroups.clear();
    // Lists still loading belong to the room that is going; their answers are dropped.
    ++loadGeneration_;
    // The dropped callbacks would have hidden the loading notice, so that has to happen here.
    if (_isSpawningProducts) UserNotice::Loading(UserNotice::LoadingAction::Hide, {}, this);
    _isSpawningProducts = false;
}

// ---- Sizes ----

float ProductController::ParseMillimetres(const std::string& text) {
    // The whole text must be one positive number, apart from spaces around it: "850.5" gives
    // 850.5, while "", "85cm", "0" and "-3" give the default 600. from_chars ignores the locale
    // and knows only the decimal point, so "850,5" stops at the comma and also gives 600.
    float value = 0.0f;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0.0f) return 600.0f;
    return value;
}

int ProductController::ParseWholeMillimetres(const std::string& text) {
    // Takes whole numbers only: "850" gives 850, but "850.5" stops at the point and gives 600. A
    // number too large for int is reported as an error and ends in the same default.
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value <= 0) return 600;
    return value;
}

void ProductController::ShowScaleScreen(Product* product) {
    if (!product) return;
    // Width-only products are tested first; the others that can be scaled are asked for width and
    // then height. A product that is neither gets no dialog.
    if (product->IsScalableX()) ScaleXPopUp(product);
    else if (product->IsScalable()) ScaleXYPopUp(product);
}

void ProductController::ScaleXPopUp(Product* product) {
    Messenger* messenger = Messenger::Instance();
    if (!messenger || !product) return;
    auto ref = product->MakeRef<Product>();
    messenger->AddInput(
        "Product breedte", " voer de breedte in, in mm ", "600",
        [ref](bool, std::string answer) {
            Product* p = ref.Get();
            if (!p || p->IsBeingDestroyed()) return;
            const float w = ParseMillimetres(answer);
            // The box width turns the wanted size into a ratio: 900 mm on a box 0.6 wide gives 0.9
            // / 0.6 * 1000 = 1500 for ScaleTowardsX, a local scale of 1.5.
            const float width = p->GetBoxSize().x;
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // widths; the division below needs a real width.
            if (!(width > 1e-6f)) return;
            // The local x scale becomes (w / 1000) / box width.
            p->ScaleTowardsX((w / 1000.0f) / width * 1000.0f);
        },
        true);
}

void ProductController::ScaleXYPopUp(Product* product) {
    Messenger* messenger = Messenger::Instance();
    if (!messenger || !product) return;
    auto ref = product->MakeRef<Product>();
    // The second dialog is opened from the answer to the first, so the messenger is held by
    // reference too and checked again at that moment.
    auto m = messenger->MakeRef<Messenger>();
    messenger->AddInput(
        "Product breedte", " voer de breedte in, in mm ", "600",
        [ref, m](bool, std::string widthText) {
            Messenger* messenger = m.Get();
            if (!messenger || !ref.Get()) return;
            // Nothing is scaled until both answers are in; the width travels by value to the
            // height dialog. ScaleTowardsXY receives plain millimetres, unlike ScaleTowardsX,
            // which receives a ratio times 1000.
            const int width = ParseWholeMillimetres(widthText);
            messenger->AddInput(
                "Product hoogte", " voer de hoogte in, in mm ", "600",
                [ref, width](bool, std::string heightText) {
                    Product* p = ref.Get();
                    if (!p || p->IsBeingDestroyed()) return;
                    p->ScaleTowardsXY(static_cast<float>(width), static_cast<float>(ParseWholeMillimetres(heightText)));
                },
                true);
        },
        true);
}

// ---- Replacements ----

void ProductController::AddProductReplacement(const ProductUniqueID& id, const ProductOption& option) {
    // The map holds the options and replacementOrder_ the order in which they came. A key is added
    // there again with each option, and GetAllVariationGroups skips the repeats.
    replacementData[id].push_back(option);
    replacementOrder_.push_back(id);
    UpdateVariationGroups();
}

void ProductController::AddProductReplacement(const Product& product, const ProductOption& option) {
    AddProductReplacement(product.GetUniqueID(), option);
}

std::vector<ProductController::ProductOption> ProductController::GetProductReplacements(
    const ProductUniqueID& id) const {
    // An unknown id gives an empty list. The result is a copy, so changes to it take effect only
    // through SetProductReplacements.
    auto it = replacementData.find(id);
    return it == replacementData.end() ? std::vector<ProductOption>{} : it->second;
}

std::vector<ProductController::ProductOption> ProductController::GetProductReplacements(const Product& product) const {
    return GetProductReplacements(product.GetUniqueID());
}

void ProductController::SetProductReplacements(const Product& product, const std::vector<ProductOption>& options) {
    auto it = replacementData.find(product.GetUniqueID());
    // Replaces the options of a product that already has an entry. Without one nothing is stored;
    // new entries come from AddProductReplacement.
    if (it != replacementData.end()) it->second = options;
}

bool ProductController::RemoveProductReplacement(const ProductUniqueID& id, const std::string& optionId) {
    auto it = replacementData.find(id);
    if (it == replacementData.end()) return false;
    auto& options = it->second;
    const size_t before = options.size();
    options.erase(std::remove_if(options.begin(), options.end(),
                                 [&optionId](const ProductOption& o) { return o.ID == optionId; }),
                  options.end());
    // An unchanged size means the option was not there, so the caller gets false and the groups
    // are not rebuilt.
    if (options.size() == before) return false;
    UpdateVariationGroups();
    return true;
}

// The id includes the position, so a product that moves gets another key and its options have to
// move along. lastPosition is where it stood when they were stored. False means nothing was stored
// under the old key; true also covers a product whose id did not change.
bool ProductController::TryUpdateProductUniqueID(const Product& product, const Vector3& lastPosition) {
    const ProductUniqueID old = MakeUniqueID(&product, lastPosition);
    auto it = replacementData.find(old);
    if (it == replacementData.end()) return false;
    const ProductUniqueID now = product.GetUniqueID();
    if (now == old) return true;
    // Taken out before the erase, which would otherwise destroy the options together with their
    // entry.
    auto options = std::move(it->second);
    replacementData.erase(it);
    replacementData[now] = std::move(options);
    replacementOrder_.push_back(now);
    return true;
}

std::vector<std::shared_ptr<VD::ProductData>> ProductController::GetPossibleProductReplacements(
    const Product& product) const {
    std::vector<std::shared_ptr<VD::ProductData>> out;
    const VD::ProductData* data = product.Data();
    if (!data) return out;
    Vector3 reference = data->BoxSize;
    if (product.IsScalableProduct() && data->Category == "Countertop" && product.SavedScale().x == 0.6f)
        reference = Vector3(0.6f, 0.0f, 0.5922f);
    for (const auto& candidate : ProductCatalogue::Instance().Catalogue()) {
        if (!candidate || candidate->SubType != VD::ProductSubType::main || candidate->ID == data->ID) continue;
        // Measures the length of the difference over the three axes, so deviations add up: 0.06 on
        // two axes makes about 0.085 and passes, 0.08 on two axes makes about 0.113 and does not.
        if (glm::length(candidate->BoxSize - reference) <= 0.1f) out.push_back(candidate);
    }
    return out;
}

// ---- Variation groups ----

std::vector<ProductController::VariationGroupPtr> ProductController::GetVariationGroupsInScene() const {
    // Gives one entry per group name, taken from the first product in list order that has it.
    // Local groups are left out because their choice is not shared between products.
    std::vector<VariationGroupPtr> out;
    for (Product* p : Products()) {
        if (!p->Data()) continue;
        for (const auto& g : p->Data()->VariationGroups()) {
            if (!g || g->IsLocal) continue;
            bool known = std::any_of(out.begin(), out.end(), [&g](const VariationGroupPtr& o) { return o->Name == g->Name; });
            if (!known) out.push_back(g);
        }
    }
    return out;
}

void ProductController::UpdateVariationGroups() {
    // Merges instead of replacing: a known group whose name still occurs keeps its object and its
    // place, a vanished one goes and new ones join at the end. Known A, B with fresh C, B gives B,
    // C.
    std::vector<VariationGroupPtr> fresh = GetVariationGroupsInScene();
    auto hasName = [](const std::vector<VariationGroupPtr>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&name](const VariationGroupPtr& g) { return g->Name == name; });
    };
    std::vector<VariationGroupPtr> kept;
    for (const auto& g : SceneVariationGroups)
        if (g && hasName(fresh, g->Name)) kept.push_back(g);
    for (const auto& g : fresh)
        if (!hasName(kept, g->Name)) kept.push_back(g);
    SceneVariationGroups = std::move(kept);
}

std::vector<ProductController::VariationGroupPtr> ProductController::GetAllVariationGroups(const Product* product,
                                                                                            bool setLimitation) const {
    // Collects ids first, each once: the design products in the room, then the replacement options
    // in the order they were added. The groups then come from the catalogue records, so options
    // that are not placed in the room take part as well.
    std::vector<std::string> ids;
    auto addId = [&ids](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (Product* p : DesignProducts())
        if (p->Data()) addId(p->Data()->ID);
    std::vector<ProductUniqueID> seen;
    for (const auto& key : replacementOrder_) {
        // replacementOrder_ can hold a key several times, and keys whose options have since moved
        // or gone; both are passed over.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        auto it = replacementData.find(key);
        if (it == replacementData.end()) continue;
        for (const auto& option : it->second) addId(option.ID);
    }
    std::vector<const VD::ProductData*> records;
    // The given product goes first, so where names match its shared group is taken before those of
    // the catalogue records.
    if (product && product->Data()) records.push_back(product->Data());
    auto& catalogue = ProductCatalogue::Instance();
    for (const auto& id : ids)
        if (auto record = catalogue.FindProductMetaDataByID(id)) records.push_back(record.get());

    std::vector<VariationGroupPtr> out;
    for (const VD::ProductData* record : records) {
        for (const auto& g : record->VariationGroups()) {
            if (!g) continue;
            bool known =
                std::any_of(out.begin(), out.end(), [&g](const VariationGroupPtr& o) { return o->Name == g->Name; });
            // Shared groups appear once per name. Local ones are added even when the name is
            // already there, as equal names do not make them the same choice.
            if (!known || g->IsLocal) out.push_back(g);
        }
    }
    // Only a tenant is held to the design's limitation. The groups are shared objects, so what
    // ParseEnabledStates sets on them remains after this call.
    if (setLimitation && Session::IsTenant()) {
        if (auto design = Session::SelectedDesign())
            for (const auto& g : out)
                for (const auto& element : design->LimitationJson) g->ParseEnabledStates(element, false);
    }
    return out;
}

ProductController::VariationGroupPtr ProductController::FindVariationWithName(const std::string& name,
                                                                              const Product* product) const {
    // The search includes the tenant's limitation. The first match wins, which favours the given
    // product's own group.
    for (const auto& g : GetAllVariationGroups(product, true))
        if (g->Name == name) return g;
    return nullptr;
}

namespace {

// Whole-number powers for shifting decimal mantissas, without a detour through floating point. The
// result fits int64_t up to n = 18.
int64_t Pow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

Platform::Decimal ProductController::Cents(float amount) {
    // An amount that is not finite or exceeds kMaxAmount counts as 0.00, so one unusable price
    // does not spoil the whole total.
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount) return Platform::Decimal(0, 2);
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same float, so 19.99f becomes
    // "19.99" and not 19.98999977, and the rounding below works on the price as it was meant.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount);
    if (ec != std::errc()) return Platform::Decimal(0, 2);
    std::optional<Platform::Decimal> parsed = Platform::Decimal::Parse(std::string_view(buffer, end - buffer));
    if (!parsed) return Platform::Decimal(0, 2);
    int64_t m = parsed->mantissa;
    int scale = parsed->scale;
    // With fewer than two decimals nothing is rounded: 12.5 is mantissa 125 at scale 1 and becomes
    // 1250 at scale 2.
    if (scale < 2) return Platform::Decimal(m * Pow10(2 - scale), 2);
    while (scale > 3) {  // digits beyond the third do not decide the rounding of the third
        m /= 10;
        --scale;
    }
    if (scale == 3) {
        // Rounds halves away from zero. The remainder keeps the sign of the mantissa, hence the
        // two branches: 12345 at scale 3 leaves 5 and becomes 1235, or 12.35, and -12345 leaves -5
        // and becomes -12.35.
        const int64_t last = m % 10;
        m /= 10;
        if (last >= 5) ++m;
        else if (last <= -5) --m;
    }
    return Platform::Decimal(m, 2);
}

Platform::Decimal ProductController::Add(const Platform::Decimal& a, const Platform::Decimal& b) {
    // Both mantissas are brought to the larger scale before adding: 1.5 + 0.25 becomes 150 + 25 =
    // 175 at scale 2, which is 1.75.
    const uint8_t scale = a.scale > b.scale ? a.scale : b.scale;
    return Platform::Decimal(a.mantissa * Pow10(scale - a.scale) + b.mantissa * Pow10(scale - b.scale), scale);
}

void ProductController::UpdateTotalPrice() {
    // Adds the design price, the current variation of each shared group and the extra price of the
    // products that are not structural. A shared group counts once, however many products carry
    // it. Amounts are rounded to cents before they are added, so three of 0.335 make 1.02 and not
    // 1.005.
    Platform::Decimal total(0, 2);
    if (auto design = Session::SelectedDesign()) total = Add(total, Cents(design->Price));
    for (const auto& g : GetVariationGroupsInScene())
        if (auto current = g->CurrentVariation()) total = Add(total, Cents(current->AppPrice));
    for (Product* p : Products())
        if (!p->IsStructural()) total = Add(total, Cents(p->ExtraPrice()));
    totalPrice_ = total;
    TotalPriceChangedEvent e;
    // The exact decimal stays in totalPrice_; listeners get it as a float, which can only come
    // close to some amounts.
    e.TotalPrice = static_cast<float>(total.ToDouble());
    GEM::Raise(e);
}

void ProductController::OnVariationChanged(VariationChangedEvent& e) {
    // A choice in a local group concerns its own product and does not spread to the scene's
    // groups.
    if (!e.VariationGroup || e.VariationGroup->IsLocal) return;
    // UpdateVariationGroups keeps names unique in this list, so the first match is the only one.
    for (const auto& g : SceneVariationGroups)
        if (g && g->Name == e.VariationGroup->Name) {
            g->TrySetCurrentVariation(e.VariationName);
            break;
        }
    UpdateVariationGroups();
}

void ProductController::OnVariationEnabledChanged(VariationEnabledChangedEvent& e) {
    // Asked without the limitation, so that collecting the groups does not itself reset enabled
    // states while one is being changed.
    for (const auto& g : GetAllVariationGroups(nullptr, false)) {
        auto it = std::find_if(g->Variations.begin(), g->Variations.end(),
                               [&e](const std::shared_ptr<VD::VariationData>& v) { return v && v->Name == e.VariationName; });
        // The search goes by variation name, and the first group that has it ends the loop. The
        // configuration is written back below even when no group matched.
        if (it == g->Variations.end()) continue;
        (*it)->IsEnabled = e.IsEnabled;
        break;
    }
    if (writeBackConfiguration) writeBackConfiguration();
}

void ProductController::OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e) {
    // Entering the editing state unlocks the structural products and a change to another state
    // locks them again.
    SetStructuralInteractable(e.FlowState == kVresEditState);
}

void ProductController::SetStructuralInteractable(bool interactable) {
    for (Product* p : StructuralProducts()) p->SetIsInteractable(interactable);
}

// ---- Display ----

void ProductController::HideProducts() {
    // Scale zero hides the products without removing them, so they still count in the list and the
    // price. PlaySpawnAnimation is the way back, through Appear.
    for (Product* p : DesignProducts()) p->GetTransform().SetLocalScale(Vector3(0.0f));
}

void ProductController::PlaySpawnAnimation() {
    for (Product* p : DesignProducts()) p->Appear(true, false);
}

}  // namespace Velto
