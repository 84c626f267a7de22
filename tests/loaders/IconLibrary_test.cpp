/*
 * Checks the icon library in two ways: through its shared instance, loaded from the packaged
 * assets, and through small libraries built from JSON text. The first group covers completeness,
 * distinct pictures, lookup by name and the instance's lifetime. The second covers duplicate names
 * and bad input, where an entry is left out and a log line says why. The shared instance is
 * process-wide state, so the fixture resets it around each test.
 */
#include "loaders/IconLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Log.h"
#include "platform/Storage.h"

using Velto::IconLibrary;

namespace {

class IconLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the instance is first asked for, since icon paths are resolved against the
        // assets directory. The reset makes each test load afresh.
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        IconLibrary::ResetInstance();
    }
    void TearDown() override { IconLibrary::ResetInstance(); }
};

TEST_F(IconLibraryTest, HasAnIconForEveryRoomType) {
    // Capturing starts before the library is loaded, so complaints made during loading are caught
    // too.
    Platform::ScopedLogCapture log;
    std::shared_ptr<IconLibrary> library = IconLibrary::Instance();
    for (const char* name : {"Bathroom", "Kitchen", "Toilet", "RestOfHouse", "Attic", "Bedroom", "CrawlSpace",
                             "EntranceCorridorAndStairs", "Facade", "Garage", "Garden", "LivingRoom", "MeterCabinet",
                             "Roof", "StorageRoom", "Balcony", "Unknown"}) {
        std::shared_ptr<Platform::Texture> icon = library->GetIconByName(name);
        ASSERT_TRUE(icon) << name;
        EXPECT_EQ(icon->GetWidth(), 128) << name;
        EXPECT_EQ(icon->GetHeight(), 128) << name;
    }
    // The streamed text is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(IconLibraryTest, IconsAreDistinctPictures) {
    std::shared_ptr<IconLibrary> library = IconLibrary::Instance();
    // With fewer than two icons the loops below would compare nothing and pass.
    ASSERT_GE(library->Data.size(), 2u);
    for (size_t i = 0; i < library->Data.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares an icon with itself; three
        // icons give three pairs.
        for (size_t j = i + 1; j < library->Data.size(); ++j) {
            EXPECT_NE(library->Data[i].Icon->GetPixels(), library->Data[j].Icon->GetPixels())
                << library->Data[i].Name << " and " << library->Data[j].Name;
        }
    }
}

TEST_F(IconLibraryTest, LookupIgnoresLetterCase) {
    std::shared_ptr<IconLibrary> library = IconLibrary::Instance();
    EXPECT_TRUE(library->HasIcon("KITCHEN"));
    EXPECT_EQ(library->GetIconByName("KITCHEN"), library->GetIconByName("Kitchen"));
    EXPECT_NE(library->GetIconByName("kitchen"), nullptr);
    EXPECT_FALSE(library->HasIcon("Sauna"));
    EXPECT_EQ(library->GetIconByName("Sauna"), nullptr);
    EXPECT_EQ(library->GetIconByName(""), nullptr);
}

TEST_F(IconLibraryTest, InstanceIsSharedUntilReset) {
    std::shared_ptr<IconLibrary> first = IconLibrary::Instance();
    // Holding the first instance keeps its memory in use, so the one made after the reset cannot
    // get the same address and look equal.
    EXPECT_EQ(IconLibrary::Instance(), first);
    IconLibrary::ResetInstance();
    EXPECT_NE(IconLibrary::Instance(), first);
}

TEST_F(IconLibraryTest, FirstMatchingEntryWins) {
    std::shared_ptr<IconLibrary> library = IconLibrary::FromJson(
        R"({"Data": [{"Name": "Kitchen", "Icon": "icons/kitchen.png"}, {"Name": "kitchen", "Icon": "icons/toilet.png"}]})");
    // Both entries are kept although their names differ only in case; the lookup, not the loading,
    // settles on the first.
    ASSERT_EQ(library->Data.size(), 2u);
    EXPECT_EQ(library->GetIconByName("KITCHEN"), library->Data[0].Icon);
}

struct BadLibrary {
    std::string name;
    std::string json;
    // A fragment of the expected log line, not the whole of it.
    std::string expected;
};

void PrintTo(const BadLibrary& c, std::ostream* os) { *os << c.name; }

class IconLibraryBad : public IconLibraryTest, public ::testing::WithParamInterface<BadLibrary> {};

TEST_P(IconLibraryBad, LeavesTheEntryOutWithALogLine) {
    Platform::ScopedLogCapture log;
    std::shared_ptr<IconLibrary> library = IconLibrary::FromJson(GetParam().json);
    // Even text that does not parse yields a library object, only an empty one, so callers need
    // not expect null for these inputs.
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->Data.empty());
    // Exactly one line per fault: the entry is dropped at the first problem found and not reported
    // again.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(GetParam().expected));
}

// The first two cases fail the library as a whole, the others a single entry. The two path cases
// are refused for their form, before the question of whether the file exists; the last two have an
// acceptable path and fail on finding or decoding the file.
INSTANTIATE_TEST_SUITE_P(
    Libraries, IconLibraryBad,
    ::testing::Values(BadLibrary{"not_json", "{", "library does not read"},
                      BadLibrary{"no_data", R"({"Icons": []})", "library does not read"},
                      BadLibrary{"no_name", R"({"Data": [{"Icon": "icons/kitchen.png"}]})", "without \"Name\""},
                      BadLibrary{"parent_path", R"({"Data": [{"Name": "X", "Icon": "../secret.png"}]})",
                                 "is not a packaged resource"},
                      BadLibrary{"absolute_path", R"({"Data": [{"Name": "X", "Icon": "/etc/passwd"}]})",
                                 "is not a packaged resource"},
                      BadLibrary{"missing_file", R"({"Data": [{"Name": "X", "Icon": "icons/nothing.png"}]})",
                                 "not found"},
                      BadLibrary{"not_an_image", R"({"Data": [{"Name": "X", "Icon": "IconLibrary.json"}]})",
                                 "not a PNG or JPEG"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
