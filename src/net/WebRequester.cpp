/*
 * Holds the process-wide endpoint, header sets and transfer limits, and turns each send into a
 * request for the shared HTTP client. A send first refuses when no endpoint is set, then
 * AuthorizedRequest combines the state with the caller's path and token, and a completion
 * translates the response into the arguments of the caller's callback. A GET can be answered from
 * a cached file instead, under the same completion. SetSettings or SetEndpoint therefore has to
 * come before the first send.
 */
#include "net/WebRequester.h"

#include <atomic>
#include <random>

#include "net/UrlPath.h"
#include "net/WebRequesterSettings.h"
#include "platform/Log.h"
#include "platform/Process.h"

namespace {

namespace Http = Platform::Http;
using Velto::Net::TransferKind;
using Velto::Net::TransferLimit;

// The member initialisers are the start-up state: Reset assigns a fresh object, so a new field is
// reset along with the rest as long as it has its initial value here. The empty token entries fix
// the place of that header in the order; AuthorizedRequest fills them in its own copy.
struct RequesterState {
    std::string endpoint;
    // Never changed; only its emptiness counts for IsSetup.
    std::string appKey = "0";
    WebRequester::HeaderMap defaultHeaders{
        {"Content-Type", "application/json"}, {"x-ibm-client-id", "0"}, {WebRequester::authTokenName, ""}};
    WebRequester::HeaderMap byteHeaders{{"Content-Type", "application/x-www-form-urlencoded"},
                                        {"x-ibm-client-id", "0"},
                                        {WebRequester::authTokenName, ""}};
    Velto::Net::TransferLimits limits;
};

// Gives the state without enrolling Reset. Reset itself needs this form, since going through State
// would enrol it again in the middle of the reset.
RequesterState& Stored() {
    static RequesterState state;
    return state;
}
std::atomic<bool> g_enrolled{false};
RequesterState& State() {
    // The exchange returns the previous value, so Reset is enrolled on the first access and,
    // because Reset clears the flag, once more on the first access after a reset.
    if (!g_enrolled.exchange(true)) Platform::Process::Enrol("WebRequester", &WebRequester::Reset);
    return Stored();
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
    // sizeof counts the terminating zero, so 1 is taken off and the index stays within the 62
    // characters. The upload is not searched for the boundary: these 24 random characters are what
    // keeps it from turning up in the data.
    for (int i = 0; i < 24; ++i) b += kChars[rng() % (sizeof(kChars) - 1)];
    return b;
}

// A request to the endpoint with the given header set and the caller's token, and the deadline
// and body limit of its kind. The token goes into this request's copy of the headers only: the
// process-wide sets never hold it, so nothing keeps a session's token after its log-out.
Http::Request AuthorizedRequest(Http::Method method, const WebRequester::HeaderMap& headers, const std::string& path,
                                const std::string& token, TransferKind kind) {
    WebRequester::HeaderMap withToken = headers;
    // Replaces the empty entry in place, so the order of the headers does not depend on the token.
    // An empty token leaves the entry present with an empty value.
    withToken.Set(WebRequester::authTokenName, token);
    Http::Request req;
    req.method = method;
    // Joined without a separator: the endpoint ends without a slash and the path begins with one.
    req.url = State().endpoint + path;
    req.headers = ToHeaders(withToken);
    const TransferLimit& limit = State().limits.For(kind);
    req.maxBodyBytes = limit.maxBytes;
    req.deadline = limit.Deadline();
    return req;
}

// Both GET forms: from the download cache when asked, otherwise from the endpoint.
void SendGet(const std::string& path, const std::string& token, Http::Completion completion, bool localDownload,
             TransferKind kind) {
    Http::Request req = AuthorizedRequest(Http::Method::Get, State().defaultHeaders, path, token, kind);
    // Of the request built above, a cached read uses just the body limit; the address, headers and
    // deadline play no part. The file name comes from the path alone, without endpoint or token.
    if (localDownload) {
        Http::Client::Instance().ReadFile(Velto::Net::CachedFilePath(path), std::move(completion), req.maxBodyBytes);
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
    // An error answer keeps its body here: a 400 with an explanation gives callback(false,
    // explanation), where the text GET would give the status line. The callback is moved into the
    // completion, which lives until the answer arrives, and may be empty.
    return [callback = std::move(callback)](Http::Response& r) {
        if (!r.received) {
            if (callback) callback(false, WebRequester::NotReceivedText(r));
            return;
        }
        if (callback) callback(r.IsSuccess(), r.Text());
    };
}

}  // namespace

void WebRequester::HeaderMap::Set(const std::string& name, const std::string& value) {
    // Names are compared exactly, case included, so "content-type" would become a second entry
    // beside "Content-Type".
    for (auto& e : entries_)
        if (e.first == name) {
            e.second = value;
            return;
        }
    entries_.emplace_back(name, value);
}

// The pointer refers into the entry list, so a later Set can change the value behind it or, by
// adding an entry, leave it dangling. Null means the name is absent.
const std::string* WebRequester::HeaderMap::Get(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.first == name) return &e.second;
    return nullptr;
}

// Transfer limits are not part of an environment and keep their values; they are set through
// SetTransferLimits. The client identifier goes into both header sets, because text sends and form
// uploads each use their own.
void WebRequester::SetSettings(const WebRequesterSetting& setting) {
    RequesterState& s = State();
    s.endpoint = setting.Endpoint();
    s.defaultHeaders.Set("x-ibm-client-id", setting.AppKey());
    s.byteHeaders.Set("x-ibm-client-id", setting.AppKey());
}

// The reference is to the live state: after SetEndpoint, SetSettings or Reset it shows the new
// value, so copy the text if the old one is still needed.
const std::string& WebRequester::Endpoint() { return State().endpoint; }
void WebRequester::SetEndpoint(std::string url) { State().endpoint = std::move(url); }
bool WebRequester::IsSetup() { return !State().appKey.empty() && !State().endpoint.empty(); }
const WebRequester::HeaderMap& WebRequester::DefaultHeaders() { return State().defaultHeaders; }
const WebRequester::HeaderMap& WebRequester::ByteHeaders() { return State().byteHeaders; }
void WebRequester::Reset() {
    Stored() = RequesterState{};
    g_enrolled = false;
}
void WebRequester::SetTransferLimits(const Velto::Net::TransferLimits& limits) { State().limits = limits; }
const Velto::Net::TransferLimits& WebRequester::GetTransferLimits() { return State().limits; }

const std::string& WebRequester::NotReceivedText(const Http::Response& response) {
    return response.failure == Http::Failure::Tls ? unsafeConnectionText : noResponseText;
}

void WebRequester::WarnNotSetUp() { Platform::Log::Warning(notSetUpText); }

void WebRequester::SendGetRequest(const std::string& path, const std::string& token, TextCallback callback,
                                  bool localDownload, TransferKind kind) {
    // Has to come before the callback is moved into the completion, since a refusal calls it right
    // here.
    if (RefuseWhenNotSetUp(callback)) return;
    auto completion = [callback = std::move(callback)](Http::Response& r) {
        if (!callback) return;
        if (!r.received)
            callback(false, NotReceivedText(r));
        else if (r.IsSuccess())
            callback(true, r.Text());
        else
            callback(false, StatusText(r));
    };
    SendGet(path, token, std::move(completion), localDownload, kind);
}

void WebRequester::SendGetRequest(const std::string& path, const std::string& token, ByteCallback callback,
                                  bool localDownload, TransferKind kind) {
    // The nullptr becomes the third callback argument, so a refusal looks like other failures: no
    // bytes.
    if (RefuseWhenNotSetUp(callback, nullptr)) return;
    auto completion = [callback = std::move(callback)](Http::Response& r) {
        if (!callback) return;
        if (!r.received)
            callback(false, NotReceivedText(r), nullptr);
        else if (r.IsSuccess())
            callback(true, std::string(), &r.body);
        else
            callback(false, r.statusMessage, nullptr);
    };
    SendGet(path, token, std::move(completion), localDownload, kind);
}

void WebRequester::SendPostRequest(const std::string& path, const std::string& data, const std::string& token,
                                   TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    Http::Request req = AuthorizedRequest(Http::Method::Post, State().defaultHeaders, path, token, TransferKind::Record);
    if (!data.empty()) req.body = Bytes(data.begin(), data.end());
    Http::Client::Instance().Send(std::move(req), TextBodyCompletion(std::move(callback)));
}

void WebRequester::SendPostRequest(const std::string& path, const Bytes& data, const std::string& token,
                                   TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    // An upload of a picture: its deadline; the answer is no larger than a picture either.
    Http::Request req = AuthorizedRequest(Http::Method::Post, State().byteHeaders, path, token, TransferKind::Picture);
    // The form supplies its own content type (with its boundary) in the place of the map's.
    const std::string boundary = RandomBoundary();
    // Changes this request's copy of the headers; the stored set keeps its own content type. The
    // boundary named here must be the one used in the body below, or the server cannot find the
    // part.
    for (auto& h : req.headers)
        if (h.name == "Content-Type") h.value = "multipart/form-data; boundary=" + boundary;
    // Each delimiter line is "--" plus the boundary, and the empty line after the part's headers
    // marks where the data starts. The line break that opens the tail belongs to the delimiter,
    // not to the data, and the closing "--" ends the form.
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

// Uses the JSON header set and the limits of a record, and sends no body.
void WebRequester::SendDeleteRequest(const std::string& path, const std::string& token, TextCallback callback) {
    if (RefuseWhenNotSetUp(callback)) return;
    Http::Request req = AuthorizedRequest(Http::Method::Delete, State().defaultHeaders, path, token, TransferKind::Record);
    Http::Client::Instance().Send(std::move(req), TextBodyCompletion(std::move(callback)));
}
