/*
 * Turns the command line into options, builds the engine, scene, drawing context and optional
 * script from them, and runs the frame loop to an exit code. The constructor applies the log
 * level, folders and clock; Main then calls Start and, only if that succeeds, Run. Start loads the
 * flow library before the scene, because the scene's flow controller takes it from flowLibrary_.
 * The kind of clock chosen in the constructor decides how Run paces its frames. Run leaves a
 * summary that the destructor logs once the engine, renderer and context are gone.
 */
#include "app/App.h"

#include <atomic>
#include <malloc.h>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/JourneyCommands.h"
#include "app/PlacementCommands.h"
#include "app/PlannerCommands.h"
#include "app/EditorCommands.h"
#include "app/Script.h"
#include "app/ShaderCache.h"
#include "shell/MainMenu.h"
#include "shell/ShellTemplates.h"
#include "planner/editor/EditorTemplates.h"
#include "input/InputTemplates.h"
#include "products/ProductsTemplates.h"
#include "tenant/TenantLocationSelection.h"
#include "tenant/TenantTemplates.h"
#include "planner/PlannerTemplates.h"
#include "room/RoomTemplates.h"
#include "session/AppComponent.h"
#include "session/CentralManager.h"
#include "core/ComponentExtensions.h"
#include "core/Events.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "core/Versioning.h"
#include "platform/Gesture.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "platform/render/GLContext.h"
#include "platform/render/LinkEvents.h"
#include "platform/render/Renderer.h"
#include "platform/render/WindowRest.h"
#include "platform/ui/Font.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"
#include "ui/UITemplates.h"

namespace Velto {
namespace {
std::atomic<bool> g_stopSignal{false};

// A signal can interrupt the program anywhere, even inside an allocation, so the handler only sets
// the flag. Run reads it between frames and while resting, and the ending runs as ordinary code.
void OnStopSignal(int) { g_stopSignal = true; }

// One frame of 1/60 s per step, without waiting: deterministic headless runs.
class FixedStepClock final : public Platform::Clock {
public:
    double Now() override { return now_; }
    // Time moves only here, and Run calls this once after a frame. Within one frame Now()
    // therefore gives the same value however long the work takes, and 60 steps make one second.
    void Step() { now_ += 1.0 / 60.0; }

private:
    double now_ = 0;
};

// The whole text has to be the number: for "12abc" stod uses 2 of the 5 characters, and the result
// is false. Text without a number and values out of range make stod throw, which also ends as
// false. Negative values and NaN fail the last comparison. On false, out may already hold a value.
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
           "  --real-clock          keep the wall clock in a scripted headless run (timing what a person waits for)\n"
           "  --pictures-only       headless: draw only the frames whose picture is saved (quicker test runs)\n"
           "  --initial-state NAME  start the flow in this state\n"
           "  --product-editor      open the product editor after the planner login (needs a mouse)\n"
           "  --log-level LEVEL     debug, info, warning, error or off (default info)\n"
           "  --data-dir DIR        private data directory (default $TRALVO_DATA_DIR or ~/.local/share/tralvo)\n"
           "  --assets DIR          packaged resources (default the build's assets/)\n"
           "  --screenshot FILE     save the last frame as PNG when the run ends\n"
           "  --script FILE         run a script of UI commands (see src/app/Script.h); headless\n"
           "                        scripted runs use the fixed clock\n"
           "  --demo-messages       show a message, a notification and the loader (headless: fixed clock)\n"
           "  --font FILE           the UI font (default DejaVu Sans)\n"
           "  --size WxH            frame or window size in pixels (default 1280x720)\n"
           "  --version             print the app version\n"
           "  --help                print this text\n";
}

// Expects the arguments without the program name, as it starts at index 0. The text in output
// belongs to the two exit results; with Run it is left alone. Options are handled from left to
// right, so --help or --version ends the parsing before a mistake further on is seen, and a
// repeated option keeps its last value.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, AppOptions& o, std::string& output) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop does not read it as an option. On false the message
        // is already in output, and the caller only has to return ExitFailure.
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
        } else if (a == "--product-editor") {
            o.productEditor = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fixed-clock") {
            o.fixedClock = true;
        } else if (a == "--real-clock") {
            // Only keeps a scripted headless run from being switched to the fixed clock at the
            // end; an explicit --fixed-clock still holds.
            o.realClock = true;
        } else if (a == "--pictures-only") {
            o.picturesOnly = true;
        } else if (a == "--frames" || a == "--seconds") {
            if (!value(v)) return CommandLineResult::ExitFailure;
            double n = 0;
            if (!ParseNumber(v, n)) {
                output = "tralvo: " + a + " takes a number, not '" + v + "'\n";
                return CommandLineResult::ExitFailure;
            }
            if (a == "--frames") {
                // The cast drops a fraction: "--frames 2.7" stops after 2 frames.
                o.frames = static_cast<long>(n);
            } else {
                o.seconds = n;
            }
        } else if (a == "--log-level") {
            if (!value(o.logLevel)) return CommandLineResult::ExitFailure;
            // Parsed only to refuse an unknown name here, with a message. The options keep the
            // text, and the constructor parses it again to set the level.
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
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return CommandLineResult::ExitFailure;
        } else if (a == "--script") {
            if (!value(o.script)) return CommandLineResult::ExitFailure;
        } else if (a == "--font") {
            if (!value(o.fontPath)) return CommandLineResult::ExitFailure;
        } else if (a == "--demo-messages") {
            o.demoMessages = true;
        } else if (a == "--size") {
            if (!value(v)) return CommandLineResult::ExitFailure;
            int w = 0, h = 0;
            char x = 0;
            // "1280x720" gives all three parts. "1280" gives only one, and "1280*720" gives three
            // but with the wrong separator, so both are refused. The sizes reach the options only
            // after the checks.
            if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 16 || h < 16 || w > 8192 ||
                h > 8192) {
                output = "tralvo: --size takes WIDTHxHEIGHT (16 to 8192), not '" + v + "'\n";
                return CommandLineResult::ExitFailure;
            }
            o.width = w;
            o.height = h;
        } else {
            output = "tralvo: unknown option '" + a + "'\n" + UsageText();
            return CommandLineResult::ExitFailure;
        }
    }
    // A scripted headless run is deterministic: one frame is 1/60 s however long it takes.
    if (o.headless && (!o.script.empty() || o.demoMessages) && !o.realClock) o.fixedClock = true;
    return CommandLineResult::Run;
}

App::App(AppOptions options) : options_(std::move(options)) {
    // Blocks over 256 KiB (bodies, decoded images) get pages of their own that go back to the
    // system when freed. glibc would raise this threshold after the first such frees, and a
    // catalogue fill's buffers would then stay in the heap after it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    Platform::LogLevel level = Platform::LogLevel::Info;
    Platform::Log::ParseLevel(options_.logLevel, level);
    Platform::Log::SetLevel(level);
    if (!options_.dataDir.empty()) Platform::Storage::SetDataDirectory(options_.dataDir);
    if (!options_.assetsDir.empty()) Platform::Storage::SetAssetsDirectory(options_.assetsDir);
    // The choice holds for the whole run: Run finds out by a dynamic_cast which clock it has. The
    // clock must exist before the engine, which is given a reference to it.
    if (options_.fixedClock) {
        clock_ = std::make_unique<FixedStepClock>();
    } else {
        clock_ = std::make_unique<Platform::SystemClock>();
    }
    engine_ = std::make_unique<Platform::Engine>(*clock_);
}

App::~App() {
    // The script and the renderer hook into the engine; GL objects go before their context.
    script_.reset();
    // Must happen while the engine still exists, since Attach tied the renderer to it. The
    // renderer is null when the start failed before it was created.
    if (renderer_) renderer_->Detach();
    engine_.reset();
    renderer_.reset();
    context_.reset();
    // Empty unless Run came to its end, so a failed start logs only its own error and no summary.
    if (summary_.empty()) return;
    if (auto unheard = ArvoTools::GlobalEvents::GlobalEventsManager::UnheardEvents(); unheard.raises > 0)
        summary_ += "; " + std::to_string(unheard.raises) + " events of " + std::to_string(unheard.classes) +
                    " classes had no listener (each class warned once)";
    Platform::Log::Info(summary_);
}

// On false the reason was logged where it arose, or by CheckAssets, and Start gives up. Later
// steps count on both the context and the renderer being there.
bool App::StartPresentation() {
    if (!options_.fontPath.empty()) Platform::UI::Font::SetDefaultPath(options_.fontPath);
    if (!Platform::Renderer::CheckAssets()) return false;
    // Before the driver is loaded: its shader cache goes below the data directory, not the home folder.
    PointShaderCacheInto(Platform::Storage::DataDirectory());
    std::string error;
    if (options_.headless) {
        context_ = Platform::GLContext::CreateHeadless(options_.width, options_.height, error);
        if (!context_) {
            Platform::Log::Error("Headless run needs EGL with OpenGL ES 3.0: " + error);
            return false;
        }
    } else {
        context_ = Platform::GLContext::CreateWindow("Tralvo", options_.width, options_.height, error);
        if (!context_) {
            Platform::Log::Error("No window: " + error + " (use --headless without a display)");
            return false;
        }
        // When PumpEvents returns false the run ends with exit code 0, as an ordinary end and not
        // an error. Run sees the request at its next loop check, after the current frame.
        engine_->AddHook(Platform::Phase::Input, [this] {
            if (!context_->PumpEvents()) engine_->RequestQuit(0);
        });
        // The window's pointer events also reach the gestures of the 3D view.
        context_->SetEventListener([this](const SDL_Event& e, int w, int h) {
            Platform::GestureRecognizer::Of(*engine_).HandleSdlEvent(e, w, h);
            // A link the system hands over while the app runs (a dropped or opened URL).
            Platform::LinkEvents::HandleSdlEvent(e);
        });
        // An idle loop sleeps in the window's event wait; a held pointer keeps it running (a
        // long press or a drag changes things without new events), and so does input that the
        // gestures take up only in the next frame.
        Platform::InstallWindowRest(*engine_);
        engine_->AddHook(Platform::Phase::Input, [this] {
            auto* g = Platform::GestureRecognizer::Current();
            if (g && (!g->ActivePointers().empty() || g->HasPendingInput())) engine_->KeepAwake();
        });
    }
    Platform::Log::Info("Rendering with " + context_->Description());
    renderer_ = std::make_unique<Platform::Renderer>(*context_);
    // Set before Attach, so that it holds from the first frame. In a window --pictures-only does
    // not turn it on.
    renderer_->settings.drawOnlyForPictures = options_.picturesOnly && options_.headless;
    renderer_->Attach(*engine_);
    return true;
}

// Having no script counts as success. Start calls this last, because the runner takes the engine
// and the renderer, and the scene is loaded by then. The runner holds a plain pointer to the
// renderer, which is why the destructor drops the script first.
bool App::StartScript() {
    if (options_.script.empty()) return true;
    RegisterEditorCommands();
    RegisterPlacementCommands();
    RegisterPlannerCommands();
    RegisterJourneyCommands();
    script_ = std::make_unique<ScriptRunner>(*engine_, renderer_.get());
    std::string error;
    if (!script_->LoadFile(options_.script, error)) {
        Platform::Log::Error(error);
        return false;
    }
    // Reached only with a script that loaded. After a failed load script_ is set but not attached;
    // Start then returns false and Run is not called.
    script_->Attach();
    return true;
}

// Needs the scene to be loaded, because BuildStartScene creates the loader and the messenger. If
// either has no instance, its part is skipped.
void App::ShowDemoMessages() {
    Messenger* m = Messenger::Instance();
    Velto::UI::Loader* loader = Velto::UI::Loader::Instance();
    if (loader) {
        loader->Show("laden...");
        loader->ShowBackgroundLoader(this);
    }
    if (m) {
        m->AddNotification("Succesvol opgeslagen!");
        m->AddMessage("Foutmelding",
                      "De verbinding met de server is verbroken. Controleer je internetverbinding en probeer het "
                      "opnieuw.",
                      {}, "OK");
    }
}

void App::RegisterTemplates() {
    // In floor order, so that a higher floor may replace what a lower one registered.
    Velto::Control::RegisterInputTemplates();
    Velto::UI::RegisterUITemplates();
    Velto::RegisterRoomTemplates();
    Velto::RegisterProductsTemplates();
    Velto::RegisterTenantTemplates();
    Velto::RegisterPlannerTemplates();
    Velto::RegisterEditorTemplates();
    RegisterShellTemplates();
    // The main menu's cost button shows the dwelling overview's total while it is open.
    Velto::UI::UI_MainMenu::locationTotalPrice = [] { return Velto::UI::UI_TenantLocationSelection::CurrentTotal(); };
}

// Goes from cheap checks to costly steps: the flow library and the initial state are checked
// before a window or context is opened, so a mistyped state name fails without one. Events and
// templates are registered first, so that they are there when the scene is built.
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
    // Has to be set before the scene loads, as BuildStartScene reads it from this member.
    flowLibrary_ = lib;
    if (!StartPresentation()) return false;
    // Registering only hands over the builder; loading scene 0, the one registered here, runs it.
    // The product editor entry and the demo messages come after, when the scene's objects exist.
    engine_->RegisterScene("Start", [this](Platform::Engine& e) { BuildStartScene(e); });
    engine_->LoadSceneImmediately(0);
    if (options_.productEditor) Velto::ProductEditorEntry::Install(*engine_);
    if (options_.demoMessages) ShowDemoMessages();
    return StartScript();
}

// The loader, messenger, CentralManager and AppComponent are created before the flow controller,
// so they already exist when it is added.
void App::BuildStartScene(Platform::Engine& engine) {
    engine.CreateObject("SceneFlowStart").AddComponent<ArvoTools::Flow::SceneFlowStart>();
    Platform::SceneObject& version = engine.CreateObject("Versioning");
    version.AddComponent<Versioning>();
    Velto::UI::BuildLoader(engine);
    Velto::UI::BuildMessenger(engine);
    engine.CreateObject("CentralManager").AddComponent<CentralManager>();
    engine.CreateObject("App").AddComponent<AppComponent>();
    Platform::SceneObject& flow = engine.CreateObject("FlowController");
    auto& controller = flow.AddComponent<ArvoTools::Flow::FlowController>();
    controller.library = flowLibrary_;
    // Either the library's own initial state or the one Start put there from --initial-state.
    controller.initialState = flowLibrary_->InitialState();
    BuildShellServices(engine);
}

int App::Run() {
    // Installed only now, so a signal during Start still has its default effect and ends the
    // process at once.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // Null with the system clock; below, this pointer tells the two ways of pacing apart.
    auto* fixed = dynamic_cast<FixedStepClock*>(clock_.get());
    const auto frameBudget = std::chrono::microseconds(16667);
    // A run that counts frames draws them all; a scripted run (fixed clock) never waits.
    const bool mayRest = !fixed && options_.frames < 0;
    // For the rest loop below, which draws no frames and so measures --seconds by the clock
    // itself.
    const double runStart = clock_->Now();
    long frames = 0;
    while (!engine_->QuitRequested() && !g_stopSignal) {
        auto begin = std::chrono::steady_clock::now();
        engine_->RunFrame();
        ++frames;
        // A negative limit means none. The check follows the frame: with --frames 3 the loop ends
        // right after the third RunFrame, without another clock step or sleep, and even --frames 0
        // runs one frame.
        if (options_.frames >= 0 && frames >= options_.frames) break;
        if (options_.seconds >= 0 && engine_->Time() >= options_.seconds) break;
        if (fixed) {
            fixed->Step();
            // Without drawing a frame takes a fraction of its 1/60 s: held to the wall clock, so
            // that the backend's answers come within the app time a device would give them
            // and the script's time limits keep their meaning.
            if (options_.picturesOnly) {
                // A frame that took 4 ms sleeps for about 12.7 ms. Without --pictures-only a
                // fixed-clock run goes straight on to the next frame.
                auto spent = std::chrono::steady_clock::now() - begin;
                if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
            }
        } else if (mayRest && engine_->IsIdle()) {
            // Nothing moves: no frame until input, a finished transfer or the next due wait.
            // The stop signal and the end of a timed run are looked at four times a second.
            while (!g_stopSignal &&
                   (options_.seconds < 0 || clock_->Now() - runStart < options_.seconds) &&
                   engine_->RestFor(0.25) == Platform::Engine::RestEnd::TimedOut) {
            }
        } else {
            // Fills the frame up to 1/60 s. A frame that took longer is followed by the next at
            // once, and the lost time is not made up, because begin is taken anew each time round.
            auto spent = std::chrono::steady_clock::now() - begin;
            if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
        }
    }
    if (g_stopSignal) Platform::Log::Info("Stopped by signal");
    int code = engine_->ExitCode();
    // A script cut short by a limit, a signal or a quit makes the run fail, even if the engine's
    // own exit code is 0.
    if (script_ && !script_->Finished()) {
        Platform::Log::Error("Script " + options_.script + " did not finish before the run ended");
        code = 1;
    }
    // Must be done here, while the renderer and its context still exist. A picture that cannot be
    // saved also makes the exit code 1.
    if (!options_.screenshot.empty() && renderer_ && !renderer_->SaveScreenshot(options_.screenshot)) code = 1;
    char appTime[32];
    std::snprintf(appTime, sizeof appTime, "%.1f", engine_->Time());
    summary_ = "Ran " + std::to_string(frames) + " frames (" + appTime + " s of app time)";
    if (auto* flow = ArvoTools::Flow::FlowController::Instance())
        summary_ += ", ended in state " + flow->CurrentStateName();
    // Failure is asked first, so a script that has failed is reported as failed even if it also
    // counts as finished.
    if (script_)
        summary_ += std::string(", script ") + options_.script +
                    (script_->Failed() ? " failed" : script_->Finished() ? " finished" : " did not finish");
    summary_ += ", exit code " + std::to_string(code);
    return code;
}

// A failed start gives exit code 1 without a single frame from Run.
int App::Main() {
    if (!Start()) return 1;
    return Run();
}

}  // namespace Velto
