// The dwelling overview driven as a resident would, against the demo backend: the scripted run of
// assets/scripts/resident-overview.script (three tiles with prices, two answers, the kitchen's
// second design chosen from the previews, a floor finish, back, the order through the
// disclaimer; then a dwelling ordered before, read-only) passes its own checks, leaves its
// pictures, and the backend holds what the resident did.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <map>
#include <vector>

#include "IntegrationSupport.h"
#include "Pictures.h"
#include "app/AppRun.h"
#include "loaders/ImageConverter.h"
#include "platform/Storage.h"

namespace {

namespace json = boost::json;

class ResidentOverviewTest : public IntegrationTest::SessionFixture {
protected:
    json::value Read(const std::string& path, const std::string& token) {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get(path, httplib::Headers{{"authorization", token}});
        if (!r || r->status != 200) return nullptr;
        std::error_code ec;
        json::value v = json::parse(r->body, ec);
        return ec ? json::value(nullptr) : v;
    }
    std::string Token() {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Post("/loginResident",
                             R"({"zipCode":"1011AB","houseNumber":"14","houseNumberAddition":"A","password":"1357"})",
                             "application/json");
        if (!r || r->status != 200) return {};
        return std::string(json::parse(r->body).at("id").as_string());
    }
};

TEST_F(ResidentOverviewTest, TheResidentAnswersChoosesADesignOrdersAndTheBackendHoldsIt) {
    const std::filesystem::path shots = dir_ / "shots";
    std::filesystem::create_directories(shots);
    const std::string script = std::string(TRALVO_ASSETS_DIR) + "/scripts/resident-overview.script";
    // The child's leak check stays off, as for the other runs of the app (see OpenRoom_test).
    AppRun::Result run = AppRun::Run("--headless --pictures-only --size 360x640 --seconds 200 --endpoint http://127.0.0.1:" +
                                         std::to_string(server_.Port()) + " --data-dir " + (dir_ / "app-data").string() +
                                         " --script " + script,
                                     "cd " + shots.string() + " && ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"overview: answers sent", "overview: ordered", "overview: read-only seen"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line;
    for (const char* name : {"overview-start.png", "design-preview-first.png", "design-preview-second.png",
                             "floor-finish.png", "overview-ready.png", "disclaimer.png", "overview-ordered.png",
                             "overview-read-only.png"}) {
        auto picture = Pictures::Read(shots / name);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->GetWidth(), 360) << name;
    }

    // What the backend holds now.
    const std::string token = Token();
    ASSERT_FALSE(token.empty());
    std::map<std::string, std::vector<bool>> ticks;
    const json::value questions = Read("/questions", token);
    ASSERT_TRUE(questions.is_array());
    for (const auto& q : questions.as_array()) {
        auto& t = ticks[std::string(q.at("id").as_string())];
        for (const auto& a : q.at("answers").as_array()) t.push_back(a.at("checked").as_bool());
    }
    EXPECT_EQ(ticks["loc-14a-bathroom-floor-heating"], (std::vector<bool>{false, true, false}));
    EXPECT_EQ(ticks["loc-14a-bathroom-socket"], (std::vector<bool>{false, true}));
    const json::value kitchen = Read("/configuration/loc-14a-kitchen", token);
    ASSERT_TRUE(kitchen.is_object());
    EXPECT_EQ(kitchen.at("selectedDesignId").as_string(), "loc-14a-kitchen-luxe");
    EXPECT_TRUE(kitchen.at("choicesSubmitted").as_bool()) << "the dwelling was ordered";
}

}  // namespace
