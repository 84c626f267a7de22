#pragma once
// The platform's HTTP client. The transfers themselves run in a pluggable transport: curl's
// multi interface on a transfer thread (the default), or a table of answers in memory
// (platform/http/MemoryTransport.h) for logic tests without sockets.
//
// Usage: Client::Instance().Send(request, completion). Send returns at once; the finished
// responses wait in a queue until the main thread delivers them: the client installs itself in
// the engine's Phase::HttpCompletions hook, so completions run on the main thread during the
// frame in which their transfer finished, never inside Send and never on the transfer thread.
// A response and its body live only as long as its completion runs.
//
// TLS always checks the certificate chain and the host name; the CA bundle, the time-outs and
// the body-size limit are settings, and a request may narrow the limit and give itself a total
// deadline. Send/Cancel/DeliverCompletions/SetTransport: main thread only.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {
class Engine;
}

namespace Platform::Http {

using Bytes = std::vector<uint8_t>;

enum class Method { Get, Post, Delete };

struct Header {
    std::string name;
    std::string value;  // an empty value is sent as an empty header ("name:")
};

struct Request {
    Method method = Method::Get;
    std::string url;  // http:// or https:// only
    // Sent in this order, after the client's own Host and Accept lines.
    std::vector<Header> headers;
    // POST body; without one the POST carries no body (Content-Length: 0).
    std::optional<Bytes> body;
    // The most this answer's body may hold; 0: Settings::maxBodyBytes. The smaller of the two applies.
    size_t maxBodyBytes = 0;
    // The whole transfer (connect, send, answer) must end within this; 0: Settings::totalTimeoutSeconds.
    std::chrono::milliseconds deadline{0};
};

// Why nothing was received.
enum class Failure {
    None,
    Connect,   // refused, unreachable, name not resolved, dropped connection
    Tls,       // the server's certificate or host name was refused
    Timeout,   // the connect time-out, the low-speed rule or the total deadline ran out
    TooLarge,  // the body grew beyond its limit and was cut off
    File,      // a local file could not be read
    Other,
};

struct Response {
    // True when the server answered with a complete response (any status); false for
    // transport failures: refused or dropped connections, time-outs, TLS failures, a body
    // beyond the size limit.
    bool received = false;
    long status = 0;
    std::string statusMessage;  // the reason phrase, or the standard one when the server sent none (HTTP/2)
    Bytes body;
    std::string error;  // why nothing was received
    Failure failure = Failure::None;

    // 200 to 299, or 304 (a cached copy is still current).
    bool IsSuccess() const { return received && ((status >= 200 && status <= 299) || status == 304); }
    std::string Text() const { return std::string(body.begin(), body.end()); }
};

struct Settings {
    std::string caBundlePath;  // empty: the system's authorities
    long connectTimeoutSeconds = 10;
    // A transfer moving fewer than lowSpeedLimit bytes per second for lowSpeedTime seconds is aborted.
    long lowSpeedLimitBytesPerSecond = 1;
    long lowSpeedTimeSeconds = 30;
    // Every transfer ends within this many seconds, unless its request gives its own deadline; 0: none.
    long totalTimeoutSeconds = 0;
    size_t maxBodyBytes = size_t{256} * 1024 * 1024;
    long maxConnectionsPerHost = 8;
};

// The body limit and the total deadline of one request under the given settings.
size_t EffectiveBodyLimit(const Request& request, const Settings& settings);
std::chrono::milliseconds EffectiveDeadline(const Request& request, const Settings& settings);

// Refers to one sent request. Ids are never reused, so a stale handle is harmless.
struct RequestHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

using Completion = std::function<void(Response& response)>;

// The standard reason phrase of a status ("Not Found" for 404), empty for unknown codes.
std::string_view StandardReasonPhrase(long status);

// One piece of work for a transport: a network request, or a local file read.
struct Job {
    uint64_t id = 0;
    bool localFile = false;
    Request request;
    std::string path;    // local file
    size_t maxBytes = 0;  // local file: 0 = Settings::maxBodyBytes
};

// Reads a local file as a response: status 200 with its bytes, or nothing received (Failure::File,
// or Failure::TooLarge beyond the limit).
Response ReadLocalFile(const std::string& path, size_t limit);

// Carries jobs out and reports each exactly once through the finish function given to Attach,
// from any thread. A transport is attached to one client before its first job.
class Transport {
public:
    using Finish = std::function<void(uint64_t id, Response response)>;
    virtual ~Transport() = default;
    virtual void Attach(Finish finish, const Settings& settings) = 0;
    virtual void Submit(std::unique_ptr<Job> job) = 0;
    // Applies to jobs that start afterwards.
    virtual void SetSettings(const Settings& settings) = 0;
    // See Client::CloseConnections.
    virtual bool CloseConnections(std::chrono::milliseconds timeout) = 0;
};

// The default transport: curl's multi interface on one transfer thread.
std::unique_ptr<Transport> MakeCurlTransport();

class Client {
public:
    // The process-wide client (created on first use, attached to the current engine).
    static Client& Instance();

    // Without a transport the client uses curl.
    explicit Client(Settings settings = {}, std::unique_ptr<Transport> transport = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Replaces the transport (nullptr: curl). Requests still running in the old one are
    // delivered as failed ("the transport was replaced"); completions already queued stay.
    void SetTransport(std::unique_ptr<Transport> transport);
    Transport& CurrentTransport() { return *transport_; }

    // Applies to transfers that start afterwards.
    void SetSettings(const Settings& settings);
    Settings GetSettings() const;

    RequestHandle Send(Request request, Completion completion);
    // Reads a local file in the transport and delivers it like a response: status 200 with the
    // bytes, or nothing received when the file cannot be read or is over the limit (0: the
    // settings' body limit; the smaller applies).
    RequestHandle ReadFile(std::string path, Completion completion, size_t maxBytes = 0);
    // One request on the calling thread, which waits for the whole answer (no queue, no
    // connection reuse, always curl). For rare checks outside the frame loop.
    static Response FetchBlocking(Request request, const Settings& settings);
    // The completion will not run (the transfer itself finishes in the background).
    void Cancel(RequestHandle handle);

    // Runs the completions of every finished transfer, in finishing order. Main thread.
    // The engine hook calls this; code without an engine may call it itself.
    size_t DeliverCompletions();
    // Blocks until some completion is ready to deliver or the time is up; true when one is.
    bool WaitForCompletion(std::chrono::milliseconds timeout);
    // Requests sent whose completion has not run (or been cancelled) yet.
    size_t Pending() const { return completions_.size(); }

    // Closes every idle connection and forgets TLS sessions, so the next transfers connect
    // anew (a changed CA bundle does this by itself). Waits until the transport has done it;
    // false when that took longer than the timeout.
    bool CloseConnections(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Installs the delivery hook in the engine; the hook removes itself when the engine dies.
    void AttachTo(Engine& engine);
    // AttachTo(Engine::Current()) unless already attached there; nothing without an engine.
    void AttachToCurrentEngine();

    struct Shared;  // defined in the .cpp

private:
    RequestHandle Enqueue(std::unique_ptr<Job> job, Completion completion);
    void Install(std::unique_ptr<Transport> transport);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Transport> transport_;
    std::unordered_map<uint64_t, Completion> completions_;  // main thread only
    uint64_t nextId_ = 1;
};

}  // namespace Platform::Http
