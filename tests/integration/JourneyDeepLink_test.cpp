// The deep-link journey (assets/scripts/journey-deep-link.script): the built app started with the
// link a phone hands over, carrying a token the demo backend issued, lands on the resident's
// dwelling overview without the login form; a link with a token the backend does not know
// lands on the login form instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>
#include <string>

#include "IntegrationSupport.h"
#include "app/AppRun.h"

namespace {

namespace fs = std::filesystem;

class DeepLinkJourneyTest : public IntegrationTest::SessionFixture {
protected:
    AppRun::Result RunWithLink(const std::string& token, const std::string& script) {
        const fs::path pictures = dir_ / "journey";
        fs::create_directories(pictures);
        return AppRun::Run("--headless --pictures-only --size 640x360 --seconds 60 --endpoint http://127.0.0.1:" +
                               std::to_string(server_.Port()) + " --data-dir " + (dir_ / "app-data").string() +
                               " --deep-link 'tralvo://login?a=" + token + "&e=Lokaal' --script " + script,
                           "cd " + pictures.string() + " && ASAN_OPTIONS=detect_leaks=0");
    }
};

TEST_F(DeepLinkJourneyTest, ArrivesByLinkAndLandsOnTheOverview) {
    const std::string token = ResidentToken();
    ASSERT_FALSE(token.empty());
    const AppRun::Result run = RunWithLink(token, std::string(TRALVO_ASSETS_DIR) + "/scripts/journey-deep-link.script");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[script] Stap 2: het overzicht van de woning"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(dir_ / "journey" / "journey-deep-link-overview.png"));
    EXPECT_EQ(run.output.find(token), std::string::npos) << "the token is never logged";

    // Turned to portrait, the page is laid out anew: the questions leave the right-hand column
    // (in the landscape frame of 640 x 360) for a place below the tiles in the 360 x 640 one.
    std::vector<std::pair<int, int>> at;
    for (size_t p = run.output.find("[locate] \"Algemene vragen\""); p != std::string::npos;
         p = run.output.find("[locate] \"Algemene vragen\"", p + 1)) {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + p, "[locate] \"Algemene vragen\" %d %d %d %d", &x, &y, &w, &h), 4);
        at.emplace_back(x, y);
    }
    ASSERT_EQ(at.size(), 2u) << run.output;
    EXPECT_GT(at[0].first, 320) << "landscape: the questions on the right";
    EXPECT_LT(at[0].second, 120) << "landscape: at the top";
    EXPECT_LE(at[1].first, 200) << "portrait: the questions across the page, not in a right-hand column";
    EXPECT_GT(at[1].second, 250) << "portrait: below the tiles";
    EXPECT_NE(run.output.find("[script] Stap 3:"), std::string::npos) << run.output;
}

TEST_F(DeepLinkJourneyTest, AnUnknownTokenLandsOnTheLoginForm) {
    const fs::path script = dir_ / "unknown-token.script";
    ASSERT_TRUE(Platform::Storage::WriteFileAtomically(script.string(),
                                                      "wait-state Login 30\n"
                                                      "wait 3\n"
                                                      "expect-text \"Pincode\"\n"
                                                      "expect-no-text \"Openen\"\n"));
    const AppRun::Result run = RunWithLink("0123456789abcdef0123456789abcdef", script.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ended in state Login"), std::string::npos) << run.output;
}

}  // namespace
