#pragma once
// The platform's HTTP client, on libcurl's multi interface.
//
// Usage: Client::Instance().Send(request, completion). Send returns at once; one transfer
// thread runs every transfer (connections are reused, HTTP/2 is used where the server offers
// it over TLS), and the finished responses wait in a queue until the main thread delivers
// them: the client installs itself in the engine's Phase::HttpCompletions hook, so
// completions run on the main thread during the frame in which their transfer finished, and
// never on the transfer thread. A response and its body live only as long as its completion
// runs.
//
// TLS always checks the certificate chain and the host name; the CA bundle, the time-outs
// and the body-size limit are settings. Send/Cancel/DeliverCompletions: main thread only.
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
#include <thread>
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
    size_t maxBodyBytes = size_t{256} * 1024 * 1024;
    long maxConnectionsPerHost = 8;
};

// Refers to one sent request. Ids are never reused, so a stale handle is harmless.
struct RequestHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

using Completion = std::function<void(Response& response)>;

// The standard reason phrase of a status ("Not Found" for 404), empty for unknown codes.
std::string_view StandardReasonPhrase(long status);

class Client {
public:
    // The process-wide client (created on first use, attached to the current engine).
    static Client& Instance();

    explicit Client(Settings settings = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Applies to transfers that start afterwards.
    void SetSettings(const Settings& settings);
    Settings GetSettings() const;

    RequestHandle Send(Request request, Completion completion);
    // Reads a local file on the transfer thread and delivers it like a response: status 200
    // with the bytes, or nothing received when the file cannot be read or is over the limit.
    RequestHandle ReadFile(std::string path, Completion completion);
    // One request on the calling thread, which waits for the whole answer (no queue, no
    // connection reuse). For rare checks outside the frame loop.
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
    // anew (a changed CA bundle does this by itself). Waits until the transfer thread has
    // done it; false when that took longer than the timeout.
    bool CloseConnections(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Installs the delivery hook in the engine; the hook removes itself when the engine dies.
    void AttachTo(Engine& engine);
    // AttachTo(Engine::Current()) unless already attached there; nothing without an engine.
    void AttachToCurrentEngine();

    // Implementation types (defined in the .cpp).
    struct Job;
    struct Transfer;
    struct Shared;

private:
    struct Finished {
        uint64_t id;
        Response response;
    };

    RequestHandle Enqueue(std::unique_ptr<Job> job, Completion completion);
    void Run();

    std::shared_ptr<Shared> shared_;
    std::unordered_map<uint64_t, Completion> completions_;  // main thread only
    uint64_t nextId_ = 1;
    std::thread thread_;
};

}  // namespace Platform::Http
