// The planner's journey against the demo backend, as two runs of the built app: the planner
// prepares the kitchen of dwelling 1011AB 12 (two wall cabinets from the filter, each dragged onto
// a wall by a finger through the gesture recogniser; a colour at 95 euros and a replacement at
// 12,50) and saves; then the resident of that dwelling finds both cabinets where the planner hung
// them, opens the kitchen and is offered exactly those choices at those prices.
#include <gtest/gtest.h>

#include <filesystem>

#include "IntegrationSupport.h"
#include "app/AppRun.h"

namespace {

// The app's own leak check stays off in the child runs (see OpenRoom_test.cpp); the runs'
// pictures go into the test's own folder.
AppRun::Result RunApp(const std::filesystem::path& dir, const std::string& args, const std::string& env = {}) {
    return AppRun::Run(args, "cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 " + env);
}

class PlannerKitchenTest : public IntegrationTest::SessionFixture {
protected:
    std::string Common(const std::string& dataDir) const {
        return "--headless --pictures-only --size 1280x800 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
               " --data-dir " + (dir_ / dataDir).string();
    }
};

TEST_F(PlannerKitchenTest, WhatThePlannerOffersIsWhatTheResidentIsOffered) {
    const std::string assets = TRALVO_ASSETS_DIR;
    AppRun::Result planner =
        RunApp(dir_, Common("planner-data") + " --script " + assets + "/scripts/planner-kitchen.script");
    ASSERT_EQ(planner.exitCode, 0) << planner.output;
    EXPECT_NE(planner.output.find("planner-kitchen: saved"), std::string::npos) << planner.output;
    for (const char* picture : {"planner-filter.png", "planner-two-placed.png", "planner-product-menu.png",
                                "planner-variation-menu.png"})
        EXPECT_TRUE(std::filesystem::exists(dir_ / picture)) << picture;

    AppRun::Result resident = RunApp(dir_, Common("resident-data") + " --login-resident 1011AB 12 --open-room keuken --script " +
                                         assets + "/scripts/resident-kitchen-offer.script",
                                     "TRALVO_PIN=2468");
    ASSERT_EQ(resident.exitCode, 0) << resident.output;
    EXPECT_NE(resident.output.find("resident-kitchen-offer: colour at \xE2\x82\xAC" "95,00 and replacement at \xE2\x82\xAC"
                                   "12,50 offered"),
              std::string::npos)
        << resident.output;
}

}  // namespace
