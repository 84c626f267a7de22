#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "shell/DeepLinkManager.h"
#include "shell/LoginRun.h"
#include "shell/OpenRoomRun.h"
#include "net/StartupFlags.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The network flags (--environment, --endpoint) are taken out first.
    Velto::Net::StartupFlags netFlags;
    std::string netError;
    if (!Velto::Net::TakeStartupFlags(args, netFlags, netError)) {
        std::fprintf(stderr, "%s\n", netError.c_str());
        return 2;
    }
    Velto::LoginFlags loginFlags;
    if (!Velto::TakeLoginFlags(args, loginFlags, netError, std::getenv("TRALVO_PIN"))) {
        std::fprintf(stderr, "%s\n", netError.c_str());
        return 2;
    }
    // --deep-link URL: the link a phone would hand over (tralvo://login?a=TOKEN&e=NAME).
    std::string deepLink;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--deep-link") continue;
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "tralvo: --deep-link takes a URL\n");
            return 2;
        }
        deepLink = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        break;
    }
    Velto::AppOptions options;
    std::string output;
    switch (Velto::ParseCommandLine(args, options, output)) {
    case Velto::CommandLineResult::ExitSuccess:
        std::fputs(output.c_str(), stdout);
        for (const std::string& a : args)
            if (a == "--help" || a == "-h") {
                std::fputs(Velto::Net::StartupFlagsUsage().c_str(), stdout);
                std::fputs(Velto::LoginFlagsUsage().c_str(), stdout);
                std::fputs("  --deep-link URL       log in from a link (tralvo://login?a=TOKEN&e=ENVIRONMENT)\n", stdout);
            }
        return 0;
    case Velto::CommandLineResult::ExitFailure:
        std::fputs(output.c_str(), stderr);
        return 2;
    case Velto::CommandLineResult::Run:
        break;
    }
    // A room opened from the command line stands in the room's own flow state, without the
    // start screen over it.
    if (!loginFlags.openRoom.empty() && options.initialState.empty()) options.initialState = "TenantConfig";
    // The process state first (data directory resolved once, storage paths, preferences); the
    // services made from here on are taken down in reverse when it ends, after the app.
    Platform::Process process({options.dataDir, options.assetsDir});
    if (!Velto::Net::ApplyStartupFlags(netFlags, netError)) {
        std::fprintf(stderr, "%s\n", netError.c_str());
        return 2;
    }
    if (!options.script.empty()) Velto::OpenRoomRun::quitWhenPictured = false;
    Velto::App app(std::move(options));
    if (!deepLink.empty()) DeepLinkManager::Deliver(deepLink);
    if (!loginFlags.residentLogin) return app.Main();
    if (!app.Start()) return 1;
    Velto::StartHeadlessLogin(app.GetEngine(), loginFlags);
    return app.Run();
}
