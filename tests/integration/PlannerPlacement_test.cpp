// The shipped planner-placement script against the demo backend: a planner logs in through the
// form, opens the reference kitchen, drags a wall cabinet along the wall until it snaps to its
// neighbour, drops it onto another (sent back), resizes the countertop and types a size that
// cannot be one. The script checks each pose itself; here the run must end well and leave its
// pictures, and the red and green outlines must show in the pictures taken while dragging.
#include <gtest/gtest.h>

#include <filesystem>

#include "IntegrationSupport.h"
#include "Pictures.h"
#include "app/AppRun.h"
#include "loaders/ImageConverter.h"
#include "platform/Storage.h"

namespace {

// Pixels of the outline colour (kHighlightColors: red 0.90/0.20/0.18, green 0.25/0.80/0.30),
// lit or not: one channel well above the other two.
int CountHue(const Platform::Texture& t, bool red) {
    int n = 0;
    for (int y = 0; y < t.GetHeight(); ++y)
        for (int x = 0; x < t.GetWidth(); ++x) {
            const auto c = t.GetPixel(x, y);
            const int r = c.r, g = c.g, b = c.b;
            if (red ? (r > 150 && g < 90 && b < 90) : (g > 150 && r < 110 && b < 120)) ++n;
        }
    return n;
}

using PlannerPlacementScriptTest = IntegrationTest::SessionFixture;

TEST_F(PlannerPlacementScriptTest, ACabinetSnapsIsSentBackFromAnOverlapAndTheCountertopTakesATypedWidth) {
    const std::filesystem::path work = dir_ / "run";
    std::filesystem::create_directories(work);
    // The app's own leak check stays off in this child (see OpenRoom_test.cpp).
    const AppRun::Result run = AppRun::Run(
        "--headless --pictures-only --size 640x360 --seconds 150 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
            " --data-dir " + (dir_ / "app-data").string() + " --script " + TRALVO_ASSETS_DIR +
            "/scripts/planner-placement.script",
        "cd " + work.string() + " && ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("planner-placement.script finished"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[product-size-x] "), std::string::npos);
    EXPECT_NE(run.output.find("\"-5\" refused"), std::string::npos) << run.output;

    for (const char* name : {"placement-1-kitchen.png", "placement-3-snapped.png", "placement-5-sent-back.png",
                             "placement-6-countertop-2400.png", "placement-7-refused-size.png"})
        EXPECT_TRUE(Pictures::Read(work / name)) << name;
    auto green = Pictures::Read(work / "placement-2-dragged-green.png");
    auto red = Pictures::Read(work / "placement-4-overlap-red.png");
    ASSERT_TRUE(green && red);
    EXPECT_GT(CountHue(*green, false), CountHue(*red, false)) << "the valid pose shows the green outline";
    EXPECT_GT(CountHue(*red, true), CountHue(*green, true)) << "the overlap shows the red outline";
}

}  // namespace
