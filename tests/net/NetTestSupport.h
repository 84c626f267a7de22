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
#include "platform/Preferences.h"
#include "platform/Storage.h"

namespace NetTest {

// A fresh data directory, requester, cache manager and loader state per test.
class NetEnvironment {
public:
    NetEnvironment() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("tralvo-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Platform::Storage::SetDataDirectory(dir_.string());
        Platform::Preferences::Reset();
        WebRequester::Reset();
        DownloadManager::ResetInstance();
        Velto::Net::LoaderLink::Reset();
        Platform::Http::Settings http;
        http.caBundlePath = Fixture("ca.pem");
        Platform::Http::Client::Instance().SetSettings(http);
    }
    ~NetEnvironment() {
        DownloadManager::ResetInstance();
        WebRequester::Reset();
        Platform::Preferences::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }
    void UseEndpoint(const std::string& url) { WebRequester::SetSettings(WebRequesterSetting("Test", url, "app-key")); }

private:
    std::filesystem::path dir_;
};

}  // namespace NetTest
