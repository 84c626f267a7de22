/*
 * Checks how an outline text becomes a height with points, and that a demo component builds walls,
 * floor and ceiling from the packaged outline once the engine runs.
 */
#include "room/VresDemo.h"

#include <gtest/gtest.h>

#include "RoomFixture.h"

using Platform::Vector2;
using namespace RoomTest;

namespace {

TEST(VresDemoParse, ReadsHeightAndPointsInMillimetres) {
    auto outline = Velto::VresDemo::Parse(
        R"({"Height": 2500, "Points": [{"pointX": 0, "pointY": 0}, {"pointX": 1000, "pointY": -20.5}, 7]})");
    ASSERT_TRUE(outline);
    EXPECT_FLOAT_EQ(outline->Height, 2500);
    EXPECT_EQ(outline->Points, (std::vector<Vector2>{{0, 0}, {1000, -20.5f}})) << "a non-object entry is skipped";
}

TEST(VresDemoParse, RefusesWhatIsNoOutline) {
    // In turn: no JSON, not an object, no height, a height that is no number, points that are no
    // array, an unclosed object.
    for (const char* text : {"", "[]", "{\"Points\": []}", "{\"Height\": \"high\", \"Points\": []}",
                             "{\"Height\": 2600, \"Points\": {}}", "{\"Height\": 2600"})
        EXPECT_FALSE(Velto::VresDemo::Parse(text)) << text;
}

TEST_F(RoomScene, VresDemoBuildsThePackagedOutlineWhenItStarts) {
    engine.CreateObject("demo").AddComponent<Velto::VresDemo>();
    RunFor(0.05);
    ASSERT_NE(builder->Geometry(), nullptr);
    // Wall names rise in steps of two, so six walls end at Walls10.
    EXPECT_EQ(GeometryNames(), (std::vector<std::string>{"Walls0", "Walls2", "Walls4", "Walls6", "Walls8", "Walls10",
                                                         "Floor", "ceiling"}));
}

}  // namespace
