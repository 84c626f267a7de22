/*
 * Holds the state behind the resident's question lists in three levels: group, question and
 * answer. A tap enters at the question's Toggle, which writes the tick into the answer data and
 * raises a signal that climbs from answer to question to group. The group then recounts the
 * answers from the data, not from the widgets, and tells its own listeners. Widgets keep pointers
 * into the question data, so that data has to stay in place for as long as they are used.
 */
#include "tenant/TenantQuestions.h"

#include <algorithm>

#include "core/Formatter.h"
#include "tenant/TenantPrices.h"

// ---- One answer ----

void UI_TenantQuestionChoice::Init(Velto::Data::TenantQuestion::TenantQuestionChoice* p_question, bool p_editAllowed) {
    Question = p_question;
    price = ArvoTools::Util::Formatter::ToDutchCurrencyString(std::string_view(p_question ? p_question->QuestionPrice : ""));
    questionTxt = p_question ? p_question->QuestionText : std::string();
    interactable = p_editAllowed;
    yesToggle = p_question && p_question->Answer;
}

void UI_TenantQuestionChoice::SetTicked(bool ticked) {
    if (!interactable || ticked == yesToggle) return;
    yesToggle = ticked;
    // The answer is stored before the signal goes out, because the group's recount during that
    // signal reads the stored answers.
    if (Question) Question->Answer = ticked;
    OnAnswerChanged.Invoke(*this);
}

namespace Velto::UI {

// ---- One question ----

void UI_TenantQuestion::Init(Velto::Data::TenantQuestion* p_question, bool p_editAllowed) {
    // The choice widgets built below point into p_question->Choices, so that container must not
    // move its elements while they exist. A null question leaves an empty widget without choices.
    Question = p_question;
    editAllowed = p_editAllowed;
    txtText = p_question ? p_question->Question : std::string();
    subChoices.clear();
    connections_.clear();
    answerCount = 0;
    if (!p_question) return;
    for (auto& choice : p_question->Choices) {
        subChoices.emplace_back().Init(&choice, p_editAllowed);
        if (choice.Answer) ++answerCount;
    }
    // Connected only now, so building raised nothing.
    for (auto& widget : subChoices)
        connections_.push_back(widget.OnAnswerChanged.Add([this](UI_TenantQuestionChoice&) { OnAnswerChanged.Invoke(answerCount); }));
}

void UI_TenantQuestion::Toggle(size_t index) {
    if (index >= subChoices.size() || !subChoices[index].interactable) return;
    UI_TenantQuestionChoice& tapped = subChoices[index];
    // Tapping the ticked answer clears it and ends here, which leaves the question unanswered.
    if (tapped.yesToggle) {
        tapped.SetTicked(false);
        return;
    }
    // The group turns the others off before the tapped one reports that it is on.
    for (size_t i = 0; i < subChoices.size(); ++i)
        if (i != index && subChoices[i].yesToggle) subChoices[i].SetTicked(false);
    // Moving a tick from answer 0 to answer 2 thus raises two signals: first 0 going off, then 2
    // going on.
    tapped.SetTicked(true);
}

void UI_TenantQuestion::Block() {
    editAllowed = false;
    for (auto& c : subChoices) c.interactable = false;
}

}  // namespace Velto::UI

namespace Velto {

// ---- A group ----

void UI_TenantQuestionGroup::Init(Data::TextualQuestionsData::SubAreaQuestions p_group) {
    // The group takes over the questions first, since the widgets built further down point into
    // Group.Questions and not into the argument.
    Group = std::move(p_group);
    groupTitle = Group.Type;
    questions.clear();
    connections_.clear();
    hasObj = false;
    obj.clear();
    editAllowed = false;
    if (!Group.Questions.empty()) {
        // The area JSON of the first question stands for the whole group. Without questions, or
        // when it is not an object, editing stays off.
        const boost::json::value& area = Group.Questions.front().AreaJson();
        if (const auto* o = area.if_object()) {
            obj = *o;
            hasObj = true;
            const auto* flag = obj.if_contains("editAllowed");
            editAllowed = flag && flag->is_bool() && flag->get_bool();
        }
    }
    for (auto& q : Group.Questions) questions.emplace_back().Init(&q, editAllowed);
    for (auto& widget : questions)
        connections_.push_back(widget.OnAnswerChanged.Add([this](int answerCount) { AnswerChanged(answerCount); }));
    CheckQuestions();
}

bool UI_TenantQuestionGroup::IsOrdered() const {
    if (!hasObj) return false;
    const auto* flag = obj.if_contains("choicesSubmitted");
    return flag && flag->is_bool() && flag->get_bool();
}

float UI_TenantQuestionGroup::GetGroupPrice() const {
    float sum = 0;
    for (const auto& q : Group.Questions) sum += q.GetChosenOptionPrice();
    return sum;
}

// Rounding each price first can differ from rounding the float sum: two answers of 10.004 give
// 20.00 here, while their sum of 20.008 would round to 20.01.
Platform::Decimal UI_TenantQuestionGroup::GetGroupCents() const {
    Platform::Decimal sum(0, 2);
    for (const auto& q : Group.Questions) sum = TenantPrices::Add(sum, TenantPrices::Euros(q.GetChosenOptionPrice()));
    return sum;
}

void UI_TenantQuestionGroup::BlockQuestions() {
    questionsReadyImg = kGreen;
    // The flag goes into the group's own copy of the area JSON. Together with hasObj it makes
    // IsOrdered true, so a later CheckQuestions keeps the group green.
    obj["choicesSubmitted"] = true;
    hasObj = true;
    for (auto& q : questions) q.Block();
}

// Compares the number of ticked answers with the number of questions, which works because a
// question has at most one tick. Three questions with two ticks give red, with three ticks yellow.
// A group without questions and not yet ordered also gets yellow, but IsReadyForOrder still asks
// for editAllowed.
void UI_TenantQuestionGroup::CheckQuestions() {
    size_t answered = 0;
    for (const auto& q : Group.Questions)
        for (const auto& c : q.Choices)
            if (c.Answer) ++answered;
    if (IsOrdered()) {
        questionsReadyImg = kGreen;
    } else if (answered == Group.Questions.size()) {
        questionsReadyImg = kYellow;
        isReadyForOrder = true;
    } else {
        questionsReadyImg = kRed;
        isReadyForOrder = false;
    }
}

void UI_TenantQuestionGroup::AnswerChanged(int answerCount) {
    CheckQuestions();
    ++grpAnsweredCount;
    // Moving the tick of a question that had one raises two changes: one notification.
    if (grpAnsweredCount == std::clamp(answerCount + 1, 1, 2)) {
        grpAnsweredCount = 0;
        OnQuestionAnswered.Invoke();
    }
}

}  // namespace Velto
