/*
 * Checks the variation groups of a product: reading them, choosing a variation, applying enabled
 * states and prices, writing them out, looking up descriptions and building pose ids. Groups come
 * from the fixture product through FixtureGroup, or from short texts given straight to
 * VariationGroup::Parse, which returns null for a broken group. An optional group gets an extra
 * last choice named "Geen", and several expected lists and indexes depend on it. Sub-product
 * descriptions go through a static lookup on VariationData, which the test using it sets and
 * clears itself.
 */
#include "data/Variation.h"

#include "DataTestSupport.h"
#include "data/Json.h"
#include "data/Product.h"

using namespace Velto::Data;
namespace bj = boost::json;

namespace {

std::shared_ptr<VariationGroup> FixtureGroup(const std::string& name) {
    auto product = ProductData::Parse(DataTest::ReadFixture("product.json"));
    EXPECT_TRUE(product.Ok());
    // The group is held by a shared_ptr, so it stays valid after the product is destroyed on
    // return. A failed parse gives null, which the callers check first.
    return product.Ok() ? product->GetVariationGroupByName(name) : nullptr;
}

std::shared_ptr<VariationGroup> Group(const std::string& json) { return VariationGroup::Parse(bj::parse(json)); }

std::vector<std::string> Names(const VariationGroup& g) {
    std::vector<std::string> names;
    for (const auto& v : g.Variations) names.push_back(v->Name);
    return names;
}

// Optional, so the parse adds "Geen" behind the two colours, at index 2.
const char* kOptionalColours = R"({"name":"Kleur","id":"g1","type":"material","isNeeded":false,"textures":[
    {"name":"Wit","extraPrice":0,"texture":{"name":"wit.jpg"},"picture":{"name":"wit_p.jpg"}},
    {"name":"Zwart","extraPrice":25,"texture":{"name":"zwart.jpg"},"picture":{"name":"zwart_p.jpg"},"description":"Mat"}]})";

// Required, so no "Geen" is added and "Design" is the last entry. The product ids differ from the
// names, which lets a case tell a match by name from a match by id.
const char* kRequiredTaps = R"({"name":"Kraan","type":"sub-product","isNeeded":true,"productOptions":[
    {"name":"Basic","productId":"p-basic","extraPrice":0},
    {"name":"Design","productId":"p-design","extraPrice":89.5}]})";

}  // namespace

// ---- group parse ----

TEST(VariationGroupParse, MaterialGroupOfTheFixture) {
    auto g = FixtureGroup("Kleur front");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ID, "vg-front");
    EXPECT_EQ(g->Type, VariationType::material);
    EXPECT_FALSE(g->IsOptional);
    EXPECT_EQ(Names(*g), (std::vector<std::string>{"Wit hoogglans", "Eiken naturel", "Antraciet mat"}));
    EXPECT_EQ(g->CurrentVariation(), g->Variations[0]);
    EXPECT_EQ(g->CurrentVariationIndex(), 0);

    const auto& white = *g->Variations[0];
    EXPECT_EQ(white.TextureName, "lago_wit.jpg");
    EXPECT_EQ(white.PictureName, "lago_wit_thumb.jpg");
    EXPECT_EQ(white.Availability, "14");
    EXPECT_EQ(g->Variations[0]->Description(), "Hoogglans wit gelakt");
    EXPECT_FLOAT_EQ(g->Variations[1]->ExtraPrice, 125.5f);
    EXPECT_EQ(g->Variations[1]->Description(), "geen product omschrijving gevonden");
    // No "picture": reading stopped after the texture name, the description is unset.
    EXPECT_EQ(g->Variations[2]->TextureName, "lago_antraciet.jpg");
    EXPECT_EQ(g->Variations[2]->PictureName, "");
    EXPECT_FALSE(g->Variations[2]->HasDescription());
    // The price is there although reading stopped early, so it has to be read before the picture.
    // Moving it behind the picture would lose it for choices like this one.
    EXPECT_FLOAT_EQ(g->Variations[2]->ExtraPrice, 79.95f);
}

TEST(VariationGroupParse, OptionalSubProductGroupWithLocationsAndProfiles) {
    DataTest::RecordedNotices scene;
    auto g = FixtureGroup("Kraan");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Type, VariationType::subProduct);
    EXPECT_TRUE(g->IsOptional);
    EXPECT_EQ(Names(*g), (std::vector<std::string>{"Kraan Basic", "Kraan Design", "Geen"}));
    EXPECT_EQ(g->Variations[1]->SubProductID, "prod-tap-design");
    ASSERT_EQ(g->Locations.size(), 2u);
    EXPECT_EQ(g->Locations[0].ID, "tap-middle");
    // This id is made from the pose, with every number rounded to one decimal: 0.25 becomes 0.3,
    // 0.86 becomes 0.9 and -0.18 becomes -0.2. The position itself keeps its full values.
    EXPECT_EQ(g->Locations[1].ID, "(0.3, 0.9, -0.2)(0.0, 90.0, 0.0)");
    EXPECT_EQ(g->Locations[1].Position, Platform::Vector3(0.25f, 0.86f, -0.18f));
    EXPECT_EQ(g->ProfileGroupName, "Kraanpositie");
    ASSERT_EQ(g->Profiles.size(), 2u);  // the option without a name is skipped
    EXPECT_EQ(g->Profiles[0].Name, "Midden");
    ASSERT_EQ(g->Profiles[0].Locations.size(), 1u);
    EXPECT_EQ(g->Profiles[0].Locations[0].ID, "tap-middle");
    // The location in the profile carries the same id as the one in the group, also when that id
    // is built from the pose.
    EXPECT_EQ(g->Profiles[1].Locations[0].ID, g->Locations[1].ID);
    // Reading the profiles selects none of them; a profile is set only by a separate call.
    EXPECT_FALSE(g->SelectedProfile.has_value());
    g->SetProfile(g->Profiles[1]);
    EXPECT_EQ(g->SelectedProfile->Name, "Rechts");
    // The fixture's only fault is the product's box: no group message.
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::ProductText("Wastafelmeubel Lago 80")}));
}

TEST(VariationGroupParse, OptionalGroupEndsWithNothingAndStartsAtTheFirstChoice) {
    auto g = Group(kOptionalColours);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Names(*g), (std::vector<std::string>{"Wit", "Zwart", "Geen"}));
    EXPECT_EQ(g->CurrentVariation()->Name, "Wit");
    EXPECT_TRUE(g->Variations.back()->IsNullVariation());
    EXPECT_FLOAT_EQ(g->Variations.back()->ExtraPrice, 0.0f);
}

// A null or an empty text counts as having no profile, and the group is kept. An object without a
// name, on the other hand, breaks the whole group, as the next test shows.
TEST(VariationGroupParse, ProfileThatIsNullOrEmptyGivesNoProfiles) {
    for (const char* profile : {"null", "\"\""}) {
        auto g = Group(std::string(R"({"name":"K","type":"sub-product","isNeeded":true,"profile":)") + profile + "}");
        ASSERT_NE(g, nullptr) << profile;
        EXPECT_TRUE(g->Profiles.empty());
        EXPECT_FALSE(g->ProfileGroupName.has_value());
    }
}

// Each case lacks something the group cannot do without: isNeeded is absent, isNeeded is not a
// boolean, the type is absent, or the profile object has no name. The name "Greep" is readable in
// each of them, so the message can mention it.
TEST(VariationGroupParse, BrokenGroupsAreLeftOutWithTheGroupMessage) {
    const char* cases[] = {
        R"({"name":"Greep","type":"material","textures":[]})",
        R"({"name":"Greep","type":"material","isNeeded":"soms"})",
        R"({"name":"Greep","isNeeded":true})",
        R"({"name":"Greep","type":"sub-product","isNeeded":true,"profile":{"profileOptions":[]}})",
    };
    for (const char* json : cases) {
        DataTest::RecordedNotices scene;
        EXPECT_EQ(Group(json), nullptr) << json;
        EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::GroupText("Greep")})) << json;
        scene.ExpectAllCorruptDataForm();
    }
}

// Only "Greep" lacks isNeeded and is dropped, which moves "Poten" from index 2 to index 1. "Poten"
// has no textures at all and is still kept without a message, so a missing list of choices is not
// a fault.
TEST(VariationGroupParse, ProductKeepsItsOtherGroupsWhenOneIsBroken) {
    DataTest::RecordedNotices scene;
    auto product = ProductData::Parse(R"({"name":"Kast","boxSize":{"X":1,"Y":1,"Z":1},"variationGroups":[
        {"name":"Front","type":"material","isNeeded":true,"textures":[]},
        {"name":"Greep","type":"material"},
        {"name":"Poten","type":"material","isNeeded":false}]})");
    ASSERT_TRUE(product.Ok());
    ASSERT_EQ(product->VariationGroups().size(), 2u);
    EXPECT_EQ(product->VariationGroups()[0]->Name, "Front");
    EXPECT_EQ(product->VariationGroups()[1]->Name, "Poten");
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::GroupText("Greep")}));
}

// Faults in choices and in locations are treated differently. B has no price and C has an
// unreadable one, and both are left out. The two bad locations stay in the list, and the first
// one, which lacks Z, gets a position of zero instead of keeping X and Y. These four faults
// together raise one message.
TEST(VariationGroupParse, ChoiceWithoutExtraPriceAndBadLocationsGiveOneMessage) {
    DataTest::RecordedNotices scene;
    auto g = Group(R"({"name":"Kraan","type":"sub-product","isNeeded":true,
        "productOptions":[{"name":"A","productId":"a","extraPrice":0},{"name":"B","productId":"b"},
                          {"name":"C","productId":"c","extraPrice":"duur"}],
        "locations":[{"position":{"X":1,"Y":2},"rotation":{"X":0,"Y":0,"Z":0}},{"rotation":{"X":0,"Y":0,"Z":0}}]})");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Names(*g), (std::vector<std::string>{"A"}));
    ASSERT_EQ(g->Locations.size(), 2u);
    EXPECT_EQ(g->Locations[0].Position, Platform::Vector3(0.0f));
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::GroupText("Kraan")}));
}

// ---- choosing ----

TEST(VariationGroupChoice, TrySetCurrentVariationByNameThenProductId) {
    // An empty name asks for the last entry, which is "Geen" in an optional group and "Design" in
    // the required one. Another text is compared with the names, including capitals, and in the
    // sub-product group also with the product ids, so "p-basic" finds "Basic".
    struct Case {
        const char* group;
        const char* name;
        bool result;
        const char* current;
    } cases[] = {
        {kOptionalColours, "", true, "Geen"},
        {kOptionalColours, "Zwart", true, "Zwart"},
        {kOptionalColours, "zwart", false, "Wit"},
        {kRequiredTaps, "", true, "Design"},  // the last real choice
        {kRequiredTaps, "p-basic", true, "Basic"},
        {kRequiredTaps, "Design", true, "Design"},
        {kRequiredTaps, "p-onbekend", false, "Basic"},
    };
    for (const auto& c : cases) {
        // Each row parses its own group, whose current choice is the first one. After a miss that
        // first choice must still be current, which is why "zwart" ends at "Wit".
        auto g = Group(c.group);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->TrySetCurrentVariation(c.name), c.result) << c.name;
        EXPECT_EQ(g->CurrentVariation()->Name, c.current) << c.name;
    }
    VariationGroup empty;
    // With no choices even the empty name has nothing to select, and the current variation is
    // null.
    EXPECT_FALSE(empty.TrySetCurrentVariation(""));
    EXPECT_EQ(empty.CurrentVariation(), nullptr);
}

TEST(VariationGroupChoice, IndexAndCurrentOutsideTheList) {
    auto taps = Group(kRequiredTaps);
    // The index lookup accepts one kind of key for each type of group, unlike
    // TrySetCurrentVariation, which found this group's choices by name as well.
    EXPECT_EQ(taps->GetVariationIndex("p-design"), 1);
    EXPECT_EQ(taps->GetVariationIndex("Design"), -1);  // sub-product groups compare product ids
    auto colours = Group(kOptionalColours);
    EXPECT_EQ(colours->GetVariationIndex("Zwart"), 1);
    colours->SetCurrentVariation(VariationData::GetNullVariation());
    EXPECT_EQ(colours->CurrentVariationIndex(), -1);  // a new "Geen", not the group's own
    VariationGroup fresh;
    fresh.Variations.push_back(std::make_shared<VariationData>());
    // Asking for the index does not choose anything. CurrentVariation does: it takes the first
    // entry when none is set, so the same index call gives -1 before it and 0 after it.
    EXPECT_EQ(fresh.CurrentVariationIndex(), -1);
    EXPECT_EQ(fresh.CurrentVariation(), fresh.Variations[0]);  // taken on first read
    EXPECT_EQ(fresh.CurrentVariationIndex(), 0);
}

// ---- limitations ----

TEST(VariationLimitations, EnabledStatesDecideTwoAvailableOptions) {
    auto g = Group(kOptionalColours);
    // Choices start out as not enabled, so a group that has received no states has nothing
    // available.
    EXPECT_FALSE(g->HasTwoAvailableOptions());
    g->ParseEnabledStates(bj::parse(R"({"id":"Kleur","items":[{"name":"Wit","isEnabled":true,"price":0},
                                                               {"name":"Zwart","isEnabled":false,"price":30}]})"));
    EXPECT_TRUE(g->Variations[0]->IsEnabled);
    EXPECT_FALSE(g->Variations[1]->IsEnabled);
    EXPECT_FLOAT_EQ(g->Variations[1]->AppPrice, 30.0f);
    EXPECT_FALSE(g->HasTwoAvailableOptions());
    // Only "Zwart" is mentioned here. "Wit" keeps its enabled state from the first call, and the
    // two together make the answer true, so states add up over calls.
    g->ParseEnabledStates(bj::parse(R"({"id":"Kleur","items":[{"name":"Zwart","isEnabled":true}]})"));
    EXPECT_TRUE(g->HasTwoAvailableOptions());
    EXPECT_FLOAT_EQ(g->Variations[1]->AppPrice, 30.0f);  // no price: kept
}

TEST(VariationLimitations, OtherGroupsNamelessItemsAndTheLastMatchingItem) {
    auto g = Group(kOptionalColours);
    g->ParseEnabledStates(bj::parse(R"({"id":"g1","items":[{"name":"Wit","isEnabled":true}]})"));  // the ID, not the name
    EXPECT_FALSE(g->Variations[0]->IsEnabled);
    // An item without a name is applied to the nothing choice, not to the first choice.
    g->ParseEnabledStates(bj::parse(R"({"id":"Kleur","items":[{"isEnabled":true,"price":5}]})"));
    EXPECT_TRUE(g->Variations[2]->IsEnabled);  // "Geen"
    EXPECT_FLOAT_EQ(g->Variations[2]->AppPrice, 0.0f);  // the price needs the name
    EXPECT_FALSE(g->Variations[0]->IsEnabled);
    // An empty name also means "Geen". The items for "Wit" are applied in order: enabled with
    // price 1, then disabled with price 2. The last one has neither value and leaves that result
    // standing.
    g->ParseEnabledStates(bj::parse(R"({"id":"Kleur","items":[{"name":"","isEnabled":false},
        {"name":"Wit","isEnabled":true,"price":1},{"name":"Wit","isEnabled":false,"price":2},{"name":"Wit"}]})"));
    EXPECT_FALSE(g->Variations[2]->IsEnabled);
    EXPECT_FALSE(g->Variations[0]->IsEnabled);
    EXPECT_FLOAT_EQ(g->Variations[0]->AppPrice, 2.0f);
}

TEST(VariationLimitations, WrittenAndReadBackRestoresEveryStateAndPrice) {
    auto g = Group(kOptionalColours);
    g->Variations[0]->IsEnabled = true;
    // Neither 0.1 nor 1249.95 has an exact binary form. Written as a widened double, 0.1f would
    // come out as 0.10000000149..., so the expected text below demands the short form.
    g->Variations[0]->AppPrice = 0.1f;
    g->Variations[1]->IsEnabled = false;
    g->Variations[1]->AppPrice = 1249.95f;
    g->Variations[2]->IsEnabled = true;
    g->Variations[2]->AppPrice = -12.5f;
    bj::object written = g->ToLimitationJson();
    EXPECT_EQ(Json::WriteCompact(written),
              R"({"id":"Kleur","items":[{"name":"Wit","isEnabled":true,"price":0.1},)"
              R"({"name":"Zwart","isEnabled":false,"price":1249.95},{"name":"Geen","isEnabled":true,"price":-12.5}]})");

    // A freshly parsed group, so the states and prices compared below can only come from the
    // written text. Going through text instead of passing the object on puts the number format to
    // the test as well.
    auto fresh = Group(kOptionalColours);
    std::string error;
    auto reread = Json::ParseText(Json::WriteCompact(written), error);
    ASSERT_TRUE(reread.has_value());
    // The written id is the group's name, "Kleur", which is what this call matches on; with the ID
    // "g1" the states would be ignored.
    fresh->ParseEnabledStates(*reread);
    for (size_t i = 0; i < g->Variations.size(); ++i) {
        EXPECT_EQ(fresh->Variations[i]->IsEnabled, g->Variations[i]->IsEnabled) << i;
        // Exact equality is intended: a price must come back as the very same float.
        EXPECT_EQ(fresh->Variations[i]->AppPrice, g->Variations[i]->AppPrice) << i;
    }
}

// ---- write forms ----

TEST(VariationWrite, GroupWriteForm) {
    auto g = FixtureGroup("Kraan");
    ASSERT_NE(g, nullptr);
    // The chosen name ends up as defaultVariation in the written text.
    g->TrySetCurrentVariation("Kraan Design");
    // The written form is not the form that is read. The type is "subProduct" instead of
    // "sub-product", each choice is wrapped in an object under its own name, and prices are text.
    // Locations are written without their ids, while the profile options refer to them by id. The
    // raw strings need the delimiter j, because the generated id contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    EXPECT_EQ(Json::WriteCompact(VariationGroup::ToJson(*g)),
              R"j({"name":"Kraan","type":"subProduct","defaultVariation":"Kraan Design","variantionData":[)j"
              R"j({"Kraan Basic":{"name":"Kraan Basic","subProductID":"prod-tap-basic","availability":"7","extraPrice":"0","supplierID":"prod-tap-basic"}},)j"
              R"j({"Kraan Design":{"name":"Kraan Design","subProductID":"prod-tap-design","availability":"10","extraPrice":"89","supplierID":"prod-tap-design"}},)j"
              R"j({"Geen":{"name":"Geen","subProductID":"","availability":"","extraPrice":"0","supplierID":""}}],)j"
              R"j("locations":[{"position":{"X":0,"Y":0.86,"Z":-0.18},"rotation":{"X":0,"Y":0,"Z":0}},)j"
              R"j({"position":{"X":0.25,"Y":0.86,"Z":-0.18},"rotation":{"X":0,"Y":90,"Z":0}}],)j"
              R"j("profile":{"name":"Kraanpositie","profileOptions":[{"name":"Midden","locations":["tap-middle"]},)j"
              R"j({"name":"Rechts","locations":["(0.3, 0.9, -0.2)(0.0, 90.0, 0.0)"]}]}})j");
    VariationData price;
    price.ExtraPrice = 79.95f;
    EXPECT_EQ(Json::WriteCompact(VariationData::ToJson(price)["extraPrice"]), "\"79.95\"");
}

// ---- descriptions from the catalogue ----

TEST(VariationDescription, SubProductDescriptionsComeFromTheCatalogue) {
    std::vector<std::string> asked;
    // Stands in for the catalogue and notes each id it is asked for, which makes both the moment
    // and the number of lookups visible. It knows only "p-design".
    VariationData::SetDescriptionLookup([&](const std::string& id) -> std::optional<std::string> {
        asked.push_back(id);
        if (id == "p-design") return std::string("Designkraan, chroom");
        return std::nullopt;
    });
    auto g = Group(R"({"name":"Kraan","type":"sub-product","isNeeded":true,"productOptions":[
        {"name":"Design","productId":"p-design","extraPrice":0,"description":"eigen tekst"},
        {"name":"Onbekend","productId":"p-x","extraPrice":0,"description":"eigen tekst"},
        {"name":"Later","productId":"p-design","extraPrice":0}]})");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"p-design", "p-x"}));  // at parse, only with "description"
    // The catalogue text wins over the description in the JSON.
    EXPECT_EQ(g->Variations[0]->Description(), "Designkraan, chroom");
    EXPECT_EQ(g->Variations[2]->Description(), "Designkraan, chroom");  // looked up on first read
    // The catalogue does not know this id, and the description from the JSON is not used as a
    // fallback, so the result is empty.
    EXPECT_EQ(g->Variations[1]->Description(), "");
    // Counted after the reads above, so that only a repeated lookup for the first choice could
    // raise it.
    size_t before = asked.size();
    g->Variations[0]->Description();
    EXPECT_EQ(asked.size(), before);  // stored
    // The lookup is static and refers to the local list, so it must be cleared before the test
    // returns.
    VariationData::SetDescriptionLookup({});
}

// ---- poses ----

TEST(PosRotParse, IdFromTheVectorsWhenMissingOrEmpty) {
    // The id shows each number with one decimal, so 2.25 appears as 2.3. A vector with a missing
    // component counts as zero and clears the flag, but an id is still built; the empty object
    // gives one made of zeroes.
    struct Case {
        const char* json;
        bool ok;
        const char* id;
    } cases[] = {
        {R"({"position":{"X":0.5,"Y":0,"Z":1.2},"rotation":{"X":0,"Y":90,"Z":0}})", true,
         "(0.5, 0.0, 1.2)(0.0, 90.0, 0.0)"},
        {R"({"id":"","position":{"X":0.5,"Y":0,"Z":1.2},"rotation":{"X":0,"Y":90,"Z":0}})", true,
         "(0.5, 0.0, 1.2)(0.0, 90.0, 0.0)"},
        {R"({"id":"p7","position":{"X":0.5,"Y":0,"Z":1.2},"rotation":{"X":0,"Y":90,"Z":0}})", true, "p7"},
        {R"({"position":{"X":-0.04,"Y":2.25,"Z":3},"rotation":{"X":0,"Y":0}})", false,
         "(0.0, 2.3, 3.0)(0.0, 0.0, 0.0)"},  // a rounded -0 has no sign: the same id as 0
        {R"({})", false, "(0.0, 0.0, 0.0)(0.0, 0.0, 0.0)"},
    };
    for (const auto& c : cases) {
        // Starts as true because Parse reports a fault by turning it false.
        bool ok = true;
        PosRot pose = PosRot::Parse(bj::parse(c.json), ok);
        EXPECT_EQ(ok, c.ok) << c.json;
        EXPECT_EQ(pose.ID, c.id) << c.json;
    }
    bool ok = true;
    PosRot a = PosRot::Parse(bj::parse(R"({"position":{"X":1,"Y":2,"Z":3},"rotation":{"X":0,"Y":45,"Z":0}})"), ok);
    // The same pose with its keys in another order. The ids must be equal, so they have to depend
    // on the values and not on the order in the text.
    PosRot b = PosRot::Parse(bj::parse(R"({"rotation":{"Z":0,"Y":45,"X":0},"position":{"Z":3,"Y":2,"X":1}})"), ok);
    EXPECT_EQ(a.ID, b.ID);
    // The generated id is not written, and the components come out in the order X, Y, Z.
    EXPECT_EQ(Json::WriteCompact(PosRot::ToJson(a)), R"({"position":{"X":1,"Y":2,"Z":3},"rotation":{"X":0,"Y":45,"Z":0}})");
}
