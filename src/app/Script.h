#pragma once
// Scripted runs: a plain-text script, one command a line, drives the app through the same
// paths a finger takes (tralvo --script FILE, headless or in a window). Blank lines and lines
// starting with '#' are skipped. Arguments are words, or "quoted text" with \" and \\ inside.
// Screen points are pixels from the bottom-left corner. Times are app seconds.
//
//   tap "TEXT"                    tap the widget showing TEXT (exact text, else containing it)
//   tap-name NAME                 tap the visible widget named NAME
//   tap-at X Y                    tap at a screen point
//   drag X1 Y1 X2 Y2 [SECONDS]    press, move over SECONDS (default 0.3), release
//   type "TEXT"                   type into the focused text field
//   type-into NAME "TEXT"         tap the field NAME, then type
//   key KEY                       Enter, Escape, Backspace, Delete, Left, Right, Home, End, Tab, SelectAll
//   wait SECONDS                  let the app run for SECONDS
//   frames N                      let the app run N frames
//   wait-state STATE [TIMEOUT]    until the flow state is STATE (its display name)
//   wait-event CLASS [TIMEOUT]    until the global event CLASS (full or short name) has been
//                                 raised since the script started or since the last wait on it
//   wait-text "TEXT" [TIMEOUT]    until TEXT is on screen
//   wait-no-text "TEXT" [TIMEOUT] until TEXT is no longer on screen
//   expect-text "TEXT"            fail unless TEXT is on screen
//   expect-no-text "TEXT"         fail if TEXT is on screen
//   screenshot FILE               save the current frame as PNG
//   log "TEXT"                    write a log line
//   quit [CODE]                   end the run (exit code, default 0)
//   label NAME                    a place in the script (does nothing itself)
//   skip-to-if-text "TEXT" NAME   when TEXT is on screen, go on at the later `label NAME`
//                                 (a journey that finds its work already done, for instance)
//   gesture-tap X Y, gesture-long-press, gesture-drag, gesture-pinch, gesture-twist,
//   gesture-scroll                gestures through the recogniser (input/GestureCommands.h)
// Time-outs default to 10 seconds. A failed expectation, a time-out or a bad command stops the
// run with "<file>:<line>: <reason>" and the texts on screen, and the app exits with code 1.
// A script that reaches its end exits with 0.
//
// More commands are added with ScriptRunner::RegisterCommand (gestures, logins).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/GlobalEventsManager.h"

namespace Platform {
class Engine;
class Renderer;
}  // namespace Platform

namespace Velto {

struct ScriptLine {
    int number = 0;
    std::string command;
    std::vector<std::string> args;
};

class ScriptRunner;

// A command runs once per frame until it is done. Return Done to go on, Wait to be called again
// next frame, or Fail with the reason in `error`.
enum class StepResult { Done, Wait, Fail };
struct CommandContext {
    ScriptRunner& runner;
    const ScriptLine& line;
    double startedAt;    // app time when the command began
    int framesRun;       // frames since the command began (0 on the first call)
    std::string& error;
};
using CommandHandler = std::function<StepResult(CommandContext&)>;

class ScriptRunner {
public:
    ScriptRunner(Platform::Engine& engine, Platform::Renderer* renderer);
    ~ScriptRunner();

    // Parses the script; false with the error (file and line) in `error`.
    bool Load(const std::string& text, const std::string& sourceName, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);
    // Runs commands until one waits; called once per frame (the app does it in the input phase).
    void Step();
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }
    int ExitCode() const { return exitCode_; }
    const std::string& FailureMessage() const { return failure_; }
    // Plugs Step into the engine's input phase and ends the app when the script ends.
    void Attach();

    Platform::Engine& GetEngine() { return engine_; }
    Platform::Renderer* GetRenderer() { return renderer_; }
    // Raises of a global event class seen since the last wait on it (wait-event).
    bool ConsumeEvent(const std::string& className);

    static void RegisterCommand(const std::string& name, CommandHandler handler);
    static bool HasCommand(const std::string& name);

private:
    void Fail(const ScriptLine& line, const std::string& reason);
    void WatchEvent(const std::string& className, int lineNumber, std::string& error);

    Platform::Engine& engine_;
    Platform::Renderer* renderer_;
    std::string source_;
    std::vector<ScriptLine> lines_;
    size_t next_ = 0;
    bool inCommand_ = false;
    double commandStart_ = 0;
    int commandFrames_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    int exitCode_ = 0;
    std::string failure_;
    int hook_ = 0;
    struct Watch {
        std::type_index type = typeid(void);
        int count = 0;
    };
    std::map<std::string, Watch> watches_;
    // After watches_: they go first, so no raise reaches a count that is gone.
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

}  // namespace Velto
