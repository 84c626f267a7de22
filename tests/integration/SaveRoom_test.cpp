// The shipped save-room script against the demo backend: a resident's bathroom is built, one
// choice changed and the room saved through the main menu. The backend must then hold one new
// version with the changed choice and the five sides of the room as JPEG pictures of the room.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <optional>

#include "IntegrationSupport.h"
#include "Pictures.h"
#include "app/AppRun.h"
#include "loaders/ImageConverter.h"

namespace {

namespace bj = boost::json;

class SaveRoomScriptTest : public IntegrationTest::SessionFixture {
protected:
    static constexpr const char* kBathroom = "loc-12-bathroom";

    std::optional<bj::object> Configuration(const std::string& token) const { return StoredConfiguration(kBathroom, token); }
    // The colour of the shower tray's sanitary ware in the selected design.
    static std::string TrayColour(const bj::object& configuration) {
        return IntegrationTest::ChosenVariation(configuration, "shower-tray", "vg-sanitair-kleur");
    }
    std::string Screenshot(const std::string& token, const std::string& side) const {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get(std::string("/locations/") + kBathroom + "/3DImages/" + side, {{"authorization", token}});
        return r && r->status == 200 ? r->body : std::string();
    }
};

TEST_F(SaveRoomScriptTest, TheChangedChoiceAndFiveSidesOfTheRoomReachTheBackend) {
    const std::string token = ResidentToken();
    ASSERT_FALSE(token.empty());
    auto before = Configuration(token);
    ASSERT_TRUE(before);
    ASSERT_EQ(TrayColour(*before), "Glans wit") << "the seeded design's colour, which the script changes";
    const int64_t versionBefore = before->at("version").as_int64();

    const std::filesystem::path work = dir_ / "run";
    std::filesystem::create_directories(work);
    // The script saves its pictures in the working folder. The app's own leak check stays off
    // in this child (see OpenRoom_test.cpp).
    const AppRun::Result run = AppRun::Run(
        "--headless --pictures-only --size 640x360 --seconds 120 --endpoint http://127.0.0.1:" + std::to_string(server_.Port()) +
            " --data-dir " + (dir_ / "app-data").string() + " --login-resident 1011AB 12 --open-room badkamer" +
            " --script " + TRALVO_ASSETS_DIR + "/scripts/save-room.script",
        "cd " + work.string() + " && ASAN_OPTIONS=detect_leaks=0 TRALVO_PIN=2468");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("save-room.script finished"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(work / "save-room-changed.png"));

    auto after = Configuration(token);
    ASSERT_TRUE(after);
    EXPECT_EQ(TrayColour(*after), "Mat wit") << "the backend holds the changed choice";
    EXPECT_EQ(after->at("version").as_int64(), versionBefore + 1) << "one save, one new version";

    // Five JPEG pictures of the whole target, each of a side of its own: no two alike, and each
    // showing the room (not one flat colour).
    std::vector<std::shared_ptr<Platform::Texture>> sides;
    for (const char* side : {"front", "back", "right", "left", "top"}) {
        const std::string jpeg = Screenshot(token, side);
        ASSERT_GT(jpeg.size(), 1000u) << side;
        auto picture = Pictures::Decode(side, jpeg);
        ASSERT_TRUE(picture) << side;
        EXPECT_EQ(picture->GetWidth(), 1280) << side;
        EXPECT_EQ(picture->GetHeight(), 720) << side;
        long low = 255 * 3, high = 0;
        for (int y = 0; y < 720; y += 8)
            for (int x = 0; x < 1280; x += 8) {
                const auto c = picture->GetPixel(x, y);
                low = std::min<long>(low, c.r + c.g + c.b);
                high = std::max<long>(high, c.r + c.g + c.b);
            }
        EXPECT_GT(high - low, 120) << side << " shows more than one flat colour";
        sides.push_back(picture);
    }
    for (size_t a = 0; a < sides.size(); ++a)
        for (size_t b = a + 1; b < sides.size(); ++b) {
            long differing = 0;
            for (int y = 0; y < 720; y += 8)
                for (int x = 0; x < 1280; x += 8) {
                    const auto p = sides[a]->GetPixel(x, y), q = sides[b]->GetPixel(x, y);
                    if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40) ++differing;
                }
            EXPECT_GT(differing, 160 * 90 / 10) << "sides " << a << " and " << b << " look the same";
        }
}

}  // namespace
