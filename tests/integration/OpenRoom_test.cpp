// tralvo --headless --login-resident ... --open-room TYPE --screenshot FILE against the demo
// backend: the room is built and pictured from inside, a room the dwelling lacks fails clearly;
// and the run's choice of room and viewpoint.
#include <gtest/gtest.h>

#include <filesystem>

#include "IntegrationSupport.h"
#include "Pictures.h"
#include "app/AppRun.h"
#include "geometry/GeometryHelper.h"
#include "loaders/ImageConverter.h"
#include "platform/Storage.h"
#include "shell/LoginRun.h"
#include "shell/OpenRoomRun.h"

namespace {

using RunResult = AppRun::Result;

// The app's own leak check stays off in this child: on a loaded machine LeakSanitizer's
// stop-the-world tracer can crash among the software renderer's threads after the run has
// ended well, which would fail the run for nothing. Leaks are checked by the unit tests.
RunResult RunApp(const std::string& args) { return AppRun::Run(args, "ASAN_OPTIONS=detect_leaks=0 TRALVO_PIN=2468"); }

class OpenRoomTest : public IntegrationTest::SessionFixture {
protected:
    std::string Args(const std::string& room, const std::string& png) const {
        return "--headless --size 320x180 --seconds 60 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
               " --data-dir " + (dir_ / "app-data").string() + " --login-resident 1011AB 12 --open-room " + room +
               " --screenshot " + png;
    }
};

TEST_F(OpenRoomTest, BuildsTheRoomAndPicturesItFromInside) {
    const std::string png = (dir_ / "badkamer.png").string();
    RunResult run = RunApp(Args("badkamer", png));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("open-room: Badkamer (loc-12-bathroom) built and pictured"), std::string::npos)
        << run.output;
    auto picture = Pictures::Read(png);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->GetWidth(), 320);
    // Seen from inside, walls, floor and ceiling fill the view: the empty background (the
    // camera's clear colour) shows at most in a few stray pixels (seen from outside it would
    // fill much of the picture). The tiles' grout draws lines: many pixels
    // differ clearly from their neighbour, which an untextured room's few edges do not give.
    const int w = picture->GetWidth(), h = picture->GetHeight();
    auto sum = [&](int x, int y) {
        const auto c = picture->GetPixel(x, y);
        return c.r + c.g + c.b;
    };
    int background = 0, lines = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = picture->GetPixel(x, y);
            if (std::abs(c.r - 219) <= 2 && std::abs(c.g - 224) <= 2 && std::abs(c.b - 230) <= 2) ++background;
            if (x + 1 < w && std::abs(sum(x, y) - sum(x + 1, y)) > 30) ++lines;
            if (y + 1 < h && std::abs(sum(x, y) - sum(x, y + 1)) > 30) ++lines;
        }
    EXPECT_LT(background, w * h / 200);
    EXPECT_GT(lines, w * h / 50) << "tiles and grout";
}

TEST_F(OpenRoomTest, ARoomTheDwellingLacksFailsWithAClearLine) {
    RunResult run = RunApp(Args("zolder", (dir_ / "none.png").string()));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("tralvo: --open-room zolder: the dwelling has no such room; it has: Badkamer "
                              "(loc-12-bathroom), Keuken (loc-12-kitchen), Toilet (loc-12-toilet)"),
              std::string::npos)
        << run.output;
}

TEST(OpenRoomFlags, NeedTheResidentLoginAndARoom) {
    std::string error;
    {
        std::vector<std::string> args{"--headless", "--open-room", "keuken", "--login-resident", "1011AB", "12", "1"};
        Velto::LoginFlags flags;
        ASSERT_TRUE(Velto::TakeLoginFlags(args, flags, error, nullptr)) << error;
        EXPECT_EQ(flags.openRoom, "keuken");
        EXPECT_EQ(args, std::vector<std::string>{"--headless"});
    }
    {
        std::vector<std::string> args{"--open-room", "keuken"};
        Velto::LoginFlags flags;
        EXPECT_FALSE(Velto::TakeLoginFlags(args, flags, error, nullptr));
        EXPECT_NE(error.find("needs --login-resident"), std::string::npos) << error;
    }
    {
        std::vector<std::string> args{"--login-resident", "1011AB", "12", "1", "--open-room"};
        Velto::LoginFlags flags;
        EXPECT_FALSE(Velto::TakeLoginFlags(args, flags, error, nullptr));
    }
}

TEST(OpenRoomChoice, TypeInDutchOrEnglishOrAnId) {
    std::vector<Velto::Data::SubAreaData> rooms(3);
    rooms[0].ID = "a", rooms[0].Type = Velto::Data::SubAreaType::Kitchen;
    rooms[1].ID = "b", rooms[1].Type = Velto::Data::SubAreaType::Bathroom;
    rooms[2].ID = "c", rooms[2].Type = Velto::Data::SubAreaType::Bathroom;
    EXPECT_EQ(Velto::OpenRoomRun::FindRoom(rooms, "badkamer"), &rooms[1]) << "the first of its type";
    EXPECT_EQ(Velto::OpenRoomRun::FindRoom(rooms, "Keuken"), &rooms[0]);
    EXPECT_EQ(Velto::OpenRoomRun::FindRoom(rooms, "bathroom"), &rooms[1]);
    EXPECT_EQ(Velto::OpenRoomRun::FindRoom(rooms, "c"), &rooms[2]);
    EXPECT_EQ(Velto::OpenRoomRun::FindRoom(rooms, "toilet"), nullptr);
}

TEST(OpenRoomView, StandsInsideTheOutlineLookingAcrossIt) {
    // The seeded L-shaped bathroom.
    const std::vector<Platform::Vector2> outline{{0, 0}, {2800, 0}, {2800, 2400}, {1600, 2400}, {1600, 1500}, {0, 1500}};
    auto view = Velto::OpenRoomRun::ViewFromCorner(outline, 2600);
    ASSERT_TRUE(view);
    const Platform::Vector2 stand(view->position.x * 1000, view->position.z * 1000);
    EXPECT_TRUE(GeometryHelper::IsInsideArea(outline, stand));
    EXPECT_FLOAT_EQ(view->position.y, 1.6f);
    EXPECT_GT(glm::length(view->target - view->position), 1.0f);
    EXPECT_FALSE(Velto::OpenRoomRun::ViewFromCorner(std::vector<Platform::Vector2>{{0, 0}, {1, 1}}, 2600));
}

}  // namespace
