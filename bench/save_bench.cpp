// A resident's save of the furnished bathroom, as the resident waits for it: the real app
// (headless renderer at 1280 x 720, the wall clock and 60 frames per second pacing) logged in
// against the demo backend with the bathroom open, the menu's save button tapped, until
// "Succesvol opgeslagen!" shows. In between: the room written back, the kept copy on the
// device, five views rendered, read back, encoded and uploaded one after the other, and the
// configuration posted and confirmed.
//
//   BM_SaveFurnishedRoom    tap to "Succesvol opgeslagen!" (manual time, one save an iteration)
//
// Counters (means over the iterations): screenshots_ms (the series: first view to the fifth
// upload's answer), configuration_ms (the series' end to the message), frames (frames from the
// tap to the message).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "DevServer.h"
#include "app/App.h"
#include "core/Events.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "net/StartupFlags.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "platform/ui/UIQuery.h"
#include "shell/LoginRun.h"
#include "shell/OpenRoomRun.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Session {
    fs::path dir;
    Devserver::DevServer server;
    std::unique_ptr<Velto::App> app;
    std::string error;
    SteadyClock::time_point seriesStarted, seriesEnded;
    bool seriesRunning = false;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions;
    // A tap asked for is made in the next frame's input phase, where a script's taps are made.
    std::string tapName;
    bool tapped = false;
    SteadyClock::time_point tappedAt;

    bool Open() {
        dir = fs::temp_directory_path() / ("tralvo-save-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "app-data");
        Devserver::DevServerOptions options;
        options.dbPath = (dir / "devserver.sqlite").string();
        options.port = 0;
        options.pwhashOpsLimit = 1;
        options.pwhashMemLimit = 8192;
        if (!Devserver::DevServer::SeedOnly(options, &error) || !server.Start(options, &error)) return false;

        Platform::Log::SetLevel(std::getenv("TRALVO_BENCH_LOG") ? Platform::LogLevel::Info : Platform::LogLevel::Error);
        Velto::Net::StartupFlags net;
        net.endpoint = "http://127.0.0.1:" + std::to_string(server.Port());
        if (!Velto::Net::ApplyStartupFlags(net, error)) return false;
        Velto::AppOptions o;
        o.headless = true;
        o.logLevel = std::getenv("TRALVO_BENCH_LOG") ? "info" : "error";
        o.dataDir = (dir / "app-data").string();
        o.assetsDir = TRALVO_ASSETS_DIR;
        o.initialState = "TenantConfig";  // as the command line's --open-room does
        Platform::Storage::SetAssetsDirectory(o.assetsDir);
        Platform::Storage::SetDataDirectory(o.dataDir);
        Velto::OpenRoomRun::quitWhenPictured = false;
        app = std::make_unique<Velto::App>(std::move(o));
        if (!app->Start()) {
            error = "the app did not start";
            return false;
        }
        subscriptions.push_back(ArvoTools::GlobalEvents::Subscription::To<Velto::ScreenshotEvent>(
            std::function<void(Velto::ScreenshotEvent&)>([this](Velto::ScreenshotEvent& e) {
                seriesRunning = e.takingScreenshots;
                (e.takingScreenshots ? seriesStarted : seriesEnded) = SteadyClock::now();
            })));
        Velto::LoginFlags login;
        login.residentLogin = true;
        login.zipCode = "1011AB";
        login.houseNumber = "12";
        login.pin = "2468";
        login.openRoom = "badkamer";
        app->GetEngine().AddHook(Platform::Phase::Input, [this] {
            if (tapName.empty()) return;
            tapped = Platform::UI::TapName(tapName);
            tappedAt = SteadyClock::now();
            tapName.clear();
        });
        Velto::StartHeadlessLogin(app->GetEngine(), login);
        // The room with its products: the state, a product's dot, and time for them to grow in.
        if (!RunUntil([] {
                auto* flow = ArvoTools::Flow::FlowController::Instance();
                return flow && flow->CurrentStateName() == "TenantConfig" && Platform::UI::FindVisibleByName("Dot");
            }, 120.0)) {
            error = "the bathroom did not open with its products";
            return false;
        }
        RunFor(12.0);
        return true;
    }
    // One frame at the app's own pace (60 frames per second at most).
    void Frame() {
        const auto begin = SteadyClock::now();
        app->GetEngine().RunFrame();
        const auto budget = std::chrono::microseconds(16667);
        const auto spent = SteadyClock::now() - begin;
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (SteadyClock::now() > end) return false;
            Frame();
        }
        return true;
    }
    void RunFor(double seconds) {
        RunUntil([] { return false; }, seconds);
    }
    ~Session() {
        subscriptions.clear();
        app.reset();
        server.Stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_SaveFurnishedRoom(benchmark::State& state) {
    Session s;
    if (!s.Open()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string done = "Succesvol opgeslagen!";
    double seriesSum = 0, afterSum = 0, frameSum = 0;
    int saves = 0;
    for (auto _ : state) {
        s.tapName = "BtnSaveConfigCircle";
        s.tapped = false;
        long frames = 0;
        s.Frame();
        if (!s.tapped) {
            state.SkipWithError("no save button on screen");
            break;
        }
        const bool saved = s.RunUntil([&] {
            ++frames;
            return Platform::UI::IsTextVisible(done);
        }, 20.0);
        const auto shown = SteadyClock::now();
        if (!saved) {
            std::string texts;
            for (const auto& t : Platform::UI::VisibleTexts()) texts += " \"" + t + "\"";
            Platform::Log::Error("on screen:" + texts);
            state.SkipWithError("the save did not end in \"Succesvol opgeslagen!\" within 20 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - s.tappedAt).count());
        seriesSum += Ms(s.seriesEnded - s.seriesStarted);
        afterSum += Ms(shown - s.seriesEnded);
        frameSum += static_cast<double>(frames);
        ++saves;
        // The message goes and the save button's panel folds before the next tap.
        s.RunUntil([&] { return !Platform::UI::IsTextVisible(done); }, 20.0);
        s.RunFor(3.5);
    }
    if (saves > 0) {
        state.counters["screenshots_ms"] = seriesSum / saves;
        state.counters["configuration_ms"] = afterSum / saves;
        state.counters["frames"] = frameSum / saves;
    }
}
BENCHMARK(BM_SaveFurnishedRoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
