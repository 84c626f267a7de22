// tralvo --headless --login-resident against the demo backend: the flag's forms, the run's
// summary on a cold and a warm cache, and the PIN kept out of every line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "IntegrationSupport.h"
#include "app/AppRun.h"
#include "shell/LoginRun.h"

namespace {

// One command line and what parsing it should give. `expected` and `rest` are compared only when
// `ok` is true, so the rejected rows leave them empty.
struct FlagCase {
    // Ends up as the suffix of the generated test name, so it has to be unique among the rows and
    // made of letters, digits or underscores.
    const char* name;
    std::vector<std::string> args;
    const char* envPin;  // null: unset
    bool ok;
    Velto::LoginFlags expected;
    std::vector<std::string> rest;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FlagCase. Without it a failure would dump the parameter's raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class LoginFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LoginFlagsTest, TakesTheValuesAndLeavesTheRest) {
    const FlagCase& c = GetParam();
    // A copy, because the parameter is const and TakeLoginFlags removes what it consumes from the
    // vector; what is left is compared with `rest` below.
    std::vector<std::string> args = c.args;
    Velto::LoginFlags flags;
    std::string error;
    ASSERT_EQ(Velto::TakeLoginFlags(args, flags, error, c.envPin), c.ok) << error;
    if (!c.ok) {
        // Each rejected row carries 2468, either among its arguments or as the environment PIN, so
        // this shows that the error text doesn't quote it.
        EXPECT_EQ(error.find("2468"), std::string::npos);
        return;
    }
    EXPECT_EQ(flags.residentLogin, c.expected.residentLogin);
    EXPECT_EQ(flags.zipCode, c.expected.zipCode);
    EXPECT_EQ(flags.houseNumber, c.expected.houseNumber);
    EXPECT_EQ(flags.houseNumberAddition, c.expected.houseNumberAddition);
    EXPECT_EQ(flags.pin, c.expected.pin);
    EXPECT_EQ(args, c.rest);
}

// The environment PIN changes what the last value means: "1011AB 14 A" with 1357 in the
// environment reads A as the addition, while "1011AB 14 A 1357" without one ends in the PIN.
// Values stop at the next option, so "--frames 5" stays in the rest. In NoFlag the environment PIN
// alone must not fill in any login field.
INSTANTIATE_TEST_SUITE_P(
    Forms, LoginFlagsTest,
    ::testing::Values(
        FlagCase{"PinOnTheCommandLine", {"--headless", "--login-resident", "1011AB", "12", "2468"}, nullptr, true,
                 {true, "1011AB", "12", "", "2468"}, {"--headless"}},
        FlagCase{"AdditionAndPin", {"--login-resident", "1011AB", "14", "A", "1357", "--frames", "5"}, nullptr, true,
                 {true, "1011AB", "14", "A", "1357"}, {"--frames", "5"}},
        FlagCase{"PinFromTheEnvironment", {"--login-resident", "1011AB", "12"}, "2468", true,
                 {true, "1011AB", "12", "", "2468"}, {}},
        FlagCase{"AdditionWithPinFromTheEnvironment", {"--login-resident", "1011AB", "14", "A"}, "1357", true,
                 {true, "1011AB", "14", "A", "1357"}, {}},
        FlagCase{"NoFlag", {"--headless"}, "2468", true, {}, {"--headless"}},
        FlagCase{"TooFewValues", {"--login-resident", "1011AB", "2468"}, nullptr, false, {}, {}},
        FlagCase{"TooManyValues", {"--login-resident", "1011AB", "12", "A", "2468", "x"}, nullptr, false, {}, {}},
        FlagCase{"NothingWithoutPin", {"--login-resident", "1011AB"}, "2468", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

using RunResult = AppRun::Result;

// Takes the environment first, the reverse of AppRun::Run. Both are strings, so swapped arguments
// would still compile.
RunResult RunApp(const std::string& environment, const std::string& args) { return AppRun::Run(args, environment); }

// The numbers of the run's summary line.
struct Summary {
    size_t products = 0, complete = 0, of = 0, networkFiles = 0, networkBytes = 0, cacheFiles = 0, cacheBytes = 0;
};

// Finds the summary anywhere in the output and scans it from there; empty when it is absent or
// worded differently. The format has to follow the app's wording exactly, since sscanf stops at
// the first mismatch.
std::optional<Summary> ReadSummary(const std::string& output) {
    const size_t at = output.find("catalogue: ");
    if (at == std::string::npos) return std::nullopt;
    Summary r;
    double ignored = 0;
    const int n = std::sscanf(output.c_str() + at,
                              "catalogue: %zu products ready %lf s after login (login %lf s); %zu of %zu complete after "
                              "%lf s; files: %zu from the network (%zu bytes), %zu from the cache (%zu bytes)",
                              &r.products, &ignored, &ignored, &r.complete, &r.of, &ignored, &r.networkFiles,
                              &r.networkBytes, &r.cacheFiles, &r.cacheBytes);
    // Seven counts plus three times, which all land in `ignored`, make ten conversions.
    if (n != 10) return std::nullopt;
    return r;
}

class HeadlessLoginTest : public IntegrationTest::SessionFixture {
protected:
    std::string Args(const std::string& login) const {
        // "app-data" is separate from the "data" directory of the fixture's in-process app, so a
        // test's first run starts with no cache and a second run with the same arguments finds the
        // files of the first.
        return "--headless --log-level debug --seconds 120 --endpoint http://127.0.0.1:" +
               std::to_string(server_.Port()) + " --data-dir " + (dir_ / "app-data").string() + " --login-resident " +
               login;
    }
};

TEST_F(HeadlessLoginTest, PrintsTheCatalogueFiguresColdThenWarm) {
    // Uses a token fetched directly from the backend, as nobody logs in through manager_ here and
    // PublishedIds() would send an empty one.
    const auto published = PublishedIdsForResident();
    ASSERT_FALSE(published.empty());

    RunResult cold = RunApp("TRALVO_PIN=2468", Args("1011AB 12"));
    ASSERT_EQ(cold.exitCode, 0) << cold.output;
    auto first = ReadSummary(cold.output);
    ASSERT_TRUE(first) << cold.output;
    EXPECT_EQ(first->products, published.size());
    EXPECT_EQ(first->complete, first->of);
    EXPECT_GT(first->networkFiles, 0u);
    EXPECT_EQ(first->cacheFiles, 0u);

    RunResult warm = RunApp("TRALVO_PIN=2468", Args("1011AB 12"));
    ASSERT_EQ(warm.exitCode, 0) << warm.output;
    auto second = ReadSummary(warm.output);
    ASSERT_TRUE(second) << warm.output;
    EXPECT_EQ(second->networkFiles, 0u) << "nothing from the network on a second start";
    // The warm run must read exactly the files and bytes that the cold run downloaded, which also
    // catches a file that was fetched but not stored.
    EXPECT_EQ(second->cacheFiles, first->networkFiles);
    EXPECT_EQ(second->cacheBytes, first->networkBytes);

    // Even with every debug line on, the PIN appears nowhere.
    EXPECT_EQ(cold.output.find("2468"), std::string::npos);
    EXPECT_EQ(warm.output.find("2468"), std::string::npos);
}

TEST_F(HeadlessLoginTest, WrongPinFailsWithoutEchoingIt) {
    // The PIN goes on the command line with no TRALVO_PIN given; with one, the third value would
    // count as the house number addition.
    RunResult r = RunApp("", Args("1011AB 12 9753"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("login failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("9753"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("catalogue:"), std::string::npos);
}

// A backend that logs the resident in and publishes two products whose records all fail.
TEST(HeadlessLoginFailureTest, EveryRecordFailingEndsTheRunWithAFailureNotAnEmptySuccess) {
    httplib::Server backend;
    // Ignores the request body, so the login succeeds whatever is sent and the run gets as far as
    // the catalogue.
    backend.Post("/loginResident", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"userId":"u1","id":"tok-1","ttl":"1200","created":"01/02/2026 10:00:00"})",
                        "application/json");
    });
    backend.Get("/publishedProducts", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"result":[{"id":"p1","name":"Bad"},{"id":"p2","name":"Kraan"}]})", "application/json");
    });
    backend.Get(R"(/product/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content(R"({"error":{"message":"stuk"}})", "application/json");
    });
    // Binding before the thread starts makes the port known in time for the command line.
    const int port = backend.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { backend.listen_after_bind(); });
    const auto dataDir = std::filesystem::temp_directory_path() / ("tralvo-headless-fail-" + std::to_string(::getpid()));
    RunResult r = RunApp("TRALVO_PIN=2468", "--headless --seconds 60 --endpoint http://127.0.0.1:" + std::to_string(port) +
                                                " --data-dir " + dataDir.string() + " --login-resident 1011AB 12");
    // listen_after_bind returns only once the server is stopped, so stop comes before join. Both
    // come before the checks, and the thread must be joined before `backend`, which it holds by
    // reference, is destroyed.
    backend.stop();
    serving.join();
    std::filesystem::remove_all(dataDir);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The count of 2 is p1 and p2 from the index above, both answered with status 500.
    EXPECT_NE(r.output.find("no product could be loaded: 2 product records failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("catalogue: 0 products ready"), std::string::npos) << "no summary of an empty success";
}

}  // namespace
