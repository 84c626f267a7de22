#pragma once
// The single gateway to the backend: the selected environment's base address, the fixed
// headers with the caller's session token, and the completion texts callers show.
//
// Usage: WebRequester::SetSettings(*settings.Default()); then
//   WebRequester::SendGetRequest("/locations", token, [](bool ok, const std::string& text) {...});
// Sends return at once; callbacks run on the main thread inside a frame (the HTTP client's
// delivery hook), except the not-set-up answer, which is given before the send returns.
// Bodies are released as soon as the callback has returned. Main thread only.
//
// Every transfer has a total deadline and a body limit by its kind (records, models, textures,
// pictures; see net/TransferLimits.h), so a slow or endless answer fails alone with
// "No Response". A server whose certificate is refused gives unsafeConnectionText instead,
// which tells the user in Dutch that the connection is not safe.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/TransferLimits.h"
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
    // Instead of noResponseText when the server's certificate or host name was refused.
    static inline const std::string unsafeConnectionText =
        "De verbinding met de server is niet veilig: het certificaat van de server is geweigerd.";

    // Selects an environment: its base address, and its client identifier in both header maps.
    static void SetSettings(const WebRequesterSetting& setting);
    static const std::string& Endpoint();
    static void SetEndpoint(std::string url);
    static bool IsSetup();

    // The deadlines and body limits by kind (from the settings asset's "transfers").
    static void SetTransferLimits(const Velto::Net::TransferLimits& limits);
    static const Velto::Net::TransferLimits& GetTransferLimits();

    // GET endpoint + path; with localDownload, the cached copy of the path instead (never the
    // network). The kind sets the deadline and the body limit (also of a cached copy).
    static void SendGetRequest(const std::string& path, const std::string& token, TextCallback callback,
                               bool localDownload = false, Velto::Net::TransferKind kind = Velto::Net::TransferKind::Record);
    static void SendGetRequest(const std::string& path, const std::string& token, ByteCallback callback,
                               bool localDownload = false, Velto::Net::TransferKind kind = Velto::Net::TransferKind::Record);
    // POST with the text as UTF-8 body (no body when empty); the answer is a record.
    static void SendPostRequest(const std::string& path, const std::string& data, const std::string& token,
                                TextCallback callback);
    // POST as a multipart form with one binary part "data"; it has the pictures' deadline.
    static void SendPostRequest(const std::string& path, const Bytes& data, const std::string& token,
                                TextCallback callback);
    static void SendDeleteRequest(const std::string& path, const std::string& token, TextCallback callback);

    static const HeaderMap& DefaultHeaders();
    static const HeaderMap& ByteHeaders();

    // The callback text of a response that was not received: unsafeConnectionText for a refused
    // certificate, noResponseText for every other failure.
    static const std::string& NotReceivedText(const Platform::Http::Response& response);

    // Back to the start-up state: no endpoint, initial header maps, default transfer limits
    // (tests, environment switches).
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
