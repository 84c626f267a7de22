#include "app/App.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/StartScreen.h"
#include "core/ComponentExtensions.h"
#include "core/Events.h"
#include "core/Flow.h"
#include "core/Versioning.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "ui/Messenger.h"

namespace Velto {
namespace {
std::atomic<bool> g_stopSignal{false};

void OnStopSignal(int) { g_stopSignal = true; }

// One frame of 1/60 s per step, without waiting: deterministic headless runs.
class FixedStepClock final : public Platform::Clock {
public:
    double Now() override { return now_; }
    void Step() { now_ += 1.0 / 60.0; }

private:
    double now_ = 0;
};

bool ParseNumber(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && out >= 0;
    } catch (...) {
        return false;
    }
}
}  // namespace

std::string UsageText() {
    return "Usage: tralvo [options]\n"
           "  --headless            run without a window (EGL, no display needed)\n"
           "  --frames N            stop after N frames\n"
           "  --seconds S           stop after S seconds of app time\n"
           "  --fixed-clock         advance 1/60 s per frame without waiting\n"
           "  --initial-state NAME  start the flow in this state\n"
           "  --log-level LEVEL     debug, info, warning, error or off (default info)\n"
           "  --data-dir DIR        private data directory (default $TRALVO_DATA_DIR or ~/.local/share/tralvo)\n"
           "  --assets DIR          packaged resources (default the build's assets/)\n"
           "  --version             print the app version\n"
           "  --help                print this text\n";
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args, AppOptions& o, std::string& output) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                output = "tralvo: " + a + " needs a value\n" + UsageText();
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            output = UsageText();
            return CommandLineResult::ExitSuccess;
        } else if (a == "--version") {
            output = std::string(Versioning::kBuiltInVersion) + "\n";
            return CommandLineResult::ExitSuccess;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fixed-clock") {
            o.fixedClock = true;
        } else if (a == "--frames" || a == "--seconds") {
            if (!value(v)) return CommandLineResult::ExitFailure;
            double n = 0;
            if (!ParseNumber(v, n)) {
                output = "tralvo: " + a + " takes a number, not '" + v + "'\n";
                return CommandLineResult::ExitFailure;
            }
            if (a == "--frames") {
                o.frames = static_cast<long>(n);
            } else {
                o.seconds = n;
            }
        } else if (a == "--log-level") {
            if (!value(o.logLevel)) return CommandLineResult::ExitFailure;
            Platform::LogLevel level;
            if (!Platform::Log::ParseLevel(o.logLevel, level)) {
                output = "tralvo: unknown log level '" + o.logLevel + "'\n";
                return CommandLineResult::ExitFailure;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return CommandLineResult::ExitFailure;
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return CommandLineResult::ExitFailure;
        } else if (a == "--initial-state") {
            if (!value(o.initialState)) return CommandLineResult::ExitFailure;
        } else if (a == "--flow-library") {
            if (!value(o.flowLibrary)) return CommandLineResult::ExitFailure;
        } else {
            output = "tralvo: unknown option '" + a + "'\n" + UsageText();
            return CommandLineResult::ExitFailure;
        }
    }
    return CommandLineResult::Run;
}

App::App(AppOptions options) : options_(std::move(options)) {
    Platform::LogLevel level = Platform::LogLevel::Info;
    Platform::Log::ParseLevel(options_.logLevel, level);
    Platform::Log::SetLevel(level);
    if (!options_.dataDir.empty()) Platform::Storage::SetDataDirectory(options_.dataDir);
    if (!options_.assetsDir.empty()) Platform::Storage::SetAssetsDirectory(options_.assetsDir);
    if (options_.fixedClock) {
        clock_ = std::make_unique<FixedStepClock>();
    } else {
        clock_ = std::make_unique<Platform::SystemClock>();
    }
    engine_ = std::make_unique<Platform::Engine>(*clock_);
}

App::~App() { engine_.reset(); }

void App::RegisterTemplates() {
    Platform::Templates::Instance().Register("StartScreen", [](Platform::SceneObject& o) {
        o.AddComponent<ArvoTools::Flow::FlowStateComponent>();
        o.AddComponent<StartScreen>();
    });
}

bool App::Start() {
    ArvoTools::GlobalEvents::RegisterApplicationEvents();
    RegisterTemplates();
    std::string path = options_.flowLibrary;
    auto text = Platform::Storage::ReadAsset(path);
    if (!text) {
        Platform::Log::Error(path + ": flow library not found in " + Platform::Storage::AssetsDirectory());
        return false;
    }
    std::string error;
    std::shared_ptr<ArvoTools::Flow::FlowLibrary> lib = ArvoTools::Flow::FlowLibrary::FromJson(*text, path, error);
    if (!lib) {
        Platform::Log::Error(error);
        return false;
    }
    if (!options_.initialState.empty()) {
        if (!lib->GetState(options_.initialState)) {
            Platform::Log::Error(path + ": FlowController [FlowController] invalid initial state! ('" +
                                 options_.initialState + "')");
            return false;
        }
        lib->SetInitialState(options_.initialState);
    }
    flowLibrary_ = lib;
    engine_->RegisterScene("Start", [this](Platform::Engine& e) { BuildStartScene(e); });
    engine_->LoadSceneImmediately(0);
    return true;
}

void App::BuildStartScene(Platform::Engine& engine) {
    engine.CreateObject("SceneFlowStart").AddComponent<ArvoTools::Flow::SceneFlowStart>();
    Platform::SceneObject& version = engine.CreateObject("Versioning");
    version.AddComponent<Versioning>();
    Platform::SceneObject& messenger = engine.CreateObject("Messenger");
    messenger.AddComponent<Messenger>();
    Platform::SceneObject& flow = engine.CreateObject("FlowController");
    auto& controller = flow.AddComponent<ArvoTools::Flow::FlowController>();
    controller.library = flowLibrary_;
    controller.initialState = flowLibrary_->InitialState();
}

int App::Run() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    auto* fixed = dynamic_cast<FixedStepClock*>(clock_.get());
    const auto frameBudget = std::chrono::microseconds(16667);
    long frames = 0;
    while (!engine_->QuitRequested() && !g_stopSignal) {
        auto begin = std::chrono::steady_clock::now();
        engine_->RunFrame();
        ++frames;
        if (options_.frames >= 0 && frames >= options_.frames) break;
        if (options_.seconds >= 0 && engine_->Time() >= options_.seconds) break;
        if (fixed) {
            fixed->Step();
        } else {
            auto spent = std::chrono::steady_clock::now() - begin;
            if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
        }
    }
    if (g_stopSignal) Platform::Log::Info("Stopped by signal");
    int code = engine_->ExitCode();
    Platform::Log::Info("Ran " + std::to_string(frames) + " frames, exit code " + std::to_string(code));
    return code;
}

int App::Main() {
    if (!Start()) return 1;
    return Run();
}

}  // namespace Velto
