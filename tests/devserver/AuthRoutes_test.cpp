// Logins, the wrong-login lockout, session tokens and the version document, over real HTTP.
#include <condition_variable>
#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <tuple>
#include <iterator>
#include <thread>
#include <vector>

#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

using AuthRoutes = ServerFixture;

// One row of the login table. userId is nullptr in the rows that expect a refusal and is read only
// when status is 200.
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
    // The rows share one server and one client address, so their failures add up. Four rows end in
    // 401, one short of the five after which the lockout tests expect 429; extra rows with a wrong
    // login can therefore change the answers of the rows after them. An empty PIN is a malformed
    // request (400), not a failed login (401).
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
        // at() throws on a value that is not an object, so the test stops here rather than failing
        // with an exception further down.
        ASSERT_TRUE(v.is_object());
        if (c.status == 200) {
            EXPECT_EQ(v.at("userId").as_string(), c.userId);
            const std::string token(v.at("id").as_string());
            EXPECT_EQ(token.size(), 64u);  // 256 random bits in hex
            EXPECT_FALSE(v.at("user").at("termsAccepted").as_bool());
        } else {
            // A refusal has to explain itself and must not carry a session id.
            EXPECT_FALSE(a.Message().empty());
            EXPECT_FALSE(v.as_object().contains("id"));
        }
    }
}

TEST_F(AuthRoutes, PlannerLoginIgnoresLetterCaseOfEmail) {
    Answer ok = Post("/login", R"({"password": "demo-planner", "email": "Planner@Demo.Tralvo.NL"})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.Json().at("user").at("type").as_string(), "PLANNER");
    // One character too many at the end must fail, so a match on the first part of the password is
    // not enough.
    EXPECT_EQ(Post("/login", R"({"password": "demo-planner1", "email": "planner@demo.tralvo.nl"})").status, 401);
    // A dwelling's zip code and PIN are no credentials for the planner route.
    EXPECT_EQ(Post("/login", R"({"password": "2468", "email": "1011AB"})").status, 401);
}

TEST_F(AuthRoutes, WrongPinsLockTheAddressAndThePairButNotTheResident) {
    // This login has to come before the wrong PINs: it makes the address one the account already
    // knows, which is what the last login from it relies on.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.3").status, 200);  // the resident, at home
    // Five failures are still answered with 401; the sixth attempt from this address is the first
    // to meet the lock.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", "127.0.0.2").status, 401);
    // From that address the right PIN no longer helps, nor does another dwelling.
    Answer locked = LoginResident("1011AB", "12", "", "2468", "127.0.0.2");
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.Message().find("Te veel onjuiste pogingen"), std::string::npos) << locked.body;
    EXPECT_EQ(LoginResident("1011AB", "14", "A", "1357", "127.0.0.2").status, 429);
    // The resident, from their own address, is let in.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.3").status, 200);

    // 14 minutes is 840 s, still inside the lock. The 61 s that follow make 901 s, just past 15
    // minutes. The attempts refused in between must not have prolonged the lock, or the last login
    // would fail.
    Advance(14 * 60);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.2").status, 429);
    Advance(61);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.2").status, 200);
}

TEST_F(AuthRoutes, AddressFailuresOlderThanTheWindowDoNotCount) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", "127.0.0.2").status, 401);
    Advance(15 * 60 + 1);
    // Eight failures from one address in total, but 901 s lie between the two groups of four, so
    // no 15-minute window holds five. Using two dwellings also keeps each dwelling at four.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoginResident("1011AB", "14", "A", "0000", "127.0.0.2").status, 401);
    // This dwelling has had no failure yet, so only the count of the address could refuse the
    // login.
    EXPECT_EQ(LoginResident("1011AB", "16", "", "8642", "127.0.0.2").status, 200);
}

TEST_F(AuthRoutes, OneClientTryingManyDwellingsIsLockedByAddress) {
    // Five different house numbers with one wrong PIN each: the address reaches five failures
    // while each dwelling stays at one.
    const std::pair<const char*, const char*> targets[] = {{"12", ""}, {"14", "A"}, {"16", ""}, {"18", ""}, {"20", ""}};
    for (auto [number, addition] : targets) {
        EXPECT_EQ(LoginResident("1011AB", number, addition, "1111", "127.0.0.4").status, 401);
    }
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.4").status, 429);
    // The dwellings themselves are not locked: one wrong PIN each.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.5").status, 200);
}

TEST_F(AuthRoutes, ParallelWrongPinsAtOneDwellingCannotPassTheLimit) {
    std::vector<std::future<int>> attempts;
    for (int i = 0; i < 20; ++i) {
        attempts.push_back(std::async(std::launch::async, [this, i] {
            // Each thread has its own address and fails once, so no address reaches its limit and
            // only the count of the dwelling can throttle. The PINs run from 1000 to 1019 and miss
            // the right one.
            return LoginResident("1011AB", "12", "", std::to_string(1000 + i), "127.0.0." + std::to_string(10 + i)).status;
        }));
    }
    int refused = 0, throttled = 0;
    for (auto& f : attempts) {
        const int status = f.get();
        // The comparison adds 1 or 0. Any other status, such as 200 or a failed connection, is
        // counted in neither total and makes the sum below fall short of 20.
        refused += status == 401;
        throttled += status == 429;
    }
    EXPECT_EQ(refused + throttled, 20);
    // Which attempts get through depends on the scheduling, but their number must not. A server
    // that checked first and counted afterwards could let more of them pass.
    EXPECT_EQ(refused, options_.freeAccountFailures);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.99").status, 429);
}

// Counts the secrets actually checked and the most checked at once.
class CountedChecks : public ServerFixture {
protected:
    // There are far more workers (24) than login slots (3), so it is the slots that bound the
    // number of simultaneous checks, not a shortage of threads.
    void Customize(Devserver::DevServerOptions& o) override {
        o.maxConcurrentLogins = 3;
        o.workerThreads = 24;
        o.onSecretCheck = [this] {
            // The hook runs on the server's threads. It needs a unique_lock because wait_for
            // releases the mutex while waiting; otherwise a second check could not enter and be
            // counted.
            std::unique_lock<std::mutex> lock(mutex_);
            ++checked_;
            // The increment happens inside the call, so peak_ already includes this check. It is
            // raised before the wait, so an overlap stays recorded even when the other check
            // leaves first.
            peak_ = std::max(peak_, ++inside_);
            // Wakes a check that is already waiting for company. The check that arrives second
            // finds inside_ at 2 and does not wait at all.
            changed_.notify_all();
            // Hold the slot until a second check runs beside it (or a moment has passed), so that
            // checks that can run together are seen together.
            changed_.wait_for(lock, std::chrono::milliseconds(holdMs_), [this] { return inside_ >= 2; });
            --inside_;
        };
    }
    // Guards the counters below, which server threads change; the tests take it as well before
    // reading them.
    std::mutex mutex_;
    std::condition_variable changed_;
    int checked_ = 0, inside_ = 0, peak_ = 0;
    // The longest time one check waits for another. A test that changes it does so without the
    // lock, so it must be set before the logins start.
    int holdMs_ = 20;
};

TEST_F(CountedChecks, ParallelWrongPinsFromOneAddressAreCountedBeforeTheyAreChecked) {
    // 50 at once from one address, at known and unknown dwellings: only 5 are checked at all.
    std::vector<std::future<int>> attempts;
    for (int i = 0; i < 50; ++i) {
        attempts.push_back(std::async(std::launch::async, [this, i] {
            // Odd turns all aim at house number 12; even turns spread over 30, 32 and so on up to
            // 78. That gives 25 attempts at one dwelling and 25 at separate numbers, all from one
            // address.
            const std::string number = i % 2 ? "12" : std::to_string(30 + i);
            return LoginResident("1011AB", number, "", std::to_string(5000 + i), "127.0.0.20").status;
        }));
    }
    int refused = 0, throttled = 0;
    for (auto& f : attempts) {
        const int status = f.get();
        refused += status == 401;
        throttled += status == 429;
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(throttled, 45);
    std::lock_guard<std::mutex> lock(mutex_);
    // The 45 throttled attempts must have been turned away before the hook ran. Attempts at
    // unknown dwellings have to reach it too, or the count would drop below five whenever one of
    // them is among the five.
    EXPECT_EQ(checked_, 5);
}

TEST_F(CountedChecks, LoginsOnOneAccountAreCheckedSideBySideWithinTheSlots) {
    // A long hold gives a second login ample time to arrive on a slow machine. It costs little
    // when checks do overlap, since the wait ends as soon as two are inside.
    holdMs_ = 1000;
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 8; ++i) {
        logins.push_back(std::async(std::launch::async, [this, i] {
            return LoginResident("1011AB", "12", "", "2468", "127.0.3." + std::to_string(i + 1)).status;
        }));
    }
    // Eight logins compete for three slots, so those that find no slot free must wait for one
    // instead of being refused.
    for (auto& f : logins) EXPECT_EQ(f.get(), 200);
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(checked_, 8);
    EXPECT_GE(peak_, 2);  // not one after another
    EXPECT_LE(peak_, 3);  // and never more than the slots
}

TEST_F(AuthRoutes, RotatingAddressesSlowTheAccountDownWithGrowingWaits) {
    // The resident logged in from home before the attack.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.50").status, 200);
    int address = 1;
    // Hands out a new address on each call, so no address collects enough failures to be locked
    // and the waits measured here belong to the account.
    auto fresh = [&address] { return "127.0.4." + std::to_string(address++); };
    for (int i = 0; i < options_.freeAccountFailures; ++i) {
        EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", fresh()).status, 401);
    }
    // Past the free failures every attempt waits for the one before: 2 s, then 4 s, then 8 s.
    auto retryAfter = [this](const std::string& from, const std::string& pin) {
        auto c = Client(from);
        auto r = c.Post("/loginResident", ResidentBody("1011AB", "12", "", pin), "application/json");
        return std::make_pair(r ? r->status : 0, r ? r->get_header_value("Retry-After") : std::string());
    };
    EXPECT_EQ(retryAfter(fresh(), "0000"), std::make_pair(429, std::string("2")));
    Advance(2);
    // The 2 s have passed, so this PIN is checked again; its failure doubles the wait to 4 s.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", fresh()).status, 401);
    EXPECT_EQ(retryAfter(fresh(), "0000"), std::make_pair(429, std::string("4")));
    Advance(3);
    // 3 of the 4 seconds have passed, so this is refused. The refusal must not restart the wait:
    // one second later the next attempt is checked, and its failure raises the wait to 8 s.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", fresh()).status, 429);
    Advance(1);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "0000", fresh()).status, 401);
    // The resident at home is not slowed; from a new address the right PIN waits its turn too.
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", "127.0.0.50").status, 200);
    // The login from home just before this did not clear the wait for other addresses, which still
    // stands at the full 8 s.
    EXPECT_EQ(retryAfter(fresh(), "2468"), std::make_pair(429, std::string("8")));
    Advance(8);
    EXPECT_EQ(LoginResident("1011AB", "12", "", "2468", fresh()).status, 200);
    // The wait grows to its cap and no further.
    std::vector<int64_t> waits;
    // One step takes two turns: a 429 that tells the wait, then, after the clock has moved on by
    // it, a 401 that lengthens the next one. Forty turns thus give at most about 20 waits; the
    // lower bound of 12 leaves room for failures that are answered without a wait.
    for (int i = 0; i < 40; ++i) {
        auto [status, wait] = retryAfter(fresh(), "0000");
        if (status != 429) continue;  // a wrong PIN checked: the next attempt waits longer
        ASSERT_FALSE(wait.empty());
        waits.push_back(std::stoll(wait));
        Advance(waits.back());
    }
    ASSERT_GE(waits.size(), 12u);
    // is_sorted accepts equal neighbours, which is needed once the cap is reached. Finding the cap
    // in the last two waits shows that growth has stopped there.
    EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
    EXPECT_EQ(waits.back(), options_.maxAccountDelaySeconds);
    EXPECT_EQ(waits[waits.size() - 2], options_.maxAccountDelaySeconds);
}

TEST_F(AuthRoutes, LockedAndUnknownAccountsAreAnsweredAlike) {
    // Makes 16 attempts and records all that a client could tell accounts apart by: status, body
    // and Retry-After. The first address gets six turns and the other two five each.
    auto run = [this](const std::function<httplib::Result(httplib::Client&)>& attempt, int firstAddress) {
        std::vector<std::tuple<int, std::string, std::string>> answers;
        for (int i = 0; i < 16; ++i) {
            auto c = Client("127.0.5." + std::to_string(firstAddress + i % 3));  // three addresses, in turn
            auto r = attempt(c);
            answers.emplace_back(r ? r->status : 0, r ? r->body : std::string(), r ? r->get_header_value("Retry-After") : "");
            // After the 13th attempt the clock moves 2 s, so the last three answers also show how
            // each account behaves once time has passed.
            if (i == 12) Advance(2);
        }
        return answers;
    };
    EXPECT_EQ(Post("/login", R"({"password": "demo-planner", "email": "planner@demo.tralvo.nl"})").status, 200);
    // Each run starts at this same moment, so waits and times in the answers can be compared one
    // to one.
    const auto start = now_.load();
    const auto known = run([](httplib::Client& c) {
        return c.Post("/loginResident", ResidentBody("1011AB", "12", "", "0000"), "application/json");
    }, 1);
    now_ = start;
    // Each run has its own range of addresses (from 1, 11, 21 and 31), so failures of an earlier
    // run do not count against a later one.
    const auto unknown = run([](httplib::Client& c) {
        return c.Post("/loginResident", ResidentBody("1011AB", "98", "", "0000"), "application/json");
    }, 11);
    EXPECT_EQ(known, unknown);
    EXPECT_EQ(std::get<0>(known.back()), 429);  // the sequence did reach the limits

    now_ = start;
    const auto planner = run([](httplib::Client& c) {
        return c.Post("/login", R"({"password": "wrong", "email": "planner@demo.tralvo.nl"})", "application/json");
    }, 21);
    now_ = start;
    const auto nobody = run([](httplib::Client& c) {
        return c.Post("/login", R"({"password": "wrong", "email": "nobody@demo.tralvo.nl"})", "application/json");
    }, 31);
    EXPECT_EQ(planner, nobody);
    // The planner, at their usual address, still gets in.
    EXPECT_EQ(Post("/login", R"({"password": "demo-planner", "email": "planner@demo.tralvo.nl"})").status, 200);
}

TEST_F(AuthRoutes, ManyResidentsBehindOneAddressLogInAtOnce) {
    // More connections at once than cpp-httplib's own listen backlog of 5, all from 127.0.0.1.
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 40; ++i) {
        logins.push_back(std::async(std::launch::async, [this, i] {
            // Spreads the logins over the first three dwellings of the seed, which must therefore
            // hold at least three.
            const auto& d = options_.seed.dwellings[i % 3];
            return LoginResident(d.zipCode, d.houseNumber, d.houseNumberAddition, d.pin).status;
        }));
    }
    // Forty logins under way from one address exceed the limit of five failures many times over,
    // so attempts that succeed must not use up that limit.
    for (auto& f : logins) EXPECT_EQ(f.get(), 200);
}

TEST_F(AuthRoutes, EndpointsRefuseMissingUnknownAndExpiredTokens) {
    const std::string token = ResidentToken(0);
    const char* paths[] = {"/locations", "/configuration/loc-12-bathroom", "/questions", "/publishedProducts",
                           "/product/toilet-wall-compact", "/product/toilet-wall-compact/model"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(path).status, 401);
        // A token of the right length that was never issued must be refused just like a missing
        // one. The 200 for the real token shows that the path itself works.
        EXPECT_EQ(Get(path, std::string(64, 'a')).status, 401);
        EXPECT_EQ(Get(path, token).status, 200);
    }
    EXPECT_EQ(Get("/refreshSession").status, 401);
    EXPECT_EQ(Get("/refreshSession", std::string(64, 'a')).status, 401);
    EXPECT_EQ(Post("/acceptTerms", "", "").status, 401);
    EXPECT_EQ(Post("/locations/loc-12/setFinalChoices", "", "").status, 401);
    EXPECT_EQ(Get("/versionInfo").status, 200);  // the one read without a session

    // One second past 24 hours, the lifetime of a session that is not refreshed.
    Advance(24 * 3600 + 1);
    Answer expired = Get("/locations", token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_NE(expired.Message().find("verlopen"), std::string::npos) << expired.body;
}

// Returns the session id from any answer that has Json(), or an empty string when the body is no
// object or has no id. Callers check the result by its length.
template <class A>
std::string TokenOf(const A& a) {
    const json::value v = a.Json();
    return v.is_object() && v.as_object().contains("id") ? std::string(v.at("id").as_string()) : std::string();
}

TEST_F(AuthRoutes, RefreshSessionReplacesTheTokenAndExtendsIt) {
    const std::string token = ResidentToken(0);
    // Counted from the login: refresh at 23 h, which moves the expiry from 24 h to 47 h. The
    // checks at 25 h and 48 h then fall just after the old expiry and just after the new one.
    Advance(23 * 3600);
    Answer refreshed = Get("/refreshSession", token);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const std::string renewed = TokenOf(refreshed);
    ASSERT_EQ(renewed.size(), 64u);
    EXPECT_NE(renewed, token);
    EXPECT_EQ(Get("/locations", token).status, 401);  // the old token stopped working
    EXPECT_EQ(Get("/refreshSession", token).status, 401);
    Advance(2 * 3600);  // past the first expiry, within the extended one
    EXPECT_EQ(Get("/locations", renewed).status, 200);
    Advance(23 * 3600);
    EXPECT_EQ(Get("/locations", renewed).status, 401);
}

TEST_F(AuthRoutes, SessionsEndAtTheirAbsoluteLifetimeHoweverOftenRefreshed) {
    std::string token = ResidentToken(0);
    const int64_t loggedIn = now_;
    // Refreshes every 20 hours, well within the 24-hour lifetime, as long as another step stays
    // below the maximum age. With a maximum of 100 h it would refresh at 20, 40, 60 and 80 h and
    // then stop.
    while (now_ + 20 * 3600 < loggedIn + options_.sessionMaxAgeSeconds) {
        Advance(20 * 3600);
        Answer a = Get("/refreshSession", token);
        ASSERT_EQ(a.status, 200) << a.body;
        token = TokenOf(a);
        // Near the end a refresh may grant less than a full day: the time to live must be cut so
        // that it does not reach past the maximum age.
        EXPECT_LE(now_ + a.Json().at("ttl").as_int64(), loggedIn + options_.sessionMaxAgeSeconds);
    }
    EXPECT_EQ(Get("/locations", token).status, 200);
    // The last refresh is at most 20 hours old here, so the 24-hour lifetime alone would still
    // admit the token. The limit is exclusive: at this very second the session is over.
    now_ = loggedIn + options_.sessionMaxAgeSeconds;
    Answer ended = Get("/locations", token);
    EXPECT_EQ(ended.status, 401);
    EXPECT_NE(ended.Message().find("verlopen"), std::string::npos) << ended.body;
    EXPECT_EQ(Get("/refreshSession", token).status, 401);
}

TEST_F(AuthRoutes, LogOutEndsThatSessionOnly) {
    const std::string token = ResidentToken(0);
    // A second session of the same dwelling, which must survive the logout of the first.
    const std::string other = ResidentToken(0);
    EXPECT_EQ(Post("/logout", "", "").status, 401);
    Answer out = Post("/logout", "", token);
    EXPECT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(Get("/locations", token).status, 401);
    EXPECT_EQ(Get("/refreshSession", token).status, 401);
    EXPECT_EQ(Get("/locations", other).status, 200);
    // A token that was already logged out still gets 200, whereas no token at all gets 401.
    EXPECT_EQ(Post("/logout", "", token).status, 200);  // once more changes nothing
}

TEST_F(AuthRoutes, TermsAcceptedAreRememberedForTheNextLogin) {
    const std::string token = ResidentToken(1);
    EXPECT_EQ(Post("/acceptTerms", "", token).status, 200);
    // A new login is needed: it shows that the acceptance is kept with the account and not just
    // with the session that sent it.
    Answer again = LoginResident("1011AB", "14", "A", "1357");
    ASSERT_EQ(again.status, 200);
    EXPECT_TRUE(again.Json().at("user").at("termsAccepted").as_bool());
}

TEST_F(AuthRoutes, NoSecretIsStoredInTheClear) {
    const std::string token = ResidentToken(0);
    ASSERT_FALSE(token.empty());
    server_.Stop();  // closing merges the WAL into the main file
    std::ifstream in(dbPath_, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or nearly empty file would make the searches for secrets below succeed without
    // proving anything.
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes.find(token), std::string::npos);
    EXPECT_EQ(bytes.find("demo-planner"), std::string::npos);
    // This is the prefix of an encoded Argon2id hash. Finding it shows that the file read here
    // really holds the stored credentials.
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
