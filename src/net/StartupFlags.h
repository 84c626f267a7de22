#pragma once
// The network flags of the command line:
//   --environment NAME   start with that environment of WebRequesterSettings
//   --endpoint URL       replace the selected environment's base address (tests, the demo)
// TakeStartupFlags removes them from the arguments (so the rest of the command line is parsed
// as before); ApplyStartupFlags selects the environment and applies the HTTP settings.
#include <string>
#include <vector>

namespace Velto::Net {

struct StartupFlags {
    std::string environment;
    std::string endpoint;
};

// False with a message when a flag lacks its value.
bool TakeStartupFlags(std::vector<std::string>& args, StartupFlags& flags, std::string& error);
// Loads WebRequesterSettings, applies the flags to it, configures the HTTP client and selects
// the default environment in the WebRequester. False with a message for an unknown name or a
// bad address. Call once the assets directory is known.
bool ApplyStartupFlags(const StartupFlags& flags, std::string& error);
// The lines --help adds for these flags.
std::string StartupFlagsUsage();

}  // namespace Velto::Net
