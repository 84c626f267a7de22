#pragma once
// The backend environments (name, base address, client identifier) and the HTTP client's
// limits, read from assets/settings/WebRequesterSettings.json through SettingsFile:
//   { "defaultSetting": 0,
//     "_settings": [ { "_name": "Lokaal", "_endpoint": "http://127.0.0.1:47800", "_appKey": "0" } ],
//     "http": { "caBundle": "", "connectTimeoutSeconds": 10, "lowSpeedLimitBytesPerSecond": 1,
//               "lowSpeedTimeSeconds": 30, "totalTimeoutSeconds": 0, "maxBodyBytes": 268435456,
//               "maxConnectionsPerHost": 8 },   (the app's asset: 32, see below)
//     "transfers": { ... the deadline and body limit by kind, see net/TransferLimits.h ... },
//     "internetCheckUrl": "https://www.google.com/" }
// "http", "transfers", "internetCheckUrl" and each of their members are optional (defaults as
// shown). The product-editor scene has its own asset of the same shape.
// Connections: over HTTP/1.1 (no pipelining) each connection carries one request per round
// trip, so a catalogue fill of a few thousand files over a 50 ms link needs a few dozen of them
// to stay within seconds; over HTTP/2 the same number of streams share fewer connections.
#include <boost/json/value.hpp>

#include <string>
#include <vector>

#include "net/TransferLimits.h"
#include "platform/http/HttpClient.h"

class WebRequesterSetting {
public:
    WebRequesterSetting() = default;
    WebRequesterSetting(std::string name, std::string endpoint, std::string appKey)
        : _name(std::move(name)), _endpoint(std::move(endpoint)), _appKey(std::move(appKey)) {}

    const std::string& Name() const { return _name; }
    const std::string& Endpoint() const { return _endpoint; }
    const std::string& AppKey() const { return _appKey; }
    // Replaces the base address (the --endpoint flag).
    void SetEndpoint(std::string endpoint) { _endpoint = std::move(endpoint); }

private:
    std::string _name;
    std::string _endpoint;  // without a trailing slash: paths begin with "/"
    std::string _appKey;
};

template <class Setting>
class BasicWebRequesterSettings {
public:
    int defaultSetting = 0;
    std::vector<Setting> _settings;
    Platform::Http::Settings http;
    Velto::Net::TransferLimits transfers;
    // The public page InternetConnectionChecker reads ("internetCheckUrl").
    std::string internetCheckUrl = "https://www.google.com/";

    int DefaultSettingIndex() const { return defaultSetting; }
    // The entry at defaultSetting, or null when the index is outside the list.
    const Setting* Default() const {
        if (defaultSetting < 0 || static_cast<size_t>(defaultSetting) >= _settings.size()) return nullptr;
        return &_settings[static_cast<size_t>(defaultSetting)];
    }
    const std::vector<Setting>& Settings() const { return _settings; }
    // The first entry with exactly this name, or null.
    const Setting* GetSettings(const std::string& name) const {
        for (const Setting& s : _settings)
            if (s.Name() == name) return &s;
        return nullptr;
    }
    Setting* GetSettings(const std::string& name) {
        for (Setting& s : _settings)
            if (s.Name() == name) return &s;
        return nullptr;
    }
    bool FromJson(const boost::json::value& json, std::string& error);
};

class WebRequesterSettings : public BasicWebRequesterSettings<WebRequesterSetting> {
public:
    static constexpr const char* kFileName = "WebRequesterSettings";

    // Applies the start-up flags: --environment NAME makes that entry the default,
    // --endpoint URL replaces the default entry's base address. False with a message
    // when the name is unknown or there is no default entry to change.
    bool ApplyCommandLine(const std::string& environment, const std::string& endpoint, std::string& error);
};

class WebRequesterSetting_ProductEditor : public WebRequesterSetting {
public:
    using WebRequesterSetting::WebRequesterSetting;
};

class WebRequesterSettings_ProductEditor : public BasicWebRequesterSettings<WebRequesterSetting_ProductEditor> {
public:
    static constexpr const char* kFileName = "WebRequesterSettings_ProductEditor";
};
