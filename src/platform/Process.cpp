#include "platform/Process.h"

#include <mutex>
#include <utility>

#include "platform/Storage.h"

namespace Platform {
namespace {

struct Enrolment {
    std::string name;
    std::function<void()> teardown;
};

struct Registry {
    std::mutex mutex;
    std::vector<Enrolment> services;
};

Registry& Services() {
    static Registry registry;
    return registry;
}

}  // namespace

void Process::Enrol(std::string_view name, std::function<void()> teardown) {
    Registry& r = Services();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.services, [&](const Enrolment& e) { return e.name == name; });
    r.services.push_back({std::string(name), std::move(teardown)});
}

std::vector<std::string> Process::Enrolled() {
    Registry& r = Services();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const Enrolment& e : r.services) names.push_back(e.name);
    return names;
}

void Process::TearDownAll() {
    Registry& r = Services();
    // One at a time, newest first, without the lock: a teardown may make or enrol something
    // (it then goes too, in its turn).
    for (;;) {
        Enrolment last;
        {
            std::lock_guard lock(r.mutex);
            if (r.services.empty()) return;
            last = std::move(r.services.back());
            r.services.pop_back();
        }
        if (last.teardown) last.teardown();
    }
}

Process::Process(Options options) {
    TearDownAll();
    if (!options.assetsDirectory.empty()) Storage::SetAssetsDirectory(options.assetsDirectory);
    if (!options.dataDirectory.empty()) Storage::SetDataDirectory(options.dataDirectory);
    // Resolved once: whatever the environment says later, this run keeps this folder.
    dataDirectory_ = Storage::DataDirectory();
    Storage::SetDataDirectory(dataDirectory_);
}

Process::~Process() { TearDownAll(); }

}  // namespace Platform
