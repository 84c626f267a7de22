#pragma once
// The application: command line, start scene, frame loop. main() builds an App
// from the command line and runs it. Headless runs have no window; they run the
// same scene and flow, for tests, CI and demos.
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Engine.h"

namespace ArvoTools::Flow {
class FlowLibrary;
}
namespace Platform {
class GLContext;
class Renderer;
}  // namespace Platform

namespace Velto {

struct AppOptions {
    bool headless = false;
    long frames = -1;     // stop after this many frames (-1: no limit)
    double seconds = -1;  // stop after this much app time (-1: no limit)
    // Fixed 1/60 s per frame without waiting, instead of the wall clock.
    bool fixedClock = false;
    bool realClock = false;  // a scripted headless run keeps the wall clock
    // Headless: draw only the frames whose picture is saved (the scripted test runs).
    bool picturesOnly = false;
    std::string logLevel = "info";
    std::string dataDir;
    std::string assetsDir;
    std::string initialState;  // overrides the flow library's
    std::string flowLibrary = "flow/FlowLibrary.json";
    // Presentation: the PNG saved after the run, the script that drives it, the demo of the
    // messenger's windows, the font file, and the frame size.
    std::string screenshot;
    std::string script;
    bool demoMessages = false;
    // After the planner login, the product editor instead of the planner's screens.
    bool productEditor = false;
    std::string fontPath;
    int width = 1280;
    int height = 720;
};

enum class CommandLineResult { Run, ExitSuccess, ExitFailure };

// Fills options; for --help/--version/errors writes the text to `output` and says how to exit.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, AppOptions& options, std::string& output);
std::string UsageText();

class App {
public:
    explicit App(AppOptions options);
    ~App();

    // Loads settings and the flow library, builds the start scene. False (logged) on broken data.
    bool Start();
    // Runs frames until a limit, a quit request or a signal. Returns the exit code.
    int Run();
    // Start() and Run(); the exit code.
    int Main();

    Platform::Engine& GetEngine() { return *engine_; }
    const AppOptions& Options() const { return options_; }

private:
    void BuildStartScene(Platform::Engine& engine);
    void RegisterTemplates();
    // GL context (window or headless EGL) and renderer; false (logged) without them.
    bool StartPresentation();
    bool StartScript();
    void ShowDemoMessages();

    AppOptions options_;
    std::unique_ptr<Platform::Clock> clock_;
    std::unique_ptr<Platform::Engine> engine_;
    std::shared_ptr<ArvoTools::Flow::FlowLibrary> flowLibrary_;
    std::unique_ptr<Platform::GLContext> context_;
    std::unique_ptr<Platform::Renderer> renderer_;
    std::unique_ptr<class ScriptRunner> script_;
    // What the run did, written as the last line once the scene has been torn down (its
    // destruction still raises events, which the closing count includes).
    std::string summary_;
};

}  // namespace Velto
