// Logins, the wrong-login lockout, session tokens and the version document, over real HTTP.
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

using AuthRoutes = ServerFixture;

struct ResidentCase {
    const char* label;
    const char* zip;
    const char* number;
    const char* addition;
    const char* pin;
    int status;
    const char* userId;
};

TEST_F(AuthRoutes, ResidentLoginMatchesDwellingAndPin) {
    const ResidentCase cases[] = {
        {"first dwelling", "1011AB", "12", "", "2468", 200, "user-loc-12"},
        {"second dwelling with addition", "1011AB", "14", "A", "1357", 200, "user-loc-14a"},
        {"zip code in lower case with a space", "1011 ab", "14", "a", "1357", 200, "user-loc-14a"},
        {"wrong PIN", "1011AB", "12", "", "1357", 401, nullptr},
        {"addition missing", "1011AB", "14", "", "1357", 401, nullptr},
        {"PIN of another dwelling", "1011AB", "14", "A", "2468", 401, nullptr},
        {"unknown house number", "1011AB", "99", "", "2468", 401, nullptr},
        {"empty PIN", "1011AB", "12", "", "", 400, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a = LoginResident(c.zip, c.number, c.addition, c.pin);
        EXPECT_EQ(a.status, c.status) << a.body;
        json::value v = a.Json();
        ASSERT_TRUE(v.is_object());
        if (c.status == 200) {
            EXPECT_EQ(v.at("userId").as_string(), c.userId);
            const std::string token(v.at("id").as_string());
            EXPECT_EQ(token.size(), 64u);  // 256 random bits in hex
            EXPECT_FALSE(v.at("user").at("termsAccepted").as_bool());
        } else {
            EXPECT_FALSE(a.Message().empty());
            EXPECT_FALSE(v.as_object().contains("id"));
        }
    }
}

TEST_F(AuthRoutes, PlannerLoginIgnoresLetterCaseOfEmail) {
    Answer ok = Post("/login", R"({"password": "demo-planner", "email": "Planner@Demo.Tralvo.NL"})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.Json().at("user").at("type").as_string(), "PLANNER");
    EXPECT_EQ(Post("/login", R"({"password": "demo-planner1", "email": "planner@demo.tralvo.nl"})").status, 401);
    EXPECT_EQ(Post("/login", R"({"password": "2468", "email": "1011AB"})").status, 401);
}

TEST_F(AuthRoutes, FiveWrongPinsLockTheDwellingForFifteenMinutes) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LoginResident("1011AB", "12", "", "0000").status, 401);
    // The right PIN no longer helps, from this client or another one.
    Answer locked = LoginResident("1011AB", "12", "", "2468");
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.Message().find("Te veel onjuiste pogingen"), std::string::npos) << locked.body;
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.2").status, 429);
    // Another dwelling from another client is not affected.
    EXPECT_EQ(LoginResident("1011AB", "14", "A", "1357", "127.0.0.3").status, 200);

    Advance(14 * 60);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.2").status, 429);
    Advance(61);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.2").status, 200);
}

TEST_F(AuthRoutes, FailuresOlderThanTheWindowDoNotCount) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoginResident("1011AB", "12", "", "0000").status, 401);
    Advance(15 * 60 + 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoginResident("1011AB", "12", "", "0000").status, 401);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468").status, 200);
}

TEST_F(AuthRoutes, OneClientTryingManyDwellingsIsLockedByAddress) {
    const std::pair<const char*, const char*> targets[] = {{"12", ""}, {"14", "A"}, {"16", ""}, {"18", ""}, {"20", ""}};
    for (auto [number, addition] : targets) {
        EXPECT_EQ(LoginResident("1011AB", number, addition, "1111", "127.0.0.4").status, 401);
    }
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.4").status, 429);
    // The dwellings themselves are not locked: one wrong PIN each.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.5").status, 200);
}

TEST_F(AuthRoutes, ParallelWrongPinsCannotPassTheLimit) {
    std::vector<std::future<int>> attempts;
    for (int i = 0; i < 20; ++i) {
        attempts.push_back(std::async(std::launch::async, [this, i] {
            return LoginResident("1011AB", "12", "", std::to_string(1000 + i), "127.0.0." + std::to_string(10 + i)).status;
        }));
    }
    int refused = 0, throttled = 0;
    for (auto& f : attempts) {
        const int status = f.get();
        refused += status == 401;
        throttled += status == 429;
    }
    EXPECT_EQ(refused + throttled, 20);
    EXPECT_LE(refused, 5);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.99").status, 429);
}

TEST_F(AuthRoutes, ManyResidentsBehindOneAddressLogInAtOnce) {
    // More connections at once than cpp-httplib's own listen backlog of 5, all from 127.0.0.1.
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 40; ++i) {
        logins.push_back(std::async(std::launch::async, [this, i] {
            const auto& d = options_.seed.dwellings[i % 3];
            return LoginResident(d.zipCode, d.houseNumber, d.houseNumberAddition, d.pin).status;
        }));
    }
    for (auto& f : logins) EXPECT_EQ(f.get(), 200);
}

TEST_F(AuthRoutes, EndpointsRefuseMissingUnknownAndExpiredTokens) {
    const std::string token = ResidentToken(0);
    const char* paths[] = {"/locations", "/configuration/loc-12-bathroom", "/questions", "/publishedProducts",
                           "/product/toilet-wall-compact", "/product/toilet-wall-compact/model", "/refreshSession"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(path).status, 401);
        EXPECT_EQ(Get(path, std::string(64, 'a')).status, 401);
        EXPECT_EQ(Get(path, token).status, 200);
    }
    EXPECT_EQ(Post("/acceptTerms", "", "").status, 401);
    EXPECT_EQ(Post("/locations/loc-12/setFinalChoices", "", "").status, 401);
    EXPECT_EQ(Get("/versionInfo").status, 200);  // the one read without a session

    Advance(24 * 3600 + 1);
    Answer expired = Get("/locations", token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_NE(expired.Message().find("verlopen"), std::string::npos) << expired.body;
}

TEST_F(AuthRoutes, RefreshSessionExtendsTheToken) {
    const std::string token = ResidentToken(0);
    Advance(23 * 3600);
    EXPECT_EQ(Get("/refreshSession", token).status, 200);
    Advance(2 * 3600);  // past the first expiry, within the extended one
    EXPECT_EQ(Get("/locations", token).status, 200);
    Advance(23 * 3600);
    EXPECT_EQ(Get("/locations", token).status, 401);
}

TEST_F(AuthRoutes, TermsAcceptedAreRememberedForTheNextLogin) {
    const std::string token = ResidentToken(1);
    EXPECT_EQ(Post("/acceptTerms", "", token).status, 200);
    Answer again = LoginResident("1011AB", "14", "A", "1357");
    ASSERT_EQ(again.status, 200);
    EXPECT_TRUE(again.Json().at("user").at("termsAccepted").as_bool());
}

TEST_F(AuthRoutes, NoSecretIsStoredInTheClear) {
    const std::string token = ResidentToken(0);
    ASSERT_FALSE(token.empty());
    server_.Stop();  // closing merges the WAL into the main file
    std::ifstream in(dbPath_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes.find(token), std::string::npos);
    EXPECT_EQ(bytes.find("demo-planner"), std::string::npos);
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

TEST_F(AuthRoutes, VersionDocumentNamesBothVersions) {
    Answer a = Get("/versionInfo");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.Json().at("minimumSupportedVersion").as_string(), options_.minimumSupportedVersion);
    EXPECT_EQ(a.Json().at("latestVersion").as_string(), options_.latestVersion);
}

}  // namespace
}  // namespace DevserverTest
