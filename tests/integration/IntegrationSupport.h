#pragma once
// The app's session against the demo backend over loopback HTTP.
//
// SessionFixture: a fresh seeded demo backend on an ephemeral 127.0.0.1 port, its own data
// directory, an engine on a manual clock with the start scene's session objects (Versioning,
// Messenger, CentralManager) and the web requester pointed at the backend. RunUntil steps
// frames of 0.02 s of app time, waiting briefly for transfers between frames, up to a
// wall-clock bound. Restart() builds a new app on the same data directory (a second start).
//
// FaultProxy: a loopback server in front of the backend that passes requests on, except for
// the paths given a fault (a status 500, a body of its own, or a closed connection).
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "../devserver/DevServerSeed.h"
#include "catalogue/ProductCatalogue.h"
#include "session/CentralManager.h"
#include "core/Versioning.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Process.h"
#include "platform/Storage.h"
#include "platform/http/HttpClient.h"
#include "ui/Messenger.h"

namespace IntegrationTest {

namespace fs = std::filesystem;

// The backend's test options and its once-per-build seeded database.
inline Devserver::DevServerOptions ServerOptions() { return DevserverTest::TestOptions(); }
inline std::string SeededDatabase() { return DevserverTest::TemplateDatabase(); }

class FaultProxy {
public:
    enum class Fault { Status500, Body, Drop };
    struct Rule {
        Rule(Fault f, std::string b = {}, std::string type = "application/json")
            : fault(f), body(std::move(b)), contentType(std::move(type)) {}
        Fault fault;
        std::string body;
        std::string contentType;
    };

    FaultProxy(int backendPort, std::map<std::string, Rule> rules) : backendPort_(backendPort), rules_(std::move(rules)) {
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FaultProxy() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    // Answers to paths starting with the prefix wait this long first (a slow backend).
    void SetDelay(std::string prefix, std::chrono::milliseconds delay) {
        std::lock_guard<std::mutex> lock(mutex_);
        delayPrefix_ = std::move(prefix);
        delay_ = delay;
    }
    int Faults() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return faults_;
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!delayPrefix_.empty() && req.path.starts_with(delayPrefix_)) delay = delay_;
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        auto rule = rules_.find(req.path);
        if (rule != rules_.end()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++faults_;
            }
            switch (rule->second.fault) {
            case Fault::Status500:
                res.status = 500;
                res.set_content(R"({"error":{"message":"Interne fout"}})", "application/json");
                return;
            case Fault::Body: res.set_content(rule->second.body, rule->second.contentType); return;
            case Fault::Drop:
                // Closes the connection without an answer.
                res.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
        }
        httplib::Client client("127.0.0.1", backendPort_);
        httplib::Headers headers;
        if (req.has_header("authorization")) headers.emplace("authorization", req.get_header_value("authorization"));
        std::string target = req.path;
        if (!req.params.empty()) target += "?" + httplib::detail::params_to_query_str(req.params);
        httplib::Result r = req.method == "POST"
                                ? client.Post(target, headers, req.body, req.get_header_value("Content-Type"))
                                : client.Get(target, headers);
        if (!r) {
            res.status = 502;
            return;
        }
        res.status = r->status;
        res.set_content(r->body, r->get_header_value("Content-Type"));
    }

    int backendPort_;
    std::map<std::string, Rule> rules_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    int faults_ = 0;
    std::string delayPrefix_;
    std::chrono::milliseconds delay_{0};
};

// The variation chosen in `groupId` for the first product of the selected design whose id starts
// with `productPrefix`, in a stored configuration; empty without one.
inline std::string ChosenVariation(const boost::json::object& configuration, std::string_view productPrefix,
                                   std::string_view groupId) {
    const std::string selected(configuration.at("selectedDesignId").as_string());
    for (const auto& d : configuration.at("designs").as_array()) {
        if (d.as_object().at("id").as_string() != selected) continue;
        for (const auto& p : d.as_object().at("productList").as_array()) {
            const auto& chosen = p.as_object().at("selected").as_object();
            if (!std::string_view(chosen.at("id").as_string()).starts_with(productPrefix)) continue;
            for (const auto& v : chosen.at("variations").as_array())
                if (v.as_object().at("variationGroupId").as_string() == groupId)
                    return std::string(v.as_object().at("variationID").as_string());
        }
    }
    return {};
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tralvo-integration-" + std::to_string(getpid()) + "-" +
                                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "data");
        const std::string seeded = SeededDatabase();
        ASSERT_FALSE(seeded.empty());
        dbPath_ = (dir_ / "devserver.sqlite").string();
        fs::copy_file(seeded, dbPath_);
        options_ = ServerOptions();
        options_.dbPath = dbPath_;
        Customize(options_);
        std::string error;
        ASSERT_TRUE(server_.Start(options_, &error)) << error;
        endpointPort_ = server_.Port();
        BuildApp();
    }
    void TearDown() override {
        TearDownApp();
        proxy_.reset();
        server_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    virtual void Customize(Devserver::DevServerOptions&) {}

    void BuildApp() {
        process_.emplace(Platform::Process::Options{(dir_ / "data").string(), {}});
        WebRequester::SetSettings(WebRequesterSetting("Lokaal", "http://127.0.0.1:" + std::to_string(endpointPort_), "0"));
        clock_ = std::make_unique<Platform::ManualClock>();
        engine_ = std::make_unique<Platform::Engine>(*clock_);
        Platform::Http::Client::Instance().AttachTo(*engine_);
        versioning_ = &engine_->CreateObject("Versioning").AddComponent<Versioning>();
        versioning_->version = appVersion_;
        messenger_ = &engine_->CreateObject("Messenger").AddComponent<Messenger>();
        manager_ = &engine_->CreateObject("CentralManager").AddComponent<Velto::CentralManager>();
        engine_->RunFrame();
    }
    void TearDownApp() {
        // The app goes first; answers still in flight then find their receivers gone.
        engine_.reset();
        process_.reset();
        auto& client = Platform::Http::Client::Instance();
        for (int i = 0; i < 500 && client.Pending() > 0; ++i) {
            client.WaitForCompletion(std::chrono::milliseconds(10));
            client.DeliverCompletions();
        }
    }
    // A second start of the app with the same data directory.
    void Restart() {
        TearDownApp();
        BuildApp();
    }
    // Sends the app's requests through a proxy with these faults from now on.
    void UseProxy(std::map<std::string, FaultProxy::Rule> rules = {}) {
        proxy_ = std::make_unique<FaultProxy>(server_.Port(), std::move(rules));
        endpointPort_ = proxy_->Port();
        WebRequester::SetEndpoint("http://127.0.0.1:" + std::to_string(endpointPort_));
    }

    void Frame(double seconds = 0.02) {
        clock_->Advance(seconds);
        engine_->RunFrame();
    }
    // Frames until the condition holds; false when the wall-clock bound passes first.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Platform::Http::Client::Instance().WaitForCompletion(std::chrono::milliseconds(2));
            Frame();
        }
        return true;
    }
    // App time passes in frames of `step` seconds (transfers still delivered every frame).
    void RunAppTime(double seconds, double step = 0.25) {
        const double end = engine_->Time() + seconds;
        while (engine_->Time() < end) Frame(step);
    }

    bool LogInResident(const std::string& zip = "1011ab", const std::string& number = "12",
                       const std::string& addition = "", const std::string& pin = "2468") {
        bool answered = false, ok = false;
        manager_->LogIn(number, addition, zip, pin, [&](bool success, auto, const std::string&) {
            answered = true;
            ok = success;
        });
        EXPECT_TRUE(RunUntil([&] { return answered; }));
        return ok;
    }
    bool WaitForReady() {
        return RunUntil([] { return Velto::ProductCatalogue::Instance().IsReady(); });
    }

    // The backend's published product ids, in index order.
    // The token of the first demo dwelling, straight from the backend.
    std::string ResidentToken() const {
        httplib::Client client("127.0.0.1", server_.Port());
        const auto& d = options_.seed.dwellings.at(0);
        const std::string body = boost::json::serialize(boost::json::object{
            {"zipCode", d.zipCode}, {"houseNumber", d.houseNumber}, {"houseNumberAddition", d.houseNumberAddition},
            {"password", d.pin}});
        auto r = client.Post("/loginResident", body, "application/json");
        if (!r || r->status != 200) return {};
        const boost::json::value v = boost::json::parse(r->body);
        return std::string(v.at("id").as_string());
    }
    // A sub-area's newest stored configuration as the backend gives it to the token's user.
    std::optional<boost::json::object> StoredConfiguration(const std::string& subAreaId, const std::string& token) const {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get("/configuration/" + subAreaId, {{"authorization", token}});
        if (!r || r->status != 200) return std::nullopt;
        return boost::json::parse(r->body).as_object();
    }
    std::vector<std::string> PublishedIdsForResident() { return PublishedIds(ResidentToken()); }
    std::vector<std::string> PublishedIds() {
        return PublishedIds(manager_->CurrentUser() ? manager_->CurrentUser()->Token : std::string());
    }
    std::vector<std::string> PublishedIds(const std::string& token) {
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get("/publishedProducts", {{"authorization", token}});
        std::vector<std::string> ids;
        if (!r || r->status != 200) return ids;
        const boost::json::value index = boost::json::parse(r->body);
        for (const auto& e : index.at("result").as_array()) ids.emplace_back(e.at("id").as_string());
        return ids;
    }
    std::vector<std::string> CatalogueIds() const {
        std::vector<std::string> ids;
        for (const auto& p : Velto::ProductCatalogue::Instance().Catalogue()) ids.push_back(p->ID);
        return ids;
    }
    // Model, texture and picture requests the backend received since it started.
    uint64_t FileRequests(const std::vector<std::string>& ids) const {
        uint64_t n = server_.RequestCount("/variation/");
        for (const std::string& id : ids)
            for (const char* file : {"/picture", "/model", "/texture", "/specularTexture", "/glossTexture"})
                n += server_.RequestCount("/product/" + id + file);
        return n;
    }
    std::vector<std::string> MessageHeaders() const {
        std::vector<std::string> out;
        for (const auto& m : messenger_->MessageQueue()) out.push_back(m.Header + " | " + m.Message);
        return out;
    }

    fs::path dir_;
    std::string dbPath_;
    Devserver::DevServerOptions options_;
    Devserver::DevServer server_;
    std::unique_ptr<FaultProxy> proxy_;
    int endpointPort_ = 0;
    std::string appVersion_ = "1.0.0";
    // The app's process state: its data directory, requester, cache and catalogue.
    std::optional<Platform::Process> process_;
    std::unique_ptr<Platform::ManualClock> clock_;
    std::unique_ptr<Platform::Engine> engine_;
    Versioning* versioning_ = nullptr;
    Messenger* messenger_ = nullptr;
    Velto::CentralManager* manager_ = nullptr;
};

}  // namespace IntegrationTest
