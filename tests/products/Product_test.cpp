/*
 * Tests one product at a time, from the tags that set its behaviour to its model, save record,
 * sub-products and outline. Products are made directly from a record, without a load through the
 * controller, while the records of sub-products are looked up in the catalogue. Setting up the
 * variations and appearing both take frames, so tests start them, run the engine and then look at
 * the result. A changed choice enters through a static call that carries the identity of the
 * product that asked; whether others follow depends on the group being local or shared. Texture
 * requests and downloads end at sources the tests control, which makes late or absent answers
 * possible.
 */
#include "products/Product.h"

#include <gtest/gtest.h>

#include "ProductsFixture.h"
#include "core/GlobalEventsManager.h"
#include "input/OrbitAndZoomCamera.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "room/CutThrough.h"

using namespace ProductsTest;
using Velto::Product;

namespace {

// Compares per component with an absolute tolerance. Angles read back from a rotation lose
// precision, so those calls pass a wider one.
void ExpectVec(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

// ---- Behaviour tags ----

struct TagCase {
    const char* tags;
    // The cases below fill these by position, so changing the order here silently changes what
    // they expect.
    bool hanging, scalable, scalableX, placementAllowed, structural;
};

class BehaviourTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(BehaviourTags, SetTheFlagsByTheSubstringRules) {
    const TagCase& c = GetParam();
    // The tag text is repeated in each check so that a failure tells which case it belongs to.
    const auto f = Velto::BehaviourFlags::FromTags(c.tags);
    EXPECT_EQ(f.hanging, c.hanging) << c.tags;
    EXPECT_EQ(f.scalable, c.scalable) << c.tags;
    EXPECT_EQ(f.scalableX, c.scalableX) << c.tags;
    EXPECT_EQ(f.placementAllowed, c.placementAllowed) << c.tags;
    EXPECT_EQ(f.structural, c.structural) << c.tags;
}

// "scalable" is found inside a longer text, but "scalableX" counts when it stands alone. Joined to
// "hanging" or "structural" it sets neither scale flag, although the letters of "scalable" are in
// it.
INSTANTIATE_TEST_SUITE_P(
    Tags, BehaviourTags,
    ::testing::Values(TagCase{"structuralscalable", false, true, false, false, true},
                      TagCase{"scalableX", false, false, true, false, false},
                      TagCase{"hangingscalableX", true, false, false, false, false},
                      TagCase{"scalableXstructural", false, false, false, false, true},
                      TagCase{"placementAllowedhanging", true, false, false, true, false},
                      TagCase{"", false, false, false, false, false}));

// Unlike the flags above, this is asked as a separate question. Upper and lower case do not matter
// and other tags may come before it, but a space inside the word breaks the match.
TEST(BehaviourTagsCutout, IsCaseInsensitive) {
    EXPECT_TRUE(Velto::BehaviourFlags::IsCutout("CutOut"));
    EXPECT_TRUE(Velto::BehaviourFlags::IsCutout("hangingcutout"));
    EXPECT_FALSE(Velto::BehaviourFlags::IsCutout("cut out"));
}

// ---- Initialising ----

using ProductSetUp = ProductsFixture;

TEST_F(ProductSetUp, OwnsItsGroupsButSharesTheChoicesAndTheMesh) {
    auto record = Record("cab");
    record.VariationGroups().push_back(Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")}));
    Product& a = MakeProduct(record);
    Product& b = MakeProduct(record);
    auto ga = a.Data()->GetVariationGroupByName("Front");
    auto gb = b.Data()->GetVariationGroupByName("Front");
    ASSERT_TRUE(ga && gb);
    // Each product gets its own copy of the group, apart from the record's too, because the group
    // holds the current choice. The choices inside it are the same objects and are not copied.
    EXPECT_NE(ga, gb);
    EXPECT_NE(ga, record.VariationGroups().front());
    EXPECT_EQ(ga->Variations.front(), record.VariationGroups().front()->Variations.front());
    // Changing the choice of one cabinet leaves the other at "Wit". With a shared group both would
    // change.
    ga->TrySetCurrentVariation("Eiken");
    EXPECT_EQ(gb->CurrentVariation()->Name, "Wit");

    auto* fa = a.Model()->GetComponent<Platform::MeshFilter>();
    auto* fb = b.Model()->GetComponent<Platform::MeshFilter>();
    // With a single mesh the record's own mesh is used as it is, so many copies of a product cost
    // one mesh.
    EXPECT_EQ(fa->mesh, record.Geometry->Mesh->front());
    EXPECT_EQ(fa->mesh, fb->mesh);
    // Materials are the products' own, so one product's texture change stays its own.
    EXPECT_NE(a.ModelMaterial(), b.ModelMaterial());
    EXPECT_EQ(a.ModelMaterial()->GetTexture("_MainTex"), record.Geometry->Texture);
}

TEST_F(ProductSetUp, CombinesSeveralMeshesOncePerRecord) {
    auto record = Record("run");
    // A second mesh means the geometry has to be merged before one mesh filter can show it.
    record.Geometry->Mesh->push_back(BoxMesh(Vector3(0.2f), Vector3(0.0f, 1.0f, 0.0f)));
    Product& a = MakeProduct(record);
    Product& b = MakeProduct(record);
    auto mesh = a.Model()->GetComponent<Platform::MeshFilter>()->mesh;
    ASSERT_TRUE(mesh);
    // The 48 vertices are those of both meshes together. The second product gets the same mesh
    // object, so the merging is not repeated for each copy.
    EXPECT_EQ(mesh->GetVertexCount(), 48u);
    EXPECT_EQ(mesh, b.Model()->GetComponent<Platform::MeshFilter>()->mesh);
}

TEST_F(ProductSetUp, MainProductsTakeInputAndSubProductsDoNot) {
    Product& main = MakeProduct(Record("m"));
    Product& sub = MakeProduct(Record("s", "", VD::ProductSubType::sub));
    EXPECT_TRUE(main.IsTappable());
    EXPECT_TRUE(main.IsLongPressable());
    EXPECT_FALSE(main.IsDraggable());
    EXPECT_TRUE(main.IsInteractable());
    EXPECT_TRUE(main.BoxColliderOf());
    EXPECT_FALSE(sub.IsInteractable());
    // A sub-product has no box collider of its own and takes no input, so it is handled through
    // its parent.
    EXPECT_FALSE(sub.BoxColliderOf());
    ExpectVec(main.GetBoxSize(), Vector3(0.6f, 0.8f, 0.5f));
    // Half the depth of 0.5, along z.
    ExpectVec(main.PlaceOffset(), Vector3(0.0f, 0.0f, 0.25f));
}

TEST_F(ProductSetUp, MaterialPropertiesSetTheShaderValues) {
    auto record = Record("gloss");
    VD::MaterialPropertyData props;
    // Smoothness ends up in _Glossiness and reflection strength in _Metallic. The two switches set
    // a shader keyword, and the specular one also shows as a float of 0 when off.
    props._SmoothnessStrength = 0.3f;
    props._ReflectionStrength = 0.7f;
    props._SpecularHighlights = false;
    props._GlossyReflections = true;
    record.MaterialPropertyData = props;
    auto mat = MakeProduct(record).ModelMaterial();
    EXPECT_FLOAT_EQ(mat->GetFloat("_Glossiness"), 0.3f);
    EXPECT_FLOAT_EQ(mat->GetFloat("_Metallic"), 0.7f);
    EXPECT_FLOAT_EQ(mat->GetFloat("_SpecularHighlights"), 0.0f);
    EXPECT_FALSE(mat->IsKeywordEnabled("ECHO_MC_SPEC_ON"));
    EXPECT_TRUE(mat->IsKeywordEnabled("ECHO_MC_REFLECT_ON"));
    // A record without these properties leaves _Metallic at 1.
    EXPECT_FLOAT_EQ(MakeProduct(Record("plain")).ModelMaterial()->GetFloat("_Metallic"), 1.0f);
}

TEST_F(ProductSetUp, SavedScaleComponentsAreAtLeastOneHundredth) {
    Product& p = MakeProduct(Record("s"));
    // The limit works on each component by itself: 0 and 0.005 are raised to 0.01, while 2 stays
    // as it is.
    p.SetSavedScale(Vector3(0.0f, 2.0f, 0.005f));
    ExpectVec(p.SavedScale(), Vector3(0.01f, 2.0f, 0.01f), 1e-7f);
}

TEST_F(ProductSetUp, AppearGrowsToTheSavedScaleAndEndsUpright) {
    Product& p = MakeProduct(Record("a"));
    // Rotation and saved scale are set before Appear, because the animation has to end at exactly
    // these. It starts from scale zero.
    p.GetTransform().SetLocalRotation(Platform::EulerDegrees(0, 90, 0));
    p.SetSavedScale(Vector3(1.0f, 1.5f, 1.0f));
    p.Appear(true, false);
    ExpectVec(p.GetTransform().LocalScale(), Vector3(0.0f));
    EXPECT_TRUE(p.IsAppearing());
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_FALSE(p.IsAppearing());
    ExpectVec(p.GetTransform().LocalScale(), Vector3(1.0f, 1.5f, 1.0f));
    ExpectVec(Velto::Control::EulerAnglesOf(p.GetTransform().LocalRotation()), Vector3(0, 90, 0), 1e-2f);
    ASSERT_TRUE(p.FrontCenterCachedTF());
    // Half the box height of 0.8 and half the depth of 0.5. The position is local, so the vertical
    // scale of 1.5 does not show in it.
    ExpectVec(p.FrontCenterCachedTF()->LocalPosition(), Vector3(0.0f, 0.4f, 0.25f));
}

// ---- Save record ----

TEST_F(ProductSetUp, GetSaveDataRefreshesOneRecordWithTheChoicesOfEveryGroup) {
    auto record = Record("cab");
    record.VariationGroups().push_back(Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")}));
    record.VariationGroups().push_back(
        Group("Greep", VD::VariationType::subProduct, {Choice("Staaf", "handle-bar"), Choice("Knop", "handle-knob")}));
    Product& p = MakeProduct(record, Vector3(1.0f, 0.0f, 2.0f));
    p.GetTransform().SetRotation(Platform::EulerDegrees(0, 270, 0));
    p.SetExtraPrice(125.0f);
    p.Data()->GetVariationGroupByName("Greep")->TrySetCurrentVariation("Knop");
    // Without animation the product has its full scale at once, so the save below needs no frames.
    p.Appear(false, false);

    // Both calls return a reference to the same record, brought up to date each time. A caller
    // that wants to keep an earlier state has to copy it.
    VD::ProductSaveData& first = p.GetSaveData();
    VD::ProductSaveData& second = p.GetSaveData();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.ID, "cab");
    ExpectVec(first.Position, Vector3(1.0f, 0.0f, 2.0f));
    ExpectVec(first.Rotation, Vector3(0.0f, 270.0f, 0.0f), 1e-3f);
    ExpectVec(first.Scale, Vector3(1.0f));
    EXPECT_FLOAT_EQ(first.ExtraPrice, 125.0f);
    ASSERT_EQ(first.SelectedVariations.size(), 2u);
    EXPECT_EQ(first.SelectedVariations[0].VariationGroupName, "Front");
    EXPECT_EQ(first.SelectedVariations[0].VariationID, "Wit");
    EXPECT_EQ(first.SelectedVariations[1].VariationGroupID, "id-Greep");
    EXPECT_EQ(first.SelectedVariations[1].VariationID, "handle-knob");  // sub-products save their product id
    EXPECT_EQ(first.SelectedVariations[1].VariationName, "Knop");
    // A group without profiles saves no profile name at all, which differs from saving an empty
    // one.
    EXPECT_FALSE(first.SelectedVariations[1].SelectedProfileName.has_value());
}

TEST_F(ProductSetUp, SaveDuringTheAppearAnimationKeepsTheTargetPose) {
    VD::ProductSaveData save = Save("cab", Vector3(0.0f));
    save.Scale = Vector3(2.0f, 1.0f, 1.0f);
    Product& p = MakeProduct(Record("cab"), Vector3(0.0f), save);
    p.SetSavedScale(Vector3(2.0f, 1.0f, 1.0f));
    p.GetTransform().SetRotation(Platform::EulerDegrees(0, 90, 0));
    p.Appear(true, false);
    // Five frames leave the animation half-way, where the live scale and rotation are passing
    // values.
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(p.IsAppearing());
    // The save takes the target pose. Reading the live transform here would store a half-grown,
    // tilted product.
    ExpectVec(p.GetSaveData().Scale, Vector3(2.0f, 1.0f, 1.0f));
    ExpectVec(p.GetSaveData().Rotation, Vector3(0.0f, 90.0f, 0.0f), 1e-3f);
    // Appearing again mid-swing still ends upright.
    p.Appear(true, false);
    for (int i = 0; i < 40; ++i) Frame();
    ExpectVec(Velto::Control::EulerAnglesOf(p.GetTransform().Rotation()), Vector3(0.0f, 90.0f, 0.0f), 1e-2f);
}

// ---- Variations and sub-products ----

class SubProducts : public ProductsFixture {
protected:
    // The handle has a fixed size and the top is scalable, so the tests below can choose which of
    // the two behaviours they need.
    void SetUp() override {
        ProductsFixture::SetUp();
        auto handle = Record("handle", "", VD::ProductSubType::sub);
        AddToCatalogue(handle);
        auto top = Record("top", "scalable", VD::ProductSubType::sub);
        AddToCatalogue(top);
    }
    // Gives one group with two choices. "Staaf" comes first and so is current, and points to the
    // given sub-product; "Geen" points to none. The number of locations decides how many
    // sub-products are made.
    VD::ProductData Cabinet(std::vector<PosRot> locations, const std::string& sub = "handle") {
        auto record = Record("cab");
        auto group = Group("Greep", VD::VariationType::subProduct, {Choice("Staaf", sub), Choice("Geen")}, locations);
        group->IsOptional = true;
        record.VariationGroups().push_back(group);
        return record;
    }
    void Init(Product& p) {
        bool done = false;
        p.InitialiseProductVariations(true, [&done] { done = true; });
        Settle(3);
        // An assertion here leaves this helper and not the calling test, so the test goes on and
        // fails at its own checks. The callback writes to a local variable and has to have come by
        // now.
        ASSERT_TRUE(done);
    }
};

TEST_F(SubProducts, OneSubProductPerLocationWithTheSameChoice) {
    Product& p = MakeProduct(Cabinet({At(Vector3(-0.2f, 0.7f, 0.25f)), At(Vector3(0.2f, 0.7f, 0.25f))}));
    Init(p);
    ASSERT_EQ(p.SubProducts().size(), 2u);
    // The same choice object, not two equal ones: each location gets its own product, but the
    // choice behind them is shared.
    EXPECT_EQ(p.SubProducts()[0].VariationData, p.SubProducts()[1].VariationData);
    EXPECT_EQ(p.SubProducts()[0].VariationData->Name, "Staaf");
    auto subs = p.LiveSubProducts();
    ASSERT_EQ(subs.size(), 2u);
    ExpectVec(subs[1]->GetTransform().LocalPosition(), Vector3(0.2f, 0.7f, 0.25f));
    // The object is named after the choice and not after the record "handle".
    EXPECT_EQ(subs[0]->Object().Name(), "Staaf");
    EXPECT_TRUE(subs[0]->GetTransform().Parent() == &p.GetTransform());
}

TEST_F(SubProducts, TheNullChoiceRemovesTheSubProductsAndMakesNone) {
    Product& p = MakeProduct(Cabinet({At(Vector3(0.0f, 0.7f, 0.25f))}));
    Init(p);
    ASSERT_EQ(p.LiveSubProducts().size(), 1u);
    auto group = p.Data()->GetVariationGroupByName("Greep");
    ASSERT_TRUE(group->TrySetCurrentVariation("Geen"));
    // The group is passed without a variation, so the choice must be set on it first; this call
    // then brings the sub-products in line with it.
    p.ChangeVariation(false, group);
    Settle(3);
    EXPECT_TRUE(p.SubProducts().empty());
    EXPECT_TRUE(p.LiveSubProducts().empty());
}

struct ScaleCase {
    float angle;
    Vector3 scale;
    float zShift;
};

class ScalableSubProducts : public SubProducts, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScalableSubProducts, TakeTheParentsBoxSize) {
    const ScaleCase& c = GetParam();
    // The turn belongs to the location and not to the parent, so it is the angle of the top
    // relative to the cabinet.
    Product& p = MakeProduct(Cabinet({At(Vector3(0.0f, 0.8f, 0.0f), Vector3(0.0f, c.angle, 0.0f))}, "top"));
    Init(p);
    auto subs = p.LiveSubProducts();
    ASSERT_EQ(subs.size(), 1u);
    ExpectVec(subs[0]->SavedScale(), c.scale);
    ExpectVec(subs[0]->GetTransform().LocalScale(), c.scale);
    ExpectVec(subs[0]->GetTransform().LocalPosition(), Vector3(0.0f, 0.8f, c.zShift));
}

// Parent box (0.6, 0.8, 0.5): sideways the top is 0.5461 deep and as long as the parent is wide,
// moved back by (0.5 - 0.5922) / 2 + 0.02305.
INSTANTIATE_TEST_SUITE_P(Angles, ScalableSubProducts,
                         ::testing::Values(ScaleCase{0.0f, Vector3(0.6f, 1.0f, 0.5f), 0.0f},
                                           ScaleCase{90.0f, Vector3(0.5461f, 1.0f, 0.6f), 0.0230f},
                                           ScaleCase{270.0f, Vector3(0.5461f, 1.0f, 0.6f), 0.0230f},
                                           ScaleCase{100.0f, Vector3(0.6f, 1.0f, 0.5f), 0.0f}));

TEST_F(SubProducts, AnUnknownSubProductIsReportedAndTheRoutineGoesOn) {
    Product& p = MakeProduct(Cabinet({At(Vector3(0.0f))}, "nowhere"));
    // Init also checks that the callback came. A missing record must not stall the set-up, as a
    // load waiting for it would then never finish.
    Init(p);
    EXPECT_TRUE(p.SubProducts().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Foutmelding|Kan subproduct met ID nowhere niet vinden|OK");
}

TEST_F(SubProducts, AnAnswerAfterTheProductIsGoneIsIgnored) {
    // A sub-product whose record still downloads: its answer comes after the parent is destroyed.
    auto slow = Record("slowhandle", "", VD::ProductSubType::sub);
    slow.VariationGroups().push_back(Group("Kleur", VD::VariationType::material, {Choice("Chroom")}));
    AddToCatalogue(slow);
    Product& p = MakeProduct(Cabinet({At(Vector3(0.0f))}, "slowhandle"));
    bool done = false;
    p.InitialiseProductVariations(true, [&done] { done = true; });
    Frame();
    // Makes sure an answer really is outstanding; without it the rest would pass without testing
    // anything.
    ASSERT_FALSE(pending.empty());
    engine->Destroy(p.Object());
    Frame();
    // Counted after the frame in which the parent went, so an object made by the late answer would
    // show as a difference.
    const size_t objects = engine->Objects().size();
    AnswerDownloads();
    Frame();
    EXPECT_FALSE(done);
    EXPECT_EQ(engine->Objects().size(), objects);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SubProducts, ACutoutSubProductCutsItsBoxOutOfTheParent) {
    AddToCatalogue(Record("sink", "cutout", VD::ProductSubType::sub));
    Product& p = MakeProduct(Cabinet({At(Vector3(0.0f, 0.8f, 0.0f))}, "sink"));
    Init(p);
    p.Appear(false, true);
    Platform::SceneObject* cube = p.CutoutCube();
    ASSERT_TRUE(cube);
    auto subs = p.LiveSubProducts();
    ASSERT_EQ(subs.size(), 1u);
    // The cube hangs under the sink's model and moves along with it, so the hole stays under the
    // sink.
    EXPECT_EQ(cube->GetTransform().Parent(), &subs[0]->Model()->GetTransform());
    // The cube serves as a shape to cut with and must not be seen itself.
    EXPECT_FALSE(cube->GetComponent<Platform::MeshRenderer>()->Enabled());
    auto* cut = cube->GetComponent<Velto::CutThrough>();
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->Targets.size(), 1u);
    // What gets cut is the parent's renderer, and the parent's material needs its keyword switched
    // on for the cut to show.
    EXPECT_EQ(cut->Targets[0].Get(), p.Renderer());
    EXPECT_TRUE(p.ModelMaterial()->IsKeywordEnabled("ECHO_MC_CULLER_ON"));
    // The sink's box (0.6 x 0.8 x 0.5) times (0.91, 0.7, 0.91).
    ExpectVec(cube->GetTransform().LocalScale(), Vector3(0.546f, 0.56f, 0.455f), 1e-3f);
}

class VariationEvents : public ProductsFixture {
protected:
    // The flag decides how far a change travels: local groups keep it to one product, shared
    // groups pass it to others with a group of that name.
    VD::ProductData Cabinet(bool local) {
        auto record = Record("cab");
        record.VariationGroups().push_back(
            Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")}, {}, local));
        return record;
    }
};

TEST_F(VariationEvents, ALocalChangeStaysWithTheProductThatAsked) {
    Product& a = MakeProduct(Cabinet(true), Vector3(0.0f));
    Product& b = MakeProduct(Cabinet(true), Vector3(1.0f, 0.0f, 0.0f));
    auto ga = a.Data()->GetVariationGroupByName("Front");
    // Both cabinets have the same record ID, so it is the position inside the identity that tells
    // them apart.
    Product::ChangeVariation(*ga, *ga->Variations[1], a.GetUniqueID());
    EXPECT_EQ(ga->CurrentVariation()->Name, "Eiken");
    EXPECT_EQ(b.Data()->GetVariationGroupByName("Front")->CurrentVariation()->Name, "Wit");
    // One request, because one product changed. The key joins the group's ID and the choice.
    ASSERT_EQ(textureRequests.size(), 1u);
    EXPECT_EQ(textureRequests[0], "id-Front/Eiken");
}

TEST_F(VariationEvents, ASharedChangeReachesEveryProductAndCrossFades) {
    Product& a = MakeProduct(Cabinet(false), Vector3(0.0f));
    Product& b = MakeProduct(Cabinet(false), Vector3(1.0f, 0.0f, 0.0f));
    // Fills the save record with the old choice first, so the last check can show that the change
    // itself updates it.
    a.GetSaveData();
    auto ga = a.Data()->GetVariationGroupByName("Front");
    Product::ChangeVariation(*ga, *ga->Variations[1], a.GetUniqueID());
    EXPECT_EQ(b.Data()->GetVariationGroupByName("Front")->CurrentVariation()->Name, "Eiken");
    auto mat = b.ModelMaterial();
    // The new texture goes into the second slot and is faded in. When the fade ends it moves to
    // the main slot and the blend returns to 0, ready for the next change.
    ASSERT_TRUE(mat->GetTexture("_MainTex2"));
    EXPECT_EQ(mat->GetTexture("_MainTex2")->GetName(), "Eiken");
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(mat->GetTexture("_MainTex")->GetName(), "Eiken");
    EXPECT_FLOAT_EQ(mat->GetFloat("_MainTexBlend"), 0.0f);
    // The saved choice follows the group.
    EXPECT_EQ(a.SavedData().SelectedVariations[0].VariationName, "Eiken");
}

TEST_F(VariationEvents, AnEnabledStateChangeReachesTheChoice) {
    Product& a = MakeProduct(Cabinet(false));
    VariationEnabledChangedEvent e;
    e.VariationName = "Eiken";
    e.IsEnabled = false;
    // Set to true beforehand, so that the false from the event is a real change and not the value
    // it already had.
    a.Data()->GetVariationGroupByName("Front")->Variations[1]->IsEnabled = true;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(e);
    EXPECT_FALSE(a.Data()->GetVariationGroupByName("Front")->Variations[1]->IsEnabled);
}

TEST_F(VariationEvents, ATextureThatNeverArrivesDoesNotHoldUpTheRoutine) {
    // A source that never calls back. It is static, so it is replaced before the product is made
    // and asks for textures.
    Product::SetTextureSource([](const std::string&, const std::string&, Product::TextureCompletion) {});
    Product& a = MakeProduct(Cabinet(false));
    bool done = false;
    a.InitialiseProductVariations(true, [&done] { done = true; });
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(done);
    for (int i = 0; i < 60 && !done; ++i) {
        // Moves the clock by a quarter second per step, at most 15 seconds over 60 steps. A wait
        // limit beyond that would make this test fail.
        clock.Advance(0.25);
        engine->RunFrame();
    }
    EXPECT_TRUE(done);
    // The routine gave up at its time limit and not earlier, so a slow texture still gets its full
    // chance.
    EXPECT_GE(engine->Time(), Product::kTextureWaitSeconds);
}

TEST_F(ProductSetUp, SelectAndDeselectDriveTheOutline) {
    Product& p = MakeProduct(Record("o"));
    ASSERT_TRUE(p.GetOutline());
    EXPECT_FALSE(p.GetOutline()->Enabled());
    // Choosing a colour leaves the outline off until the product is selected.
    p.SetHighlighColor(Product::HighlightColor::RED);
    p.Select();
    EXPECT_TRUE(p.GetOutline()->Enabled());
    // RED has to match entry 2 of the colour table, so the order of the enum and the table must be
    // changed together.
    EXPECT_EQ(p.GetOutline()->color, Product::kHighlightColors[2]);
    p.Deselect();
    EXPECT_FALSE(p.GetOutline()->Enabled());
}
