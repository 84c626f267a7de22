/*
 * Checks how product JSON turns into ProductData, and how the record's lookups, clone, picture,
 * connectors and catalogue index behave. The parse cases send a fixture or a short inline text
 * through ParseOk and compare fields. A RecordedNotices object that is alive during the parse
 * collects the raised messages, so a case can check both what was kept and what was reported.
 * WithBox supplies a readable box, because a bad box raises a message of its own and would spoil
 * the count. The picture case swaps in a static requester on ProductData, which has to be set
 * before Picture is called and cleared before the test ends.
 */
#include "data/Product.h"

#include "DataTestSupport.h"
#include "platform/Log.h"
#include "platform/Texture.h"

using namespace Velto::Data;

namespace {

// A failed parse is recorded as a test failure, yet a default ProductData still comes back, so the
// caller's checks run on empty fields instead of on a value that is not there. EXPECT is used
// because the fatal ASSERT macros only work in functions returning void.
ProductData ParseOk(const std::string& text) {
    auto result = ProductData::Parse(text);
    EXPECT_TRUE(result.Ok()) << result.Error();
    return result.Ok() ? std::move(result).Value() : ProductData();
}

// A product with a good box, so only what a case adds can raise the message.
std::string WithBox(const std::string& members) {
    // The raw string leaves out the last closing brace, so extra members can be appended before
    // it. The comma is added only when there are members, since {"name":"Kast","boxSize":{...},}
    // would not be valid JSON.
    return R"({"name":"Kast","boxSize":{"X":0.6,"Y":0.85,"Z":0.56})" + (members.empty() ? "" : "," + members) + "}";
}

}  // namespace

// ---- the fixture product ----

TEST(ProductParse, FixtureProductReadsEveryMember) {
    DataTest::RecordedNotices scene;
    ProductData p = ParseOk(DataTest::ReadFixture("product.json"));
    EXPECT_EQ(p.ID, "prod-lago-80");
    EXPECT_EQ(p.Name, "Wastafelmeubel Lago 80");
    EXPECT_EQ(p.SubType, ProductSubType::main);
    EXPECT_EQ(p.Category, "Badkamermeubels");
    EXPECT_EQ(p.SubCategories, (std::vector<std::string>{"Wastafelmeubel", "Hangend"}));
    EXPECT_EQ(p.SubAreas, (std::vector<std::string>{"bathroom"}));
    EXPECT_TRUE(p.Styles.empty());
    EXPECT_EQ(p.Supplier, "Sanitair Groep BV");
    EXPECT_EQ(p.SupplierProductName, "LAGO-80-WIT");
    EXPECT_EQ(p.DeliveryInDays, "14");
    // Decimal takes the digits as an integer and then the number of decimals, so this is 1249.95.
    EXPECT_EQ(p.Price, Platform::Decimal(124995, 2));
    EXPECT_EQ(p.AssemblyInstructions, "Bevestigen met de meegeleverde ophangbeugels.");
    EXPECT_EQ(p.MaintenanceInstructions, "");
    EXPECT_EQ(p.Version, "0");
    // The tags of the array are joined without a separator, and that single string is what a tag
    // lookup has to work with.
    EXPECT_EQ(p.BehaviorTags, "hangingscalableX");
    EXPECT_TRUE(p.HasBehaviourTag("scalable"));  // a substring of "scalableX"

    // ASSERT ends the test on a wrong count, because the lines below index the list.
    ASSERT_EQ(p.Connectors.size(), 3u);
    EXPECT_EQ(p.Connectors[0].Function, Function::water);
    EXPECT_EQ(p.Connectors[0].GivesOrTakes, GivesOrTakes::takes);
    EXPECT_FLOAT_EQ(p.Connectors[0].ConnectionRange, 0.05f);
    EXPECT_EQ(p.Connectors[0].ID, "c-water-cold");
    EXPECT_EQ(p.Connectors[0].ConnectionPoint.Position, Platform::Vector3(-0.1f, 0.55f, -0.22f));
    EXPECT_EQ(p.Connectors[0].ConnectionPoint.Rotation, Platform::Vector3(0, 180, 0));
    EXPECT_FLOAT_EQ(p.Connectors[1].ConnectionRange, 0.1f);  // written as text by our own ToJson
    EXPECT_EQ(p.Connectors[1].ID, std::nullopt);
    EXPECT_EQ(p.Connectors[1].ConnectionPoint.SubConnectors.size(), 2u);
    EXPECT_EQ(p.Connectors[2].ConnectionPoint.Position, Platform::Vector3(0.0f));  // no connectionPoint

    ASSERT_TRUE(p.MaterialPropertyData.has_value());
    EXPECT_FLOAT_EQ(p.MaterialPropertyData->_ReflectionStrength, 0.1f);
    EXPECT_FLOAT_EQ(p.MaterialPropertyData->_SmoothnessStrength, 0.65f);
    EXPECT_TRUE(p.MaterialPropertyData->_SpecularHighlights);
    EXPECT_FALSE(p.MaterialPropertyData->_GlossyReflections);

    ASSERT_EQ(p.VariationGroups().size(), 2u);
    EXPECT_TRUE(p.HasVariationProfile());
}

TEST(ProductParse, CorruptBoxSizeGivesZeroBoxAndOneProductMessage) {
    DataTest::RecordedNotices scene;
    ProductData p = ParseOk(DataTest::ReadFixture("product.json"));
    EXPECT_EQ(p.BoxSize, Platform::Vector3(0.0f));
    // Comparing the whole list, not just searching it, also shows that no group or connector of
    // the fixture raised a message.
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::ProductText("Wastafelmeubel Lago 80")}));
    scene.ExpectAllCorruptDataForm();
}

// Y is dropped even when it is given: 0.85 in WithBox becomes 0, and only 0.6 by 0.56 remains. The
// recorder is still empty after the first parse, so the single text at the end must come from the
// product without any box.
TEST(ProductParse, BoxSizeDropsItsHeight) {
    DataTest::RecordedNotices scene;
    ProductData p = ParseOk(WithBox(""));
    EXPECT_EQ(p.BoxSize, Platform::Vector3(0.6f, 0.0f, 0.56f));
    EXPECT_TRUE(scene.Messages().empty());
    ParseOk(R"({"name":"Zonder doos"})");
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::ProductText("Zonder doos")}));
}

// The rows separate faults that cost the connector from faults that only damage it. The function,
// givesOrTakes and connectionRange must all be readable, and "Gas" with a capital is not. A fault
// inside connectionPoint keeps the connector, so those rows expect 1 together with a message. In
// the row with two connectors only the one without a function is lost.
TEST(ProductParse, ConnectionFaultsKeepTheProductWithOneMessage) {
    struct Case {
        const char* connections;
        size_t connectors;
        bool message;
    } cases[] = {
        {R"([])", 0, false},
        {R"([{"function":"gas","givesOrTakes":"gives","connectionRange":1,"connectionPoint":{"position":{"X":1}}}])", 1, true},
        {R"([{"function":"gas","givesOrTakes":"gives","connectionRange":1,"connectionPoint":{"subConnectors":[{"X":1,"Y":2,"Z":3},{"X":1,"Y":2},{"X":4,"Y":5,"Z":6}]}}])", 1, true},
        {R"([{"givesOrTakes":"gives","connectionRange":1},{"function":"gas","givesOrTakes":"gives","connectionRange":1}])", 1, true},
        {R"([{"function":"Gas","givesOrTakes":"gives","connectionRange":1}])", 0, true},
        {R"([{"function":"gas","givesOrTakes":"both","connectionRange":1}])", 0, true},
        {R"([{"function":"gas","givesOrTakes":"gives"}])", 0, true},
        {R"([{"function":"gas","givesOrTakes":"gives","connectionRange":"NaN"}])", 0, true},
        {R"([{"function":"gas","givesOrTakes":"gives","connectionRange":1,"connectionPoint":[]}])", 1, true},
    };
    for (const auto& c : cases) {
        // A new recorder for each row keeps the messages of one case out of the count of the next.
        DataTest::RecordedNotices scene;
        ProductData p = ParseOk(WithBox(std::string("\"connections\":") + c.connections));
        EXPECT_EQ(p.Connectors.size(), c.connectors) << c.connections;
        EXPECT_EQ(scene.Messages().size(), c.message ? 1u : 0u) << c.connections;
    }
}

// Shows how far one fault reaches inside a connection point. The position lacks Y and Z, so all of
// it becomes zero and the X of 0.3 is not kept. The rotation after it is still read. The second
// sub-connector lacks Z and is skipped, so {4,5,6} moves from index 2 to index 1.
TEST(ProductParse, BadConnectionPointKeepsZeroesAndTheReadableSubConnectors) {
    DataTest::RecordedNotices scene;
    ProductData p = ParseOk(WithBox(
        R"("connections":[{"function":"electrical","givesOrTakes":"gives","connectionRange":0.2,
            "connectionPoint":{"position":{"X":0.3},"rotation":{"X":0,"Y":90,"Z":0},
            "subConnectors":[{"X":1,"Y":2,"Z":3},{"X":1,"Y":2},{"X":4,"Y":5,"Z":6}]}}])"));
    ASSERT_EQ(p.Connectors.size(), 1u);
    const auto& point = p.Connectors[0].ConnectionPoint;
    EXPECT_EQ(point.Position, Platform::Vector3(0.0f));
    EXPECT_EQ(point.Rotation, Platform::Vector3(0, 90, 0));
    EXPECT_EQ(point.SubConnectors, (std::vector<Platform::Vector3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(scene.Messages().size(), 1u);
}

TEST(ProductParse, GroupMessagesComeBeforeTheProductMessage) {
    DataTest::RecordedNotices scene;
    // There are two faults here: the group has no isNeeded and the box has no Y. The box needs its
    // Y to count as readable, although the height is dropped afterwards. The texts are compared as
    // a list, so their order is part of the check.
    ParseOk(R"({"name":"Kast","boxSize":{"X":1,"Z":1},"variationGroups":[{"name":"Greep","type":"material"}]})");
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{DataTest::GroupText("Greep"), DataTest::ProductText("Kast")}));
}

// The comparison is case-sensitive, and a null, missing or different type falls back to sub
// without failing the parse. A record from CreateEmptyData, by contrast, has the type main.
TEST(ProductParse, SubTypeIsMainOnlyForTheExactText) {
    struct Case {
        const char* members;
        ProductSubType type;
    } cases[] = {{R"("type":"main")", ProductSubType::main},
                 {R"("type":"Main")", ProductSubType::sub},
                 {R"("type":"sub")", ProductSubType::sub},
                 {R"("type":null)", ProductSubType::sub},
                 {R"("other":1)", ProductSubType::sub}};
    for (const auto& c : cases) EXPECT_EQ(ParseOk(WithBox(c.members)).SubType, c.type) << c.members;
}

// A price of -1 means that none was given or that it could not be read; the product itself is
// still accepted. Text may have spaces around it and commas between thousands, so "1,234.50"
// becomes 123450 with two decimals. The JSON number 12.95 must give exactly 1295 with two
// decimals, without a binary rounding error.
TEST(ProductParse, PriceFormsAndUnreadablePrices) {
    struct Case {
        const char* members;
        Platform::Decimal price;
    } cases[] = {
        {R"("other":1)", Platform::Decimal::FromInt(-1)},
        {R"("price":null)", Platform::Decimal::FromInt(-1)},
        {R"("price":"12.50")", Platform::Decimal(1250, 2)},
        {R"("price":"1,234.50")", Platform::Decimal(123450, 2)},
        {R"("price":12.95)", Platform::Decimal(1295, 2)},
        {R"("price":499)", Platform::Decimal::FromInt(499)},
        {R"("price":" 0.5 ")", Platform::Decimal(5, 1)},
        {R"("price":"12,50")", Platform::Decimal::FromInt(-1)},  // a decimal comma is not read as 1250
        {R"("price":"gratis")", Platform::Decimal::FromInt(-1)},
        {R"("price":"NaN")", Platform::Decimal::FromInt(-1)},
        {R"("price":1e300)", Platform::Decimal::FromInt(-1)},
        {R"("price":true)", Platform::Decimal::FromInt(-1)},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseOk(WithBox(c.members)).Price, c.price) << c.members;
}

// A plain string is not taken as a list of one, so the subCategory "Kast" leaves the list empty.
// Inside an array a number is turned into text, so 7 becomes "7". Tag lookups distinguish
// capitals.
TEST(ProductParse, StringListsAndTagsTakeOnlyArrays) {
    ProductData p = ParseOk(WithBox(R"("subCategory":"Kast","style":["Modern",7],"behavior":["hanging","structural"])"));
    EXPECT_TRUE(p.SubCategories.empty());
    EXPECT_EQ(p.Styles, (std::vector<std::string>{"Modern", "7"}));
    EXPECT_EQ(p.BehaviorTags, "hangingstructural");
    EXPECT_TRUE(p.HasBehaviourTag("hanging"));
    EXPECT_TRUE(p.HasBehaviourTag("structural"));
    EXPECT_FALSE(p.HasBehaviourTag("Hanging"));
    EXPECT_FALSE(p.HasBehaviourTag("cutout"));
}

// The glossyReflections key works as a switch. Without it the block is ignored silently, even when
// the other three values are there. With it all four are needed, and a missing _Metallic, or one
// that is not a number, drops the whole block and raises the message.
TEST(ProductParse, MaterialPropertiesNeedGlossyReflectionsAndThenAllFour) {
    struct Case {
        const char* material;
        bool present;
        bool message;
    } cases[] = {
        {R"({"_Metallic":0.5,"_Glossiness":0.5,"specularHighlights":true})", false, false},
        {R"({"_Metallic":0.5,"_Glossiness":0.5,"specularHighlights":true,"glossyReflections":true})", true, false},
        {R"({"_Glossiness":0.5,"specularHighlights":true,"glossyReflections":true})", false, true},
        {R"({"_Metallic":"veel","_Glossiness":0.5,"specularHighlights":true,"glossyReflections":true})", false, true},
        {R"(null)", false, false},
    };
    for (const auto& c : cases) {
        DataTest::RecordedNotices scene;
        ProductData p = ParseOk(WithBox(std::string("\"materialProperties\":") + c.material));
        EXPECT_EQ(p.MaterialPropertyData.has_value(), c.present) << c.material;
        EXPECT_EQ(scene.Messages().size(), c.message ? 1u : 0u) << c.material;
    }
    // These names differ in part from the JSON keys: the list has _SpecularHighlights where the
    // parse reads specularHighlights.
    EXPECT_EQ(MaterialPropertyData::PropertyList,
              (std::vector<std::string>{"_Glossiness", "_Metallic", "_SpecularHighlights", "_GlossyReflections"}));
}

// The last text is a complete object followed by a second one, so Parse must reject whatever
// follows the first value and not stop reading there.
TEST(ProductParse, NotAProductObjectFailsWithOneLogLine) {
    for (const char* text : {"[]", "null", "\"product\"", "{\"name\":", "{\"a\":1}{}"}) {
        // Created inside the loop, so that the count of one belongs to this text alone.
        Platform::ScopedLogCapture log;
        auto result = ProductData::Parse(text);
        EXPECT_FALSE(result.Ok()) << text;
        EXPECT_EQ(log.Count("[ProductData.Parse]"), 1u) << text;
    }
}

// ---- lookups ----

TEST(ProductLookups, GroupsByNameAndIdWithTheFirstMatchWinning) {
    ProductData p = ParseOk(DataTest::ReadFixture("product.json"));
    EXPECT_TRUE(p.HasVariationGroup("Kraan"));
    EXPECT_FALSE(p.HasVariationGroup("kraan"));
    std::shared_ptr<VariationGroup> group;
    EXPECT_TRUE(p.HasVariationGroup("Kleur front", group));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ID, "vg-front");
    // At this point group still holds "Kleur front" from the earlier hit. A miss has to reset it
    // to null, or a caller could go on with the wrong group.
    EXPECT_FALSE(p.HasVariationGroup("Greep", group));
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(p.GetVariationGroupByID("vg-tap")->Name, "Kraan");
    EXPECT_EQ(p.GetVariationGroupByName("Greep"), nullptr);
    EXPECT_EQ(p.GetVariationGroupIndexByName("Kraan"), 1);
    EXPECT_EQ(p.GetVariationGroupIndexByName("Kleur front"), 0);
    EXPECT_EQ(p.GetVariationGroupIndexByName("Greep"), 0);  // the same as the first group
}

// A name counts as active when the product has that group and the scene group has at least two
// enabled choices: 1 of 3 is too few, 2 of 3 is enough. "Greep" is not in the product, so its
// three do not count. In the last check the first "Kraan" has only one, and the second one with
// three is not considered.
TEST(ProductLookups, ActiveGroupsAreJudgedByTheFirstSceneGroupOfTheName) {
    ProductData p = ParseOk(DataTest::ReadFixture("product.json"));
    auto sceneGroup = [](const std::string& name, int enabled) {
        auto g = std::make_shared<VariationGroup>();
        g->Name = name;
        for (int i = 0; i < 3; ++i) {
            auto v = std::make_shared<VariationData>();
            // Enables the first choices only: with enabled at 2 the three become true, true,
            // false.
            v->IsEnabled = i < enabled;
            g->Variations.push_back(v);
        }
        return g;
    };
    EXPECT_FALSE(p.HasActiveVariationGroups({}));
    EXPECT_FALSE(p.HasActiveVariationGroups({sceneGroup("Kraan", 1), sceneGroup("Greep", 3)}));
    EXPECT_TRUE(p.HasActiveVariationGroups({sceneGroup("Kraan", 2)}));
    EXPECT_FALSE(p.HasActiveVariationGroups({sceneGroup("Kraan", 1), sceneGroup("Kraan", 3)}));
}

// ---- clone, placeholder, picture ----

TEST(ProductClone, SharesGeometryAndDropsVariationGroups) {
    ProductData p = ParseOk(DataTest::ReadFixture("product.json"));
    // The original must have groups, or the empty list on the copy would prove nothing. The last
    // check shows that cloning did not take them away.
    ASSERT_EQ(p.VariationGroups().size(), 2u);
    ProductData copy = p.Clone();
    EXPECT_TRUE(copy.VariationGroups().empty());
    EXPECT_EQ(copy.Geometry, p.Geometry);
    EXPECT_EQ(copy.Name, p.Name);
    EXPECT_EQ(copy.Connectors.size(), p.Connectors.size());
    EXPECT_EQ(copy.Price, p.Price);
    EXPECT_EQ(p.VariationGroups().size(), 2u);
}

// Plays the part of an asynchronous loader. Picture returns null at once and hands the id and a
// completion to the requester; the test keeps the completion and calls it later. The image is then
// held by the record, and a clone made afterwards has it too.
TEST(ProductPicture, MissingPictureIsRequestedAndStoredWhenItArrives) {
    std::vector<std::string> requested;
    ProductData::PictureCompletion pending;
    ProductData::SetPictureRequester([&](const std::string& id, ProductData::PictureCompletion done) {
        requested.push_back(id);
        pending = std::move(done);
    });
    auto image = Platform::Texture::Create(2, 2, "picture");
    {
        // The inner block sets the lifetimes: p and late are destroyed at its end, while pending
        // stays alive outside it.
        ProductData p = ProductData::CreateEmptyData();
        p.ID = "prod-1";
        EXPECT_EQ(p.Picture(), nullptr);
        // HasPicture only looks: after both calls there is still a single request.
        EXPECT_FALSE(p.HasPicture());
        ASSERT_EQ(requested, (std::vector<std::string>{"prod-1"}));
        pending(image);
        EXPECT_TRUE(p.HasPicture());
        EXPECT_EQ(p.Picture(), image);
        EXPECT_EQ(requested.size(), 1u);  // stored: no second request
        ProductData copy = p.Clone();
        EXPECT_EQ(copy.Picture(), image);

        ProductData late;
        late.ID = "prod-2";
        // Called only for its request, which puts the completion for prod-2 into pending; the one
        // for prod-1 has already been used.
        late.Picture();
    }
    pending(image);  // the record is gone: the completion does nothing
    // The requester is static and refers to this test's local variables, so it has to be replaced
    // before they go out of scope.
    ProductData::SetPictureRequester({});
    EXPECT_EQ(requested.back(), "prod-2");
}

// The name is the same "Geen" that an optional variation group uses for its nothing choice, and
// the price is the same -1 as for a product without one.
TEST(ProductPlaceholder, EmptyDataIsTheNamedNothing) {
    ProductData empty = ProductData::CreateEmptyData();
    EXPECT_EQ(empty.Name, "Geen");
    EXPECT_EQ(empty.SubType, ProductSubType::main);
    EXPECT_TRUE(empty.ID.empty());
    EXPECT_EQ(empty.Price, Platform::Decimal::FromInt(-1));
}

TEST(ProductVariationGroups, AssigningAListIsLogged) {
    Platform::ScopedLogCapture log;
    ProductData p;
    // Set before the groups are assigned, because the log line contains the name.
    p.Name = "Kast";
    p.SetVariationGroups({std::make_shared<VariationGroup>()});
    EXPECT_TRUE(log.Contains("changed Kast"));
    EXPECT_EQ(p.VariationGroups().size(), 1u);
}

// ---- connectors ----

TEST(ConnectorWrite, ToJsonFormsAndFit) {
    ConnectorData c;
    c.Function = Function::waste;
    c.GivesOrTakes = GivesOrTakes::takes;
    c.ConnectionRange = 0.05f;
    c.ID = "niet geschreven";
    c.ConnectionPoint.Position = Platform::Vector3(0.123456f, 0.5f, -0.25f);
    c.ConnectionPoint.Rotation = Platform::Vector3(0, 180, 0);
    // The range is written as text, while coordinates are numbers rounded to four decimals, so
    // 0.123456 becomes 0.1235. The ID is left out, and an empty list of sub-connectors gives no
    // key at all.
    EXPECT_EQ(Json::WriteCompact(c.ToJson()),
              R"({"function":"waste","connectionPoint":{"position":{"X":0.1235,"Y":0.5,"Z":-0.25},)"
              R"("rotation":{"X":0,"Y":180,"Z":0}},"connectionRange":"0.05","givesOrTakes":"takes"})");
    c.ConnectionPoint.SubConnectors.push_back(Platform::Vector3(1, 2, 3));
    // This form carries only the index, as text, and the pose. The subConnectors key appears now
    // that the list has an entry.
    EXPECT_EQ(Json::WriteCompact(c.ToJsonPosRot(3)),
              R"({"index":"3","connectionPoint":{"position":{"X":0.1235,"Y":0.5,"Z":-0.25},)"
              R"("rotation":{"X":0,"Y":180,"Z":0},"subConnectors":[{"X":1,"Y":2,"Z":3}]}})");

    // Written and read back.
    bool ok = true;
    // The flag is a second result beside the optional, since a connector can be kept although a
    // part of it was unreadable. The range must come back as a number from the text "0.05".
    auto back = ConnectorData::Parse(c.ToJson(), ok);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(back->ConnectionRange, 0.05f);
    EXPECT_EQ(back->Function, Function::waste);
    EXPECT_EQ(back->ConnectionPoint.SubConnectors.size(), 1u);

    // Differs from c only in its direction, so each refusal below has one cause. A fit needs one
    // side that gives and one that takes, with equal function and connection type.
    ConnectorData gives = c;
    gives.GivesOrTakes = GivesOrTakes::gives;
    EXPECT_TRUE(ConnectorData::FitTogether(c, gives));
    EXPECT_FALSE(ConnectorData::FitTogether(c, c));
    gives.ConnectionType = "DN40";
    EXPECT_FALSE(ConnectorData::FitTogether(c, gives));
    // Puts the type back, so that the next check fails on the function alone.
    gives.ConnectionType.clear();
    gives.Function = Function::water;
    EXPECT_FALSE(ConnectorData::FitTogether(c, gives));

    // X moves back by half the given width: 0.123456 - 0.4 = -0.276544. The start value is the
    // unrounded one, because writing does not change the connector.
    c.PivotConnection(0.8f);
    EXPECT_FLOAT_EQ(c.ConnectionPoint.Position.x, 0.123456f - 0.4f);
}

// ---- catalogue index ----

TEST(ProductReferenceParse, IndexEntriesFromTheResultArray) {
    // The entry 5 is not an object and is skipped, while the entry without a name is kept with an
    // empty one.
    auto list = ProductReference::ParseList(
        R"({"result":[{"name":"Lago 80","id":"p1","description":"Meubel"},{"id":"p2"},5]})");
    ASSERT_TRUE(list.Ok());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].Name, "Lago 80");
    EXPECT_EQ((*list)[0].Description, "Meubel");
    EXPECT_EQ((*list)[1].ID, "p2");
    EXPECT_TRUE((*list)[1].Name.empty());
    // Only an object with the exact key "result" is accepted; a bare array fails as well.
    EXPECT_FALSE(ProductReference::ParseList(R"({"results":[]})").Ok());
    EXPECT_FALSE(ProductReference::ParseList(R"([{"id":"p1"}])").Ok());
    auto one = ProductReference::Parse(R"({"id":"p3","name":"Spiegel"})");
    ASSERT_TRUE(one.Ok());
    EXPECT_EQ(one->Name, "Spiegel");
}
