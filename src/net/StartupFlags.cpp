/*
 * Handles the network flags in two steps: the first takes them out of the argument list, the
 * second puts them into the loaded settings and passes those on to the HTTP client and the
 * WebRequester. Both stop at the first fault with a message.
 */
#include "net/StartupFlags.h"

#include "core/SettingsFile.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/http/HttpClient.h"

namespace Velto::Net {

bool TakeStartupFlags(std::vector<std::string>& args, StartupFlags& flags, std::string& error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* target = nullptr;
        std::string name;
        for (auto [flag, field] : {std::pair{"--environment", &flags.environment}, std::pair{"--endpoint", &flags.endpoint}}) {
            // Matches the bare flag or the flag followed by "=", so a longer name such as
            // "--endpoints" stays in the remaining arguments.
            if (a == flag || a.starts_with(std::string(flag) + "=")) {
                target = field;
                name = flag;
            }
        }
        if (!target) {
            rest.push_back(a);
            continue;
        }
        // A longer argument is the "=" form: "--endpoint=x" has 12 characters against 10 for the
        // name, so the value starts at index 11. Otherwise the next argument is the value, and
        // advancing i keeps it out of rest. A repeated flag overwrites the earlier value.
        if (a.size() > name.size()) {
            *target = a.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            *target = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (target->empty()) {
            error = name + " needs a value";
            return false;
        }
    }
    // Reached on success alone: after an error args is unchanged, though flags may already hold
    // values read before the fault.
    args = std::move(rest);
    return true;
}

bool ApplyStartupFlags(const StartupFlags& flags, std::string& error) {
    using Settings = ArvoTools::Util::SettingsFile<WebRequesterSettings>;
    if (!Settings::Preload(error)) return false;
    WebRequesterSettings& settings = Settings::Instance();
    // Runs before the settings are handed out, so the client and the WebRequester get the values
    // with the flags applied, and a bad flag leaves both untouched.
    if (!settings.ApplyCommandLine(flags.environment, flags.endpoint, error)) return false;
    Platform::Http::Client::Instance().SetSettings(settings.http);
    WebRequester::SetTransferLimits(settings.transfers);
    // Without a default environment the WebRequester keeps the settings it has.
    if (const WebRequesterSetting* selected = settings.Default()) WebRequester::SetSettings(*selected);
    return true;
}

std::string StartupFlagsUsage() {
    return "  --environment NAME   backend environment to start with (default: the settings' default)\n"
           "  --endpoint URL       base address replacing the selected environment's\n";
}

}  // namespace Velto::Net
