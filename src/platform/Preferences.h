#pragma once
// Persistent key-value preferences of the user, in one JSON file in the data
// directory. Every change is written at once and atomically, so a crash or a
// kill never leaves a torn file; a file that cannot be read counts as empty
// (logged) and the next write replaces it whole. Main thread only.
#include <map>
#include <optional>
#include <string>

namespace Platform {

class Preferences {
public:
    // The process-wide preferences at DataDirectory()/preferences.json, loaded on first use.
    static Preferences& Instance();
    // Drops the loaded state so the next Instance() reads the file again (tests, a new data dir).
    static void Reset();

    explicit Preferences(std::string path);

    bool HasKey(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    void SetString(const std::string& key, const std::string& value);
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    const std::string& Path() const { return path_; }

private:
    struct Value {
        enum class Kind { String, Int, Float } kind = Kind::String;
        std::string s;
        long long i = 0;
        double f = 0;
    };
    void Load();
    void Save() const;
    std::string path_;
    std::map<std::string, Value> values_;
};

}  // namespace Platform
