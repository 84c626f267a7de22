#pragma once
// Loopback servers and a frame loop for the network tests.
//
// TestServer: cpp-httplib on 127.0.0.1 with an ephemeral port (plain or TLS), recording every
// request; tests install handlers per path. RawServer: a bare socket that records the request
// head as bytes (header order) and answers with a fixed reply, or drops the connection.
// FrameLoop: an engine with a manual clock; RunUntil steps frames while transfers finish.
#include "platform/http/HttpTestSupport.h"

#include <atomic>
#include <filesystem>
#include <string>

#include "net/DownloadManager.h"
#include "net/LoaderLink.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Process.h"
#include "platform/Storage.h"

namespace NetTest {

// A fresh data directory, requester, cache manager and loader state per test.
// The process state of each test begins and ends with it (Platform::Process).
class NetEnvironment {
public:
    NetEnvironment() : dir_(FreshDirectory()), process_({dir_.string(), {}}) {
        Platform::Http::Settings http;
        http.caBundlePath = Fixture("ca.pem");
        Platform::Http::Client::Instance().SetSettings(http);
    }
    ~NetEnvironment() {
        Platform::Process::TearDownAll();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }
    void UseEndpoint(const std::string& url) { WebRequester::SetSettings(WebRequesterSetting("Test", url, "app-key")); }

private:
    static std::filesystem::path FreshDirectory() {
        static std::atomic<int> counter{0};
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tralvo-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }
    std::filesystem::path dir_;
    Platform::Process process_;
};

}  // namespace NetTest
