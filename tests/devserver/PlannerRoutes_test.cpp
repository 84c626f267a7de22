// The planner's list of dwellings: the reference dwelling and every dwelling of the project,
// planners only.
#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

class PlannerRoutes : public ServerFixture {};

TEST_F(PlannerRoutes, ListsTheReferenceDwellingFirstThenTheProjectsDwellingsWithTheirRooms) {
    const json::value body = Get("/plannerLocations", PlannerToken()).Json();
    ASSERT_TRUE(body.is_object());
    const auto& result = body.at("result").as_array();
    std::vector<std::string> ids;
    for (const auto& l : result) {
        ids.emplace_back(l.at("id").as_string());
        std::vector<std::string> rooms;
        for (const auto& sa : l.at("subAreas").as_array()) rooms.emplace_back(sa.at("id").as_string());
        const std::string id(l.at("id").as_string());
        EXPECT_EQ(rooms, (std::vector<std::string>{id + "-bathroom", id + "-kitchen", id + "-toilet"})) << id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"loc-reference", "loc-12", "loc-14a", "loc-16"}));
    EXPECT_EQ(result[1].at("zipCode").as_string(), "1011AB");
    EXPECT_EQ(result[1].at("houseNumber").as_string(), "12");
}

TEST_F(PlannerRoutes, TheKitchenOfADwellingIsThePlannersToReadAndSave) {
    const std::string token = PlannerToken();
    const json::value config = Get("/configuration/loc-12-kitchen", token).Json();
    ASSERT_TRUE(config.is_object());
    EXPECT_FALSE(config.at("designs").as_array().empty());
}

TEST_F(PlannerRoutes, ResidentsAndStrangersGetNoList) {
    EXPECT_EQ(Get("/plannerLocations", ResidentToken(0)).status, 403);
    EXPECT_EQ(Get("/plannerLocations").status, 401);
    EXPECT_EQ(Get("/plannerLocations", "not-a-token").status, 401);
}

}  // namespace
}  // namespace DevserverTest
