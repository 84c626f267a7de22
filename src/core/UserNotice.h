#pragma once
// Where the lower floors (records, network, catalogue) send what the user must be told: a data
// error, a JSON error, a notification, the loading overlay. They cannot include the Messenger or
// the Loader, which sit above them; the UI floor installs a sink here instead
// (Velto::UI::InstallNoticeSink). With no sink installed every call writes one log line, so
// logic tests and the demo backend need no UI.
// Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace Velto::UserNotice {

enum class LoadingAction { Show, SetText, Hide, AddBackground, RemoveBackground };

struct Sink {
    // A message with one button; `callback` runs when that button is pressed.
    std::function<void(const std::string& header, const std::string& message, std::function<void()> callback,
                       const std::string& button)>
        message;
    std::function<void(const std::string& header, const std::string& jsonError)> jsonError;
    std::function<void(const std::string& text)> notification;
    std::function<void(LoadingAction action, const std::string& text, const void* owner)> loading;
    // Whether the loading overlay is up, whoever showed it; nothing when there is no overlay.
    std::function<std::optional<bool>()> loadingShown;
};

void Install(Sink sink);
void Uninstall();
bool Installed();

// A record or file the app could not use: the header and message are shown with "OK".
void ReportDataError(const std::string& header, const std::string& message);
void ShowMessage(const std::string& header, const std::string& message, std::function<void()> callback = {},
                 const std::string& button = "OK");
void ShowJsonError(const std::string& header, const std::string& jsonError);
void Notify(const std::string& text);
void Loading(LoadingAction action, const std::string& text = {}, const void* owner = nullptr);
// Nothing without a sink or without an overlay in the scene.
std::optional<bool> LoadingShown();

}  // namespace Velto::UserNotice
