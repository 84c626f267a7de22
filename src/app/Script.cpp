/*
 * Runs a text script against the live app, one command per line, and ends the app with an exit
 * code. Load splits and checks the whole text first and subscribes to the events it will wait for;
 * Attach then has the engine call Step in its input phase. Step runs commands from a shared table
 * one after another until one returns Wait, and calls that one again in the next step. Load has to
 * come before the first step, because a runner without lines finishes at once. A failing command
 * stops the script with exit code 1 and a message that quotes the texts on screen.
 */
#include "app/Script.h"

#include <cmath>
#include <sstream>

#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "input/GestureCommands.h"
#include "platform/ClassRegistry.h"
#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UIQuery.h"

namespace Velto {

namespace {

using Platform::UI::EventSystem::PointerDown;
using Platform::UI::EventSystem::PointerMove;
using Platform::UI::EventSystem::PointerUp;

constexpr double kDefaultTimeout = 10.0;

std::map<std::string, CommandHandler>& Commands();

// Splits at spaces and tabs. A quote counts only at the start of a word, so a"b stays as it is,
// while "" gives an empty word.
bool SplitLine(const std::string& text, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string w;
        if (text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                // Inside quotes a backslash takes the next character literally, which is how a
                // quote gets into a text: "say \"hi\"" becomes say "hi". There are no other
                // escapes: \n gives a plain n.
                if (c == '\\' && i < text.size()) {
                    w.push_back(text[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w.push_back(c);
                }
            }
            if (!closed) {
                error = "unclosed quote";
                return false;
            }
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') w.push_back(text[i++]);
        }
        words.push_back(std::move(w));
    }
    return true;
}

// True only when the whole text is one finite number: "12px" stops after two of four characters,
// "inf" and "nan" fail the finite test, and an empty or out-of-range text makes stod throw. The
// caller may rely on out only after true.
bool ToNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// Seconds a wait command may take, read from its optional argument: "wait-text Hello" has nothing
// at index 1 and gets the default of 10.
double TimeoutArg(const ScriptLine& l, size_t index) {
    double t = kDefaultTimeout;
    if (l.args.size() > index) ToNumber(l.args[index], t);
    return t;
}

bool Arity(CommandContext& c, size_t min, size_t max) {
    if (c.line.args.size() < min || c.line.args.size() > max) {
        c.error = "wrong number of arguments";
        return false;
    }
    return true;
}

// Reads the first count arguments as numbers, and leaves further ones to the caller, as drag does
// with its duration. After a failure out may hold the numbers read so far.
bool Points(CommandContext& c, size_t count, std::vector<double>& out) {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        if (i >= c.line.args.size() || !ToNumber(c.line.args[i], v)) {
            c.error = "expected a number, got '" + (i < c.line.args.size() ? c.line.args[i] : std::string()) + "'";
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// Shared ending of the wait commands, called again in each step with a fresh condition. The
// condition is looked at before the clock, so one that comes true in the very step the time runs
// out still passes. A timeout of 0 makes it a single check.
StepResult Until(CommandContext& c, bool condition, double timeout, const std::string& what) {
    if (condition) return StepResult::Done;
    double waited = c.runner.GetEngine().Time() - c.startedAt;
    if (waited >= timeout) {
        std::ostringstream o;
        o << "timed out after " << timeout << " s waiting for " << what;
        c.error = o.str();
        return StepResult::Fail;
    }
    return StepResult::Wait;
}

// Names are matched exactly, capitals included; key is left untouched when the name is unknown.
bool ParseKey(const std::string& name, Platform::UI::Key& key) {
    using Platform::UI::Key;
    static const std::map<std::string, Key> keys = {
        {"Enter", Key::Enter}, {"Escape", Key::Escape}, {"Backspace", Key::Backspace}, {"Delete", Key::Delete},
        {"Left", Key::Left},   {"Right", Key::Right},   {"Home", Key::Home},           {"End", Key::End},
        {"Tab", Key::Tab},     {"SelectAll", Key::SelectAll}};
    auto it = keys.find(name);
    if (it == keys.end()) return false;
    key = it->second;
    return true;
}

// A handler is called anew in each step until it returns something other than Wait, and these keep
// nothing between calls. What they know of earlier steps comes from startedAt and framesRun in the
// context, so arguments are parsed again each time.
void RegisterBuiltins(std::map<std::string, CommandHandler>& m) {
    m["tap"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (Platform::UI::TapText(c.line.args[0])) return StepResult::Done;
        c.error = "no widget shows \"" + c.line.args[0] + "\"";
        return StepResult::Fail;
    };
    m["tap-name"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (Platform::UI::TapName(c.line.args[0])) return StepResult::Done;
        c.error = "no visible widget named '" + c.line.args[0] + "'";
        return StepResult::Fail;
    };
    m["tap-at"] = [](CommandContext& c) {
        std::vector<double> p;
        if (!Arity(c, 2, 2) || !Points(c, 2, p)) return StepResult::Fail;
        Platform::UI::EventSystem::Tap({static_cast<float>(p[0]), static_cast<float>(p[1])});
        return StepResult::Done;
    };
    m["drag"] = [](CommandContext& c) {
        std::vector<double> p;
        if (!Arity(c, 4, 5) || !Points(c, 4, p)) return StepResult::Fail;
        double duration = 0.3;
        if (c.line.args.size() == 5 && !ToNumber(c.line.args[4], duration)) {
            c.error = "expected seconds, got '" + c.line.args[4] + "'";
            return StepResult::Fail;
        }
        Platform::Vector2 a(static_cast<float>(p[0]), static_cast<float>(p[1]));
        Platform::Vector2 b(static_cast<float>(p[2]), static_cast<float>(p[3]));
        // The press gets a step of its own; moves start with the next one. Without the Wait here,
        // a drag of zero duration would press and release within the same step.
        if (c.framesRun == 0) {
            PointerDown(a);
            return StepResult::Wait;
        }
        // Share of the way covered, by app time and not by frames: 0.15 s into a drag of 0.3 s
        // gives 0.5, so from (100, 200) to (300, 200) the pointer is at (200, 200). A duration of
        // zero or less counts as complete, which also avoids the division.
        double t = duration > 0 ? (c.runner.GetEngine().Time() - c.startedAt) / duration : 1.0;
        if (t >= 1.0) {
            // Released exactly at the end point, however far past the duration this step falls.
            PointerUp(b);
            return StepResult::Done;
        }
        PointerMove(a + (b - a) * static_cast<float>(t));
        return StepResult::Wait;
    };
    m["type"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (Platform::UI::TypeText(c.line.args[0])) return StepResult::Done;
        c.error = "no text field has the focus";
        return StepResult::Fail;
    };
    m["type-into"] = [](CommandContext& c) {
        if (!Arity(c, 2, 2)) return StepResult::Fail;
        // The script names the field first and the text second; TypeText takes them the other way
        // round.
        if (Platform::UI::TypeText(c.line.args[1], c.line.args[0])) return StepResult::Done;
        c.error = "no text field named '" + c.line.args[0] + "' took the focus";
        return StepResult::Fail;
    };
    m["key"] = [](CommandContext& c) {
        Platform::UI::Key key;
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (!ParseKey(c.line.args[0], key)) {
            c.error = "unknown key '" + c.line.args[0] + "'";
            return StepResult::Fail;
        }
        Platform::UI::EventSystem::KeyPress(key);
        return StepResult::Done;
    };
    m["wait"] = [](CommandContext& c) {
        std::vector<double> p;
        if (!Arity(c, 1, 1) || !Points(c, 1, p)) return StepResult::Fail;
        // The small addition absorbs rounding in the time difference, so a wait of 0.5 s does not
        // take one more frame because 0.4999999999 was measured.
        return c.runner.GetEngine().Time() - c.startedAt + 1e-9 >= p[0] ? StepResult::Done : StepResult::Wait;
    };
    m["frames"] = [](CommandContext& c) {
        std::vector<double> p;
        if (!Arity(c, 1, 1) || !Points(c, 1, p)) return StepResult::Fail;
        // framesRun counts the steps already waited: "frames 3" waits at 0, 1 and 2 and is done in
        // the fourth call, three frames after the first. "frames 0" passes at once.
        return c.framesRun >= static_cast<int>(p[0]) ? StepResult::Done : StepResult::Wait;
    };
    m["wait-state"] = [](CommandContext& c) {
        if (!Arity(c, 1, 2)) return StepResult::Fail;
        auto* flow = ArvoTools::Flow::FlowController::Instance();
        bool there = flow && flow->CurrentStateName() == c.line.args[0];
        return Until(c, there, TimeoutArg(c.line, 1), "flow state '" + c.line.args[0] + "'");
    };
    m["wait-event"] = [](CommandContext& c) {
        if (!Arity(c, 1, 2)) return StepResult::Fail;
        // ConsumeEvent takes one occurrence off the count when there is one. Counting began at
        // Load, so an event that fired before this line was reached still satisfies it, and two
        // waits for the same event need two occurrences.
        return Until(c, c.runner.ConsumeEvent(c.line.args[0]), TimeoutArg(c.line, 1), "event " + c.line.args[0]);
    };
    m["wait-text"] = [](CommandContext& c) {
        if (!Arity(c, 1, 2)) return StepResult::Fail;
        return Until(c, Platform::UI::IsTextVisible(c.line.args[0]), TimeoutArg(c.line, 1),
                     "text \"" + c.line.args[0] + "\"");
    };
    m["wait-no-text"] = [](CommandContext& c) {
        if (!Arity(c, 1, 2)) return StepResult::Fail;
        return Until(c, !Platform::UI::IsTextVisible(c.line.args[0]), TimeoutArg(c.line, 1),
                     "text \"" + c.line.args[0] + "\" to go");
    };
    m["expect-text"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (Platform::UI::IsTextVisible(c.line.args[0])) return StepResult::Done;
        c.error = "expected text \"" + c.line.args[0] + "\" is not on screen";
        return StepResult::Fail;
    };
    m["expect-no-text"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (!Platform::UI::IsTextVisible(c.line.args[0])) return StepResult::Done;
        c.error = "text \"" + c.line.args[0] + "\" is on screen";
        return StepResult::Fail;
    };
    m["screenshot"] = [](CommandContext& c) {
        if (!Arity(c, 1, 1)) return StepResult::Fail;
        if (!c.runner.GetRenderer()) {
            c.error = "no renderer to take a screenshot with";
            return StepResult::Fail;
        }
        // The frame of the previous step is the one on screen.
        if (c.runner.GetRenderer()->SaveScreenshot(c.line.args[0])) return StepResult::Done;
        c.error = "screenshot could not be saved to " + c.line.args[0];
        return StepResult::Fail;
    };
    m["log"] = [](CommandContext& c) {
        std::string text;
        // Words are joined by single spaces, so wider gaps survive only inside quotes.
        for (const auto& a : c.line.args) text += (text.empty() ? "" : " ") + a;
        Platform::Log::Info("[script] " + text);
        return StepResult::Done;
    };
}

// Gestures at screen points through the gesture recogniser (input/GestureCommands.h): each
// command waits until its pointers have been released and reported.
void RegisterGestureCommands(std::map<std::string, CommandHandler>& m) {
    for (const std::string& name : ArvoTools::Input::GestureCommands::Names()) {
        // The name is captured by value, because the handler outlives the loop. These are added
        // after the built-ins, so a gesture command of the same name would replace one.
        m[name] = [name](CommandContext& c) {
            auto& rec = Platform::GestureRecognizer::Of(c.runner.GetEngine());
            // framesRun is 0 only in a command's first call, so the gesture is started once and
            // merely polled afterwards.
            if (c.framesRun == 0)
                return ArvoTools::Input::GestureCommands::Start(name, c.line.args, rec, c.error) ? StepResult::Wait
                                                                                                : StepResult::Fail;
            return ArvoTools::Input::GestureCommands::Finished(rec) ? StepResult::Done : StepResult::Wait;
        };
    }
}

// The table is built at first use, so RegisterCommand works before any runner exists and finds the
// built-ins already in place.
std::map<std::string, CommandHandler>& Commands() {
    static std::map<std::string, CommandHandler> commands = [] {
        std::map<std::string, CommandHandler> m;
        RegisterBuiltins(m);
        RegisterGestureCommands(m);
        return m;
    }();
    return commands;
}

// An exact registry name is tried first; only then are the short names searched, where the first
// class that matches wins.
const Platform::ClassInfo* FindEventClass(const std::string& name) {
    auto& reg = Platform::ClassRegistry::Instance();
    if (const auto* c = reg.FindByName(name)) return c;
    for (const auto* c : reg.AllTypesOf(Platform::ClassRegistry::kRootName, true))
        if (c->shortName == name) return c;
    return nullptr;
}

}  // namespace

// A name registered twice keeps the later handler, built-ins included. Step deals with quit, label
// and skip-to-if-text before it consults the table, so a handler under one of those names is not
// reached.
void ScriptRunner::RegisterCommand(const std::string& name, CommandHandler handler) {
    Commands()[name] = std::move(handler);
}

// The last three names are not in the table, since they steer the script itself and Step carries
// them out.
bool ScriptRunner::HasCommand(const std::string& name) {
    return Commands().count(name) != 0 || name == "quit" || name == "label" || name == "skip-to-if-text";
}

ScriptRunner::ScriptRunner(Platform::Engine& engine, Platform::Renderer* renderer)
    : engine_(engine), renderer_(renderer) {}

ScriptRunner::~ScriptRunner() {
    // The hook calls into this runner, so it must be gone from the engine before the runner is.
    if (hook_) engine_.RemoveHook(hook_);
    subscriptions_.clear();
}

bool ScriptRunner::LoadFile(const std::string& path, std::string& error) {
    auto text = Platform::Storage::ReadFile(path);
    if (!text) {
        error = "script file missing or unreadable: " + path;
        return false;
    }
    return Load(*text, path, error);
}

// Checks everything that can be known before running, so that a misspelt command on the last line
// is reported before the first one has acted. The number and type of most arguments are left to
// the handlers. sourceName heads the messages, as in "demo.txt:12: unclosed quote".
bool ScriptRunner::Load(const std::string& text, const std::string& sourceName, std::string& error) {
    source_ = sourceName;
    lines_.clear();
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so the numbers in messages match the text as an
        // editor shows it.
        ++number;
        // getline leaves the carriage return of a CRLF line end, which would otherwise stick to
        // the last word.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t first = raw.find_first_not_of(" \t");
        // Only a # that starts the line makes a comment; further on it is ordinary text. A line
        // that gets past here has at least one word, which the use of words[0] below relies on.
        if (first == std::string::npos || raw[first] == '#') continue;
        std::vector<std::string> words;
        std::string why;
        if (!SplitLine(raw, words, why)) {
            error = sourceName + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        ScriptLine l{number, words[0], {words.begin() + 1, words.end()}};
        if (!HasCommand(l.command)) {
            error = sourceName + ":" + std::to_string(number) + ": unknown command '" + l.command + "'";
            return false;
        }
        if (l.command == "wait-event" && !l.args.empty()) {
            // Subscribing while loading lets the runner count events fired before the wait line is
            // reached. WatchEvent reports failure only through error, so the caller must pass that
            // string in empty.
            WatchEvent(l.args[0], number, error);
            if (!error.empty()) return false;
        }
        // The counts of label and skip-to-if-text are checked here because the label search below
        // and Step index their arguments without looking.
        if (l.command == "label" && l.args.size() != 1) {
            error = sourceName + ":" + std::to_string(number) + ": label takes one name";
            return false;
        }
        if (l.command == "skip-to-if-text" && l.args.size() != 2) {
            error = sourceName + ":" + std::to_string(number) + ": skip-to-if-text takes \"TEXT\" and a label";
            return false;
        }
        lines_.push_back(std::move(l));
    }
    // A skip goes forward only, to a label that follows it: a script still runs through once.
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].command != "skip-to-if-text") continue;
        bool found = false;
        for (size_t j = i + 1; j < lines_.size() && !found; ++j)
            found = lines_[j].command == "label" && lines_[j].args[0] == lines_[i].args[1];
        if (!found) {
            error = sourceName + ":" + std::to_string(lines_[i].number) + ": no label '" + lines_[i].args[1] +
                    "' after this line";
            lines_.clear();
            return false;
        }
    }
    return true;
}

// Starts counting an event class for wait-event. The count is kept per class and goes up with each
// event, until ConsumeEvent takes one off.
void ScriptRunner::WatchEvent(const std::string& name, int lineNumber, std::string& error) {
    const Platform::ClassInfo* cls = FindEventClass(name);
    if (!cls) {
        error = source_ + ":" + std::to_string(lineNumber) + ": unknown event class '" + name + "'";
        return;
    }
    // Short and full names of one class share one count.
    const std::string className = cls->fullName;
    // A second subscription to the same class would count each event twice.
    if (watches_.count(className)) return;
    Watch w;
    w.type = cls->type;
    watches_[className] = w;
    subscriptions_.push_back(ArvoTools::GlobalEvents::Subscription::ToType(
        cls->type, std::function<void()>([this, className] { ++watches_[className].count; })));
}

// False both for a class that is not watched and for one with nothing left to consume. After three
// events, two successful calls leave a count of 1.
bool ScriptRunner::ConsumeEvent(const std::string& name) {
    const Platform::ClassInfo* cls = FindEventClass(name);
    auto it = cls ? watches_.find(cls->fullName) : watches_.end();
    if (it == watches_.end() || it->second.count == 0) return false;
    --it->second.count;
    return true;
}

// Ends the script and logs a message such as: demo.txt:12: tap: no widget shows "OK"; on screen:
// "Menu", "Back". The visible texts are collected at the moment of failure, while the screen still
// shows what the command met.
void ScriptRunner::Fail(const ScriptLine& line, const std::string& reason) {
    failed_ = true;
    finished_ = true;
    exitCode_ = 1;
    std::string screen;
    for (const std::string& t : Platform::UI::VisibleTexts()) screen += (screen.empty() ? "\"" : ", \"") + t + "\"";
    failure_ = source_ + ":" + std::to_string(line.number) + ": " + line.command + ": " + reason +
               "; on screen: " + (screen.empty() ? "(no text)" : screen);
    Platform::Log::Error(failure_);
}

// Runs as many commands as will complete, so several can pass in one frame; only Wait, a failure,
// quit or the end of the script leaves the loop. Once finished_ is set, further calls do nothing.
void ScriptRunner::Step() {
    while (!finished_) {
        if (next_ >= lines_.size()) {
            finished_ = true;
            Platform::Log::Info("Script " + source_ + " finished");
            return;
        }
        const ScriptLine& line = lines_[next_];
        // Start time and frame count are set only when a command is first reached. Setting them on
        // each call would restart the clock of a waiting command, and its timeout would not run
        // out.
        if (!inCommand_) {
            inCommand_ = true;
            commandStart_ = engine_.Time();
            commandFrames_ = 0;
        }
        if (line.command == "quit") {
            double code = 0;
            if (!line.args.empty() && !ToNumber(line.args[0], code)) {
                Fail(line, "expected an exit code");
                return;
            }
            // The fraction is dropped, so 2.9 exits with 2; without an argument the code is 0.
            exitCode_ = static_cast<int>(code);
            finished_ = true;
            return;
        }
        if (line.command == "label") {
            inCommand_ = false;
            ++next_;
            continue;
        }
        if (line.command == "skip-to-if-text") {
            inCommand_ = false;
            ++next_;
            // The text is looked for once, without waiting. When it is absent the script simply
            // goes on with the next line, which next_ already points to.
            if (!Platform::UI::IsTextVisible(line.args[0])) continue;
            Platform::Log::Info("[script] \"" + line.args[0] + "\" is on screen: on at label " + line.args[1]);
            while (!(lines_[next_].command == "label" && lines_[next_].args[0] == line.args[1])) ++next_;
            // next_ now stands on the label itself, which the next turn of the loop steps over.
            // The search above has no bounds check because Load has made sure that a matching
            // label follows.
            continue;
        }
        std::string error;
        CommandContext ctx{*this, line, commandStart_, commandFrames_, error};
        // Load let only known names through; for an unknown one, [] would add an empty entry to
        // the table and call it.
        StepResult r = Commands()[line.command](ctx);
        if (r == StepResult::Fail) {
            Fail(line, error);
            return;
        }
        if (r == StepResult::Wait) {
            // Counted only on Wait, which makes framesRun 0 in the first call and 1 in the second.
            ++commandFrames_;
            return;
        }
        inCommand_ = false;
        ++next_;
    }
}

// From here on the engine drives the script. The hook holds a pointer to this runner, so the
// runner has to stay alive and in place until its destructor removes the hook.
void ScriptRunner::Attach() {
    hook_ = engine_.AddHook(Platform::Phase::Input, [this] {
        Step();
        // Asked for in the same frame in which the script ends, by its last line, quit or a
        // failure.
        if (finished_) engine_.RequestQuit(exitCode_);
        // A script counts frames and app time, which must pass without outside input: an idle
        // window would otherwise rest until the next event.
        else engine_.KeepAwake();
    });
}

}  // namespace Velto
