// The resident's room driven as a resident would, against the demo backend: the scripted run of
// assets/scripts/resident-room.script (a dot, a paid colour and tap, a replacement, its undoing
// and the order preview with its total) passes its own checks and leaves its pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "IntegrationSupport.h"
#include "Pictures.h"
#include "app/AppRun.h"
#include "loaders/ImageConverter.h"
#include "platform/Storage.h"

namespace {

class ResidentRoomTest : public IntegrationTest::SessionFixture {};

TEST_F(ResidentRoomTest, TheScriptedRunChoosesSwapsUndoesAndShowsTheTotal) {
    const std::filesystem::path shots = dir_ / "shots";
    std::filesystem::create_directories(shots);
    const std::string script = std::string(TRALVO_ASSETS_DIR) + "/scripts/resident-room.script";
    // The child's leak check stays off, as for the other runs of the app (see OpenRoom_test).
    AppRun::Result run = AppRun::Run(
        "--headless --pictures-only --size 360x640 --seconds 120 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
            " --data-dir " + (dir_ / "app-data").string() +
            " --login-resident 1011AB 14 A --open-room badkamer --script " + script,
        "cd " + shots.string() + " && ASAN_OPTIONS=detect_leaks=0 TRALVO_PIN=1357");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : {"resident-room-dots.png", "resident-room-panel.png", "resident-room-replaced.png",
                             "resident-room-undone.png", "resident-room-preview.png"}) {
        auto picture = Pictures::Read(shots / name);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->GetWidth(), 360) << name;
    }
}

}  // namespace
