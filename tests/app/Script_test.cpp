/*
 * Tests the script runner inside the test process, against a scene with a real Messenger.
 * ScriptScene builds the scene, loads a script and advances frames until the runner reports the
 * end; the tests then look at the runner's result, the engine's exit state, the log and the
 * Messenger. The parsing tests stop at Load and compare the whole error text. Script lines are
 * counted from 1, blank and comment lines included.
 */
#include "app/Script.h"

#include <gtest/gtest.h>

#include "../ui/UITestScene.h"
#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "ui/Messenger.h"

using Velto::ScriptRunner;

namespace {

// Joins the shared test scene with a Messenger and a runner. The events are registered before any
// script is loaded, so `wait-event` can find their classes by name. The runner refers to the
// engine of the base class and is released first, while that engine still exists.
struct ScriptScene : UITest::Scene {
    Messenger* messenger = nullptr;
    std::unique_ptr<ScriptRunner> runner;
    ScriptScene() {
        ArvoTools::GlobalEvents::RegisterApplicationEvents();
        messenger = &Velto::UI::BuildMessenger(*engine);
        runner = std::make_unique<ScriptRunner>(*engine, nullptr);
        runner->Attach();
    }
    ~ScriptScene() { runner.reset(); }
    // Loads and runs frames until the script ends (at most `seconds` of app time).
    bool Run(const std::string& script, double seconds = 30) {
        std::string error;
        EXPECT_TRUE(runner->Load(script, "test.script", error)) << error;
        // The limit assumes 60 frames per second: the default 30 seconds allow 1800 frames. A
        // script that hangs therefore ends the loop, Run returns false and the caller's
        // ASSERT_TRUE reports it.
        for (int i = 0; i < static_cast<int>(seconds * 60) && !runner->Finished(); ++i) Frame();
        return runner->Finished();
    }
};

}  // namespace

TEST(ScriptRuns, TapOkOnAMessageAndExpectItGone) {
    ScriptScene s;
    s.messenger->AddMessage("Foutmelding", "Er ging iets mis", {}, "OK");
    ASSERT_TRUE(s.Run(R"(# a message is on screen
wait-text "Foutmelding" 2
tap "OK"
wait 0.5
expect-no-text "Foutmelding"
expect-no-text "Er ging iets mis"
)"));
    EXPECT_FALSE(s.runner->Failed()) << s.runner->FailureMessage();
    EXPECT_EQ(s.runner->ExitCode(), 0);
    EXPECT_FALSE(s.messenger->IsMessageShown());
    // The end of the script also asks the engine to quit, which is what ends a scripted run of the
    // app.
    EXPECT_TRUE(s.engine->QuitRequested());
}

TEST(ScriptRuns, ExpectationThatFailsStopsWithItsLineNumberAndWhatIsOnScreen) {
    ScriptScene s;
    s.messenger->AddMessage("Foutmelding", "Er ging iets mis");
    Platform::ScopedLogCapture log;
    ASSERT_TRUE(s.Run("wait 0.5\n\nexpect-text \"Succesvol opgeslagen!\"\nlog \"never reached\"\n"));
    EXPECT_TRUE(s.runner->Failed());
    EXPECT_EQ(s.runner->ExitCode(), 1);
    EXPECT_EQ(s.engine->ExitCode(), 1);
    const std::string& msg = s.runner->FailureMessage();
    EXPECT_NE(msg.find("test.script:3:"), std::string::npos) << msg;
    EXPECT_NE(msg.find("\"Foutmelding\""), std::string::npos) << msg;
    EXPECT_FALSE(log.Contains("never reached"));
    EXPECT_TRUE(log.Contains("test.script:3:"));
}

TEST(ScriptRuns, WaitTimesOutAfterItsLimit) {
    ScriptScene s;
    ASSERT_TRUE(s.Run("wait-text \"komt nooit\" 1.5\n"));
    EXPECT_TRUE(s.runner->Failed());
    EXPECT_NE(s.runner->FailureMessage().find("timed out after 1.5 s"), std::string::npos);
    // The wait must end by app time. At 60 frames per second the tolerance of 0.1 s is six frames.
    EXPECT_NEAR(s.engine->Time(), 1.5, 0.1);
}

TEST(ScriptRuns, TypingIntoAPromptReachesTheCallback) {
    ScriptScene s;
    std::string answer;
    s.messenger->AddInput("Breedte", "In mm", "0", [&](bool ok, std::string t) { answer = (ok ? "ok:" : "cancel:") + t; },
                          true);
    // The letter is refused, so "12a0" leaves 120; Backspace makes it 12 and the 5 gives 125. The
    // "0" handed to AddInput does not end up in the answer.
    ASSERT_TRUE(s.Run(R"(wait 0.4
type "12a0"
key Backspace
type "5"
tap "OK"
)"));
    EXPECT_FALSE(s.runner->Failed()) << s.runner->FailureMessage();
    EXPECT_EQ(answer, "ok:125");
    EXPECT_TRUE(Platform::UI::Keyboard::Type() == Platform::UI::KeyboardType::NumberPad);
}

TEST(ScriptRuns, WaitEventCountsRaisesSinceTheScriptStarted) {
    ScriptScene s;
    s.engine->WaitSeconds(s.messenger->Token(), 1.0, [] { ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::LogOutEvent{}); });
    // The event is raised once, after one second, within the first wait's limit of 3. The second
    // wait names the same event with its namespace, which loads as well, and finds no raise left
    // to count.
    ASSERT_TRUE(s.Run("wait-event LogOutEvent 3\nwait-event Velto.LogOutEvent 1\n"));
    // One raise satisfies one wait: the second times out.
    EXPECT_TRUE(s.runner->Failed());
    EXPECT_NE(s.runner->FailureMessage().find("test.script:2:"), std::string::npos) << s.runner->FailureMessage();
}

TEST(ScriptRuns, QuitEndsWithItsCode) {
    ScriptScene s;
    // The last line would fail if it ran, as no such text is on screen. A run that has not failed
    // and gives code 4 shows that `quit` ends the script at once.
    ASSERT_TRUE(s.Run("frames 3\nquit 4\nexpect-text \"x\"\n"));
    EXPECT_FALSE(s.runner->Failed());
    EXPECT_EQ(s.runner->ExitCode(), 4);
}

TEST(ScriptRuns, SkipToIfTextGoesOnAtItsLabelOnlyWhenTheTextIsOnScreen) {
    // A journey that finds its work done: the steps between the skip and the label are left out
    // when the text shows, and run when it does not.
    const char* script = R"(wait 0.3
skip-to-if-text "Foutmelding" done
log "the work"
expect-text "Foutmelding"
label done
log "after the label"
)";
    for (bool shown : {true, false}) {
        // Adds the value of `shown` to failure messages, since both passes share the same checks.
        // Each pass builds a new scene, so the message of the first cannot show in the second.
        SCOPED_TRACE(shown);
        ScriptScene s;
        if (shown) s.messenger->AddMessage("Foutmelding", "Er ging iets mis");
        Platform::ScopedLogCapture log;
        ASSERT_TRUE(s.Run(script));
        EXPECT_EQ(log.Contains("the work"), !shown);
        if (shown) {
            EXPECT_FALSE(s.runner->Failed()) << s.runner->FailureMessage();
            EXPECT_TRUE(log.Contains("after the label"));
        } else {
            // Run through: the expectation in between is met by nothing and stops the run there.
            EXPECT_TRUE(s.runner->Failed());
            EXPECT_NE(s.runner->FailureMessage().find("test.script:4:"), std::string::npos) << s.runner->FailureMessage();
            EXPECT_FALSE(log.Contains("after the label"));
        }
    }
}

TEST(ScriptParsing, BadScriptsAreRefusedWithTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 1\njump 3\n", "test.script:2: unknown command 'jump'"},
        {"tap \"OK\n", "test.script:1: unclosed quote"},
        {"\n\nwait-event NoSuchEvent\n", "test.script:3: unknown event class 'NoSuchEvent'"},
        {"skip-to-if-text \"Besteld\" klaar\nwait 1\n", "test.script:1: no label 'klaar' after this line"},
        {"label klaar\nwait 1\nskip-to-if-text \"Besteld\" klaar\n", "test.script:3: no label 'klaar' after this line"},
        {"skip-to-if-text klaar\nlabel klaar\n", "test.script:1: skip-to-if-text takes \"TEXT\" and a label"},
        {"label\n", "test.script:1: label takes one name"},
    };
    for (const Case& c : cases) {
        UITest::Scene scene;
        ScriptRunner r(*scene.engine, nullptr);
        std::string error;
        EXPECT_FALSE(r.Load(c.script, "test.script", error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScriptParsing, BadArgumentsFailTheRunAtTheirLine) {
    ScriptScene s;
    // A wrong argument count for `tap-at` passes Load, which Run expects to succeed, and turns up
    // when the command runs. It is reported through the runner's failure state with the same file
    // and line prefix.
    ASSERT_TRUE(s.Run("tap-at 10\n"));
    EXPECT_TRUE(s.runner->Failed());
    EXPECT_NE(s.runner->FailureMessage().find("test.script:1: tap-at: wrong number of arguments"), std::string::npos);
}

TEST(ScriptCommands, LaterIssuesCanAddCommands) {
    int calls = 0;
    // The command is registered before the script is loaded, because Load refuses names it does
    // not know. The first call sees `framesRun` below 1 and asks to wait; the call on the next
    // frame finishes, which makes two calls.
    ScriptRunner::RegisterCommand("count-twice", [&calls](Velto::CommandContext& c) {
        ++calls;
        return c.framesRun >= 1 ? Velto::StepResult::Done : Velto::StepResult::Wait;
    });
    ScriptScene s;
    ASSERT_TRUE(s.Run("count-twice\n"));
    EXPECT_FALSE(s.runner->Failed());
    EXPECT_EQ(calls, 2);
}
