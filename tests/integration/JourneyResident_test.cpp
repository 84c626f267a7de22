// The resident's journey (assets/scripts/journey-resident.script) run by the built app against a
// freshly seeded demo backend, as the run command runs it, then the order of a nearly finished
// dwelling (journey-resident-order.script); afterwards the backend holds what the resident did
// on screen: the saved choices, the room's five pictures, the answers and the order, and the
// amounts the screens showed (the € button, the order preview's total, the disclaimer's invoice)
// are what the stored choices and answers add up to. A second run of the first journey against
// the same backend (no privacy statement then) reaches the end too.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "IntegrationSupport.h"
#include "app/AppRun.h"

namespace {

namespace fs = std::filesystem;

class ResidentJourneyTest : public IntegrationTest::SessionFixture {
protected:
    // GET with the first dwelling's resident token; the body, empty unless 200.
    std::string Get(const std::string& path, const std::string& token) const {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get(path, {{"authorization", token}});
        return r && r->status == 200 ? r->body : std::string();
    }
    // The token of the seeded dwelling with this house number addition ("" for the first one).
    std::string TokenOf(const std::string& addition) const {
        for (const auto& d : options_.seed.dwellings) {
            if (d.houseNumberAddition != addition) continue;
            httplib::Client client("127.0.0.1", server_.Port());
            const std::string body = boost::json::serialize(boost::json::object{
                {"zipCode", d.zipCode}, {"houseNumber", d.houseNumber}, {"houseNumberAddition", d.houseNumberAddition},
                {"password", d.pin}});
            auto r = client.Post("/loginResident", body, "application/json");
            if (!r || r->status != 200) return {};
            return std::string(boost::json::parse(r->body).at("id").as_string());
        }
        return {};
    }
    static long long ToCents(const boost::json::value& v) {
        if (v.is_string()) return std::llround(std::stod(std::string(v.as_string())) * 100.0);
        return std::llround(v.to_number<double>() * 100.0);
    }
    // What a stored configuration costs, read from the backend's own record: the chosen design's
    // price, each chosen product's extra price, and each variation group once per design at the
    // price its limitations give the chosen variation.
    static long long ConfigurationCents(const boost::json::value& config) {
        const auto& c = config.as_object();
        if (!c.contains("selectedDesignId") || !c.at("selectedDesignId").is_string()) return 0;
        for (const auto& dv : c.at("designs").as_array()) {
            const auto& d = dv.as_object();
            if (d.at("id") != c.at("selectedDesignId")) continue;
            long long cents = ToCents(d.at("price"));
            std::set<std::string> groups;
            for (const auto& e : d.at("productList").as_array()) {
                const auto& selected = e.at("selected").as_object();
                if (selected.contains("extraPrice")) cents += ToCents(selected.at("extraPrice"));
                if (!selected.contains("variations")) continue;
                for (const auto& v : selected.at("variations").as_array()) {
                    const std::string group(v.at("variationGroupName").as_string());
                    if (!groups.insert(group).second) continue;
                    bool priced = false;
                    for (const auto& l : d.at("limitations").as_array()) {
                        if (priced || l.at("id").as_string() != group) continue;
                        for (const auto& item : l.at("items").as_array())
                            if (!priced && item.at("name") == v.at("variationName") && item.as_object().contains("price")) {
                                cents += ToCents(item.at("price"));
                                priced = true;
                            }
                    }
                }
            }
            return cents;
        }
        return 0;
    }
    // The prices of the ticked answers.
    static long long AnswersCents(const boost::json::value& questions) {
        long long cents = 0;
        for (const auto& q : questions.as_array())
            for (const auto& a : q.at("answers").as_array())
                if (a.at("checked").as_bool()) cents += ToCents(a.at("price"));
        return cents;
    }
    AppRun::Result Journey(const fs::path& pictures, const std::string& script) const {
        // The app's own leak check stays off in this child (see OpenRoom_test.cpp): the software
        // renderer's threads can trip LeakSanitizer's tracer after a run that ended well.
        return AppRun::Run("--headless --pictures-only --size 640x360 --seconds 240 --endpoint http://127.0.0.1:" +
                               std::to_string(server_.Port()) + " --data-dir " + (dir_ / "app-data").string() +
                               " --script " + std::string(TRALVO_ASSETS_DIR) + "/scripts/" + script,
                           "cd " + pictures.string() + " && ASAN_OPTIONS=detect_leaks=0");
    }
};

TEST_F(ResidentJourneyTest, FromTheLoginFormToTheSavedBathroomAnAnsweredQuestionAndAnOrderWhoseAmountsAgree) {
    const fs::path pictures = dir_ / "journey";
    fs::create_directories(pictures);
    const AppRun::Result run = Journey(pictures, "journey-resident.script");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int step = 1; step <= 16; ++step)
        EXPECT_NE(run.output.find("[script] Stap " + std::to_string(step) + ":"), std::string::npos)
            << "step " << step << " missing:\n" << run.output;
    int pictureCount = 0;
    for (const auto& e : fs::directory_iterator(pictures))
        if (e.path().extension() == ".png" && fs::file_size(e.path()) > 1000) ++pictureCount;
    EXPECT_EQ(pictureCount, 15) << "a picture per step";
    // The run's closing line comes last and says how it ended.
    const size_t summary = run.output.rfind("Ran ");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(run.output.find("ended in state TenantLocationSelection", summary), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n', run.output.find('\n', summary) + 1), std::string::npos)
        << "nothing after the closing line:\n" << run.output.substr(summary);

    const std::string token = TokenOf("");
    ASSERT_FALSE(token.empty());
    // The colour chosen again after the undo and the sub-product are saved; the replacement was
    // undone, so the 60 cm cabinet stands.
    const std::string configuration = Get("/configuration/loc-12-bathroom", token);
    ASSERT_FALSE(configuration.empty());
    EXPECT_NE(configuration.find("Mat wit"), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("Wastafelkraan Design"), std::string::npos) << configuration;
    // The amounts the screens showed (the € button and the order preview's "TOTAAL: €140,00",
    // then €790,00 with the answer; checked by the script on screen) are what the backend holds.
    const long long bathroom = ConfigurationCents(boost::json::parse(configuration));
    EXPECT_EQ(bathroom, 14000) << configuration;
    // Five pictures of the room, one per side, as JPEG.
    for (const char* side : {"front", "back", "right", "left", "top"}) {
        const std::string jpeg = Get(std::string("/locations/loc-12-bathroom/3DImages/") + side, token);
        ASSERT_GT(jpeg.size(), 2u) << side;
        EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF) << side;
        EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8) << side;
    }
    // The answer ticked on the overview, and no other answer of that question.
    const boost::json::value questions = boost::json::parse(Get("/questions", token));
    int ticked = 0;
    bool found = false;
    for (const auto& q : questions.as_array())
        for (const auto& a : q.at("answers").as_array()) {
            if (!a.at("checked").as_bool()) continue;
            ++ticked;
            found = found || a.at("answer").as_string() == "Ja, elektrische vloerverwarming";
        }
    EXPECT_TRUE(found) << boost::json::serialize(questions);
    EXPECT_EQ(ticked, 1) << boost::json::serialize(questions);
    EXPECT_EQ(bathroom + AnswersCents(questions), 79000);

    // The order, as the resident of the nearly finished dwelling: the € button showed €3.895,00
    // and the disclaimer "factuur van €3.895,00" (both checked on screen by the script); the
    // backend has every room ordered, and its stored choices and answers add up to that amount.
    const AppRun::Result order = Journey(pictures, "journey-resident-order.script");
    ASSERT_EQ(order.exitCode, 0) << order.output;
    for (int step = 17; step <= 24; ++step)
        EXPECT_NE(order.output.find("[script] Stap " + std::to_string(step) + ":"), std::string::npos)
            << "step " << step << " missing:\n" << order.output;
    const std::string orderToken = TokenOf("A");
    ASSERT_FALSE(orderToken.empty());
    boost::json::value locations = boost::json::parse(Get("/locations", orderToken));
    if (locations.is_array()) locations = locations.as_array().at(0);
    long long dwelling = 0;
    int rooms = 0;
    for (const auto& sa : locations.at("subAreas").as_array()) {
        const std::string id(sa.at("id").as_string());
        EXPECT_EQ(sa.at("status").as_string(), "Ordered") << id;
        EXPECT_FALSE(sa.at("editable").as_bool()) << id;
        const std::string body = Get("/configuration/" + id, orderToken);
        ASSERT_FALSE(body.empty()) << id;
        dwelling += ConfigurationCents(boost::json::parse(body));
        ++rooms;
    }
    EXPECT_EQ(rooms, 3);
    dwelling += AnswersCents(boost::json::parse(Get("/questions", orderToken)));
    EXPECT_EQ(dwelling, 389500);

    // A second time against the same backend: no privacy statement now, the saved choices come
    // back, and the journey still reaches its end.
    const AppRun::Result again = Journey(pictures, "journey-resident.script");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("[script] Stap 16:"), std::string::npos) << again.output;

    // The order's journey again, after the order: the app says the choices were sent, the rooms
    // can only be looked at, and the backend keeps exactly what was ordered.
    const AppRun::Result orderAgain = Journey(pictures, "journey-resident-order.script");
    ASSERT_EQ(orderAgain.exitCode, 0) << orderAgain.output;
    EXPECT_NE(orderAgain.output.find("\"Keuzes zijn al verzonden\" is on screen"), std::string::npos)
        << orderAgain.output;
    EXPECT_EQ(orderAgain.output.find("[script] Stap 18:"), std::string::npos) << "nothing is answered again";
    EXPECT_NE(orderAgain.output.find("[script] Stap 24:"), std::string::npos) << orderAgain.output;
    long long stillOrdered = AnswersCents(boost::json::parse(Get("/questions", orderToken)));
    boost::json::value after = boost::json::parse(Get("/locations", orderToken));
    if (after.is_array()) after = after.as_array().at(0);
    for (const auto& sa : after.at("subAreas").as_array()) {
        const std::string id(sa.at("id").as_string());
        EXPECT_EQ(sa.at("status").as_string(), "Ordered") << id;
        stillOrdered += ConfigurationCents(boost::json::parse(Get("/configuration/" + id, orderToken)));
    }
    EXPECT_EQ(stillOrdered, 389500);
}

}  // namespace
