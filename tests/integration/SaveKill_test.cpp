// A resident's save while the demo backend goes down: the backend is stopped once the room's
// pictures of the save have reached it (the configuration is still on its way) and started again
// on the same port and database. The app tells the resident, keeps the choice (on screen and in a
// kept copy), and the next save goes through; the backend then holds exactly one new version.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "IntegrationSupport.h"
#include "app/AppRun.h"

namespace {

namespace bj = boost::json;

class SaveKillTest : public IntegrationTest::SessionFixture {
protected:
    static constexpr const char* kBathroom = "loc-12-bathroom";

    std::optional<bj::object> Configuration(const std::string& token) const { return StoredConfiguration(kBathroom, token); }
    std::string Picture(const std::string& token) const {
        httplib::Client client("127.0.0.1", server_.Port());
        client.set_connection_timeout(1);
        auto r = client.Get(std::string("/locations/") + kBathroom + "/3DImages/front", {{"authorization", token}});
        return r && r->status == 200 ? r->body : std::string();
    }
    static std::string TrayColour(const bj::object& configuration) {
        return IntegrationTest::ChosenVariation(configuration, "shower-tray", "vg-sanitair-kleur");
    }
};

TEST_F(SaveKillTest, TheResidentIsToldKeepsTheChoiceAndTheNextSaveGoesThrough) {
    const std::string token = ResidentToken();
    ASSERT_FALSE(token.empty());
    auto before = Configuration(token);
    ASSERT_TRUE(before);
    ASSERT_EQ(TrayColour(*before), "Glans wit");
    const int64_t versionBefore = before->at("version").as_int64();
    const std::string pictureBefore = Picture(token);


    const std::filesystem::path work = dir_ / "run";
    std::filesystem::create_directories(work);
    const std::filesystem::path appData = dir_ / "app-data";
    AppRun::Result run;
    std::atomic<bool> appDone{false};
    std::thread app([&] {
        run = AppRun::Run("--headless --pictures-only --real-clock --size 640x360 --seconds 120 --endpoint http://127.0.0.1:" +
                              std::to_string(endpointPort_) + " --data-dir " + appData.string() +
                              " --login-resident 1011AB 12 --open-room badkamer --script " + TRALVO_ASSETS_DIR +
                              "/scripts/save-kill.script",
                          "cd " + work.string() + " && ASAN_OPTIONS=detect_leaks=0 TRALVO_PIN=2468");
        appDone = true;
    });
    // The save has begun once its first picture is there; the other pictures and the
    // configuration are still to come when the backend stops.
    bool stopped = false;
    int backendPort = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end && !appDone) {
        const std::string now = Picture(token);
        if (!now.empty() && now != pictureBefore) {
            backendPort = server_.Port();
            server_.Stop();
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stopped) << "the save's pictures never reached the backend";
    if (stopped) {
        // Back on the same port and database a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        options_.port = backendPort;
        std::string error;
        EXPECT_TRUE(server_.Start(options_, &error)) << error;
    }
    app.join();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the backend did not confirm the save; the changes stay"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("save-kill: saved after the backend came back"), std::string::npos) << run.output;
    for (const char* picture : {"save-kill-told.png", "save-kill-saved.png"})
        EXPECT_TRUE(std::filesystem::exists(work / picture)) << picture;

    // One new version with the choice: the failed save left nothing of its configuration, and
    // the confirmed one removed the kept copy.
    auto after = Configuration(token);
    ASSERT_TRUE(after);
    EXPECT_EQ(TrayColour(*after), "Mat wit");
    EXPECT_EQ(after->at("version").as_int64(), versionBefore + 1);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(appData / "KeptSaves", ec) || ec) << "a kept copy is left after the save";
}

}  // namespace
