/*
 * Reads the environments and transfer settings from JSON and applies the start-up flags to them.
 * The small readers share one rule: an absent key succeeds and leaves the target as it was, while
 * a value of the wrong type fails with a message naming the key. FromJson collects everything in
 * local variables and assigns the members at the end, so a failed read leaves the object
 * unchanged. ApplyCommandLine works on the loaded list and so has to run after FromJson.
 */
#include "net/WebRequesterSettings.h"

#include <boost/json.hpp>

namespace {

namespace bj = boost::json;

// The caller puts the default in out beforehand. A JSON null is a present value that is not a
// string, so it is refused and does not count as absent.
bool ReadText(const bj::object& o, const char* key, std::string& out, std::string& error) {
    auto it = o.find(key);
    if (it == o.end()) return true;
    if (!it->value().is_string()) {
        error = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = std::string(it->value().get_string());
    return true;
}

template <class Int>
bool ReadCount(const bj::object& o, const char* key, Int& out, std::string& error) {
    auto it = o.find(key);
    if (it == o.end()) return true;
    const bj::value& v = it->value();
    // The -1 stays when the value is no usable count, so a text, a fraction and a negative number
    // all end in the same message. 10 is accepted, 10.0 is not: it is stored as a double.
    // Boost.JSON parses integers into int64 where they fit, so a parsed number held as uint64 is
    // above the int64 range and is refused.
    long long n = -1;
    if (v.is_int64())
        n = v.get_int64();
    else if (v.is_uint64() && v.get_uint64() < (1ull << 62))
        n = static_cast<long long>(v.get_uint64());
    if (n < 0) {
        error = std::string("\"") + key + "\" must be a whole number of at least 0";
        return false;
    }
    out = static_cast<Int>(n);
    return true;
}

bool ReadHttp(const bj::value* v, Platform::Http::Settings& http, std::string& error) {
    // The pointer is null when the "http" key is absent, and the defaults then stand.
    if (!v) return true;
    if (!v->is_object()) {
        error = "\"http\" must be an object";
        return false;
    }
    const bj::object& o = v->get_object();
    // Reading stops at the first member that fails, so the message is about that one; members
    // before it have been written already, which is why FromJson passes a local object.
    return ReadText(o, "caBundle", http.caBundlePath, error) &&
           ReadCount(o, "connectTimeoutSeconds", http.connectTimeoutSeconds, error) &&
           ReadCount(o, "lowSpeedLimitBytesPerSecond", http.lowSpeedLimitBytesPerSecond, error) &&
           ReadCount(o, "lowSpeedTimeSeconds", http.lowSpeedTimeSeconds, error) &&
           ReadCount(o, "totalTimeoutSeconds", http.totalTimeoutSeconds, error) &&
           ReadCount(o, "maxBodyBytes", http.maxBodyBytes, error) &&
           ReadCount(o, "maxConnectionsPerHost", http.maxConnectionsPerHost, error);
}

}  // namespace

template <class Setting>
bool BasicWebRequesterSettings<Setting>::FromJson(const boost::json::value& json, std::string& error) {
    if (!json.is_object()) {
        error = "not an object";
        return false;
    }
    const bj::object& root = json.get_object();
    // Without "defaultSetting" the first entry is chosen. The index is not compared with the list
    // here; Default() answers null when it lies outside.
    int index = 0;
    if (!ReadCount(root, "defaultSetting", index, error)) return false;
    std::vector<Setting> list;
    if (auto it = root.find("_settings"); it != root.end()) {
        if (!it->value().is_array()) {
            error = "\"_settings\" must be an array";
            return false;
        }
        for (const bj::value& entry : it->value().get_array()) {
            if (!entry.is_object()) {
                error = "every entry of \"_settings\" must be an object";
                return false;
            }
            // A member missing from an entry stays an empty text and the entry is still added,
            // which keeps the positions that defaultSetting counts.
            std::string name, endpoint, appKey;
            const bj::object& e = entry.get_object();
            if (!ReadText(e, "_name", name, error) || !ReadText(e, "_endpoint", endpoint, error) ||
                !ReadText(e, "_appKey", appKey, error))
                return false;
            list.emplace_back(std::move(name), std::move(endpoint), std::move(appKey));
        }
    }
    Platform::Http::Settings httpSettings;
    if (!ReadHttp(root.if_contains("http"), httpSettings, error)) return false;
    Velto::Net::TransferLimits transferLimits;
    if (const bj::value* t = root.if_contains("transfers"); t && !transferLimits.FromJson(*t, error)) return false;
    // Starts from the present value, so an absent key keeps it. The list, "http" and "transfers"
    // start afresh, so their absence brings back an empty list or the defaults.
    std::string checkUrl = internetCheckUrl;
    if (!ReadText(root, "internetCheckUrl", checkUrl, error)) return false;
    // From here on nothing can be refused any more; a new setting that can fail must be read above
    // this point.
    internetCheckUrl = std::move(checkUrl);
    defaultSetting = index;
    _settings = std::move(list);
    http = std::move(httpSettings);
    transfers = transferLimits;
    return true;
}

// The body of FromJson is visible in this source file alone, so every Setting type it is called
// for needs an instantiation here; otherwise the program does not link.
template class BasicWebRequesterSettings<WebRequesterSetting>;
template class BasicWebRequesterSettings<WebRequesterSetting_ProductEditor>;

bool WebRequesterSettings::ApplyCommandLine(const std::string& environment, const std::string& endpoint,
                                            std::string& error) {
    // The environment is handled first because the endpoint flag changes the entry that is the
    // default by then: with both flags given, the named environment gets the new address. An empty
    // argument means the flag is not applied.
    if (!environment.empty()) {
        int found = -1;
        // With duplicate names the first entry wins, as in GetSettings.
        for (size_t i = 0; i < _settings.size(); ++i)
            if (_settings[i].Name() == environment) {
                found = static_cast<int>(i);
                break;
            }
        if (found < 0) {
            std::string names;
            for (const auto& s : _settings) names += (names.empty() ? "" : ", ") + s.Name();
            error = "unknown environment \"" + environment + "\" (known: " + names + ")";
            return false;
        }
        defaultSetting = found;
    }
    if (!endpoint.empty()) {
        if (!endpoint.starts_with("http://") && !endpoint.starts_with("https://")) {
            error = "--endpoint needs an http:// or https:// address";
            return false;
        }
        // The index from the JSON may lie outside the list, and an empty list has no entry 0
        // either.
        if (defaultSetting < 0 || static_cast<size_t>(defaultSetting) >= _settings.size()) {
            error = "--endpoint: no environment is selected";
            return false;
        }
        // Request paths begin with "/" and are appended directly, so all closing slashes go: an
        // address ending in "/api//" is stored ending in "/api".
        std::string url = endpoint;
        while (url.size() > 1 && url.back() == '/') url.pop_back();
        _settings[static_cast<size_t>(defaultSetting)].SetEndpoint(std::move(url));
    }
    return true;
}
