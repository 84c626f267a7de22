// The central manager without a backend: selections and their notifications, version rules,
// what happens without a user, and failure handling (with no endpoint set, every request
// fails at once with the web requester's not-set-up text). Backend round trips are in
// tests/integration.
#include "session/CentralManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/ProductCatalogue.h"
#include "core/Versioning.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/http/MemoryTransport.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "net/DownloadManager.h"
#include "platform/Process.h"
#include "platform/Storage.h"
#include "platform/Screen.h"
#include "ui/Messenger.h"

using Velto::CentralManager;
using namespace Velto::Data;

namespace {

// Puts the manager in one engine with a version component and a messenger, whose queues show what
// the user would be told. Time moves only through RunFor or explicit frames, so a test decides
// exactly when delayed work may happen.
class CentralManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        process.emplace(Platform::Process::Options{::testing::TempDir() + "central_manager_test", {}});
        versioning = &engine.CreateObject("Versioning").AddComponent<Versioning>();
        // The app version that the manager compares with the backend's; the version tests below
        // are built around 2.3.9 or replace it.
        versioning->version = "2.3.9";
        messenger = &engine.CreateObject("Messenger").AddComponent<Messenger>();
        manager = &engine.CreateObject("CentralManager").AddComponent<CentralManager>();
        // Stands in for opening a browser or store, so the tests can check which address was asked
        // for.
        manager->openUrl = [this](const std::string& url) { opened.push_back(url); };
    }
    void TearDown() override { process.reset(); }
    // The requester, the cache and the catalogue of one test.
    std::optional<Platform::Process> process;

    // Frames of 1/50 s until `seconds` of app time have passed.
    void RunFor(double seconds) {
        // The small tolerance absorbs rounding in the summed frame times. Without it, 0.1 s could
        // take a sixth frame when five steps of 0.02 s add up to slightly less than the end time.
        const double end = engine.Time() + seconds;
        while (engine.Time() < end - 1e-9) {
            clock.Advance(0.02);
            engine.RunFrame();
        }
    }
    // Flattens each queued message to "header | text | button", so a test compares all three at
    // once. Dialogs and notifications have queues of their own and do not appear here.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& m : messenger->MessageQueue()) out.push_back(m.Header + " | " + m.Message + " | " + m.BtnTxt);
        return out;
    }
    // Each call makes a new user object, which the manager treats as a change of user. The pointer
    // is returned so that tests can compare identity.
    CentralManager::UserPtr Login(AccountType type = AccountType::TENANT) {
        auto user = std::make_shared<User>();
        user->ID = "u1";
        user->Token = "tok";
        user->Type = type;
        manager->SetCurrentUser(user);
        return user;
    }

    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    Versioning* versioning = nullptr;
    Messenger* messenger = nullptr;
    CentralManager* manager = nullptr;
    std::vector<std::string> opened;
};

// Sets no selected design id, so a test starts from the state in which no design has been chosen
// yet. An empty list still gives a configuration, only one without designs.
std::shared_ptr<SubAreaData> SubAreaWithDesigns(std::vector<std::string> designIds) {
    auto area = std::make_shared<SubAreaData>();
    area->ID = "area-1";
    area->ConfigurationData = std::make_shared<ConfigurationData>();
    for (const auto& id : designIds) {
        auto design = std::make_shared<DesignData>();
        design->ID = id;
        area->ConfigurationData->Designs.push_back(design);
    }
    return area;
}

// --- Selections and their notifications ---

TEST_F(CentralManagerTest, LocationIsAnnouncedBeforeItIsStoredAndSubAreaAfter) {
    std::vector<std::string> log;
    // Reads the manager from inside the notification. For a location it still holds the old value,
    // here none, so a listener has to use its argument; a sub-area listener already finds the new
    // one stored.
    auto onLocationChangedConnection = manager->OnLocationChanged.Add([&](CentralManager::LocationPtr l) {
        log.push_back("location " + (l ? l->ID : "none") + ", stored " +
                      (manager->SelectedLocation() ? manager->SelectedLocation()->ID : "none"));
    });
    auto onSubAreaChangedConnection = manager->OnSubAreaChanged.Add([&](CentralManager::SubAreaPtr s) {
        log.push_back("subarea " + (s ? s->ID : "none") + ", stored " +
                      (manager->SelectedSubArea() ? manager->SelectedSubArea()->ID : "none"));
    });
    auto location = std::make_shared<Location>();
    location->ID = "loc-1";
    auto area = SubAreaWithDesigns({});
    manager->SetSelectedLocation(location);
    manager->SetSelectedLocation(location);  // the same: no notification
    manager->SetSelectedSubArea(area);
    manager->SetSelectedSubArea(area);
    EXPECT_EQ(log, (std::vector<std::string>{"location loc-1, stored none", "subarea area-1, stored area-1"}));
    EXPECT_TRUE(manager->HasLocation());
    EXPECT_TRUE(manager->HasSubArea());
}

TEST_F(CentralManagerTest, SelectedDesignFollowsTheSubAreasConfiguration) {
    std::vector<std::string> changes;
    auto designChangedConnection = manager->DesignChanged.Add([&](CentralManager::DesignPtr d) { changes.push_back(d ? *d->ID : "none"); });
    EXPECT_EQ(manager->SelectedDesign(), nullptr);

    auto area = SubAreaWithDesigns({"d1", "d2"});
    manager->SetSelectedSubArea(area);
    // No design was chosen, so the first in the list counts as selected.
    ASSERT_NE(manager->SelectedDesign(), nullptr);
    EXPECT_EQ(*manager->SelectedDesign()->ID, "d1");

    auto second = area->ConfigurationData->Designs[1];
    // Selecting writes the design's id into the sub-area's own configuration, so the choice
    // belongs to that sub-area. The second, identical call raises no event, which is why one
    // change is recorded.
    manager->SetSelectedDesign(second);
    manager->SetSelectedDesign(second);
    EXPECT_EQ(manager->SelectedDesign(), second);
    EXPECT_EQ(area->ConfigurationData->SelectedDesignID, "d2");
    EXPECT_EQ(changes, (std::vector<std::string>{"d2"}));

    // A sub-area without a configuration has no design and ignores a new one.
    manager->SetSelectedSubArea(std::make_shared<SubAreaData>());
    manager->SetSelectedDesign(second);
    EXPECT_EQ(manager->SelectedDesign(), nullptr);
    // Still the one change from before: the ignored selection was not announced either.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CentralManagerTest, UserIsReplacedOnlyByAnotherUser) {
    std::vector<CentralManager::UserPtr> seen;
    auto userChangedConnection = manager->UserChanged.Add([&](CentralManager::UserPtr u) { seen.push_back(u); });
    auto first = Login();
    manager->SetCurrentUser(first);
    // A null user is ignored: it neither clears the current user nor raises the event.
    manager->SetCurrentUser(nullptr);
    // The copy has the same id and token but is another object. It is still announced, so the
    // comparison is by object and not by id.
    auto sameResidentAgain = std::make_shared<User>(*first);  // a new login returns a new object
    manager->SetCurrentUser(sameResidentAgain);
    EXPECT_EQ(seen, (std::vector<CentralManager::UserPtr>{first, sameResidentAgain}));
}

TEST_F(CentralManagerTest, DeepLinkLoginMakesAResidentHoldingOnlyTheToken) {
    manager->DeepLinkLogin("deep-token");
    ASSERT_TRUE(manager->HasUser());
    EXPECT_EQ(manager->CurrentUser()->Token, "deep-token");
    EXPECT_EQ(manager->CurrentUser()->Type, AccountType::TENANT);
    EXPECT_TRUE(manager->CurrentUser()->ID.empty());
}

TEST_F(CentralManagerTest, LogOutClearsTheSelectionButKeepsTheUser) {
    std::vector<std::string> log;
    auto onLocationChangedConnection = manager->OnLocationChanged.Add([&](CentralManager::LocationPtr l) { log.push_back(l ? "location" : "no location"); });
    auto onSubAreaChangedConnection = manager->OnSubAreaChanged.Add([&](CentralManager::SubAreaPtr s) { log.push_back(s ? "subarea" : "no subarea"); });
    auto user = Login();
    manager->SetSelectedLocation(std::make_shared<Location>());
    manager->SetSelectedSubArea(SubAreaWithDesigns({"d1"}));
    manager->SetSelectedProject(std::make_shared<Project>());
    manager->LogOut();
    // The location is cleared before the sub-area, and each listener gets a null pointer. The
    // project is cleared as well, which is checked separately below.
    EXPECT_EQ(log, (std::vector<std::string>{"location", "subarea", "no location", "no subarea"}));
    EXPECT_FALSE(manager->HasLocation());
    EXPECT_FALSE(manager->HasSubArea());
    EXPECT_EQ(manager->SelectedProject(), nullptr);
    EXPECT_TRUE(manager->HasUser());
    EXPECT_EQ(manager->CurrentUser(), user);
}

TEST_F(CentralManagerTest, LogOutLeavesNoTokenInTheProcess) {
    Platform::Http::ScopedMemoryTransport answers;
    // Answers every request that has no answer of its own, so both calls below complete and can be
    // counted.
    answers->AnswerUnmatched({200, "[]"});
    WebRequester::SetSettings(WebRequesterSetting("Test", "https://backend.test", "key"));
    manager->DeepLinkLogin("deep-secret");
    auto user = manager->CurrentUser();
    int answered = 0;
    // One call of each kind, because ordinary requests and byte uploads have separate header sets
    // that each carry the token.
    manager->GetLocations([&](const auto&) { ++answered; });
    manager->PostScreenshot("a1", "front", {1, 2, 3}, [&](bool) { ++answered; });
    RunFor(0.2);
    ASSERT_EQ(answered, 2);
    size_t withToken = 0;
    for (const auto& r : answers->Requests()) withToken += r.Header("authorization") == "deep-secret";
    // Shows that the token really was sent before the log-out; without this, its absence
    // afterwards would prove nothing.
    EXPECT_GE(withToken, 2u);

    manager->LogOut();
    // Drops the requests made with the token, so the loop at the end sees only those sent after
    // the log-out.
    answers->ClearRequests();
    // The token is emptied inside the shared object. Merely letting go of the object would leave
    // the token readable through this second pointer.
    EXPECT_TRUE(user->Token.empty()) << "every holder of the user object sees it gone";
    EXPECT_EQ(manager->CurrentUser(), user);
    // The header stays in place with an empty value; dereferencing the lookup relies on it still
    // being there.
    EXPECT_EQ(*WebRequester::DefaultHeaders().Get("authorization"), "");
    EXPECT_EQ(*WebRequester::ByteHeaders().Get("authorization"), "");
    // The user is kept after a log-out, so this call still sends a request. The check that the
    // list is not empty keeps the loop from passing without having looked at anything.
    manager->GetLocations([&](const auto&) { ++answered; });
    RunFor(0.2);
    ASSERT_FALSE(answers->Requests().empty());
    for (const auto& r : answers->Requests()) EXPECT_EQ(r.Header("authorization"), "") << r.target;
}

// --- Versions ---

struct VersionCase {
    const char* app;
    const char* backend;
    // True when the app is older, false when it is equal or newer, and no value when the backend's
    // text cannot be compared.
    std::optional<bool> older;
    const char* message;  // the message shown, or "" for none
};

// GoogleTest finds this by its name and the argument's namespace, and uses it to print a readable
// parameter.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.app << " vs '" << c.backend << "'"; }

class VersionComparisonTest : public CentralManagerTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionComparisonTest, ComparesNumericallyAndRejectsBadTexts) {
    const VersionCase& c = GetParam();
    versioning->version = c.app;
    // Parts are compared as numbers from left to right. For 2.3.9 against 2.3.10 the first two are
    // equal and 9 < 10 makes the app older, where a text comparison would put "10" before "9". For
    // 2.4.0 against 2.3.10 the middle part decides, and the last is not considered.
    EXPECT_EQ(manager->IsAppOlderThan(c.backend), c.older);
    if (*c.message)
        EXPECT_EQ(Messages(), (std::vector<std::string>{std::string("Foutmelding | ") + c.message + " | OK"}));
    else
        EXPECT_TRUE(Messages().empty());
}

// The last five cases give no result. An empty text has its own message; too few parts, too many,
// a letter or an empty part share the other one.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionComparisonTest,
    ::testing::Values(VersionCase{"2.3.9", "2.3.10", true, ""}, VersionCase{"2.4.0", "2.3.10", false, ""},
                      VersionCase{"2.3.10", "2.3.10", false, ""}, VersionCase{"2.3.10", "2.3.9", false, ""},
                      VersionCase{"9.9.9", "10.0.0", true, ""}, VersionCase{"3.0.0", "2.9.9", false, ""},
                      VersionCase{"1.2.3", "1.3.0", true, ""},
                      VersionCase{"2.3.9", "", std::nullopt, "geen minimum versie beschikbaar"},
                      VersionCase{"2.3.9", "2.3", std::nullopt, "Geen juiste backend response"},
                      VersionCase{"2.3.9", "2.3.9.1", std::nullopt, "Geen juiste backend response"},
                      VersionCase{"2.3.9", "2.x.1", std::nullopt, "Geen juiste backend response"},
                      VersionCase{"2.3.9", "2..1", std::nullopt, "Geen juiste backend response"}));

// Compared literally, so the double space after the first separator is part of the expected text.
const std::string kUnsupported =
    "Download laatste versie app |  Uw huidige versie van de Tralvo app wordt niet meer door ons ondersteund. Ga "
    "verder om de laatste versie van de app te downloaden. | Download";

TEST_F(CentralManagerTest, UnsupportedAppGetsOnlyTheDownloadMessage) {
    // 2.3.9 is older than both versions, yet only the minimum counts: an unsupported app is not
    // also offered the dialog that can be put off.
    manager->CheckVersionDocument({{"minimumSupportedVersion", "2.3.10"}, {"latestVersion", "3.0.0"}});
    EXPECT_EQ(Messages(), (std::vector<std::string>{kUnsupported}));
    EXPECT_TRUE(messenger->DialogQueue().empty());
    // Runs what the Download button would run.
    messenger->MessageQueue().front().Callback();
    EXPECT_EQ(opened, (std::vector<std::string>{manager->storePageUrl}));
}

TEST_F(CentralManagerTest, OlderThanLatestAsksWithDownloadAndLater) {
    // 2.3.9 meets the minimum of 2.0.0 but is older than 2.4.0, so the user gets a dialog with a
    // choice and not the compulsory message.
    manager->CheckVersionDocument({{"minimumSupportedVersion", "2.0.0"}, {"latestVersion", "2.4.0"}});
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(messenger->DialogQueue().size(), 1u);
    const DialogObject& dialog = messenger->DialogQueue().front();
    EXPECT_EQ(dialog.Header, "Download laatste versie app");
    EXPECT_EQ(dialog.Message,
              "U heeft een oude versie van de Tralvo app geïnstalleerd. Het kan zijn dat deze versie niet optimaal "
              "functioneert. Wilt u de laatste versie van de app downloaden?");
    EXPECT_EQ(dialog.okName, "Download");
    EXPECT_EQ(dialog.cancelName, "Later");
    // False is the answer for Later and must open nothing; true then opens the store page once.
    dialog.Callback(false);
    EXPECT_TRUE(opened.empty());
    dialog.Callback(true);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(CentralManagerTest, TwoPartMinimumIsReportedAndTheLatestCheckStillRuns) {
    // A minimum that cannot be read does not make the app unsupported. The error is reported, and
    // 2.3.9 against 2.3.10 still leads to the dialog.
    manager->CheckVersionDocument({{"minimumSupportedVersion", "2.3"}, {"latestVersion", "2.3.10"}});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Foutmelding | Geen juiste backend response | OK"}));
    EXPECT_EQ(messenger->DialogQueue().size(), 1u);
}

TEST_F(CentralManagerTest, DocumentWithoutVersionsReportsBothMissing) {
    manager->CheckVersionDocument({});
    // One message for each missing version. The text speaks of the minimum version in both cases,
    // so the same line is expected twice.
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, "Foutmelding | geen minimum versie beschikbaar | OK")));
    EXPECT_TRUE(messenger->DialogQueue().empty());
}

TEST_F(CentralManagerTest, CurrentAppGetsNoMessage) {
    // Equal versions do not count as older, for the minimum or for the latest.
    manager->CheckVersionDocument({{"minimumSupportedVersion", "2.3.9"}, {"latestVersion", "2.3.9"}});
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(messenger->DialogQueue().empty());
}

// --- Nothing without a user ---

struct WrapperCase {
    const char* name;
    // Each call adds 1 to the counter for the expected failure answer and 100 for any other, so a
    // total of exactly 1 means one answer, and the right one.
    std::function<void(CentralManager&, int& calls)> call;
    const char* failureTitle;  // the message title when the request fails with a user, "" for none
};

void PrintTo(const WrapperCase& c, std::ostream* os) { *os << c.name; }

class WrapperTest : public CentralManagerTest, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(WrapperTest, SendsNothingWithoutAUserAndReportsFailuresWithOne) {
    const WrapperCase& c = GetParam();
    int calls = 0;
    Platform::ScopedLogCapture log;
    // Runs first without a user. With no endpoint set, an attempted request would leave the
    // not-set-up text in the log, so its absence shows that the manager stopped earlier.
    c.call(*manager, calls);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(log.Contains(WebRequester::notSetUpText)) << "no request may be sent";
    EXPECT_TRUE(Messages().empty());

    Login();
    // The same operation now gets as far as the requester, fails there and has to answer its
    // caller.
    c.call(*manager, calls);
    RunFor(0.1);  // downloads answer in a later frame
    EXPECT_EQ(calls, 1) << "the failure is answered";
    if (*c.failureTitle) {
        ASSERT_EQ(messenger->MessageQueue().size(), 1u);
        EXPECT_EQ(messenger->MessageQueue().front().Header, c.failureTitle);
    } else {
        EXPECT_TRUE(Messages().empty());
    }
}

// The titles differ in capitals and language between operations and are compared exactly. The case
// names become part of the test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, WrapperTest,
    ::testing::Values(
        WrapperCase{"GetLocations",
                    [](CentralManager& m, int& n) {
                        // A failure arrives as an empty list, so the caller cannot tell it from a
                        // user without locations except by the message.
                        m.GetLocations([&n](const std::vector<Location>& l) { n += l.empty() ? 1 : 100; });
                    },
                    "error"},
        WrapperCase{"GetReferenceAreas",
                    [](CentralManager& m, int& n) {
                        m.GetReferenceAreas([&n](const auto& areas) { n += areas ? 100 : 1; });
                    },
                    "Error"},
        WrapperCase{"GetLatestConfiguration",
                    [](CentralManager& m, int& n) {
                        m.GetLatestConfiguration("c1", false, [&n](auto config) { n += config ? 100 : 1; });
                    },
                    "Error"},
        WrapperCase{"GetTextualQuestions",
                    [](CentralManager& m, int& n) {
                        m.GetTextualQuestions([&n](const std::string& text) {
                            // Here the error text itself is handed to the callback, and no message
                            // is shown.
                            n += text == WebRequester::notSetUpText ? 1 : 100;
                        });
                    },
                    ""},
        WrapperCase{"PostTextualQuestions", [](CentralManager& m, int& n) { m.PostTextualQuestions("{}", [&n] { ++n; }); },
                    "Error"},
        WrapperCase{"OrderLocation",
                    [](CentralManager& m, int& n) { m.OrderLocation("l1", [&n](bool ok) { n += ok ? 100 : 1; }); },
                    ""},
        WrapperCase{"PostScreenshot",
                    [](CentralManager& m, int& n) {
                        m.PostScreenshot("a1", "front", {1, 2, 3}, [&n](bool ok) { n += ok ? 100 : 1; });
                    },
                    "Error"},
        WrapperCase{"GetProductMetaData",
                    [](CentralManager& m, int& n) {
                        m.GetProductMetaData("p1", true, [&n](auto product) { n += product ? 100 : 1; });
                    },
                    ""},
        WrapperCase{"GetProductPicture",
                    [](CentralManager& m, int& n) {
                        m.GetProductPicture("p1", [&n](auto picture) { n += picture ? 100 : 1; });
                    },
                    "Foutmelding"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CentralManagerTest, FailedVariationTextureShowsAMessageAndDoesNotCallBack) {
    Login();
    int calls = 0;
    manager->GetVariationTexture("vg", "Wit", [&](auto) { ++calls; });
    RunFor(0.1);
    // Unlike the picture request, which answers with null, a failed texture request leaves its
    // caller without an answer; code that waits for the callback would wait on.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Foutmelding | Kan de variatieTexture niet downloaden voor Wit | OK"}));
}

TEST_F(CentralManagerTest, ProductPictureFailureNamesTheProduct) {
    Login();
    // No callback is given, so the failure path must show its message without having anything to
    // call.
    manager->GetProductPicture("p-17", {});
    RunFor(0.1);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Foutmelding |  Kan de icon voor het product met het id p-17 niet vinden | OK"}));
}

TEST_F(CentralManagerTest, FailedProductRequestDeliversNoRecordAndStoresNothing) {
    Login();
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // record. No frame runs in between, so the failure is answered within the call itself.
    std::optional<std::optional<ProductData>> answer;
    manager->GetProductMetaData("p1", true, [&](std::optional<ProductData> p) { answer = std::move(p); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(Velto::ProductCatalogue::Instance().Catalogue().empty());
}

TEST_F(CentralManagerTest, PlannerGetsNoTextualQuestions) {
    // A user is present here, so it is the account type that stops both calls before any request,
    // without an answer to the caller.
    Login(AccountType::PLANNER);
    int calls = 0;
    Platform::ScopedLogCapture log;
    manager->GetTextualQuestions([&](const std::string&) { ++calls; });
    manager->PostTextualQuestions("{}", [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(log.Contains(WebRequester::notSetUpText));
}

TEST_F(CentralManagerTest, AcceptTermsWithoutAUserAnswersAtOnce) {
    std::optional<std::pair<bool, std::string>> answer;
    manager->AcceptTerms([&](bool ok, const std::string& text) { answer.emplace(ok, text); });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, "No user logged in");
}

TEST_F(CentralManagerTest, SavingWithoutASelectedDesignNeverCallsBack) {
    Login();
    int calls = 0;
    // First without any sub-area, then with one whose configuration holds no designs; neither gets
    // an answer, not even a failure.
    manager->SaveCurrentDesign([&](bool) { ++calls; });
    manager->SetSelectedSubArea(SubAreaWithDesigns({}));
    manager->SaveCurrentDesign([&](bool) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(CentralManagerTest, SavingWithNothingToSaveFailsInsteadOfSucceeding) {
    Login();
    std::optional<bool> answer;
    manager->SaveCurrentConfiguration(true, [&](bool ok) { answer = ok; });
    // An optional without a value is not equal to false, so this also proves that the callback
    // ran.
    EXPECT_EQ(answer, false);
}

TEST_F(CentralManagerTest, FailedSaveShowsTheErrorAndReportsFailure) {
    Login();
    manager->SetSelectedSubArea(SubAreaWithDesigns({"d1"}));
    std::optional<bool> answer;
    manager->SaveCurrentDesign([&](bool ok) { answer = ok; });
    // The failure reaches both sides: the caller gets false and the user sees the requester's
    // text. No notification is queued beside it.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error | " + WebRequester::notSetUpText + " | OK"}));
    EXPECT_TRUE(messenger->NotificationQueue().empty());
}

TEST_F(CentralManagerTest, RecordsAskForTheirMissingPictureThroughTheSession) {
    ProductData product;
    product.ID = "p-5";
    EXPECT_EQ(product.Picture(), nullptr);
    EXPECT_TRUE(Messages().empty()) << "no user: no request";
    Login();
    // Null comes back at once while the picture is requested. The earlier try without a user does
    // not block this one, so the record asks again as long as it has no picture.
    EXPECT_EQ(product.Picture(), nullptr);
    RunFor(0.1);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Foutmelding |  Kan de icon voor het product met het id p-5 niet vinden | OK"}));
}

// --- Catalogue population and timing ---

TEST_F(CentralManagerTest, CatalogueIsPopulatedOneTenthOfASecondAfterTheUserChanged) {
    // The manager follows user changes only once it has started, so this frame has to come before
    // the login.
    engine.RunFrame();  // Start
    manager->DeepLinkLogin("t");
    // Four frames of 0.02 s stay below the delay of 0.1 s; the two that follow reach 0.12 s and
    // pass it.
    RunFor(0.08);
    EXPECT_EQ(manager->CatalogueFillState(), CentralManager::FillState::Idle);
    RunFor(0.04);
    // No backend: the index request fails, with the message titled "error".
    EXPECT_EQ(manager->CatalogueFillState(), CentralManager::FillState::Failed);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"error | " + Velto::Data::ApiManager::noCatalogueText + " | OK"}));
    EXPECT_FALSE(Velto::ProductCatalogue::Instance().IsReady());
}

TEST_F(CentralManagerTest, PopulatingWithoutAUserDoesNothing) {
    int calls = 0;
    manager->PopulateProductCatalogue([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    // A refused fill leaves the state at Idle and not at Failed, and its callback is not run.
    EXPECT_EQ(manager->CatalogueFillState(), CentralManager::FillState::Idle);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CentralManagerTest, ReturningFromTheBackgroundWithAFailedRefreshExpiresTheSession) {
    int loggedOut = 0;
    manager->sessionExpiredLogOut = [&] { ++loggedOut; };
    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    EXPECT_TRUE(Messages().empty()) << "no user: nothing happens";

    Login();
    engine.SetApplicationPaused(true);
    EXPECT_TRUE(Messages().empty()) << "going into the background: nothing happens";
    // The refresh is tried on the way back, not on the way out. With no endpoint it fails at once,
    // so the message is there without another frame.
    engine.SetApplicationPaused(false);
    ASSERT_EQ(Messages(), (std::vector<std::string>{
                              "Sessie verlopen | Uw sessie is verlopen.Log opnieuw in om door te kunnen gaan | OK"}));
    // Runs the message's button by hand; after it the log-out hook has been called exactly once.
    messenger->MessageQueue().front().Callback();
    EXPECT_EQ(loggedOut, 1);
}

TEST_F(CentralManagerTest, EmptyTokenIsNotRefreshed) {
    auto user = std::make_shared<User>();
    // The user has no token, so returning to the app brings no refresh and no expiry message,
    // unlike the login with a token above.
    manager->SetCurrentUser(user);
    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CentralManagerTest, NewScreenSizeIsAppliedOnce) {
    std::vector<std::pair<int, int>> applied;
    manager->applyResolution = [&](int w, int h) { applied.emplace_back(w, h); };
    Platform::Screen::SetSize(800, 600);
    // Three frames pass at the first size but only one entry is recorded, so the size is applied
    // on a change and not on every frame.
    RunFor(0.06);
    Platform::Screen::SetSize(1024, 768);
    RunFor(0.04);
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{800, 600}, {1024, 768}}));
}

}  // namespace
