/*
 * Moves a room's configuration into the scene and back again. LoadConfiguration makes the surface
 * connectors and has the controller load the structural products; that load's completion starts
 * LoadDesign, whose own completion matches products to entries, applies the limitations and sets
 * loaded_. The matching fills the loaded record, which UpdateCurrentConfigurationData needs later
 * to put undelivered entries back at their places. Update waits for the room to settle and then
 * links the products' connectors. The completions hold a Ref and test it, because the room may be
 * gone by the time they run.
 */
#include "products/SubArea.h"

#include <algorithm>
#include <cmath>

#include "catalogue/ProductCatalogue.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "products/Connector.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/RoomHooks.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

namespace VD = Velto::Data;
using Platform::Vector3;

namespace {

// Services a room offers on each surface, in both directions.
constexpr VD::Function kSurfaceFunctions[] = {VD::Function::water, VD::Function::waste, VD::Function::electrical,
                                              VD::Function::gas, VD::Function::ventilation};
constexpr float kConnectorDepth = 0.1f;  // metres behind the surface

}  // namespace

// Does nothing once installed or while there is no controller, so LoadConfiguration can call it
// twice: at its start, and again after it may have made a controller itself. The callback captures
// a Ref instead of this, and tests it before use.
void SubArea::InstallHooks() {
    if (hooks_) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    auto self = MakeRef<SubArea>();
    controller->writeBackConfiguration = [self] {
        if (SubArea* s = self.Get()) s->UpdateCurrentConfigurationData();
    };
    hooks_ = true;
}

void SubArea::LinkProducts() {
    if (ProductController* controller = ProductController::Instance())
        for (Product* p : controller->Products()) {
            // Old links go first: they may date from a time when the room was still moving.
            p->ReleaseConnectors();
            p->OccupyConnectors();
        }
}

void SubArea::Start() {
    // Only ahead of the room's own loading (see DesignPrefetch::StopAsking).
    if (Data && !config_ && !loaded_) prefetch_.Start(Object().GetEngine(), Data->ConfigurationData);
}

void SubArea::Update() {
    // The room's products hold their files now.
    if (loaded_ && prefetch_.HeldRecords() > 0) prefetch_.Release();
    // Linking needs both a request from LoadConfiguration and a finished load, since before that
    // the products may not exist yet.
    if (!linkPending_ || !loaded_) return;
    // The drop ends with a spring that moves the room a little longer than the build runs: wait
    // until the geometry is back in its place (or a few seconds at most).
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    Platform::Transform* geometry = builder ? builder->Geometry() : nullptr;
    // Without a builder there is no drop to wait for, and without geometry only the building flag
    // counts. The tolerance lets a spring that rests at 0.00005 pass as settled, but not one still
    // at 0.01.
    bool settled = !builder || (!builder->IsBuilding() && (!geometry || std::abs(geometry->LocalPosition().y) < 1e-4f));
    // Products grow in from nothing: their connectors are where they belong once they are full size.
    if (ProductController* controller = ProductController::Instance())
        for (Product* p : controller->Products()) settled = settled && !p->IsAppearing();
    // loadedAt_ is taken when LoadConfiguration begins, so the loading time counts towards the
    // limit. If loading took 4 seconds, linking follows at the first Update after it, settled or
    // not.
    if (!settled && Object().GetEngine().Time() - loadedAt_ < kLinkWaitSeconds) return;
    // Cleared before linking, so the work is done once; only LoadConfiguration sets it again.
    linkPending_ = false;
    LinkProducts();
}

void SubArea::OnDestroy() {
    prefetch_.Release();
    if (!hooks_) return;
    if (ProductController* controller = ProductController::Instance()) controller->writeBackConfiguration = nullptr;
}

// ---- Surface connectors ----

void SubArea::CreateSurfaceConnectors() {
    // The previous set is destroyed first, so that a repeated call does not leave two connectors
    // for the same surface, function and direction. A Ref that is already empty is skipped.
    for (auto& ref : surfaceConnectors_)
        if (SurfaceConnector* s = ref.Get()) Object().GetEngine().Destroy(s->Object());
    surfaceConnectors_.clear();

    Platform::Engine& engine = Object().GetEngine();
    for (const RoomSurface& surface : CurrentRoomSurfaces()) {
        // Fewer than three points enclose no area to put a box on.
        if (surface.points.size() < 3) continue;
        const Vector3 normal = glm::normalize(surface.normal);
        const Vector3 right = glm::normalize(surface.right);
        // This operand order makes right, up and normal a right-handed basis: normal (0, 0, 1) and
        // right (1, 0, 0) give up (0, 1, 0). The conversion to a quaternion below needs that,
        // since a mirrored basis is not a rotation.
        const Vector3 up = glm::normalize(glm::cross(normal, right));
        // Extent of the surface along its own axes.
        float minR = 1e9f, maxR = -1e9f, minU = 1e9f, maxU = -1e9f;
        for (const Vector3& p : surface.points) {
            const Vector3 d = p - surface.center;
            minR = std::min(minR, glm::dot(d, right));
            maxR = std::max(maxR, glm::dot(d, right));
            minU = std::min(minU, glm::dot(d, up));
            maxU = std::max(maxU, glm::dot(d, up));
        }
        // Skips surfaces without width or height. A zero-length normal or right vector ends here
        // too: its offsets are NaN, std::min and std::max then keep their first argument, and the
        // start values 1e9 and -1e9 remain.
        if (!(maxR > minR) || !(maxU > minU)) continue;
        // surface.center need not lie midway between the extremes, so the middle is worked out
        // from them. Points reaching from -1 to 3 along right give a middle 1 metre to the right
        // of the center and a box 4 metres wide.
        const Vector3 middle = surface.center + right * ((minR + maxR) * 0.5f) + up * ((minU + maxU) * 0.5f);
        // The columns are the directions of the local axes: the box's x runs along right, its y
        // along up and its z along the normal. The box size and center below rely on this.
        const Platform::Matrix4 basis(Platform::Vector4(right, 0), Platform::Vector4(up, 0),
                                      Platform::Vector4(normal, 0), Platform::Vector4(0, 0, 0, 1));
        const Platform::Quaternion rotation = glm::quat_cast(basis);
        const char* kind = surface.kind == RoomSurface::Kind::Wall    ? "wall"
                           : surface.kind == RoomSurface::Kind::Floor ? "floor"
                                                                      : "ceiling";
        // Five functions in two directions make ten connectors per surface, all with the same pose
        // and box; only their data tells them apart.
        for (VD::Function function : kSurfaceFunctions) {
            for (VD::GivesOrTakes direction : {VD::GivesOrTakes::gives, VD::GivesOrTakes::takes}) {
                Platform::SceneObject& object = engine.CreateObject(
                    std::string("Surface connector ") + kind + " " + std::string(VD::ToString(function)) + " " +
                        std::string(VD::ToString(direction)),
                    &GetTransform());
                object.SetLayer(Platform::Layers::IgnoreRaycast);
                // The world pose has to be set before the reparenting below, which keeps it and
                // derives the local pose from it.
                object.GetTransform().SetPosition(middle);
                object.GetTransform().SetRotation(rotation);
                // Below the surface's own object, so that it moves with it (the room is still
                // settling into its place when its configuration loads).
                if (Platform::SceneObject* owner = surface.object.Get())
                    object.GetTransform().SetParent(&owner->GetTransform(), true);
                VD::ConnectorData data;
                data.Function = function;
                data.GivesOrTakes = direction;
                auto& connector = object.AddComponent<SurfaceConnector>();
                // The connector keeps its pose in the room; its data's point is the origin.
                const Vector3 position = object.GetTransform().LocalPosition();
                const Platform::Quaternion local = object.GetTransform().LocalRotation();
                connector.Initialise(data);
                object.GetTransform().SetLocalPosition(position);
                object.GetTransform().SetLocalRotation(local);
                auto& box = object.AddComponent<Platform::BoxCollider>();
                box.SetSize(Vector3(maxR - minR, maxU - minU, kConnectorDepth));
                // Local z is the normal, so the box spans -0.1 to 0 on it: the front face lies in
                // the surface and the body on the side facing away from the normal.
                box.SetCenter(Vector3(0.0f, 0.0f, -kConnectorDepth * 0.5f));
                surfaceConnectors_.push_back(connector.MakeRef<SurfaceConnector>());
            }
        }
    }
}

// ---- Loading ----

void SubArea::LoadConfiguration(std::shared_ptr<VD::ConfigurationData> p_config) {
    prefetch_.StopAsking();
    InstallHooks();
    config_ = std::move(p_config);
    // Forgets which products belonged to the previous configuration. loaded_ then stays false
    // until the design is in, which holds back the linking in Update and is what
    // IsConfigurationLoaded reports.
    loaded = {};
    loaded_ = false;
    linkPending_ = true;
    loadedAt_ = Object().GetEngine().Time();
    CreateSurfaceConnectors();
    auto design = config_ ? config_->SelectedDesign() : nullptr;
    if (!design) {
        // Nothing to load, and nothing to wait for.
        loaded_ = true;
        return;
    }
    ProductController* controller = ProductController::Instance();
    if (!controller) {
        // A room needs someone to own its products: a scene without a controller gets one.
        Platform::Log::Info("[SubArea.LoadConfiguration] no product controller in the scene; making one");
        controller = &Object().GetEngine().CreateObject("ProductController").AddComponent<ProductController>();
        // The new controller does not have this room's callback yet, so the flag is dropped to let
        // the InstallHooks below do its work.
        hooks_ = false;
    }
    InstallHooks();
    design_ = design;
    // Recorded before the request, because MatchStructural reads it in the completion.
    loaded.structural = design->StructuralProducts;
    auto self = MakeRef<SubArea>();
    controller->LoadStructuralProductList(design->StructuralProducts, [self, design] {
        SubArea* s = self.Get();
        // The room may have been destroyed during the load. The design is asked for only from
        // here, so the structural products come first and are matched before any design product.
        if (!s || s->IsDestroyed()) return;
        s->MatchStructural();
        s->LoadDesign(design);
    });
}

void SubArea::LoadDesign(std::shared_ptr<VD::DesignData> p_design) {
    if (!p_design) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    design_ = p_design;
    // Each call takes a new number for its completion to compare. If call 1 is still loading when
    // call 2 starts, the completion of call 1 finds designLoad_ at 2 and returns, so it does not
    // mark the newer design as loaded.
    const uint64_t load = ++designLoad_;
    loaded_ = false;
    if (!p_design->ProductList.empty()) {
        LoadReplacementData(p_design->ProductList, *p_design);
        loaded.entries = p_design->ProductList;
        loaded.products.assign(loaded.entries.size(), {});
        loaded.delivered.assign(loaded.entries.size(), true);  // until the list has answered
        std::vector<VD::ProductSaveData> saves;
        saves.reserve(p_design->ProductList.size());
        for (const auto& entry : p_design->ProductList) saves.push_back(entry.AsProductSaveData());
        auto self = MakeRef<SubArea>();
        controller->LoadProductList(
            saves,
            [self, p_design, load] {
                SubArea* s = self.Get();
                if (!s || s->IsDestroyed() || load != s->designLoad_) return;
                // The order matters: matching needs the finished products, the limitations are
                // applied to those products' variation groups and would miss them any earlier, and
                // loaded_ comes last so that nobody sees a half-prepared design.
                s->MatchDesign();
                s->LoadLimitations(p_design->LimitationJson, false);
                if (ProductController* c = ProductController::Instance()) c->UpdateTotalPrice();
                s->loaded_ = true;
            },
            false);
        return;
    }
    // An empty design sends no request, so the work is finished here. The lists of an earlier
    // design are cleared, or write-back would add its undelivered entries to this one, and the
    // listeners are told directly.
    loaded.entries.clear();
    loaded.products.clear();
    loaded.delivered.clear();
    loaded_ = true;
    if (!controller->DesignProductsReady.Empty()) controller->DesignProductsReady.Invoke();
}

void SubArea::LoadReplacementData(const std::vector<VD::ProductOptionsData>& p_list, const VD::DesignData&) {
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    auto& catalogue = ProductCatalogue::Instance();
    for (const auto& entry : p_list) {
        for (const auto& replacement : entry.Replacements) {
            // Registered under the entry's unique ID even if the catalogue has no record for it;
            // only the variation check below needs the record.
            controller->AddProductReplacement(entry.GetUniqueID(), replacement);
            auto record = catalogue.FindProductMetaDataByID(replacement.ID);
            if (!record) continue;
            for (const auto& group : record->VariationGroups()) {
                if (!group) continue;
                auto current = group->CurrentVariation();
                // A disabled current variation gives way to the first enabled one. With A current
                // and disabled, B disabled and C enabled, C is chosen; if none is enabled, A
                // stays.
                if (!current || current->IsEnabled) continue;
                for (const auto& v : group->Variations) {
                    if (v && v->IsEnabled) {
                        group->SetCurrentVariation(v);
                        break;
                    }
                }
            }
        }
    }
}

void SubArea::LoadLimitations(const boost::json::array& p_limitations, bool /*p_firstLoad*/) {
    if (p_limitations.empty()) return;
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    // Each group is offered every element of the array; pairing elements with groups is left to
    // ParseEnabledStates. A group reached by both loops below is parsed twice, so parsing has to
    // stand repetition.
    auto apply = [&p_limitations](const std::shared_ptr<VD::VariationGroup>& group) {
        if (!group) return;
        for (const auto& element : p_limitations) group->ParseEnabledStates(element, false);
    };
    for (Product* p : controller->Products())
        if (p->Data())
            for (const auto& group : p->Data()->VariationGroups()) apply(group);
    for (const auto& group : controller->GetAllVariationGroups(nullptr, false)) apply(group);
}

// Products were made in list order, with the entries the catalogue could not deliver left out:
// walking both lists in step pairs each product with its entry.
void SubArea::MatchDesign() {
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    // Everything starts as undelivered. What is still false after the walk is what write-back
    // copies from the loaded entry.
    loaded.products.assign(loaded.entries.size(), {});
    loaded.delivered.assign(loaded.entries.size(), false);
    size_t next = 0;
    for (Product* p : controller->DesignProducts()) {
        const std::string id = p->SavedData().ID;
        // Starting at next keeps equal IDs apart. With entries A, B, A and products A, A (B
        // undelivered), the first product takes entry 0 and the second passes B and takes entry 2;
        // starting from 0 each time, both would take entry 0.
        for (size_t i = next; i < loaded.entries.size(); ++i) {
            if (loaded.entries[i].SelectedProduct.ID == id) {
                loaded.products[i] = p->MakeRef<Product>();
                loaded.delivered[i] = true;
                next = i + 1;
                break;
            }
        }
    }
}

// The same walk in step as in MatchDesign, over save data that carries its ID directly. A product
// without a matching entry leaves next where it is, so later ones can still match.
void SubArea::MatchStructural() {
    ProductController* controller = ProductController::Instance();
    if (!controller) return;
    loaded.structuralProducts.assign(loaded.structural.size(), {});
    loaded.structuralDelivered.assign(loaded.structural.size(), false);
    size_t next = 0;
    for (Product* p : controller->StructuralProducts()) {
        const std::string id = p->SavedData().ID;
        for (size_t i = next; i < loaded.structural.size(); ++i) {
            if (loaded.structural[i].ID == id) {
                loaded.structuralProducts[i] = p->MakeRef<Product>();
                loaded.structuralDelivered[i] = true;
                next = i + 1;
                break;
            }
        }
    }
}

// ---- Writing back ----

void SubArea::UpdateCurrentConfigurationData() {
    ProductController* controller = ProductController::Instance();
    // Until LoadConfiguration has set config_, the configuration of the room's own data is used.
    std::shared_ptr<VD::ConfigurationData> config = config_ ? config_ : (Data ? Data->ConfigurationData : nullptr);
    auto design = config ? config->SelectedDesign() : nullptr;
    // Both lists are replaced below, so without a controller to supply products the design must be
    // left as it is.
    if (!controller || !design) return;

    // Structural products, with the ones that were not delivered kept at their places.
    {
        std::vector<VD::ProductSaveData> list;
        std::vector<bool> emitted(loaded.structural.size(), false);
        // Adds the undelivered entries below limit that have not been added yet. With A, B, C
        // loaded and B undelivered, reaching C at index 2 adds B first, so the order A, B, C
        // survives. An entry that was delivered but whose product is gone is not added, so a
        // removal carries over into the saved design.
        auto emitMissingBefore = [&](size_t limit) {
            for (size_t i = 0; i < std::min(limit, loaded.structural.size()); ++i)
                if (!emitted[i] && i < loaded.structuralDelivered.size() && !loaded.structuralDelivered[i]) {
                    list.push_back(loaded.structural[i]);
                    emitted[i] = true;
                }
        };
        for (Product* p : controller->StructuralProducts()) {
            for (size_t i = 0; i < loaded.structuralProducts.size(); ++i)
                if (loaded.structuralProducts[i].Is(p)) {
                    emitMissingBefore(i);
                    emitted[i] = true;
                }
            list.push_back(p->GetSaveData());
        }
        // Picks up undelivered entries that come after the last matched product, or all of them if
        // no product matched.
        emitMissingBefore(loaded.structural.size());
        design->StructuralProducts = std::move(list);
    }

    // The design's products.
    {
        std::vector<VD::ProductOptionsData> list;
        std::vector<bool> emitted(loaded.entries.size(), false);
        auto emitMissingBefore = [&](size_t limit) {
            for (size_t i = 0; i < std::min(limit, loaded.entries.size()); ++i)
                if (!emitted[i] && i < loaded.delivered.size() && !loaded.delivered[i]) {
                    list.push_back(loaded.entries[i]);
                    emitted[i] = true;
                }
        };
        for (Product* p : controller->DesignProducts()) {
            // Stays null for a product that came from no loaded entry, such as one added since.
            const VD::ProductOptionsData* origin = nullptr;
            for (size_t i = 0; i < loaded.products.size(); ++i)
                if (loaded.products[i].Is(p)) {
                    emitMissingBefore(i);
                    emitted[i] = true;
                    origin = &loaded.entries[i];
                }
            // Tested after the matching, so an unplaced product writes no entry of its own but
            // still lets the undelivered entries before it take their places.
            if (!p->IsPlaced()) continue;
            const VD::ProductSaveData& save = p->GetSaveData();
            VD::ProductOptionsData entry;
            entry.Replacements = controller->GetProductReplacements(*p);
            entry.Position = save.Position;
            entry.Rotation = save.Rotation;
            entry.Scale = save.Scale;
            entry.SelectedProduct = VD::ProductOptionsData::ProductOption(save.ID, save.ExtraPrice);
            entry.SelectedProduct.Variations = save.SelectedVariations;
            // Kept from the loaded entry: the planner's optional flag and the option's own size.
            if (origin) {
                entry.IsOptional = origin->IsOptional;
                entry.SelectedProduct.Scale = origin->SelectedProduct.Scale;
            } else {
                entry.SelectedProduct.Scale = save.Scale;
            }
            list.push_back(std::move(entry));
        }
        emitMissingBefore(loaded.entries.size());
        design->ProductList = std::move(list);
    }

    // Outside a planner's session the design keeps the limitations it already had.
    if (Session::IsPlanner()) design->LimitationJson = GetLimitationJson();
}

// Writes the products back first, so the JSON shows the room as it is now. If write-back has no
// controller or no selected design, the configuration is returned as it stands; without any
// configuration the result is empty.
std::optional<boost::json::object> SubArea::GetConfiguration(bool p_choicesSubmitted) {
    UpdateCurrentConfigurationData();
    std::shared_ptr<VD::ConfigurationData> config = config_ ? config_ : (Data ? Data->ConfigurationData : nullptr);
    if (!config) return std::nullopt;
    return config->ToJson(p_choicesSubmitted);
}

// The counterpart of LoadLimitations: one element per variation group the controller lists.
// Without a controller the array is empty, which LoadLimitations takes as nothing to apply.
boost::json::array SubArea::GetLimitationJson() const {
    boost::json::array out;
    if (ProductController* controller = ProductController::Instance())
        for (const auto& group : controller->GetAllVariationGroups(nullptr, false))
            out.push_back(group->ToLimitationJson());
    return out;
}

// Reads the configuration without a write-back, since questions do not depend on the products.
boost::json::array SubArea::GetQuestionsJson() const {
    boost::json::array out;
    std::shared_ptr<VD::ConfigurationData> config = config_ ? config_ : (Data ? Data->ConfigurationData : nullptr);
    if (config)
        for (const auto& question : config->Questions) out.push_back(question.ToJson());
    return out;
}

}  // namespace Velto
