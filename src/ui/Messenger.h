#pragma once
// The one place through which the app talks to the user in a pop-up: messages with one button,
// self-hiding notifications, two- and three-button dialogs and one-line prompts. Callers reach
// it through Messenger::Instance() (null when the scene has none) and never wait: every
// operation queues and returns; answers come back through the callbacks, invoked from the
// button handlers on the main thread before the next queued item is shown.
//
// The four kinds are independent: one message, one notification, one dialog and one prompt can
// be on screen together; within a kind one is shown and the rest wait in order. A Messenger
// without windows (a bare component, as in logic tests of its callers) keeps every request in
// its queue. BuildMessenger() makes the windows (MessengerView.cpp); tests drive them with
// PressMessageOk() and friends or by tapping, as a finger would.
//
// Scene hierarchy under the messenger's canvas, in sibling order: anticlick (0), the message
// window, the notification strip, the dialog window, the input window. A dialog moves to
// sibling index 3 when shown and to 1 when hidden.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/SceneSingleton.h"
#include "platform/Signal.h"
#include "platform/ui/Animator.h"
#include "platform/ui/EventSystem.h"

namespace Platform::UI {
class Button;
class InputField;
class RectTransform;
class Text;
}  // namespace Platform::UI

class MessageObject {
public:
    std::string Header;
    std::string Message;
    std::string BtnTxt;
    // The callback given with the message; pressing OK while this message is on screen runs it.
    std::function<void()> Callback;
};

class DialogObject {
public:
    std::string Header;
    std::string Message;
    std::function<void(bool)> Callback;
    std::string okName;
    std::string cancelName;
    std::string annulerenName;
    bool has3Buttons = false;
};

class InputObject {
public:
    std::string Header;
    std::string Message;
    std::string PlaceHolder;
    bool IsNumeric = false;
    std::function<void(bool, std::string)> Callback;
};

// Relays one named animation event of its object's clips (the notification's hide end).
class AnimationEventHandler : public Platform::Component, public Platform::AnimationEventReceiver {
public:
    std::string eventName = "OnHideDone";
    Platform::Signal<> OnEvent;
    void OnAnimationEvent(const std::string& function) override {
        if (function == eventName) OnEvent.Invoke();
    }
};

class Messenger : public ArvoTools::Util::SceneSingleton<Messenger> {
public:
    Messenger();

    void AddMessage(const std::string& header, const std::string& message, std::function<void()> p_callback = {},
                    const std::string& p_btnName = "OK");
    // The message text is the backend error body's "error" -> "message", or the whole body.
    void AddJsonErrorMessage(const std::string& header, const std::string& jsonError);
    void ReportImportantBackendError(const std::string&) {}
    void AddNotification(const std::string& message);
    void AddDialog(const std::string& header, const std::string& body, std::function<void(bool)> callback,
                   const std::string& p_leftBtnTxt, const std::string& p_rightBtnTxt);
    void AddDialog3Buttons(const std::string& header, const std::string& body, std::function<void(bool)> callback);
    void AddInput(const std::string& header, const std::string& body, const std::string& placeholder,
                  std::function<void(bool, std::string)> callback, bool IsNumeric);

    // Items still waiting (the one on screen is no longer queued).
    const std::deque<MessageObject>& MessageQueue() const { return messageQueue; }
    const std::deque<std::string>& NotificationQueue() const { return notifQueue; }
    const std::deque<DialogObject>& DialogQueue() const { return dialogQueue; }
    const std::deque<InputObject>& InputQueue() const { return inputQueue; }

    bool IsMessageShown() const { return isMessageShown; }
    bool IsNotifShown() const { return isNotifShown; }
    bool IsDialogShown() const { return isDialogShown; }
    bool IsInputShown() const { return isInputShown; }

    // The buttons, as the windows' buttons call them.
    void PressMessageOk();
    void PressDialogOk();
    void PressDialogCancel();
    void PressDialogAnnuleren();
    void PressInputOk();
    void PressInputCancel();

    // Editor data: set by BuildMessenger, or by a scene of a test.
    Platform::SceneObject* anticlick = nullptr;
    float notificationTime = 2.0f;
    Platform::SceneObject* messageWindow = nullptr;
    Platform::Animator* messageAnim = nullptr;
    Platform::UI::Text* messageHeader = nullptr;
    Platform::UI::Text* messageBody = nullptr;
    Platform::UI::Button* btnMessageOk = nullptr;
    Platform::SceneObject* notifWindow = nullptr;
    Platform::UI::Text* notifText = nullptr;
    Platform::Animator* notifAnim = nullptr;
    AnimationEventHandler* notifHideEvent = nullptr;
    Platform::SceneObject* dialogWindow = nullptr;
    Platform::UI::Text* dialogHeader = nullptr;
    Platform::UI::Text* dialogBody = nullptr;
    Platform::Animator* dialogAnim = nullptr;
    Platform::UI::Button* btnDialogOk = nullptr;
    Platform::UI::Button* btnDialogCancel = nullptr;
    Platform::UI::Button* btnDialogAnnuleren = nullptr;
    Platform::UI::Text* btnDialogOkTxt = nullptr;
    Platform::UI::Text* btnDialogCancelTxt = nullptr;
    Platform::SceneObject* inputWindow = nullptr;
    Platform::UI::Text* inputHeader = nullptr;
    Platform::UI::Text* inputBody = nullptr;
    Platform::UI::InputField* inputField = nullptr;
    Platform::Animator* inputAnim = nullptr;
    Platform::UI::Button* btnInputOk = nullptr;
    Platform::UI::Button* btnInputCancel = nullptr;

    // Takes the layout rectangles and the message button's label, and connects the buttons and
    // the field. Runs at creation when the references are already set, else at Start.
    void ConnectWindows();

    // Keys for the window on top (the one drawn last): Enter answers a message with its button,
    // a dialog with its left button and a prompt with OK; Escape answers a message the same,
    // a dialog as its right button (a three-button dialog as ANNULEREN) and cancels a prompt.
    // False when no window is shown or the key is neither.
    bool HandleKey(Platform::UI::Key key);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ShowMessage(const MessageObject& m);
    void FillMessage(const MessageObject& m);
    void HideMessage();
    void ShowDialog(DialogObject d);
    void FillDialog(DialogObject d);
    void HideDialog();
    void ContinueDialogs();
    void ShowInput(InputObject i);
    void FillInput(InputObject i);
    void HideInput();
    void ContinueInputs();
    void ShowNotif(const std::string& text);
    void ReShowNotif(const std::string& text);
    void HideNotif();
    // Deactivates the window after its hide clip, unless it is shown again meanwhile.
    void DeferDeactivation(Platform::SceneObject* window, Platform::Animator* anim, bool Messenger::*abortFlag);
    void OnInputValueChanged(const std::string& text);

    std::deque<MessageObject> messageQueue;
    std::deque<std::string> notifQueue;
    std::deque<DialogObject> dialogQueue;
    std::deque<InputObject> inputQueue;
    bool isMessageShown = false, isNotifShown = false, isDialogShown = false, isInputShown = false;
    std::function<void()> message_callback;  // the callback of the message on screen
    std::function<void(bool)> d_callback;
    std::function<void(bool, std::string)> i_callback;
    bool timerRunning = false;
    float timer = 0;
    bool messageHideAbort = false, dialogHideAbort = false, inputHideAbort = false;
    bool digitsFilter = false;
    bool notifReShowPending = false;
    bool connected = false;
    std::vector<Platform::Connection> connections_;  // to the windows' buttons and field
    Platform::Connection keys_;                       // Enter and Escape while a window is shown
    Platform::Connection notifReShown_, notifHidden_;  // to the notification's hide animation
    Platform::UI::RectTransform* messageRTF = nullptr;
    Platform::UI::RectTransform* notifRTF = nullptr;
    Platform::UI::RectTransform* dialogRTF = nullptr;
    Platform::UI::RectTransform* inputRTF = nullptr;
    Platform::UI::Text* BtnText = nullptr;
};

namespace Velto::UI {
// Builds the messenger's canvas with its windows and looks, and returns the component.
Messenger& BuildMessenger(Platform::Engine& engine);
}  // namespace Velto::UI
