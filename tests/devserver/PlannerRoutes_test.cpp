// The planner's list of dwellings: the reference dwelling and every dwelling of the project,
// planners only.
#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

class PlannerRoutes : public ServerFixture {};

TEST_F(PlannerRoutes, ListsTheReferenceDwellingFirstThenTheProjectsDwellingsWithTheirRooms) {
    // Kept in a named value because `result` below refers into it; a temporary would be gone
    // before the loop reads it.
    const json::value body = Get("/plannerLocations", PlannerToken()).Json();
    ASSERT_TRUE(body.is_object());
    const auto& result = body.at("result").as_array();
    std::vector<std::string> ids;
    for (const auto& l : result) {
        ids.emplace_back(l.at("id").as_string());
        std::vector<std::string> rooms;
        for (const auto& sa : l.at("subAreas").as_array()) rooms.emplace_back(sa.at("id").as_string());
        const std::string id(l.at("id").as_string());
        // Both the names and their order are fixed: for id "loc-12" the list must be
        // loc-12-bathroom, loc-12-kitchen, loc-12-toilet, with no other room before, between or
        // after.
        EXPECT_EQ(rooms, (std::vector<std::string>{id + "-bathroom", id + "-kitchen", id + "-toilet"})) << id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"loc-reference", "loc-12", "loc-14a", "loc-16"}));
    // Index 1 is the first dwelling of the project, loc-12, since the reference dwelling takes
    // index 0.
    EXPECT_EQ(result[1].at("zipCode").as_string(), "1011AB");
    EXPECT_EQ(result[1].at("houseNumber").as_string(), "12");
}

TEST_F(PlannerRoutes, TheKitchenOfADwellingIsThePlannersToReadAndSave) {
    const std::string token = PlannerToken();
    const json::value config = Get("/configuration/loc-12-kitchen", token).Json();
    ASSERT_TRUE(config.is_object());
    EXPECT_FALSE(config.at("designs").as_array().empty());
}

// The limits of the design a save names, as the backend now answers them.
json::array LimitsOf(const json::value& config, const std::string& designId) {
    // Returns a copy, so a caller may pass the temporary answer of a Get. An unknown design gives
    // an empty array, which cannot pass for the non-empty limits compared below.
    for (const auto& d : config.at("designs").as_array())
        if (d.at("id").as_string() == designId) return d.at("limitations").as_array();
    return {};
}

TEST_F(PlannerRoutes, APlannersSaveKeepsTheLimitsAndAResidentsSaveCannotChangeThem) {
    const std::string planner = PlannerToken();
    const json::value config = Get("/configuration/loc-12-kitchen", planner).Json();
    const std::string designId(config.at("designs").as_array()[0].at("id").as_string());
    // The product list goes back just as it was read, so the saves below vary in their limitations
    // alone.
    json::array list;
    for (const auto& d : config.at("designs").as_array())
        if (d.at("id").as_string() == designId) list = d.at("productList").as_array();
    const json::array limits = json::parse(
        R"([{"id": "Front keuken", "items": [{"name": "Wit hoogglans", "isEnabled": true, "price": 0},
            {"name": "Antraciet mat", "isEnabled": true, "price": 95}]}])").as_array();
    json::object body{{"id", designId}, {"productList", list}, {"limitations", limits}};
    ASSERT_EQ(Post("/configuration/loc-12-kitchen", json::serialize(body), planner).status, 200);
    EXPECT_EQ(LimitsOf(Get("/configuration/loc-12-kitchen", planner).Json(), designId), limits);

    // The resident's own save with other limits: the planner's stay.
    json::object cheaper{{"id", designId}, {"productList", list},
                         {"limitations", json::parse(R"([{"id": "Front keuken", "items": []}])")}};
    // The status is 200, so the resident's limits are ignored rather than refused; it takes the
    // read that follows to show that they were not stored.
    ASSERT_EQ(Post("/configuration/loc-12-kitchen", json::serialize(cheaper), ResidentToken(0)).status, 200);
    EXPECT_EQ(LimitsOf(Get("/configuration/loc-12-kitchen", planner).Json(), designId), limits);

    // Limits that are no list are refused.
    json::object broken{{"id", designId}, {"productList", list}, {"limitations", "alles gratis"}};
    // Sent by the planner, whose limits were accepted above, so the 400 concerns the shape of the
    // value and not a missing right.
    EXPECT_EQ(Post("/configuration/loc-12-kitchen", json::serialize(broken), planner).status, 400);
}

// Two kinds of refusal are told apart: 403 for a known user without the planner's right, 401 when
// the token is absent or unknown.
TEST_F(PlannerRoutes, ResidentsAndStrangersGetNoList) {
    EXPECT_EQ(Get("/plannerLocations", ResidentToken(0)).status, 403);
    EXPECT_EQ(Get("/plannerLocations").status, 401);
    EXPECT_EQ(Get("/plannerLocations", "not-a-token").status, 401);
}

}  // namespace
}  // namespace DevserverTest
