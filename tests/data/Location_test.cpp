/*
 * Checks how JSON bodies become locations, rooms, surfaces and projects, and what is reported when
 * a part cannot be used. Rooms pass two stages: validation drops incomplete ones without a word,
 * and a room that passes it but cannot be read is dropped with one user notice naming it. A bad
 * room costs just itself, while a body of the wrong shape fails the whole result. Tests that look
 * at notices install a RecordedNotices sink before parsing, since the notices are sent during the
 * parse.
 */
#include "data/Location.h"

#include "DataTestSupport.h"
#include "data/Configuration.h"
#include "platform/Log.h"

using namespace Velto::Data;

namespace {

// ASSERT macros cannot be used in a function that returns a value, so a failed parse is recorded
// here and an empty Location returned, which keeps Value() from being called on a failed result.
Location ParseFixtureLocation() {
    auto result = Location::Parse(DataTest::ReadFixture("location.json"));
    EXPECT_TRUE(result.Ok()) << result.Error();
    return result.Ok() ? result.Value() : Location();
}

// Wraps the given members in a room whose id and type pass validation. They must come without
// outer commas, since the separating comma is added here.
std::string SubArea(const std::string& members) {
    return R"({"id":"sa-1","type":"kitchen","status":"InDesign",)" + members + "}";
}

}  // namespace

// ---- location body ----

TEST(LocationParse, FixtureKeepsValidRoomsInOrderAndDropsTheInvalidOnesSilentlyOrWithMessage) {
    DataTest::RecordedNotices scene;
    Location location = ParseFixtureLocation();
    EXPECT_EQ(location.ID, "loc-4711");
    EXPECT_EQ(location.Type, "appartement");
    EXPECT_EQ(location.Address.ShortAddressString(), "Dorpsstraat 12");
    EXPECT_EQ(location.Address.ZipCode, "1234AB");
    EXPECT_EQ(location.Address.City, "Utrecht");
    EXPECT_EQ(location.Address.Country, "Nederland");
    EXPECT_EQ(location.SubmitDeadline, "1 maart 2027");
    EXPECT_FALSE(location.OrderedMessageShown);

    std::vector<std::string> ids;
    for (const auto& a : location.SubAreas) ids.push_back(a.ID);
    // "sa-ghost" (type "null") fails validation silently; "sa-toilet" lacks "editable".
    EXPECT_EQ(ids, (std::vector<std::string>{"sa-bath", "sa-kitchen", "sa-storage"}));
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{
                                 "LET OP! De data van SubArea: sa-toilet is corrupt. Deze ruimte wordt niet getoond."}));
    scene.ExpectAllCorruptDataForm();
}

TEST(LocationParse, BoxRoomAndFloorPlanRoom) {
    Location location = ParseFixtureLocation();
    ASSERT_GE(location.SubAreas.size(), 2u);
    const SubAreaData& bath = location.SubAreas[0];
    EXPECT_EQ(bath.Type, SubAreaType::Bathroom);
    EXPECT_FALSE(bath.HasAreaPoints);
    EXPECT_TRUE(bath.AreaPoints.empty());
    EXPECT_EQ(bath.Dimensions, Platform::Vector3(2400, 2600, 1800));
    // Scene units are a thousandth of the stored sizes: 2400 becomes 2.4.
    EXPECT_EQ(bath.SizeInSceneUnits(), Platform::Vector3(2.4f, 2.6f, 1.8f));
    EXPECT_TRUE(bath.IsEditable);
    EXPECT_TRUE(bath.HasTenantSaved);
    EXPECT_EQ(bath.Status, ConfigurationStatus::Ordered);

    const SubAreaData& kitchen = location.SubAreas[1];
    EXPECT_EQ(kitchen.Type, SubAreaType::Kitchen);
    EXPECT_TRUE(kitchen.HasAreaPoints);
    ASSERT_EQ(kitchen.AreaPoints.size(), 6u);
    EXPECT_EQ(kitchen.AreaPoints[0], Platform::Vector2(1000, 500));
    EXPECT_EQ(kitchen.AreaPoints[3], Platform::Vector2(2600, 2100));
    EXPECT_EQ(kitchen.AreaHeight, 2500.0f);
    // The bounding box: plan x into width, plan y into depth.
    EXPECT_EQ(kitchen.Dimensions, Platform::Vector3(3200, 2500, 3200));
    EXPECT_FALSE(kitchen.IsEditable);
    EXPECT_FALSE(kitchen.HasTenantSaved);
    EXPECT_EQ(kitchen.Status, ConfigurationStatus::Assembled);
}

TEST(LocationParse, MissingProjectDataAndSubAreasGiveDefaults) {
    auto result = Location::Parse(R"({"id":"l","street":"Kerkweg"})");
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result->SubmitDeadline, "onbekend");
    EXPECT_TRUE(result->SubAreas.empty());
    EXPECT_EQ(result->Address.ShortAddressString(), "Kerkweg ");  // no house number: empty text
    EXPECT_EQ(result->Address.HouseNumber, "");

    // Here projectData exists but has no deadline, a separate way to the same default. The body
    // has no id either and still parses.
    auto noDeadline = Location::Parse(R"({"projectData":{"name":"x"}})");
    ASSERT_TRUE(noDeadline.Ok());
    EXPECT_EQ(noDeadline->SubmitDeadline, "onbekend");
}

TEST(LocationParse, ABodyThatIsNoObjectFailsTheResponse) {
    // The first three are valid JSON of the wrong kind, the last two no JSON at all. The log
    // capture is made anew for each body, so a count of 1 means one entry per failure.
    for (const char* text : {"[]", "\"x\"", "12", "{\"id\":", "<html>Bad gateway</html>"}) {
        Platform::ScopedLogCapture log;
        auto result = Location::Parse(text);
        EXPECT_FALSE(result.Ok()) << text;
        EXPECT_FALSE(result.Error().empty());
        EXPECT_EQ(log.Count("[Location.Parse]"), 1u) << text;
    }
}

// ---- sub-areas ----

TEST(SubAreaParse, ValidationLeavesOutMissingNullEmptyOrNullTextMembersWithoutMessage) {
    DataTest::RecordedNotices scene;
    // Each case spoils one required member: id, type or dimensions. The text "null" counts as
    // missing just like a real null, and so does an empty dimensions object.
    const char* cases[] = {
        R"({"type":"kitchen","editable":true,"dimensions":{"W":1,"H":1,"D":1}})",
        R"({"id":"","type":"kitchen","editable":true,"dimensions":{"W":1,"H":1,"D":1}})",
        R"({"id":"a","type":"null","editable":true,"dimensions":{"W":1,"H":1,"D":1}})",
        R"({"id":"a","type":null,"editable":true,"dimensions":{"W":1,"H":1,"D":1}})",
        R"({"id":"a","type":"kitchen","editable":true})",
        R"({"id":"a","type":"kitchen","editable":true,"dimensions":"null"})",
        R"({"id":"a","type":"kitchen","editable":true,"dimensions":{}})",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(SubAreaData::Parse(text).has_value()) << text;
        EXPECT_FALSE(SubAreaData::ValidateData(boost::json::parse(text))) << text;
    }
    EXPECT_TRUE(scene.Messages().empty());
}

TEST(SubAreaParse, UnreadableRoomsAreLeftOutWithTheRoomMessage) {
    // These rooms pass validation, since id, type and dimensions are present, and fail when read.
    // Without D the dimensions are taken as a floor plan, which needs both H and points. One
    // unreadable point, such as {"X":5}, refuses the room instead of being skipped.
    const char* cases[] = {
        R"("dimensions":{"W":1000,"H":2400,"D":900})",                       // no "editable"
        R"("editable":"misschien","dimensions":{"W":1000,"H":2400,"D":900})",  // not a boolean
        R"("editable":true,"dimensions":{"W":1000,"H":2400})",              // floor plan without points
        R"("editable":true,"dimensions":{"points":[{"X":0,"Y":0}]})",       // floor plan without H
        R"("editable":true,"dimensions":{"H":2400,"points":[{"X":0,"Y":0},{"X":5}]})",
        R"("editable":true,"dimensions":{"H":2400,"points":[{"X":0,"Y":"abc"}]})",
    };
    for (const char* members : cases) {
        DataTest::RecordedNotices scene;
        EXPECT_FALSE(SubAreaData::Parse(SubArea(members)).has_value()) << members;
        EXPECT_EQ(scene.Texts(), (std::vector<std::string>{
                                     "LET OP! De data van SubArea: sa-1 is corrupt. Deze ruimte wordt niet getoond."}))
            << members;
    }
}

TEST(SubAreaParse, WidthAndHeightWithoutDepthIsReadAsAFloorPlan) {
    // The given W of 999 is not used: width is the x range of the points, 1500 - (-500) = 2000,
    // and depth the y range, 1200 - 200 = 1000. Height is the given H of 2400.
    auto area = SubAreaData::Parse(
        SubArea(R"("editable":true,"dimensions":{"W":999,"H":2400,"points":[{"X":-500,"Y":200},{"X":1500,"Y":1200}]})"));
    ASSERT_TRUE(area.has_value());
    EXPECT_TRUE(area->HasAreaPoints);
    EXPECT_EQ(area->Dimensions, Platform::Vector3(2000, 2400, 1000));
}

TEST(SubAreaParse, StatusTextsAndSavedFlag) {
    // The text "Finished" gives Assembled, whereas the text "Assembled" is not known. Status texts
    // are compared with case, and an unknown or null status falls back to InDesign without
    // dropping the room. A missing isSavedByTenant reads as false.
    struct Case {
        const char* members;
        ConfigurationStatus status;
        bool saved;
    } cases[] = {
        {R"("status":"Finished")", ConfigurationStatus::Assembled, false},
        {R"("status":"Ordered","isSavedByTenant":true)", ConfigurationStatus::Ordered, true},
        {R"("status":"InDesign","isSavedByTenant":false)", ConfigurationStatus::InDesign, false},
        {R"("status":"finished")", ConfigurationStatus::InDesign, false},
        {R"("status":"Assembled")", ConfigurationStatus::InDesign, false},
        {R"("status":null)", ConfigurationStatus::InDesign, false},
    };
    for (const auto& c : cases) {
        std::string text = std::string(R"({"id":"a","type":"toilet","editable":true,"dimensions":{"W":1,"H":2,"D":3},)") +
                           c.members + "}";
        auto area = SubAreaData::Parse(text);
        ASSERT_TRUE(area.has_value()) << text;
        EXPECT_EQ(area->Status, c.status) << text;
        EXPECT_EQ(area->HasTenantSaved, c.saved) << text;
    }
}

TEST(SubAreaType, ParseTypeKnowsOnlyFourWordsInAnyCase) {
    // A word that is not known gives Unknown and no failure. RestOfHouse is known but has an empty
    // display name, so an empty name does not mean an unknown type.
    struct Case {
        const char* text;
        SubAreaType type;
        const char* display;
    } cases[] = {
        {"kitchen", SubAreaType::Kitchen, "Keuken"},     {"KiTcHeN", SubAreaType::Kitchen, "Keuken"},
        {"Bathroom", SubAreaType::Bathroom, "Badkamer"}, {"TOILET", SubAreaType::Toilet, "Toilet"},
        {"restofhouse", SubAreaType::RestOfHouse, ""},   {"attic", SubAreaType::Unknown, "Onbekend"},
        {"StorageRoom", SubAreaType::Unknown, "Onbekend"}, {"", SubAreaType::Unknown, "Onbekend"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubAreaData::ParseType(c.text), c.type) << c.text;
        SubAreaData area;
        area.Type = SubAreaData::ParseType(c.text);
        EXPECT_EQ(area.DisplayName(), c.display) << c.text;
    }
    EXPECT_EQ(SubAreaData::TypeDisplayName(SubAreaType::Balcony), "");
    EXPECT_EQ(SubAreaData::TypeDisplayName(SubAreaType::EntranceCorridorAndStairs), "Entree, gang en trappen");
    SubAreaData described;
    described.Type = SubAreaType::Kitchen;
    // A description takes precedence over the type name; the areas in the loop above had none and
    // so fell back to it.
    described.Description = "Open keuken";
    EXPECT_EQ(described.DisplayName(), "Open keuken");
}

TEST(SubAreaParse, ReferenceAreaListKeepsValidElements) {
    // The rooms must stand in an array under "result". The invalid r2 is left out and the others
    // keep their order, but a result that is no array, or a bare array as body, fails the whole
    // list.
    auto list = SubAreaData::ParseList(
        R"({"result":[{"id":"r1","type":"toilet","editable":true,"dimensions":{"W":1,"H":2,"D":3}},
                      {"id":"r2","type":"null","editable":true,"dimensions":{"W":1,"H":2,"D":3}},
                      {"id":"r3","type":"bathroom","editable":false,"dimensions":{"W":4,"H":5,"D":6}}]})");
    ASSERT_TRUE(list.Ok());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].ID, "r1");
    EXPECT_EQ((*list)[1].ID, "r3");
    EXPECT_FALSE(SubAreaData::ParseList(R"({"result":{}})").Ok());
    EXPECT_FALSE(SubAreaData::ParseList("[]").Ok());
}

TEST(SubAreaDesigns, HasDesignWithProductsNeedsADesignWithAProductList) {
    SubAreaData area;
    area.ConfigurationData = std::make_shared<ConfigurationData>();
    EXPECT_FALSE(area.HasDesignWithProducts());
    area.ConfigurationData->Designs.push_back(std::make_shared<DesignData>());
    area.ConfigurationData->Designs.push_back(std::make_shared<DesignData>());
    EXPECT_FALSE(area.HasDesignWithProducts());
    // The product goes into the second design, so a check that looked at the first alone would
    // fail here.
    area.ConfigurationData->Designs[1]->ProductList.emplace_back();
    EXPECT_TRUE(area.HasDesignWithProducts());

    Platform::ScopedLogCapture log;
    // This room was given no configuration data; the answer is still false, but with a log entry.
    SubAreaData detached;
    EXPECT_FALSE(detached.HasDesignWithProducts());
    EXPECT_TRUE(log.Contains("[SubAreaData.HasDesignWithProducts]"));
}

// ---- surfaces ----

TEST(SurfaceParse, PointsRoundToTwoDecimalsAndConnectorsAreRead) {
    // 2.3451 rounds to 2.35 and 1.004 to 1. The second point lacks Z and is kept as zero, unlike
    // in a room's floor plan, where one bad point refuses the room. The "light" connection is left
    // out without failing the surface.
    auto surface = SurfaceData::Parse(R"({
        "orientation":"north","texture":"tegel.jpg",
        "points":[{"X":1.004,"Y":2.3451,"Z":0},{"X":0,"Y":0}],
        "holePoints":[{"X":0.555,"Y":1,"Z":1}],
        "connections":[{"function":"electrical","givesOrTakes":"gives","connectionRange":0.1},
                       {"function":"light","givesOrTakes":"gives","connectionRange":0.1}]})");
    ASSERT_TRUE(surface.Ok());
    EXPECT_EQ(surface->Orientation, "north");
    EXPECT_EQ(surface->Texture, "tegel.jpg");
    ASSERT_EQ(surface->Points.size(), 2u);
    EXPECT_FLOAT_EQ(surface->Points[0].x, 1.0f);
    EXPECT_FLOAT_EQ(surface->Points[0].y, 2.35f);
    EXPECT_EQ(surface->Points[1], Platform::Vector3(0.0f));  // unreadable: zero
    ASSERT_EQ(surface->HolePoints.size(), 1u);
    ASSERT_EQ(surface->Connectors.size(), 1u);
    EXPECT_EQ(surface->Connectors[0].Function, Function::electrical);
    auto empty = SurfaceData::Parse("{}");
    ASSERT_TRUE(empty.Ok());
    EXPECT_TRUE(empty->Points.empty());
    EXPECT_TRUE(empty->Orientation.empty());
}

// ---- projects and addresses ----

TEST(ProjectParse, StatusByExactMemberNameOrFailure) {
    // A missing status means ongoing, but one that is present must match a member name, case
    // included. "Completed" and the number 3 fail the project, whereas a room with an unknown
    // status text falls back to InDesign.
    auto ongoing = Project::Parse(R"({"name":"De Linden","id":"p1"})");
    ASSERT_TRUE(ongoing.Ok());
    EXPECT_EQ(ongoing->Status, ProjectStatus::ongoing);
    EXPECT_EQ(ongoing->Name, "De Linden");
    auto completed = Project::Parse(R"({"status":"completed"})");
    ASSERT_TRUE(completed.Ok());
    EXPECT_EQ(completed->Status, ProjectStatus::completed);
    EXPECT_FALSE(Project::Parse(R"({"status":"Completed"})").Ok());
    EXPECT_FALSE(Project::Parse(R"({"status":3})").Ok());
}
