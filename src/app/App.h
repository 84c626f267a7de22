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

namespace Velto {

struct AppOptions {
    bool headless = false;
    long frames = -1;     // stop after this many frames (-1: no limit)
    double seconds = -1;  // stop after this much app time (-1: no limit)
    // Fixed 1/60 s per frame without waiting, instead of the wall clock.
    bool fixedClock = false;
    std::string logLevel = "info";
    std::string dataDir;
    std::string assetsDir;
    std::string initialState;  // overrides the flow library's
    std::string flowLibrary = "flow/FlowLibrary.json";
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

    AppOptions options_;
    std::unique_ptr<Platform::Clock> clock_;
    std::unique_ptr<Platform::Engine> engine_;
    std::shared_ptr<ArvoTools::Flow::FlowLibrary> flowLibrary_;
};

}  // namespace Velto
