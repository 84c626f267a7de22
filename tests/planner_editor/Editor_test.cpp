// The product editor: what a save writes for the shapes of product that matter, the context
// menus, profiles and removed anchors, typed values, the two posts of an upload, and a handle
// moved along one axis by a mouse drag on the gizmo (drawn headless when GL is there).
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/Json.h"
#include "data/Product.h"
#include "planner/editor/EditController.h"
#include "planner/editor/EditInput.h"
#include "planner/editor/EditProduct.h"
#include "planner/editor/EditorScreens.h"
#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/Storage.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/EventSystem.h"
#include "ui/Messenger.h"

namespace bj = boost::json;
using Platform::Vector2;
using Platform::Vector3;
using Platform::Gizmo::GizmoType;
using Platform::Gizmo::TransformGizmo;

namespace {

// --- Products as the backend sends them ---

std::string Connection(const std::string& id, const std::string& function, const std::string& subs = "") {
    // The position (0.1, 0.2, 0.3) and the 90 degree turn about Y are the same for every
    // connection made here, so tests tell connections apart by id or by order. The subs text is
    // spliced in as raw JSON and must be a whole array; left empty, the subConnectors member is
    // absent rather than an empty list.
    return R"({"id":")" + id + R"(","function":")" + function +
           R"(","givesOrTakes":"takes","connectionRange":0.05,"connectionPoint":{"position":{"X":0.1,"Y":0.2,"Z":0.3},)"
           R"("rotation":{"X":0,"Y":90,"Z":0})" +
           (subs.empty() ? "" : R"(,"subConnectors":)" + subs) + "}}";
}

// Locations and profile go in as raw JSON, so locations needs its own square brackets ("[]" for
// none), and the default profile "null" becomes the JSON null literal, not a string.
std::string Group(const std::string& id, const std::string& name, const std::string& locations,
                  const std::string& profile = "null") {
    return R"({"id":")" + id + R"(","name":")" + name +
           R"(","type":"sub-product","isNeeded":false,"productOptions":[{"name":"A","productId":"p-a","extraPrice":0}],)"
           R"("locations":)" + locations + R"(,"profile":)" + profile + "}";
}

// Floats are written by the data layer's own formatter. Only the turn about Y can be chosen; X and
// Z rotation stay 0.
std::string Location(float x, float y, float z, float ry = 0) {
    auto f = [](float v) { return Velto::Data::Json::FormatFloat(v); };
    return R"({"position":{"X":)" + f(x) + R"(,"Y":)" + f(y) + R"(,"Z":)" + f(z) + R"(},"rotation":{"X":0,"Y":)" + f(ry) +
           R"(,"Z":0}})";
}

// Unlike the locations of a group, connections and groups come without brackets: they are array
// elements joined by commas, and an empty string gives an empty array. The material and box values
// are fixed, and the save tests compare against them.
std::string Product(const std::string& connections, const std::string& groups) {
    return R"({"id":"p-edit","name":"Testwastafel","type":"main","boxSize":{"X":0.6,"Y":0.2,"Z":0.4},)"
           R"("materialProperties":{"_Metallic":0.1,"_Glossiness":0.6,"specularHighlights":true,"glossyReflections":false},)"
           R"("connections":[)" + connections + R"(],"variationGroups":[)" + groups + "]}";
}

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. On a parse
// failure the test is marked failed and a null pointer comes back, which EditorScene accepts by
// loading nothing.
std::shared_ptr<Velto::Data::ProductData> Parse(const std::string& text) {
    auto r = Velto::Data::ProductData::Parse(text);
    EXPECT_TRUE(r.Ok()) << r.Error();
    return r ? std::make_shared<Velto::Data::ProductData>(std::move(r).Value()) : nullptr;
}

// A slab under the handles so that rays from the camera meet the model.
void GiveModel(Velto::Data::ProductData& p) {
    // The vertices are changed on a copy, so the mesh handed out by CubeMesh keeps its shape.
    // Height is scaled by 0.2 and then raised by 0.1: a corner at y = 0.5 lands on 0.5 * 0.2 + 0.1
    // = 0.2 and one at -0.5 on 0. The slab thus stands on y = 0 with its top at y = 0.2, the
    // height the click and align tests count on.
    auto cube = Platform::Primitives::CubeMesh();
    auto slab = std::make_shared<Platform::Mesh>(*cube);
    std::vector<Vector3> v = slab->GetVertices();
    for (Vector3& x : v) x = x * Vector3(0.6f, 0.2f, 0.4f) + Vector3(0, 0.1f, 0);
    slab->SetVertices(v);
    // The bounds still describe the unscaled cube until they are computed again from the new
    // vertices.
    slab->RecalculateBounds();
    p.Geometry->Mesh = std::vector<std::shared_ptr<Platform::Mesh>>{slab};
}

// --- The editor in a scene, without a backend ---

struct EditorScene {
    // Time moves only when Frames advances this clock. The engine is built on it, so it is
    // declared first and outlives the engine.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::GLContext> context;
    std::unique_ptr<Platform::Engine> engine;
    std::unique_ptr<Platform::Renderer> renderer;
    // These four point at components owned by objects in the engine; they are dangling once the
    // engine is reset in the destructor.
    EditController* controller = nullptr;
    Velto::UI::UI_ProductEditor* screen = nullptr;
    Messenger* messenger = nullptr;
    Platform::Camera* camera = nullptr;
    struct Post {
        std::string path;
        std::string body;
    };
    // Both hooks push to posts and answers together, so answers[i] replies to posts[i]. No reply
    // comes by itself: a test calls the stored callback when it wants, in the order and with the
    // result it wants. Later saves append, so a second save of two posts has the indexes 2 and 3.
    std::vector<Post> posts;
    std::vector<EditController::PostCallback> answers;

    // A null product gives a scene with the screen and controller but nothing loaded. With draw
    // set, a GL context is tried for as well.
    explicit EditorScene(std::shared_ptr<Velto::Data::ProductData> product, bool draw = false) {
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Platform::Screen::SetSize(1280, 720);
        Platform::Screen::SetDpi(96);
        // A context that cannot be made leaves the pointer null and is no failure: the renderer is
        // then not created either, and a test that wants pixels checks the renderer first.
        if (draw) {
            std::string error;
            context = Platform::GLContext::CreateHeadless(1280, 720, error);
        }
        engine = std::make_unique<Platform::Engine>(clock);
        if (context) {
            renderer = std::make_unique<Platform::Renderer>(*context);
            renderer->Attach(*engine);
        }
        messenger = &engine->CreateObject("Messenger").AddComponent<Messenger>();
        Platform::SceneObject& cam = engine->CreateObject("Editor Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Platform::Camera>();
        cam.AddComponent<EditorCamera>();
        Platform::GestureRecognizer::Of(*engine);
        Platform::SceneObject& o = engine->CreateObject("EditController");
        controller = &o.AddComponent<EditController>();
        // The hooks are in place before anything is loaded or saved. They capture this, which
        // stays valid because the scene can be neither copied (it holds unique_ptr members) nor
        // moved (it declares a destructor).
        controller->uploader.productEdits = [this](const std::string& id, const bj::object& body,
                                                   EditController::PostCallback done) {
            posts.push_back({"/product/" + id + "/storeProductEdits", Velto::Data::Json::WriteCompact(body)});
            answers.push_back(std::move(done));
        };
        controller->uploader.profileOptions = [this](const std::string& id, const bj::object& body,
                                                     EditController::PostCallback done) {
            posts.push_back({"/variation/" + id + "/updateProfileOptions", Velto::Data::Json::WriteCompact(body)});
            answers.push_back(std::move(done));
        };
        controller->uploader.fetchTestProduct = nullptr;
        screen = &Velto::UI::UI_ProductEditor::Build(engine->CreateObject("ProductEditorScreen"));
        // The screen has run two frames before the product arrives, and two more follow the load,
        // so tests start from a scene that has already been updated with its product.
        Frames(2);
        if (product) controller->Load(product);
        Frames(2);
    }
    ~EditorScene() {
        // The order matters: the menu is closed while the engine still lives, the renderer lets go
        // of the engine before that is destroyed, and the context goes last because the renderer
        // was built on it.
        MouseMenu::CloseCurrent();
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        context.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // One step is 1/60 s of simulated time whatever the machine's speed, so Frames(14) is
            // about 0.23 s for the code under test.
            clock.Advance(1.0 / 60.0);
            engine->RunFrame();
        }
    }
    // The edits are written to text and parsed again, so a test sees the values as they would be
    // posted, number formatting included. Text that does not parse gives an empty object.
    bj::object Saved() const {
        std::string error;
        auto v = Velto::Data::Json::ParseText(Velto::Data::Json::WriteCompact(controller->BuildProductEdits()), error);
        return v ? v->get_object() : bj::object{};
    }
    // Counts only the handles whose name matches, in the order of Connectors: nth is lowered only
    // after the name test has passed. With water, Kraan, Kraan, a call for "Kraan" and 1 meets the
    // first Kraan with nth = 1 and passes on, then returns the second with nth = 0.
    Connector* Handle(const std::string& name, int nth = 0) const {
        for (Connector* c : controller->Connectors)
            if (c->Name() == name && nth-- == 0) return c;
        // Fewer handles of that name than asked for.
        return nullptr;
    }
    // Opens the menu through the screen's own entry point, at a fixed spot, so no click has to hit
    // the object. No open menu reads as an empty list of labels.
    std::vector<std::string> MenuOn(Platform::SceneObject& o, HitType type) {
        screen->OpenContextMenu({400, 400}, static_cast<int>(type), &o);
        MouseMenu* m = MouseMenu::Current();
        return m ? m->Labels() : std::vector<std::string>{};
    }
    bool Has(const std::vector<std::string>& labels, const std::string& l) const {
        return std::find(labels.begin(), labels.end(), l) != labels.end();
    }
};

// Profiles store whole positions and rotations, not ids. The tests that use this text therefore
// give their group the same two locations: the first is in both profiles, the second, turned 90
// degrees, only in "Alle posities".
const std::string kTwoTapProfile =
    R"({"name":"Positie","profileOptions":[{"name":"Standaard","connectionPointLocationIds":[)" + Location(0, 0.2f, -0.1f) +
    R"(]},{"name":"Alle posities","connectionPointLocationIds":[)" + Location(0, 0.2f, -0.1f) + "," +
    Location(0.2f, 0.2f, -0.1f, 90) + "]}]}";

// --- Saving ---

TEST(EditorSave, WithoutMechanicalPointsNoSubConnectionIsOfferedOrWritten) {
    // Neither function is "mechanical", so sub-connections must be missing in two places: from the
    // menu and from the saved text.
    EditorScene s(Parse(Product(Connection("c-water", "water") + "," + Connection("c-waste", "waste"), "")));
    ASSERT_EQ(s.controller->Connectors.size(), 2u);
    auto labels = s.MenuOn(s.Handle("water")->Object(), HitType::CONNECTOR);
    EXPECT_TRUE(s.Has(labels, "Align to Surface"));
    EXPECT_FALSE(s.Has(labels, "Add SubConnection"));
    EXPECT_FALSE(s.Has(labels, "Remove Subproduct"));
    bj::object saved = s.Saved();
    ASSERT_TRUE(saved.contains("connections"));
    const auto& connections = saved.at("connections").as_array();
    ASSERT_EQ(connections.size(), 2u);
    // The member itself has to be absent; an empty subConnectors array would fail here.
    for (const auto& c : connections) {
        EXPECT_FALSE(c.at("connectionPoint").as_object().contains("subConnectors")) << bj::serialize(c);
        EXPECT_TRUE(c.at("connectionPoint").as_object().contains("position"));
    }
    EXPECT_EQ(connections[0].at("id").as_string(), "c-water");
    EXPECT_EQ(saved.at("id").as_string(), "p-edit");
}

TEST(EditorSave, AMechanicalPointOffersSubConnectionsAndWritesThem) {
    // The product starts with one sub-connector at X 0.3, so both a loaded one and a newly added
    // one pass through the same save.
    EditorScene s(Parse(Product(Connection("c-wall", "mechanical", R"([{"X":0.3,"Y":0,"Z":0}])"), "")));
    Connector* h = s.Handle("mechanical");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Type, ConnectorType::MECHANICAL);
    ASSERT_EQ(h->SubConnectors.size(), 1u);
    EXPECT_FALSE(h->SubConnectors[0]->Object().ActiveSelf()) << "sub-connectors start hidden";
    auto labels = s.MenuOn(h->Object(), HitType::CONNECTOR);
    ASSERT_TRUE(s.Has(labels, "Add SubConnection"));
    h->AddNewSubConnector();
    // The assignment copies the object out, because the value returned by Saved is a temporary
    // that is gone after this statement.
    bj::object point = s.Saved().at("connections").as_array()[0].at("connectionPoint").as_object();
    ASSERT_TRUE(point.contains("subConnectors"));
    const auto& subs = point.at("subConnectors").as_array();
    ASSERT_EQ(subs.size(), 2u);
    // The loaded sub-connector keeps its place in front and the added one is appended behind it.
    EXPECT_DOUBLE_EQ(subs[0].at("X").to_number<double>(), 0.3);
    EXPECT_DOUBLE_EQ(subs[1].at("X").to_number<double>(), 0.1);
    // The sub-connector's own menu removes it, and the parent is selected again.
    auto subLabels = s.MenuOn(h->SubConnectors[1]->Object(), HitType::SUBCONNECTOR);
    EXPECT_EQ(subLabels, std::vector<std::string>{"Remove SubConnection"});
    // The menu above is only read for its labels; the removal is called directly. Afterwards the
    // list is back to one and the gizmo's selection is the parent handle.
    h->RemoveSubConnector(h->SubConnectors[1]);
    EXPECT_EQ(h->SubConnectors.size(), 1u);
    EXPECT_EQ(TransformGizmo::Current()->FirstSelected(), &h->Object());
}

TEST(EditorSave, ConnectionsAndAnchorsMembersFollowWhatTheProductHas) {
    // The two members follow different rules. Connections is left out altogether when the product
    // has none, while productAnchors is written each time, with one entry per group that has at
    // least one anchor. A group with an empty locations list therefore counts as 0, the same as
    // having no group.
    struct Case {
        const char* what;
        std::string product;
        bool connections;
        size_t anchorGroups;
    };
    const Case cases[] = {
        {"only anchors", Product("", Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, 0) + "]")), false, 1},
        {"no anchors", Product(Connection("c-water", "water"), ""), true, 0},
        {"neither", Product("", ""), false, 0},
        {"a group without locations", Product(Connection("c-water", "water"), Group("vg-tap", "Kraan", "[]")), true, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own scene, torn down at the end of the pass, so no handle or
        // selection carries over to the next product.
        EditorScene s(Parse(c.product));
        bj::object saved = s.Saved();
        EXPECT_EQ(saved.contains("connections"), c.connections) << c.what;
        ASSERT_TRUE(saved.contains("productAnchors")) << c.what;
        EXPECT_EQ(saved.at("productAnchors").as_array().size(), c.anchorGroups) << c.what;
        // Every save carries the material and the box.
        const auto& m = saved.at("materialProperties").as_object();
        EXPECT_TRUE(m.at("specularHighlights").as_bool()) << c.what;
        EXPECT_FALSE(m.at("glossyReflections").as_bool()) << c.what;
        EXPECT_NEAR(m.at("_Glossiness").to_number<double>(), 0.6, 1e-6) << c.what;
        EXPECT_TRUE(saved.at("boxSize").as_object().contains("X")) << c.what;
    }
    // Checked on the raw text, which tells an empty array from null.
    EditorScene none(Parse(Product(Connection("c-water", "water"), "")));
    EXPECT_NE(Velto::Data::Json::WriteCompact(none.controller->BuildProductEdits()).find(R"("productAnchors":[])"),
              std::string::npos);
}

TEST(EditorSave, AnchorsOfOneGroupShareOneEntryInConnectorsOrderAndGroupsGoByID) {
    // The groups are given with vg-tap first but expected with vg-greep first, so the entries are
    // sorted by id and not kept in product order. Inside vg-tap the anchors are given as 0.3,
    // -0.3, so sorting them by X would show up as a swap.
    EditorScene s(Parse(Product(
        "", Group("vg-tap", "Kraan", "[" + Location(0.3f, 0.2f, 0) + "," + Location(-0.3f, 0.2f, 0) + "]") + "," +
                Group("vg-greep", "Greep", "[" + Location(0, 0.5f, 0.2f) + "]"))));
    bj::array anchors = s.Saved().at("productAnchors").as_array();
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0].at("id").as_string(), "vg-greep");
    EXPECT_EQ(anchors[1].at("id").as_string(), "vg-tap");
    const auto& taps = anchors[1].at("anchors").as_array();
    ASSERT_EQ(taps.size(), 2u);
    // This near-exact comparison also checks the number formatting: the handle holds 0.3f, which
    // widened to a double is about 0.300000012 and would fail, while the short decimal 0.3 in the
    // text passes.
    EXPECT_DOUBLE_EQ(taps[0].at("position").at("X").to_number<double>(), 0.3);
    EXPECT_DOUBLE_EQ(taps[1].at("position").at("X").to_number<double>(), -0.3);
    EXPECT_TRUE(taps[0].as_object().contains("rotation"));
    // An anchor's menu: remove, and no sub-connections.
    auto labels = s.MenuOn(s.Handle("Kraan")->Object(), HitType::CONNECTOR);
    EXPECT_TRUE(s.Has(labels, "Remove Subproduct"));
    EXPECT_FALSE(s.Has(labels, "Add SubConnection"));
}

// --- Profiles ---

TEST(EditorProfiles, RemovingAnAnchorTakesItOutOfItsProfilesAndTheirList) {
    // The product is kept in the test because the controller edits this same object: the profile
    // checks below read the group straight from it, without a save.
    auto product = Parse(Product(
        "", Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, -0.1f) + "," + Location(0.2f, 0.2f, -0.1f, 90) + "]",
                  kTwoTapProfile)));
    EditorScene s(product);
    auto group = product->GetVariationGroupByID("vg-tap");
    ASSERT_EQ(group->Profiles.size(), 2u);
    ASSERT_EQ(group->Profiles[1].Locations.size(), 2u);
    // The labels are flat: a heading of group and profile name, then each option followed by the
    // indexes of the locations it holds. "Standaard" has one location (0), "Alle posities" two (0
    // and 1).
    EXPECT_EQ(s.screen->ProfileListLabels(),
              (std::vector<std::string>{"Kraan:Positie", "Standaard", "0", "Alle posities", "0", "1"}));
    // The second tap handle is the one at x = 0.2, which only "Alle posities" holds. Removing it
    // must leave "Standaard" at one location and bring the other from two to one.
    Connector* right = s.Handle("Kraan", 1);
    ASSERT_NE(right, nullptr);
    s.controller->RemoveConnector(right);
    s.Frames(1);
    EXPECT_EQ(group->Profiles[0].Locations.size(), 1u);
    ASSERT_EQ(group->Profiles[1].Locations.size(), 1u);
    EXPECT_EQ(group->Profiles[1].Locations[0].Position, Vector3(0, 0.2f, -0.1f));
    EXPECT_EQ(s.screen->ProfileListLabels(),
              (std::vector<std::string>{"Kraan:Positie", "Standaard", "0", "Alle posities", "0"}));
    EXPECT_EQ(s.controller->Connectors.size(), 1u);
    // What is posted for the group has the one location left in "Alle posities".
    bj::object body = EditController::BuildProfileOptions(*group);
    // Compared as a whole string, so the order of members and the short form of the numbers (0.2,
    // -0.1) are part of what is checked.
    EXPECT_EQ(Velto::Data::Json::WriteCompact(body),
              R"({"profileOptions":[{"name":"Standaard","connectionPointLocationIds":[{"position":{"X":0,"Y":0.2,"Z":-0.1},"rotation":{"X":0,"Y":0,"Z":0}}]},)"
              R"({"name":"Alle posities","connectionPointLocationIds":[{"position":{"X":0,"Y":0.2,"Z":-0.1},"rotation":{"X":0,"Y":0,"Z":0}}]}]})");
}

TEST(EditorProfiles, AHandleOffersEachProfileOfItsGroupAndAddingListsIt) {
    auto product = Parse(Product(
        Connection("c-water", "water"),
        Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, -0.1f) + "," + Location(0.2f, 0.2f, -0.1f, 90) + "]",
              kTwoTapProfile)));
    EditorScene s(product);
    auto labels = s.MenuOn(s.Handle("Kraan", 1)->Object(), HitType::CONNECTOR);
    EXPECT_TRUE(s.Has(labels, "Add to Standaard"));
    EXPECT_TRUE(s.Has(labels, "Add to Alle posities"));
    // A connection point belongs to no group: no profile buttons.
    auto water = s.MenuOn(s.Handle("water")->Object(), HitType::CONNECTOR);
    // Equality on the whole list, so that an offered profile or a remove entry would both fail.
    EXPECT_EQ(water, std::vector<std::string>{"Align to Surface"});
    auto group = product->GetVariationGroupByID("vg-tap");
    // The handle is passed by its unique id. Its rotation has to come along with its position,
    // which the 90 degrees about Y shows: the location already in the profile has none.
    s.controller->AddLocToProfile(group->Profiles[0], s.Handle("Kraan", 1)->uniqueID());
    ASSERT_EQ(group->Profiles[0].Locations.size(), 2u);
    EXPECT_EQ(group->Profiles[0].Locations[1].Rotation, Vector3(0, 90, 0));
    s.controller->AddLocToProfile(group->Profiles[0], s.Handle("Kraan", 1)->uniqueID());
    EXPECT_EQ(group->Profiles[0].Locations.size(), 2u) << "added once";
    EXPECT_EQ(s.screen->ProfileListLabels(),
              (std::vector<std::string>{"Kraan:Positie", "Standaard", "0", "1", "Alle posities", "0", "1"}));
    // Moving a handle that a profile holds takes the profile's location along.
    s.Handle("Kraan", 1)->SetPosition(nullptr, {0.25f, 0.2f, -0.1f});
    EXPECT_EQ(group->Profiles[0].Locations[1].Position, Vector3(0.25f, 0.2f, -0.1f));
    EXPECT_EQ(group->Profiles[1].Locations[1].Position, Vector3(0.25f, 0.2f, -0.1f));
    EXPECT_EQ(group->Profiles[0].Locations[0].Position, Vector3(0, 0.2f, -0.1f));
}

// --- Lists longer than their card ---

// Whether the list's nth item is wholly inside the list's visible area on screen.
bool ShowsInList(Platform::SceneObject& list, int nth) {
    // The parent of the list is the window it scrolls in, so its rectangle is the visible area to
    // compare with.
    auto* view = list.GetTransform().Parent()->Object().GetComponent<Platform::UI::RectTransform>();
    for (Platform::Transform* t : list.GetTransform().Children()) {
        // Destroyed children can still be among the children and are passed over, as are objects
        // not named as items. The counter drops only for real items: for nth = 1 the first item
        // sees 1 > 0 and is skipped, the second sees 0 and is measured.
        if (t->Object().IsDestroyed() || !t->Object().Name().starts_with("Item ") || nth-- > 0) continue;
        const Platform::Rect r = t->Object().GetComponent<Platform::UI::RectTransform>()->ScreenRect();
        const Platform::Rect v = view->ScreenRect();
        // Both edges must lie inside, so an item cut off at the top or bottom counts as not shown.
        // The half pixel allows for rounding in the layout.
        return r.y >= v.y - 0.5f && r.y + r.height <= v.y + v.height + 0.5f;
    }
    ADD_FAILURE() << "no item " << nth;
    return false;
}

TEST(EditorLists, EveryHandleIsListedAndOneSelectedBelowTheCardIsScrolledIntoView) {
    std::string connections;
    // All fourteen share one name, so Handle("water", i) picks them by their order in the list.
    for (int i = 0; i < 14; ++i) connections += (i ? "," : "") + Connection("c-" + std::to_string(i), "water");
    EditorScene s(Parse(Product(connections, "")));
    ASSERT_EQ(s.controller->Connectors.size(), 14u);
    EXPECT_EQ(s.screen->ConnectorListLabels().size(), 15u) << "a header and all fourteen handles";
    Platform::SceneObject& list = *s.screen->connectorList;
    EXPECT_TRUE(ShowsInList(list, 0));
    EXPECT_FALSE(ShowsInList(list, 13)) << "the card holds about eight";
    // Selected elsewhere (the gizmo): the list scrolls down to it.
    s.controller->SetSelectedConnector(nullptr, s.Handle("water", 13));
    s.Frames(1);
    EXPECT_TRUE(ShowsInList(list, 13));
    EXPECT_FALSE(ShowsInList(list, 0));
    // And back up to the first.
    s.controller->SetSelectedConnector(nullptr, s.Handle("water", 0));
    s.Frames(1);
    EXPECT_TRUE(ShowsInList(list, 0));
    // Fewer handles than the list had: it is not left scrolled past its end.
    s.controller->SetSelectedConnector(nullptr, s.Handle("water", 13));
    s.Frames(1);
    // Removed from the highest index down, so the indexes still to come do not shift. Handles 0
    // and 1 remain, which with the header gives the three labels below.
    for (int i = 13; i >= 2; --i) s.controller->RemoveConnector(s.Handle("water", i));
    s.Frames(1);
    EXPECT_EQ(s.screen->ConnectorListLabels().size(), 3u);
    // The list was scrolled to item 13 just before. Had it kept that offset with two items left,
    // they would lie above the visible area.
    EXPECT_TRUE(ShowsInList(list, 1));
}

// --- Typed values ---

TEST(EditorTypedValues, OnlyAUsableNumberMovesTheHandle) {
    EditorScene s(Parse(Product(Connection("c-water", "water"), "")));
    Connector* h = s.Handle("water");
    s.controller->SetSelectedConnector(nullptr, h);
    const Vector3 start = h->Position();
    struct Case {
        const char* text;
        bool moves;
        float x;
    };
    // Besides plain text, the refused inputs include ones a number parser may accept: nan, the
    // infinities, and 1e30 and 250 as too large. A comma alone serves as the decimal sign, so
    // "-0,5" is -0.5, but a comma and a point together, as in "1,000.5", are refused rather than
    // guessed at.
    const Case cases[] = {
        {"abc", false, 0}, {"", false, 0},    {"12abc", false, 0}, {"nan", false, 0},       {"inf", false, 0},
        {"-inf", false, 0}, {"1e30", false, 0}, {"250", false, 0},  {"0.25", true, 0.25f}, {"-0,5", true, -0.5f},
        {"1,000.5", false, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the same place. Without this, "1,000.5" would be judged from the
        // -0.5 left by the case before it.
        h->SetPosition(nullptr, start);
        const bool applied = s.screen->ApplyTypedValue(0, c.text);
        EXPECT_EQ(applied, c.moves) << c.text;
        if (c.moves) EXPECT_FLOAT_EQ(h->Position().x, c.x) << c.text;
        else EXPECT_EQ(h->Position(), start) << c.text;
    }
    // Rotation fields turn the handle and the field shows what it holds.
    EXPECT_TRUE(s.screen->ApplyTypedValue(4, "45"));
    EXPECT_FLOAT_EQ(h->Rotation().y, 45.0f);
    EXPECT_FALSE(s.screen->ApplyTypedValue(5, "zeven"));
    EXPECT_FLOAT_EQ(h->Rotation().z, 0.0f);
    s.screen->RefreshFields();
    // Angles are shown with one decimal, while the position fields use three.
    EXPECT_EQ(s.screen->fields[4]->GetText(), "45.0");
    EXPECT_EQ(s.screen->header->text, "water");
}

// --- Upload ---

TEST(EditorUpload, BothPostsGoOutAndASuccessNeedsBoth) {
    auto product = Parse(Product(
        Connection("c-water", "water"),
        Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, -0.1f) + "," + Location(0.2f, 0.2f, -0.1f, 90) + "]",
              kTwoTapProfile)));
    EditorScene s(product);
    // Gets one entry per finished upload, so its length shows a result reported too early as well
    // as one reported twice.
    std::vector<bool> finished;
    auto f = s.controller->UploadFinished.Add([&](bool ok) { finished.push_back(ok); });
    // One save becomes two posts here, the product's edits first and then the profiles of the tap
    // group. The return value says whether an upload was started, not whether it succeeded.
    ASSERT_TRUE(s.controller->SaveConfig());
    ASSERT_EQ(s.posts.size(), 2u);
    EXPECT_EQ(s.posts[0].path, "/product/p-edit/storeProductEdits");
    EXPECT_EQ(s.posts[1].path, "/variation/vg-tap/updateProfileOptions");
    // A search with rfind from position 0 matches only at the very start, so this is a test for a
    // prefix. It fixes the order of the first members: id, connections, and position first within
    // the connection point.
    EXPECT_EQ(s.posts[0].body.rfind(R"({"id":"p-edit","connections":[{"id":"c-water","connectionPoint":{"position":)", 0), 0u)
        << s.posts[0].body;
    EXPECT_FALSE(s.controller->SaveConfig()) << "no second upload while one runs";
    // The product's post arrives, the profiles' does not: the user hears which one failed.
    s.answers[0](true, R"({"result":{}})");
    EXPECT_TRUE(finished.empty());
    s.answers[1](false, R"({"error":{"message":"Server onbereikbaar"}})");
    ASSERT_EQ(finished, std::vector<bool>{false});
    ASSERT_FALSE(s.messenger->MessageQueue().empty());
    // The message has to name the part that failed, by group, leave out the part that arrived, and
    // pass on the server's own text from the error body.
    const auto& failed = s.messenger->MessageQueue().back();
    EXPECT_EQ(failed.Header, "Upload Failed");
    EXPECT_NE(failed.Message.find("de profielen van 'Kraan'"), std::string::npos) << failed.Message;
    EXPECT_EQ(failed.Message.find("productgegevens"), std::string::npos) << failed.Message;
    EXPECT_NE(failed.Message.find("Server onbereikbaar"), std::string::npos) << failed.Message;
    // The edits are still there, and the next save goes out again.
    EXPECT_EQ(s.controller->Connectors.size(), 3u);
    // The whole save is repeated, including the product's post that had already succeeded, so
    // replies 2 and 3 belong to this second round.
    ASSERT_TRUE(s.controller->SaveConfig());
    s.answers[2](true, "{}");
    s.answers[3](true, "{}");
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_EQ(s.messenger->MessageQueue().back().Header, "Upload Success");
    EXPECT_EQ(s.messenger->MessageQueue().back().Message, "Product successfully updated.");
}

// --- Selection and the gizmo ---

TEST(EditorGizmo, AMouseDragOnTheXAxisMovesTheHandleAlongXOnly) {
    auto product = Parse(Product(Connection("c-water", "water"), Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, 0) + "]")));
    GiveModel(*product);
    EditorScene s(product, true);
    Connector* h = s.Handle("water");
    const Vector3 start = h->Position();
    // A click on the handle selects it through the gizmo; the screen follows.
    auto& rec = *Platform::GestureRecognizer::Current();
    // Converting to Vector2 drops the depth and leaves the pixel to click on.
    Vector2 onHandle(s.camera->WorldToScreenPoint(h->GetTransform().Position()));
    rec.Injector().MouseClick(onHandle);
    s.Frames(4);
    ASSERT_EQ(s.controller->SelectedConnector, h);
    TransformGizmo& g = *TransformGizmo::Current();
    EXPECT_EQ(g.ActiveType(), GizmoType::Translate);
    EXPECT_TRUE(g.IsAvailable(GizmoType::Rotate));
    const float size = g.WorldSize();
    const Vector3 c = h->GetTransform().Position();
    // The grab point is taken relative to the gizmo's current size in the world, 60 percent along
    // the x axis, so it falls on the shaft at any camera distance. The AxisAt check makes sure of
    // that before dragging: 0 is the x axis.
    Vector2 onShaft(s.camera->WorldToScreenPoint(c + Vector3(size * 0.6f, 0, 0)));
    ASSERT_EQ(g.AxisAt(onShaft), 0);
    // 10 cm along x: where the shaft point goes when the handle has moved 0.1 m.
    Vector2 to(s.camera->WorldToScreenPoint(c + Vector3(size * 0.6f + 0.1f, 0, 0)));
    const Vector3 cameraBefore = s.camera->Object().GetTransform().Position();
    rec.Injector().MouseDrag(onShaft, to, 10);
    s.Frames(14);
    // x may be off by 3 mm because the drag passes through screen coordinates; y and z may not
    // change at all, since only the x axis was grabbed.
    EXPECT_NEAR(h->Position().x, start.x + 0.1f, 0.003f);
    EXPECT_FLOAT_EQ(h->Position().y, start.y);
    EXPECT_FLOAT_EQ(h->Position().z, start.z);
    EXPECT_EQ(s.camera->Object().GetTransform().Position(), cameraBefore) << "a gizmo drag does not orbit";
    // The property view shows the new x; the save writes it.
    char shown[32];
    // Formatted from the position the handle really has, as the drag ends near 0.2 and not exactly
    // on it.
    std::snprintf(shown, sizeof shown, "%.3f", static_cast<double>(h->Position().x));
    EXPECT_EQ(s.screen->fields[0]->GetText(), shown);
    bj::object saved = s.Saved();
    EXPECT_NEAR(saved.at("connections").as_array()[0].at("connectionPoint").at("position").at("X").to_number<double>(),
                start.x + 0.1, 0.003);
    // Skipped where no GL context could be made; everything before this runs without drawing.
    if (s.renderer) {
        auto frame = s.renderer->ReadScreen();
        Vector2 shaftNow(s.camera->WorldToScreenPoint(h->GetTransform().Position() + Vector3(size * 0.5f, 0, 0)));
        Platform::Color32 px = frame->GetPixel(int(shaftNow.x), int(shaftNow.y));
        // Red and yellow both have much red and little blue, so comparing those two channels holds
        // for either colour of the axis. The point is halfway along the shaft at the handle's new
        // place.
        EXPECT_GT(int(px.r), int(px.b) + 60) << "the x axis (red, or yellow under the pointer) is drawn over the model";
        // A picture is stored only if this environment variable names a folder.
        if (const char* dir = std::getenv("TRALVO_PICTURES")) s.renderer->SaveScreenshot(std::string(dir) + "/editor-gizmo.png");
    }
    // Clicking the model clears the handle and takes the translation away.
    Vector2 onModel(s.camera->WorldToScreenPoint({-0.22f, 0.2f, -0.12f}));
    rec.Injector().MouseClick(onModel);
    s.Frames(4);
    EXPECT_EQ(s.controller->SelectedConnector, nullptr);
    EXPECT_FALSE(g.IsAvailable(GizmoType::Translate));
    EXPECT_FALSE(g.IsAvailable(GizmoType::Rotate));
}

TEST(EditorInput, ARightClickOnTheModelOffersAnAnchorPerGroupAndMakesOneThere) {
    // Both groups have no locations yet, and must still be offered in the menu.
    auto product = Parse(Product("", Group("vg-tap", "Kraan", "[]") + "," + Group("vg-greep", "Greep", "[]")));
    GiveModel(*product);
    EditorScene s(product);
    auto& rec = *Platform::GestureRecognizer::Current();
    // A point on the slab's top face at y = 0.2; the new anchor is expected back at these
    // coordinates within a millimetre.
    Vector2 onTop(s.camera->WorldToScreenPoint({0.1f, 0.2f, 0.05f}));
    rec.Injector().MouseClick(onTop, 2);
    s.Frames(4);
    MouseMenu* m = MouseMenu::Current();
    ASSERT_NE(m, nullptr);
    // The entries follow the order of the groups in the product, unlike the saved anchors, which
    // go by id.
    EXPECT_EQ(m->Labels(), (std::vector<std::string>{"Create 'Kraan' location", "Create 'Greep' location"}));
    // Called with the same screen point as the click instead of pressing the menu entry. The new
    // anchor takes the group's name and becomes the selected handle.
    Connector* made = s.controller->AddSubproductAnchor("vg-greep", onTop);
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(made->Position().y, 0.2f, 1e-3f);
    EXPECT_NEAR(made->Position().x, 0.1f, 1e-3f);
    EXPECT_EQ(made->Name(), "Greep");
    EXPECT_EQ(s.controller->SelectedConnector, made);
    // Nothing under the pointer: no anchor.
    EXPECT_EQ(s.controller->AddSubproductAnchor("vg-greep", {2, 2}), nullptr);
    EXPECT_EQ(s.controller->Connectors.size(), 1u);
}

}  // namespace

namespace {

TEST(EditorAlign, TurnsUpOntoTheSurfaceItFindsAndSaysSoWhenThereIsNone) {
    auto product = Parse(Product(Connection("c-water", "water"), ""));
    GiveModel(*product);  // a slab 0.2 m high, 0.6 x 0.4 m
    EditorScene s(product);
    Connector* h = s.Handle("water");
    // Above the slab, tilted: the ray down meets its top.
    h->SetPosition(nullptr, {0.05f, 0.35f, 0.0f});
    h->SetRotation(nullptr, {0, 0, 10});
    ASSERT_TRUE(h->Align());
    EXPECT_NEAR(h->Position().y, 0.2f, 1e-4f);
    // The tilt must be gone: the handle's up direction now matches the normal of the flat top. A
    // successful align gives no notification.
    const Vector3 up = h->GetTransform().Up();
    EXPECT_NEAR(up.y, 1.0f, 1e-4f);
    EXPECT_TRUE(s.messenger->NotificationQueue().empty());
    // Far from anything: the handle stays and the notification says why.
    h->SetPosition(nullptr, {3, 3, 3});
    EXPECT_FALSE(h->Align());
    EXPECT_EQ(h->Position(), Vector3(3, 3, 3));
    ASSERT_FALSE(s.messenger->NotificationQueue().empty());
    EXPECT_EQ(s.messenger->NotificationQueue().back(), "Align failed, couldn't find suitable surface.");
}

TEST(EditorDevices, WithoutAMouseTheSelectionRefusesAndSaysSo) {
    auto hasMouse = EditorDevice::HasMouse;
    // This hook is static, so the replacement counts for the whole process until it is set back
    // below.
    EditorDevice::HasMouse = [] { return false; };
    // The reference is static as well; clearing it keeps a value set earlier in the process from
    // passing for one set by Load.
    EditorSelection::SelectedReference.reset();
    {
        EditorScene s(nullptr);
        auto& select = Velto::UI::UI_ProductEditorSelect::Build(s.engine->CreateObject("Select"));
        s.Frames(2);
        // The message is there after building the selection and two frames, before anything was
        // chosen. Load must then refuse too, which shows in the reference staying empty.
        ASSERT_FALSE(s.messenger->MessageQueue().empty());
        EXPECT_NE(s.messenger->MessageQueue().back().Message.find("alleen met een muis"), std::string::npos);
        select.Load();
        EXPECT_FALSE(EditorSelection::SelectedReference.has_value()) << "nothing is opened";
    }
    EditorDevice::HasMouse = hasMouse;
}

}  // namespace

namespace {

TEST(EditorKeys, DeleteRemovesTheSelectedHandleButNeverTheModel) {
    // One product with the three kinds of thing that can be selected: the model, a sub-connector
    // and an anchor.
    auto product = Parse(Product(Connection("c-wall", "mechanical", R"([{"X":0.3,"Y":0,"Z":0}])"),
                                 Group("vg-tap", "Kraan", "[" + Location(0, 0.2f, 0) + "]")));
    GiveModel(*product);
    EditorScene s(product);
    TransformGizmo& g = *TransformGizmo::Current();
    // The model selected: Delete leaves it.
    g.Select(s.controller->GetEditProduct()->ModelObject);
    Platform::UI::EventSystem::KeyPress(Platform::UI::Key::Delete);
    s.Frames(1);
    EXPECT_FALSE(s.controller->GetEditProduct()->ModelObject->IsDestroyed());
    // A sub-connector, then an anchor.
    Connector* wall = s.Handle("mechanical");
    // Sub-connectors start hidden, but selecting by object needs no click on them. Only the
    // sub-connector goes; its parent handle stays.
    g.Select(&wall->SubConnectors[0]->Object());
    Platform::UI::EventSystem::KeyPress(Platform::UI::Key::Delete);
    s.Frames(1);
    EXPECT_TRUE(wall->SubConnectors.empty());
    g.Select(&s.Handle("Kraan")->Object());
    Platform::UI::EventSystem::KeyPress(Platform::UI::Key::Delete);
    s.Frames(1);
    // The mechanical handle is what remains. The tap group has lost its one anchor, so it no
    // longer has an entry in the save, and the removed handle is not kept as the selection.
    EXPECT_EQ(s.controller->Connectors.size(), 1u);
    EXPECT_EQ(s.Saved().at("productAnchors").as_array().size(), 0u);
    EXPECT_EQ(s.controller->SelectedConnector, nullptr);
}

}  // namespace
