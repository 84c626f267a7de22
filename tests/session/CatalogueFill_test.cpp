// Filling the catalogue after a login, with the backend's answers from the in-memory transport:
// product records that cannot be had are counted and the user is told, instead of a catalogue
// that silently looks complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/ProductCatalogue.h"
#include "core/UserNotice.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Process.h"
#include "platform/Storage.h"
#include "platform/http/MemoryTransport.h"
#include "session/CentralManager.h"

namespace {

namespace Http = Platform::Http;
using Velto::CentralManager;

class CatalogueFillTest : public ::testing::Test {
protected:
    // The process is created first because it holds the requester that the settings go to, and the
    // notice sink is in place before any fill can report.
    void SetUp() override {
        process.emplace(Platform::Process::Options{::testing::TempDir() + "catalogue_fill_test", {}});
        WebRequester::SetSettings(WebRequesterSetting("Test", "https://backend.test", "0"));
        Velto::UserNotice::Sink sink;
        // Only the header and the text are kept, joined as "header | text"; the callback and the
        // button text are ignored.
        sink.message = [this](const std::string& header, const std::string& message, std::function<void()>,
                              const std::string&) { messages.push_back(header + " | " + message); };
        Velto::UserNotice::Install(std::move(sink));
        manager = &engine.CreateObject("CentralManager").AddComponent<CentralManager>();
        engine.RunFrame();  // started: it follows user changes from now on
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to be gone before the fixture is.
        Velto::UserNotice::Uninstall();
        process.reset();
    }
    // The requester, the cache and the catalogue of one test.
    std::optional<Platform::Process> process;

    // Logs a user in, which fills the catalogue from an index of `ids`; ids in `failing` answer
    // 500, ids in `unreadable` answer a body without a record.
    void Fill(const std::string& userId, const std::vector<std::string>& ids, const std::vector<std::string>& failing,
              const std::vector<std::string>& unreadable) {
        std::string index = R"({"result":[)";
        for (size_t i = 0; i < ids.size(); ++i) {
            // The comma goes before each entry but the first: ids 1 and 2 give
            // {"id":"1","name":"P1"},{"id":"2","name":"P2"}. The closing "]}" follows when the
            // index answer is registered.
            index += (i ? "," : "") + std::string(R"({"id":")") + ids[i] + R"(","name":"P)" + ids[i] + R"("})";
            std::string record = R"({"result":{"id":")" + ids[i] + R"(","name":"Product )" + ids[i] +
                                 R"(","boxSize":{"X":0.6,"Y":0.85,"Z":0.56}}})";
            // The two kinds of failure stay separate: a failing id keeps a well-formed body under
            // status 500, an unreadable one keeps status 200 with a body that has no result.
            long status = 200;
            if (std::find(failing.begin(), failing.end(), ids[i]) != failing.end()) status = 500;
            if (std::find(unreadable.begin(), unreadable.end(), ids[i]) != unreadable.end()) record = R"({"noResult":1})";
            answers->Answer(Http::Method::Get, "/product/" + ids[i], {status, record});
        }
        answers->Answer(Http::Method::Get, "/publishedProducts", {200, index + "]}"});
        auto user = std::make_shared<Velto::Data::User>();
        user->ID = userId;  // another user: a fill of its own
        user->Token = "tok";
        manager->SetCurrentUser(user);
        // At most 50 frames of 0.02 s, one second of app time, so a fill that never finishes ends
        // in the assertion below and not in an endless loop.
        for (int i = 0; i < 50 && manager->CatalogueFillState() != CentralManager::FillState::Done; ++i) {
            clock.Advance(0.02);
            engine.RunFrame();
        }
        ASSERT_EQ(manager->CatalogueFillState(), CentralManager::FillState::Done);
    }

    // Members are destroyed in reverse order: the engine goes before the clock it was built on,
    // and the transport outlives both.
    Http::ScopedMemoryTransport answers;
    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    CentralManager* manager = nullptr;
    std::vector<std::string> messages;
};

TEST_F(CatalogueFillTest, MissingRecordsAreCountedAndTheUserIsToldOnce) {
    // The missing count is the failing and unreadable ids together. The Dutch text takes the
    // singular "ontbreekt" for one product and the plural "ontbreken" for more.
    struct Case {
        const char* name;
        std::vector<std::string> failing, unreadable;
        size_t missing;
        const char* message;  // nullptr: none
    } cases[] = {
        {"all there", {}, {}, 0, nullptr},
        {"one failed", {"2"}, {}, 1,
         "Foutmelding | De catalogus kon niet volledig worden geladen: 1 van de 3 producten ontbreekt. "
         "Controleer de verbinding en probeer het later opnieuw."},
        {"failed and unreadable", {"1"}, {"3"}, 2,
         "Foutmelding | De catalogus kon niet volledig worden geladen: 2 van de 3 producten ontbreken. "
         "Controleer de verbinding en probeer het later opnieuw."},
        {"none could be loaded", {"1", "2", "3"}, {}, 3,
         "Foutmelding | De catalogus kon niet volledig worden geladen: 3 van de 3 producten ontbreken. "
         "Controleer de verbinding en probeer het later opnieuw."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the comparison below proves one message per fill and not one
        // in total.
        messages.clear();
        // The case name doubles as the user id, which makes every case a different user.
        Fill(c.name, {"1", "2", "3"}, c.failing, c.unreadable);
        // A failed ASSERT inside Fill only leaves Fill, so the state is checked again here.
        EXPECT_EQ(manager->CatalogueFillState(), CentralManager::FillState::Done);
        // Ready holds even when nothing could be loaded: in the last case all three records are
        // missing and the catalogue has size 3 - 3 = 0.
        EXPECT_TRUE(Velto::ProductCatalogue::Instance().IsReady());
        EXPECT_EQ(manager->MissingCatalogueRecords(), c.missing);
        EXPECT_EQ(Velto::ProductCatalogue::Instance().Catalogue().size(), 3 - c.missing);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        } else {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // reached on an empty list.
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
}

}  // namespace
