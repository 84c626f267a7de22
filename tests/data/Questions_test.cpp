/*
 * Checks how a JSON array of questions is read into groups, how the chosen answer gives a price,
 * and how the groups are written back as an answers body. Whole lists go through
 * TextualQuestionsData::Parse, which leaves out a broken question with a message and keeps the
 * rest. Single objects go through TenantQuestion::Parse to pin down which faults cost a question.
 * The last case stands apart and edits a product question list line by line.
 */
#include "data/Questions.h"

#include "DataTestSupport.h"

using namespace Velto::Data;
namespace bj = boost::json;

namespace {

std::vector<TextualQuestionsData::SubAreaQuestions> FixtureGroups() {
    auto groups = TextualQuestionsData::Parse(DataTest::ReadFixture("questions.json"));
    EXPECT_TRUE(groups.Ok()) << groups.Error();
    return groups.Ok() ? std::move(groups).Value() : std::vector<TextualQuestionsData::SubAreaQuestions>();
}

}  // namespace

TEST(QuestionGroups, GroupedByTranslatedTypeAndAreaInOrderOfFirstQuestion) {
    DataTest::RecordedNotices scene;
    auto groups = FixtureGroups();
    // Each group becomes one line of type, area id and question ids, so a single comparison covers
    // the grouping, the order of the groups and the order inside them. The two kitchens share a
    // translated type but have different area ids, so they stay apart.
    std::vector<std::string> summary;
    for (const auto& g : groups) {
        std::string line = g.Type + "/" + g.AreaID + ":";
        for (const auto& q : g.Questions) line += " " + q.id;
        summary.push_back(line);
    }
    EXPECT_EQ(summary, (std::vector<std::string>{
                           "Keuken/sa-kitchen: q-kitchen-1 q-kitchen-2",
                           "Badkamer/sa-bath: q-bath-1",
                           "Keuken/sa-kitchen-2: q-kitchen-3",
                           "new subarea type/sa-rest: q-rest",
                       }));
    EXPECT_EQ(scene.Texts(), (std::vector<std::string>{
                                 "LET OP! De data van Vraag: Kapotte vraag is corrupt. Deze vraag wordt niet getoond."}));
    scene.ExpectAllCorruptDataForm();
}

TEST(QuestionPrices, FirstCheckedAnswerWithAPointDecimal) {
    auto groups = FixtureGroups();
    // The indexes below need all four groups, and FixtureGroups returns an empty list when its
    // parse fails.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_FLOAT_EQ(groups[0].Questions[0].GetChosenOptionPrice(), 12.5f);
    EXPECT_FLOAT_EQ(groups[0].Questions[1].GetChosenOptionPrice(), 0.0f);  // nothing checked
    EXPECT_FLOAT_EQ(groups[1].Questions[0].GetChosenOptionPrice(), 0.0f);  // "12,5"
    EXPECT_FLOAT_EQ(groups[2].Questions[0].GetChosenOptionPrice(), 0.0f);  // no answers
    EXPECT_FLOAT_EQ(groups[3].Questions[0].GetChosenOptionPrice(), 1500.0f);  // " 1.5e3 "

    // The whole text must be a number that fits a float. A sign is accepted, but "12.5 euro" is
    // not cut down to 12.5, and 1e99 is above the float maximum of about 3.4e38. Unlike in a
    // product price, a comma between thousands is not accepted either. Whatever cannot be read
    // counts as 0.
    struct Case {
        const char* price;
        float expected;
    } cases[] = {{"-3.25", -3.25f}, {"+4", 4.0f}, {"1,000.00", 0.0f}, {"NaN", 0.0f}, {"1e99", 0.0f},
                 {"", 0.0f},        {"12.5 euro", 0.0f}};
    for (const auto& c : cases) {
        TenantQuestion q;
        // Only the middle answer varies. The 999 is unchecked and must not count. The last answer
        // is checked too, but its 1 must neither be added nor serve as a fallback when the price
        // before it is unreadable.
        q.Choices.push_back({false, "Nee", "999"});
        q.Choices.push_back({true, "Ja", c.price});
        q.Choices.push_back({true, "Ook", "1"});
        EXPECT_FLOAT_EQ(q.GetChosenOptionPrice(), c.expected) << c.price;
    }
}

// In turn the cases have no answers, no area, an area given as plain text, answers given as an
// object, and an answer without its checked flag.
TEST(QuestionParse, BrokenQuestionsAreLeftOutWithTheirMessage) {
    const char* cases[] = {
        R"({"id":"q","question":"Vraag","area":{"id":"a","type":"bathroom"}})",
        R"({"id":"q","question":"Vraag","answers":[]})",
        R"({"id":"q","question":"Vraag","area":"sa-bath","answers":[]})",
        R"({"id":"q","question":"Vraag","area":{"id":"a"},"answers":{}})",
        R"({"id":"q","question":"Vraag","area":{"id":"a"},"answers":[{"answer":"Ja","price":"1"}]})",
    };
    for (const char* json : cases) {
        DataTest::RecordedNotices scene;
        EXPECT_FALSE(TenantQuestion::Parse(bj::parse(json)).has_value()) << json;
        EXPECT_EQ(scene.Texts(),
                  (std::vector<std::string>{"LET OP! De data van Vraag: Vraag is corrupt. Deze vraag wordt niet getoond."}))
            << json;
    }
    // An object or broken JSON fails the list as a whole, whereas an empty array is a valid list
    // without groups.
    EXPECT_FALSE(TextualQuestionsData::Parse(R"({"questions":[]})").Ok());
    EXPECT_FALSE(TextualQuestionsData::Parse("[").Ok());
    auto empty = TextualQuestionsData::Parse("[]");
    ASSERT_TRUE(empty.Ok());
    EXPECT_TRUE(empty->empty());
}

// Capitals are not ignored in general: "Bathroom" is known, "restofhouse" is not. Some numbers in
// text form work as types too, so "15" gives the same name as "balcony". There are two fallbacks:
// "99" and "unknown" give "Onbekend", while "42", an empty text and unknown words give "new
// subarea type".
TEST(QuestionGroups, TypeNamesForQuestionGroups) {
    struct Case {
        const char* type;
        const char* name;
    } cases[] = {
        {"bathroom", "Badkamer"}, {"Bathroom", "Badkamer"},  {"kitchen", "Keuken"},
        {"RestOfHouse", "Resterende ruimte"}, {"restofhouse", "new subarea type"},
        {"balcony", "Balkon"},    {"15", "Balkon"},          {"3", "Resterende ruimte"},
        {"99", "Onbekend"},       {"unknown", "Onbekend"},   {"42", "new subarea type"},
        {"", "new subarea type"}, {"Zolder", "new subarea type"}, {"entranceCorridorAndStairs", "Entree, gang en trappen"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextualQuestionsData::GetTypeTranslatedName(c.type), c.name) << c.type;
}

TEST(QuestionWrite, AnswersBodyIsAnIndentedArrayWithTheAreaAsRead) {
    auto groups = TextualQuestionsData::Parse(R"([{"id":"q-1","question":"Boiler?",
        "area":{"id":"sa-kitchen","type":"kitchen","name":"Keuken"},
        "answers":[{"answer":"Nee","price":"0","checked":false},{"answer":"Ja","price":"12.5","checked":true}]}])");
    ASSERT_TRUE(groups.Ok());
    // The area object is repeated with all its members, and its id is also written separately as
    // subAreaId.
    EXPECT_EQ(TextualQuestionsData::WriteAnswersBody(*groups),
              "[\n"
              "  {\n"
              "    \"id\": \"q-1\",\n"
              "    \"subAreaId\": \"sa-kitchen\",\n"
              "    \"question\": \"Boiler?\",\n"
              "    \"answers\": [\n"
              "      {\n"
              "        \"answer\": \"Nee\",\n"
              "        \"price\": \"0\",\n"
              "        \"checked\": false\n"
              "      },\n"
              "      {\n"
              "        \"answer\": \"Ja\",\n"
              "        \"price\": \"12.5\",\n"
              "        \"checked\": true\n"
              "      }\n"
              "    ],\n"
              "    \"area\": {\n"
              "      \"id\": \"sa-kitchen\",\n"
              "      \"type\": \"kitchen\",\n"
              "      \"name\": \"Keuken\"\n"
              "    }\n"
              "  }\n"
              "]");
    const auto& q = (*groups)[0].Questions[0];
    EXPECT_EQ(q.Area(), R"({"id":"sa-kitchen","type":"kitchen","name":"Keuken"})");
    // For a group with one question, ToJson gives that question's object itself, compact and
    // without an array around it.
    EXPECT_EQ((*groups)[0].ToJson(), Json::WriteCompact(q.ToJson()));
}

TEST(TenantChoices, QuestionListLinesAddAndRemove) {
    ProductQuestionList list;
    EXPECT_EQ(list.Type, ChoiceType::PRODUCTQUESTIONLIST);
    list.AddNewQuestionLine("Wilt u een inbouwspot?");
    list.AddNewQuestionLine("Wilt u een dimmer?");
    EXPECT_TRUE(list.RemoveQuestionList(list.Decisions[0]));
    ASSERT_EQ(list.Decisions.size(), 1u);
    // The second line has moved up to index 0 after the removal.
    EXPECT_EQ(list.Decisions[0].question, "Wilt u een dimmer?");
    EXPECT_FALSE(list.RemoveQuestionList(ProductDecision{"Bestaat niet", false}));
}
