/*
 * Collects HTTP requests from many sockets on one epoll thread and hands the complete ones to a
 * pool of workers, over plain TCP or TLS. A socket enters through Adopt, gathers bytes in
 * ReadFrom, is judged by Examine, waits in one of two queues and returns to epoll after Answer has
 * run the serve callback. One mutex guards the connection table, queues and counters; a worker
 * releases it while answering and relies on the busy flag to keep other threads off its
 * connection. Start must come before Adopt, which otherwise just closes the socket, and Stop joins
 * the threads before it closes the epoll descriptor.
 */
#include "ConnectionHub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Log.h"

namespace Devserver {

namespace {

// The steady clock does not jump when the system time is set, so deadlines hold. Every time stamp
// and deadline in the hub is on this clock and means nothing outside the process.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, hence the cast: bytes of 0x80
        // and up may be negative as char.
        const char x = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
        const char y = static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
        if (x != y) return false;
    }
    return true;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only; false on anything else or on overflow past `limit`.
bool ParseLength(std::string_view s, size_t limit, size_t* out, bool* tooBig) {
    if (s.empty()) return false;
    size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        // Checked before the multiplication, so v cannot grow without bound however many digits
        // follow. With limit 100, "1234" reaches 123 and stops at the '4'. The result is then true
        // with tooBig set and `out` untouched, which lets the caller tell "too large" (413) from
        // "not a number" (400).
        if (v > limit) {
            *tooBig = true;
            return true;
        }
        v = v * 10 + static_cast<size_t>(c - '0');
    }
    if (v > limit) *tooBig = true;
    *out = v;
    return true;
}

// Takes the frame by value and keeps what was already parsed, such as the target, next to the
// refusal.
RequestFrame Refuse(RequestFrame f, int status) {
    f.state = RequestFrame::State::Refused;
    f.status = status;
    return f;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

const char* RefusalMessage(int status) {
    switch (status) {
        // These texts go into a JSON string without escaping, so they must not contain quotes,
        // backslashes or control characters.
        case 408: return "Het verzoek kwam niet op tijd binnen.";
        case 413: return "Het verzoek is te groot.";
        case 431: return "De kopregels van het verzoek zijn te groot.";
        case 503: return "De server is even te druk. Probeer het zo opnieuw.";
        default: return "Ongeldig verzoek.";
    }
}

// The answers the hub gives itself, in the backend's error form, ending the connection.
std::string RefusalText(int status) {
    const std::string body = std::string("{\"error\":{\"statusCode\":") + std::to_string(status) +
                             ",\"message\":\"" + RefusalMessage(status) + "\"}}";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    // Counts bytes, not characters, as Content-Length requires; a non-ASCII letter in the message
    // would count for each of its UTF-8 bytes.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (status == 503) out += "Retry-After: 1\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

// Leading empty lines before a request line are ignored (some clients end a body with one).
size_t LeadingEmptyLines(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
    return i;
}

}  // namespace

RequestFrame FrameRequest(std::string_view bytes, size_t maxHeaderBytes, size_t maxBodyBytes) {
    // Nothing is remembered between calls: each one parses again from the first byte, so the
    // caller may simply append to its buffer and ask again. The default state is Partial, and
    // returning f unchanged means "wait for more".
    RequestFrame f;
    const size_t lineEnd = bytes.find("\r\n");
    if (lineEnd != std::string_view::npos) {
        const std::string_view line = bytes.substr(0, lineEnd);
        const size_t a = line.find(' ');
        const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        // Set before the headers are complete. A line with fewer than two spaces, or with two in a
        // row after the method, leaves the target empty and is refused below once the header block
        // has ended.
        if (a != std::string_view::npos && b != std::string_view::npos) f.target = std::string(line.substr(a + 1, b - a - 1));
    }
    const size_t headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
        // Without this a client could send header bytes forever, since the end of the block is
        // what the other checks wait for.
        if (bytes.size() > maxHeaderBytes) return Refuse(f, 431);
        return f;
    }
    if (headerEnd + 4 > maxHeaderBytes) return Refuse(f, 431);
    // Both searches stop at the same place when no header line follows the request line, as in
    // "GET / HTTP/1.1" and then an empty line; that is refused too.
    if (lineEnd == headerEnd || f.target.empty()) return Refuse(f, 400);
    f.headersDone = true;

    bool haveLength = false, chunked = false, tooBig = false;
    size_t contentLength = 0;
    size_t pos = lineEnd + 2;
    while (pos < headerEnd) {
        size_t end = bytes.find("\r\n", pos);
        // The last header line ends where the empty line's marker begins, so its end equals
        // headerEnd and the loop stops after it.
        if (end == std::string_view::npos || end > headerEnd) end = headerEnd;
        const std::string_view header = bytes.substr(pos, end - pos);
        pos = end + 2;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refuse(f, 400);
        const std::string_view name = header.substr(0, colon);
        const std::string_view value = TrimSpaces(header.substr(colon + 1));
        if (EqualsNoCase(name, "content-length")) {
            size_t v = 0;
            // tooBig is set but not cleared by later headers, and it is acted on after the loop,
            // so a malformed header further down still gets 400 rather than 413.
            if (!ParseLength(value, maxBodyBytes, &v, &tooBig)) return Refuse(f, 400);
            // A repeated Content-Length is accepted if the numbers agree: "5" and "05" pass, "5"
            // and "6" do not.
            if (haveLength && v != contentLength) return Refuse(f, 400);
            haveLength = true;
            contentLength = v;
        } else if (EqualsNoCase(name, "transfer-encoding")) {
            // Just the single coding "chunked" is understood; a list such as "gzip, chunked" or a
            // second Transfer-Encoding header is refused.
            if (!EqualsNoCase(value, "chunked") || chunked) return Refuse(f, 400);
            chunked = true;
        } else if (EqualsNoCase(name, "expect")) {
            f.expectContinue = EqualsNoCase(value, "100-continue");
        }
    }
    // A body framed two ways is how requests are smuggled past a proxy: refused, not guessed at.
    if (haveLength && chunked) return Refuse(f, 400);
    if (tooBig) return Refuse(f, 413);
    // For a chunked body this is 0 here and grows in the loop below.
    f.bodyBytes = contentLength;
    const size_t bodyStart = headerEnd + 4;
    if (!chunked) {
        // contentLength is at most maxBodyBytes by now. With a header block of 40 bytes and
        // Content-Length 5, the request is complete at 45 bytes; whatever lies beyond belongs to
        // the next request and stays out of `length`.
        if (bytes.size() < bodyStart + contentLength) return f;
        f.state = RequestFrame::State::Complete;
        f.length = bodyStart + contentLength;
        return f;
    }
    // Walks the chunks: p stands at the start of a size line on each round and does not pass the
    // end of `bytes`, so the subtractions below cannot wrap. The body "5\r\nhello\r\n0\r\n\r\n"
    // gives bodyBytes 5 and adds 15 bytes to the length.
    size_t p = bodyStart;
    size_t body = 0;
    for (;;) {
        const size_t sizeEnd = bytes.find("\r\n", p);
        if (sizeEnd == std::string_view::npos) {
            if (bytes.size() - p > 1024) return Refuse(f, 400);
            return f;
        }
        std::string_view sizeText = bytes.substr(p, sizeEnd - p);
        // A chunk extension after the semicolon is ignored: "1a;x=y" is read as 1a, a chunk of 26
        // bytes.
        if (const size_t semicolon = sizeText.find(';'); semicolon != std::string_view::npos) {
            sizeText = sizeText.substr(0, semicolon);
        }
        sizeText = TrimSpaces(sizeText);
        // Eight hex digits reach at most 0xFFFFFFFF, so the sum below stays within 32 bits.
        // Leading zeros count towards the eight.
        if (sizeText.empty() || sizeText.size() > 8) return Refuse(f, 400);
        size_t chunk = 0;
        for (char c : sizeText) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) return Refuse(f, 400);
            chunk = chunk * 16 + static_cast<size_t>(d);
        }
        p = sizeEnd + 2;
        if (chunk == 0) {
            // Trailer lines, then an empty line.
            for (;;) {
                const size_t end = bytes.find("\r\n", p);
                if (end == std::string_view::npos) {
                    if (bytes.size() - p > maxHeaderBytes) return Refuse(f, 431);
                    return f;
                }
                // For a body without trailers the line end stands directly at p, so "0\r\n\r\n"
                // finishes on the first round. Trailer lines are skipped without a look at their
                // content.
                const bool empty = end == p;
                p = end + 2;
                if (empty) break;
            }
            f.state = RequestFrame::State::Complete;
            f.length = p;
            return f;
        }
        // Counted when the size line is in, before the chunk's data, so a body that will be too
        // large is refused without waiting for it.
        body += chunk;
        f.bodyBytes = body;
        if (body > maxBodyBytes) return Refuse(f, 413);
        // The 2 is the line end that closes the chunk's data; both must be in before the chunk is
        // stepped over.
        if (bytes.size() < p + chunk + 2) return f;
        if (bytes.substr(p + chunk, 2) != "\r\n") return Refuse(f, 400);
        p += chunk + 2;
    }
}

namespace {

// One client socket with its buffer and timers. The hub's table owns it, while the queues and
// workers hold plain pointers; these stay valid because a busy connection is closed by its own
// worker, or by Stop after the workers have ended. When not busy it is idle (no pending request),
// collecting (requestStartMs set) or draining.
struct Connection {
    int fd = -1;
    std::string ip;
    int port = 0;
    std::string in;             // received and not yet answered
    int64_t requestStartMs = 0; // first byte of the pending request; 0 while idle
    int64_t idleSinceMs = 0;
    uint64_t idleOrder = 0;     // when it last became idle, as a sequence (ties of the clock broken)
    bool busy = false;          // a worker owns it
    bool draining = false;      // refused: input is read and dropped until the peer closes
    int64_t drainUntilMs = 0;
    size_t served = 0;
    bool continueSent = false;  // "100 Continue" for the pending request
    SSL* ssl = nullptr;         // TLS: the session, and whether its handshake is done
    bool handshakeDone = false;
};

// Writes all of `data` within the deadline (TLS or plain); false when the peer is gone or slow.
bool WriteAll(Connection& c, const char* data, size_t size, int64_t deadlineMs) {
    // deadlineMs is a point on NowMs's clock, not a duration, and it is looked at when the socket
    // cannot take more, so a write that goes through at once succeeds even after the deadline.
    size_t sent = 0;
    while (sent < size) {
        short wait = POLLOUT;
        if (c.ssl) {
            // SSL_get_error also looks at the thread's error queue; an old entry left there would
            // make a harmless "try again" look like a failure.
            ERR_clear_error();
            // The length argument is an int, hence the cap. After a "want" result the call must be
            // repeated with the same data, which holds because `sent` has not moved.
            const int n = SSL_write(c.ssl, data + sent, static_cast<int>(std::min<size_t>(size - sent, 1 << 20)));
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            const int e = SSL_get_error(c.ssl, n);
            // TLS may have to read from the peer before it can write on, so the wait below is for
            // input in that case.
            if (e == SSL_ERROR_WANT_READ) {
                wait = POLLIN;
            } else if (e != SSL_ERROR_WANT_WRITE) {
                return false;
            }
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; the default would
            // be SIGPIPE, which ends the process.
            const ssize_t n = ::send(c.fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return false;
        }
        const int64_t left = deadlineMs - NowMs();
        pollfd p{c.fd, wait, 0};
        // Waits a second at most per round and then tries again; a poll that times out returns 0
        // and leads back to the deadline test.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000))) < 0) return false;
    }
    return true;
}

// One request of a connection as cpp-httplib reads it: its bytes from the buffer, the answer
// straight to the socket within the write deadline.
class BufferedStream : public httplib::Stream {
public:
    BufferedStream(Connection& c, size_t length, int64_t writeDeadlineMs)
        : c_(c), end_(length), writeDeadlineMs_(writeDeadlineMs) {}

    bool is_readable() const override { return pos_ < end_; }
    bool is_writable() const override { return !failed_; }
    // Serves from memory and does not touch the socket. At end_ it returns 0, the end of the
    // stream, so the reader cannot run on into a following request in the same buffer. The buffer
    // must stay unchanged while the stream is in use; Answer erases from it after serve has
    // returned.
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, c_.in.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        // "100 Continue" went out from the reactor when the client waited for it; the one that
        // cpp-httplib writes after the body has arrived is not sent again.
        if (!wroteAnswer_ && size >= 13 && std::memcmp(ptr, "HTTP/1.1 100 ", 13) == 0) return static_cast<ssize_t>(size);
        // From the first real write on, nothing is swallowed, so a later piece of the answer that
        // happens to begin with the same 13 bytes still goes out.
        wroteAnswer_ = true;
        if (!WriteAll(c_, ptr, size, writeDeadlineMs_)) {
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.ip;
        port = c_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        // When the lookup fails, or the address is neither IPv4 nor IPv6, the caller gets an empty
        // text and port 0.
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        ip.clear();
        port = 0;
        if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }
    socket_t socket() const override { return c_.fd; }

    bool Failed() const { return failed_; }

private:
    Connection& c_;
    size_t pos_ = 0;
    size_t end_;
    int64_t writeDeadlineMs_;
    bool wroteAnswer_ = false;
    bool failed_ = false;
};

// Leaves the address empty and the port 0 when the peer cannot be determined, for instance because
// it has already disconnected.
void Peer(int fd, std::string* ip, int* port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip->clear();
    *port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        *port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        *port = ntohs(a->sin6_port);
    }
    *ip = text;
}

// A short answer of the hub's own: it fits the socket's buffer, so nothing waits for the peer.
void SendBestEffort(Connection& c, const std::string& text) {
    // Before the handshake is done there is no session to carry the text, so nothing is said.
    if (c.ssl && !c.handshakeDone) return;
    // The callers hold the hub's mutex here, and the 200 ms bound how long a full socket buffer
    // can hold up everyone else.
    WriteAll(c, text.data(), text.size(), NowMs() + 200);
}

// For a socket that is turned away before it enters the table. It gives up as soon as the buffer
// is full or the peer is gone, and the text may then be cut short.
void SendBestEffort(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

}  // namespace

// State shared by the accepting thread, the reactor and the workers. `connections` is the owner,
// keyed by descriptor, and perAddress must count exactly its entries per client address: Adopt
// adds, Close subtracts. slowBusy counts the slow requests now in workers' hands.
struct ConnectionHub::Impl {
    ConnectionLimits limits;
    Serve serve;
    IsSlow slow;
    SSL_CTX* tls = nullptr;

    int epoll = -1;
    int wake = -1;
    std::thread reactor;
    std::vector<std::thread> workers;

    mutable std::mutex mutex;
    std::condition_variable work;
    bool stopping = false;
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::map<std::string, int, std::less<>> perAddress;
    std::deque<Connection*> general, slowQueue;
    int slowBusy = 0;
    uint64_t idleSequence = 0;
    Counters counters;

    // --- everything below runs with `mutex` held ---

    void Close(Connection* c) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
        // The system may give out the descriptor's number again as soon as it is closed. Adopt
        // needs the mutex to register a socket, so a new connection cannot meet the old entry
        // under the same number.
        if (c->ssl) SSL_free(c->ssl);
        ::close(c->fd);
        // Looked up before the erase below, which frees the address text. An entry that reaches 0
        // is removed, so the map does not keep every address ever seen.
        auto it = perAddress.find(c->ip);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
        connections.erase(c->fd);  // frees c
    }

    // Adds the socket, or changes its entry when it is already watched, as during a handshake.
    // Epoll is level-triggered here, so bytes that arrived while the socket was unwatched are
    // reported right after it is added. For the same reason `writable` is asked for just when
    // needed: a socket is nearly always writable and would wake the reactor without pause.
    void Watch(Connection* c, bool writable = false) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | (writable ? EPOLLOUT : 0u);
        ev.data.fd = c->fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &ev) != 0 && errno == EEXIST) {
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &ev);
        }
    }

    // Answers with a refusal and keeps reading (and dropping) for a moment, so that the client
    // reads the answer instead of a reset of a connection with unread bytes.
    void RefuseAndDrain(Connection* c, int status) {
        // The connection stays in the table and c stays valid; CheckTimes or the peer's own close
        // ends it later. That lets callers go on without asking whether c still exists.
        SendBestEffort(*c, RefusalText(status));
        if (c->ssl) {
            if (c->handshakeDone) SSL_shutdown(c->ssl);
            c->drainUntilMs = 0;  // TLS input cannot be dropped unread: close at the next check
            c->draining = true;
            c->in.clear();
            return;
        }
        ::shutdown(c->fd, SHUT_WR);
        // The write side is shut, so the client sees the end of the answer, while ReadFrom drops
        // what still comes in for a second at most.
        c->draining = true;
        c->in.clear();
        c->drainUntilMs = NowMs() + 1000;
    }

    // With maxConnections 1000, 500 open connections are not crowded (1000 > 1000 is false) and
    // 501 are.
    bool Crowded() const { return static_cast<int>(connections.size()) * 2 > limits.maxConnections; }

    // The connection idle for longest, of one address or of any; nothing when none is idle.
    Connection* OldestIdle(const std::string* ip) {
        Connection* oldest = nullptr;
        for (auto& [fd, c] : connections) {
            // A connection with a request under way, even just its first bytes or a TLS handshake,
            // is not idle and cannot be sacrificed for a newcomer.
            if (c->busy || c->draining || c->requestStartMs != 0 || !c->in.empty()) continue;
            if (ip && c->ip != *ip) continue;
            // Compares the sequence number rather than the time, since several connections can
            // become idle within the same millisecond.
            if (!oldest || c->idleOrder < oldest->idleOrder) oldest = c.get();
        }
        return oldest;
    }

    // Looks at what a connection has received: hands a complete request to a worker, answers a
    // refused one, or waits for more.
    void Examine(Connection* c) {
        if (c->busy || c->draining) return;
        const size_t skip = LeadingEmptyLines(c->in);
        if (skip) c->in.erase(0, skip);
        if (c->in.empty()) {
            // Line ends alone do not start a request, so the deadline is lifted and the idle
            // time-out applies again. A TLS connection that finished its handshake without sending
            // a request yet ends up here as well.
            c->requestStartMs = 0;
            return;
        }
        if (c->requestStartMs == 0) c->requestStartMs = NowMs();
        const RequestFrame f = FrameRequest(c->in, limits.maxHeaderBytes, limits.maxBodyBytes);
        if (f.state == RequestFrame::State::Refused) {
            RefuseAndDrain(c, f.status);
            return;
        }
        // Only the upload paths may send large bodies: refused as soon as the length is known.
        if (f.bodyBytes > limits.maxSmallBodyBytes && !(limits.takesUploads && limits.takesUploads(f.target))) {
            // Comes before the test for Partial, so a large body is turned down on its headers and
            // no "100 Continue" invites it. With the default of 1 MiB, a Content-Length of 2 MiB
            // gets 413 here; if takesUploads is not set, that holds for every path.
            RefuseAndDrain(c, 413);
            return;
        }
        if (f.state == RequestFrame::State::Partial) {
            // FrameRequest limits the body, not its framing: a chunk of one byte takes six on the
            // wire ("1\r\nx\r\n"), so the buffer could grow to six times the body limit without
            // this.
            if (c->in.size() > limits.maxHeaderBytes + limits.maxBodyBytes + 64 * 1024) {
                RefuseAndDrain(c, 413);  // a body in a great many tiny chunks
            } else if (f.headersDone && f.expectContinue && !c->continueSent) {
                // The client waits for this before it sends the body.
                c->continueSent = true;
                SendBestEffort(*c, "HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        // From here the connection belongs to a worker. It leaves epoll as well, because unread
        // input would otherwise wake the reactor over and over while the worker is answering.
        c->busy = true;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
        (slow && slow(f.target) ? slowQueue : general).push_back(c);
        work.notify_one();
    }

    // TLS: moves the handshake on; false when the connection was closed.
    bool Handshake(Connection* c) {
        ERR_clear_error();
        // Does as much as the bytes at hand allow. A true result means that c still exists, not
        // that the handshake is finished; ReadFrom checks handshakeDone for that.
        const int r = SSL_do_handshake(c->ssl);
        if (r == 1) {
            c->handshakeDone = true;
            // Sets the entry back to input alone, in case the handshake was waiting to write.
            Watch(c);
            return true;
        }
        const int e = SSL_get_error(c->ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            Watch(c, e == SSL_ERROR_WANT_WRITE);
            return true;
        }
        Close(c);  // not TLS, or a certificate the client refused
        return false;
    }

    // Makes TLS look like recv to ReadFrom: a count, -1 with EAGAIN for "nothing now", or 0 when
    // the connection is over.
    ssize_t Receive(Connection* c, char* buffer, size_t size) {
        if (!c->ssl) return ::recv(c->fd, buffer, size, 0);
        ERR_clear_error();
        const int n = SSL_read(c->ssl, buffer, static_cast<int>(size));
        if (n > 0) return n;
        const int e = SSL_get_error(c->ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            errno = EAGAIN;
            return -1;
        }
        return 0;  // closed or broken
    }

    void ReadFrom(Connection* c) {
        if (c->ssl && !c->handshakeDone) {
            if (c->requestStartMs == 0) c->requestStartMs = NowMs();  // the handshake starts the deadline
            // Handshake may have freed c, so the order of the two tests matters: c is read just
            // when it returned true.
            if (!Handshake(c) || !c->handshakeDone) return;
        }
        char buffer[16384];
        const size_t cap = limits.maxHeaderBytes + limits.maxBodyBytes + 64 * 1024;
        // Reads until the socket has nothing more. TLS needs this: decrypted bytes can wait inside
        // OpenSSL, where epoll does not see them.
        for (;;) {
            const ssize_t n = Receive(c, buffer, sizeof buffer);
            if (n > 0) {
                if (c->draining) continue;
                // Later bytes do not move the start, so sending one byte at a time does not
                // stretch the deadline.
                if (c->in.empty() && c->requestStartMs == 0) c->requestStartMs = NowMs();
                c->in.append(buffer, static_cast<size_t>(n));
                // Stops a fast sender from filling memory within one call; the buffer passes the
                // cap by less than one read of 16384 bytes.
                if (c->in.size() > cap) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            Close(c);  // closed by the peer, or broken
            return;
        }
        Examine(c);
    }

    void CheckTimes() {
        const int64_t now = NowMs();
        const int64_t idleLimit = Crowded() ? limits.crowdedIdleTimeoutMs : limits.idleTimeoutMs;
        // Collected first and closed afterwards, because Close erases from the map that the loop
        // walks. Each connection lands in at most one list, so no pointer is used after its
        // connection was freed.
        std::vector<Connection*> expired, idle, drained;
        for (auto& [fd, c] : connections) {
            if (c->busy) continue;
            if (c->draining) {
                if (now >= c->drainUntilMs) drained.push_back(c.get());
            } else if (c->requestStartMs != 0) {
                // Refused with 408 rather than cut off, so the client learns why; the connection
                // then goes through draining.
                if (now - c->requestStartMs > limits.requestDeadlineMs) expired.push_back(c.get());
            } else if (now - c->idleSinceMs > idleLimit) {
                idle.push_back(c.get());
            }
        }
        for (Connection* c : drained) Close(c);
        for (Connection* c : idle) {
            ++counters.closedIdle;
            Close(c);
        }
        for (Connection* c : expired) {
            ++counters.closedAtDeadline;
            RefuseAndDrain(c, 408);
        }
    }

    void ReactorLoop() {
        std::vector<epoll_event> events(256);
        int64_t lastCheck = 0;
        for (;;) {
            // The 50 ms limit lets the time checks run when no socket has anything to report. The
            // mutex is taken after the wait, so Adopt and the workers are not held up by it.
            const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake) {
                    uint64_t ignored;
                    (void)!::read(wake, &ignored, sizeof ignored);
                    continue;
                }
                auto it = connections.find(fd);
                // The event may be out of date: between the wait and the lock, Adopt may have
                // closed this connection to make room for another.
                if (it == connections.end() || it->second->busy) continue;
                ReadFrom(it->second.get());
            }
            const int64_t now = NowMs();
            // Going through all connections takes time, so under steady traffic it is done once in
            // 20 ms at most.
            if (now - lastCheck >= 20) {
                lastCheck = now;
                CheckTimes();
            }
        }
        // Stopping: connections not in a worker's hands are closed here.
        std::vector<Connection*> idle;
        for (auto& [fd, c] : connections) {
            if (!c->busy) idle.push_back(c.get());
        }
        for (Connection* c : idle) Close(c);
    }

    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        // With the defaults, 32 - 4 = 28 slow requests can run at once. The outer max keeps one
        // slot when as many workers are reserved as exist, or slow requests would wait forever.
        const int slowLimit = std::max(1, limits.workers - std::max(0, limits.reservedWorkers));
        for (;;) {
            work.wait(lock, [&] {
                // A worker wakes for a general request, for a slow one if a slot is free, or to
                // end when stopping and both queues are empty. Slow requests waiting for a slot at
                // shutdown are thus still answered before the last worker leaves.
                return !general.empty() || (!slowQueue.empty() && slowBusy < slowLimit) ||
                       (stopping && general.empty() && slowQueue.empty());
            });
            Connection* c = nullptr;
            bool isSlow = false;
            // General requests go first; the slow queue is looked at when there are none.
            if (!general.empty()) {
                c = general.front();
                general.pop_front();
            } else if (!slowQueue.empty() && slowBusy < slowLimit) {
                c = slowQueue.front();
                slowQueue.pop_front();
                isSlow = true;
                ++slowBusy;
            } else {
                return;  // stopping, nothing left
            }
            // Answering can take long and must not block the reactor; busy is still set, so the
            // others leave c alone meanwhile.
            lock.unlock();
            const bool keep = Answer(*c);
            lock.lock();
            if (isSlow) --slowBusy;
            c->busy = false;
            if (!keep || stopping) {
                Close(c);
            } else {
                const int64_t now = NowMs();
                c->idleSinceMs = now;
                c->idleOrder = ++idleSequence;
                // Bytes left over are the start of a next request, whose deadline counts from now
                // and not from their arrival, since the worker held the connection until this
                // moment.
                c->requestStartMs = c->in.empty() ? 0 : now;
                // Must come before Examine: that takes the socket out of epoll again if another
                // request is complete, and the reverse order would leave a busy connection
                // watched.
                Watch(c);
                Examine(c);  // bytes of a next request may have come with this one
            }
            // All are woken because a slow slot may have come free, and because at shutdown every
            // waiting worker has to check again whether it can end.
            work.notify_all();
        }
    }

    // Runs without the mutex: the connection is this worker's alone. Answers every complete
    // request in the buffer, in order; false when the connection must close.
    bool Answer(Connection& c) {
        for (;;) {
            const size_t skip = LeadingEmptyLines(c.in);
            if (skip) c.in.erase(0, skip);
            const RequestFrame f = FrameRequest(c.in, limits.maxHeaderBytes, limits.maxBodyBytes);
            // Partial and Refused both go back as "keep": WorkerLoop then calls Examine, which
            // waits for the rest or sends the refusal.
            if (f.state != RequestFrame::State::Complete) return true;
            bool stopNow;
            {
                std::lock_guard<std::mutex> guard(mutex);
                stopNow = stopping;
            }
            ++c.served;
            // served already includes this request, so with a limit of 1000 the thousandth answer
            // is the one that closes.
            const bool closeAfter = stopNow || c.served >= limits.maxRequestsPerConnection;
            // The deadline is fixed before serve runs, so the time spent on producing the answer
            // counts towards it too.
            BufferedStream stream(c, f.length, NowMs() + limits.writeTimeoutMs);
            bool closed = false;
            bool ok = false;
            try {
                // If serve throws, ok stays false and the connection is closed, since part of an
                // answer may already have gone out.
                ok = serve(stream, closeAfter, closed);
            } catch (const std::exception& e) {
                Platform::Log::Error(std::string("[devserver] request failed: ") + e.what());
            }
            // Removes the request as framed, whether or not serve read its whole body, so the next
            // one starts at its first byte.
            c.in.erase(0, f.length);
            c.continueSent = false;
            if (!ok || closed || closeAfter || stream.Failed()) return false;
        }
    }
};

ConnectionHub::ConnectionHub() : impl_(std::make_unique<Impl>()) {}

ConnectionHub::~ConnectionHub() { Stop(); }

bool ConnectionHub::Start(const ConnectionLimits& limits, Serve serve, IsSlow slow, std::string* error, void* tls) {
    // Ends an earlier run first, as its threads refer to the old Impl that the next line destroys.
    // The counters start at 0 again with the new one.
    Stop();
    impl_ = std::make_unique<Impl>();
    Impl& impl = *impl_;
    impl.tls = static_cast<SSL_CTX*>(tls);
    impl.limits = limits;
    // At least one worker, or complete requests would stay in the queue.
    impl.limits.workers = std::max(1, limits.workers);
    impl.serve = std::move(serve);
    impl.slow = std::move(slow);
    impl.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    impl.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl.epoll < 0 || impl.wake < 0) {
        if (error) *error = std::string("cannot wait on connections: ") + std::strerror(errno);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = impl.wake;
    ::epoll_ctl(impl.epoll, EPOLL_CTL_ADD, impl.wake, &ev);
    impl.reactor = std::thread([&impl] { impl.ReactorLoop(); });
    for (int i = 0; i < impl.limits.workers; ++i) impl.workers.emplace_back([&impl] { impl.WorkerLoop(); });
    return true;
}

// Owns fd from the call on: it is either entered in the table or closed here.
void ConnectionHub::Adopt(int fd) {
    Impl& impl = *impl_;
    // ReadFrom reads until EAGAIN; on a blocking socket it would hang there with the mutex held.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // Turns off Nagle's algorithm, so the last small piece of an answer does not wait for the
    // client's acknowledgement.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Peer(fd, &c->ip, &c->port);
    c->idleSinceMs = NowMs();

    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.stopping || impl.epoll < 0) {
        ::close(fd);
        return;
    }
    // Counts every socket taken on while running, including those refused below.
    ++impl.counters.accepted;
    auto refuse = [&] {
        ++impl.counters.refusedCrowded;
        if (!impl.tls) SendBestEffort(fd, RefusalText(503));  // over TLS there is no one to tell yet
        ::close(fd);
    };
    auto it = impl.perAddress.find(c->ip);
    if (it != impl.perAddress.end() && it->second >= impl.limits.maxPerAddress) {
        // A client at its own cap gives up its own oldest idle connection, not someone else's;
        // with 64 open and none idle, the new one is refused.
        Connection* idle = impl.OldestIdle(&c->ip);
        if (!idle) return refuse();
        ++impl.counters.closedIdle;
        impl.Close(idle);
    }
    if (static_cast<int>(impl.connections.size()) >= impl.limits.maxConnections) {
        Connection* idle = impl.OldestIdle(nullptr);
        if (!idle) return refuse();
        ++impl.counters.closedIdle;
        // The caps are checked before the TLS session is made, so a refused socket costs no
        // session.
        impl.Close(idle);
    }
    if (impl.tls) {
        c->ssl = SSL_new(impl.tls);
        if (!c->ssl) {
            ::close(fd);
            return;
        }
        SSL_set_fd(c->ssl, fd);
        // Marks the session as the server's side; the handshake itself runs on the reactor once
        // the client has sent something.
        SSL_set_accept_state(c->ssl);
    }
    // Taken before the move below, which leaves c empty.
    Connection* raw = c.get();
    raw->idleOrder = ++impl.idleSequence;
    ++impl.perAddress[raw->ip];
    impl.connections.emplace(fd, std::move(c));
    // Takes effect while the reactor is already waiting, so it need not be woken.
    impl.Watch(raw);
}

void ConnectionHub::Stop() {
    // May be called again: a second call finds no threads and both descriptors at -1. Start and
    // the destructor rely on that.
    if (!impl_) return;
    Impl& impl = *impl_;
    {
        // Set under the mutex, so a worker cannot test its condition, miss the change and then
        // sleep through the notification. Adopt checks the flag under the same mutex and enters no
        // socket after this.
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.stopping = true;
    }
    impl.work.notify_all();
    // Ends the reactor's wait at once rather than at its next time-out.
    if (impl.wake >= 0) {
        uint64_t one = 1;
        (void)!::write(impl.wake, &one, sizeof one);
    }
    if (impl.reactor.joinable()) impl.reactor.join();
    for (auto& t : impl.workers) t.join();
    impl.workers.clear();
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        std::vector<Connection*> left;
        for (auto& [fd, c] : impl.connections) left.push_back(c.get());
        for (Connection* c : left) impl.Close(c);
    }
    // Last, because Close still uses the epoll descriptor. The -1 makes a later Adopt close its
    // socket.
    if (impl.epoll >= 0) ::close(impl.epoll);
    if (impl.wake >= 0) ::close(impl.wake);
    impl.epoll = impl.wake = -1;
}

ConnectionHub::Counters ConnectionHub::Snapshot() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Counters c = impl_->counters;
    // Taken from the table at this moment; the stored counter for it is not kept up.
    c.open = static_cast<int>(impl_->connections.size());
    return c;
}

}  // namespace Devserver
