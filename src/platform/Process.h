#pragma once
// The process's state, made in one place in a fixed order and taken down in reverse.
//
// A Process fixes the storage paths (the data directory resolved once, from the given folder,
// else TRALVO_DATA_DIR, else the XDG data folder) and binds the preferences to them. Every
// process-wide service that is made on first use (the preferences, the HTTP client's settings,
// the UI's pointer state, the web requester, the download cache, the catalogue, ...) enrols
// its teardown here when it comes into being; a Process takes them all down, newest first,
// when it ends, and also when it begins, so that it starts from nothing left over. The app
// makes one before anything else; a test fixture makes one instead of resetting each service.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Process {
public:
    struct Options {
        std::string dataDirectory;    // empty: TRALVO_DATA_DIR, else the XDG data folder
        std::string assetsDirectory;  // empty: TRALVO_ASSETS_DIR, else the build's assets/
    };
    explicit Process(Options options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    const std::string& DataDirectory() const { return dataDirectory_; }

    // A service made on first use calls this once it is whole (its own dependencies made in its
    // constructor have enrolled before it, so they are taken down after it). Enrolling a name
    // again moves it to the newest place. Teardowns must be safe to run when the service is
    // already gone.
    static void Enrol(std::string_view name, std::function<void()> teardown);
    // The enrolled services, oldest first.
    static std::vector<std::string> Enrolled();
    // Runs every enrolled teardown, newest first, and forgets them.
    static void TearDownAll();

private:
    std::string dataDirectory_;
};

}  // namespace Platform
