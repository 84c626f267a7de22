/*
 * Connects the notices of lower layers to the on-screen Messenger and Loader. Five lambdas fill
 * one sink, which is then moved into UserNotice. Without a Messenger, the message kinds fall back
 * to the log; without a Loader, loading requests are dropped.
 */
#include "ui/UITemplates.h"

#include "core/UserNotice.h"
#include "platform/Log.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace Velto::UI {

void InstallNoticeSink() {
    using Velto::UserNotice::LoadingAction;
    UserNotice::Sink sink;
    sink.message = [](const std::string& header, const std::string& message, std::function<void()> callback,
                      const std::string& button) {
        if (Messenger* messenger = Messenger::Instance()) {
            messenger->AddMessage(header, message, std::move(callback), button);
            return;
        }
        Platform::Log::Warning(header + ": " + message);
    };
    sink.jsonError = [](const std::string& header, const std::string& jsonError) {
        if (Messenger* messenger = Messenger::Instance()) {
            messenger->AddJsonErrorMessage(header, jsonError);
            return;
        }
        // The fallback logs the header and leaves out the JSON error text, unlike the plain
        // message above, which logs both of its parts.
        Platform::Log::Warning("[JSON] " + header);
    };
    sink.notification = [](const std::string& text) {
        if (Messenger* messenger = Messenger::Instance()) {
            messenger->AddNotification(text);
            return;
        }
        Platform::Log::Info("[Notification] " + text);
    };
    sink.loading = [](LoadingAction action, const std::string& text, const void* owner) {
        Loader* loader = Loader::Instance();
        if (!loader) return;
        switch (action) {
        case LoadingAction::Show: loader->Show(text); break;
        case LoadingAction::SetText: loader->UpdateText(text); break;
        case LoadingAction::Hide: loader->Hide(); break;
        // `owner` matters for the two background actions, where it tells the Loader whose request
        // is added or removed. The other actions ignore it.
        case LoadingAction::AddBackground: loader->ShowBackgroundLoader(owner); break;
        case LoadingAction::RemoveBackground: loader->HideBackgroundLoader(owner); break;
        }
    };
    sink.loadingShown = []() -> std::optional<bool> {
        if (Loader* loader = Loader::Instance()) return loader->IsShowing();
        // An empty optional means there is no Loader to ask, which differs from `false`, a Loader
        // that is not showing.
        return std::nullopt;
    };
    UserNotice::Install(std::move(sink));
}

void RegisterUITemplates() { InstallNoticeSink(); }

}  // namespace Velto::UI
