#pragma once
// A transport that answers from a table in memory instead of the network, for tests of the
// logic above the HTTP client (requester, API, download cache, catalogue, session) without
// sockets or threads.
//
// Usage:
//   Platform::Http::ScopedMemoryTransport answers;  // Client::Instance() uses it until the scope ends
//   answers->Answer(Method::Get, "/locations", {200, R"({"id":"L1"})"});
//   ... send through the client; the next DeliverCompletions (a frame) runs the completions.
//   answers->Requests()  // every request as it was sent, in order
//
// A request is matched by method and target (the address's path and query, after the host).
// Unmatched requests are answered 404. Answers finish when submitted, unless held
// (Hold(true)), in which case they wait until Release(). A body beyond the request's limit is
// refused as Failure::TooLarge, as curl would cut it off; Reply::failure simulates transport
// failures (refused connection, refused certificate, time-out). Local file reads read the file.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/HttpClient.h"

namespace Platform::Http {

class MemoryTransport final : public Transport {
public:
    struct Reply {
        long status = 200;
        std::string body;
        std::string statusMessage;  // empty: the standard phrase of the status
        // Not None: nothing is received, with this failure (status and body are ignored).
        Failure failure = Failure::None;
    };

    struct Sent {
        Method method = Method::Get;
        std::string url;
        std::string target;  // path and query
        std::vector<Http::Header> headers;
        std::optional<Bytes> body;
        size_t maxBodyBytes = 0;  // as it applied (request and settings)
        std::chrono::milliseconds deadline{0};

        // The value of the first header with this name; "<absent>" when there is none.
        std::string Header(const std::string& name) const;
        std::string BodyText() const { return body ? std::string(body->begin(), body->end()) : std::string(); }
    };

    using Handler = std::function<Reply(const Sent& request)>;

    // Every later request with this method and target gets this answer.
    void Answer(Method method, const std::string& target, Reply reply);
    // ... or the handler's answer (it runs on Submit, on the main thread).
    void Handle(Method method, const std::string& target, Handler handler);
    // Requests without an entry (default: 404 Not Found).
    void AnswerUnmatched(Reply reply);

    // Held answers wait until Release(); false answers them as they arrive again.
    void Hold(bool hold);
    // Finishes every held answer, in the order they were sent; the number released.
    size_t Release();
    size_t Held() const;

    std::vector<Sent> Requests() const;
    size_t Count(const std::string& target) const;
    void ClearRequests();

    // Transport
    void Attach(Finish finish, const Settings& settings) override;
    void Submit(std::unique_ptr<Job> job) override;
    void SetSettings(const Settings& settings) override;
    bool CloseConnections(std::chrono::milliseconds) override { return true; }

    // The target of an address: what follows scheme://host[:port] ("/" when nothing does).
    static std::string TargetOf(const std::string& url);

private:
    mutable std::mutex mutex_;
    Finish finish_;
    Settings settings_;
    std::map<std::pair<Method, std::string>, Handler> table_;
    Reply unmatched_{404, "", "", Failure::None};
    std::vector<Sent> sent_;
    bool hold_ = false;
    std::vector<std::pair<uint64_t, Response>> held_;
};

// Installs a MemoryTransport in Client::Instance() for its lifetime; curl comes back after it.
class ScopedMemoryTransport {
public:
    ScopedMemoryTransport();
    ~ScopedMemoryTransport();
    ScopedMemoryTransport(const ScopedMemoryTransport&) = delete;
    ScopedMemoryTransport& operator=(const ScopedMemoryTransport&) = delete;

    MemoryTransport& operator*() { return *transport_; }
    MemoryTransport* operator->() { return transport_; }

private:
    MemoryTransport* transport_ = nullptr;  // owned by the client
};

}  // namespace Platform::Http
