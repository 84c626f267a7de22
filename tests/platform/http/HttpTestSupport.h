#pragma once
// Loopback servers and a frame loop for the network tests.
//
// TestServer: cpp-httplib on 127.0.0.1 with an ephemeral port (plain or TLS), recording every
// request; tests install handlers per path. RawServer: a bare socket that records the request
// head as bytes (header order) and answers with a fixed reply, or drops the connection.
// FrameLoop: an engine with a manual clock; RunUntil steps frames while transfers finish.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"

namespace NetTest {

inline std::string Fixture(const std::string& name) { return std::string(TRALVO_FIXTURES_DIR) + "/net/" + name; }

struct Recorded {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent
    httplib::Headers headers;
    std::string body;
    httplib::MultipartFormDataMap files;
    int remotePort = 0;

    // cpp-httplib drops headers with an empty value, so an empty one reads as absent here;
    // tests that need the wire form use RawServer.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
};

class TestServer {
public:
    enum class Kind { Plain, Tls, TlsUntrusted, TlsWrongHost };

    explicit TestServer(Kind kind = Kind::Plain) {
        switch (kind) {
        case Kind::Plain: server_ = std::make_unique<httplib::Server>(); break;
        case Kind::Tls:
            server_ = std::make_unique<httplib::SSLServer>(Fixture("server.pem").c_str(), Fixture("server.key").c_str());
            break;
        case Kind::TlsUntrusted:
            server_ =
                std::make_unique<httplib::SSLServer>(Fixture("untrusted.pem").c_str(), Fixture("untrusted.key").c_str());
            break;
        case Kind::TlsWrongHost:
            server_ =
                std::make_unique<httplib::SSLServer>(Fixture("wronghost.pem").c_str(), Fixture("wronghost.key").c_str());
            break;
        }
        scheme_ = kind == Kind::Plain ? "http" : "https";
        // cpp-httplib leaves Nagle on, which stalls every reused connection by ~40 ms.
        server_->set_tcp_nodelay(true);
        // Connections stay open for the whole test (cpp-httplib closes one after 5 requests).
        server_->set_keep_alive_max_count(100000);
        // Recorded after the handler (the body has been read) and before the answer is sent,
        // so a test that has its completion also has the record.
        server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            Recorded r;
            r.method = req.method;
            r.path = req.path;
            r.target = req.target;
            r.headers = req.headers;
            r.body = req.body;
            r.files = req.files;
            r.remotePort = req.remote_port;
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(r));
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    ~TestServer() {
        // Our client keeps connections open; cpp-httplib's stop would wait for them to idle out.
        Platform::Http::Client::Instance().CloseConnections();
        server_->stop();
        thread_.join();
    }

    httplib::Server& Http() { return *server_; }
    int Port() const { return port_; }
    std::string Url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

    // Answers every method on the path with this status and body.
    void Answer(const std::string& path, int status, const std::string& body,
                const std::string& contentType = "application/json") {
        auto h = [status, body, contentType](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, contentType.c_str());
        };
        server_->Get(path, h);
        server_->Post(path, h);
        server_->Delete(path, h);
    }

    std::vector<Recorded> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t Count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& r : requests_)
            if (r.path == path) ++n;
        return n;
    }
    std::vector<std::string> Paths() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& r : requests_) out.push_back(r.path);
        return out;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
};

// A socket server that reads request heads as raw bytes and answers each connection with
// `reply` (empty: closes the connection without answering).
class RawServer {
public:
    explicit RawServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    // The header lines (after the request line) of the i-th request, in wire order.
    std::vector<std::string> HeaderLines(size_t i) const {
        std::vector<std::string> lines;
        auto heads = Heads();
        if (i >= heads.size()) return lines;
        const std::string& h = heads[i];
        size_t pos = h.find("\r\n");
        while (pos != std::string::npos) {
            size_t next = h.find("\r\n", pos + 2);
            if (next == std::string::npos || next == pos + 2) break;
            lines.push_back(h.substr(pos + 2, next - pos - 2));
            pos = next;
        }
        return lines;
    }

private:
    void Serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(head);
            }
            if (!reply_.empty()) ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_RDWR);
            ::close(c);
        }
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// An engine and a manual clock; RunUntil delivers completions through the real frame loop.
class FrameLoop {
public:
    FrameLoop() : engine_(clock_) {}
    Platform::Engine& Engine() { return engine_; }
    bool InFrame() const { return inFrame_; }
    uint64_t Frames() const { return engine_.FrameCount(); }

    // Steps frames until the condition holds; false after ten seconds of real time.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::Http::Client::Instance().WaitForCompletion(std::chrono::milliseconds(20));
            Step();
        }
        return true;
    }
    void Step() {
        clock_.Advance(1.0 / 60.0);
        inFrame_ = true;
        engine_.RunFrame();
        inFrame_ = false;
    }

private:
    Platform::ManualClock clock_;
    Platform::Engine engine_;
    bool inFrame_ = false;
};

// A fresh data directory and HTTP settings (the test CA) per test.
class HttpEnvironment {
public:
    HttpEnvironment() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("tralvo-http-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Platform::Storage::SetDataDirectory(dir_.string());
        Platform::Preferences::Reset();
        Platform::Http::Settings http;
        http.caBundlePath = Fixture("ca.pem");
        Platform::Http::Client::Instance().SetSettings(http);
    }
    ~HttpEnvironment() {
        Platform::Preferences::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace NetTest
