// The project's questions and each resident's answers, over real HTTP.
#include <set>

#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

using QuestionRoutes = ServerFixture;

// Ticks answer `answer` of the question with the given id, the way the app sends all questions back.
json::array Tick(json::array questions, std::string_view id, size_t answer) {
    // `questions` is the function's own copy, so the caller's array keeps its state and can serve
    // later as the untouched reference.
    for (auto& q : questions) {
        if (q.at("id").as_string() != id) continue;
        auto& answers = q.as_object()["answers"].as_array();
        // Works like a radio button: the chosen answer becomes true and the others false, so of
        // three answers with `answer` 2 the flags read false, false, true. An index past the end
        // would clear them all.
        for (size_t i = 0; i < answers.size(); ++i) answers[i].as_object()["checked"] = i == answer;
    }
    return questions;
}

// The pointer leads into the array passed in, so that array must outlive it; callers therefore
// hold the parsed answer in a named value first. An id that is not found gives nullptr, to be
// checked before use.
const json::value* Question(const json::array& questions, std::string_view id) {
    for (const auto& q : questions) {
        if (q.at("id").as_string() == id) return &q;
    }
    return nullptr;
}

TEST_F(QuestionRoutes, ResidentsSeeTheQuestionsOfTheirRoomsWithTextPrices) {
    const json::value questions = Get("/questions", ResidentToken(0)).Json();
    ASSERT_TRUE(questions.is_array());
    std::set<std::string> areas;
    for (const auto& q : questions.as_array()) {
        EXPECT_FALSE(q.at("question").as_string().empty());
        const auto& area = q.at("area").as_object();
        areas.insert(std::string(area.at("type").as_string()));
        // The first seven characters are the dwelling's id with its dash, which shows that
        // resident 0 gets questions of loc-12 and of no other dwelling.
        EXPECT_EQ(area.at("id").as_string().subview(0, 7), "loc-12-");
        EXPECT_TRUE(area.at("editAllowed").as_bool());
        EXPECT_FALSE(area.at("choicesSubmitted").as_bool());
        ASSERT_GE(q.at("answers").as_array().size(), 2u);
        for (const auto& a : q.at("answers").as_array()) {
            const std::string price(a.at("price").as_string());
            EXPECT_NE(price.find('.'), std::string::npos) << price;  // a decimal point, as the app reads it
            EXPECT_FALSE(a.at("checked").as_bool());
        }
    }
    // A set, since several questions can share a room: what counts is that each of the three rooms
    // has at least one.
    EXPECT_EQ(areas, (std::set<std::string>{"bathroom", "kitchen", "toilet"}));
    // A planner gets an empty list here, not a refusal.
    EXPECT_EQ(Get("/questions", PlannerToken()).Json(), json::array());
}

TEST_F(QuestionRoutes, AnswersAreKeptPerResident) {
    const std::string first = ResidentToken(0), second = ResidentToken(1);
    json::array mine = Get("/questions", first).Json().as_array();
    json::array ticked = Tick(mine, "loc-12-bathroom-floor-heating", 2);
    // Texts and prices sent back are not taken over: they are the project's.
    ticked[0].as_object()["answers"].as_array()[2].as_object()["price"] = "0.01";
    ticked[0].as_object()["question"] = "Gratis vloerverwarming?";
    ASSERT_EQ(Post("/questions", json::serialize(ticked), first).status, 200);

    const json::array read = Get("/questions", first).Json().as_array();
    const json::value* q = Question(read, "loc-12-bathroom-floor-heating");
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->at("answers").as_array()[2].at("checked").as_bool());
    EXPECT_FALSE(q->at("answers").as_array()[0].at("checked").as_bool());
    EXPECT_EQ(q->at("answers").as_array()[2].at("price").as_string(), "1250.00");
    EXPECT_EQ(q->at("question").as_string(), "Wilt u vloerverwarming in de badkamer?");

    // The bathroom's configuration carries the same answers.
    const json::value config = Get("/configuration/loc-12-bathroom", first).Json();
    const json::value* inConfig = Question(config.at("questions").as_array(), "loc-12-bathroom-floor-heating");
    ASSERT_NE(inConfig, nullptr);
    // Compares the whole question, ticks, texts and prices included, so both routes must present
    // it alike.
    EXPECT_EQ(*inConfig, *q);

    const json::value otherBody = Get("/questions", second).Json();

    // The other resident's answers stay theirs: the seed left their bathroom's questions open.
    int open = 0;
    for (const auto& other : otherBody.as_array()) {
        if (!other.at("id").as_string().starts_with("loc-14a-bathroom")) continue;
        ++open;
        for (const auto& a : other.at("answers").as_array()) EXPECT_FALSE(a.at("checked").as_bool());
    }
    // Without this count the loop would pass even if no question matched the prefix.
    EXPECT_EQ(open, 2);
}

TEST_F(QuestionRoutes, BadAnswersAreRefusedWhole) {
    const std::string token = ResidentToken(0);
    const json::array mine = Get("/questions", token).Json().as_array();
    // Each body below is a copy of `mine` with one thing spoiled: several ticks in one question, a
    // question of another dwelling, one answer too few, an answer without its flag.
    json::array twoTicks = mine;
    for (auto& a : twoTicks[0].as_object()["answers"].as_array()) a.as_object()["checked"] = true;
    // A valid tick travels with the foreign question, so a save that stored question by question
    // before checking them all would be noticed at the end.
    json::array foreign = Tick(mine, "loc-12-toilet-hot-water", 1);
    json::object stranger = mine[0].as_object();
    stranger["id"] = "loc-14a-toilet-hot-water";
    foreign.push_back(stranger);
    json::array shortList = mine;
    shortList[0].as_object()["answers"].as_array().pop_back();
    json::array noChecked = mine;
    noChecked[0].as_object()["answers"].as_array()[0].as_object().erase("checked");

    const std::pair<json::array, int> cases[] = {{twoTicks, 400}, {foreign, 404}, {shortList, 400}, {noChecked, 400}};
    for (const auto& [body, status] : cases) {
        Answer a = Post("/questions", json::serialize(body), token);
        EXPECT_EQ(a.status, status) << a.body;
        EXPECT_FALSE(a.Message().empty());
    }
    // Nothing was stored, not even the valid tick that came with the foreign question.
    EXPECT_EQ(Get("/questions", token).Json().as_array(), mine);
    // A single object where the list of questions belongs is refused as well.
    EXPECT_EQ(Post("/questions", R"({"id": "x"})", token).status, 400);
}

TEST_F(QuestionRoutes, AnswersAreLockedAfterTheOrder) {
    const std::string token = ResidentToken(0);
    // Read before the order, while the answers are still open, so that the 409 below stems from
    // the order and not from the content of the body.
    const json::array mine = Get("/questions", token).Json().as_array();
    ASSERT_EQ(Post("/locations/loc-12/setFinalChoices", "", token).status, 200);
    EXPECT_EQ(Post("/questions", json::serialize(Tick(mine, "loc-12-toilet-hot-water", 1)), token).status, 409);
    // Held in a named value because the loop walks an array inside it; looping over a part of the
    // temporary could leave the range dangling.
    const json::value qBody = Get("/questions", token).Json();
    for (const auto& q : qBody.as_array()) {
        EXPECT_TRUE(q.at("area").at("choicesSubmitted").as_bool());
        EXPECT_FALSE(q.at("area").at("editAllowed").as_bool());
    }
}

}  // namespace
}  // namespace DevserverTest
