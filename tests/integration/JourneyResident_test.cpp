// The resident's journey (assets/scripts/journey-resident.script) run by the built app against a
// freshly seeded demo backend, as the run command runs it; afterwards the backend holds what
// the resident did on screen: the saved choice, the room's five pictures and the answer. A
// second run against the same backend (no privacy statement then) reaches the end too.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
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
};

TEST_F(ResidentJourneyTest, FromTheLoginFormToTheSavedBathroomAndAnAnsweredQuestion) {
    const fs::path pictures = dir_ / "journey";
    fs::create_directories(pictures);
    // The app's own leak check stays off in this child (see OpenRoom_test.cpp): the software
    // renderer's threads can trip LeakSanitizer's tracer after a run that ended well.
    const AppRun::Result run = AppRun::Run(
        "--headless --size 640x360 --seconds 240 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
            " --data-dir " + (dir_ / "app-data").string() + " --script " + std::string(TRALVO_ASSETS_DIR) +
            "/scripts/journey-resident.script",
        "cd " + pictures.string() + " && ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int step = 1; step <= 13; ++step)
        EXPECT_NE(run.output.find("[script] Stap " + std::to_string(step) + ":"), std::string::npos)
            << "step " << step << " missing:\n" << run.output;
    int pictureCount = 0;
    for (const auto& e : fs::directory_iterator(pictures))
        if (e.path().extension() == ".png" && fs::file_size(e.path()) > 1000) ++pictureCount;
    EXPECT_EQ(pictureCount, 12) << "a picture per step";
    // The run's closing line comes last and says how it ended.
    const size_t summary = run.output.rfind("Ran ");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(run.output.find("ended in state TenantLocationSelection", summary), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n', run.output.find('\n', summary) + 1), std::string::npos)
        << "nothing after the closing line:\n" << run.output.substr(summary);

    const std::string token = ResidentToken();
    ASSERT_FALSE(token.empty());
    // The colour chosen again after the undo is the saved one.
    const std::string configuration = Get("/configuration/loc-12-bathroom", token);
    ASSERT_FALSE(configuration.empty());
    EXPECT_NE(configuration.find("Mat wit"), std::string::npos) << configuration;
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

    // A second time against the same backend: no privacy statement now, the saved choice comes
    // back, and the journey still reaches its end.
    const AppRun::Result again = AppRun::Run(
        "--headless --size 640x360 --seconds 240 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
            " --data-dir " + (dir_ / "app-data").string() + " --script " + std::string(TRALVO_ASSETS_DIR) +
            "/scripts/journey-resident.script",
        "cd " + pictures.string() + " && ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("[script] Stap 13:"), std::string::npos) << again.output;
}

}  // namespace
