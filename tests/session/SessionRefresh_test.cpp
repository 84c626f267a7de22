// The once-per-login session refresh, 20 minutes after the login by the wall clock, with the
// backend's answers from the in-memory transport.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/ProductCatalogue.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Process.h"
#include "platform/Storage.h"
#include "platform/http/MemoryTransport.h"
#include "session/CentralManager.h"

using Velto::CentralManager;
using namespace Velto::Data;

namespace {

// An engine with a central manager and a backend that answers everything.
struct World {
    World() {
        Platform::Http::MemoryTransport::Reply all;
        all.status = 200;
        all.body = "[]";
        answers->AnswerUnmatched(all);
        WebRequester::SetSettings(WebRequesterSetting("Test", "https://backend.test", "key"));
        manager = &engine.CreateObject("CentralManager").AddComponent<CentralManager>();
        Frame(0.02);
    }
    void Frame(double wallSeconds) {
        clock.Advance(wallSeconds);
        engine.RunFrame();
    }
    void LogIn() {
        auto user = std::make_shared<User>();
        user->ID = "u1";
        user->Token = "tok";
        user->Type = AccountType::TENANT;
        manager->SetCurrentUser(user);
    }
    size_t Refreshes() { return answers->Count("/refreshSession"); }

    // First, so that it ends last: the requester, the cache and the catalogue go with it.
    Platform::Process process{{::testing::TempDir() + "session_refresh_test", {}}};
    Platform::Http::ScopedMemoryTransport answers;
    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    CentralManager* manager = nullptr;
};

TEST(SessionRefresh, ComesTwentyMinutesAfterTheLoginByTheWallClock) {
    // How the 20 minutes pass: in frames of the longest step the engine takes, or with stalls
    // (a blocked frame, a stay in the background) that engine time, capped per frame, skips.
    struct Case {
        const char* what;
        double frame;   // wall seconds per ordinary frame
        double stall;   // one frame this long at the start, 0 for none
    } cases[] = {
        {"steady frames", 0.3, 0},
        {"one stall of 21 minutes", 0.02, 21 * 60},
        {"a stall of 15 minutes, then frames", 0.25, 15 * 60},
    };
    for (const Case& c : cases) {
        World w;
        w.LogIn();
        const double loginAt = w.clock.Now();
        if (c.stall > 0) w.Frame(c.stall);
        while (w.clock.Now() - loginAt < 20 * 60 - 1) {
            w.Frame(c.frame);
            ASSERT_EQ(w.Refreshes(), 0u) << c.what << ": before 20 minutes, at " << w.clock.Now() - loginAt;
        }
        for (int i = 0; i < 20; ++i) w.Frame(c.frame);
        EXPECT_EQ(w.Refreshes(), 1u) << c.what << ": engine time " << w.engine.Time();
        // Once per login: the next 20 minutes bring none.
        w.Frame(25 * 60);
        for (int i = 0; i < 5; ++i) w.Frame(c.frame);
        EXPECT_EQ(w.Refreshes(), 1u) << c.what;
    }
}

}  // namespace
