// Every text entry point of the records against outside bytes that are not what the
// backend should send: each gives an error result or its documented defaults, never an
// exception and never a crash (the suite runs under ASan and UBSan).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/Account.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Product.h"
#include "data/Questions.h"

using namespace Velto::Data;

namespace {

// Hides the different result types behind one predicate: some parsers return a result with Ok(),
// SubAreaData::Parse an optional. That lets a single loop run the same text through all of them.
struct EntryPoint {
    const char* name;
    // True when the entry point gave an error result.
    std::function<bool(const std::string&)> failed;
};

// "Questions" has to stay the last row and keep its name, because the wrong-kind test skips it by
// name and then fetches it with back().
std::vector<EntryPoint> EntryPoints() {
    return {
        {"User", [](const std::string& t) { return !User::Parse(t).Ok(); }},
        {"Location", [](const std::string& t) { return !Location::Parse(t).Ok(); }},
        {"SubAreaData", [](const std::string& t) { return !SubAreaData::Parse(t).has_value(); }},
        {"SubAreaList", [](const std::string& t) { return !SubAreaData::ParseList(t).Ok(); }},
        {"SurfaceData", [](const std::string& t) { return !SurfaceData::Parse(t).Ok(); }},
        {"Project", [](const std::string& t) { return !Project::Parse(t).Ok(); }},
        {"Address", [](const std::string& t) { return !Address::Parse(t).Ok(); }},
        {"ProductData", [](const std::string& t) { return !ProductData::Parse(t).Ok(); }},
        {"ProductReference", [](const std::string& t) { return !ProductReference::Parse(t).Ok(); }},
        {"ProductReferenceList", [](const std::string& t) { return !ProductReference::ParseList(t).Ok(); }},
        {"ConfigurationData", [](const std::string& t) { return !ConfigurationData::Parse(t).Ok(); }},
        {"Questions", [](const std::string& t) { return !TextualQuestionsData::Parse(t).Ok(); }},
    };
}

// Nested(3) gives "[[[]]]": the brackets balance, so nothing but the depth can make such a text
// fail.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(BadInput, TextsThatAreNoJsonFailEveryEntryPoint) {
    // The explicit length of 12 keeps the zero byte inside the string; without it the text would
    // end after the "a". The two nested texts are well formed, 81 and 101 levels deep, and must be
    // refused for their depth. The \xff and lone \xc3 bytes are not valid UTF-8.
    const std::string texts[] = {
        "",
        "   ",
        "<html><body>502 Bad Gateway</body></html>",
        "{\"id\":\"x\"",
        "{\"id\":\"x\"}}",
        "NaN",
        "{\"price\":NaN}",
        "{\"price\":Infinity}",
        "{'id':'x'}",
        "\"\xff\xfe\xfd\"",
        "{\"name\":\"caf\xc3\"}",
        std::string("{\"id\":\"a\0b\"}", 12),
        "[" + Nested(80) + "]",
        "{\"a\":" + Nested(100) + "}",
    };
    for (const auto& entry : EntryPoints()) {
        for (const auto& text : texts) {
            // Starts as false so that a parser that throws is also reported as not having failed
            // the text.
            bool failed = false;
            EXPECT_NO_THROW(failed = entry.failed(text)) << entry.name;
            EXPECT_TRUE(failed) << entry.name << " accepted: " << text.substr(0, 40);
        }
    }
}

TEST(BadInput, JsonOfTheWrongKindFailsTheObjectEntryPoints) {
    const char* texts[] = {"[]", "[{\"id\":\"x\"}]", "42", "\"tekst\"", "true", "null"};
    // The two list parsers stay in this loop, since they refuse a bare array as well.
    for (const auto& entry : EntryPoints()) {
        if (std::string(entry.name) == "Questions") continue;  // that body is an array
        for (const char* text : texts) EXPECT_TRUE(entry.failed(text)) << entry.name << " accepted " << text;
    }
    EXPECT_TRUE(EntryPoints().back().failed("{}"));
}

TEST(BadInput, WrongMemberTypesGiveDefaults) {
    DataTest::RecordedNotices scene;
    // Every member has a kind its reader cannot use, yet the product as a whole still parses. An
    // unreadable price becomes -1, not 0, so it stays distinct from a free product.
    auto product = ProductData::Parse(R"({"name":["x"],"id":{},"type":5,"price":{"v":1},"boxSize":"groot",
        "connections":{"a":1},"variationGroups":"geen","behavior":"hanging","materialProperties":[],
        "subCategory":{},"description":null})");
    ASSERT_TRUE(product.Ok());
    EXPECT_EQ(product->Name, "");
    EXPECT_EQ(product->ID, "");
    EXPECT_EQ(product->SubType, ProductSubType::sub);
    EXPECT_EQ(product->Price, Platform::Decimal::FromInt(-1));
    EXPECT_TRUE(product->Connectors.empty());
    EXPECT_TRUE(product->VariationGroups().empty());
    EXPECT_EQ(product->BehaviorTags, "");
    EXPECT_FALSE(product->MaterialPropertyData.has_value());
    EXPECT_EQ(scene.Messages().size(), 1u);  // the unreadable box

    // Numbers are accepted where text is expected, 12 becoming "12", but an object in place of the
    // subAreas array gives no rooms at all.
    auto location = Location::Parse(R"({"id":12,"subAreas":{"id":"x"},"projectData":"morgen","houseNumber":7})");
    ASSERT_TRUE(location.Ok());
    EXPECT_EQ(location->ID, "12");
    EXPECT_EQ(location->Address.HouseNumber, "7");
    EXPECT_TRUE(location->SubAreas.empty());
    EXPECT_EQ(location->SubmitDeadline, "onbekend");

    // 1e308 fits a double but not a float, whose largest value is about 3.4e38. The 40-digit
    // integer is about 1.2e39 and so overflows as well. The other dimensions are ordinary, which
    // leaves the width as the reason each room is dropped.
    auto huge = Location::Parse(R"({"subAreas":[{"id":"a","type":"kitchen","editable":true,
        "dimensions":{"W":1e308,"H":2400,"D":1000}},{"id":"b","type":"kitchen","editable":true,
        "dimensions":{"W":1234567890123456789012345678901234567890,"H":2400,"D":1000}}]})");
    ASSERT_TRUE(huge.Ok());
    EXPECT_TRUE(huge->SubAreas.empty());  // beyond the float range: unreadable rooms
}

TEST(BadInput, MutatedFixturesNeverThrow) {
    // The configuration target also writes what it read, so damaged input that still parses has to
    // get through the writer too.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> targets = {
        {"location.json", [](const std::string& t) { (void)Location::Parse(t); }},
        {"product.json", [](const std::string& t) { (void)ProductData::Parse(t); }},
        {"configuration.json", [](const std::string& t) {
             auto config = ConfigurationData::Parse(t);
             if (config.Ok()) (void)config->ToJson(false);
         }},
        {"questions.json", [](const std::string& t) { (void)TextualQuestionsData::Parse(t); }},
    };
    // The fixed seed gives the same edits on every run, so the fixture name and round in a failure
    // message are enough to repeat it. One generator serves all fixtures, so adding or reordering
    // targets changes the edits of those that follow.
    std::mt19937 random(20261223);
    // Mostly characters with a meaning in JSON, which keeps many edits close to valid text, plus a
    // byte that never occurs in UTF-8. The array's closing zero is left out of the draw by the "-
    // 1" below.
    const char alphabet[] = "{}[]\":,0123456789.-eE truefalsnul\\\xff";
    for (const auto& [fixture, parse] : targets) {
        const std::string original = DataTest::ReadFixture(fixture);
        for (int round = 0; round < 300; ++round) {
            std::string text = original;
            int edits = 1 + static_cast<int>(random() % 4);
            // An erase can remove up to eight characters, so the text may run empty; the check
            // then prevents a modulo by zero on the next line.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                size_t at = random() % text.size();
                switch (random() % 3) {
                    case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
                    case 1: text.erase(at, 1 + random() % 8); break;
                    default: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
                }
            }
            EXPECT_NO_THROW(parse(text)) << fixture << " round " << round;
        }
    }
}
