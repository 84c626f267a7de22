// The product editor against the demo backend: the built app, headless, logs in as a planner
// with --product-editor and plays assets/scripts/product-editor.script (move the connection
// point "top" 10 cm along x on the gizmo, add a tap anchor on the rim, put it in the profile
// "Standaard", save, reopen). Then the backend is asked for the product: the edits are there.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "../devserver/DevServerSeed.h"
#include "DevServer.h"
#include "app/AppRun.h"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

class EditorRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tralvo-editor-run-" + std::to_string(getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
        const std::string seeded = DevserverTest::TemplateDatabase();
        ASSERT_FALSE(seeded.empty());
        fs::copy_file(seeded, dir_ / "devserver.sqlite");
        options_ = DevserverTest::TestOptions();
        options_.dbPath = (dir_ / "devserver.sqlite").string();
        std::string error;
        ASSERT_TRUE(server_.Start(options_, &error)) << error;
    }
    void TearDown() override {
        server_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    json::object StoredProduct(const std::string& id) {
        httplib::Client client("127.0.0.1", server_.Port());
        auto login = client.Post("/login",
                                 json::serialize(json::object{{"email", options_.seed.plannerEmail},
                                                              {"password", options_.seed.plannerPassword}}),
                                 "application/json");
        EXPECT_TRUE(login && login->status == 200);
        if (!login) return {};
        const std::string token(json::parse(login->body).at("id").as_string());
        auto r = client.Get("/product/" + id + "?unpublishAllowed=true", {{"authorization", token}});
        EXPECT_TRUE(r && r->status == 200);
        if (!r) return {};
        return json::parse(r->body).at("result").as_object();
    }
    fs::path dir_;
    Devserver::DevServerOptions options_;
    Devserver::DevServer server_;
};

const json::object* FindById(const json::array& list, const std::string& id) {
    for (const auto& v : list)
        if (v.is_object() && v.as_object().contains("id") && v.at("id").as_string() == id) return &v.as_object();
    return nullptr;
}

TEST_F(EditorRunTest, AnEditedTestProductIsStoredAndComesBackEdited) {
    const json::object before = StoredProduct("test-washbasin-round");
    const std::string script = std::string(TRALVO_ASSETS_DIR) + "/scripts/product-editor.script";
    AppRun::Result run = AppRun::Run("--headless --pictures-only --size 960x540 --product-editor --seconds 120 --endpoint http://127.0.0.1:" +
                                         std::to_string(server_.Port()) + " --data-dir " + (dir_ / "app").string() +
                                         " --script " + script,
                                     "cd " + dir_.string() + " && ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Script " + script + " finished"), std::string::npos) << run.output;

    const json::object after = StoredProduct("test-washbasin-round");
    // The connection point "top" moved 10 cm along x, nothing else of it changed.
    const json::object* topBefore = FindById(before.at("connections").as_array(), "test-washbasin-round-top");
    const json::object* top = FindById(after.at("connections").as_array(), "test-washbasin-round-top");
    ASSERT_TRUE(topBefore && top);
    const auto& was = topBefore->at("connectionPoint").at("position");
    const auto& now = top->at("connectionPoint").at("position");
    EXPECT_NEAR(now.at("X").to_number<double>(), was.at("X").to_number<double>() + 0.1, 0.002);
    EXPECT_DOUBLE_EQ(now.at("Y").to_number<double>(), was.at("Y").to_number<double>());
    EXPECT_DOUBLE_EQ(now.at("Z").to_number<double>(), was.at("Z").to_number<double>());
    const json::object* floor = FindById(after.at("connections").as_array(), "test-washbasin-round-floor");
    ASSERT_TRUE(floor);
    EXPECT_EQ(json::serialize(floor->at("connectionPoint").at("position")),
              json::serialize(FindById(before.at("connections").as_array(), "test-washbasin-round-floor")->at("connectionPoint").at("position")));

    // The tap group has the two seeded anchors and the new one on the rim.
    const json::object* taps = FindById(after.at("variationGroups").as_array(), "vg-wastafelkraan");
    ASSERT_TRUE(taps);
    const auto& locations = taps->at("locations").as_array();
    ASSERT_EQ(locations.size(), 3u) << json::serialize(*taps);
    const auto& added = locations[2].at("position");
    EXPECT_NEAR(added.at("X").to_number<double>(), -0.152, 0.01);
    EXPECT_NEAR(added.at("Z").to_number<double>(), 0.152, 0.01);
    EXPECT_NEAR(added.at("Y").to_number<double>(), 0.15, 0.01);
    // ... and the profile "Standaard" now holds it beside its first location.
    const auto& options = taps->at("profile").at("profileOptions").as_array();
    const json::object* standard = nullptr;
    for (const auto& o : options)
        if (o.at("name").as_string() == "Standaard") standard = &o.as_object();
    ASSERT_TRUE(standard);
    const auto& ids = standard->at("connectionPointLocationIds").as_array();
    ASSERT_EQ(ids.size(), 2u) << json::serialize(*standard);
    EXPECT_EQ(json::serialize(ids[1].at("position")), json::serialize(added));
    // The material settings and the box were written too.
    EXPECT_TRUE(after.contains("materialProperties"));
    EXPECT_TRUE(after.at("boxSize").as_object().contains("X"));
    EXPECT_TRUE(fs::exists(dir_ / "product-editor-gizmo.png"));
}

}  // namespace
