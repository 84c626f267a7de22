#pragma once
// The single gateway to the backend: the selected environment's base address, the fixed
// headers with the caller's session token, and the completion texts callers show.
//
// Usage: WebRequester::SetSettings(*settings.Default()); then
//   WebRequester::SendGetRequest("/locations", token, [](bool ok, const std::string& text) {...});
// Sends return at once; callbacks run on the main thread inside a frame (the HTTP client's
// delivery hook), except the not-set-up answer, which is given before the send returns.
// Bodies are released as soon as the callback has returned. Main thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/HttpClient.h"

class WebRequesterSetting;

class WebRequester {
public:
    using Bytes = Platform::Http::Bytes;
    // success, text
    using TextCallback = std::function<void(bool, const std::string&)>;
    // success, text, bytes (null: no bytes)
    using ByteCallback = std::function<void(bool, const std::string&, const Bytes*)>;

    // Headers in the order they are sent; setting an existing name keeps its place.
    class HeaderMap {
    public:
        HeaderMap(std::initializer_list<std::pair<std::string, std::string>> entries) : entries_(entries) {}
        void Set(const std::string& name, const std::string& value);
        const std::string* Get(const std::string& name) const;
        const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

    private:
        std::vector<std::pair<std::string, std::string>> entries_;
    };

    static inline const std::string authTokenName = "authorization";
    static inline const std::string notSetUpText = "Set endpoint before making requests";
    static inline const std::string noResponseText = "No Response";

    // Selects an environment: its base address, and its client identifier in both header maps.
    static void SetSettings(const WebRequesterSetting& setting);
    static const std::string& Endpoint();
    static void SetEndpoint(std::string url);
    static bool IsSetup();

    // GET endpoint + path; with localDownload, the cached copy of the path instead (never the network).
    static void SendGetRequest(const std::string& path, const std::string& token, TextCallback callback,
                               bool localDownload = false);
    static void SendGetRequest(const std::string& path, const std::string& token, ByteCallback callback,
                               bool localDownload = false);
    // POST with the text as UTF-8 body (no body when empty).
    static void SendPostRequest(const std::string& path, const std::string& data, const std::string& token,
                                TextCallback callback);
    // POST as a multipart form with one binary part "data".
    static void SendPostRequest(const std::string& path, const Bytes& data, const std::string& token,
                                TextCallback callback);
    static void SendDeleteRequest(const std::string& path, const std::string& token, TextCallback callback);

    static const HeaderMap& DefaultHeaders();
    static const HeaderMap& ByteHeaders();

    // Back to the start-up state: no endpoint, initial header maps (tests, environment switches).
    static void Reset();

private:
    // True, with a warning and the callback told, when no endpoint is set; the extra
    // arguments follow the callback's (ok, text) pair.
    template <class Callback, class... Extra>
    static bool RefuseWhenNotSetUp(const Callback& callback, Extra... extra) {
        if (IsSetup()) return false;
        WarnNotSetUp();
        if (callback) callback(false, notSetUpText, extra...);
        return true;
    }
    static void WarnNotSetUp();
};
