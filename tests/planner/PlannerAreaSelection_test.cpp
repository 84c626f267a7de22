// The planner's list of dwellings as the backend sends it.
#include "planner/PlannerAreaSelection.h"

#include <gtest/gtest.h>

namespace {

using Velto::UI::UI_PlannerAreaSelection;

// Checks the two static steps behind the planner's dwelling list: parsing the backend's JSON
// answer into locations, and merging a separate set of reference areas into that list. Parsing
// fails on two levels: an entry that does not read is dropped while the others survive, but an
// answer without a result array gives no list at all. Merging works in place on the caller's
// vector and matches areas by ID.
TEST(PlannerDwellings, TheListReadsAndADwellingThatDoesNotReadIsLeftOut) {
    const std::string body = R"({"result": [
        {"id": "loc-reference", "type": "reference", "street": "Referentiewoning type A", "houseNumber": "0",
         "zipCode": "1011AB", "city": "Amsterdam", "subAreas": [
            {"id": "loc-reference-kitchen", "type": "kitchen", "editable": true, "dimensions": {"W": 3600, "H": 2600, "D": 2600}}]},
        "not a dwelling",
        {"id": "loc-12", "type": "dwelling", "street": "Kadestraat", "houseNumber": "12", "zipCode": "1011AB",
         "city": "Amsterdam", "subAreas": []}]})";
    auto list = UI_PlannerAreaSelection::ParseLocations(body);
    ASSERT_TRUE(list);
    // Three entries go in and two come out: the bare string is skipped, so the dwelling after it
    // moves up to index 1.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].ID, "loc-reference");
    ASSERT_EQ((*list)[0].SubAreas.size(), 1u);
    EXPECT_EQ((*list)[0].SubAreas[0].ID, "loc-reference-kitchen");
    EXPECT_EQ((*list)[1].Address.ShortAddressString(), "Kadestraat 12");
    for (const char* bad : {"", "[]", "{\"result\": 3}", "{\"error\": {\"message\": \"x\"}}", "{{{"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(UI_PlannerAreaSelection::ParseLocations(bad));
    }
}

TEST(PlannerDwellings, ReferenceAreasJoinOnlyWhenTheListLacksThem) {
    Velto::Data::SubAreaData kitchen;
    kitchen.ID = "ref-kitchen";
    Velto::Data::SubAreaData bath;
    bath.ID = "ref-bath";
    std::vector<Velto::Data::Location> list(1);
    list[0].ID = "loc-ref";
    list[0].SubAreas = {kitchen};
    UI_PlannerAreaSelection::AddReferenceAreas(list, {kitchen});
    EXPECT_EQ(list.size(), 1u) << "already listed";
    // The kitchen already sits under loc-ref, so the new entry holds the bath alone. It goes in at
    // the front, which pushes loc-ref to index 1.
    UI_PlannerAreaSelection::AddReferenceAreas(list, {kitchen, bath});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Type, "reference");
    ASSERT_EQ(list[0].SubAreas.size(), 1u);
    EXPECT_EQ(list[0].SubAreas[0].ID, "ref-bath");
}

}  // namespace
