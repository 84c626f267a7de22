#pragma once
// Settings assets: JSON files under assets/settings/, named after the class
// ("WebRequesterSettings.json"), loaded once per process. T provides
//   static constexpr const char* kFileName;
//   bool FromJson(const boost::json::value&, std::string& error);
// A missing file is not an error: a warning and the defaults. A malformed one
// is reported by Preload(), which the app calls at start to stop on broken data.
#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/Storage.h"

namespace ArvoTools::Util {

namespace SettingsFiles {
// Reads assets/settings/<fileName>.json. nullopt when missing; sets error when malformed.
std::optional<boost::json::value> Read(const std::string& fileName, std::string& error);
}

template <class T>
class SettingsFile {
public:
    static std::string FileName() { return T::kFileName; }

    static T& Instance() {
        if (!instance_) {
            std::string error;
            instance_ = Load(error);
            if (!error.empty()) Platform::Log::Error(error);
        }
        return *instance_;
    }
    // Loads now; false with a message naming the file and the fault when it is broken.
    static bool Preload(std::string& error) {
        instance_ = Load(error);
        return error.empty();
    }
    // Replaces the loaded settings (tests, command-line overrides).
    static void Override(std::unique_ptr<T> settings) { instance_ = std::move(settings); }
    static void Unload() { instance_.reset(); }
    void MarkDirty() {}

private:
    static std::unique_ptr<T> Load(std::string& error) {
        auto s = std::make_unique<T>();
        auto v = SettingsFiles::Read(FileName(), error);
        if (!error.empty()) return s;
        if (!v) {
            Platform::Log::Warning(FileName() + " Settings file not found, using default values.");
            return s;
        }
        std::string fault;
        if (!s->FromJson(*v, fault)) {
            error = "settings/" + FileName() + ".json: " + fault;
            return std::make_unique<T>();
        }
        return s;
    }
    static inline std::unique_ptr<T> instance_;
};

}  // namespace ArvoTools::Util
