// Saving and reading configurations, designs, and the lock after an order, over real HTTP.
#include "DevServerTestSupport.h"
#include "Store.h"

namespace DevserverTest {
namespace {

using ConfigurationRoutes = ServerFixture;

// Returns a copy of the design, so the result stays usable after the JSON document it came from is
// gone. A missing id only records a failure: the test runs on with an empty object, on which the
// next at() throws.
json::object FindDesign(const json::value& config, std::string_view id) {
    for (const auto& d : config.at("designs").as_array()) {
        if (d.at("id").as_string() == id) return d.as_object();
    }
    ADD_FAILURE() << "no design " << id;
    return {};
}

// The body the app's ConfigurationData.ToJson writes: the selected design's id and product list,
// entries with "position", "rotation", "size", "selected", "variations", "replacements" (no
// "isOptional").
json::object SaveBody(const json::object& design) {
    json::array list;
    for (const auto& e : design.at("productList").as_array()) {
        json::object entry;
        // at() throws on a missing member, so each entry must have all six of these names, even if
        // the value is empty. A new member that the app starts to send has to be added here too.
        for (const char* key : {"position", "rotation", "size", "selected", "variations", "replacements"}) {
            entry[key] = e.at(key);
        }
        list.push_back(std::move(entry));
    }
    return {{"id", design.at("id")}, {"productList", std::move(list)}};
}

// The resident swaps the first place's product for its first replacement.
json::object SwapFirstPlace(json::object body) {
    // The body comes in by value, so the caller's object stays as it was. The product list must
    // have at least one entry.
    auto& entry = body["productList"].as_array()[0].as_object();
    auto& replacements = entry["replacements"].as_array();
    if (replacements.empty()) {
        ADD_FAILURE() << "first place has no replacement";
        return body;
    }
    // The old product takes the replacement's slot, so the place still offers the same set of
    // products. SaveBody has already written "selected", so operator[] finds the key and inserts
    // nothing; an insertion could move the object's members and leave the reference to the
    // replacements dangling.
    std::swap(entry["selected"], replacements[0]);
    return body;
}

// Saves a swapped product, restarts the server and compares what it reads back with what it sent,
// so the result cannot come from the memory of the first server run.
TEST_F(ConfigurationRoutes, SavedConfigurationSurvivesARestart) {
    std::string token = ResidentToken(0);
    Answer before = Get("/configuration/loc-12-bathroom", token);
    ASSERT_EQ(before.status, 200) << before.body;
    const json::value config = before.Json();
    const json::object design = FindDesign(config, config.at("selectedDesignId").as_string());
    const json::object body = SwapFirstPlace(SaveBody(design));

    Answer saved = Post("/configuration/loc-12-bathroom", json::serialize(body), token);
    ASSERT_EQ(saved.status, 200) << saved.body;
    // The expected version is relative to the one read at the start, so the test does not depend
    // on the number in the seed.
    EXPECT_EQ(saved.Json().at("version").as_int64(), config.at("version").as_int64() + 1);

    RestartServer();
    // Logs in again, so the test makes no demand on tokens from before the restart.
    token = ResidentToken(0);
    Answer after = Get("/configuration/loc-12-bathroom", token);
    ASSERT_EQ(after.status, 200);
    const json::value read = after.Json();
    EXPECT_EQ(read.at("selectedDesignId"), body.at("id"));
    json::object readDesign = FindDesign(read, body.at("id").as_string());
    const auto& readList = readDesign.at("productList").as_array();
    const auto& sentList = body.at("productList").as_array();
    // Must stop the test on a difference, because the loop below uses one index for both lists.
    ASSERT_EQ(readList.size(), sentList.size());
    for (size_t i = 0; i < sentList.size(); ++i) {
        // Walks the members that were sent, not those that were read. Members that only the server
        // adds, such as "isOptional", are therefore left out of the comparison.
        for (const auto& [key, value] : sentList[i].as_object()) {
            EXPECT_EQ(readList[i].at(key), value) << "entry " << i << " member " << key;
        }
    }
    // The planner's parts of the design that the save body does not carry stay as they were.
    EXPECT_EQ(readDesign.at("limitations"), design.at("limitations"));
    EXPECT_EQ(readDesign.at("structuralProducts"), design.at("structuralProducts"));
    EXPECT_EQ(readDesign.at("name"), design.at("name"));

    // The dwelling now shows the room as saved by its resident.
    const json::value location = Get("/locations", token).Json();
    // Checks both sides: true for the bathroom and false for each other room. This holds only
    // while no other room of the dwelling has been saved by the resident.
    for (const auto& sa : location.at("subAreas").as_array()) {
        EXPECT_EQ(sa.at("isSavedByTenant").as_bool(), sa.at("id").as_string() == "loc-12-bathroom");
    }
}

TEST_F(ConfigurationRoutes, SavingAnotherDesignSelectsItAndLeavesTheFirstAlone) {
    const std::string token = ResidentToken(0);
    const json::value config = Get("/configuration/loc-12-kitchen", token).Json();
    const auto& designs = config.at("designs").as_array();
    // Guards the two index accesses that follow.
    ASSERT_EQ(designs.size(), 2u);
    const json::object first = designs[0].as_object();
    json::object second = designs[1].as_object();
    json::object body = SaveBody(second);
    body["productList"].as_array().pop_back();  // the resident removed the fridge place

    ASSERT_EQ(Post("/configuration/loc-12-kitchen", json::serialize(body), token).status, 200);
    const json::value read = Get("/configuration/loc-12-kitchen", token).Json();
    EXPECT_EQ(read.at("selectedDesignId"), second.at("id"));
    // One entry fewer shows that the sent list replaces the stored one. If entries were merged by
    // position, the removed place would come back.
    EXPECT_EQ(FindDesign(read, second.at("id").as_string()).at("productList").as_array().size(),
              second.at("productList").as_array().size() - 1);
    // Compares the whole object, so a change to any member of the design that was not saved makes
    // this fail.
    EXPECT_EQ(FindDesign(read, first.at("id").as_string()), first);
}

TEST_F(ConfigurationRoutes, EverySaveIsANewVersionAndEarlierOnesStay) {
    const std::string token = ResidentToken(0);
    const json::value config = Get("/configuration/loc-12-toilet", token).Json();
    json::object body = SaveBody(FindDesign(config, config.at("selectedDesignId").as_string()));
    const int64_t first = config.at("version").as_int64();
    for (int i = 1; i <= 3; ++i) {
        // Gives each save its own mark: 10, 20 and 30 for the first, second and third. The stored
        // rows are recognised by it below.
        body["productList"].as_array()[0].as_object()["selected"].as_object()["extraPrice"] = 10 * i;
        Answer a = Post("/configuration/loc-12-toilet", json::serialize(body), token);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.Json().at("version").as_int64(), first + i);
    }
    EXPECT_EQ(Get("/configuration/loc-12-toilet", token).Json().at("version").as_int64(), first + 3);

    // From here the test opens the database file itself, so the server is stopped first.
    server_.Stop();
    Devserver::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(dbPath_, nullptr, &error)) << error;
    Devserver::StoreSession s(store, false);
    // The order by version matters: row i is expected to hold version first + i.
    const auto rows = s.Query("SELECT version, designs FROM config_versions WHERE sub_area_id = ? ORDER BY version",
                              {std::string_view("loc-12-toilet")});
    // Four rows are the version that was there at the start plus the three saves.
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Int(0), first + static_cast<int64_t>(i));
        // Row 0 dates from before the saves and does not carry a price set by this test.
        if (i == 0) continue;
        const json::value designs = json::parse(rows[i].Text(1));
        // The column holds only the array of designs, while FindDesign looks under a "designs"
        // member, so the array is wrapped in an object first.
        const json::object stored = FindDesign(json::object{{"designs", designs}}, body.at("id").as_string());
        // The price was sent as an integer; to_number accepts either kind of JSON number. Row 2,
        // for example, must hold 20.0.
        EXPECT_EQ(stored.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>(), 10.0 * i);
    }
}

// SaveBody leaves "isOptional" out, so the flags read back after the save must come from what the
// server already had.
TEST_F(ConfigurationRoutes, OptionalPlacesStayOptionalAcrossSaves) {
    const std::string token = ResidentToken(0);
    const json::value config = Get("/configuration/loc-12-bathroom", token).Json();
    const json::object design = FindDesign(config, config.at("selectedDesignId").as_string());
    std::vector<bool> optional;
    for (const auto& e : design.at("productList").as_array()) optional.push_back(e.at("isOptional").as_bool());
    // Without one optional place, a server that reset every flag to false would pass the
    // comparison below.
    ASSERT_NE(std::count(optional.begin(), optional.end(), true), 0) << "the seed has optional places";

    // The list is sent unchanged and in its own order, so flags can be compared index by index
    // afterwards.
    ASSERT_EQ(Post("/configuration/loc-12-bathroom", json::serialize(SaveBody(design)), token).status, 200);
    const json::object read = FindDesign(Get("/configuration/loc-12-bathroom", token).Json(), design.at("id").as_string());
    const auto& list = read.at("productList").as_array();
    ASSERT_EQ(list.size(), optional.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].at("isOptional").as_bool(), optional[i]) << i;
}

TEST_F(ConfigurationRoutes, BadSaveBodiesAreRefusedAndChangeNothing) {
    const std::string token = ResidentToken(0);
    const json::value config = Get("/configuration/loc-12-toilet", token).Json();
    // Each of the three edited bodies starts as a copy of this one and differs from it in a single
    // point, which is then the reason for its refusal.
    const json::object good = SaveBody(FindDesign(config, config.at("selectedDesignId").as_string()));
    json::object unknownDesign = good;
    unknownDesign["id"] = "design-of-another-room";
    json::object noList = good;
    noList.erase("productList");
    json::object noSelected = good;
    noSelected["productList"].as_array()[0].as_object().erase("selected");
    std::string deep;
    // Builds well-formed JSON of 70 nested objects, so the syntax itself gives no reason to refuse
    // it.
    for (int i = 0; i < 70; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 70; ++i) deep += "}";
    // The last body is only spaces, ten bytes over the limit. It must give 413 and not 400, so
    // size is judged before the content is parsed.
    const std::pair<std::string, int> cases[] = {
        {json::serialize(unknownDesign), 400},
        {json::serialize(noList), 400},
        {json::serialize(noSelected), 400},
        {"{\"id\": \"x\", \"productList\": [", 400},
        {"[]", 400},
        {deep, 400},
        {std::string(options_.maxJsonBodyBytes + 10, ' '), 413},
    };
    for (const auto& [body, status] : cases) {
        Answer a = Post("/configuration/loc-12-toilet", body, token);
        // The text is cut, because the oversized body would otherwise fill the test log.
        EXPECT_EQ(a.status, status) << body.substr(0, 80);
        EXPECT_FALSE(a.Message().empty()) << a.body.substr(0, 200);
    }
    // One check after all cases is enough: a refused body that was stored anyway would have raised
    // the version.
    EXPECT_EQ(Get("/configuration/loc-12-toilet", token).Json().at("version"), config.at("version"));
}

TEST_F(ConfigurationRoutes, OrderLocksEveryRoomOfTheDwelling) {
    const std::string token = ResidentToken(0);
    const json::value config = Get("/configuration/loc-12-bathroom", token).Json();
    // The same text is posted before and after the order. It is accepted the first time, so the
    // later 409 is due to the order and not to the body.
    const std::string body = json::serialize(SaveBody(FindDesign(config, config.at("selectedDesignId").as_string())));
    ASSERT_EQ(Post("/configuration/loc-12-bathroom", body, token).status, 200);

    Answer order = Post("/locations/loc-12/setFinalChoices", "", token);
    ASSERT_EQ(order.status, 200) << order.body;

    const json::value saBody = Get("/locations", token).Json();

    // Includes the rooms that were not saved in this test: the order applies to the whole
    // dwelling.
    for (const auto& sa : saBody.at("subAreas").as_array()) {
        EXPECT_EQ(sa.at("status").as_string(), "Ordered");
        EXPECT_FALSE(sa.at("editable").as_bool());
    }
    const json::value after = Get("/configuration/loc-12-bathroom", token).Json();
    EXPECT_TRUE(after.at("choicesSubmitted").as_bool());
    EXPECT_EQ(after.at("status").as_string(), "Ordered");

    Answer refused = Post("/configuration/loc-12-bathroom", body, token);
    EXPECT_EQ(refused.status, 409);
    EXPECT_NE(refused.Message().find("besteld"), std::string::npos) << refused.body;
    // Ordering is not repeatable: a second order gets 409, just as a save does.
    EXPECT_EQ(Post("/locations/loc-12/setFinalChoices", "", token).status, 409);
    // Compares with the version read after the order, so this line only covers the two refused
    // calls.
    EXPECT_EQ(Get("/configuration/loc-12-bathroom", token).Json().at("version"), after.at("version"));
    // The other dwelling is not touched.
    const std::string other = ResidentToken(1);
    EXPECT_EQ(Get("/configuration/loc-14a-bathroom", other).Json().at("status").as_string(), "InDesign");
}

// No order is placed here; the lock comes from the seed data. The body is the current design
// unchanged, so even a save without changes is refused.
TEST_F(ConfigurationRoutes, TheSeededOrderedDwellingIsLocked) {
    const std::string token = ResidentToken(2);
    const json::value config = Get("/configuration/loc-16-kitchen", token).Json();
    EXPECT_TRUE(config.at("choicesSubmitted").as_bool());
    const std::string body = json::serialize(SaveBody(FindDesign(config, config.at("selectedDesignId").as_string())));
    EXPECT_EQ(Post("/configuration/loc-16-kitchen", body, token).status, 409);
}

TEST_F(ConfigurationRoutes, PlannersAddAndDeleteDesigns) {
    const std::string planner = PlannerToken();
    const json::value config = Get("/configuration/loc-reference-toilet", planner).Json();
    const size_t count = config.at("designs").as_array().size();
    json::object design = FindDesign(config, config.at("selectedDesignId").as_string());
    // The empty id leaves the naming to the server, which returns the new id under "result".
    design["id"] = "";
    design["name"] = "Variant met fontein links";

    Answer added = Post("/configuration/loc-reference-toilet/design", json::serialize(design), planner);
    ASSERT_EQ(added.status, 200) << added.body;
    const std::string newId(added.Json().at("result").at("id").as_string());
    ASSERT_FALSE(newId.empty());
    const json::value withNew = Get("/configuration/loc-reference-toilet", planner).Json();
    EXPECT_EQ(withNew.at("designs").as_array().size(), count + 1);
    EXPECT_EQ(FindDesign(withNew, newId).at("name").as_string(), "Variant met fontein links");

    EXPECT_EQ(Delete("/configuration/loc-reference-toilet/design/" + newId, planner).status, 200);
    EXPECT_EQ(Get("/configuration/loc-reference-toilet", planner).Json().at("designs").as_array().size(), count);
    // Deleting the same design again is an error, not a silent success.
    EXPECT_EQ(Delete("/configuration/loc-reference-toilet/design/" + newId, planner).status, 404);

    // Residents may not.
    const std::string resident = ResidentToken(0);
    // The body is the one accepted from the planner above, sent here with a resident's token.
    EXPECT_EQ(Post("/configuration/loc-12-toilet/design", json::serialize(design), resident).status, 403);
    EXPECT_EQ(Delete("/configuration/loc-12-toilet/design/loc-12-toilet-basis", resident).status, 403);
}

}  // namespace
}  // namespace DevserverTest
