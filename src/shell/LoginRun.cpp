/*
 * Performs a resident login from the command line, without the login form. TakeLoginFlags cuts its
 * flags out of the arguments, and StartHeadlessLogin adds the component that does the work.
 * HeadlessLoginRun moves through its steps in order: Start sends the login, Update polls until the
 * catalogue is ready and then asks for the products, and the last answer calls Finish. Finish
 * prints the summary and asks the engine to quit; the failures on the way end there too, with exit
 * code 1.
 */
#include "shell/LoginRun.h"

#include <cstdio>
#include <memory>

#include "catalogue/ProductCatalogue.h"
#include "shell/OpenRoomRun.h"
#include "session/CentralManager.h"
#include "platform/Log.h"

namespace Velto {

namespace {

const char* const kFlag = "--login-resident";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Rounds to a fixed number of decimals: 1.23456 with 3 gives "1.235".
std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

// Changes args in place, so that later parsing does not meet these flags. The room flag is taken
// in a first pass, which lets it stand before or after the login flag. After an error args may
// already have lost the room flag. True with flags unchanged means that neither flag was there.
bool TakeLoginFlags(std::vector<std::string>& args, LoginFlags& flags, std::string& error, const char* envPin) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--open-room") continue;
        if (i + 1 >= args.size() || args[i + 1].starts_with("--") || args[i + 1].empty()) {
            error = "tralvo: --open-room takes a room: badkamer, keuken, toilet or a sub-area id";
            return false;
        }
        flags.openRoom = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        break;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != kFlag) continue;
        // The values run up to the next argument that starts with "--", or to the end of the list.
        size_t end = i + 1;
        while (end < args.size() && !args[end].starts_with("--")) ++end;
        std::vector<std::string> values(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(end));
        // A variable that is set but empty counts as not set, and the PIN is then expected among
        // the values.
        const bool fromEnvironment = envPin && *envPin;
        // Counts the values that are not the PIN: two, or three with an addition. ZIP 5 A PIN
        // gives 3 without the variable; with it, all four count and the input is refused. The test
        // for an empty list keeps the unsigned subtraction from wrapping round.
        const size_t withoutPin = fromEnvironment ? values.size() : values.size() - (values.empty() ? 0 : 1);
        if (withoutPin < 2 || withoutPin > 3 || (!fromEnvironment && values.size() > 4)) {
            error = std::string("tralvo: ") + kFlag + " takes ZIP NUMBER [ADDITION] PIN (or the PIN in TRALVO_PIN)";
            return false;
        }
        flags.residentLogin = true;
        flags.zipCode = values[0];
        flags.houseNumber = values[1];
        flags.houseNumberAddition = withoutPin == 3 ? values[2] : std::string();
        flags.pin = fromEnvironment ? std::string(envPin) : values.back();
        // An empty quoted argument in the last place gets this far, since the checks above count
        // values without looking at their content.
        if (flags.pin.empty()) {
            error = std::string("tralvo: ") + kFlag + ": the PIN is empty";
            return false;
        }
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(end));
        return true;
    }
    // Reached only when no login flag was found, so a room on its own is an error.
    if (!flags.openRoom.empty()) {
        error = std::string("tralvo: --open-room needs ") + kFlag + " ZIP NUMBER [ADDITION] [PIN]";
        return false;
    }
    return true;
}

std::string LoginFlagsUsage() {
    return "  --login-resident ZIP NUMBER [ADDITION] [PIN]\n"
           "                        log a resident in, fill the catalogue, print its figures and quit;\n"
           "                        the PIN is read from TRALVO_PIN when set\n"
           "  --open-room TYPE      with --login-resident: build the dwelling's first room of that type\n"
           "                        (badkamer, keuken, toilet, or a sub-area id), wait until it stands,\n"
           "                        picture it from inside (with --screenshot FILE) and quit\n";
}

void HeadlessLoginRun::Start() {
    started_ = Clock::now();
    CentralManager* manager = CentralManager::Instance();
    if (!manager) {
        Platform::Log::Error("[HeadlessLoginRun] the scene has no central manager");
        Finish(1);
        return;
    }
    // The answer can arrive after this component is gone. The callback holds a weak reference to
    // the life token and checks it before it touches any member.
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    manager->LogIn(flags.houseNumber, flags.houseNumberAddition, flags.zipCode, flags.pin,
                   [this, alive](bool ok, CentralManager::UserPtr, const std::string& error) {
                       if (alive.expired() || !alive.lock()->alive) return;
                       loginSeconds_ = Seconds(Clock::now() - started_);
                       if (!ok) {
                           // The backend's text only; the PIN is never part of it.
                           Platform::Log::Error("[HeadlessLoginRun] login failed: " + error);
                           Finish(1);
                           return;
                       }
                       step_ = Step::WaitingForCatalogue;
                   });
    // The request has its copy; this one is not kept for the rest of the run.
    flags.pin.assign(flags.pin.size(), '\0');
    flags.pin.clear();
}

void HeadlessLoginRun::Update() {
    // Polling matters in this one step; before the login answer and after the product requests
    // there is nothing to do here.
    if (step_ != Step::WaitingForCatalogue) return;
    ProductCatalogue& catalogue = ProductCatalogue::Instance();
    CentralManager* manager = CentralManager::Instance();
    // Checked before IsReady, so that a failed fill ends the run instead of leaving it to wait.
    if (manager && manager->CatalogueFillState() == CentralManager::FillState::Failed) {
        Platform::Log::Error("[HeadlessLoginRun] the catalogue could not be filled");
        Finish(1);
        return;
    }
    if (!catalogue.IsReady()) return;
    readySeconds_ = Seconds(Clock::now() - started_);
    // Moved on before the requests go out, so that the next frame does not send them again.
    step_ = Step::Completing;
    const auto products = catalogue.Catalogue();  // a copy: completing does not change the list
    // Set before the requests, because the callbacks compare answered_ with it, even if one should
    // answer within the call itself.
    products_ = products.size();
    missingRecords_ = manager ? manager->MissingCatalogueRecords() : 0;
    // Without products there are no callbacks to end the run, so it has to finish here.
    if (products.empty()) {
        // An empty catalogue is a success only when the backend published nothing.
        if (missingRecords_ > 0)
            Platform::Log::Error("[HeadlessLoginRun] no product could be loaded: " + std::to_string(missingRecords_) +
                                 " product records failed");
        Finish(missingRecords_ > 0 ? 1 : 0);
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    for (const auto& product : products)
        catalogue.FindProductByID(product->ID, [this, alive](bool ok, ProductCatalogue::ProductPtr) {
            if (alive.expired() || !alive.lock()->alive) return;
            // Failures count as answers too, otherwise one of them would keep the run from ending.
            // With 10 products of which 2 fail, answered_ reaches 10 and completed_ 8, and Finish
            // turns the exit code into 1.
            ++answered_;
            if (ok) ++completed_;
            if (answered_ == products_) {
                completeSeconds_ = Seconds(Clock::now() - started_);
                Finish(0);
            }
        });
}

// Times are measured from the start of the run, so the wait for the catalogue is the difference
// between two of them. With 8 products ready, all completed, and 2 missing records, the line reads
// "8 of 10 complete".
std::string HeadlessLoginRun::Summary() const {
    const ProductCatalogue::Stats& s = ProductCatalogue::Instance().GetStats();
    // Products whose record could not be had count as not complete.
    std::string line = "catalogue: " + std::to_string(products_) + " products ready " +
                       Fixed(readySeconds_ - loginSeconds_, 3) + " s after login (login " + Fixed(loginSeconds_, 3) +
                       " s); " + std::to_string(completed_) + " of " + std::to_string(products_ + missingRecords_) +
                       " complete after " + Fixed(completeSeconds_, 3) + " s; files: " +
                       std::to_string(s.filesRequested - s.filesFromCache) + " from the network (" +
                       std::to_string(s.bytesFromNetwork) + " bytes), " + std::to_string(s.filesFromCache) +
                       " from the cache (" + std::to_string(s.bytesFromCache) + " bytes)";
    if (missingRecords_ > 0) line += "; " + std::to_string(missingRecords_) + " product records could not be loaded";
    return line;
}

void HeadlessLoginRun::Finish(int exitCode) {
    // The first call decides the exit code; later ones do nothing.
    if (step_ == Step::Done) return;
    // Fixed before the exit code is adjusted below, so a run that completed just part of the
    // products still prints its figures although it ends with 1.
    const bool printed = exitCode == 0;
    step_ = Step::Done;
    if (printed) {
        std::printf("%s\n", Summary().c_str());
        // Flushed so that the line is out before the engine is asked to quit.
        std::fflush(stdout);
    }
    if (exitCode == 0 && (completed_ != products_ || missingRecords_ > 0)) exitCode = 1;
    Object().GetEngine().RequestQuit(exitCode);
}

// The fields are filled in after AddComponent, so this relies on Start running later than this
// function. With a room given, the catalogue run is not created at all.
void StartHeadlessLogin(Platform::Engine& engine, const LoginFlags& flags) {
    if (!flags.openRoom.empty()) {
        auto& open = engine.CreateObject("OpenRoomRun").AddComponent<OpenRoomRun>();
        open.zipCode = flags.zipCode;
        open.houseNumber = flags.houseNumber;
        open.houseNumberAddition = flags.houseNumberAddition;
        open.pin = flags.pin;
        open.room = flags.openRoom;
        return;
    }
    auto& run = engine.CreateObject("HeadlessLoginRun").AddComponent<HeadlessLoginRun>();
    run.flags = flags;
}

}  // namespace Velto
