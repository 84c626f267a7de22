// The question groups of the dwelling overview: the colour and readiness of a group, at most
// one tick per question, what building and changing raise, prices and locking.
#include "tenant/TenantQuestions.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace {

namespace VD = Velto::Data;
using Velto::UI_TenantQuestionGroup;

// A group of questions with answers ("price", checked); the area allows editing and was not sent
// unless told.
VD::TextualQuestionsData::SubAreaQuestions Group(const std::vector<std::vector<std::pair<std::string, bool>>>& questions,
                                                  bool editAllowed = true, bool submitted = false) {
    // The groups are built as JSON and sent through the real parser, so the tests start from the
    // same data shape as a loaded answer list.
    boost::json::array arr;
    int n = 0;
    for (const auto& answers : questions) {
        boost::json::array a;
        for (const auto& [price, checked] : answers) a.push_back({{"answer", "A"}, {"price", price}, {"checked", checked}});
        // The questions get the ids q1, q2 and so on but share one area, which is why the parser
        // is expected to return a single group.
        arr.push_back({{"id", "q" + std::to_string(++n)},
                       {"question", "Vraag"},
                       {"answers", a},
                       {"area", {{"id", "bath"}, {"type", "bathroom"}, {"editAllowed", editAllowed}, {"choicesSubmitted", submitted}}}});
    }
    auto groups = VD::TextualQuestionsData::Parse(boost::json::serialize(arr));
    EXPECT_TRUE(groups.Ok());
    EXPECT_EQ(groups->size(), 1u);
    // The one group is moved out of the parsed list, which is not used again.
    return std::move(groups->front());
}

TEST(QuestionGroup, RedUntilEveryQuestionIsAnsweredThenYellowAndReady) {
    UI_TenantQuestionGroup g;
    // The first question has a tick and the second has none, so one open question is enough to
    // keep the group red.
    g.Init(Group({{{"0.00", true}, {"10.00", false}}, {{"0.00", false}, {"20.00", false}}}));
    EXPECT_EQ(g.groupTitle, "Badkamer");
    EXPECT_EQ(g.questionsReadyImg, UI_TenantQuestionGroup::kRed);
    EXPECT_FALSE(g.IsReadyForOrder());
    g.questions[1].Toggle(1);
    EXPECT_EQ(g.questionsReadyImg, UI_TenantQuestionGroup::kYellow);
    EXPECT_TRUE(g.IsReadyForOrder());
    // The ticked answers count: 0.00 from the first question and 20.00 from the second.
    EXPECT_FLOAT_EQ(g.GetGroupPrice(), 20.0f);
    // Unticking the only ticked answer of a question makes the group red again.
    g.questions[1].Toggle(1);
    EXPECT_EQ(g.questionsReadyImg, UI_TenantQuestionGroup::kRed);
    EXPECT_FALSE(g.IsReadyForOrder());
}

TEST(QuestionGroup, AtMostOneTickPerQuestion) {
    UI_TenantQuestionGroup g;
    g.Init(Group({{{"0.00", false}, {"1.00", false}, {"2.00", false}}}));
    auto& q = g.questions[0];
    q.Toggle(0);
    q.Toggle(2);
    std::vector<bool> ticks;
    // Reads the ticks from the group's data, while the checks on yesToggle look at the buttons;
    // the two must agree after a tick has moved.
    for (const auto& c : g.Group.Questions[0].Choices) ticks.push_back(c.Answer);
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(q.subChoices[2].yesToggle);
    EXPECT_FALSE(q.subChoices[0].yesToggle);
}

TEST(QuestionGroup, BuildingRaisesNothingAndAMovedTickNotifiesOnce) {
    UI_TenantQuestionGroup g;
    g.Init(Group({{{"0.00", true}, {"1.00", false}}, {{"0.00", false}, {"1.00", false}}}));
    int notified = 0;
    auto c = g.OnQuestionAnswered.Add([&] { ++notified; });
    EXPECT_EQ(notified, 0);
    // Moving the tick from choice 0 to choice 1 changes two choices, yet listeners hear of it
    // once.
    g.questions[0].Toggle(1);  // started answered: off and on again are one change
    EXPECT_EQ(notified, 1);
    g.questions[1].Toggle(0);  // started empty: each change notifies
    EXPECT_EQ(notified, 2);
}

TEST(QuestionGroup, ASentGroupIsGreenAndLockedAfterBlocking) {
    UI_TenantQuestionGroup sent;
    // The last argument marks the area as submitted, so the group is ordered straight after Init.
    sent.Init(Group({{{"0.00", true}}}, true, true));
    EXPECT_TRUE(sent.IsOrdered());
    EXPECT_EQ(sent.questionsReadyImg, UI_TenantQuestionGroup::kGreen);

    UI_TenantQuestionGroup g;
    g.Init(Group({{{"0.00", false}, {"5.00", false}}}));
    EXPECT_FALSE(g.IsOrdered());
    // Blocking locks the group even though its question has no answer yet; green here means sent,
    // not answered.
    g.BlockQuestions();
    EXPECT_TRUE(g.IsOrdered());
    EXPECT_EQ(g.questionsReadyImg, UI_TenantQuestionGroup::kGreen);
    int notified = 0;
    auto c = g.OnQuestionAnswered.Add([&] { ++notified; });
    // On a locked group a toggle changes neither the data nor the notification count.
    g.questions[0].Toggle(1);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(g.Group.Questions[0].Choices[1].Answer);
}

TEST(QuestionGroup, AGroupWhoseAreaForbidsEditingIsNeverReady) {
    UI_TenantQuestionGroup g;
    g.Init(Group({{{"0.00", true}}}, false));
    // Yellow follows from the answers alone. Readiness also needs an area that may be edited, so
    // the two can differ.
    EXPECT_EQ(g.questionsReadyImg, UI_TenantQuestionGroup::kYellow);
    EXPECT_FALSE(g.IsReadyForOrder());
    g.questions[0].Toggle(0);
    EXPECT_TRUE(g.Group.Questions[0].Choices[0].Answer) << "its answers do not react";
}

TEST(QuestionGroup, AnswerPricesAreEuroTexts) {
    UI_TenantQuestionGroup g;
    // Prices use a period for decimals: "12,5" is not read as an amount and becomes zero. Only the
    // ticked 395.50 counts for the group, as 39550 cents.
    g.Init(Group({{{"250.00", false}, {"12,5", false}, {"395.50", true}}}));
    const auto& choices = g.questions[0].subChoices;
    EXPECT_EQ(choices[0].price, "€250,00");
    EXPECT_EQ(choices[1].price, "€0,00");
    EXPECT_EQ(g.GetGroupCents().mantissa, 39550);
}

TEST(QuestionGroup, AGroupWithoutQuestionsIsNotOrdered) {
    UI_TenantQuestionGroup g;
    // With no questions, a check that every question is answered or sent would hold by itself; the
    // group must still be neither ordered nor ready.
    VD::TextualQuestionsData::SubAreaQuestions empty;
    empty.Type = "Keuken";
    g.Init(empty);
    EXPECT_FALSE(g.IsOrdered());
    EXPECT_FALSE(g.IsReadyForOrder());
}

}  // namespace
