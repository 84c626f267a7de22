#pragma once
// The connections of the plain-HTTP backend. cpp-httplib gives every accepted connection a worker
// thread for as long as it stays open and times out each read on its own, so a client that sends
// one header byte every few seconds, or keeps a connection open and silent, holds a worker for as
// long as it likes. The hub serves connections the other way round:
//   - one thread (the reactor) waits on every open connection at once and collects the bytes of
//     each request until its headers and body are complete, within a total deadline counted from
//     the request's first byte;
//   - only a complete request is handed to a worker, which answers it (and any further complete
//     requests the client sent behind it, in order) and gives the connection back;
//   - a kept-alive connection waiting for its next request holds no worker; it is closed after the
//     idle time-out, which shortens to a fraction when the server is crowded, and the oldest idle
//     one is closed first to make room for a new connection;
//   - connections are capped per client address and in total;
//   - requests on the slow paths (the logins, whose argon2id hash takes tens of milliseconds and
//     its memory) never take the last workers, so other requests always find one.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Devserver {

struct ConnectionLimits {
    int workers = 32;
    int reservedWorkers = 4;  // kept for requests that are not on a slow path
    int maxConnections = 1000;
    int maxPerAddress = 64;
    int64_t requestDeadlineMs = 10000;  // headers and body of one request, from its first byte
    int64_t idleTimeoutMs = 5000;       // a kept-alive connection between requests
    int64_t crowdedIdleTimeoutMs = 250; // the same while more than half of maxConnections are open
    int64_t writeTimeoutMs = 10000;     // one answer
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxBodyBytes = 16 * 1024 * 1024;  // on the paths that take uploads
    size_t maxSmallBodyBytes = 1024 * 1024;  // on every other path
    std::function<bool(std::string_view target)> takesUploads;
    size_t maxRequestsPerConnection = 1000;
};

// How a request's bytes frame, as far as they have arrived.
struct RequestFrame {
    enum class State { Partial, Complete, Refused };
    State state = State::Partial;
    size_t length = 0;        // Complete: bytes of the request (headers and body)
    int status = 0;           // Refused: the status to answer with
    bool headersDone = false; // the header block has arrived
    bool expectContinue = false;
    size_t bodyBytes = 0;     // announced (Content-Length) or arrived so far (chunks)
    std::string target;       // the request target, once the request line has arrived
};
// Frames the request at the start of `bytes`: Content-Length and chunked bodies; a body framed
// both ways, an unknown transfer coding or a malformed length is refused (400), as are headers or
// bodies over the limits (431, 413).
RequestFrame FrameRequest(std::string_view bytes, size_t maxHeaderBytes, size_t maxBodyBytes);

class ConnectionHub {
public:
    // Answers one request read from the stream; closeAfter asks the answer to end the connection.
    // Sets `closed` when the connection must end after the answer; false when it failed.
    using Serve = std::function<bool(httplib::Stream& stream, bool closeAfter, bool& closed)>;
    // Whether a request target is on a slow path.
    using IsSlow = std::function<bool(std::string_view target)>;

    ConnectionHub();
    ~ConnectionHub();
    ConnectionHub(const ConnectionHub&) = delete;
    ConnectionHub& operator=(const ConnectionHub&) = delete;

    // With `tls` (an OpenSSL SSL_CTX that stays valid until Stop), connections speak TLS; the
    // handshake counts towards the first request's deadline.
    bool Start(const ConnectionLimits& limits, Serve serve, IsSlow slow, std::string* error, void* tls = nullptr);
    // Takes over an accepted socket (called on the accepting thread).
    void Adopt(int fd);
    // Stops reading, answers the complete requests already received, closes every connection.
    void Stop();

    struct Counters {
        uint64_t accepted = 0;
        uint64_t refusedCrowded = 0;   // over the per-address or the total cap
        uint64_t closedAtDeadline = 0; // a request not complete within its deadline
        uint64_t closedIdle = 0;       // idle time-out or room made for a new connection
        int open = 0;
    };
    Counters Snapshot() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Devserver
