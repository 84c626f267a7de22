// Connections under hostile clients: slow and idle connections, a total deadline per request,
// caps per address, workers kept free of logins, pipelined requests and request framing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ConnectionHub.h"
#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

using Devserver::FrameRequest;
using Devserver::RequestFrame;
using State = RequestFrame::State;
using MsClock = std::chrono::steady_clock;

// Calls the framing function directly, without a socket. The limits in the loop are 512 bytes of
// headers and 1000 bytes of body, and the cases are built around those numbers.
TEST(RequestFraming, FramesLengthsAndChunksAndRefusesAmbiguousBodies) {
    // One field serves two outcomes: "length" is a byte count for Complete and an HTTP status for
    // Refused. For Partial it is not looked at.
    struct Case {
        const char* label;
        std::string bytes;
        State state;
        size_t length;  // Complete: bytes of the request; Refused: the status
    };
    const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string withLength = "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    // A chunk of three bytes, then the chunk of size zero and the blank line that end the body.
    const std::string chunked = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    // Chunk sizes are hexadecimal: 3e9 is 1001, one over the limit of 1000. Both this case and the
    // Content-Length of 1001 come without body bytes, so the refusal must follow from the
    // announced size. The cases with "GET" appended check that the length stops at the end of the
    // first request, since the rest belongs to the next one.
    const Case cases[] = {
        {"request line only", "GET /a HTTP/1.1\r\nHo", State::Partial, 0},
        {"GET without body", get, State::Complete, get.size()},
        {"GET and the start of the next", get + "GET /b", State::Complete, get.size()},
        {"body by length, complete", withLength + "GET", State::Complete, withLength.size()},
        {"body by length, short", "POST /a HTTP/1.1\r\ncontent-length:  3 \r\n\r\nab", State::Partial, 0},
        {"chunked, complete", chunked + "GET", State::Complete, chunked.size()},
        {"chunked, last chunk missing", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", State::Partial, 0},
        {"length and chunked together", "POST /a HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", State::Refused, 400},
        {"two different lengths", "POST /a HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", State::Refused, 400},
        {"length with a sign", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", State::Refused, 400},
        {"unknown transfer coding", "POST /a HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", State::Refused, 400},
        {"bad chunk size", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", State::Refused, 400},
        {"body over the limit", "POST /a HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", State::Refused, 413},
        {"length beyond any number", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", State::Refused, 413},
        {"chunks over the limit", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n", State::Refused, 413},
        {"headers over the limit, unfinished", "GET /a HTTP/1.1\r\nX: " + std::string(600, 'a'), State::Refused, 431},
        {"header line without a colon", "GET /a HTTP/1.1\r\nnonsense\r\n\r\n", State::Refused, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RequestFrame f = FrameRequest(c.bytes, 512, 1000);
        // The states are cast to int so that a failure prints a number; an enum class has no
        // stream output of its own.
        EXPECT_EQ(static_cast<int>(f.state), static_cast<int>(c.state));
        if (c.state == State::Complete) {
            EXPECT_EQ(f.length, c.length);
        }
        if (c.state == State::Refused) {
            EXPECT_EQ(f.status, static_cast<int>(c.length));
        }
    }
    // The five announced body bytes are absent. Target and expectation must be known from the
    // headers alone, because the client may hold back its body until it is asked for.
    const RequestFrame expect =
        FrameRequest("POST /login HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", 512, 1000);
    EXPECT_TRUE(expect.headersDone);
    EXPECT_TRUE(expect.expectContinue);
    EXPECT_EQ(expect.target, "/login");
}

// A raw TCP connection from a chosen loopback address.
class RawConnection {
public:
    RawConnection(int port, const std::string& from) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the local port is 0 and the kernel picks a free one.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns its socket, and a copy would close the same descriptor twice. The tests
    // therefore keep these in vectors of unique_ptr.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it SIGPIPE
    // would end the whole test process. True means that the kernel took every byte in one call,
    // not that the server has read them.
    bool Send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // Reads until the peer closes, `until` appears, or the time is up.
    std::string Read(int timeoutMs, std::string_view until = {}) {
        // The end is fixed once and the remaining time is worked out again on each pass, so an
        // answer that trickles in cannot stretch the call.
        const auto end = MsClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Looks through everything received since the connection was opened, so text from an
            // earlier call can end this one without a read. The return value is likewise the whole
            // history and not just the new bytes.
            if (!until.empty() && received_.find(until) != std::string::npos) break;
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - MsClock::now()).count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // A time-out or a poll error ends the read without marking the connection as closed.
            if (::poll(&p, 1, left) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed by the peer.
            if (n <= 0) {
                closed_ = true;
                break;
            }
            received_.append(buffer, static_cast<size_t>(n));
        }
        return received_;
    }
    bool ClosedByPeer() const { return closed_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    // Set only inside Read, so ClosedByPeer() says nothing about a close until a Read has come
    // across it.
    bool closed_ = false;
    std::string received_;
};

size_t Count(const std::string& text, std::string_view what) {
    size_t n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Connections : public ServerFixture {
protected:
    // The numbers in the tests below follow from these: 32 connections fill an address, and 8
    // workers are far fewer than the connections opened. A test that needs another value stops the
    // server, changes options_ and starts it again.
    void Customize(Devserver::DevServerOptions& o) override {
        o.workerThreads = 8;
        o.reservedWorkers = 2;
        o.requestDeadlineMs = 10000;
        o.keepAliveIdleMs = 5000;
        o.maxConnectionsPerAddress = 32;
    }
    static std::string Address(int i) { return "127.0.1." + std::to_string(1 + i); }
};

TEST_F(Connections, SlowAndIdleConnectionsLeaveTheServerToOthers) {
    // 100 connections trickling a request line and 100 idle ones (silent, or kept alive after an
    // answer), spread over 20 addresses: far more than the 8 workers.
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    // Each of the 20 addresses gets 5 slow and 5 idle connections. That is 10 against a cap of 32,
    // so the cap per address is not what this test meets.
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_.Port(), Address(i % 20)));
        ASSERT_TRUE(slow.back()->Connected());
        slow.back()->Send("GET /versionInfo HTTP/1.1\r\nHo");
        idle.push_back(std::make_unique<RawConnection>(server_.Port(), Address(i % 20)));
        ASSERT_TRUE(idle.back()->Connected());
        // Even ones finish a request first and then stay open; odd ones never send a byte.
        if (i % 2 == 0) {
            idle.back()->Send("GET /versionInfo HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_NE(idle.back()->Read(2000, "\r\n\r\n").find("200 OK"), std::string::npos);
        }
    }
    std::atomic<bool> done{false};
    // Adds a byte to each unfinished header about every 100 ms, so the slow connections keep
    // showing activity while the requests below are made.
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) c->Send("s");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Ordinary requests from another address are answered meanwhile; each within the client's
    // read time-out of 2 s (the answer is a matter of milliseconds; the load benchmark measures it).
    for (int i = 0; i < 10; ++i) {
        // A new client each time, so every request also needs a new connection to be accepted.
        httplib::Client c("127.0.0.1", server_.Port());
        c.set_interface("127.0.0.2");
        c.set_read_timeout(2);
        auto r = c.Get("/versionInfo");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
    }
    // The flag must be set before the join, or the thread would never leave its loop. The join
    // comes before the end of the test because the thread uses the vector of slow connections by
    // reference.
    done = true;
    trickle.join();
}

TEST_F(Connections, ARequestTricklingPastItsDeadlineIsAnsweredAndClosed) {
    // The options are changed while the server is stopped, so that the restart picks up the short
    // deadline.
    server_.Stop();
    options_.requestDeadlineMs = 800;
    StartServer();
    RawConnection c(server_.Port(), "127.0.0.3");
    ASSERT_TRUE(c.Connected());
    // This makes 111 bytes, about 5.5 s at 50 ms each. The 800 ms are over after some 16 bytes,
    // still within the request line.
    const std::string request = "GET /versionInfo HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(60, 'p') + "\r\n\r\n";
    const auto start = MsClock::now();
    std::string answer;
    // One byte every 50 ms: each read comes quickly, the whole request would take 5 s.
    for (char ch : request) {
        // Sending fails once the server has closed, which is an expected way out of the loop.
        if (!c.Send(std::string(1, ch))) break;
        // The read also sets the pace: while nothing arrives it waits its full 50 ms before the
        // next byte.
        answer = c.Read(50);
        if (c.ClosedByPeer()) break;
    }
    // Picks up an answer still under way. Read returns all bytes so far, so nothing seen in the
    // loop is lost.
    answer = c.Read(3000);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(MsClock::now() - start).count();
    EXPECT_NE(answer.find("408"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
    // Less than the time needed to send the whole request, so a server that waited for its end
    // would fail here.
    EXPECT_LT(elapsed, 4000);
}

TEST_F(Connections, ConnectionsArePerAddressCappedAndIdleOnesMakeRoom) {
    // 32 connections from one address, each in the middle of a request: the next one is refused.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_.Port(), "127.0.0.4"));
        // The blank line that ends the headers is left out, so these count as requests in progress
        // and not as idle connections.
        held.back()->Send("GET /versionInfo HTTP/1.1\r\n");
    }
    // Gives the server time to take in the 32 connections and their bytes before the next one
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection refused(server_.Port(), "127.0.0.4");
    refused.Send("GET /versionInfo HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = refused.Read(2000);
    EXPECT_NE(answer.find("503"), std::string::npos) << answer;
    // Another address is not affected.
    httplib::Client other("127.0.0.1", server_.Port());
    // Binds the client to a different source address, while the first one is still full.
    other.set_interface("127.0.0.5");
    other.set_read_timeout(2);
    auto r = other.Get("/versionInfo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // Idle connections of a full address give way to a new one, the oldest first.
    held.clear();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 32; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server_.Port(), "127.0.0.6"));
        // The pause keeps the connections apart in age, so that the front of the vector is clearly
        // the oldest.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The 33rd connection from this address. Unlike the one above it must be served, because the
    // other 32 have not begun a request.
    RawConnection fresh(server_.Port(), "127.0.0.6");
    fresh.Send("GET /versionInfo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(fresh.Read(2000, "\r\n\r\n").find("200 OK"), std::string::npos);
    // The read is needed for its side effect: it notices the close that the next line asks about.
    idle.front()->Read(1000);
    EXPECT_TRUE(idle.front()->ClosedByPeer());
}

TEST_F(Connections, PipelinedRequestsAreAllAnsweredInOrder) {
    RawConnection c(server_.Port(), "127.0.0.7");
    // Lacks the other login fields, so this request is answered with 400. That gives the third
    // answer a status of its own.
    const std::string body = R"({"zipCode": "1011AB"})";
    // All four requests go out in one call, without waiting for answers. The last asks for a
    // close, so the read below ends there and not at its time-out.
    c.Send("GET /versionInfo HTTP/1.1\r\nHost: x\r\n\r\n"
           "GET /no/such/path HTTP/1.1\r\nHost: x\r\n\r\n"
           "POST /loginResident HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body +
           "GET /versionInfo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answers = c.Read(3000);
    EXPECT_TRUE(c.ClosedByPeer());
    ASSERT_EQ(Count(answers, "HTTP/1.1 "), 4u) << answers;
    const size_t first = answers.find("HTTP/1.1 200");
    const size_t second = answers.find("HTTP/1.1 404");
    const size_t third = answers.find("HTTP/1.1 400");
    // The first and last answers are both 200, so the search starts just past the first.
    const size_t fourth = answers.find("HTTP/1.1 200", first + 1);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, fourth);
    // Needed as well as the comparison above: npos is the largest size_t, so a missing fourth
    // answer would still count as later than the third.
    EXPECT_NE(fourth, std::string::npos);
}

TEST_F(Connections, ChunkedAndOversizedBodiesAreReadOrRefusedWhole) {
    const std::string body = ResidentBody("1011AB", "12", "", "2468");
    RawConnection chunked(server_.Port(), "127.0.0.9");
    std::string request = "POST /loginResident HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n";
    // Two chunks, so the server has to join them before the JSON is complete.
    const size_t half = body.size() / 2;
    for (const std::string& part : {body.substr(0, half), body.substr(half)}) {
        char size[16];
        // The size line of a chunk is in hexadecimal without a prefix.
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        request += size + part + "\r\n";
    }
    // The chunk of size zero ends the body; without it the request would stay unfinished.
    request += "0\r\n\r\n";
    chunked.Send(request);
    EXPECT_NE(chunked.Read(3000, "\"user\"").find("HTTP/1.1 200 OK"), std::string::npos);

    // Announced beyond the largest upload: refused at once, and the client reads the refusal.
    RawConnection big(server_.Port(), "127.0.0.9");
    // Only 64 KiB of the announced body follow, so the refusal cannot depend on the body being
    // complete.
    big.Send("POST /loginResident HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(options_.maxScreenshotBytes + 1024 * 1024) + "\r\n\r\n" + std::string(64 * 1024, 'x'));
    const std::string refused = big.Read(3000);
    // rfind with position 0 tests whether the text starts with this status line.
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused.substr(0, 200);
    EXPECT_NE(refused.find("Het verzoek is te groot."), std::string::npos);

    // Large bodies are for uploads only: elsewhere a body beyond the JSON limit is refused as
    // soon as it is announced, before the client sends it.
    RawConnection announced(server_.Port(), "127.0.0.9");
    announced.Send("POST /configuration/loc-12-bathroom HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                   std::to_string(options_.maxJsonBodyBytes + 1024 * 1024) + "\r\n\r\n");
    EXPECT_EQ(announced.Read(2000, "\r\n\r\n").rfind("HTTP/1.1 413", 0), 0u);
    RawConnection upload(server_.Port(), "127.0.0.9");
    // The same size as the request refused above; only the path differs, so the path decides which
    // limit applies.
    upload.Send("POST /locations/loc-12-bathroom/send3DImages/front HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                std::to_string(options_.maxJsonBodyBytes + 1024 * 1024) + "\r\n\r\n");
    // No bytes are expected: the server is still waiting for the body. Half a second is far below
    // the request deadline of 10 s, so no 408 is due yet.
    EXPECT_EQ(upload.Read(500), "") << "an upload of that size is waited for";
}

TEST_F(Connections, ABodyAnnouncedWithExpectContinueIsAskedForAndRead) {
    RawConnection c(server_.Port(), "127.0.0.8");
    const std::string body = ResidentBody("1011AB", "12", "", "2468");
    // Sends the headers only. The body follows after the interim answer has been read, as a client
    // using Expect does.
    c.Send("POST /loginResident HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    const std::string interim = c.Read(2000, "\r\n\r\n");
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << interim;
    c.Send(body);
    const std::string all = c.Read(3000, "\"user\"");
    // Read returns the interim answer again together with the final one, so a count of one means
    // that it was not sent twice.
    EXPECT_EQ(Count(all, "HTTP/1.1 100"), 1u) << all;
    EXPECT_NE(all.find("HTTP/1.1 200 OK"), std::string::npos) << all;
}

TEST_F(Connections, IdleConnectionsCloseQuicklyWhenTheServerIsCrowded) {
    server_.Stop();
    options_.maxConnections = 20;
    StartServer();
    // 12 of 20 connections open: crowded, so idle ones are given a fraction of a second.
    std::vector<std::unique_ptr<RawConnection>> idle;
    // Each connection has its own address, so the total of 20 is the limit in play and not the cap
    // per address.
    for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<RawConnection>(server_.Port(), Address(i)));
    // Nothing was sent, so each read just waits for the close and records it.
    for (auto& c : idle) c->Read(1500);
    int closed = 0;
    for (auto& c : idle) closed += c->ClosedByPeer() ? 1 : 0;
    EXPECT_EQ(closed, 12);
}

// Uses no fixture: it needs a certificate and its own options, and starts and stops the server
// itself.
TEST(ConnectionsOverTls, SilentAndSlowHandshakesDoNotHoldTheServer) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tralvo-devserver-tls-slow-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // The certificate names the IP address as subject alternative name, because the client below
    // connects by address and verifies it. This needs the openssl command on the machine.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto options = TestOptions();
    options.dbPath = TemplateDatabase();
    // The server works on a copy, so the template stays unchanged for other tests.
    std::filesystem::copy_file(options.dbPath, dir / "tls.sqlite");
    options.dbPath = (dir / "tls.sqlite").string();
    options.tlsCert = cert;
    options.tlsKey = key;
    options.workerThreads = 4;
    options.requestDeadlineMs = 800;
    Devserver::DevServer server;
    std::string error;
    ASSERT_TRUE(server.Start(options, &error)) << error;
    {
        // 60 connections that never finish (or never start) their handshake.
        std::vector<std::unique_ptr<RawConnection>> hostile;
        // 60 connections against 4 workers, three from each of 20 addresses. Those with an odd
        // number send three bytes, the others none.
        for (int i = 0; i < 60; ++i) {
            hostile.push_back(std::make_unique<RawConnection>(server.Port(), "127.0.1." + std::to_string(1 + i % 20)));
            if (i % 2) hostile.back()->Send(std::string("\x16\x03\x01", 3));  // the start of a ClientHello
        }
        httplib::SSLClient client("127.0.0.1", server.Port());
        // A self-signed certificate is its own issuer, so the same file serves as the list of
        // trusted authorities.
        client.set_ca_cert_path(cert.c_str());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(2);
        auto r = client.Get("/versionInfo");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        // The half-begun handshakes are closed at the deadline.
        hostile[1]->Read(3000);
        // Number 1 is odd, so this is a connection that had begun its handshake.
        EXPECT_TRUE(hostile[1]->ClosedByPeer());
    }
    // The block above has ended, so the client and the raw connections are closed before the
    // server stops. The directory goes last, as the server's database is in it.
    server.Stop();
    std::filesystem::remove_all(dir);
}

class LoginWorkers : public ServerFixture {
protected:
    void Customize(Devserver::DevServerOptions& o) override {
        o.workerThreads = 4;
        o.reservedWorkers = 1;
        o.maxConcurrentLogins = 1;
        // Holds a login at its secret check until Release() or for at most 5 s, so a failing test
        // cannot hang. The count is raised first, which tells the test that a login has arrived.
        // The mutex is free during the wait, so others can get in.
        o.onSecretCheck = [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            ++checking_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
        };
    }
    // The flag stays set, so logins that reach the check later pass straight through.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Guards checking_ and released_, which server threads and the test thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    int checking_ = 0;
    bool released_ = false;
};

TEST_F(LoginWorkers, LoginsWaitingForTheirHashLeaveAWorkerForOtherRequests) {
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 8; ++i) {
        // The async policy gives each login its own thread. With the default policy a call may be
        // put off until get(), and then no login would be waiting.
        logins.push_back(std::async(std::launch::async, [this, i] {
            const auto& d = options_.seed.dwellings[i % 3];
            return LoginResident(d.zipCode, d.houseNumber, d.houseNumberAddition, d.pin,
                                 "127.0.2." + std::to_string(i + 1)).status;
        }));
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits until a login is held in the check, so the request below meets a server that is
        // really busy with logins.
        changed_.wait_for(lock, std::chrono::seconds(3), [this] { return checking_ >= 1; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other logins queue up
    httplib::Client c("127.0.0.1", server_.Port());
    c.set_read_timeout(2);
    auto r = c.Get("/versionInfo");
    // Only stored here and checked after Release(), so the held logins are let go whatever the
    // outcome.
    const bool answered = r && r->status == 200;
    Release();
    EXPECT_TRUE(answered) << (r ? std::to_string(r->status) : httplib::to_string(r.error()));
    // Each must succeed: logins that had to queue are delayed, not refused.
    for (auto& f : logins) EXPECT_EQ(f.get(), 200);
}

}  // namespace
}  // namespace DevserverTest
