/*
 * Checks a collection that keeps lists of connector pointers under group names: names stay in the
 * order they were added, and a search stops at the first list that holds the pointer.
 */
#include "data/VariationGroupCollection.h"

#include <gtest/gtest.h>

namespace {
struct EditorConnector {
    int id;
};
}  // namespace

TEST(VariationGroupCollection, GroupsKeepOrderAndConnectorsAreFoundAndRemovedOnce) {
    EditorConnector a{1}, b{2}, c{3}, stray{4};
    VariationGroupCollection<EditorConnector> groups;
    groups.AddEntry("Kraan");
    groups.Add("Greep", {&a, &b});
    groups.AddEntry("Kraan");  // known: unchanged
    groups["Kraan"].push_back(&c);
    // Puts b in both lists on purpose. "Kraan" was added first, so b is found there at index 1,
    // behind c, and Remove takes it from that list only.
    groups["Kraan"].push_back(&b);
    EXPECT_EQ(groups.GetGroups(), (std::vector<std::string>{"Kraan", "Greep"}));

    SearchData found = groups.GetIndexOf(&b);
    EXPECT_EQ(found.Group, "Kraan");  // the first list holding it
    EXPECT_EQ(found.VariationIndex, 1);
    EXPECT_EQ(groups.GetJsonIndexObjectOf(&a), R"({"Greep":"0"})");
    // A connector in no list gives an empty group name and index -1.
    EXPECT_EQ(groups.GetJsonIndexObjectOf(&stray), R"({"":"-1"})");

    EXPECT_TRUE(groups.Remove(&b));
    EXPECT_EQ(groups["Kraan"].size(), 1u);
    EXPECT_EQ(groups["Greep"].size(), 2u);
    EXPECT_FALSE(groups.Remove(&stray));

    Platform::Color colour = groups.GetEntryColor("Kraan");
    for (float component : {colour.r, colour.g, colour.b}) {
        EXPECT_GE(component, 0.0f);
        EXPECT_LE(component, 1.0f);
    }
    EXPECT_EQ(groups.GetEntryColor("Onbekend"), Platform::Color::White());
}
