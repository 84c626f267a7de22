/*
 * Turns the questions response into groups per translated area type and area id, and the answered
 * groups back into one flat JSON body. An element that does not parse is skipped, so one broken
 * question does not cost the others. Every parsed question keeps its area object whole, because
 * grouping reads the type from it and the answers body sends it back. Removing a product decision
 * stands apart from this flow.
 */
#include "data/Questions.h"

#include <algorithm>
#include <cctype>

#include "data/CorruptData.h"
#include "data/DataTypes.h"
#include "platform/Log.h"

namespace Velto::Data {
namespace {

namespace bj = boost::json;

}  // namespace

// Only "checked" can refuse a choice; the two texts go through StringOr.
std::optional<TenantQuestion::TenantQuestionChoice> TenantQuestion::TenantQuestionChoice::Parse(const bj::value& token) {
    auto checked = Json::Bool(Json::Member(token, "checked"));
    if (!checked) return std::nullopt;
    TenantQuestionChoice choice;
    choice.Answer = *checked;
    choice.QuestionText = Json::StringOr(Json::Member(token, "answer"));
    choice.QuestionPrice = Json::StringOr(Json::Member(token, "price"));
    return choice;
}

bj::object TenantQuestion::TenantQuestionChoice::ToJson() const {
    bj::object o;
    o["answer"] = QuestionText;
    o["price"] = QuestionPrice;
    o["checked"] = Answer;
    return o;
}

// question and id are read before the checks so that broken() can name the question in the message
// and the log. One bad answer refuses the whole question, including the choices already read.
std::optional<TenantQuestion> TenantQuestion::Parse(const bj::value& token) {
    TenantQuestion q;
    q.Question = Json::StringOr(Json::Member(token, "question"));
    q.id = Json::StringOr(Json::Member(token, "id"));
    auto broken = [&](const std::string& why) {
        Platform::Log::Warning("[TenantQuestion.Parse] question " + q.id + " left out: " + why);
        ReportCorruptData(kCorruptDataHeader,
                          "LET OP! De data van Vraag: " + q.Question + " is corrupt. Deze vraag wordt niet getoond.");
        return std::optional<TenantQuestion>();
    };
    if (!token.is_object()) return broken("not an object");
    const auto* area = Json::Member(token, "area");
    if (!area || !area->is_object()) return broken("no area object");
    const auto* answers = Json::Member(token, "answers");
    if (!answers || !answers->is_array()) return broken("no answers array");
    q.area_ = *area;
    q.AreaID = Json::StringOr(Json::Member(*area, "id"));
    for (const auto& element : answers->get_array()) {
        auto choice = TenantQuestionChoice::Parse(element);
        if (!choice) return broken("an answer without boolean checked");
        q.Choices.push_back(std::move(*choice));
    }
    return q;
}

bj::object TenantQuestion::ToJson() const {
    bj::array answers;
    for (const auto& c : Choices) answers.push_back(c.ToJson());
    bj::object o;
    o["id"] = id;
    o["subAreaId"] = AreaID;
    o["question"] = Question;
    o["answers"] = std::move(answers);
    o["area"] = area_;
    return o;
}

// Prices are not added up: with "12.5" and "3" both checked the result is 12.5. An unreadable
// price on the first checked answer gives 0 without trying the next one.
float TenantQuestion::GetChosenOptionPrice() const {
    for (const auto& c : Choices) {
        if (!c.Answer) continue;
        return Json::ParseFloatText(c.QuestionPrice).value_or(0.0f);
    }
    return 0.0f;
}

std::string TextualQuestionsData::SubAreaQuestions::ToJson() const {
    std::string text;
    for (const auto& q : Questions) text += Json::WriteCompact(q.ToJson());
    return text;
}

// Digits are looked up as an enum value, other text as an enum name with its first letter raised,
// so "bathroom" becomes "Bathroom". The empty check must come first: all_of accepts an empty text,
// and stoll would throw on it.
std::string TextualQuestionsData::GetTypeTranslatedName(std::string_view type) {
    static constexpr const char* kUnknown = "new subarea type";
    if (type.empty()) return kUnknown;
    std::optional<SubAreaType> value;
    bool numeric = std::all_of(type.begin(), type.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Nine digits at most keep stoll in range; a longer run of digits is looked up as a name.
    if (numeric && type.size() <= 9) {
        value = SubAreaTypeFromValue(std::stoll(std::string(type)));
    } else {
        std::string name(type);
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        value = SubAreaTypeFromName(name);
    }
    if (!value) return kUnknown;
    return std::string(DutchName(*value));
}

ParseResult<std::vector<TextualQuestionsData::SubAreaQuestions>> TextualQuestionsData::Parse(std::string_view text) {
    using Result = ParseResult<std::vector<SubAreaQuestions>>;
    std::string error;
    // json is declared after scratch and so is destroyed before it. Each question copies its area
    // into its own default storage, so the returned groups do not depend on scratch.
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseText(text, error, &scratch);
    if (json && !json->is_array()) {
        json.reset();
        error = "questions body is no JSON array";
    }
    if (!json) return Json::Refuse<std::vector<SubAreaQuestions>>("TextualQuestionsData.Parse", error);
    std::vector<SubAreaQuestions> groups;
    for (const auto& element : json->get_array()) {
        auto question = TenantQuestion::Parse(element);
        if (!question) continue;
        std::string type = GetTypeTranslatedName(Json::StringOr(Json::Member(question->AreaJson(), "type")));
        // Both keys must match: areas kitchen/A, bathroom/B, kitchen/A give two groups, the first
        // with two questions.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const SubAreaQuestions& g) {
            return g.Type == type && g.AreaID == question->AreaID;
        });
        if (group == groups.end()) {
            SubAreaQuestions g;
            g.Type = type;
            g.AreaID = question->AreaID;
            groups.push_back(std::move(g));
            // push_back may reallocate the vector, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        group->Questions.push_back(std::move(*question));
    }
    return Result::Success(std::move(groups));
}

std::string TextualQuestionsData::WriteAnswersBody(const std::vector<SubAreaQuestions>& groups) {
    bj::array body;
    for (const auto& g : groups)
        for (const auto& q : g.Questions) body.push_back(q.ToJson());
    return Json::WriteIndented(body);
}

// Compares by value, so with equal decisions each call removes one.
bool ProductQuestionList::RemoveQuestionList(const ProductDecision& decision) {
    auto it = std::find_if(Decisions.begin(), Decisions.end(), [&](const ProductDecision& d) {
        return d.question == decision.question && d.tenantRequires == decision.tenantRequires;
    });
    if (it == Decisions.end()) return false;
    Decisions.erase(it);
    return true;
}

}  // namespace Velto::Data
