/*
 * Runs the editing of one product, from fetching it to uploading the changes. Initialise connects
 * to the gizmo and asks for the product; the reply goes to Load, which makes the product object
 * and a handle for each connection point and sub-product location. Later changes reach a Connector
 * from the gizmo or a view and come back through Watch, which updates the profile locations that
 * name the handle before passing the change on. Connectors and VariationGroups hold plain pointers
 * to handles, so a handle must leave both before it is destroyed. SaveConfig turns the handles and
 * profiles into JSON posts, and FinishPost counts the replies.
 */
#include "planner/editor/EditController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "catalogue/ProductCatalogue.h"
#include "data/Json.h"
#include "planner/editor/EditProduct.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "session/CentralManager.h"
#include "ui/Messenger.h"

namespace bj = boost::json;
using Platform::Gizmo::GizmoType;
using Platform::Gizmo::TransformGizmo;
using Platform::Vector3;
namespace Axes = Platform::Gizmo::Axes;

namespace {

// The rotation gizmo with all axes shows the x and z rings and the decorations; with one axis
// the y ring alone.
constexpr uint32_t kRotateAll = Axes::X | Axes::Z | Axes::Sphere | Axes::CameraLook | Axes::Boundary;

bool SamePose(const PosRot& l, const Connector& c) {
    // The location and the handle are compared in the id form (one decimal), which is how a
    // location names its handle.
    return PosRot::MakeID(l.Position, l.Rotation) == c.uniqueID();
}

// The generator is seeded once and then kept, so successive calls go on with the same sequence.
// Channels start at 0.2, which keeps the colours away from black.
Platform::Color RandomColor() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_real_distribution<float> unit(0.2f, 1.0f);
    return {unit(random), unit(random), unit(random), 1.0f};
}

}  // namespace

// The functions can be replaced one by one, and the callers check for an empty one. Whatever
// stands in for a post has to call done exactly once, because SaveConfig counts the replies.
EditController::Uploader EditController::DefaultUploader() {
    Uploader u;
    u.productEdits = [](const std::string& id, const bj::object& body, PostCallback done) {
        auto* cm = Velto::CentralManager::Instance();
        // Without a manager the answer comes at once, inside the call. SaveConfig allows for that
        // by setting its count before the first post.
        if (!cm) {
            done(false, "Geen verbinding met de server.");
            return;
        }
        cm->UpdateProduct(id, body, [done](bool ok, const std::string& text) { done(ok, text); });
    };
    u.profileOptions = [](const std::string& groupId, const bj::object& body, PostCallback done) {
        auto* cm = Velto::CentralManager::Instance();
        if (!cm) {
            done(false, "Geen verbinding met de server.");
            return;
        }
        cm->UpdateVariationGroupProfile(groupId, body, [done](bool ok, const std::string& text) { done(ok, text); });
    };
    u.fetchTestProduct = [](const std::string& id, std::function<void(bool, ProductPtr)> done) {
        Velto::ProductCatalogue::Instance().FindTestProduct(id, std::move(done));
    };
    return u;
}

void EditController::Awake() {
    // A material set before this point is kept. CreateEditProduct hands it to the product object.
    if (!defaultMat) {
        defaultMat = Platform::Material::Create();
        defaultMat->name = "EditorDefault";
        defaultMat->setColor({0.92f, 0.92f, 0.90f, 1});
    }
}

// The flag lets Initialise be called earlier by hand without Start connecting and fetching a
// second time.
void EditController::Start() {
    if (!initialised_) Initialise();
}

void EditController::Initialise() {
    initialised_ = true;
    TransformGizmo& gizmo = TransformGizmo::Of(Object().GetEngine());
    // Only these three layers can be picked. The lines to the sub-connectors are on IgnoreRaycast
    // and stay out.
    gizmo.selectableLayers = Platform::LayerBit(ProductEditorLayers::EditTarget) |
                             Platform::LayerBit(ProductEditorLayers::Connector) |
                             Platform::LayerBit(ProductEditorLayers::SubConnector);
    // Emptied first, so that after a repeated call the list holds one set of connections.
    gizmoConnections_.clear();
    gizmoConnections_.push_back(gizmo.SelectionChanged.Add([this] { OnGizmoSelectionChanged(); }));
    gizmoConnections_.push_back(gizmo.SelectionDeleted.Add(
        [this](const std::vector<Platform::SceneObject*>& objects) { OnGizmoSelectionDeleted(objects); }));
    gizmoConnections_.push_back(
        gizmo.ObjectAltered.Add([this](Platform::SceneObject& o, GizmoType) { OnGizmoAltered(o); }));
    // The gizmo is connected by now, so without a selected reference the editor can still be given
    // a product through Load.
    if (!EditorSelection::SelectedReference || !uploader.fetchTestProduct) return;
    const std::string id = EditorSelection::SelectedReference->ID;
    // The reply can come after this controller is gone; the reference then gives null and the
    // product is dropped.
    Platform::Ref<EditController> self = MakeRef<EditController>();
    uploader.fetchTestProduct(id, [self, id](bool ok, ProductPtr product) {
        EditController* c = self.Get();
        if (!c) return;
        if (!ok || !product) {
            Platform::Log::Warning("[EditController.Initialise] test product " + id + " could not be had");
            return;
        }
        c->Load(std::move(product));
    });
}

void EditController::OnDestroy() {
    // The handlers hold this controller's pointer, so they go before ClearSelection, which could
    // otherwise call back into an object being destroyed.
    gizmoConnections_.clear();
    if (auto* g = TransformGizmo::Current()) g->ClearSelection();
}

// product_ has to be set before the handles are made, because their Watch handlers look profiles
// up in it. It shares the product with EditorSelection, so profile edits are made in that same
// object. The two signals come last, when listeners can find the handles.
void EditController::Load(ProductPtr data) {
    if (!data) return;
    EditorSelection::SelectedProduct = data;
    product_ = data;
    CreateEditProduct(data);
    LoadConnectionData(*data);
    LoadSubproductLocations(*data);
    ConnectorAddedToProfileGroup.Invoke();
    ProductReady.Invoke();
}

void EditController::CreateEditProduct(const ProductPtr& data) {
    Platform::SceneObject& o = Object().GetEngine().CreateObject("EditProduct", &GetTransform());
    // The rays of Connector::Align and AddSubproductAnchor look for this layer.
    o.SetLayer(ProductEditorLayers::EditTarget);
    editProduct_ = &o.AddComponent<EditProduct>();
    editProduct_->Initialise(data, defaultMat);
}

// Call this after the handle has its pose: the id is captured here as the starting value. Each
// handler keeps its own copy of previous, which is why the lambda is mutable.
void EditController::Watch(Connector& c) {
    handleConnections_.push_back(c.ConnectorChanged.Add([this, &c, previous = c.uniqueID()](const void* sender,
                                                                                             Connector*) mutable {
        // A location of a profile names its handle by pose: when the handle moves, its
        // locations move with it, so that the profile keeps pointing at it.
        const std::string now = c.uniqueID();
        // A handle that goes from x = 1.0 to x = 1.2 gets a new id; the locations in its group
        // that still carry the old one receive the new id, position and rotation. The old id has
        // to be remembered because the handle can no longer produce it.
        if (now != previous && product_) {
            for (const auto& g : product_->VariationGroups())
                if (g && g->ID == c.ID)
                    for (auto& profile : g->Profiles)
                        for (auto& l : profile.Locations)
                            if (l.ID == previous) {
                                l.ID = now;
                                l.Position = c.Position();
                                l.Rotation = c.Rotation();
                            }
        }
        // Updated before the signal is passed on, so that a listener that moves the handle again
        // starts from the right id.
        previous = now;
        ConnectorChanged.Invoke(sender, &c);
    }));
}

void EditController::LoadConnectionData(const Velto::Data::ProductData& data) {
    for (const auto& cd : data.Connectors) AddExistingConnector(cd);
}

Connector& EditController::AddExistingConnector(const Velto::Data::ConnectorData& data) {
    const bool mechanical = data.Function == Velto::Data::Function::mechanical;
    Connector& c = Connector::Create(Object(), std::string(Velto::Data::ToString(data.Function)),
                                     mechanical ? ConnectorType::MECHANICAL : ConnectorType::DEFAULT);
    // A connection without an id gets an empty one, and BuildProductEdits writes it out as an
    // empty string.
    c.ID = data.ID.value_or("");
    // The position goes straight to the transform, but the rotation needs SetRotation because that
    // also fills the stored Euler angles. Nothing is passed on by this controller yet, since Watch
    // comes last.
    c.GetTransform().SetLocalPosition(data.ConnectionPoint.Position);
    const Vector3 r = data.ConnectionPoint.Rotation;
    c.SetRotation(this, r);
    c.SetColor(mechanical ? Platform::Color{0.95f, 0.75f, 0.15f, 1} : Platform::Color{0.15f, 0.75f, 0.85f, 1});
    if (mechanical) {
        for (const Vector3& p : data.ConnectionPoint.SubConnectors) c.AddExistingSubConnector(p);
        // The points of a mechanical connector start hidden, until ShowSubConnectors is called on
        // it.
        c.HideSubConnectors();
    }
    Connectors.push_back(&c);
    Watch(c);
    return c;
}

void EditController::LoadSubproductLocations(const Velto::Data::ProductData& data) {
    for (const auto& g : data.VariationGroups()) {
        if (!g) continue;
        // Entered before the colour is asked for, and outside the loop over locations, so a group
        // without locations is listed too.
        VariationGroups.AddEntry(g->ID);
        const Platform::Color color = VariationGroups.GetEntryColor(g->ID);
        for (const PosRot& l : g->Locations) AddExistingSubproductAnchor(g->Name, g->ID, color, l);
    }
}

// The ID is that of the group, so the anchors of one group share it and are told apart by
// uniqueID. Watch relies on this ID to find the group whose profiles follow the handle.
Connector& EditController::AddExistingSubproductAnchor(const std::string& name, const std::string& id,
                                                       Platform::Color color, const PosRot& location) {
    Connector& c = Connector::Create(Object(), name, ConnectorType::SUBPRODUCT);
    c.ID = id;
    c.SetColor(color);
    c.GetTransform().SetLocalPosition(location.Position);
    c.SetRotation(this, location.Rotation);
    Connectors.push_back(&c);
    // LoadSubproductLocations has already entered its groups; for other callers this makes the
    // entry that the next line adds to.
    VariationGroups.AddEntry(id);
    VariationGroups[id].push_back(&c);
    Watch(c);
    return c;
}

// Puts a new anchor where the ray through the screen position meets the product. Returns null when
// there is no camera, no hit or no such group; the checks come before the handle is made, so
// nothing is left behind.
Connector* EditController::AddSubproductAnchor(const std::string& groupID, Platform::Vector2 screenPosition) {
    Platform::Camera* cam = Platform::Camera::Main();
    Platform::RaycastHit hit;
    if (!cam || !Platform::Physics::Raycast(cam->ScreenPointToRay(screenPosition), hit, Platform::Physics::kInfinity,
                                            Platform::LayerBit(ProductEditorLayers::EditTarget))) {
        Platform::Log::Warning("something went terribly wrong..");
        return nullptr;
    }
    std::shared_ptr<Velto::Data::VariationGroup> group = product_ ? product_->GetVariationGroupByID(groupID) : nullptr;
    if (!group) {
        Platform::Log::Warning("[EditController.AddSubproductAnchor] no group " + groupID);
        return nullptr;
    }
    Platform::Color color = RandomColor();
    // The first handle of the same group lends its colour, so the group stays one colour; the
    // random one is for a group's first anchor.
    for (Connector* other : Connectors)
        if (other->ID == groupID) {
            color = other->Color();
            break;
        }
    Connector& c = Connector::Create(Object(), group->Name, ConnectorType::SUBPRODUCT);
    c.ID = group->ID;
    c.SetColor(color);
    c.GetTransform().SetPosition(hit.point);
    // Stands the handle's y axis on the surface, in the same way as Align.
    c.GetTransform().SetRotation(FromToRotation({0, 1, 0}, hit.normal));
    // The pose was written in world space, so the stored angles are taken from the transform here.
    // This comes before Watch, which needs the final id as its starting value.
    c.PoseAlteredByGizmo(this);
    Connectors.push_back(&c);
    VariationGroups.AddEntry(group->ID);
    VariationGroups[group->ID].push_back(&c);
    Watch(c);
    if (auto* g = TransformGizmo::Current()) g->Select(&c.Object());
    // Called besides the gizmo's own selection, so that SelectedConnector is set and listeners
    // hear of it even when there is no gizmo.
    SetSelectedConnector(this, &c);
    return &c;
}

// Takes the handle out of the profiles, the lists and the selection, then tells listeners, and
// destroys the object last. A listener therefore gets a pointer it can still read, to a handle
// that is no longer in Connectors.
void EditController::RemoveConnector(Connector* connector) {
    auto it = std::find(Connectors.begin(), Connectors.end(), connector);
    // Null, or a handle that was already removed, ends here before it is read.
    if (!connector || it == Connectors.end()) return;
    const std::string id = connector->uniqueID();
    if (product_) {
        for (const auto& g : product_->VariationGroups()) {
            if (!g) continue;
            for (auto& profile : g->Profiles) {
                // A profile is searched only when one of its locations lies exactly at the handle.
                // The id is then tried first and the rounded pose second, and at most one location
                // per profile is erased.
                bool here = std::any_of(profile.Locations.begin(), profile.Locations.end(),
                                        [&](const PosRot& l) { return l.Position == connector->Position(); });
                if (!here) continue;
                auto loc = std::find_if(profile.Locations.begin(), profile.Locations.end(),
                                        [&](const PosRot& l) { return l.ID == id; });
                // A location the backend gave an id of its own is found by its pose.
                if (loc == profile.Locations.end())
                    loc = std::find_if(profile.Locations.begin(), profile.Locations.end(),
                                       [&](const PosRot& l) { return SamePose(l, *connector); });
                if (loc != profile.Locations.end()) profile.Locations.erase(loc);
            }
        }
    }
    VariationGroups.Remove(connector);
    Connectors.erase(it);
    // Cleared ahead of the gizmo, so that OnGizmoSelectionChanged finds no selected handle and
    // does not announce the one being removed.
    if (SelectedConnector == connector) SelectedConnector = nullptr;
    if (auto* g = TransformGizmo::Current()) g->ClearSelection();
    // Set again whatever the gizmo's handlers did, and also when another handle was selected,
    // because the gizmo's selection is now empty.
    SelectedConnector = nullptr;
    ConnectorRemoved.Invoke(this, connector);
    // A listener may have destroyed the object already.
    if (!connector->Object().IsDestroyed()) Object().GetEngine().Destroy(connector->Object());
}

// The id must belong to a handle's present pose; otherwise nothing is added. The location copies
// that pose, and Watch keeps the copy in step from then on by its id.
void EditController::AddLocToProfile(Velto::Data::VariationProfile& profile, const std::string& uniqueID) {
    Connector* c = FindConnectorByUniqueID(uniqueID);
    if (!c) return;
    // A location is in a profile once: adding it again changes nothing.
    for (const PosRot& l : profile.Locations)
        if (l.ID == uniqueID || SamePose(l, *c)) return;
    PosRot l;
    l.ID = uniqueID;
    l.Position = c->Position();
    l.Rotation = c->Rotation();
    profile.Locations.push_back(l);
    ConnectorAddedToProfileGroup.Invoke();
}

// Goes by the id alone. A profile that does not hold the location stays as it is.
void EditController::RemoveLocFromProfile(Connector* connector, Velto::Data::VariationProfile& profile) {
    if (!connector) return;
    const std::string id = connector->uniqueID();
    auto it = std::find_if(profile.Locations.begin(), profile.Locations.end(),
                           [&](const PosRot& l) { return l.ID == id; });
    if (it != profile.Locations.end()) profile.Locations.erase(it);
}

// With a view as sender, Select makes the gizmo report the change, OnGizmoSelectionChanged calls
// back here with the gizmo as sender, and the call ends there.
void EditController::SetSelectedConnector(const void* sender, Connector* connector) {
    SelectedConnector = connector;
    ConnectorSelectionChanged.Invoke(sender, connector);
    TransformGizmo* gizmo = TransformGizmo::Current();
    // The gizmo already has this selection; selecting again would send the two round in a circle.
    if (!gizmo || sender == gizmo) return;
    if (connector) gizmo->Select(&connector->Object());
    else gizmo->ClearSelection();
}

// Names come in the order of the groups, and groups that share a name give one entry. Groups of
// another type than subProduct are left out.
std::vector<std::string> EditController::GetUniqueVariationGroupNames() const {
    std::vector<std::string> out;
    if (!product_) return out;
    for (const auto& g : product_->VariationGroups())
        if (g && g->Type == Velto::Data::VariationType::subProduct &&
            std::find(out.begin(), out.end(), g->Name) == out.end())
            out.push_back(g->Name);
    return out;
}

Connector* EditController::FindConnectorFor(const PosRot& location) const {
    for (Connector* c : Connectors)
        if (SamePose(location, *c)) return c;
    return nullptr;
}

// Compares with the ids the handles have now, so an id from before a move finds nothing. If two
// handles round to the same pose, the one earlier in Connectors is returned.
Connector* EditController::FindConnectorByUniqueID(const std::string& uniqueID) const {
    for (Connector* c : Connectors)
        if (c->uniqueID() == uniqueID) return c;
    return nullptr;
}

// --- Gizmo ---

void EditController::OnGizmoSelectionChanged() {
    TransformGizmo* gizmo = TransformGizmo::Current();
    if (!gizmo) return;
    // The first selected object alone decides which tools are offered.
    Platform::SceneObject* first = gizmo->FirstSelected();
    if (!first) {
        // Passing the gizmo as sender keeps SetSelectedConnector from clearing its selection once
        // more. When no handle was selected, nothing is announced.
        if (SelectedConnector) SetSelectedConnector(gizmo, nullptr);
        return;
    }
    switch (first->Layer()) {
    case ProductEditorLayers::SubConnector:
        gizmo->SetAvailable(GizmoType::Translate, true);
        // A sub-connector slides along one axis and cannot be turned. SelectedConnector is left
        // alone, so its connector can stay the selected one meanwhile.
        gizmo->SetVisibleAxes(GizmoType::Translate, Axes::X);
        gizmo->SetAvailable(GizmoType::Rotate, false);
        break;
    case ProductEditorLayers::Connector:
        gizmo->SetAvailable(GizmoType::Translate, true);
        gizmo->SetVisibleAxes(GizmoType::Translate, Axes::All);
        gizmo->SetAvailable(GizmoType::Rotate, true);
        gizmo->SetVisibleAxes(GizmoType::Rotate, kRotateAll);
        if (auto* c = first->GetComponent<Connector>()) SetSelectedConnector(gizmo, c);
        break;
    case ProductEditorLayers::EditTarget: {
        gizmo->SetAvailable(GizmoType::Translate, false);
        // Rotation is switched off at the end of the frame, when the gizmo may be gone, so a
        // reference is captured and not the pointer.
        Platform::Ref<TransformGizmo> g = gizmo->MakeRef<TransformGizmo>();
        Object().GetEngine().WaitEndOfFrame(Token(), [g] {
            if (TransformGizmo* t = g.Get()) t->SetAvailable(GizmoType::Rotate, false);
        });
        SelectedConnector = nullptr;
        // The product itself is selected: views hear that no handle is, while the gizmo keeps its
        // selection.
        ConnectorSelectionChanged.Invoke(gizmo, nullptr);
        break;
    }
    default:
        break;
    }
    gizmo->SetActiveType(GizmoType::Translate);
}

// Deletes by way of the remove methods, so that lists, profiles and listeners follow. Only the
// first object is handled.
void EditController::OnGizmoSelectionDeleted(const std::vector<Platform::SceneObject*>& objects) {
    if (objects.empty()) return;
    if (auto* c = objects.front()->GetComponent<Connector>()) RemoveConnector(c);
    else if (auto* sc = objects.front()->GetComponent<SubConnector>(); sc && sc->Parent)
        sc->Parent->RemoveSubConnector(sc);
}

// The gizmo has already written the transform, so only what depends on it is brought up to date:
// the angles, the line and the signals. The gizmo goes along as sender.
void EditController::OnGizmoAltered(Platform::SceneObject& object) {
    TransformGizmo* gizmo = TransformGizmo::Current();
    if (auto* c = object.GetComponent<Connector>()) {
        c->PoseAlteredByGizmo(gizmo);
    } else if (auto* sc = object.GetComponent<SubConnector>()) {
        sc->UpdateLine();
        sc->PositionChanged.Invoke(gizmo, sc, sc->Position());
        if (sc->Parent) sc->Parent->Changed(gizmo);
    }
}

// --- Typed values ---

std::optional<float> EditController::ReadTypedNumber(const std::string& text, float limit) {
    // "1,5" becomes 1.5. Text with a point in it, or with more than one comma, goes to the parser
    // as typed.
    std::string t = text;
    // A decimal comma, as a Dutch keyboard types it, when there is no point.
    if (t.find('.') == std::string::npos && std::count(t.begin(), t.end(), ',') == 1) std::replace(t.begin(), t.end(), ',', '.');
    std::optional<float> v = Velto::Data::Json::ParseFloatText(t);
    // The limit holds for both signs and is itself allowed: with 10, "-10" passes and "10,5" gives
    // no value. Infinity and not-a-number are refused too.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > limit) return std::nullopt;
    return v;
}

// --- Saving ---

bj::object EditController::BuildProductEdits() const {
    namespace X = Velto::Data::VeltoExtensions;
    // Takes the poses from the handles as they stand now, not from the product's own connector
    // data.
    bj::object o;
    o["id"] = product_ ? product_->ID : std::string();
    bj::array connections;
    for (const Connector* c : Connectors) {
        if (c->Type == ConnectorType::SUBPRODUCT) continue;
        bj::object point;
        point["position"] = X::Vector3ToJson(c->Position());
        point["rotation"] = X::Vector3ToJson(c->Rotation());
        // The key is left out when a connector has no sub-connectors.
        if (!c->SubConnectors.empty()) {
            bj::array subs;
            for (const SubConnector* sc : c->SubConnectors) subs.push_back(X::Vector3ToJson(sc->Position()));
            point["subConnectors"] = std::move(subs);
        }
        connections.push_back(bj::object{{"id", c->ID}, {"connectionPoint", std::move(point)}});
    }
    if (!connections.empty()) o["connections"] = std::move(connections);
    // Anchors grouped by group id, groups in id order, anchors in Connectors order.
    std::map<std::string, bj::array> byGroup;
    for (const Connector* c : Connectors) {
        if (c->Type != ConnectorType::SUBPRODUCT) continue;
        byGroup[c->ID].push_back(
            bj::object{{"position", X::Vector3ToJson(c->Position())}, {"rotation", X::Vector3ToJson(c->Rotation())}});
    }
    bj::array anchors;
    for (auto& [id, list] : byGroup) anchors.push_back(bj::object{{"id", id}, {"anchors", std::move(list)}});
    // Written even when empty, unlike connections, so that a product whose last anchor was removed
    // sends an empty list.
    o["productAnchors"] = std::move(anchors);
    const Platform::Material* m = editProduct_ ? editProduct_->Material.get() : nullptr;
    bj::object material;
    // The material keeps these switches as numbers, where exactly 1 means on. Without a material
    // they are false and the two values below are 0.
    material["glossyReflections"] = m && m->GetFloat("_GlossyReflections") == 1.0f;
    material["specularHighlights"] = m && m->GetFloat("_SpecularHighlights") == 1.0f;
    material["_Metallic"] = Velto::Data::Json::FloatValue(m ? m->GetFloat("_Metallic") : 0.0f);
    material["_Glossiness"] = Velto::Data::Json::FloatValue(m ? m->GetFloat("_Glossiness") : 0.0f);
    o["materialProperties"] = std::move(material);
    o["boxSize"] = X::Vector3ToJson(editProduct_ ? editProduct_->BoxSize : Vector3(0.0f));
    return o;
}

bj::object EditController::BuildProfileOptions(const Velto::Data::VariationGroup& group) {
    bj::array options;
    // A profile without locations is still sent, with an empty list.
    for (const auto& profile : group.Profiles) {
        bj::array ids;
        for (const PosRot& l : profile.Locations) ids.push_back(PosRot::ToJson(l));
        options.push_back(bj::object{{"name", profile.Name}, {"connectionPointLocationIds", std::move(ids)}});
    }
    return bj::object{{"profileOptions", std::move(options)}};
}

// True means the upload has started; the outcome comes later through UploadFinished. False means
// nothing was sent, as when replies to an earlier upload are still awaited.
bool EditController::SaveConfig() {
    if (!product_ || pendingPosts_ > 0 || !uploader.productEdits) return false;
    failures_.clear();
    uploadError_.clear();
    // The JSON is built in full before the first post, so the posts describe the same moment even
    // if a reply comes in between.
    const bj::object edits = BuildProductEdits();
    std::vector<std::pair<std::shared_ptr<Velto::Data::VariationGroup>, bj::object>> profiles;
    for (const auto& g : product_->VariationGroups())
        if (g && !g->Profiles.empty()) profiles.emplace_back(g, BuildProfileOptions(*g));
    // One post for the product and one for each group with profiles: two such groups make 3. The
    // full count has to stand before the first post, because a reply that comes at once would
    // otherwise bring it to zero too early.
    pendingPosts_ = 1 + static_cast<int>(profiles.size());
    Platform::Ref<EditController> self = MakeRef<EditController>();
    uploader.productEdits(product_->ID, edits, [self](bool ok, const std::string& text) {
        if (EditController* c = self.Get()) c->FinishPost("", ok, text);
    });
    for (auto& [group, body] : profiles) {
        const std::string name = group->Name;
        if (!uploader.profileOptions) {
            // Counts as a failed post, so that the count still reaches zero and the upload ends.
            FinishPost(name, false, "");
            continue;
        }
        uploader.profileOptions(group->ID, body, [self, name](bool ok, const std::string& text) {
            if (EditController* c = self.Get()) c->FinishPost(name, ok, text);
        });
    }
    return true;
}

// Must run once per post, in any order. An empty name stands for the product data, any other for a
// group's profiles.
void EditController::FinishPost(const std::string& what, bool ok, const std::string& text) {
    if (!ok) {
        failures_.push_back(what.empty() ? "de productgegevens" : "de profielen van '" + what + "'");
        // Only the first failure that brings a text has it shown; the names of the failed parts
        // are collected for all.
        if (uploadError_.empty()) {
            // The backend's own message when it sent one ({"error": {"message": ...}}).
            std::string message = text;
            std::string error;
            // {"error": {"message": "x"}} and {"error": "x"} both give x. Text that is not such
            // JSON is shown as it came.
            if (auto json = Velto::Data::Json::ParseText(text, error); json && json->is_object()) {
                const bj::value* e = json->get_object().if_contains("error");
                if (e && e->is_object() && e->get_object().if_contains("message") &&
                    e->get_object().at("message").is_string())
                    message = std::string(e->get_object().at("message").get_string());
                else if (e && e->is_string())
                    message = std::string(e->get_string());
            }
            uploadError_ = message;
        }
    }
    // The reply that brings the count to zero does the reporting. The count is then already 0 when
    // UploadFinished is raised, so a listener may call SaveConfig again.
    if (--pendingPosts_ > 0) return;
    const bool success = failures_.empty();
    std::string body;
    if (success) {
        body = "Product successfully updated.";
    } else {
        body = "Niet opgeslagen: ";
        // Gives a list such as "de productgegevens, de profielen van 'Poten'", with no comma
        // before the first.
        for (size_t i = 0; i < failures_.size(); ++i) body += (i ? ", " : "") + failures_[i];
        body += ". Je wijzigingen staan nog in de editor; probeer het opnieuw.";
        if (!uploadError_.empty()) body += "\n" + uploadError_;
        Platform::Log::Warning("[EditController.SaveConfig] upload failed: " + body);
    }
    if (Messenger* m = Messenger::Instance()) m->AddMessage(std::string("Upload ") + (success ? "Success" : "Failed"), body);
    UploadFinished.Invoke(success);
}
