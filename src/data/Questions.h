#pragma once
// The questions of a room with priced answers, grouped per sub-area for the dwelling
// overview, and the JSON of the answers the resident sends. Answer prices travel as text.
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Json.h"

namespace Velto::Data {

class TenantQuestion {
public:
    class TenantQuestionChoice {
    public:
        bool Answer = false;        // "checked": chosen by the resident
        std::string QuestionText;   // "answer"
        std::string QuestionPrice;  // "price", as text

        // Nothing when "checked" is no boolean.
        static std::optional<TenantQuestionChoice> Parse(const boost::json::value& token);
        boost::json::object ToJson() const;
    };

    std::string Question;
    std::string id;
    std::string AreaID;
    std::vector<TenantQuestionChoice> Choices;

    // The area object as read, as compact JSON text.
    std::string Area() const { return Json::WriteCompact(area_); }
    const boost::json::value& AreaJson() const { return area_; }

    // Nothing, with the message "LET OP! De data van Vraag: <question> is corrupt. Deze vraag
    // wordt niet getoond.", when "answers" or "area" is missing or an answer lacks "checked".
    static std::optional<TenantQuestion> Parse(const boost::json::value& token);
    boost::json::object ToJson() const;
    // The first checked answer's price ("12.5"; a decimal comma does not read); 0 when it
    // does not read or nothing is checked.
    float GetChosenOptionPrice() const;

private:
    boost::json::value area_;
};

class TextualQuestionsData {
public:
    class SubAreaQuestions {
    public:
        std::string Type;  // the translated type name
        std::string AreaID;
        std::vector<TenantQuestion> Questions;

        // The questions' JSON texts joined without separator.
        std::string ToJson() const;
    };

    // The questions response (a JSON array), grouped by translated area type and area id,
    // groups in the order of their first question. Fails when the body is no array.
    static ParseResult<std::vector<SubAreaQuestions>> Parse(std::string_view text);
    // "Badkamer" for "bathroom" or "0"; "new subarea type" for anything unknown.
    static std::string GetTypeTranslatedName(std::string_view type);
    // The answers body: an indented JSON array of every question of the groups.
    static std::string WriteAnswersBody(const std::vector<SubAreaQuestions>& groups);
};

// Titled choices shown to the resident; no JSON form.
enum class ChoiceType { REPLACE = 0, VARIATION = 1, PRODUCTQUESTIONLIST = 2, PRODUCTSLOT = 3 };

class TenantChoice {
public:
    class Option {
    public:
        std::string Title;
        float Price = 0.0f;
        std::vector<std::string> Products;  // product ids
    };

    std::string Title;
    ChoiceType Type = ChoiceType::REPLACE;
    virtual ~TenantChoice() = default;
};

class ProductDecision {
public:
    std::string question;
    bool tenantRequires = false;
};

class ProductQuestionList : public TenantChoice {
public:
    std::vector<ProductDecision> Decisions;

    ProductQuestionList() { Type = ChoiceType::PRODUCTQUESTIONLIST; }
    void AddNewQuestionLine(std::string line) { Decisions.push_back(ProductDecision{std::move(line), false}); }
    // Removes the first decision with the same question and requirement, when present.
    bool RemoveQuestionList(const ProductDecision& decision);
};

}  // namespace Velto::Data
