#pragma once
// The project's general questions on the dwelling overview: one group per area, each question
// with its answers, of which the resident ticks at most one. A group shows by its colour
// whether every question is answered (red: not yet, yellow: ready to order, green: sent) and
// tells the overview when an answer changed, which uploads all answers shortly after.
//
// Plain objects owned by the overview; the overview's view draws them and forwards taps to
// Toggle(). Building raises no events. Main thread only.
#include <boost/json/object.hpp>

#include <deque>
#include <string>
#include <vector>

#include "data/Questions.h"
#include "platform/Decimal.h"
#include "platform/Math.h"
#include "platform/Signal.h"

class UI_TenantQuestionChoice {
public:
    bool yesToggle = false;
    bool interactable = true;
    std::string questionTxt;
    std::string price;  // the euro text of the choice's price
    Velto::Data::TenantQuestion::TenantQuestionChoice* Question = nullptr;

    Platform::Signal<UI_TenantQuestionChoice&> OnAnswerChanged;

    void Init(Velto::Data::TenantQuestion::TenantQuestionChoice* p_question, bool p_editAllowed);
    // Sets the tick as a tap does: stores it as the choice's answer and raises OnAnswerChanged
    // when it changed. Nothing while the choice does not react.
    void SetTicked(bool ticked);
};

namespace Velto::UI {

class UI_TenantQuestion {
public:
    UI_TenantQuestion() = default;
    UI_TenantQuestion(const UI_TenantQuestion&) = delete;
    UI_TenantQuestion& operator=(const UI_TenantQuestion&) = delete;

    std::string txtText;
    Velto::Data::TenantQuestion* Question = nullptr;
    std::deque<UI_TenantQuestionChoice> subChoices;  // stable addresses: the choices hold signals
    bool editAllowed = false;
    int answerCount = 0;  // answers ticked when the widget was built

    Platform::Signal<int> OnAnswerChanged;

    void Init(Velto::Data::TenantQuestion* p_question, bool p_editAllowed);
    // A tap on answer `index`: ticks it and unticks the others of the question (the toggle
    // group allows none ticked, so a tap on the ticked answer unticks it).
    void Toggle(size_t index);
    void Block();

private:
    std::vector<Platform::Connection> connections_;
};

}  // namespace Velto::UI

namespace Velto {

class UI_TenantQuestionGroup {
public:
    static constexpr Platform::Color kGreen{0, 1, 0, 1};
    static constexpr Platform::Color kYellow{1, 0.9215686f, 0.0156863f, 1};
    static constexpr Platform::Color kRed{1, 0, 0, 1};

    Platform::Color questionsReadyImg = kRed;
    std::string groupTitle;
    std::deque<Velto::UI::UI_TenantQuestion> questions;
    Data::TextualQuestionsData::SubAreaQuestions Group;
    bool hasObj = false;
    boost::json::object obj;
    bool isReadyForOrder = false;
    bool editAllowed = false;
    int grpAnsweredCount = 0;

    Platform::Signal<> OnQuestionAnswered;

    UI_TenantQuestionGroup() = default;
    UI_TenantQuestionGroup(const UI_TenantQuestionGroup&) = delete;
    UI_TenantQuestionGroup& operator=(const UI_TenantQuestionGroup&) = delete;

    void Init(Data::TextualQuestionsData::SubAreaQuestions p_group);
    bool IsReadyForOrder() const { return isReadyForOrder && editAllowed; }
    bool IsOrdered() const;
    float GetGroupPrice() const;
    // The group's price in exact cents (each answer's price taken to the cent first).
    Platform::Decimal GetGroupCents() const;
    void BlockQuestions();
    void CheckQuestions();

private:
    void AnswerChanged(int answerCount);
    std::vector<Platform::Connection> connections_;
};

}  // namespace Velto
