/*
 * Queues pop-up requests of four kinds and walks each kind through its window. An Add method puts
 * the request at the back of its queue and, when that kind is idle and has a window, takes the
 * front one and shows it. For messages, dialogs and prompts a Press method runs the callback, then
 * either fills the open window with the next request or plays the hide and deactivates the window
 * later. Buttons and keys both end in these Press methods. Notifications have no button: Update
 * counts their time down and moves on to the next. ConnectWindows must have run with the
 * references set before taps have an effect.
 */
#include "ui/Messenger.h"

#include <boost/json.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using Platform::UI::KeyboardType;

Messenger::Messenger() { notificationTime = 2.0f; }

void Messenger::Awake() {
    // Connects here only when a window reference is already set; a component whose references are
    // filled in after creation is connected by Start.
    if (messageWindow || dialogWindow || inputWindow || notifWindow) ConnectWindows();
    keys_ = Platform::UI::EventSystem::AddKeyHandler(Platform::UI::EventSystem::kKeyOrderModal,
                                                     [this](Platform::UI::Key k) { return HandleKey(k); });
}

// Returns true when the key was used for a window. Notifications take no part, as they have
// nothing to answer. The higher sibling index wins: with a dialog at 3 and a message at 4, Enter
// answers the message and the dialog waits for the next press.
bool Messenger::HandleKey(Platform::UI::Key key) {
    using Platform::UI::Key;
    if (key != Key::Enter && key != Key::Escape) return false;
    enum class Window { None, Message, Dialog, Input } top = Window::None;
    size_t topIndex = 0;
    auto consider = [&](bool shown, Platform::SceneObject* window, Window which) {
        if (!shown || !window) return;
        const size_t index = window->GetTransform().SiblingIndex();
        // The test for None lets a first candidate at index 0 win, which the comparison with the
        // initial topIndex of 0 would refuse.
        if (top == Window::None || index > topIndex) {
            top = which;
            topIndex = index;
        }
    };
    consider(isMessageShown, messageWindow, Window::Message);
    consider(isDialogShown, dialogWindow, Window::Dialog);
    consider(isInputShown, inputWindow, Window::Input);
    const bool enter = key == Key::Enter;
    switch (top) {
    case Window::None: return false;
    case Window::Message: PressMessageOk(); return true;
    case Window::Dialog:
        // The two ways out for Escape differ for the caller: PressDialogCancel answers false,
        // PressDialogAnnuleren closes without running the callback. Which one applies is read from
        // the button's active state, set by FillDialog for the dialog on screen.
        if (enter) PressDialogOk();
        else if (btnDialogAnnuleren && btnDialogAnnuleren->Object().ActiveSelf()) PressDialogAnnuleren();
        else PressDialogCancel();
        return true;
    case Window::Input:
        if (enter) PressInputOk();
        else PressInputCancel();
        return true;
    }
    return false;
}

void Messenger::Start() {
    ConnectWindows();
    // First among the siblings means drawn before them, so the windows appear on top of it.
    if (anticlick) anticlick->GetTransform().SetAsFirstSibling();
}

void Messenger::ConnectWindows() {
    // Awake and Start can both get here; a second round of connections would call each Press
    // method twice for one tap.
    if (connected) return;
    // Leaves connected false, so that a later call can still do the work once the windows are set.
    if (!(messageWindow || dialogWindow || inputWindow || notifWindow)) return;
    connected = true;
    auto rtf = [](Platform::SceneObject* w) { return w ? w->GetComponent<Platform::UI::RectTransform>() : nullptr; };
    messageRTF = rtf(messageWindow);
    notifRTF = rtf(notifWindow);
    dialogRTF = rtf(dialogWindow);
    inputRTF = rtf(inputWindow);
    // The connections go with the messenger, so a button outliving it calls nothing.
    auto& c = connections_;
    if (btnMessageOk) {
        if (btnMessageOk->GetTransform().ChildCount() > 0)
            BtnText = btnMessageOk->GetTransform().GetChild(0)->Object().GetComponent<Platform::UI::Text>();
        c.push_back(btnMessageOk->onClick.Add([this] { PressMessageOk(); }));
    }
    if (btnDialogOk) c.push_back(btnDialogOk->onClick.Add([this] { PressDialogOk(); }));
    if (btnDialogAnnuleren) c.push_back(btnDialogAnnuleren->onClick.Add([this] { PressDialogAnnuleren(); }));
    if (btnDialogCancel) c.push_back(btnDialogCancel->onClick.Add([this] { PressDialogCancel(); }));
    if (btnInputOk) c.push_back(btnInputOk->onClick.Add([this] { PressInputOk(); }));
    if (btnInputCancel) c.push_back(btnInputCancel->onClick.Add([this] { PressInputCancel(); }));
    if (inputField) {
        // Keyboard lift: keep the prompt above the on-screen keyboard while typing.
        c.push_back(inputField->onSelect.Add([this] {
            if (inputRTF) inputRTF->anchoredPosition = {0, 200};
        }));
        c.push_back(inputField->onDeselect.Add([this] {
            if (inputRTF) inputRTF->anchoredPosition = {0, 0};
        }));
        c.push_back(inputField->onValueChanged.Add([this](const std::string& text) { OnInputValueChanged(text); }));
    }
}

// --- Deferred deactivation shared by the message, dialog and input windows ---

void Messenger::DeferDeactivation(Platform::SceneObject* window, Platform::Animator* anim, bool Messenger::*abortFlag) {
    // The wait has two steps. The hide trigger was set just before this call, so the clip length
    // is read at the end of the frame rather than at once; without an animator it is 0. After that
    // many seconds the window is deactivated. The flag is passed as a member pointer and read when
    // the wait ends, not when it starts, so a show in the meantime, which sets it to true, keeps
    // the window active.
    if (!window) return;
    Platform::Engine& engine = Object().GetEngine();
    Platform::Ref<Platform::SceneObject> windowRef = window->MakeRef();
    Platform::Ref<Platform::Animator> animRef = anim ? anim->MakeRef<Platform::Animator>() : Platform::Ref<Platform::Animator>();
    engine.WaitEndOfFrame(Token(), [this, &engine, windowRef, animRef, abortFlag] {
        float length = animRef ? animRef->CurrentClipLength() : 0.0f;
        engine.WaitSeconds(Token(), length, [this, windowRef, abortFlag] {
            if (this->*abortFlag) return;
            if (Platform::SceneObject* w = windowRef.Get()) w->SetActive(false);
        });
    });
}

// --- Messages ---

void Messenger::AddMessage(const std::string& header, const std::string& message, std::function<void()> p_callback,
                           const std::string& p_btnName) {
    // Queued first even when the window is free, so that requests which piled up earlier, for
    // instance before a window was set, keep their turn.
    messageQueue.push_back({header, message, p_btnName, std::move(p_callback)});
    if (!messageQueue.empty() && !isMessageShown && messageWindow) {
        MessageObject m = std::move(messageQueue.front());
        messageQueue.pop_front();
        ShowMessage(m);
    }
}

void Messenger::AddJsonErrorMessage(const std::string& header, const std::string& jsonError) {
    // The whole body is the fallback. {"error":{"message":"Quota"}} shows Quota, while
    // {"error":"Quota"}, an empty message or text that is not JSON is shown as it came.
    std::string text = jsonError;
    boost::system::error_code ec;
    boost::json::parse_options opt;
    // A body nested deeper than 64 levels fails to parse and is therefore shown unparsed.
    opt.max_depth = 64;
    boost::json::value v = boost::json::parse(jsonError, ec, {}, opt);
    if (!ec && v.is_object())
        if (const auto* e = v.as_object().if_contains("error"); e && e->is_object())
            if (const auto* m = e->as_object().if_contains("message"); m && m->is_string() && !m->as_string().empty())
                text = std::string(m->as_string());
    AddMessage(header, text, {}, "OK");
}

void Messenger::ShowMessage(const MessageObject& m) {
    if (!messageWindow->ActiveSelf()) messageWindow->SetActive(true);
    messageWindow->GetTransform().SetAsLastSibling();
    // Tells a deactivation still waiting from an earlier hide to leave the window alone.
    messageHideAbort = true;
    FillMessage(m);
    if (messageAnim) messageAnim->SetTrigger("show");
    isMessageShown = true;
    if (anticlick) anticlick->SetActive(true);
}

// Changes content only, without touching animation or visibility, so PressMessageOk can use it to
// swap messages in a window that stays open.
void Messenger::FillMessage(const MessageObject& m) {
    // Each message answers with its own callback: a later message must not take over the
    // button of the one on screen (a session-expired log-out answered by a download link).
    message_callback = m.Callback;
    if (messageBody) messageBody->text = m.Message;
    if (messageHeader) messageHeader->text = m.Header;
    if (BtnText) BtnText->text = m.BtnTxt;
    // Layout is computed from the texts when drawn, so the rebuild is immediate by design.
}

void Messenger::HideMessage() {
    if (messageAnim) messageAnim->SetTrigger("hide");
    isMessageShown = false;
    if (anticlick) anticlick->SetActive(false);
    // Must be cleared before the deactivation is scheduled: ShowMessage left it true, and the
    // window would otherwise stay active after its hide clip.
    messageHideAbort = false;
    DeferDeactivation(messageWindow, messageAnim, &Messenger::messageHideAbort);
}

void Messenger::PressMessageOk() {
    // The window can still be visible while its hide clip plays; a tap in that time does nothing.
    if (!isMessageShown) return;
    // Taken out of the slot first: the callback may add a message, which then waits behind
    // the queue with its own callback.
    std::function<void()> cb = std::move(message_callback);
    // A moved-from std::function has an unspecified value, so the slot is emptied explicitly.
    message_callback = nullptr;
    // isMessageShown is still true here, so a message added by the callback is only queued. The
    // check below then finds it: with B waiting and C added by the callback, B comes next and C
    // after it.
    if (cb) cb();
    if (!messageQueue.empty()) {
        MessageObject m = std::move(messageQueue.front());
        messageQueue.pop_front();
        FillMessage(m);
    } else {
        HideMessage();
    }
}

// --- Dialogs ---

void Messenger::AddDialog(const std::string& header, const std::string& body, std::function<void(bool)> callback,
                          const std::string& p_leftBtnTxt, const std::string& p_rightBtnTxt) {
    DialogObject d;
    d.Header = header;
    d.Message = body;
    d.Callback = std::move(callback);
    d.okName = p_leftBtnTxt;
    d.cancelName = p_rightBtnTxt;
    dialogQueue.push_back(std::move(d));
    if (!dialogQueue.empty() && !isDialogShown && dialogWindow) {
        DialogObject next = std::move(dialogQueue.front());
        dialogQueue.pop_front();
        ShowDialog(std::move(next));
    }
}

// JA answers true and NEE answers false. ANNULEREN drops the callback without calling it, so a
// caller must not count on getting an answer.
void Messenger::AddDialog3Buttons(const std::string& header, const std::string& body,
                                  std::function<void(bool)> callback) {
    DialogObject d;
    d.Header = header;
    d.Message = body;
    d.Callback = std::move(callback);
    d.okName = "JA";
    d.cancelName = "NEE";
    d.annulerenName = "ANNULEREN";
    d.has3Buttons = true;
    dialogQueue.push_back(std::move(d));
    if (!dialogQueue.empty() && !isDialogShown && dialogWindow) {
        DialogObject next = std::move(dialogQueue.front());
        dialogQueue.pop_front();
        ShowDialog(std::move(next));
    }
}

void Messenger::ShowDialog(DialogObject d) {
    if (!dialogWindow->ActiveSelf()) dialogWindow->SetActive(true);
    // A fixed place rather than the last one: a message or prompt that made itself the last
    // sibling stays above a dialog opened after it.
    dialogWindow->GetTransform().SetSiblingIndex(3);
    dialogHideAbort = true;
    FillDialog(std::move(d));
    if (dialogAnim) dialogAnim->SetTrigger("show");
    isDialogShown = true;
    if (anticlick) anticlick->SetActive(true);
}

void Messenger::FillDialog(DialogObject d) {
    if (dialogHeader) dialogHeader->text = d.Header;
    if (dialogBody) dialogBody->text = d.Message;
    d_callback = std::move(d.Callback);
    if (btnDialogOkTxt) btnDialogOkTxt->text = d.okName;
    if (btnDialogCancelTxt) btnDialogCancelTxt->text = d.cancelName;
    // Set for each dialog, since the window is reused and the previous one may have had the other
    // number of buttons. HandleKey reads this state for Escape.
    if (btnDialogAnnuleren) btnDialogAnnuleren->Object().SetActive(d.has3Buttons);
}

void Messenger::HideDialog() {
    if (dialogAnim) dialogAnim->SetTrigger("hide");
    isDialogShown = false;
    if (anticlick) anticlick->SetActive(false);
    if (dialogWindow) dialogWindow->GetTransform().SetSiblingIndex(1);
    dialogHideAbort = false;
    DeferDeactivation(dialogWindow, dialogAnim, &Messenger::dialogHideAbort);
}

void Messenger::ContinueDialogs() {
    // Releases what the answered callback captured, also when no further dialog follows to
    // overwrite it.
    d_callback = {};
    if (!dialogQueue.empty()) {
        DialogObject next = std::move(dialogQueue.front());
        dialogQueue.pop_front();
        FillDialog(std::move(next));
    } else {
        HideDialog();
    }
}

void Messenger::PressDialogOk() {
    if (!isDialogShown) return;
    // Runs a copy, so the function stays alive until it returns whatever happens to d_callback.
    // The dialog still counts as shown, so a dialog added by the callback waits in the queue until
    // ContinueDialogs takes it.
    if (auto cb = d_callback) cb(true);
    if (!dialogQueue.empty()) Platform::Log::Debug("dialogQueue.Count > 0");
    ContinueDialogs();
}

void Messenger::PressDialogCancel() {
    if (!isDialogShown) return;
    if (auto cb = d_callback) cb(false);
    ContinueDialogs();
}

// Closes or moves on to the next dialog without an answer; ContinueDialogs discards the callback.
void Messenger::PressDialogAnnuleren() {
    if (!isDialogShown) return;
    ContinueDialogs();
}

// --- Prompts ---

void Messenger::AddInput(const std::string& header, const std::string& body, const std::string& placeholder,
                         std::function<void(bool, std::string)> callback, bool IsNumeric) {
    InputObject i;
    i.Header = header;
    i.Message = body;
    i.PlaceHolder = placeholder;
    i.IsNumeric = IsNumeric;
    i.Callback = std::move(callback);
    inputQueue.push_back(std::move(i));
    if (!inputQueue.empty() && !isInputShown && inputWindow) {
        InputObject next = std::move(inputQueue.front());
        inputQueue.pop_front();
        ShowInput(std::move(next));
    }
}

void Messenger::ShowInput(InputObject i) {
    if (!inputWindow->ActiveSelf()) inputWindow->SetActive(true);
    inputWindow->GetTransform().SetAsLastSibling();
    inputHideAbort = true;
    FillInput(std::move(i));
    if (inputAnim) inputAnim->SetTrigger("show");
    isInputShown = true;
    if (anticlick) anticlick->SetActive(true);
    // Comes after FillInput, so the field gets the focus with its keyboard type and empty text
    // already in place.
    if (inputField) inputField->ActivateInputField();
}

void Messenger::FillInput(InputObject i) {
    if (inputHeader) inputHeader->text = i.Header;
    if (inputBody) inputBody->text = i.Message;
    i_callback = std::move(i.Callback);
    if (inputField) {
        if (inputField->placeholder) inputField->placeholder->text = i.PlaceHolder;
        // The previous prompt's filter must not act while its text is cleared; the new setting
        // applies from the first typed character.
        digitsFilter = false;
        inputField->SetText("");
        digitsFilter = i.IsNumeric;
        inputField->keyboardType = i.IsNumeric ? KeyboardType::NumberPad : KeyboardType::Default;
        // When one prompt follows another the field may have kept the focus, so the keyboard is
        // opened again with the type of the new prompt.
        if (inputField->IsFocused()) Platform::UI::Keyboard::Open(inputField->keyboardType);
    }
}

// Keeps digits, commas and dots: "12a,5" becomes "12,5" and "-3" becomes "3". It does not check
// that a number results, as "1.2,3" passes unchanged, so the callback has to parse with care.
void Messenger::OnInputValueChanged(const std::string& text) {
    if (!digitsFilter || text.empty()) return;
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == ',' || c == '.') kept.push_back(c);
    // Writing back only on a difference ends the recursion if SetText reports the change here
    // again: the second pass finds nothing to remove.
    if (kept != text) inputField->SetText(kept);
}

void Messenger::HideInput() {
    if (inputAnim) inputAnim->SetTrigger("hide");
    isInputShown = false;
    if (anticlick) anticlick->SetActive(false);
    if (inputWindow) inputWindow->GetTransform().SetSiblingIndex(1);
    if (inputField) inputField->DeactivateInputField();
    inputHideAbort = false;
    DeferDeactivation(inputWindow, inputAnim, &Messenger::inputHideAbort);
}

void Messenger::ContinueInputs() {
    i_callback = {};
    if (!inputQueue.empty()) {
        InputObject next = std::move(inputQueue.front());
        inputQueue.pop_front();
        FillInput(std::move(next));
    } else {
        HideInput();
    }
}

void Messenger::PressInputOk() {
    if (!isInputShown) return;
    digitsFilter = false;
    std::string text = inputField ? inputField->GetText() : std::string();
    // An empty field, or none at all, reaches the callback as "0", for text prompts as well as
    // numeric ones.
    if (text.empty()) text = "0";
    if (auto cb = i_callback) cb(true, text);
    ContinueInputs();
}

void Messenger::PressInputCancel() {
    if (!isInputShown) return;
    digitsFilter = false;
    // The text is empty on cancel, whatever was typed; the callback should look at the flag first.
    if (auto cb = i_callback) cb(false, "");
    ContinueInputs();
}

// --- Notifications ---

void Messenger::AddNotification(const std::string& message) {
    notifQueue.push_back(message);
    // notifReShowPending covers the gap in which ReShowNotif has marked the strip as not shown but
    // already holds the next text. Without it a new notification would push in ahead of that one.
    // During a final hide neither flag is set, so a new one shows at once.
    if (!isNotifShown && !notifReShowPending && notifWindow && !notifQueue.empty()) {
        std::string next = std::move(notifQueue.front());
        notifQueue.pop_front();
        ShowNotif(next);
    }
}

void Messenger::ShowNotif(const std::string& text) {
    // A hide that was about to deactivate the strip no longer applies.
    if (notifHideEvent) notifHideEvent->OnEvent.Clear();
    notifWindow->SetActive(true);
    notifWindow->GetTransform().SetAsLastSibling();
    if (notifText) notifText->text = text;
    if (notifAnim) {
        // Takes back a hide trigger the animator has not used yet, which could otherwise send the
        // strip away right after its show.
        notifAnim->ResetTrigger("hide");
        notifAnim->SetTrigger("show");
    }
    isNotifShown = true;
    timer = notificationTime;
    timerRunning = true;
}

// Changes the strip from one notification to the next: the old text slides through the hide clip
// first, and the new one is set when the clip's end event arrives. Without an event handler there
// is nothing to wait for and the text is swapped at once.
void Messenger::ReShowNotif(const std::string& text) {
    if (notifAnim) {
        notifAnim->ResetTrigger("show");
        notifAnim->SetTrigger("hide");
    }
    isNotifShown = false;
    if (!notifHideEvent) {
        ShowNotif(text);
        return;
    }
    notifReShowPending = true;
    // The text is captured by value, because the caller's string is gone by the time the event
    // fires. The timer starts in here too, so the hide clip takes nothing from the new
    // notification's time.
    notifReShown_ = notifHideEvent->OnEvent.Add([this, text] {
        notifHideEvent->OnEvent.Clear();
        notifReShowPending = false;
        isNotifShown = true;
        if (notifText) notifText->text = text;
        if (notifAnim) {
            notifAnim->ResetTrigger("hide");
            notifAnim->SetTrigger("show");
        }
        timer = notificationTime;
        timerRunning = true;
    });
}

void Messenger::HideNotif() {
    if (notifAnim) {
        notifAnim->ResetTrigger("show");
        notifAnim->SetTrigger("hide");
    }
    isNotifShown = false;
    // With a handler the strip stays active until the event, so that the hide clip can play;
    // without one it is deactivated immediately.
    if (!notifHideEvent) {
        notifWindow->SetActive(false);
        return;
    }
    notifHidden_ = notifHideEvent->OnEvent.Add([this] {
        notifHidden_.Disconnect();
        notifWindow->SetActive(false);
    });
}

void Messenger::Update() {
    if (!timerRunning) return;
    timer -= static_cast<float>(Object().GetEngine().DeltaTime());
    // With 2 seconds and frames of 0.5 s, the fourth frame reaches 0 and moves on.
    if (timer > 0) return;
    // Stopped before the next step, because ReShowNotif may start the timer again straight away
    // and clearing it afterwards would leave that notification on screen.
    timerRunning = false;
    if (!notifQueue.empty()) {
        std::string next = std::move(notifQueue.front());
        notifQueue.pop_front();
        ReShowNotif(next);
    } else {
        HideNotif();
    }
}
