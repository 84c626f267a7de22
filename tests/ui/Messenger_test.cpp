/*
 * Tests the messenger's four kinds of window: messages, dialogs, prompts and notifications. Each
 * kind shows one request at a time and keeps the rest in its own queue, so different kinds can be
 * on screen together. A button or key answers the window, runs the callback of that request and
 * brings up the next one or starts the hide clip; notifications move on by time instead. The tests
 * tap, type, press keys and step time, then look at texts, callbacks, animator states and which
 * objects are active. Time has to pass after a window appears before its buttons can be tapped by
 * their text, because the show clip starts transparent.
 */
#include "ui/Messenger.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "UITestScene.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIQuery.h"

using namespace Platform::UI;

namespace {

// A scene with the complete messenger built in. m points to a component owned by the engine and is
// valid as long as the scene is.
struct MessengerScene : UITest::Scene {
    Messenger* m = nullptr;
    MessengerScene() {
        m = &Velto::UI::BuildMessenger(*engine);
        Frame();  // Start: anticlick goes first
    }
    std::string Body() const { return m->messageBody->text; }
    std::string MessageButton() const { return m->btnMessageOk->Label()->text; }
};

}  // namespace

// --- Messages ---

TEST(MessengerMessages, QueuedMessagesReplaceTheContentInPlaceAndTheLastOkHides) {
    MessengerScene s;
    s.m->AddMessage("Foutmelding", "een", {}, "OK");
    s.m->AddMessage("Let op", "twee", {}, "Download");
    s.m->AddMessage("Klaar", "drie", {}, "OK");
    EXPECT_TRUE(s.m->IsMessageShown());
    // The message on screen has left the queue, so three requests leave two waiting.
    EXPECT_EQ(s.m->MessageQueue().size(), 2u);
    EXPECT_EQ(s.m->messageHeader->text, "Foutmelding");
    EXPECT_EQ(s.Body(), "een");
    s.Run(0.5);
    ASSERT_EQ(s.m->messageAnim->CurrentStateName(), "Show");
    // Remembered to prove below that the clip ran on: a restart would set the state time back to
    // zero.
    float shownFor = s.m->messageAnim->CurrentStateTime();

    ASSERT_TRUE(TapText("OK"));  // a finger on the button
    EXPECT_EQ(s.Body(), "twee");
    EXPECT_EQ(s.m->messageHeader->text, "Let op");
    EXPECT_EQ(s.MessageButton(), "Download");
    // In place: the show clip was not restarted and no hide ran.
    EXPECT_EQ(s.m->messageAnim->CurrentStateName(), "Show");
    EXPECT_GE(s.m->messageAnim->CurrentStateTime(), shownFor);

    // Calls the handler directly, without needing a visible button as a tap does.
    s.m->PressMessageOk();
    EXPECT_EQ(s.Body(), "drie");
    EXPECT_EQ(s.MessageButton(), "OK");
    s.m->PressMessageOk();
    EXPECT_FALSE(s.m->IsMessageShown());
    // The state changes at once, but the window object stays active until the hide clip has played
    // out; the backdrop is checked after that too.
    EXPECT_EQ(s.m->messageAnim->CurrentStateName(), "Hide");
    EXPECT_TRUE(s.m->messageWindow->ActiveSelf());  // the hide clip plays first
    s.Run(0.5);
    EXPECT_FALSE(s.m->messageWindow->ActiveSelf());
    EXPECT_FALSE(s.m->anticlick->ActiveSelf());
}

TEST(MessengerMessages, EachMessageRunsItsOwnCallback) {
    // Each step adds a message ("+name", with a callback that records name; "+-" without one)
    // or presses OK ("ok"); the list is what the callbacks recorded, in order.
    struct Case {
        // what names the case in a failure, steps is the script, and ran holds the names expected
        // from the callbacks.
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> ran;
    } cases[] = {
        {"session expired, then a download link", {"+logout", "+store", "ok", "ok"}, {"logout", "store"}},
        {"a callback, then none", {"+first", "+-", "ok", "ok"}, {"first"}},
        {"none, then a callback", {"+-", "+later", "ok", "ok"}, {"later"}},
        {"a JSON error behind a callback", {"+logout", "+json", "ok", "ok"}, {"logout"}},
        {"added while the first is answered", {"+a", "ok", "+b", "ok"}, {"a", "b"}},
        {"pressed once more after the last", {"+a", "ok", "ok"}, {"a"}},
    };
    for (const Case& c : cases) {
        // A fresh messenger for each case, so no message or callback carries over from the one
        // before.
        MessengerScene s;
        std::vector<std::string> ran;
        for (const std::string& step : c.steps) {
            if (step == "ok") {
                // In the last case the second press finds no message; it must not run the old
                // callback again.
                s.m->PressMessageOk();
            } else if (step == "+json") {
                s.m->AddJsonErrorMessage("Foutmelding", R"({"error":{"message":"kapot"}})");
            } else if (step == "+-") {
                s.m->AddMessage("Foutmelding", "zonder", {}, "OK");
            } else {
                std::string name = step.substr(1);
                // name is copied into the callback, because the local is gone by the time OK is
                // pressed; ran outlives the presses and is taken by reference.
                s.m->AddMessage("Foutmelding", name, [&ran, name] { ran.push_back(name); }, "OK");
            }
        }
        EXPECT_EQ(ran, c.ran) << c.what;
        EXPECT_FALSE(s.m->IsMessageShown()) << c.what;
    }
}

TEST(MessengerMessages, ACallbackThatAddsAMessageKeepsBothCallbacksApart) {
    MessengerScene s;
    std::vector<std::string> ran;
    // This callback adds a message while its own is being answered. "product kapot" is already
    // waiting, so the new one lines up behind it: the order becomes logout, corrupt, download,
    // each press running the callback of the message it closes.
    s.m->AddMessage("Sessie verlopen", "opnieuw inloggen", [&] {
        ran.push_back("logout");
        s.m->AddMessage("Update", "nieuwe versie", [&] { ran.push_back("download"); }, "Download");
    });
    s.m->AddMessage("Foutmelding", "product kapot", [&] { ran.push_back("corrupt"); });
    s.m->PressMessageOk();
    EXPECT_EQ(s.Body(), "product kapot");
    s.m->PressMessageOk();
    EXPECT_EQ(s.Body(), "nieuwe versie");
    EXPECT_EQ(s.MessageButton(), "Download");
    s.m->PressMessageOk();
    EXPECT_EQ(ran, (std::vector<std::string>{"logout", "corrupt", "download"}));
}

TEST(MessengerMessages, JsonErrorMessageTakesErrorMessageOrShowsTheWholeBody) {
    struct Case {
        // shown equals body wherever error.message is missing, empty or unreachable, such as when
        // error is a plain text or the body is no JSON at all.
        const char* body;
        const char* shown;
    } cases[] = {
        {R"({"error":{"message":"Ongeldige pincode"}})", "Ongeldige pincode"},
        {R"({"error":{"message":""}})", R"({"error":{"message":""}})"},
        {R"({"error":{"code":3}})", R"({"error":{"code":3}})"},
        {R"({"error":"tekst"})", R"({"error":"tekst"})"},
        {"<html>502 Bad Gateway</html>", "<html>502 Bad Gateway</html>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        MessengerScene s;
        int called = 0;
        // A message with a callback goes first, so a callback left behind by it would raise the
        // count to 2 when the JSON message is answered.
        s.m->AddMessage("X", "eerder", [&] { ++called; });
        s.m->PressMessageOk();
        s.m->AddJsonErrorMessage("Foutmelding", c.body);
        EXPECT_EQ(s.Body(), c.shown) << c.body;
        EXPECT_EQ(s.MessageButton(), "OK");
        s.m->PressMessageOk();
        EXPECT_EQ(called, 1) << "the JSON error message has no callback";
    }
}

TEST(MessengerMessages, WindowShownAgainWhileHidingStaysActive) {
    MessengerScene s;
    s.m->AddMessage("A", "een");
    s.Run(0.5);
    s.m->PressMessageOk();
    s.Run(0.05);  // hide clip is 0.2 s long: still hiding
    s.m->AddMessage("B", "twee");
    EXPECT_TRUE(s.m->IsMessageShown());
    // Runs well past the moment the first hide would have ended; that hide must not switch off the
    // window now showing the second message.
    s.Run(1.0);
    EXPECT_TRUE(s.m->messageWindow->ActiveSelf());
    EXPECT_EQ(s.m->messageAnim->CurrentStateName(), "Show");
    EXPECT_EQ(s.Body(), "twee");
    EXPECT_TRUE(s.m->anticlick->ActiveSelf());
}

TEST(MessengerMessages, AnticlickIsDrawnBehindAndBlocksTheViewWhileShown) {
    MessengerScene s;
    // Siblings are drawn in order, so index 0 puts the backdrop behind the windows.
    EXPECT_EQ(s.m->anticlick->GetTransform().SiblingIndex(), 0u);
    // The same point is free before and covered after, so it is the message's backdrop that takes
    // the pointer.
    EXPECT_FALSE(IsPointerOverUI({10, 10}));
    s.m->AddMessage("A", "een");
    EXPECT_TRUE(IsPointerOverUI({10, 10}));  // the backdrop takes the pointer
    // A shown message moves to the last place among its siblings and is drawn over the others.
    EXPECT_EQ(s.m->messageWindow->GetTransform().SiblingIndex(), s.m->messageWindow->GetTransform().Parent()->ChildCount() - 1);
}

TEST(MessengerMessages, AnyTextIsShownUnchanged) {
    MessengerScene s;
    std::string longText(5000, 'x');
    // Not valid UTF-8: it contains bytes that UTF-8 does not use and ends in the middle of a
    // character. It has to come back byte for byte.
    std::string invalid = "caf\xC3\xA9 \xFF\xFE kapot \xE2\x82";
    for (const std::string& text : {std::string(), longText, invalid, std::string("€ ë ï")}) {
        s.m->AddMessage(text, text);
        s.Run(0.1);
        EXPECT_EQ(s.Body(), text);
        s.m->PressMessageOk();
    }
}

// --- Dialogs ---

TEST(MessengerDialogs, ThirdButtonFollowsEachDialogAndCallsNothing) {
    MessengerScene s;
    std::vector<std::string> calls;
    // The prefix tells which dialog answered: 3 for the one with three buttons, 2 for the other.
    s.m->AddDialog3Buttons("Opslaan?", "Wijzigingen opslaan?", [&](bool b) { calls.push_back(b ? "3:true" : "3:false"); });
    s.m->AddDialog("Verwijderen?", "Weet je het zeker?", [&](bool b) { calls.push_back(b ? "2:true" : "2:false"); },
                   "Verwijder", "Terug");
    EXPECT_TRUE(s.m->btnDialogAnnuleren->Object().ActiveSelf());
    EXPECT_EQ(s.m->btnDialogOkTxt->text, "JA");
    EXPECT_EQ(s.m->btnDialogCancelTxt->text, "NEE");
    EXPECT_FALSE(IsTextVisible("ANNULEREN")) << "the show clip starts transparent";
    // Gives the show clip time to become visible, since the tap looks for the text on screen.
    s.Run(0.3);
    ASSERT_TRUE(TapText("ANNULEREN"));
    // The third button closes the dialog without an answer, neither true nor false.
    EXPECT_TRUE(calls.empty());
    // Both dialogs share one window, so the extra button and the custom labels have to be set
    // again for each request.
    EXPECT_FALSE(s.m->btnDialogAnnuleren->Object().ActiveSelf());
    EXPECT_EQ(s.m->btnDialogOkTxt->text, "Verwijder");
    EXPECT_EQ(s.m->btnDialogCancelTxt->text, "Terug");
    ASSERT_TRUE(TapText("Terug"));
    EXPECT_EQ(calls, std::vector<std::string>{"2:false"});
    EXPECT_FALSE(s.m->IsDialogShown());
}

TEST(MessengerDialogs, CallbackRunsBeforeTheNextAndMayQueueAnother) {
    MessengerScene s;
    std::vector<std::string> order;
    s.m->AddDialog("A", "a", [&](bool b) {
        order.push_back(std::string("A:") + (b ? "ja" : "nee"));
        // Queued from inside A's callback while B is already waiting, so C comes after B.
        s.m->AddDialog("C", "c", [&](bool) { order.push_back("C"); }, "L", "R");
    }, "L", "R");
    s.m->AddDialog("B", "b", [&](bool) { order.push_back("B"); }, "L", "R");
    // The capture has to exist before the press, because the line it looks for is logged while the
    // next dialog is taken from the queue.
    Platform::ScopedLogCapture log;
    s.m->PressDialogOk();
    EXPECT_TRUE(log.Contains("dialogQueue.Count > 0"));
    EXPECT_EQ(s.m->dialogHeader->text, "B");
    s.m->PressDialogOk();
    EXPECT_EQ(s.m->dialogHeader->text, "C");
    s.m->PressDialogCancel();
    EXPECT_EQ(order, (std::vector<std::string>{"A:ja", "B", "C"}));
    EXPECT_FALSE(s.m->IsDialogShown());
}

TEST(MessengerDialogs, SiblingPlaceThreeWhenShownAndOneWhenHidden) {
    MessengerScene s;
    s.m->AddDialog("A", "a", {}, "L", "R");
    // A shown dialog sits at place 3. It drops to 1 as soon as it is answered, before the hide
    // clip has ended and the window is switched off.
    EXPECT_EQ(s.m->dialogWindow->GetTransform().SiblingIndex(), 3u);
    s.m->PressDialogOk();  // an empty callback calls nothing
    EXPECT_EQ(s.m->dialogWindow->GetTransform().SiblingIndex(), 1u);
    s.Run(0.5);
    EXPECT_FALSE(s.m->dialogWindow->ActiveSelf());
}

// --- Prompts ---

TEST(MessengerPrompts, OkOnAnEmptyFieldAnswersZeroAndCancelAnswersEmpty) {
    MessengerScene s;
    std::vector<std::pair<bool, std::string>> answers;
    // One callback serves the three prompts, so the list shows both the answers and their order.
    auto record = [&](bool ok, std::string text) { answers.emplace_back(ok, text); };
    s.m->AddInput("Naam", "Hoe heet het ontwerp?", "naam", record, false);
    s.m->AddInput("Breedte", "In mm", "0", record, true);
    s.m->AddInput("Hoogte", "In mm", "0", record, true);
    EXPECT_TRUE(s.m->inputField->IsFocused());
    // OK on an untouched field gives "0", also for this text prompt, so a caller cannot tell it
    // from a typed zero.
    s.m->PressInputOk();
    ASSERT_TRUE(TypeText("1200"));
    s.m->PressInputOk();
    ASSERT_TRUE(TypeText("99"));
    // The typed 99 is dropped: cancelling answers false with an empty text.
    s.m->PressInputCancel();
    EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{{true, "0"}, {true, "1200"}, {false, ""}}));
    EXPECT_FALSE(s.m->IsInputShown());
}

TEST(MessengerPrompts, NumericPromptKeepsOnlyDigitsCommasAndPeriods) {
    struct Case {
        // The filter looks at single characters, not at the number they form: "-15" loses its sign
        // and "1.2.3,,4" passes as it is. Callers still have to parse the result.
        const char* typed;
        const char* kept;
    } cases[] = {
        {"12a b-€3,4.5", "123,4.5"},
        {"-15", "15"},
        {"€ 2.500,00", "2.500,00"},
        {"abc", ""},
        {"1.2.3,,4", "1.2.3,,4"},
    };
    for (const Case& c : cases) {
        MessengerScene s;
        std::string answer;
        s.m->AddInput("Prijs", "Bedrag", "0", [&](bool, std::string t) { answer = t; }, true);
        EXPECT_EQ(Keyboard::Type(), KeyboardType::NumberPad);
        // Typed one character at a time, as a keyboard delivers it.
        for (char32_t cp : DecodeUtf8(c.typed)) EventSystem::TextInput(EncodeUtf8(std::u32string(1, cp)));
        EXPECT_EQ(s.m->inputField->GetText(), c.kept) << c.typed;
        s.m->PressInputOk();
        // An empty kept text starts with the terminating zero, so the expected answer becomes "0",
        // the answer to an empty field.
        EXPECT_EQ(answer, *c.kept ? c.kept : "0");
    }
}

TEST(MessengerPrompts, TextPromptKeepsEverythingAndAsksForTheDefaultKeyboard) {
    MessengerScene s;
    std::string answer;
    s.m->AddInput("Naam", "", "", [&](bool, std::string t) { answer = t; }, false);
    EXPECT_EQ(Keyboard::Type(), KeyboardType::Default);
    EXPECT_TRUE(Keyboard::IsVisible());
    // Letters, spaces, a minus sign and characters of more than one byte pass here, where the
    // numeric prompt would drop them.
    TypeText("Badkamer €1,- ë");
    s.m->PressInputOk();
    EXPECT_EQ(answer, "Badkamer €1,- ë");
    EXPECT_FALSE(Keyboard::IsVisible());
}

TEST(MessengerPrompts, KeyboardLiftsThePromptWhileTheFieldHasFocus) {
    MessengerScene s;
    auto* rt = s.m->inputWindow->GetComponent<RectTransform>();
    s.m->AddInput("Naam", "", "", {}, false);
    // The prompt takes the focus when it opens, so the window is already lifted by 200 without a
    // tap.
    EXPECT_EQ(rt->anchoredPosition, Platform::Vector2(0, 200));
    // Taking the focus away lowers the window while the prompt stays open; tapping the field lifts
    // it again.
    EventSystem::SetSelected(nullptr);
    EXPECT_EQ(rt->anchoredPosition, Platform::Vector2(0, 0));
    s.Run(0.3);
    ASSERT_TRUE(TapName("InputField"));
    EXPECT_EQ(rt->anchoredPosition, Platform::Vector2(0, 200));
    s.m->PressInputCancel();
    EXPECT_EQ(rt->anchoredPosition, Platform::Vector2(0, 0));
}

// --- Notifications ---

TEST(MessengerNotifications, EachStaysTwoSecondsThenTheStripDeactivates) {
    MessengerScene s;
    s.m->AddNotification("Succesvol opgeslagen!");
    s.m->AddNotification("Tweede melding");
    EXPECT_EQ(s.m->notifText->text, "Succesvol opgeslagen!");
    // Times from the start: the first text leaves at about 2.0 s and its hide clip ends at 2.3 s.
    // The second shows from then until about 4.3 s, and the strip goes at about 4.6 s. The checks
    // fall on either side of those moments.
    s.Run(1.9);
    EXPECT_EQ(s.m->notifText->text, "Succesvol opgeslagen!");
    EXPECT_TRUE(s.m->IsNotifShown());
    s.Run(0.2);  // 2 s passed: the first hides before the second shows
    EXPECT_FALSE(s.m->IsNotifShown());
    EXPECT_EQ(s.m->notifAnim->CurrentStateName(), "Hide");
    s.Run(0.35);  // the hide clip (0.3 s) ended: the second is shown
    EXPECT_TRUE(s.m->IsNotifShown());
    EXPECT_EQ(s.m->notifText->text, "Tweede melding");
    s.Run(1.8);
    EXPECT_TRUE(s.m->IsNotifShown());
    s.Run(0.3);
    EXPECT_FALSE(s.m->IsNotifShown());
    // At 4.55 s the last hide clip is still playing, so the strip is hidden by state but its
    // object is active.
    EXPECT_TRUE(s.m->notifWindow->ActiveSelf());
    s.Run(0.4);
    EXPECT_FALSE(s.m->notifWindow->ActiveSelf());
}

TEST(MessengerNotifications, ANewOneDuringTheFinalHideShowsAndKeepsTheStrip) {
    MessengerScene s;
    s.m->AddNotification("een");
    // The hide started at 2.0 s and would end at 2.3 s, so the next request arrives in the middle
    // of it.
    s.Run(2.1);
    EXPECT_FALSE(s.m->IsNotifShown());
    s.m->AddNotification("twee");
    EXPECT_EQ(s.m->notifText->text, "twee");
    // Now at 3.1 s, past the end of the old hide, which must not switch off the strip under the
    // new text.
    s.Run(1.0);
    EXPECT_TRUE(s.m->notifWindow->ActiveSelf());
    EXPECT_TRUE(s.m->IsNotifShown());
}

TEST(MessengerKinds, TheFourKindsAreOnScreenTogether) {
    MessengerScene s;
    s.m->AddMessage("M", "m");
    s.m->AddNotification("n");
    s.m->AddDialog("D", "d", {}, "L", "R");
    s.m->AddInput("I", "i", "", {}, false);
    EXPECT_TRUE(s.m->IsMessageShown());
    EXPECT_TRUE(s.m->IsNotifShown());
    EXPECT_TRUE(s.m->IsDialogShown());
    EXPECT_TRUE(s.m->IsInputShown());
    // The one message is on screen and not waiting; the other kinds do not hold it back.
    EXPECT_TRUE(s.m->MessageQueue().empty());
}

TEST(MessengerWithoutWindows, KeepsEveryRequestQueued) {
    UITest::Scene s;
    // Added bare, without the builder that makes the windows, so there is nothing to show a
    // request in.
    Messenger& m = s.engine->CreateObject("Messenger").AddComponent<Messenger>();
    m.AddMessage("A", "a");
    m.AddMessage("B", "b");
    m.AddNotification("n");
    // Longer than the two seconds a notification stays, so a dropped one would be noticed.
    s.Run(3);
    EXPECT_EQ(m.MessageQueue().size(), 2u);
    // Nothing is taken from a queue without a window, so here the first request counts as waiting
    // too.
    EXPECT_EQ(m.NotificationQueue().size(), 1u);
    EXPECT_FALSE(m.IsMessageShown());
}

// --- Keys: Escape and Enter answer the window on top, before the field that has the focus ---

TEST(MessengerKeys, EnterAndEscapeAnswerEachKindOfWindow) {
    // Enter stands for the confirming button. Escape confirms a message, which has just one
    // button, answers false in a two-button dialog, and takes the silent third button where there
    // is one, so that answer stays empty.
    struct Case {
        const char* name;
        int buttons;  // 1: message, 2 or 3: dialog, 0: prompt
        Key key;
        const char* answer;
    } cases[] = {
        {"message, Enter", 1, Key::Enter, "ok"},
        {"message, Escape", 1, Key::Escape, "ok"},
        {"dialog, Enter", 2, Key::Enter, "true"},
        {"dialog, Escape", 2, Key::Escape, "false"},
        {"three buttons, Enter", 3, Key::Enter, "true"},
        {"three buttons, Escape (ANNULEREN)", 3, Key::Escape, ""},
        {"prompt, Enter", 0, Key::Enter, "true:12"},
        {"prompt, Escape", 0, Key::Escape, "false:"},
    };
    for (const Case& c : cases) {
        MessengerScene s;
        std::string answer;
        if (c.buttons == 1) s.m->AddMessage("Foutmelding", "Er ging iets mis.", [&] { answer = "ok"; }, "OK");
        if (c.buttons == 2) s.m->AddDialog("Uitloggen", "Weet je het zeker?", [&](bool b) { answer = b ? "true" : "false"; }, "JA", "NEE");
        if (c.buttons == 3) s.m->AddDialog3Buttons("Opslaan?", "Wijzigingen opslaan?", [&](bool b) { answer = b ? "true" : "false"; });
        if (c.buttons == 0) {
            // Joins both callback arguments into one text: Enter gives "true:12", while Escape
            // gives "false:" because the typed text is dropped.
            s.m->AddInput("Breedte", "In mm", "0", [&](bool ok, std::string t) { answer = (ok ? "true:" : "false:") + t; }, true);
            ASSERT_TRUE(TypeText("12"));
        }
        EventSystem::KeyPress(c.key);
        EXPECT_EQ(answer, c.answer) << c.name;
        // Needed most for the empty answer: it shows that the key did close the dialog and was not
        // simply ignored.
        EXPECT_FALSE(s.m->IsMessageShown() || s.m->IsDialogShown() || s.m->IsInputShown()) << c.name;
    }
}

TEST(MessengerKeys, TheWindowDrawnOnTopAnswersFirstThenTheOneBelow) {
    MessengerScene s;
    std::vector<std::string> order;
    // The dialog is opened first and the message over it, so the first Escape goes to the message
    // and the second to the dialog.
    s.m->AddDialog("Uitloggen", "Zeker?", [&](bool b) { order.push_back(b ? "dialog:ja" : "dialog:nee"); }, "JA", "NEE");
    s.m->AddMessage("Foutmelding", "Geen verbinding.", [&] { order.push_back("message"); }, "OK");
    EventSystem::KeyPress(Key::Escape);
    EventSystem::KeyPress(Key::Escape);
    EXPECT_EQ(order, (std::vector<std::string>{"message", "dialog:nee"}));
}

TEST(MessengerKeys, WithNoWindowShownKeysGoToPanelsAndThenToTheFocusedField) {
    MessengerScene s;
    std::vector<std::string> order;
    bool panelOpen = true;
    // A key handler returns true when it takes the key and false to pass it on. This one stands in
    // the order for panels, which comes after the messenger's windows.
    Platform::Connection panel = EventSystem::AddKeyHandler(EventSystem::kKeyOrderPanel, [&](Key k) {
        if (k != Key::Escape || !panelOpen) return false;
        panelOpen = false;
        order.push_back("panel closed");
        return true;
    });
    s.m->AddDialog("Verwijderen", "Zeker?", [&](bool b) { order.push_back(b ? "dialog:ja" : "dialog:nee"); }, "JA", "NEE");
    EventSystem::KeyPress(Key::Escape);  // the dialog over the panel goes first
    EventSystem::KeyPress(Key::Escape);  // then the panel
    // The panel handler now returns false, so this press adds nothing to the list.
    EventSystem::KeyPress(Key::Escape);  // nothing open: nobody takes it
    EXPECT_EQ(order, (std::vector<std::string>{"dialog:nee", "panel closed"}));

    // A prompt's field has the focus: Backspace edits it, Enter still answers the prompt.
    std::string answer;
    s.m->AddInput("Naam", "", "", [&](bool ok, std::string t) { answer = (ok ? "ok:" : "cancel:") + t; }, false);
    ASSERT_TRUE(TypeText("Bad"));
    // The prompt does not answer to Backspace, so the key reaches the field and "Bad" becomes "Ba"
    // before Enter confirms it.
    EventSystem::KeyPress(Key::Backspace);
    EventSystem::KeyPress(Key::Enter);
    EXPECT_EQ(answer, "ok:Ba");

    // A handler whose connection is gone is asked no more.
    panelOpen = true;
    // panelOpen is true again, so the handler would take the Escape if it were still asked; the
    // list staying at two entries shows that it is not.
    panel.Disconnect();
    EventSystem::KeyPress(Key::Escape);
    EXPECT_EQ(order.size(), 2u);
}
