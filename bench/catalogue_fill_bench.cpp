// What a resident waits for after logging in: the real app (its frame loop with the headless
// renderer and 60 frames per second pacing) logs in against the demo backend and completes
// every product of a generated catalogue, cold (empty data directory) and warm (the data
// directory of a cold run), over loopback and over a link with 50 ms of added round trip (a
// delaying proxy in this benchmark). Beside it, in the same run, curl fetches the same files
// (the records and every file the cold run cached) one after another and 8 at a time.
//
//   BM_Fill/<products>/<cold|warm>/<loopback|50ms>
//   BM_FillThenRoom/<products>: a cold fill, then the furnished bathroom opened in the same app
//                  (room_s, and room_MiB: resident memory with the room standing)
//
// Each app run is a child process, so its peak memory is its own. Counters:
//   ready_s        login request to the catalogue's Ready (records)
//   complete_s     login request to every product complete (the figure users wait for)
//   peak_MiB       peak resident memory of the app process
//   frame_p50_ms, frame_p99_ms, frame_max_ms, frames_over_50ms: frame times during the fill
//   update_s, draw_s, transfers_and_pacing_s: where the frames' time went (components and
//                  waits; tweens, layout and drawing; handing over results and the pacing sleep)
//   curl_serial_s, curl_8_s: curl fetching the same files; ratio_to_curl8 = complete_s / curl_8_s
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "Store.h"
#include "app/App.h"
#include "catalogue/ProductCatalogue.h"
#include "net/CacheIndex.h"
#include "net/StartupFlags.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Storage.h"
#include "shell/LoginRun.h"

namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- The backend: the demo project with its catalogue grown to N products ---

class Backend {
public:
    explicit Backend(size_t products) : products_(products) {
        dir_ = fs::temp_directory_path() /
               ("tralvo-fill-bench-" + std::to_string(getpid()) + "-" + std::to_string(products));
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
        Login();
    }
    ~Backend() {
        server_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int Port() const { return server_.Port(); }
    const fs::path& Dir() const { return dir_; }
    const std::string& Token() const { return token_; }
    const std::vector<std::string>& ProductIds() const { return ids_; }

private:
    // Copies of the seeded published products under new ids, up to the wanted count.
    void Generate(const std::string& dbPath) {
        Devserver::Store store;
        bool created = false;
        std::string error;
        if (!store.Open(dbPath, &created, &error)) throw std::runtime_error("store: " + error);
        Devserver::StoreSession s(store, true);
        auto rows = s.Query(
            "SELECT id, data, model, texture, specular, gloss, picture FROM products WHERE published = 1 ORDER BY sort");
        const size_t seeded = rows.size();
        for (size_t n = seeded, copy = 0; n < products_; ++n, ++copy) {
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

    void Login() {
        httplib::Client client("127.0.0.1", server_.Port());
        auto login = client.Post("/loginResident",
                                 R"({"zipCode":"1011AB","houseNumber":"12","houseNumberAddition":"","password":"2468"})",
                                 "application/json");
        if (!login || login->status != 200)
            throw std::runtime_error("login: " + (login ? std::to_string(login->status) + " " + login->body
                                                        : httplib::to_string(login.error())));
        token_ = std::string(bj::parse(login->body).at("id").as_string());
        auto index = client.Get("/publishedProducts", {{"authorization", token_}});
        if (!index || index->status != 200)
            throw std::runtime_error("catalogue index: " + (index ? std::to_string(index->status) + " " + index->body
                                                                  : httplib::to_string(index.error())));
        const bj::value list = bj::parse(index->body);
        for (const auto& e : list.at("result").as_array())
            ids_.push_back(std::string(e.at("id").as_string()));
    }

    size_t products_;
    fs::path dir_;
    Devserver::DevServer server_;
    std::string token_;
    std::vector<std::string> ids_;
};

Backend& BackendFor(size_t products) {
    static std::map<size_t, std::unique_ptr<Backend>> backends;
    auto& slot = backends[products];
    if (!slot) {
        backends.clear();  // one backend at a time: the benchmarks run grouped by size
        backends[products] = std::make_unique<Backend>(products);
        return *backends[products];
    }
    return *slot;
}

// --- A link with added delay: every chunk is forwarded oneWay after it arrived ---

class DelayProxy {
public:
    DelayProxy(int upstreamPort, std::chrono::milliseconds oneWay) : upstream_(upstreamPort), delay_(oneWay) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 128);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~DelayProxy() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : pipes_) t.join();
    }
    int Port() const { return port_; }

private:
    static int Connect(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    void Accept() {
        while (!stop_) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int server = Connect(upstream_);
            if (server < 0) {
                ::close(client);
                continue;
            }
            std::lock_guard lock(mutex_);
            pipes_.emplace_back([this, client, server] {
                std::thread back([&] { Pipe(server, client); });
                Pipe(client, server);
                back.join();
                ::close(client);
                ::close(server);
            });
        }
    }
    // Reads from `from`, writes each chunk to `to` once its delay has passed.
    void Pipe(int from, int to) {
        struct Chunk {
            SteadyClock::time_point due;
            std::string data;
        };
        std::mutex m;
        std::condition_variable cv;
        std::deque<Chunk> chunks;
        bool done = false;
        std::thread writer([&] {
            std::unique_lock lock(m);
            while (true) {
                cv.wait(lock, [&] { return done || !chunks.empty(); });
                if (chunks.empty()) break;
                Chunk c = std::move(chunks.front());
                chunks.pop_front();
                lock.unlock();
                std::this_thread::sleep_until(c.due);
                for (size_t sent = 0; sent < c.data.size();) {
                    ssize_t n = ::send(to, c.data.data() + sent, c.data.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                lock.lock();
            }
            ::shutdown(to, SHUT_WR);
        });
        char buf[65536];
        while (true) {
            ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::lock_guard lock(m);
            chunks.push_back({SteadyClock::now() + delay_, std::string(buf, static_cast<size_t>(n))});
            cv.notify_one();
        }
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        writer.join();
    }

    int upstream_;
    std::chrono::milliseconds delay_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> pipes_;
};

// --- One run of the app, in a child process ---

constexpr const char* kChildFlag = "--fill-child";

// The packaged resources with the demo environment pointing at this port: the login screen
// reads the environments from the settings asset again when it starts.
fs::path AssetsFor(int port) {
    const fs::path dir = fs::temp_directory_path() / ("tralvo-fill-bench-assets-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(port));
    if (fs::exists(dir / "settings" / "WebRequesterSettings.json")) return dir;
    const fs::path assets = Platform::Storage::AssetsDirectory();
    fs::create_directories(dir / "settings");
    for (const auto& e : fs::directory_iterator(assets))
        if (e.path().filename() != "settings") fs::create_symlink(e.path(), dir / e.path().filename());
    for (const auto& e : fs::directory_iterator(assets / "settings"))
        if (e.path().filename() != "WebRequesterSettings.json")
            fs::create_symlink(e.path(), dir / "settings" / e.path().filename());
    std::ifstream in(assets / "settings" / "WebRequesterSettings.json");
    bj::value settings = bj::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
    for (auto& env : settings.at("_settings").as_array())
        env.as_object()["_endpoint"] = "http://127.0.0.1:" + std::to_string(port);
    std::ofstream(dir / "settings" / "WebRequesterSettings.json") << bj::serialize(settings);
    return dir;
}

struct RunResult {
    bool ok = false;
    double readySeconds = 0, completeSeconds = 0, peakMiB = 0;
    double frameP50 = 0, frameP99 = 0, frameMax = 0;
    long framesOver50 = 0, frames = 0;
    double updateMs = 0, renderMs = 0, restMs = 0;
    double roomSeconds = 0, roomMiB = 0;  // with a room opened after the fill
    double fillMiB = 0;                   // resident right after the fill
};

// Resident memory of this process now, in MiB.
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// openRoom: after the fill, the same app builds the dwelling's furnished bathroom (its design's
// products placed and drawn) and the resident memory is taken with it standing.
// The app's run for RunApp, in a process of its own: exec'd afresh, so that its peak memory is
// its own and not the benchmark's (a forked child would count the in-process backend's pages).
void FillChild(const fs::path& dataDir, int port, bool openRoom, const fs::path& assets, int outFd) {
    Platform::Log::SetLevel(std::getenv("TRALVO_BENCH_LOG") ? Platform::LogLevel::Info : Platform::LogLevel::Error);
    Platform::Storage::SetAssetsDirectory(assets.string());
    Velto::Net::StartupFlags net;
    net.endpoint = "http://127.0.0.1:" + std::to_string(port);
    std::string error;
    if (!Velto::Net::ApplyStartupFlags(net, error)) ::_exit(3);
    Velto::AppOptions options;
    options.headless = true;
    options.logLevel = std::getenv("TRALVO_BENCH_LOG") ? "info" : "error";
    options.dataDir = dataDir.string();
    options.assetsDir = assets.string();
    Platform::Storage::SetDataDirectory(options.dataDir);
    Velto::App app(std::move(options));
    if (!app.Start()) ::_exit(4);
    Velto::LoginFlags login;
    login.residentLogin = true;
    login.zipCode = "1011AB";
    login.houseNumber = "12";
    login.pin = "2468";
    Platform::Engine& engine = app.GetEngine();
    std::vector<double> frames;
    const auto start = SteadyClock::now();
    auto last = start;
    double ready = -1;
    bool filling = true;  // frames of the fill only, not of a room opened after it
    engine.AddHook(Platform::Phase::Input, [&] {
        if (!filling) return;
        const auto now = SteadyClock::now();
        frames.push_back(Seconds(now - last) * 1000.0);
        last = now;
        if (ready < 0 && Velto::ProductCatalogue::Instance().IsReady()) ready = Seconds(now - start);
    });
    // Where the frames' time went: the components' update (and waits), the tweens, layout
    // and drawing, and the rest (transfers handed over, end of frame, pacing).
    double tIn = 0, tTw = 0, tR = 0, updateMs = 0, renderMs = 0, restMs = 0;
    auto ms = [&] { return Seconds(SteadyClock::now() - start) * 1000.0; };
    // TRALVO_BENCH_FRAMES=1 lists every frame over 50 ms with where its time went.
    const bool listLong = std::getenv("TRALVO_BENCH_FRAMES") != nullptr;
    engine.AddHook(Platform::Phase::Input, [&] {
        const double t = ms();
        if (tR > 0 && filling) {
            restMs += t - tR;
            if (listLong && t - tIn > 50.0)
                std::fprintf(stderr, "long frame at %.0f ms: %.1f ms (update %.1f, draw %.1f, after drawing %.1f)\n",
                             tIn, t - tIn, tTw - tIn, tR - tTw, t - tR);
        }
        tIn = t;
    });
    engine.AddHook(Platform::Phase::Tweens, [&] {
        tTw = ms();
        updateMs += tTw - tIn;
    });
    engine.AddHook(Platform::Phase::Render, [&] {
        tR = ms();
        renderMs += tR - tTw;
    });
    Velto::StartHeadlessLogin(engine, login);
    int code = app.Run();
    const double complete = Seconds(SteadyClock::now() - start);
    double roomSeconds = 0, roomMiB = 0;
    filling = false;
    const double fillMiB = ResidentMiB();
    if (openRoom && code == 0) {
        engine.ClearQuitRequest();
        Velto::LoginFlags room = login;
        room.openRoom = "badkamer";
        const auto roomStart = SteadyClock::now();
        Velto::StartHeadlessLogin(engine, room);
        code = app.Run();
        roomSeconds = Seconds(SteadyClock::now() - roomStart);
        roomMiB = ResidentMiB();
    }
    if (!frames.empty()) frames.erase(frames.begin());  // the wait before the first frame
    std::sort(frames.begin(), frames.end());
    auto pick = [&](double q) { return frames.empty() ? 0.0 : frames[static_cast<size_t>(q * (frames.size() - 1))]; };
    const long over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50.0; });
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%d %f %f %f %f %f %ld %zu %f %f %f %f %f %f\n", code, ready,
                                complete, pick(0.5), pick(0.99), frames.empty() ? 0.0 : frames.back(), over,
                                frames.size(), updateMs, renderMs, restMs, roomSeconds, roomMiB, fillMiB);
    if (n > 0) (void)!::write(outFd, line, static_cast<size_t>(n));
    ::_exit(0);
}

RunResult RunApp(const fs::path& dataDir, int port, bool openRoom = false) {
    const fs::path assets = AssetsFor(port);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string portText = std::to_string(port), fdText = std::to_string(pipeFds[1]);
        const std::string dataText = dataDir.string(), assetsText = assets.string();
        const char* args[] = {"bench_catalogue_fill", kChildFlag, dataText.c_str(), portText.c_str(),
                              openRoom ? "room" : "fill", assetsText.c_str(), fdText.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        FillChild(dataDir, port, openRoom, assets, pipeFds[1]);  // no exec: the forked copy runs it
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    RunResult r;
    int code = -1;
    if (std::sscanf(out.c_str(), "%d %lf %lf %lf %lf %lf %ld %ld %lf %lf %lf %lf %lf %lf", &code, &r.readySeconds,
                    &r.completeSeconds, &r.frameP50, &r.frameP99, &r.frameMax, &r.framesOver50, &r.frames, &r.updateMs,
                    &r.renderMs, &r.restMs, &r.roomSeconds, &r.roomMiB, &r.fillMiB) == 14)
        r.ok = code == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

// --- curl fetching the same files ---

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Every path the app fetched: the catalogue index, the records and what its cold run cached.
std::vector<std::string> FilesOf(const Backend& backend, const fs::path& coldDir) {
    std::vector<std::string> paths = {"/publishedProducts"};
    for (const std::string& id : backend.ProductIds()) paths.push_back("/product/" + id);
    std::ifstream in(coldDir / "ProductDatabase", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const auto& [command, entry] : Velto::Net::DecodeCacheIndex(text)) paths.push_back(command);
    return paths;
}

// Seconds for curl to fetch every path with `parallel` transfers at a time over reused connections.
double CurlFetch(const std::vector<std::string>& paths, int port, const std::string& token, int parallel) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string auth = "authorization: " + token;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(parallel));
    std::vector<CURL*> idle;
    size_t next = 0, running = 0;
    const auto start = SteadyClock::now();
    auto add = [&] {
        CURL* easy = idle.empty() ? curl_easy_init() : idle.back();
        if (!idle.empty()) idle.pop_back();
        curl_easy_setopt(easy, CURLOPT_URL, (base + paths[next++]).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl_multi_add_handle(multi, easy);
        ++running;
    };
    while (next < paths.size() || running > 0) {
        while (next < paths.size() && running < static_cast<size_t>(parallel)) add();
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                curl_multi_remove_handle(multi, msg->easy_handle);
                idle.push_back(msg->easy_handle);
                --running;
            }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    const double seconds = Seconds(SteadyClock::now() - start);
    for (CURL* easy : idle) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return seconds;
}

// --- The benchmark ---

void BM_Fill(benchmark::State& state, size_t products, bool warm, int delayMs) {
    Platform::Log::SetLevel(Platform::LogLevel::Error);
    Backend& backend = BackendFor(products);
    std::unique_ptr<DelayProxy> proxy;
    if (delayMs > 0) proxy = std::make_unique<DelayProxy>(backend.Port(), std::chrono::milliseconds(delayMs / 2));
    const int port = proxy ? proxy->Port() : backend.Port();
    // The warm directory is filled once by an unmeasured cold run; it also lists the files curl fetches.
    const fs::path warmDir = backend.Dir() / "warm";
    if (!fs::exists(warmDir / "ProductDatabase")) {
        fs::create_directories(warmDir);
        if (!RunApp(warmDir, backend.Port()).ok) {
            state.SkipWithError("the filling run failed");
            return;
        }
    }
    RunResult last;
    int run = 0;
    double complete = 0, ready = 0, peak = 0, p50 = 0, p99 = 0, maxFrame = 0, over = 0, frames = 0;
    double update = 0, render = 0, rest = 0;
    for (auto _ : state) {
        fs::path dir = warmDir;
        if (!warm) {
            dir = backend.Dir() / ("cold-" + std::to_string(run));
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        last = RunApp(dir, port);
        if (!warm) fs::remove_all(dir);
        if (!last.ok) {
            state.SkipWithError("the app run failed or did not complete every product");
            return;
        }
        state.SetIterationTime(last.completeSeconds);
        ++run;
        complete += last.completeSeconds;
        ready += last.readySeconds;
        peak = std::max(peak, last.peakMiB);
        p50 += last.frameP50;
        p99 += last.frameP99;
        maxFrame = std::max(maxFrame, last.frameMax);
        over += static_cast<double>(last.framesOver50);
        frames += static_cast<double>(last.frames);
        update += last.updateMs / 1000.0;
        render += last.renderMs / 1000.0;
        rest += last.restMs / 1000.0;
    }
    const double n = std::max(1, run);
    const auto paths = FilesOf(backend, warmDir);
    // TRALVO_BENCH_NO_CURL=1 leaves curl out (quicker rounds while tuning; the ratio reads 0).
    const bool curl = std::getenv("TRALVO_BENCH_NO_CURL") == nullptr;
    const double curlSerial = curl ? CurlFetch(paths, port, backend.Token(), 1) : 0.0;
    const double curl8 = curl ? CurlFetch(paths, port, backend.Token(), 8) : 0.0;
    state.counters["products"] = static_cast<double>(backend.ProductIds().size());
    state.counters["files"] = static_cast<double>(paths.size());
    state.counters["ready_s"] = ready / n;
    state.counters["complete_s"] = complete / n;
    state.counters["peak_MiB"] = peak;
    state.counters["frame_p50_ms"] = p50 / n;
    state.counters["frame_p99_ms"] = p99 / n;
    state.counters["frame_max_ms"] = maxFrame;
    state.counters["frames_over_50ms"] = over / n;
    state.counters["frames"] = frames / n;
    state.counters["update_s"] = update / n;
    state.counters["draw_s"] = render / n;
    state.counters["transfers_and_pacing_s"] = rest / n;
    state.counters["curl_serial_s"] = curlSerial;
    state.counters["curl_8_s"] = curl8;
    state.counters["ratio_to_curl8"] = curl8 > 0 ? (complete / n) / curl8 : 0;
}

// The memory a resident's phone needs: a cold fill of every product, then the furnished
// bathroom built and standing in the same app. peak_MiB is the process's peak, room_MiB its
// resident memory with the room open, fill_MiB right after the fill, room_s the time from the
// room's request to standing.
void BM_FillThenRoom(benchmark::State& state, size_t products) {
    Platform::Log::SetLevel(Platform::LogLevel::Error);
    Backend& backend = BackendFor(products);
    RunResult last;
    for (auto _ : state) {
        const fs::path dir = backend.Dir() / "room";
        fs::remove_all(dir);
        fs::create_directories(dir);
        last = RunApp(dir, backend.Port(), true);
        fs::remove_all(dir);
        if (!last.ok) {
            state.SkipWithError("the app run failed, did not complete every product or the room did not stand");
            return;
        }
        state.SetIterationTime(last.completeSeconds + last.roomSeconds);
    }
    state.counters["products"] = static_cast<double>(backend.ProductIds().size());
    state.counters["complete_s"] = last.completeSeconds;
    state.counters["room_s"] = last.roomSeconds;
    state.counters["peak_MiB"] = last.peakMiB;
    state.counters["room_MiB"] = last.roomMiB;
    state.counters["fill_MiB"] = last.fillMiB;
}

void Register() {
    struct Case {
        size_t products;
        bool warm;
        int delayMs;
        int iterations;
    } cases[] = {{41, false, 0, 3},  {41, true, 0, 3},  {41, false, 50, 2},  {500, false, 0, 2}, {500, true, 0, 2},
                 {500, false, 50, 1}, {2000, false, 0, 1}, {2000, true, 0, 1}};
    for (const Case& c : cases) {
        const std::string name = "BM_Fill/" + std::to_string(c.products) + (c.warm ? "/warm" : "/cold") +
                                 (c.delayMs ? "/50ms" : "/loopback");
        benchmark::RegisterBenchmark(name.c_str(), BM_Fill, c.products, c.warm, c.delayMs)
            ->Iterations(c.iterations)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    for (size_t products : {size_t{500}, size_t{2000}})
        benchmark::RegisterBenchmark(("BM_FillThenRoom/" + std::to_string(products)).c_str(), BM_FillThenRoom, products)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == kChildFlag) {
        FillChild(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "room", argv[5], std::atoi(argv[6]));
        return 0;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
