#pragma once
// A scene for the shell's tests: engine on a manual clock, a phone-sized screen (1080 x 1920,
// one canvas unit per pixel), the packaged assets, a data directory of its own, the messenger
// with its windows, a central manager, and a backend answered from memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/Storage.h"
#include "platform/http/MemoryTransport.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "session/CentralManager.h"
#include "shell/ShellTemplates.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace ShellTest {

using Platform::Http::Method;

// The login answer of the demo backend's form.
inline std::string LoginAnswer(bool termsAccepted, const std::string& token = "tok-1") {
    return R"({"userId":"u1","id":")" + token + R"(","created":"12/24/2026 10:00:00","ttl":"3600","user":{"termsAccepted":)" +
           (termsAccepted ? "true" : "false") + "}}";
}

inline std::string ReadFixture(const std::string& relative) {
    std::ifstream in(std::string(TRALVO_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Scene {
public:
    // `keepData`: a second start on the data directory the test's first scene left.
    explicit Scene(int width = 1080, int height = 1920, bool keepData = false) {
        dataDir = ::testing::TempDir() + "shell_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        keepData_ = keepData;
        if (!keepData) std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        process.emplace(Platform::Process::Options{dataDir, TRALVO_ASSETS_DIR});
        Platform::Screen::SetSize(width, height);
        WebRequester::SetEndpoint("http://backend.test");
        ArvoTools::GlobalEvents::RegisterApplicationEvents();
        Velto::RegisterShellTemplates();
        engine = std::make_unique<Platform::Engine>(clock);
        Platform::UI::EventSystem::Reset();
        Platform::UI::Keyboard::Close();
        Velto::UI::BuildLoader(*engine);
        messenger = &Velto::UI::BuildMessenger(*engine);
        manager = &engine->CreateObject("CentralManager").AddComponent<Velto::CentralManager>();
        // After a login the manager fills the catalogue: one product here.
        answers->Answer(Method::Get, "/publishedProducts", {200, R"({"result":[{"id":"prod-lago-80","name":"Lago"}]})"});
        answers->Answer(Method::Get, "/product/prod-lago-80", {200, ReadFixture("data/product.json")});
        Frame();
    }
    ~Scene() {
        engine.reset();
        process.reset();
        if (!keepDataAfter) {
            std::error_code ec;
            std::filesystem::remove_all(dataDir, ec);
        }
    }
    bool keepDataAfter = false;
    bool keepData_ = false;
    void Run(double seconds) {
        int frames = std::max(1, static_cast<int>(seconds * 60.0 + 0.5));
        for (int i = 0; i < frames; ++i) Frame();
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
    }
    // Records every raise of the event class T under `name`, in order.
    template <class T>
    void Record(const std::string& name) {
        subs.push_back(ArvoTools::GlobalEvents::Subscription::To<T>(
            std::function<void(T&)>([this, name](T&) { raised.push_back(name); })));
    }
    size_t Count(const std::string& name) const { return static_cast<size_t>(std::count(raised.begin(), raised.end(), name)); }
    // Requests sent to a target (path and query).
    size_t Sent(const std::string& target) {
        size_t n = 0;
        for (const auto& r : answers->Requests())
            if (r.target == target) ++n;
        return n;
    }
    // The body of the last request to a target.
    std::string Body(const std::string& target) {
        std::string body;
        for (const auto& r : answers->Requests())
            if (r.target == target) body = r.BodyText();
        return body;
    }
    std::vector<std::string> MessageHeaders() const {
        std::vector<std::string> out;
        if (messenger->IsMessageShown() && messenger->messageHeader) out.push_back(messenger->messageHeader->text);
        for (const auto& m : messenger->MessageQueue()) out.push_back(m.Header);
        return out;
    }

    std::string dataDir;
    // The scene's process state: data directory, preferences, requester and cache.
    std::optional<Platform::Process> process;
    Platform::ManualClock clock;
    Platform::Http::ScopedMemoryTransport answers;
    std::unique_ptr<Platform::Engine> engine;
    Messenger* messenger = nullptr;
    Velto::CentralManager* manager = nullptr;
    std::vector<std::string> raised;
    std::vector<ArvoTools::GlobalEvents::Subscription> subs;
};

}  // namespace ShellTest
