#pragma once
// The resident login of the command line:
//   --login-resident ZIP NUMBER [ADDITION] [PIN]
// The PIN comes from the environment variable TRALVO_PIN when it is set (then every value
// after the flag is ZIP, NUMBER and an optional ADDITION), else from the last value; the
// environment keeps it out of the process list. The PIN is never printed or logged.
//
// The run logs in through the central manager, waits until the product catalogue is ready,
// completes every product (model, textures, pictures), prints one summary line with the
// counts, the times and where the files came from, and quits (exit code 0, or 1 when the
// login or the catalogue fails, or any product could not be had: its record or its files).
// Main thread only.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"

namespace Velto {

struct LoginFlags {
    bool residentLogin = false;
    std::string zipCode;
    std::string houseNumber;
    std::string houseNumberAddition;
    std::string pin;
    // --open-room TYPE: build that room and picture it instead of completing the catalogue
    // (shell/OpenRoomRun.h).
    std::string openRoom;
};

// Removes the flag and its values from args. envPin is TRALVO_PIN's value (null when unset).
// False with a message when the values do not fit.
bool TakeLoginFlags(std::vector<std::string>& args, LoginFlags& flags, std::string& error, const char* envPin);
// The lines --help adds for the flag.
std::string LoginFlagsUsage();

class HeadlessLoginRun : public Platform::Component {
public:
    LoginFlags flags;

    void Start() override;
    void Update() override;

    // The summary line printed at the end.
    std::string Summary() const;

private:
    enum class Step { LoggingIn, WaitingForCatalogue, Completing, Done };
    void Finish(int exitCode);

    using Clock = std::chrono::steady_clock;
    Step step_ = Step::LoggingIn;
    Clock::time_point started_;
    double loginSeconds_ = 0;
    double readySeconds_ = 0;
    double completeSeconds_ = 0;
    size_t products_ = 0;
    size_t answered_ = 0;
    size_t completed_ = 0;
    size_t missingRecords_ = 0;  // product records the catalogue fill could not get
};

// Adds the run to the engine's scene (after the start scene is built): the open-room run when
// flags.openRoom is set, else the catalogue run.
void StartHeadlessLogin(Platform::Engine& engine, const LoginFlags& flags);

}  // namespace Velto
