// Load on the demo backend over loopback: 32 residents of 32 dwellings at once, each in a loop
// logging in, fetching the catalogue (index, every product record, pictures) and saving its
// bathroom configuration several times, for a bounded time (TRALVO_DEVSERVER_LOAD_SECONDS, default
// 30, at most 60). Reported: requests per second, the slowest answer, failed requests, and saves
// lost or mixed up between dwellings, checked after a restart of the server.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "platform/Log.h"

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 32;

struct Stats {
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<int64_t> slowestMicros{0};
    std::atomic<int64_t> slowestOtherMicros{0};  // everything but the logins (argon2id by design)
    std::mutex mutex;
    std::map<int, uint64_t> failedStatus;  // negative: no answer, -httplib::Error
};

struct Timed {
    Stats& stats;
    int client;
    int step = 0;
    httplib::Result Run(const std::function<httplib::Result()>& request, int expected = 200, bool login = false) {
        ++step;
        const auto start = Clock::now();
        httplib::Result r = request();
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        auto raise = [micros](std::atomic<int64_t>& slowest) {
            int64_t seen = slowest.load();
            while (micros > seen && !slowest.compare_exchange_weak(seen, micros)) {
            }
        };
        raise(stats.slowestMicros);
        if (!login) raise(stats.slowestOtherMicros);
        ++stats.requests;
        if (!r || r->status != expected) {
            ++stats.failures;
            std::lock_guard<std::mutex> guard(stats.mutex);
            ++stats.failedStatus[r ? r->status : -static_cast<int>(r.error())];
            if (std::getenv("TRALVO_DEVSERVER_LOAD_TRACE")) {
                std::fprintf(stderr, "client %d step %d failed after %lld us: %d %s\n", client, step,
                             static_cast<long long>(micros), r ? r->status : -1, httplib::to_string(r.error()).c_str());
            }
        }
        return r;
    }
};

std::string Pin(int i) { return std::to_string(4000 + i * 7); }
std::string Number(int i) { return std::to_string(100 + i); }
std::string SubArea(int i) { return "loc-" + Number(i) + "-bathroom"; }

// The marker of a save: which client wrote it and its sequence number, carried as the extra price
// of the first place, so a mix-up between dwellings or a lost save shows in the stored value.
double Marker(int client, int sequence) { return client * 100000.0 + sequence; }

void RunClient(int client, int port, Clock::time_point deadline, Stats& stats, std::vector<double>& lastSaved,
               std::atomic<uint64_t>& mismatches) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);  // as curl does in the app; else a POST's body waits for the header's ACK
    c.set_read_timeout(60);
    Timed timed{stats, client};
    int sequence = 0;
    while (Clock::now() < deadline) {
        const std::string login = json::serialize(json::object{
            {"zipCode", "1011AB"}, {"houseNumber", Number(client)}, {"houseNumberAddition", ""}, {"password", Pin(client)}});
        auto r = timed.Run([&] { return c.Post("/loginResident", login, "application/json"); }, 200, true);
        if (!r || r->status != 200) continue;
        const httplib::Headers auth{{"authorization", std::string(json::parse(r->body).at("id").as_string())}};

        auto index = timed.Run([&] { return c.Get("/publishedProducts", auth); });
        if (index && index->status == 200) {
            const json::value products = json::parse(index->body);
            for (const auto& entry : products.at("result").as_array()) {
                const std::string id(entry.at("id").as_string());
                timed.Run([&] { return c.Get(("/product/" + id).c_str(), auth); });
                if (Clock::now() >= deadline) break;
            }
            timed.Run([&] { return c.Get("/product/washbasin-cabinet-60/picture", auth); });
            timed.Run([&] { return c.Get("/product/washbasin-cabinet-60/model", auth); });
        }

        auto config = timed.Run([&] { return c.Get(("/configuration/" + SubArea(client)).c_str(), auth); });
        if (!config || config->status != 200) continue;
        json::value cfg = json::parse(config->body);
        const std::string selected(cfg.at("selectedDesignId").as_string());
        json::object design;
        for (const auto& d : cfg.at("designs").as_array()) {
            if (d.at("id").as_string() == selected) design = d.as_object();
        }
        for (int save = 0; save < 3 && Clock::now() < deadline; ++save) {
            const double marker = Marker(client, ++sequence);
            json::array list = design.at("productList").as_array();
            list[0].as_object()["selected"].as_object()["extraPrice"] = marker;
            const std::string body = json::serialize(json::object{{"id", selected}, {"productList", list}});
            auto saved = timed.Run([&] { return c.Post(("/configuration/" + SubArea(client)).c_str(), auth, body, "application/json"); });
            if (saved && saved->status == 200) lastSaved[client] = marker;
            auto read = timed.Run([&] { return c.Get(("/configuration/" + SubArea(client)).c_str(), auth); });
            if (!read || read->status != 200) continue;
            json::value back = json::parse(read->body);
            for (const auto& d : back.at("designs").as_array()) {
                if (d.at("id").as_string() != selected) continue;
                const double stored = d.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>();
                if (stored != lastSaved[client] || back.at("subAreaId").as_string() != SubArea(client)) ++mismatches;
            }
        }
    }
}

void BM_DevserverLoad(benchmark::State& state) {
    Platform::Log::SetLevel(Platform::LogLevel::Warning);
    int seconds = 30;
    if (const char* env = std::getenv("TRALVO_DEVSERVER_LOAD_SECONDS")) seconds = std::clamp(std::atoi(env), 1, 60);
    const auto dir = std::filesystem::temp_directory_path() / ("tralvo-devserver-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    Devserver::DevServerOptions options;
    options.dbPath = (dir / "load.sqlite").string();
    options.port = 0;
    options.seed.dwellings.clear();
    for (int i = 0; i < kClients; ++i) options.seed.dwellings.push_back({"1011AB", Number(i), "", Pin(i)});
    options.seed.orderedDwelling = -1;
    // TRALVO_DEVSERVER_LOAD_CHEAP_HASH=1 measures the rest without argon2id's cost per login.
    if (std::getenv("TRALVO_DEVSERVER_LOAD_CHEAP_HASH")) {
        options.pwhashOpsLimit = 1;
        options.pwhashMemLimit = 8192;
    }

    for (auto _ : state) {
        std::filesystem::remove(options.dbPath);
        Devserver::DevServer server;
        std::string error;
        if (!server.Start(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Stats stats;
        std::vector<double> lastSaved(kClients, -1);
        std::atomic<uint64_t> mismatches{0};
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(seconds);
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back(RunClient, i, server.Port(), deadline, std::ref(stats), std::ref(lastSaved),
                                 std::ref(mismatches));
        }
        for (auto& t : clients) t.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

        // After a restart every dwelling must hold exactly its own client's last save.
        server.Stop();
        if (!server.Start(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        httplib::Client planner("127.0.0.1", server.Port());
        auto login = planner.Post("/login",
                                  json::serialize(json::object{{"password", options.seed.plannerPassword},
                                                               {"email", options.seed.plannerEmail}}),
                                  "application/json");
        uint64_t lost = 0;
        if (login && login->status == 200) {
            const httplib::Headers auth{{"authorization", std::string(json::parse(login->body).at("id").as_string())}};
            for (int i = 0; i < kClients; ++i) {
                auto r = planner.Get(("/configuration/" + SubArea(i)).c_str(), auth);
                if (!r || r->status != 200) {
                    ++lost;
                    continue;
                }
                json::value cfg = json::parse(r->body);
                const std::string selected(cfg.at("selectedDesignId").as_string());
                for (const auto& d : cfg.at("designs").as_array()) {
                    if (d.at("id").as_string() != selected) continue;
                    const double stored = d.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>();
                    if (stored != lastSaved[i]) ++lost;
                }
            }
        } else {
            lost = kClients;
        }
        server.Stop();

        state.counters["clients"] = kClients;
        state.counters["seconds"] = elapsed;
        state.counters["requests"] = static_cast<double>(stats.requests.load());
        state.counters["requests_per_s"] = stats.requests.load() / elapsed;
        state.counters["slowest_ms"] = stats.slowestMicros.load() / 1000.0;
        state.counters["slowest_not_login_ms"] = stats.slowestOtherMicros.load() / 1000.0;
        state.counters["failed"] = static_cast<double>(stats.failures.load());
        for (const auto& [status, n] : stats.failedStatus) {
            state.counters["failed_status_" + std::to_string(status)] = static_cast<double>(n);
        }
        state.counters["read_back_mismatch"] = static_cast<double>(mismatches.load());
        state.counters["lost_or_mixed_after_restart"] = static_cast<double>(lost);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_DevserverLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
