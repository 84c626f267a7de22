// From a resident's login to a complete catalogue, against the demo backend on loopback with a
// generated catalogue of 500 published products (the seeded ones and copies of them under new
// ids, so models, textures and pictures are real files of the demo set).
//
//   BM_CatalogueFill/cold   empty data directory: every file comes from the network
//   BM_CatalogueFill/warm   the data directory of a previous run: every file from the cache
//
// Counters per run: seconds from login to Ready (records), from Ready until every product is
// complete (files), peak resident memory of the run, and where the time went: reading models,
// decoding textures, parsing the 500 records (measured on the same bodies outside the run);
// the rest is waiting on the network and the cache, and the frame loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DevServer.h"
#include "Store.h"
#include "catalogue/ProductCatalogue.h"
#include "session/CentralManager.h"
#include "core/Versioning.h"
#include "data/Json.h"
#include "data/Product.h"
#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "ui/Messenger.h"

namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using Clock = std::chrono::steady_clock;

constexpr size_t kProducts = 500;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Peak resident memory since the last ResetPeakMemory(), in MiB (Linux).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

class Backend {
public:
    static Backend& Get() {
        static Backend backend;
        return backend;
    }
    int Port() const { return server_.Port(); }
    const fs::path& Dir() const { return dir_; }
    double recordParseSeconds = 0;

private:
    Backend() {
        dir_ = fs::temp_directory_path() / ("tralvo-catalogue-bench-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Devserver::DevServerOptions options;
        options.dbPath = (dir_ / "devserver.sqlite").string();
        options.port = 0;
        options.pwhashOpsLimit = 1;
        options.pwhashMemLimit = 8192;
        std::string error;
        if (!Devserver::DevServer::SeedOnly(options, &error)) throw std::runtime_error("seed: " + error);
        Generate(options.dbPath);
        if (!server_.Start(options, &error)) throw std::runtime_error("start: " + error);
        MeasureRecordParsing();
    }
    ~Backend() {
        server_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Copies of the seeded published products under new ids up to kProducts.
    static void Generate(const std::string& dbPath) {
        Devserver::Store store;
        bool created = false;
        std::string error;
        if (!store.Open(dbPath, &created, &error)) throw std::runtime_error("store: " + error);
        Devserver::StoreSession s(store, true);
        auto rows = s.Query(
            "SELECT id, data, model, texture, specular, gloss, picture FROM products WHERE published = 1 ORDER BY sort");
        const size_t seeded = rows.size();
        for (size_t n = seeded, copy = 0; n < kProducts; ++n, ++copy) {
            const Devserver::SqlRow& row = rows[copy % seeded];
            bj::value data = bj::parse(row.Text(1));
            const std::string id = row.Text(0) + "-copy-" + std::to_string(copy);
            data.as_object()["id"] = id;
            data.as_object()["name"] = std::string(data.as_object()["name"].as_string()) + " " + std::to_string(copy);
            const std::string text = bj::serialize(data);
            s.Execute("INSERT INTO products(id, sort, published, data, model, texture, specular, gloss, picture) "
                      "VALUES(?, ?, 1, ?, ?, ?, ?, ?, ?)",
                      {std::string_view(id), int64_t(1000 + n), std::string_view(text), std::string_view(row.Text(2)),
                       Devserver::Blob{row.Text(3)}, Devserver::Blob{row.Text(4)}, Devserver::Blob{row.Text(5)},
                       Devserver::Blob{row.Text(6)}});
        }
        if (!s.Commit()) throw std::runtime_error("generate: " + s.Error());
    }

    // The app's own steps on each record body: the body as JSON, its "result", the record.
    void MeasureRecordParsing() {
        httplib::Client client("127.0.0.1", server_.Port());
        auto login = client.Post("/loginResident",
                                 R"({"zipCode":"1011AB","houseNumber":"12","houseNumberAddition":"","password":"2468"})",
                                 "application/json");
        const std::string token(bj::parse(login->body).at("id").as_string());
        auto index = client.Get("/publishedProducts", {{"authorization", token}});
        std::vector<std::string> bodies;
        const bj::value list = bj::parse(index->body);
        for (const auto& e : list.at("result").as_array()) {
            auto r = client.Get("/product/" + std::string(e.at("id").as_string()), {{"authorization", token}});
            if (r && r->status == 200) bodies.push_back(r->body);
        }
        const auto start = Clock::now();
        size_t parsed = 0;
        for (const std::string& body : bodies) {
            std::string error;
            if (auto json = Velto::Data::Json::ParseText(body, error))
                if (const bj::value* result = Velto::Data::Json::Member(*json, "result"))
                    parsed += Velto::Data::ProductData::Parse(Velto::Data::Json::WriteCompact(*result)).Ok();
        }
        recordParseSeconds = Seconds(Clock::now() - start);
        if (parsed != kProducts) throw std::runtime_error("generated catalogue does not parse");
    }

    fs::path dir_;
    Devserver::DevServer server_;
};

// One start of the app on a data directory, with the start scene's session objects.
struct AppRun {
    explicit AppRun(const fs::path& dataDir) {
        Platform::Storage::SetDataDirectory(dataDir.string());
        DownloadManager::ResetInstance();
        Velto::ProductCatalogue::ResetInstance();
        WebRequester::Reset();
        WebRequester::SetSettings(
            WebRequesterSetting("Lokaal", "http://127.0.0.1:" + std::to_string(Backend::Get().Port()), "0"));
        engine = std::make_unique<Platform::Engine>(clock);
        Platform::Http::Client::Instance().AttachTo(*engine);
        engine->CreateObject("Versioning").AddComponent<Versioning>();
        engine->CreateObject("Messenger").AddComponent<Messenger>();
        manager = &engine->CreateObject("CentralManager").AddComponent<Velto::CentralManager>();
        engine->RunFrame();
    }
    ~AppRun() {
        engine.reset();
        DownloadManager::ResetInstance();
        Velto::ProductCatalogue::ResetInstance();
        auto& client = Platform::Http::Client::Instance();
        while (client.Pending() > 0) {
            client.WaitForCompletion(std::chrono::milliseconds(10));
            client.DeliverCompletions();
        }
    }
    // Frames of 0.02 s of app time, as fast as the answers come.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::minutes(5);
        while (!done()) {
            if (Clock::now() > end) return false;
            Platform::Http::Client::Instance().WaitForCompletion(std::chrono::milliseconds(1));
            clock.Advance(0.02);
            engine->RunFrame();
        }
        return true;
    }

    struct Times {
        double loginToReady = 0, readyToComplete = 0;
        size_t complete = 0;
    };
    Times Fill() {
        Times t;
        bool loggedIn = false;
        manager->LogIn("12", "", "1011AB", "2468", [&](bool ok, auto, const std::string&) { loggedIn = ok; });
        if (!RunUntil([&] { return loggedIn; })) return t;
        const auto login = Clock::now();
        auto& catalogue = Velto::ProductCatalogue::Instance();
        if (!RunUntil([&] { return catalogue.IsReady(); })) return t;
        const auto ready = Clock::now();
        const auto products = catalogue.Catalogue();
        size_t answered = 0;
        for (const auto& p : products)
            catalogue.FindProductByID(p->ID, [&](bool ok, auto) {
                ++answered;
                t.complete += ok;
            });
        RunUntil([&] { return answered == products.size(); });
        t.loginToReady = Seconds(ready - login);
        t.readyToComplete = Seconds(Clock::now() - ready);
        return t;
    }

    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    Velto::CentralManager* manager = nullptr;
};

void BM_CatalogueFill(benchmark::State& state, bool warm) {
    Platform::Log::SetLevel(Platform::LogLevel::Error);
    Backend& backend = Backend::Get();
    int run = 0;
    double readySum = 0, completeSum = 0, peak = 0, modelSum = 0, textureSum = 0;
    uint64_t networkBytes = 0, cacheBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Warm runs share one data directory, filled once by an unmeasured run; the runs only read it.
        const fs::path dataDir = warm ? backend.Dir() / "warm" : backend.Dir() / ("cold-" + std::to_string(run));
        ++run;
        if (!fs::exists(dataDir)) {
            fs::create_directories(dataDir);
            if (warm) AppRun(dataDir).Fill();
        }
        {
            auto app = std::make_unique<AppRun>(dataDir);
            ResetPeakMemory();
            state.ResumeTiming();
            const AppRun::Times t = app->Fill();
            state.PauseTiming();
            if (t.complete != kProducts) state.SkipWithError("not every product completed");
            peak = std::max(peak, PeakMemoryMiB());
            const auto& stats = Velto::ProductCatalogue::Instance().GetStats();
            readySum += t.loginToReady;
            completeSum += t.readyToComplete;
            modelSum += stats.modelSeconds;
            textureSum += stats.textureSeconds;
            networkBytes = stats.bytesFromNetwork;
            cacheBytes = stats.bytesFromCache;
        }
        std::error_code ec;
        if (!warm) fs::remove_all(dataDir, ec);
        state.ResumeTiming();
    }
    const double n = std::max(1, run);
    state.counters["login_to_ready_s"] = readySum / n;
    state.counters["ready_to_complete_s"] = completeSum / n;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["models_s"] = modelSum / n;
    state.counters["textures_s"] = textureSum / n;
    state.counters["records_parse_s"] = backend.recordParseSeconds;
    state.counters["network_MB"] = static_cast<double>(networkBytes) / 1e6;
    state.counters["cache_MB"] = static_cast<double>(cacheBytes) / 1e6;
}

BENCHMARK_CAPTURE(BM_CatalogueFill, cold, false)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CatalogueFill, warm, true)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
