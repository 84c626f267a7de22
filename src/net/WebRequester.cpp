#include "net/WebRequester.h"

#include <random>

#include "net/UrlPath.h"
#include "net/WebRequesterSettings.h"
#include "platform/Log.h"

namespace {

namespace Http = Platform::Http;

struct RequesterState {
    std::string endpoint;
    // Never changed; only its emptiness counts for IsSetup.
    std::string appKey = "0";
    WebRequester::HeaderMap defaultHeaders{
        {"Content-Type", "application/json"}, {"x-ibm-client-id", "0"}, {WebRequester::authTokenName, ""}};
    WebRequester::HeaderMap byteHeaders{{"Content-Type", "application/x-www-form-urlencoded"},
                                        {"x-ibm-client-id", "0"},
                                        {WebRequester::authTokenName, ""}};
};

RequesterState& State() {
    static RequesterState state;
    return state;
}

std::vector<Http::Header> ToHeaders(const WebRequester::HeaderMap& map) {
    std::vector<Http::Header> out;
    out.reserve(map.Entries().size());
    for (const auto& [name, value] : map.Entries()) out.push_back({name, value});
    return out;
}

std::string RandomBoundary() {
    static std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string b = "----TralvoFormBoundary";
    for (int i = 0; i < 24; ++i) b += kChars[rng() % (sizeof(kChars) - 1)];
    return b;
}

// A request to the endpoint with the token set in the given header set, which it carries.
Http::Request AuthorizedRequest(Http::Method method, WebRequester::HeaderMap& headers, const std::string& path,
                                const std::string& token) {
    headers.Set(WebRequester::authTokenName, token);
    Http::Request req;
    req.method = method;
    req.url = State().endpoint + path;
    req.headers = ToHeaders(headers);
    return req;
}

// Both GET forms: from the download cache when asked, otherwise from the endpoint.
void SendGet(const std::string& path, const std::string& token, Http::Completion completion, bool localDownload) {
    Http::Request req = AuthorizedRequest(Http::Method::Get, State().defaultHeaders, path, token);
    if (localDownload) {
        Http::Client::Instance().ReadFile(Velto::Net::CachedFilePath(path), std::move(completion));
        return;
    }
    Http::Client::Instance().Send(std::move(req), std::move(completion));
}

// "[404] Not Found". Built step by step: GCC 12 warns falsely (-Wrestrict) on "[" + text.
std::string StatusText(const Http::Response& r) {
    std::string text("[");
    text += std::to_string(r.status);
    text += "] ";
    text += r.statusMessage;
    return text;
}

// POST, POST multipart and DELETE share one completion rule: the body as text either way.
Http::Completion TextBodyCompletion(WebRequester::TextCallback callback) {
    return [callback = std::move(callback)](Http::Response& r) {
        if (!r.received) {
            if (callback) callback(false, WebRequester::noResponseText);
            return;
        }
        if (callback) callback(r.IsSuccess(), r.Text());
    };
}

}  // namespace

void WebRequester::HeaderMap::Set(const std::string& name, const std::string& value) {
    for (auto& e : entries_)
        if (e.first == name) {
            e.second = value;
            return;
        }
    entries_.emplace_back(name, value);
}

const std::string* WebRequester::HeaderMap::Get(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.first == name) return &e.second;
    return nullptr;
}

void WebRequester::SetSettings(const WebRequesterSetting& setting) {
    RequesterState& s = State();
    s.endpoint = setting.Endpoint();
    s.defaultHeaders.Set("x-ibm-client-id", setting.AppKey());
    s.byteHeaders.Set("x-ibm-client-id", setting.AppKey());
}

const std::string& WebRequester::Endpoint() { return State().endpoint; }
void WebRequester::SetEndpoint(std::string url) { State().endpoint = std::move(url); }
bool WebRequester::IsSetup() { return !State().appKey.empty() && !State().endpoint.empty(); }
const WebRequester::HeaderMap& WebRequester::DefaultHeaders() { return State().defaultHeaders; }
const WebRequester::HeaderMap& WebRequester::ByteHeaders() { return State().byteHeaders; }
void WebRequester::Reset() { State() = RequesterState{}; }

void WebRequester::WarnNotSetUp() { Platform::Log::Warning(notSetUpText); }

void WebRequester::SendGetRequest(const std::string& path, const std::string& token, TextCallback callback,
                                  bool localDownload) {
    if (RefuseWhenNotSetUp(callback)) return;
    auto completion = [callback = std::move(callback)](Http::Response& r) {
        if (!callback) return;
        if (!r.received)
            callback(false, noResponseText);
        else if (r.IsSuccess())
            callback(true, r.Text());
        else
            callback(false, StatusText(r));
    };
    SendGet(path, token, std::move(completion), localDownload);
}

void WebRequester::SendGetRequest(const std::string& path, const std::string& token, ByteCallback callback,
                                  bool localDownload) {
    if (RefuseWhenNotSetUp(callback, nullptr)) return;
    auto completion = [callback = std::move(callback)](Http::Response& r) {
        if (!callback) return;
        if (!r.received)
            callback(false, noResponseText, nullptr);
        else if (r.IsSuccess())
            callback(true, std::string(), &r.body);
        else
            callback(false, r.statusMessage, nullptr);
    };
    SendGet(path, token, std::move(completion), localDownload);
}

void WebRequester::SendPostRequest(const std::string& path, const std::string& data, const std::string& token,
                                   TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    Http::Request req = AuthorizedRequest(Http::Method::Post, State().defaultHeaders, path, token);
    if (!data.empty()) req.body = Bytes(data.begin(), data.end());
    Http::Client::Instance().Send(std::move(req), TextBodyCompletion(std::move(callback)));
}

void WebRequester::SendPostRequest(const std::string& path, const Bytes& data, const std::string& token,
                                   TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    Http::Request req = AuthorizedRequest(Http::Method::Post, State().byteHeaders, path, token);
    // The form supplies its own content type (with its boundary) in the place of the map's.
    const std::string boundary = RandomBoundary();
    for (auto& h : req.headers)
        if (h.name == "Content-Type") h.value = "multipart/form-data; boundary=" + boundary;
    const std::string head = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"data\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    Bytes body;
    body.reserve(head.size() + data.size() + tail.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), tail.begin(), tail.end());
    req.body = std::move(body);
    Http::Client::Instance().Send(std::move(req), TextBodyCompletion(std::move(callback)));
}

void WebRequester::SendDeleteRequest(const std::string& path, const std::string& token, TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    Http::Request req = AuthorizedRequest(Http::Method::Delete, State().defaultHeaders, path, token);
    Http::Client::Instance().Send(std::move(req), TextBodyCompletion(std::move(callback)));
}
