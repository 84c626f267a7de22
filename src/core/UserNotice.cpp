/*
 * Passes each notice to the matching handler of one process-wide sink. Handlers are tested one by
 * one, so a sink may fill in some and leave the rest to the fallback.
 */
#include "core/UserNotice.h"

#include "platform/Log.h"

namespace Velto::UserNotice {

namespace {
Sink& Current() {
    // Built at the first call, so it exists even when another file's static initialisation sends a
    // notice.
    static Sink sink;
    return sink;
}
}  // namespace

void Install(Sink sink) { Current() = std::move(sink); }
void Uninstall() { Current() = Sink{}; }
// Judged by the message handler alone.
bool Installed() { return static_cast<bool>(Current().message); }

void ReportDataError(const std::string& header, const std::string& message) {
    ShowMessage(header, message, {}, "OK");
}

void ShowMessage(const std::string& header, const std::string& message, std::function<void()> callback,
                 const std::string& button) {
    if (Current().message) {
        Current().message(header, message, std::move(callback), button);
        return;
    }
    // On this path the callback is dropped, not run.
    Platform::Log::Warning(header + ": " + message);
}

void ShowJsonError(const std::string& header, const std::string& jsonError) {
    if (Current().jsonError) {
        Current().jsonError(header, jsonError);
        return;
    }
    Platform::Log::Warning("[JSON] " + header);
}

void Notify(const std::string& text) {
    if (Current().notification) {
        Current().notification(text);
        return;
    }
    Platform::Log::Info("[Notification] " + text);
}

void Loading(LoadingAction action, const std::string& text, const void* owner) {
    // Without a handler this does nothing and, unlike the other notices, logs nothing.
    if (Current().loading) Current().loading(action, text, owner);
}

std::optional<bool> LoadingShown() {
    // Nothing here means no handler; the handler itself may also answer nothing.
    if (!Current().loadingShown) return std::nullopt;
    return Current().loadingShown();
}

}  // namespace Velto::UserNotice
