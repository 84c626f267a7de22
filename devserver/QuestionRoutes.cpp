// The project's questions per room, with the answers each resident ticked.
#include "Internal.h"

namespace Devserver {

namespace json = boost::json;

namespace {

// When a dwelling has several tenants, the one with the lowest id stands for it. A dwelling
// without a tenant gives an empty string.
std::string ResidentOf(StoreSession& s, std::string_view locationId) {
    auto row = s.QueryOne("SELECT id FROM users WHERE location_id = ? AND kind = 'TENANT' ORDER BY id LIMIT 1",
                          {locationId});
    return row ? row->Text(0) : std::string();
}

// Joins a question's own choices with the ticks stored for one resident, matching them by
// position. Without an answer row `checked` is null, which fails the array test below, so each
// choice comes out unticked.
json::object QuestionJson(const SqlRow& q, const std::optional<SqlRow>& answer, const SubAreaRow& sa) {
    json::value checked = answer ? ParseStored(answer->Text(0)) : json::value(nullptr);
    json::array answers;
    json::value stored = ParseStored(q.Text(2));
    if (stored.is_array()) {
        size_t i = 0;
        for (const auto& a : stored.get_array()) {
            if (!a.is_object()) continue;
            json::object choice;
            choice["answer"] = a.get_object().contains("answer") ? a.at("answer") : json::value("");
            choice["price"] = a.get_object().contains("price") ? a.at("price") : json::value("0.00");
            // The stored ticks may be missing, too short or of another type; such a place reads as
            // unticked. With [true] stored for a question of three choices, the first is ticked
            // and the other two are not.
            bool isChecked = checked.is_array() && i < checked.get_array().size() && checked.get_array()[i].is_bool() &&
                             checked.get_array()[i].get_bool();
            choice["checked"] = isChecked;
            answers.push_back(std::move(choice));
            ++i;
        }
    }
    json::object area;
    area["id"] = sa.id;
    area["type"] = sa.type;
    area["editAllowed"] = sa.editable && !sa.locationOrdered && sa.status != "Ordered";
    area["choicesSubmitted"] = sa.locationOrdered;
    json::object o;
    o["id"] = q.Text(0);
    o["question"] = q.Text(1);
    o["answers"] = std::move(answers);
    o["area"] = std::move(area);
    return o;
}

json::array DwellingQuestions(StoreSession& s, const Caller& caller, std::string_view locationId) {
    json::array out;
    // Goes room by room so that the questions follow the rooms' sort order first and their own
    // second. A room that FindSubArea does not return for this caller is left out.
    for (const auto& row : s.Query("SELECT id FROM sub_areas WHERE location_id = ? ORDER BY sort", {locationId})) {
        if (auto sa = FindSubArea(s, caller, row.Text(0))) {
            for (auto& q : QuestionsJson(s, caller, *sa)) out.push_back(std::move(q));
        }
    }
    return out;
}

}  // namespace

// The ticks come from the dwelling's resident and not from the caller, whose parameter is unused
// here, so anyone who may see the room gets the resident's answers.
json::array QuestionsJson(StoreSession& s, const Caller&, const SubAreaRow& sa) {
    json::array out;
    const std::string resident = ResidentOf(s, sa.locationId);
    for (const auto& q : s.Query("SELECT id, question, answers FROM questions WHERE sub_area_id = ? ORDER BY sort",
                                 {std::string_view(sa.id)})) {
        auto answer = s.QueryOne("SELECT checked FROM answers WHERE user_id = ? AND question_id = ?",
                                 {std::string_view(resident), std::string_view(q.Text(0))});
        out.push_back(QuestionJson(q, answer, sa));
    }
    return out;
}

void AddQuestionRoutes(ServerState& state, httplib::Server& server) {
    server.Get("/questions", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        // The route answers for the caller's own dwelling, so a planner gets an empty list here
        // rather than an error.
        if (caller->planner) {
            SendJson(res, json::array());
            return;
        }
        StoreSession s(state.store, false);
        SendJson(res, DwellingQuestions(s, *caller, caller->locationId));
    });

    // Body: the app's array of questions with "answers"[i]."checked". Only the ticks are taken;
    // question and answer texts and prices stay the project's own.
    server.Post("/questions", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        if (caller->planner) {
            SendError(res, 403, "Alleen bewoners beantwoorden de vragen.");
            return;
        }
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Array, &body)) return;

        // The write session opens before the checks, so the state they see and the writes that
        // follow belong to one session. The first loop only validates and collects; the second
        // writes. One bad question at the end of the body therefore leaves the earlier ones
        // unwritten.
        StoreSession s(state.store, true);
        struct Tick {
            std::string questionId;
            std::string checked;
        };
        std::vector<Tick> ticks;
        for (const auto& item : body.get_array()) {
            const json::object* q = item.if_object();
            // Both pointers stay null when the item is not an object, so the single test below
            // covers a wrong item, a missing field and a field of the wrong type.
            const json::value* id = q ? q->if_contains("id") : nullptr;
            const json::value* answers = q ? q->if_contains("answers") : nullptr;
            if (!id || !id->is_string() || !answers || !answers->is_array()) {
                SendError(res, 400, "Ongeldige antwoorden: elke vraag heeft een \"id\" en \"answers\" nodig.");
                return;
            }
            auto row = s.QueryOne("SELECT q.sub_area_id, q.answers FROM questions q WHERE q.id = ?",
                                  {std::string_view(id->get_string())});
            std::optional<SubAreaRow> sa;
            // An unknown question and one whose room FindSubArea does not return for this caller
            // end in the same 404, so the answer does not tell them apart.
            if (row) sa = FindSubArea(s, *caller, row->Text(0));
            if (!sa) {
                SendError(res, 404, "Deze vraag bestaat niet.");
                return;
            }
            if (sa->locationOrdered || sa->status == "Ordered") {
                SendError(res, 409, "Uw keuzes zijn al verzonden; de antwoorden kunnen niet meer worden aangepast.");
                return;
            }
            json::value stored = ParseStored(row->Text(1));
            // Ticks are stored without the answer texts and matched by position later, so their
            // number has to equal the stored choices: two ticks for a question with three choices
            // are refused.
            const size_t expected = stored.is_array() ? stored.get_array().size() : 0;
            if (answers->get_array().size() != expected) {
                SendError(res, 400, "Ongeldige antwoorden: het aantal antwoorden past niet bij de vraag.");
                return;
            }
            json::array checked;
            // No tick at all is accepted, so a resident can clear an answer: [false,false] is
            // stored as it is, while [true,true] counts to 2 and is refused.
            int ticked = 0;
            for (const auto& a : answers->get_array()) {
                const json::value* c = a.is_object() ? a.get_object().if_contains("checked") : nullptr;
                if (!c || !c->is_bool()) {
                    SendError(res, 400, "Ongeldige antwoorden: elk antwoord heeft \"checked\" (waar of onwaar) nodig.");
                    return;
                }
                ticked += c->get_bool() ? 1 : 0;
                checked.push_back(c->get_bool());
            }
            if (ticked > 1) {
                SendError(res, 400, "Kies per vraag hoogstens één antwoord.");
                return;
            }
            ticks.push_back({std::string(id->get_string()), Serialize(checked)});
        }
        const int64_t now = state.Now();
        for (const auto& t : ticks) {
            // A first answer inserts a row and a later one overwrites it. If the body names a
            // question twice, the ticks run in body order and the last one stays.
            s.Execute(
                "INSERT INTO answers(user_id, question_id, checked, updated_at) VALUES(?, ?, ?, ?) "
                "ON CONFLICT(user_id, question_id) DO UPDATE SET checked = excluded.checked, updated_at = excluded.updated_at",
                {std::string_view(caller->userId), std::string_view(t.questionId), std::string_view(t.checked), now});
        }
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        // Sends the whole dwelling's questions, read back after the commit, even when the body
        // held only some of them.
        SendJson(res, DwellingQuestions(s, *caller, caller->locationId));
    });
}

}  // namespace Devserver
