#pragma once
// The one place through which the app talks to the user in a pop-up: messages
// with one button, self-hiding notifications, two- and three-button dialogs and
// one-line prompts. Callers reach it through Messenger::Instance() (null when the
// scene has none) and never wait: every operation queues and returns; answers
// come back through the callbacks. One of each kind is on screen at a time.
#include <deque>
#include <functional>
#include <string>

#include "core/SceneSingleton.h"

class MessageObject {
public:
    std::string Header;
    std::string Message;
    std::string BtnTxt;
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

class Messenger : public ArvoTools::Util::SceneSingleton<Messenger> {
public:
    void AddMessage(const std::string& header, const std::string& message, std::function<void()> p_callback = {},
                    const std::string& p_btnName = "OK");
    // The message text is the backend error body's "error" -> "message".
    void AddJsonErrorMessage(const std::string& header, const std::string& jsonError);
    void ReportImportantBackendError(const std::string&) {}
    void AddNotification(const std::string& message);
    void AddDialog(const std::string& header, const std::string& body, std::function<void(bool)> callback,
                   const std::string& p_leftBtnTxt, const std::string& p_rightBtnTxt);
    void AddDialog3Buttons(const std::string& header, const std::string& body, std::function<void(bool)> callback);
    void AddInput(const std::string& header, const std::string& body, const std::string& placeholder,
                  std::function<void(bool, std::string)> callback, bool IsNumeric);

    const std::deque<MessageObject>& MessageQueue() const { return messageQueue; }
    const std::deque<std::string>& NotificationQueue() const { return notifQueue; }
    const std::deque<DialogObject>& DialogQueue() const { return dialogQueue; }
    const std::deque<InputObject>& InputQueue() const { return inputQueue; }

private:
    std::deque<MessageObject> messageQueue;
    std::deque<std::string> notifQueue;
    std::deque<DialogObject> dialogQueue;
    std::deque<InputObject> inputQueue;
};
