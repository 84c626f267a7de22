// The resident's and planner's session against the demo backend: logins, the version check
// at start-up, keeping the session alive, and the wrappers of a resident's first steps.
#include <gtest/gtest.h>

#include <atomic>

#include "IntegrationSupport.h"

using Velto::CentralManager;
using Velto::Data::AccountType;

namespace {

// Gives the backend a clock the test can move, so a session can run out on the server without
// waiting and without advancing the app's own time.
class SessionTest : public IntegrationTest::SessionFixture {
protected:
    void Customize(Devserver::DevServerOptions& o) override {
        // The clock reads the member at each call, so a later change of serverNow_ takes effect at
        // once.
        o.clock = [this] { return serverNow_.load(); };
    }
    // Whole seconds since the epoch, starting at the real time. It is atomic so that the server
    // may read it while the test changes it.
    std::atomic<int64_t> serverNow_{
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()};
};

TEST_F(SessionTest, PlannerLoginLowerCasesTheEmailAndMarksThePlanner) {
    bool answered = false, ok = false;
    manager_->LogIn("Planner@Demo.Tralvo.NL", "demo-planner", [&](bool success, auto, const std::string&) {
        answered = true;
        ok = success;
    });
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    ASSERT_TRUE(ok);
    EXPECT_EQ(manager_->CurrentUser()->Type, AccountType::PLANNER);
    EXPECT_FALSE(manager_->CurrentUser()->Token.empty());
    EXPECT_TRUE(manager_->timer.IsRunning());
}

TEST_F(SessionTest, WrongPinLeavesNobodyLoggedIn) {
    EXPECT_FALSE(LogInResident("1011AB", "12", "", "0000"));
    EXPECT_FALSE(manager_->HasUser());
    // Gives a stray catalogue request time to be sent; checking the count straight after the
    // failed login could miss it.
    RunAppTime(0.2);
    EXPECT_EQ(server_.RequestCount("/publishedProducts"), 0u);
}

TEST_F(SessionTest, SameResidentTwiceIsANewUserAndFillsAgain) {
    ASSERT_TRUE(LogInResident());
    // The first fill has to finish before the second login, so that the count of two below stands
    // for one catalogue request per login.
    ASSERT_TRUE(WaitForReady());
    const auto first = manager_->CurrentUser();
    ASSERT_TRUE(LogInResident());
    // Compares the user objects, not their contents: the same resident logging in again must not
    // reuse the old one.
    EXPECT_NE(manager_->CurrentUser(), first);
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/publishedProducts") == 2; }));
}

TEST_F(SessionTest, ResidentSeesDwellingsLoadsAConfigurationAndSavesIt) {
    ASSERT_TRUE(LogInResident());
    std::vector<Velto::Data::Location> locations;
    bool gotLocations = false;
    manager_->GetLocations([&](const std::vector<Velto::Data::Location>& l) {
        locations = l;
        gotLocations = true;
    });
    ASSERT_TRUE(RunUntil([&] { return gotLocations; }));
    ASSERT_FALSE(locations.empty());
    ASSERT_FALSE(locations[0].SubAreas.empty());
    EXPECT_EQ(manager_->Locations().size(), locations.size());

    // The sub-area is copied into a shared object and given its configuration before it is
    // selected, because the selected design comes out of that configuration.
    auto area = std::make_shared<Velto::Data::SubAreaData>(locations[0].SubAreas[0]);
    bool gotConfig = false;
    manager_->GetLatestConfiguration(area->ID, false, [&](std::shared_ptr<Velto::Data::ConfigurationData> c) {
        area->ConfigurationData = std::move(c);
        gotConfig = true;
    });
    ASSERT_TRUE(RunUntil([&] { return gotConfig; }));
    ASSERT_TRUE(area->ConfigurationData);
    manager_->SetSelectedSubArea(area);
    ASSERT_TRUE(manager_->SelectedDesign());

    // An empty optional means no answer yet, so one variable serves as both the wait condition and
    // the result.
    std::optional<bool> saved;
    manager_->SaveCurrentDesign([&](bool ok) { saved = ok; });
    ASSERT_TRUE(RunUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    ASSERT_EQ(messenger_->NotificationQueue().size(), 1u);
    EXPECT_EQ(messenger_->NotificationQueue().front(), "Succesvol opgeslagen!");

    std::optional<std::string> questions;
    manager_->GetTextualQuestions([&](const std::string& text) { questions = text; });
    ASSERT_TRUE(RunUntil([&] { return questions.has_value(); }));
    EXPECT_NE(questions->find("\"question\""), std::string::npos) << *questions;

    std::optional<bool> terms;
    manager_->AcceptTerms([&](bool ok, const std::string&) { terms = ok; });
    ASSERT_TRUE(RunUntil([&] { return terms.has_value(); }));
    EXPECT_TRUE(*terms);
}

// --- Keeping the session alive ---

TEST_F(SessionTest, SessionIsRefreshedOnceTwentyMinutesAfterLogin) {
    ASSERT_TRUE(LogInResident());
    // 19 minutes stay short of the refresh and 2 more make 21, just past it. Another 25 reach 46
    // minutes, beyond the 40 at which a repeating timer would have fired again.
    RunAppTime(19 * 60);
    EXPECT_EQ(server_.RequestCount("/refreshSession"), 0u);
    RunAppTime(2 * 60);
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/refreshSession") == 1; }));
    RunAppTime(25 * 60);
    EXPECT_EQ(server_.RequestCount("/refreshSession"), 1u) << "one automatic refresh per login";
}

TEST_F(SessionTest, TheRefreshRenewsTheTokenAndTheSessionGoesOnUnderIt) {
    ASSERT_TRUE(LogInResident());
    const std::string before = manager_->CurrentUser()->Token;
    RunAppTime(21 * 60);
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/refreshSession") == 1; }));
    // A second wait is needed because the server counts the request before the app has necessarily
    // handled the answer and stored the new token.
    ASSERT_TRUE(RunUntil([&] { return manager_->CurrentUser()->Token != before; }));
    EXPECT_EQ(manager_->CurrentUser()->Token.size(), before.size());
    std::optional<bool> terms;
    manager_->AcceptTerms([&](bool ok, const std::string&) { terms = ok; });
    ASSERT_TRUE(RunUntil([&] { return terms.has_value(); }));
    EXPECT_TRUE(*terms) << "requests after the refresh carry the renewed token";
}

TEST_F(SessionTest, ReturningFromTheBackgroundRefreshesAndReportsAnExpiredSession) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    engine_->SetApplicationPaused(true);
    engine_->SetApplicationPaused(false);
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/refreshSession") == 1; }));
    // Lets the answer to the refresh arrive, so the empty queue shows that it raised no message
    // rather than that it was still under way.
    RunAppTime(0.5, 0.02);
    EXPECT_TRUE(MessageHeaders().empty()) << "a live session";

    // Only the backend's clock jumps, by 172800 seconds; the app learns of the expiry from the
    // answer to its next refresh.
    serverNow_ += 2 * 24 * 3600;  // past the token's lifetime
    engine_->SetApplicationPaused(true);
    engine_->SetApplicationPaused(false);
    const std::string expired = "Sessie verlopen | Uw sessie is verlopen.Log opnieuw in om door te kunnen gaan";
    ASSERT_TRUE(RunUntil([&] { return !MessageHeaders().empty(); }));
    ASSERT_EQ(MessageHeaders(), (std::vector<std::string>{expired}));
    int loggedOut = 0;
    // The handler is set before the message's callback is invoked by hand, standing in for the
    // resident confirming the message.
    manager_->sessionExpiredLogOut = [&] { ++loggedOut; };
    messenger_->MessageQueue().front().Callback();
    EXPECT_EQ(loggedOut, 1);
}

// --- The version check at start-up ---

struct VersionCase {
    // The name becomes part of the test's name. The messages must match the queue exactly and in
    // order, while dialogs sit in a queue of their own and are only counted.
    const char* name;
    const char* minimum;
    const char* latest;
    std::vector<std::string> messages;
    size_t dialogs;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

const std::string kUnsupported =
    "Download laatste versie app |  Uw huidige versie van de Tralvo app wordt niet meer door ons ondersteund. Ga "
    "verder om de laatste versie van de app te downloaden.";

class VersionCheckTest : public IntegrationTest::SessionFixture, public ::testing::WithParamInterface<VersionCase> {
protected:
    void Customize(Devserver::DevServerOptions& o) override {
        o.minimumSupportedVersion = GetParam().minimum;
        o.latestVersion = GetParam().latest;
        // The app's version is fixed here, so each case's outcome depends only on the two versions
        // the backend reports.
        appVersion_ = "2.3.9";
    }
};

TEST_P(VersionCheckTest, ShowsTheRightMessageHalfASecondAfterStart) {
    const VersionCase& c = GetParam();
    // The check is due at 0.5 seconds: at 0.4 no request may have been sent, and at 0.6 it must be
    // on its way.
    RunAppTime(0.4, 0.02);
    EXPECT_EQ(server_.RequestCount("/versionInfo"), 0u);
    RunAppTime(0.2, 0.02);
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/versionInfo") == 1; }));
    // The answer is delivered a few frames later.
    RunAppTime(0.3, 0.02);
    // Waits for at least the expected number, then runs a little longer so that a surplus message
    // would show in the exact checks below. For a case expecting nothing the condition holds at
    // once, and only the fixed waits give a wrong message time to appear.
    ASSERT_TRUE(RunUntil([&] { return MessageHeaders().size() + messenger_->DialogQueue().size() >= c.messages.size() + c.dialogs; }, 10));
    RunAppTime(0.1, 0.02);
    EXPECT_EQ(MessageHeaders(), c.messages);
    EXPECT_EQ(messenger_->DialogQueue().size(), c.dialogs);
    EXPECT_EQ(server_.RequestCount("/versionInfo"), 1u) << "once per start";
}

// Parts compare as numbers: 2.3.10 is newer than 2.3.9, though as text it would sort before it. A
// minimum of two parts gives the error message, yet a newer latest version still brings its
// dialog, as the third case shows.
INSTANTIATE_TEST_SUITE_P(
    Backends, VersionCheckTest,
    ::testing::Values(VersionCase{"RequiresNewerApp", "2.3.10", "2.3.10", {kUnsupported}, 0},
                      VersionCase{"TwoPartMinimum", "2.3", "2.3.9", {"Foutmelding | Geen juiste backend response"}, 0},
                      VersionCase{"TwoPartMinimumNewerLatest", "2.3", "2.4.0",
                                  {"Foutmelding | Geen juiste backend response"}, 1},
                      VersionCase{"NewerOptionalVersion", "2.0.0", "2.3.10", {}, 1},
                      VersionCase{"UpToDate", "2.3.9", "2.3.9", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
