/*
 * Parses configurations, looks up their products and writes the selected design back as a save
 * body. Parsing fills designs with product entries, selects one design and sets aside parts it
 * cannot read, telling the user once per configuration. Saving then writes the selected design's
 * current ProductList and puts the kept parts back at their place. Most tests therefore parse
 * first, some change the list as a room would, and then compare the JSON, the notices or the log.
 */
#include "data/Configuration.h"

#include "DataTestSupport.h"
#include "platform/Log.h"

using namespace Velto::Data;
namespace bj = boost::json;

namespace {

// A helper that returns a value cannot use ASSERT, so a failed parse is recorded and an empty
// configuration returned. The test then runs on without dereferencing a failed result, and its
// later checks may fail as a consequence.
ConfigurationData ParseOk(const std::string& text) {
    auto result = ConfigurationData::Parse(text);
    EXPECT_TRUE(result.Ok()) << result.Error();
    return result.Ok() ? std::move(result).Value() : ConfigurationData();
}

// Compared as a whole with the recorded notices, so even a changed space in the user's message
// fails the tests that expect it.
const char* kRoomText =
    "Oeps! Er is iets mis met deze ruimte! Neem contact op met de werkvoorbereider. Ben jij de werkvoorbereider? "
    "Controleer of alle producten in alle varianten geplaatst zijn in de ruimte.";

// Supplies a readable position, rotation and size, so a fault can come only from the members
// added. Those are appended after a comma, so the argument must not be empty, and despite its name
// it does not replace the vectors: a second "position" would be a duplicate member.
std::string Entry(const std::string& overrides) {
    return R"({"position":{"X":1,"Y":0,"Z":2},"rotation":{"X":0,"Y":0,"Z":0},"size":{"X":1,"Y":1,"Z":1},)" + overrides +
           "}";
}

// Leaves out "selectedDesignId" on purpose: the single design is then selected as the first one.
// Several entries are passed as one string with commas between them.
std::string Config(const std::string& productList) {
    return R"({"id":"c","choicesSubmitted":false,"designs":[{"id":"d","name":"D","productList":[)" + productList + "]}]}";
}

}  // namespace

// ---- the fixture configuration ----

TEST(ConfigurationParse, FixtureMembersAndSelectedDesign) {
    DataTest::RecordedNotices scene;
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    EXPECT_EQ(config.ID, "cfg-bath-4711");
    EXPECT_EQ(config.Name, "Badkamer Dorpsstraat 12");
    EXPECT_EQ(config.SubAreaID, "sa-bath");
    EXPECT_EQ(config.Status, ConfigurationStatus::Ordered);
    EXPECT_EQ(config.EditorRight, AccountType::TENANT);
    EXPECT_FALSE(config.ChoicesSubmitted);
    EXPECT_EQ(config.SelectedFloorTexture, "tegel_grijs_60x60");
    EXPECT_EQ(config.SelectedDesignID, "d-luxe");
    ASSERT_EQ(config.Questions.size(), 1u);
    EXPECT_FLOAT_EQ(config.Questions[0].GetChosenOptionPrice(), 85.5f);

    ASSERT_EQ(config.Designs.size(), 2u);
    auto selected = config.SelectedDesign();
    ASSERT_NE(selected, nullptr);
    // Compares pointers: the selected design is the same object as the one in Designs, not a copy,
    // so a change through either is seen by both.
    EXPECT_EQ(selected, config.Designs[1]);
    EXPECT_EQ(selected->Name(), "NEW DESIGN");
    EXPECT_FLOAT_EQ(selected->Price, 1450.5f);
    EXPECT_EQ(selected->LimitationJson.size(), 2u);

    const DesignData& basis = *config.Designs[0];
    EXPECT_EQ(basis.Name(), "Basis");
    EXPECT_TRUE(basis.LimitationJson.empty());  // given as an object
    ASSERT_EQ(basis.StructuralProducts.size(), 1u);
    const auto& frame = basis.StructuralProducts[0];
    EXPECT_EQ(frame.ID, "prod-wall-hung-frame");
    EXPECT_EQ(frame.Position, Platform::Vector3(1.2f, 0.0f, 0.05f));
    ASSERT_EQ(frame.SelectedVariations.size(), 1u);
    EXPECT_EQ(frame.SelectedVariations[0].VariationGroupID, "Bedieningsplaat");  // from "variationGroupName"
    EXPECT_EQ(frame.SelectedVariations[0].VariationID, "Wit");
    EXPECT_EQ(frame.SelectedVariations[0].VariationName, std::nullopt);
}

TEST(ConfigurationParse, FixtureMessagesComeOncePerFaultInParseOrder) {
    DataTest::RecordedNotices scene;
    Platform::ScopedLogCapture log;
    ParseOk(DataTest::ReadFixture("configuration.json"));
    // The damaged rotation is reported by itself and names its product, while the towel rail's
    // fault reaches the user only through the general room text, which comes last. The product's
    // id for that fault goes to the log.
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{
                                 "LET OP! De data [rotation] van ProductSave: prod-shower-drain is corrupt. Gedrag in de "
                                 "app kan afwijken van de verwachting",
                                 kRoomText}));
    scene.ExpectAllCorruptDataForm();
    EXPECT_EQ(log.Count("prod-towel-rail is broken"), 1u);
}

TEST(ConfigurationParse, BrokenEntriesStayWithZeroVectors) {
    // A damaged vector does not remove its entry. The towel rail keeps its index in the list and
    // its readable rotation, and only the position falls back to zero, so later entries do not
    // shift.
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    const auto& list = config.SelectedDesign()->ProductList;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].SelectedProduct.ID, "prod-towel-rail");
    EXPECT_EQ(list[2].Position, Platform::Vector3(0.0f));
    EXPECT_EQ(list[2].Rotation, Platform::Vector3(0, 180, 0));
    const auto& drain = config.SelectedDesign()->StructuralProducts[0];
    EXPECT_EQ(drain.Rotation, Platform::Vector3(0.0f));
    EXPECT_EQ(drain.Position, Platform::Vector3(0.4f, 0.0f, 1.5f));
    EXPECT_EQ(drain.Scale, Platform::Vector3(0.0f));  // no "size": zero, no message
}

// Choices can stand under "selected" and on the entry itself. Those of "selected" come first, and
// an entry choice is added only for a group not yet present. Here that gives two choices, not
// three: the front from "selected" and the tap from the entry.
TEST(ConfigurationParse, EntryVariationsAreMergedBehindTheSelectedOnes) {
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    const ProductOptionsData& sink = config.SelectedDesign()->ProductList[0];
    EXPECT_EQ(sink.SelectedProduct.ID, "prod-lago-80");
    ASSERT_EQ(sink.SelectedProduct.Variations.size(), 2u);
    EXPECT_EQ(sink.SelectedProduct.Variations[0].VariationID, "Eiken naturel");  // "selected" wins
    const auto& tap = sink.SelectedProduct.Variations[1];
    EXPECT_EQ(tap.VariationGroupID, "vg-tap");
    EXPECT_EQ(tap.VariationName, "Kraan Design");
    EXPECT_TRUE(tap.IsLocal);
    EXPECT_EQ(tap.SelectedProfileName, "Rechts");
    ASSERT_EQ(sink.Replacements.size(), 2u);
    EXPECT_EQ(sink.Replacements[1].ID, "prod-solo-60");
    EXPECT_FLOAT_EQ(sink.Replacements[1].ExtraPrice, -45.5f);
    EXPECT_EQ(sink.Replacements[1].Scale, Platform::Vector3(0.0f));

    // A place without a product carries the text "null" as its id, not an empty string, so code
    // that looks for empty places must compare with that text.
    const ProductOptionsData& empty = config.SelectedDesign()->ProductList[3];
    EXPECT_EQ(empty.SelectedProduct.ID, "null");
    EXPECT_TRUE(empty.IsOptional);
    EXPECT_FALSE(sink.IsOptional);
}

TEST(ConfigurationParse, MembersReadByTextAndDefaults) {
    // Status and rights are matched by exact text, and the names do not map one to one: "Finished"
    // gives Assembled, while "Assembled" is unknown and falls back to InDesign. Lowercase
    // "resident" likewise falls back to PLANNER. choicesSubmitted is more lenient and takes a
    // boolean or a text in capitals.
    struct Case {
        const char* members;
        ConfigurationStatus status;
        AccountType rights;
        bool submitted;
    } cases[] = {
        {R"("status":"Finished","editorRights":"Owner","choicesSubmitted":true)", ConfigurationStatus::Assembled,
         AccountType::PLANNER, true},
        {R"("status":"Ordered","editorRights":"Resident","choicesSubmitted":"TRUE")", ConfigurationStatus::Ordered,
         AccountType::TENANT, true},
        {R"("status":"Assembled","editorRights":"resident","choicesSubmitted":"false")", ConfigurationStatus::InDesign,
         AccountType::PLANNER, false},
        {R"("other":0)", ConfigurationStatus::InDesign, AccountType::PLANNER, false},
    };
    for (const auto& c : cases) {
        ConfigurationData config = ParseOk(std::string("{") + c.members + "}");
        EXPECT_EQ(config.Status, c.status) << c.members;
        EXPECT_EQ(config.EditorRight, c.rights) << c.members;
        EXPECT_EQ(config.ChoicesSubmitted, c.submitted) << c.members;
        EXPECT_EQ(config.SelectedFloorTexture, std::nullopt);
        EXPECT_TRUE(config.Designs.empty());
    }
}

TEST(ConfigurationParse, SelectedDesignFallsBackToTheFirstAndIsAbsentWithoutDesigns) {
    // "weg" matches neither design, so the first is taken, exactly as when no id is given.
    ConfigurationData unmatched = ParseOk(R"({"selectedDesignId":"weg","designs":[{"id":"a"},{"id":"b"}]})");
    ASSERT_EQ(unmatched.Designs.size(), 2u);
    EXPECT_EQ(unmatched.SelectedDesign(), unmatched.Designs[0]);
    ConfigurationData unset = ParseOk(R"({"designs":[{"id":"a"},{"id":"b"}]})");
    EXPECT_EQ(unset.SelectedDesign(), unset.Designs[0]);
    unset.SetSelectedDesignID("b");
    EXPECT_EQ(unset.SelectedDesign(), unset.Designs[0]);  // only the id changed
    // Selecting by pointer is what moves the selection; setting the id alone leaves
    // SelectedDesign() where it was.
    unset.SetSelectedDesign(unset.Designs[1]);
    EXPECT_EQ(unset.SelectedDesign(), unset.Designs[1]);

    // With no designs there is nothing to fall back to: the selected design is null and ToJson
    // gives no body, so callers have to check both.
    ConfigurationData none = ParseOk(R"({"selectedDesignId":"a","designs":[]})");
    EXPECT_EQ(none.SelectedDesign(), nullptr);
    EXPECT_FALSE(none.ToJson(false).has_value());
}

// An unreadable design price quietly becomes 0, unlike an entry's extraPrice, where an unreadable
// text makes the whole entry unreadable. A missing name and a null name both give "NEW DESIGN".
TEST(ConfigurationParse, DesignPricesAndNames) {
    struct Case {
        const char* design;
        float price;
        const char* name;
    } cases[] = {
        {R"({"name":"Luxe","price":"1250.75"})", 1250.75f, "Luxe"},
        {R"({"name":null,"price":""})", 0.0f, "NEW DESIGN"},
        {R"({"price":99})", 99.0f, "NEW DESIGN"},
        {R"({"price":"veel"})", 0.0f, "NEW DESIGN"},
    };
    for (const auto& c : cases) {
        DesignData d = DesignData::Parse(bj::parse(c.design));
        EXPECT_FLOAT_EQ(d.Price, c.price) << c.design;
        EXPECT_EQ(d.Name(), c.name) << c.design;
    }
}

TEST(ConfigurationParse, BrokenEntriesInSeveralDesignsGiveOneRoomMessage) {
    DataTest::RecordedNotices scene;
    // The decimal comma makes "12,5" unreadable as a number, and an entry without a readable extra
    // price cannot be used.
    const std::string broken = Entry(R"("selected":{"id":"p","extraPrice":"12,5"},"replacements":[])");
    ConfigurationData config = ParseOk(R"({"id":"c","choicesSubmitted":false,"designs":[)"
                                       R"({"id":"d1","productList":[)" + broken + R"(]},)"
                                       R"({"id":"d2","productList":[)" + broken + "," + broken + R"(]},)"
                                       R"({"id":"d3","productList":[]}]})");
    ASSERT_EQ(config.Designs.size(), 3u);
    // Each design keeps its own unreadable entries, one and two here, but the three faults
    // together give a single notice for the configuration.
    EXPECT_EQ(config.Designs[0]->Unread.size(), 1u);
    EXPECT_EQ(config.Designs[1]->Unread.size(), 2u);
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{kRoomText}));
    // A design read on its own still tells the user itself.
    DataTest::RecordedNotices alone;
    DesignData::Parse(DataTest::ParseJson(R"({"id":"d","productList":[)" + broken + "]}"));
    EXPECT_EQ(alone.Texts(), (std::vector<std::string>{kRoomText}));
}

TEST(ConfigurationParse, UnreadableEntriesAreLeftOutWithOneRoomMessage) {
    // An entry needs a "selected" with an extraPrice and a "replacements" array. Each text breaks
    // one of these needs; the last has replacements, but as an object.
    const std::string bad[] = {
        Entry(R"("replacements":[])"),                                            // no "selected"
        Entry(R"("selected":{"id":"p"},"replacements":[])"),                      // no extraPrice
        Entry(R"("selected":{"id":"p","extraPrice":0})"),                         // no "replacements"
        Entry(R"("selected":{"id":"p","extraPrice":0},"replacements":{})"),
    };
    for (const auto& entry : bad) {
        DataTest::RecordedNotices scene;
        // The bad entry stands before and after a good one, which shows that reading goes on after
        // a fault and that two faults still give one notice.
        ConfigurationData config =
            ParseOk(Config(entry + "," + Entry(R"("selected":{"id":"ok","extraPrice":0},"replacements":[])") + "," + entry));
        ASSERT_EQ(config.SelectedDesign()->ProductList.size(), 1u) << entry;
        EXPECT_EQ(config.SelectedDesign()->ProductList[0].SelectedProduct.ID, "ok");
        EXPECT_EQ(scene.Texts(), (std::vector<std::string>{kRoomText})) << entry;
    }
    DataTest::RecordedNotices scene;
    // A fault inside one replacement costs only that replacement: r2 has no extraPrice and is left
    // out, while r1 and the entry itself stay.
    ConfigurationData config = ParseOk(Config(Entry(
        R"("selected":{"id":"p","extraPrice":0},"replacements":[{"id":"r1","extraPrice":5},{"id":"r2"}])")));
    ASSERT_EQ(config.SelectedDesign()->ProductList.size(), 1u);
    EXPECT_EQ(config.SelectedDesign()->ProductList[0].Replacements.size(), 1u);
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{kRoomText}));
}

// The room rebuilds the selected design's list from its products before a save: each placed
// product gives a new entry from its save data and its registered replacements.
static void RebuildFromTheRoom(DesignData& design) {
    // Only the vectors, the replacements and the selected product with its choices are carried
    // over. Anything else held by an old entry is gone afterwards, so an unreadable part can
    // return in a save only if it is kept outside the entries of ProductList.
    std::vector<ProductOptionsData> rebuilt;
    for (const auto& old : design.ProductList) {
        ProductOptionsData fresh;
        fresh.Position = old.Position;
        fresh.Rotation = old.Rotation;
        fresh.Scale = old.Scale;
        fresh.Replacements = old.Replacements;
        // This constructor takes just the id and extra price, so the choices have to be copied
        // separately or the rebuilt product would lose them.
        fresh.SelectedProduct = ProductOptionsData::ProductOption(old.SelectedProduct.ID, old.SelectedProduct.ExtraPrice);
        fresh.SelectedProduct.Variations = old.SelectedProduct.Variations;
        rebuilt.push_back(std::move(fresh));
    }
    design.ProductList = std::move(rebuilt);
}

TEST(ConfigurationWrite, UnreadablePartsAreKeptAsTheyCameAndWrittenBackUnchanged) {
    const std::string goodReplacement = R"({"id":"r1","extraPrice":5,"variations":[]})";
    // Covers the levels at which reading can fail: a whole entry, a replacement, a choice of the
    // selected product and a choice on the entry. The smallest enclosing part that cannot be read
    // is the one kept, so a bad choice inside a replacement keeps that whole replacement.
    struct Case {
        const char* what;
        std::string entry;  // the second entry of the list; the first reads
        std::string kept;   // the part that cannot be read
        // where it is written back: "productList" (a whole entry, at the end), or a member of
        // the second entry written
        const char* where;
        // 1 when the whole second entry is unreadable and missing from the room, 2 when only a
        // part of it is.
        size_t roomEntries;
    } cases[] = {
        {"extra price with a decimal comma", Entry(R"("selected":{"id":"p","extraPrice":"12,5"},"replacements":[])"),
         Entry(R"("selected":{"id":"p","extraPrice":"12,5"},"replacements":[])"), "productList", 1},
        {"entry without replacements", Entry(R"("selected":{"id":"p","extraPrice":0})"),
         Entry(R"("selected":{"id":"p","extraPrice":0})"), "productList", 1},
        {"replacement with a decimal comma",
         Entry(R"("selected":{"id":"p","extraPrice":0},"replacements":[)" + goodReplacement +
               R"(,{"id":"r2","extraPrice":"12,5","variations":[{"variationID":"Eiken"}]}])"),
         R"({"id":"r2","extraPrice":"12,5","variations":[{"variationID":"Eiken"}]})", "replacements", 2},
        {"replacement whose choice is no object",
         Entry(R"("selected":{"id":"p","extraPrice":0},"replacements":[{"id":"r3","extraPrice":1,"variations":[7]}])"),
         R"({"id":"r3","extraPrice":1,"variations":[7]})", "replacements", 2},
        {"selected choice that is no object",
         Entry(R"("selected":{"id":"p","extraPrice":0,"variations":["Wit"]},"replacements":[])"), R"("Wit")",
         "selected.variations", 2},
        {"entry choice with a text for variationLocal",
         Entry(R"("selected":{"id":"p","extraPrice":0},"variations":[{"variationGroupId":"g","variationLocal":"ja"}],"replacements":[])"),
         R"({"variationGroupId":"g","variationLocal":"ja"})", "variations", 2},
    };
    for (const Case& c : cases) {
        DataTest::RecordedNotices scene;
        // The readable entry stands elsewhere, so each kept part has one place to go back to.
        ConfigurationData config = ParseOk(Config(
            R"({"position":{"X":5,"Y":0,"Z":5},"rotation":{"X":0,"Y":0,"Z":0},"size":{"X":1,"Y":1,"Z":1},)"
            R"("selected":{"id":"ok","extraPrice":0},"replacements":[]},)" + c.entry));
        auto design = config.SelectedDesign();
        ASSERT_TRUE(design) << c.what;
        ASSERT_EQ(design->ProductList.size(), c.roomEntries) << c.what;
        EXPECT_EQ(scene.Texts(), (std::vector<std::string>{kRoomText})) << c.what << ": told once";

        // The room never sees the part: no replacement, choice or entry holds it.
        for (const auto& entry : design->ProductList) {
            for (const auto& r : entry.Replacements) EXPECT_NE(r.ID, "r2") << c.what;
            for (const auto& r : entry.Replacements) EXPECT_NE(r.ID, "r3") << c.what;
            for (const auto& v : entry.SelectedProduct.Variations) EXPECT_NE(v.VariationGroupID, "g") << c.what;
            EXPECT_TRUE(entry.SelectedProduct.Variations.empty()) << c.what;
        }

        // Replaces the entries before saving, since writing straight after the parse would not
        // show that kept parts survive a rebuilt list.
        RebuildFromTheRoom(*design);
        auto body = config.ToJson(false);
        ASSERT_TRUE(body.has_value());
        std::string error;
        // Goes through text and back, so both sides of the comparison are parsed JSON and the
        // check covers the bytes that would be sent.
        auto written = Json::ParseText(Json::WriteCompact(*body), error);
        ASSERT_TRUE(written.has_value()) << error;
        const auto& list = written->at("productList").as_array();
        const boost::json::value kept = DataTest::ParseJson(c.kept);
        std::string where = c.where;
        // A whole kept entry has no entry in the list to belong to, so it follows the readable
        // ones; smaller parts go back inside the second entry.
        if (where == "productList") {
            ASSERT_EQ(list.size(), 2u) << c.what;
            EXPECT_EQ(list.back(), kept) << c.what;
        } else {
            ASSERT_EQ(list.size(), 2u) << c.what;
            const auto& second = list[1].as_object();
            // "selected.variations" is a path of two members and needs its own lookup; the other
            // values name a member of the entry directly.
            const auto& array = where == "selected.variations" ? second.at("selected").at("variations").as_array()
                                                                : second.at(where).as_array();
            ASSERT_FALSE(array.empty()) << c.what;
            // Kept parts come after the readable ones. In the decimal comma case r1 is written
            // first and r2 last.
            EXPECT_EQ(array.back(), kept) << c.what;
        }
        // A second save writes it once more, not twice.
        auto again = config.ToJson(false);
        EXPECT_EQ(Json::WriteCompact(*again), Json::WriteCompact(*body)) << c.what;
    }
}

TEST(ConfigurationWrite, KeptPartsFollowTheirPlaceAndGoWithIt) {
    Platform::ScopedLogCapture log;
    DataTest::RecordedNotices scene;
    // Two places, at (1, 0, 2) and (4, 0, 0), each with one unreadable replacement, so it can be
    // seen which of them is written back.
    ConfigurationData config = ParseOk(Config(
        Entry(R"("selected":{"id":"p","extraPrice":0},"replacements":[{"id":"r","extraPrice":"1,5"}])") + "," +
        R"({"position":{"X":4,"Y":0,"Z":0},"rotation":{"X":0,"Y":0,"Z":0},"size":{"X":1,"Y":1,"Z":1},)"
        R"("selected":{"id":"q","extraPrice":0},"replacements":[{"id":"s","extraPrice":"2,5"}]})"));
    auto design = config.SelectedDesign();
    ASSERT_EQ(design->ProductList.size(), 2u);
    // The resident chose another product at the first place and removed the second one.
    design->ProductList[0].SelectedProduct = ProductOptionsData::ProductOption("p-alt", 10);
    // With the place gone, its kept replacement "s" has nowhere to go: it is left out of the body,
    // and the log records that once.
    design->ProductList.pop_back();
    auto body = config.ToJson(false);
    const auto& list = body->at("productList").as_array();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("replacements").as_array(),
              DataTest::ParseJson(R"([{"id":"r","extraPrice":"1,5"}])").as_array());
    EXPECT_EQ(log.Count("has no product there any more"), 1u);
}

TEST(ConfigurationParse, ABodyThatIsNoObjectFailsTheResponse) {
    for (const char* text : {"[]", "", "{\"designs\":[", "true"}) {
        // A new capture for each text, so the count of one holds for that parse alone.
        Platform::ScopedLogCapture log;
        EXPECT_FALSE(ConfigurationData::Parse(text).Ok()) << text;
        EXPECT_EQ(log.Count("[ConfigurationData.Parse]"), 1u) << text;
    }
    // Wrong kinds inside are defaults, not failures.
    ConfigurationData odd = ParseOk(R"({"id":7,"designs":{},"questions":"geen","subArea":[],"status":1})");
    EXPECT_EQ(odd.ID, "7");
    EXPECT_TRUE(odd.Designs.empty());
    EXPECT_TRUE(odd.Questions.empty());
}

// ---- lookups ----

TEST(DesignLookup, ReplacementDataFromPosition) {
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    const DesignData& design = *config.SelectedDesign();
    // Flattens the choices found to "group=choice" texts, with "-" for a missing id. It keeps
    // nullopt apart from an empty list: the first means no such product at that position, the
    // second a product that has no choices.
    auto groupsOf = [&](const Platform::Vector3& position, const char* id) -> std::optional<std::vector<std::string>> {
        auto found = design.GetReplacementDataFromPosition(position, id);
        if (!found) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& v : *found) out.push_back(v.VariationGroupID.value_or("-") + "=" + v.VariationID.value_or("-"));
        return out;
    };
    // These have to equal the fixture's positions exactly, because the lookup allows no tolerance:
    // the last check below is off by 0.0001 in Z and finds nothing.
    const Platform::Vector3 sink(0.6f, 0.0f, 0.23f), bath(3.05f, 0.0f, 1.2f), mirror(2.1f, 0.0f, 0.3f);
    using List = std::vector<std::string>;
    // The product now selected at the place is found as well as its replacements, and returns its
    // merged choices.
    EXPECT_EQ(groupsOf(sink, "prod-lago-80"), (List{"vg-front=Eiken naturel", "vg-tap=Kraan Design"}));
    EXPECT_EQ(groupsOf(sink, "prod-lago-100"), (List{"vg-front=Wit hoogglans"}));
    EXPECT_EQ(groupsOf(sink, "prod-solo-60"), List{});
    EXPECT_EQ(groupsOf(sink, "prod-onbekend"), std::nullopt);
    EXPECT_EQ(groupsOf(bath, "prod-bath-170"), (List{"vg-bath-color=Wit"}));  // the empty place's own choices
    EXPECT_EQ(groupsOf(mirror, "prod-mirror-80"), std::nullopt);  // no replacements: not considered
    EXPECT_EQ(groupsOf(Platform::Vector3(0.6f, 0.0f, 0.2301f), "prod-lago-80"), std::nullopt);
}

TEST(DesignLookup, FindProductOptionsSaveDataAndIdentity) {
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    DesignData& design = *config.SelectedDesign();
    ProductData product;
    product.ID = "prod-mirror-80";
    // The pointer refers to the element inside ProductList, so it must not be used after the list
    // is rebuilt or resized.
    ASSERT_EQ(design.FindProductOptions(product), &design.ProductList[1]);
    product.ID = "prod-onbekend";
    EXPECT_EQ(design.FindProductOptions(product), nullptr);

    const ProductOptionsData& sink = design.ProductList[0];
    ProductSaveData save = sink.AsProductSaveData();
    EXPECT_EQ(save.ID, "prod-lago-80");
    EXPECT_EQ(save.Position, sink.Position);
    EXPECT_EQ(save.Rotation, sink.Rotation);
    EXPECT_EQ(save.Scale, sink.Scale);
    EXPECT_EQ(save.SelectedVariations.size(), 2u);
    // The id joins the product id and the position rounded to one decimal, so Z 0.23 becomes 0.2.
    EXPECT_EQ(sink.GetUniqueID().ID, "prod-lago-80#(0.6, 0.0, 0.2)");
    EXPECT_EQ(design.ProductList[3].AsProductSaveData().IsOptional, true);
    EXPECT_EQ(design.ProductList[3].GetUniqueID().ID, "null#(3.0, 0.0, 1.2)");  // 3.05f lies below the half
    // An empty product id is written as "null", the same text an empty place has. 1.25 is exact in
    // a float and rounds away from zero to 1.3.
    EXPECT_EQ(Velto::ProductUniqueID("", Platform::Vector3(0.04f, 1.25f, -2)).ID, "null#(0.0, 1.3, -2.0)");
    // 0.61 and 0.64 both round to 0.6, so equality works on the rounded position. Equal products
    // that close together share one id.
    EXPECT_EQ(Velto::ProductUniqueID("a", Platform::Vector3(0.61f, 0, 0)), Velto::ProductUniqueID("a", {0.64f, 0, 0}));
}

TEST(ProductUniqueID, NegativeZeroIsTheSamePlaceAsZero) {
    // A product saved at -0 (or a hair below 0) must be found again at 0.
    const Platform::Vector3 zeroes[] = {{0, -0.0f, 0}, {-0.0f, -0.0f, -0.0f}, {-0.01f, 0, -0.049f}};
    // -0.049 rounds to zero as well, and printing it plainly would give "-0.0", a different text
    // and thus a different id.
    for (const auto& p : zeroes) {
        Velto::ProductUniqueID id("kast", p);
        EXPECT_EQ(id.ID, "kast#(0.0, 0.0, 0.0)");
        EXPECT_EQ(id, Velto::ProductUniqueID("kast", Platform::Vector3(0, 0, 0)));
        // Equal ids must also hash alike, or an unordered container would search the wrong bucket
        // and miss the product.
        EXPECT_EQ(std::hash<Velto::ProductUniqueID>()(id), std::hash<Velto::ProductUniqueID>()({"kast", {0, 0, 0}}));
    }
    // The sign is dropped only when the rounded value is zero; -0.06 rounds to -0.1 and keeps it.
    EXPECT_EQ(Velto::ProductUniqueID("kast", {0, -0.06f, 0}).ID, "kast#(0.0, -0.1, 0.0)");
}

// ---- what is written ----

TEST(ConfigurationWrite, SaveBodyHasExactMembersOrderAndNumberForms) {
    // Includes members that must not reach the body: another design, the name, the limitations,
    // the structural products, choicesSubmitted and isOptional. The second choice has only a group
    // id and the second product no id, to show what is written for absent values.
    ConfigurationData config = ParseOk(R"({"selectedDesignId":"d2","choicesSubmitted":true,"designs":[
      {"id":"d1","productList":[]},
      {"id":"d2","name":"B","limitations":[{"id":"Kleur","items":[]}],
       "structuralProducts":[{"productId":"s","position":{"X":0,"Y":0,"Z":0},"rotation":{"X":0,"Y":0,"Z":0},"variations":[]}],
       "productList":[
        {"position":{"X":0.123456,"Y":0,"Z":0.23},"rotation":{"X":0,"Y":179.99996,"Z":0},"size":{"X":1,"Y":1,"Z":1},
         "selected":{"id":"p1","extraPrice":12.5,"size":{"X":1,"Y":1,"Z":1},"variations":[
           {"variationGroupId":"g1","variationGroupName":"Kleur","variationID":"Wit","variationName":"Wit",
            "variationLocal":true,"variationProfile":"Rechts"}]},
         "variations":[{"variationGroupId":"g2"}],
         "replacements":[{"id":"p2","extraPrice":-45.5,"variations":[]}]},
        {"position":{"X":1,"Y":0,"Z":2},"rotation":{"X":0,"Y":0,"Z":0},"size":{"X":1,"Y":1,"Z":1},
         "isOptional":true,"selected":{"extraPrice":0.1},"replacements":[]}]}]})");
    auto body = config.ToJson(true);
    ASSERT_TRUE(body.has_value());
    // Compared as text, because member order and number form count here. Vectors are rounded to
    // four decimals, so 0.123456 becomes 0.1235 and 179.99996 becomes 180, and whole numbers have
    // no decimal point. The merged choices are written twice, under "selected" and on the entry. A
    // missing choice id is a JSON null, but a missing choice name is the text "null".
    EXPECT_EQ(Json::WriteCompact(*body),
              R"({"id":"d2","productList":[)"
              R"({"position":{"X":0.1235,"Y":0,"Z":0.23},"rotation":{"X":0,"Y":180,"Z":0},"size":{"X":1,"Y":1,"Z":1},)"
              R"("selected":{"id":"p1","extraPrice":12.5,"size":{"X":1,"Y":1,"Z":1},"variations":[)"
              R"({"variationGroupId":"g1","variationGroupName":"Kleur","variationID":"Wit","variationName":"Wit","variationLocal":true,"variationProfile":"Rechts"},)"
              R"({"variationGroupId":"g2","variationGroupName":"","variationID":null,"variationName":"null","variationLocal":false,"variationProfile":null}]},)"
              R"("variations":[)"
              R"({"variationGroupId":"g1","variationGroupName":"Kleur","variationID":"Wit","variationName":"Wit","variationLocal":true,"variationProfile":"Rechts"},)"
              R"({"variationGroupId":"g2","variationGroupName":"","variationID":null,"variationName":"null","variationLocal":false,"variationProfile":null}],)"
              R"("replacements":[{"id":"p2","extraPrice":-45.5,"size":{"X":0,"Y":0,"Z":0},"variations":[]}]},)"
              R"({"position":{"X":1,"Y":0,"Z":2},"rotation":{"X":0,"Y":0,"Z":0},"size":{"X":1,"Y":1,"Z":1},)"
              R"("selected":{"id":"null","extraPrice":0.1,"size":{"X":0,"Y":0,"Z":0},"variations":[]},"variations":[],"replacements":[]}]})");
}

TEST(ConfigurationWrite, SavedBodyReadsBackToTheSameEntries) {
    ConfigurationData config = ParseOk(DataTest::ReadFixture("configuration.json"));
    auto body = config.ToJson(false);
    ASSERT_TRUE(body.has_value());
    std::string error;
    auto reread = Json::ParseText(Json::WriteCompact(*body), error);
    ASSERT_TRUE(reread.has_value()) << error;
    const auto& original = config.SelectedDesign()->ProductList;
    const auto& list = reread->at("productList").as_array();
    ASSERT_EQ(list.size(), original.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // Tells of a damaged part in an entry that could still be read, which is separate from
        // whether an entry is returned at all.
        bool ok = true;
        auto entry = ProductOptionsData::Parse(list[i], ok);
        ASSERT_TRUE(entry.has_value()) << i;
        EXPECT_TRUE(ok) << i;  // the broken entry was written with its zero position
        EXPECT_EQ(entry->SelectedProduct.ID, original[i].SelectedProduct.ID);
        // The body holds the choices in two places, so equal counts show that merging them again
        // does not double them.
        EXPECT_EQ(entry->SelectedProduct.Variations.size(), original[i].SelectedProduct.Variations.size());
        EXPECT_EQ(entry->Replacements.size(), original[i].Replacements.size());
        // Exact equality holds only because the fixture's positions lose nothing when written with
        // four decimals; a finer position would come back rounded.
        EXPECT_EQ(entry->Position, original[i].Position);
    }
}

// A structural product names its id "productId" at the top level, where a list entry has "id"
// under "selected". The float 79.95 must be written in its short form, not with the extra digits
// it gets when widened to a double. A choice name never set is written as a JSON null.
TEST(ConfigurationWrite, StructuralProductForm) {
    ProductSaveData save;
    save.ID = "prod-frame";
    save.Position = Platform::Vector3(1.23456f, 0, -0.5f);
    save.Rotation = Platform::Vector3(0, 90, 0);
    save.Scale = Platform::Vector3(1, 1, 1);
    save.ExtraPrice = 79.95f;
    VariationSaveData v;
    v.VariationGroupID = "Bedieningsplaat";
    v.VariationID = "Wit";
    save.SelectedVariations.push_back(v);
    EXPECT_EQ(Json::WriteCompact(save.ToJson()),
              R"({"position":{"X":1.2346,"Y":0,"Z":-0.5},"rotation":{"X":0,"Y":90,"Z":0},"size":{"X":1,"Y":1,"Z":1},)"
              R"("productId":"prod-frame","extraPrice":79.95,"variations":[{"variationGroupId":"Bedieningsplaat",)"
              R"("variationGroupName":"","variationID":"Wit","variationName":null,"variationLocal":false,"variationProfile":null}]})");
}

// Missing texts do not share one default: the group name becomes empty, the choice name the text
// "null", and the ids and profile stay unset. Code that tests whether a name is present must allow
// for that text.
TEST(VariationSaveParse, FullReadingDefaults) {
    VariationSaveData v = VariationSaveData::Parse(bj::parse(R"({"variationGroupName":null,"variationName":null})"));
    EXPECT_EQ(v.VariationGroupID, std::nullopt);
    EXPECT_EQ(v.VariationGroupName, "");
    EXPECT_EQ(v.VariationID, std::nullopt);
    EXPECT_EQ(v.VariationName, "null");
    EXPECT_FALSE(v.IsLocal);
    EXPECT_EQ(v.SelectedProfileName, std::nullopt);
}
