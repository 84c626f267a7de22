/*
 * Builds the JSON bodies a tenant's backend would send and feeds them to the dwelling overview
 * without a network. Plain structs describe rooms and questions, the free functions turn them into
 * text, and the fixture hands that text out through the screen's static backend functions. A test
 * fills in rooms and questions before it opens the screen, since both are passed on as they stand
 * at the moment of asking. Configurations are parsed from text anew for each answer, so two
 * answers never share an object. Uploads and orders stay open until the test calls the stored
 * callbacks.
 */
#pragma once
// The dwelling overview against a backend held in the test: the locations, each sub-area's
// configuration body and the questions body are handed out when the overview asks (or held
// back until the test lets them go); answer uploads and orders are recorded and answered by
// the test.
#include <boost/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "TenantFixture.h"
#include "core/Events.h"
#include "session/CentralManager.h"
#include "tenant/TenantLocationSelection.h"

namespace TenantTest {

using Velto::UI::UI_TenantLocationSelection;
using Velto::UI::UI_TenantSubAreaItem;

// One product-list entry of `id` with an extra price and its saved variation choices
// (group name, variation name).
inline std::string Entry(const std::string& id, double extra,
                         const std::vector<std::pair<std::string, std::string>>& choices = {}) {
    // The ids are derived from the names: the choice ("color", "red") gives variationGroupId
    // "id-color", variationGroupName "color", and "red" as both variationID and variationName.
    boost::json::array variations;
    for (const auto& [group, name] : choices)
        variations.push_back({{"variationGroupId", "id-" + group}, {"variationGroupName", group},
                              {"variationID", name}, {"variationName", name}});
    boost::json::object v3{{"X", 0}, {"Y", 0}, {"Z", 0}};
    boost::json::object e{{"position", v3}, {"rotation", v3}, {"size", boost::json::object{{"X", 1}, {"Y", 1}, {"Z", 1}}},
                          {"selected", {{"id", id}, {"extraPrice", extra}, {"variations", variations}}},
                          {"replacements", boost::json::array()}};
    return boost::json::serialize(e);
}

// The defaults give a room in design, with the editor rights at the resident, nothing submitted,
// and one free design that is also the selected one. A test overrides only what its case depends
// on.
struct StoredRoom {
    std::string status = "InDesign";
    std::string editorRights = "Resident";
    bool submitted = false;
    // Each design: id, name, price, its entries (Entry texts), its limitations (JSON text).
    struct Design {
        std::string id, name;
        double price = 0;
        std::vector<std::string> entries;
        std::string limitations = "[]";
    };
    std::vector<Design> designs{{"d1", "Basis", 0, {Entry("p1", 0)}}};
    std::string selected = "d1";
};

// The text is pasted together without escaping, so ids and names must not contain quotes or
// backslashes, and entries and limitations must already be valid JSON. An empty selected id is
// written as an empty string, not left out.
inline std::string ConfigBody(const StoredRoom& c) {
    std::string designs;
    for (const auto& d : c.designs) {
        std::string list;
        // The comma goes in front of each entry but the first, so a design without entries yields
        // an empty list.
        for (const auto& e : d.entries) list += (list.empty() ? "" : ",") + e;
        // std::to_string writes a double with six decimals: a price of 2450 becomes 2450.000000,
        // still a valid JSON number.
        designs += std::string(designs.empty() ? "" : ",") + R"({"id":")" + d.id + R"(","name":")" + d.name +
                   R"(","price":)" + std::to_string(d.price) + R"(,"structuralProducts":[],"productList":[)" + list +
                   R"(],"limitations":)" + d.limitations + "}";
    }
    return R"({"id":"cfg","name":"c","subAreaId":"s","status":")" + c.status + R"(","editorRights":")" + c.editorRights +
           R"(","choicesSubmitted":)" + (c.submitted ? "true" : "false") + R"(,"subArea":{},"selectedDesignId":")" +
           c.selected + R"(","designs":[)" + designs + "]}";
}

// A question of an area with answers (text, price, checked).
struct StoredQuestion {
    std::string id, areaId, areaType;
    std::vector<std::tuple<std::string, std::string, bool>> answers;
    bool editAllowed = true;
    bool submitted = false;
};

// The JSON library does the quoting here, so texts may contain quotes. Each question carries its
// own copy of its area, so questions of one area must be given the same flags to agree.
inline std::string QuestionsBody(const std::vector<StoredQuestion>& qs) {
    boost::json::array out;
    for (const auto& q : qs) {
        boost::json::array answers;
        for (const auto& [text, price, checked] : q.answers)
            answers.push_back({{"answer", text}, {"price", price}, {"checked", checked}});
        out.push_back({{"id", q.id},
                       {"question", "Vraag " + q.id},
                       {"answers", answers},
                       {"area", {{"id", q.areaId}, {"type", q.areaType}, {"editAllowed", q.editAllowed},
                                 {"choicesSubmitted", q.submitted}}}});
    }
    return boost::json::serialize(out);
}

class Overview : public Tenant {
protected:
    void SetUp() override {
        Tenant::SetUp();
        ArvoTools::GlobalEvents::RegisterApplicationEvents();
        // Keeps the selected dwelling between two openings of the overview.
        engine->CreateObject("CentralManager").AddComponent<Velto::CentralManager>();
        UI_TenantLocationSelection::Backend b;
        b.getLocations = [this](std::function<void(const std::vector<VD::Location>&)> done) {
            ++locationRequests;
            done(locations);
        };
        b.getLatestConfiguration = [this](const std::string& id,
                                          std::function<void(std::shared_ptr<VD::ConfigurationData>)> done) {
            // Noted before the answer, so a held or failing request is listed too.
            configRequests.push_back(id);
            // Looks the body up when it runs, not when the request is made: a room changed in
            // configs while the answer is held arrives changed. An id without a body, or a body
            // that does not parse, is answered with null.
            auto answer = [this, id, done] {
                auto it = configs.find(id);
                if (it == configs.end()) return done(nullptr);
                auto parsed = VD::ConfigurationData::Parse(it->second);
                done(parsed.Ok() ? std::make_shared<VD::ConfigurationData>(std::move(*parsed)) : nullptr);
            };
            // Holding is decided at the request. Taking the id out of holdConfigs later releases
            // nothing; the test calls the entry in held itself.
            if (holdConfigs.count(id)) held.push_back(answer);
            else answer();
        };
        b.getQuestions = [this](std::function<void(const std::string&)> done) { done(questions); };
        b.postQuestions = [this](const std::string& json, std::function<void(bool)> done) {
            posts.push_back(json);
            // Grows in step with posts, so postDone[i] answers posts[i].
            postDone.push_back(std::move(done));
        };
        b.orderLocation = [this](const std::string& id, std::function<void(bool)> done) {
            orders.push_back(id);
            // Only the latest order can be answered here, as a second one replaces the callback of
            // the first.
            orderDone = std::move(done);
        };
        UI_TenantLocationSelection::backend = b;
    }
    void TearDown() override {
        // The backend is static and its functions point at this fixture, so it is emptied before
        // the fixture goes.
        UI_TenantLocationSelection::backend = {};
        Tenant::TearDown();
    }

    // A sub-area of the dwelling with its configuration body.
    void Room(const std::string& id, VD::SubAreaType type, const StoredRoom& config, bool savedByTenant = true) {
        VD::SubAreaData sa;
        sa.ID = id;
        sa.Type = type;
        sa.HasTenantSaved = savedByTenant;
        // The first room creates the dwelling and later rooms join it. The same id used twice adds
        // two sub-areas, but only the later body is kept.
        if (locations.empty()) {
            VD::Location l;
            l.ID = "loc-1";
            l.Address.Street = "Kadestraat";
            l.Address.HouseNumber = "14";
            l.SubmitDeadline = "1 maart 2027";
            locations.push_back(l);
        }
        locations[0].SubAreas.push_back(sa);
        configs[id] = ConfigBody(config);
    }

    UI_TenantLocationSelection& Open() {
        auto& object = engine->CreateObject("TenantLocationSelection");
        overview = &object.AddComponent<UI_TenantLocationSelection>();
        Frame();
        return *overview;
    }
    void Close() {
        if (overview) engine->Destroy(overview->Object());
        // Cleared so that a second Close only runs a frame. Locations, bodies and recorded
        // requests stay, which lets a test open the overview again on the same data.
        overview = nullptr;
        Frame();
    }
    // Call only between Open and Close, as overview is dereferenced.
    std::vector<std::string> TileNames() const {
        std::vector<std::string> out;
        for (const auto& t : overview->subAreaItems) out.push_back(t->txtName);
        return out;
    }
    // The ticks of the last upload, question by question ("q1:01" = second answer ticked).
    static std::vector<std::string> Ticks(const std::string& body) {
        std::vector<std::string> out;
        // Kept in a named value because the loop walks references into it; a temporary would be
        // gone before the first question is read.
        const boost::json::value parsed = boost::json::parse(body);
        for (const auto& q : parsed.as_array()) {
            std::string s = std::string(q.at("id").as_string()) + ":";
            for (const auto& a : q.at("answers").as_array()) s += a.at("checked").as_bool() ? "1" : "0";
            out.push_back(s);
        }
        return out;
    }
    int MessagesWith(const std::string& header) const {
        int n = 0;
        // Messages start with their header and a bar. Including the bar in the prefix keeps "Fout"
        // from also counting "Foutmelding|...".
        for (const auto& m : messages)
            if (m.rfind(header + "|", 0) == 0) ++n;
        return n;
    }

    std::vector<VD::Location> locations;
    std::map<std::string, std::string> configs;
    std::set<std::string> holdConfigs;
    std::vector<std::function<void()>> held;
    std::vector<std::string> configRequests;
    int locationRequests = 0;
    std::string questions = "[]";
    std::vector<std::string> posts;
    std::vector<std::function<void(bool)>> postDone;
    std::vector<std::string> orders;
    std::function<void(bool)> orderDone;
    UI_TenantLocationSelection* overview = nullptr;
};

}  // namespace TenantTest
