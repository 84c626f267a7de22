/*
 * Keeps the user's settings in a map in memory and mirrors them to one JSON file. The shared
 * instance is built on first use, which loads the file; getters then answer from the map alone,
 * while setters change the map and rewrite the whole file through Storage before they return. Each
 * entry carries the kind it was stored with, which decides how it is written and which getter can
 * read it.
 */
#include "platform/Preferences.h"

#include <boost/json.hpp>
#include <memory>

#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Storage.h"

namespace json = boost::json;

namespace Platform {
namespace {
std::unique_ptr<Preferences> g_instance;
}

// The path is fixed when the instance is made, so a data directory set later takes effect only
// after Reset.
Preferences& Preferences::Instance() {
    if (!g_instance) {
        g_instance = std::make_unique<Preferences>(Storage::DataDirectory() + "/preferences.json");
        Process::Enrol("Preferences", &Preferences::Reset);
    }
    return *g_instance;
}

// Writes nothing, because each change was saved when it was made. A reference obtained from
// Instance() must not be used after this.
void Preferences::Reset() { g_instance.reset(); }

Preferences::Preferences(std::string path) : path_(std::move(path)) { Load(); }

void Preferences::Load() {
    values_.clear();
    auto text = Storage::ReadFile(path_);
    if (!text) return;
    json::parse_options opt;
    // Saved files are one flat object; nesting beyond four levels is a parse error, so such a file
    // counts as empty.
    opt.max_depth = 4;
    boost::system::error_code ec;
    json::value v = json::parse(*text, ec, {}, opt);
    if (ec || !v.is_object()) {
        Log::Warning("Preferences file " + path_ + " is not readable and counts as empty");
        return;
    }
    for (const auto& kv : v.as_object()) {
        Value val;
        if (kv.value().is_string()) {
            val.kind = Value::Kind::String;
            val.s = std::string(kv.value().as_string());
        } else if (kv.value().is_int64()) {
            val.kind = Value::Kind::Int;
            val.i = kv.value().as_int64();
        } else if (kv.value().is_double()) {
            val.kind = Value::Kind::Float;
            val.f = kv.value().as_double();
        } else {
            // Booleans, nulls, arrays, objects and integers that fit only in unsigned 64 bits are
            // skipped, so the next Save drops them from the file.
            continue;
        }
        values_[std::string(kv.key())] = std::move(val);
    }
}

void Preferences::Save() const {
    json::object o;
    for (const auto& [k, v] : values_) {
        switch (v.kind) {
        case Value::Kind::String: o[k] = v.s; break;
        case Value::Kind::Int: o[k] = v.i; break;
        case Value::Kind::Float: o[k] = v.f; break;
        }
    }
    Storage::WriteFileAtomically(path_, json::serialize(o));
}

bool Preferences::HasKey(const std::string& key) const { return values_.count(key) > 0; }

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return (it != values_.end() && it->second.kind == Value::Kind::String) ? it->second.s : fallback;
}

int Preferences::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return (it != values_.end() && it->second.kind == Value::Kind::Int) ? static_cast<int>(it->second.i) : fallback;
}

// Kinds are not converted: after SetInt("volume", 1), GetFloat("volume", 0.5f) returns 0.5.
float Preferences::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    return (it != values_.end() && it->second.kind == Value::Kind::Float) ? static_cast<float>(it->second.f)
                                                                          : fallback;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    Value v;
    v.kind = Value::Kind::String;
    v.s = value;
    values_[key] = std::move(v);
    Save();
}

void Preferences::SetInt(const std::string& key, int value) {
    Value v;
    v.kind = Value::Kind::Int;
    v.i = value;
    values_[key] = std::move(v);
    Save();
}

void Preferences::SetFloat(const std::string& key, float value) {
    Value v;
    v.kind = Value::Kind::Float;
    v.f = value;
    values_[key] = std::move(v);
    Save();
}

void Preferences::DeleteKey(const std::string& key) {
    // An absent key causes no write.
    if (values_.erase(key)) Save();
}

void Preferences::DeleteAll() {
    values_.clear();
    Save();
}

}  // namespace Platform
