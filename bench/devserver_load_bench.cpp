// Load on the demo backend over loopback: 64 residents of 64 dwellings at once for a bounded time
// (TRALVO_DEVSERVER_LOAD_SECONDS, default 30, at most 60), each mixing logins (a new one every
// 20 s), catalogue reads (the index, product records, a picture and a model), configuration reads
// and saves (one every 3.5 s, within the backend's save rate). The second run keeps 200 hostile
// connections open beside them (half trickling a request line, half idle, from 20 addresses,
// reopened whenever the server closes them). A probe asks for "/versionInfo" every 20 ms from its
// own address: the delay of an ordinary request.
//
// The server runs in a child process, so that its memory (peak and current resident size) is its
// own. Reported: requests per second, p50/p99/max of all answers and of the probe, failed
// requests, the server's memory, and saves lost or mixed up between dwellings, checked after a
// restart of the server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "platform/Log.h"

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

// The default is 64. A set value is forced into 1 to 200, and text that is no number reads as 0
// and so gives 1. The upper bound also keeps the last part of ClientAddress valid, at most 200.
int Clients() {
    const char* env = std::getenv("TRALVO_DEVSERVER_LOAD_CLIENTS");
    return env ? std::clamp(std::atoi(env), 1, 200) : 64;
}

// Shared by the client threads and the probe. The counters are atomic, while the map and the
// vectors need the mutex as long as threads run. The benchmark reads them without it only after
// joining those threads.
struct Stats {
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> failures{0};
    std::mutex mutex;
    std::map<int, uint64_t> failedStatus;  // negative: no answer, -httplib::Error
    // All in microseconds. Logins are kept apart because the password hash makes them far costlier
    // than a read, and they would hide the other delays in one list.
    std::vector<int64_t> micros, loginMicros, probeMicros;
};

// Takes its own copy because it sorts. The index is p times the count, cut to a whole number and
// capped at the last element: with 200 samples 0.99 picks index 198, and 1.0 gives 200, capped to
// 199, the maximum. Microseconds go in and milliseconds come out; an empty list gives 0.
double Percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return static_cast<double>(v[i]) / 1000.0;
}

// One per client thread. Samples collect here without a lock and reach Stats in one step at the
// end, so that the clients don't wait for each other after every request.
struct Timed {
    Stats& stats;
    int client;
    std::vector<int64_t> micros, loginMicros;
    // Times the whole call as the client sees it, connecting included. A failed request still adds
    // its time to the samples, so the percentiles cover failures too.
    httplib::Result Run(const std::function<httplib::Result()>& request, bool login = false) {
        const auto start = Clock::now();
        httplib::Result r = request();
        const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        (login ? loginMicros : micros).push_back(us);
        ++stats.requests;
        if (!r || r->status != 200) {
            ++stats.failures;
            std::lock_guard<std::mutex> guard(stats.mutex);
            // A 503 answer is counted under 503, and a request without an answer under the negated
            // error code, so the two kinds can't collide.
            ++stats.failedStatus[r ? r->status : -static_cast<int>(r.error())];
            if (std::getenv("TRALVO_DEVSERVER_LOAD_TRACE")) {
                std::fprintf(stderr, "client %d failed after %lld us: %d %s\n", client, static_cast<long long>(us),
                             r ? r->status : -1, httplib::to_string(r.error()).c_str());
            }
        }
        return r;
    }
    // Runs when RunClient returns, hence before the join of its thread completes; that is why the
    // merged lists are whole when the benchmark reads them. Stats must outlive every Timed.
    ~Timed() {
        std::lock_guard<std::mutex> guard(stats.mutex);
        stats.micros.insert(stats.micros.end(), micros.begin(), micros.end());
        stats.loginMicros.insert(stats.loginMicros.end(), loginMicros.begin(), loginMicros.end());
    }
};

// Pin and Number are used both to seed the dwellings and to log in, so the two sides agree. Client
// 5 has PIN 4035 and house number 105; up to client 199 the PINs stay distinct and four digits
// long.
std::string Pin(int i) { return std::to_string(4000 + i * 7); }
std::string Number(int i) { return std::to_string(100 + i); }
// Must match the id the seeded backend gives the bathroom of that house number, for example
// loc-105-bathroom for client 5.
std::string SubArea(int i) { return "loc-" + Number(i) + "-bathroom"; }
// Each client comes from its own loopback address, as residents would.
std::string ClientAddress(int i) { return "127.0.8." + std::to_string(1 + i); }

// The marker of a save: which client wrote it and its sequence number, carried as the extra price
// of the first place, so a mix-up between dwellings or a lost save shows in the stored value.
double Marker(int client, int sequence) { return client * 100000.0 + sequence; }

// Each client writes only its own element of lastSaved, which has its full size before the threads
// start, so it needs no lock. The deadline is tested between rounds: a round already begun is
// finished, and the run can last a little longer than asked.
void RunClient(int client, int port, Clock::time_point deadline, Stats& stats, std::vector<double>& lastSaved,
               std::atomic<uint64_t>& mismatches) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);  // as curl does in the app; else a POST's body waits for the header's ACK
    // A slow answer should show up as a long delay in the samples, not as a timeout after a few
    // seconds.
    c.set_read_timeout(60);
    c.set_interface(ClientAddress(client));
    Timed timed{stats, client, {}, {}};
    // Lives outside the login loop, so numbers go on across logins and no marker repeats in a run.
    // With 3.5 s between saves and at most 60 s of load it stays far below 100000, the distance
    // between two clients' marker ranges.
    int sequence = 0;
    // Spread the first saves over the first seconds.
    auto nextSave = Clock::now() + std::chrono::milliseconds(50 * client);
    while (Clock::now() < deadline) {
        const std::string login = json::serialize(json::object{
            {"zipCode", "1011AB"}, {"houseNumber", Number(client)}, {"houseNumberAddition", ""}, {"password", Pin(client)}});
        auto r = timed.Run([&] { return c.Post("/loginResident", login, "application/json"); }, true);
        // Without a token nothing else can be asked, so a failed login goes back to the deadline
        // test and tries again.
        if (!r || r->status != 200) continue;
        const httplib::Headers auth{{"authorization", std::string(json::parse(r->body).at("id").as_string())}};
        const auto relogin = Clock::now() + std::chrono::seconds(20);
        // Starting at the client's own number spreads the clients over the catalogue. With 40
        // products client 45 reads records 5, 6, 7 and 8 in its first round and goes on from 9 in
        // the next.
        size_t product = static_cast<size_t>(client);
        while (Clock::now() < deadline && Clock::now() < relogin) {
            auto index = timed.Run([&] { return c.Get("/publishedProducts", auth); });
            if (index && index->status == 200) {
                const json::value parsed = json::parse(index->body);
                const auto& products = parsed.at("result").as_array();
                for (int i = 0; i < 4 && !products.empty(); ++i) {
                    const std::string id(products[product++ % products.size()].at("id").as_string());
                    timed.Run([&] { return c.Get(("/product/" + id).c_str(), auth); });
                }
                timed.Run([&] { return c.Get("/product/washbasin-cabinet-60/picture", auth); });
                timed.Run([&] { return c.Get("/product/washbasin-cabinet-60/model", auth); });
            }
            auto config = timed.Run([&] { return c.Get(("/configuration/" + SubArea(client)).c_str(), auth); });
            // Most rounds end here, having only read. A save is made from the configuration just
            // fetched, so it also needs that read to have succeeded.
            if (!config || config->status != 200 || Clock::now() < nextSave) continue;
            // Set before the save is sent, so a refused save also waits its 3.5 s and the client
            // keeps within the save rate.
            nextSave = Clock::now() + std::chrono::milliseconds(3500);
            json::value cfg = json::parse(config->body);
            const std::string selected(cfg.at("selectedDesignId").as_string());
            // Stays empty if no design has the selected id, and the lookup of productList below
            // then throws. The seeded configuration must therefore name one of its own designs.
            json::object design;
            for (const auto& d : cfg.at("designs").as_array()) {
                if (d.at("id").as_string() == selected) design = d.as_object();
            }
            const double marker = Marker(client, ++sequence);
            json::array list = design.at("productList").as_array();
            // Only the price of the first place changes; the rest of the list goes back as it was
            // read. The list must have at least one place with a selected object.
            list[0].as_object()["selected"].as_object()["extraPrice"] = marker;
            const std::string body = json::serialize(json::object{{"id", selected}, {"productList", list}});
            auto saved = timed.Run(
                [&] { return c.Post(("/configuration/" + SubArea(client)).c_str(), auth, body, "application/json"); });
            // Only a confirmed save becomes the expected value. After a failed one the earlier
            // marker is still what the checks look for.
            if (saved && saved->status == 200) lastSaved[client] = marker;
            auto read = timed.Run([&] { return c.Get(("/configuration/" + SubArea(client)).c_str(), auth); });
            if (!read || read->status != 200) continue;
            json::value back = json::parse(read->body);
            for (const auto& d : back.at("designs").as_array()) {
                if (d.at("id").as_string() != selected) continue;
                // A whole number may come back from JSON as an integer, so it is converted.
                // Markers are small whole numbers that a double holds exactly, which makes the
                // plain comparison below valid.
                const double stored = d.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>();
                if (stored != lastSaved[client] || back.at("subAreaId").as_string() != SubArea(client)) ++mismatches;
            }
        }
    }
}

// Failures here add to the shared failure counter, but probe requests are not added to the request
// count, so the request rate covers the clients alone.
void RunProbe(int port, Clock::time_point deadline, Stats& stats) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(60);
    c.set_interface("127.0.7.1");
    std::vector<int64_t> micros;
    while (Clock::now() < deadline) {
        const auto start = Clock::now();
        auto r = c.Get("/versionInfo");
        micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        if (!r || r->status != 200) {
            ++stats.failures;
            std::lock_guard<std::mutex> guard(stats.mutex);
            ++stats.failedStatus[r ? r->status : -static_cast<int>(r.error())];
        }
        // The pause starts after the answer: a 5 ms answer gives a period of about 25 ms, and slow
        // answers make the samples fewer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard<std::mutex> guard(stats.mutex);
    stats.probeMicros = std::move(micros);
}

// Hostile connections: half send a request line one byte a second, half connect and say nothing.
// Any the server closes are opened again, so that `count` stay open throughout.
void RunHostile(int port, int count, Clock::time_point deadline, std::atomic<uint64_t>& reopened) {
    struct Hostile {
        int fd = -1;
        bool slow = false;
    };
    auto open = [port](int i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, ("127.0.9." + std::to_string(1 + i % 20)).c_str(), &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        return fd;
    };
    std::vector<Hostile> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) all[i] = {open(i), i % 2 == 0};
    auto lastTrickle = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The loop wakes every 100 ms to notice closed connections soon, but the slow ones send
        // only when a full second has passed.
        const bool trickle = Clock::now() - lastTrickle >= std::chrono::seconds(1);
        if (trickle) lastTrickle = Clock::now();
        for (int i = 0; i < count; ++i) {
            Hostile& h = all[i];
            pollfd p{h.fd, POLLIN, 0};
            bool closed = false;
            if (::poll(&p, 1, 0) > 0) {
                char buffer[4096];
                // Zero means the server closed and a negative result is an error. Received data is
                // dropped and the connection kept; a close that follows it is noticed on a later
                // pass.
                closed = ::recv(h.fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
            }
            // The line never ends, as no newline is sent. Without MSG_NOSIGNAL, writing to a
            // closed connection would raise SIGPIPE and end the benchmark.
            if (!closed && trickle && h.slow) closed = ::send(h.fd, "G", 1, MSG_NOSIGNAL) != 1;
            if (closed) {
                ::close(h.fd);
                h.fd = open(i);
                ++reopened;
            }
        }
    }
    for (auto& h : all) ::close(h.fd);
}

struct Memory {
    double peakMiB = 0, currentMiB = 0;
};

// Reads the process's status in /proc, where the figures are in kB: a VmHWM of 51200 kB gives 50
// MiB. The process must still be running, otherwise both values stay 0.
Memory ServerMemory(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) m.peakMiB = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmRSS:", 0) == 0) m.currentMiB = std::atof(line.c_str() + 6) / 1024.0;
    }
    return m;
}

// The server in a child process: it writes its port to a pipe and stops when the other pipe closes.
struct Child {
    pid_t pid = -1;
    int stop = -1;
    int port = -1;
};

// Called before the iteration starts its load threads, because a forked child keeps only the
// calling thread, and a lock held by another would stay locked in it.
Child StartChild(const Devserver::DevServerOptions& options) {
    Child child;
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) return child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        Devserver::DevServer server;
        std::string error;
        // A failed start is reported as port -1, so the parent's read returns in either case.
        int p = server.Start(options, &error) ? server.Port() : -1;
        if (p < 0) std::fprintf(stderr, "server: %s\n", error.c_str());
        (void)!::write(ready[1], &p, sizeof p);
        char c;
        // Blocks until the parent closes its write end. The child had to close its own copy of
        // that end first, or the end of the pipe would never come.
        while (::read(stop[0], &c, 1) > 0) {
        }
        server.Stop();
        // Leaves without running the exit handlers and static destructors copied from the
        // benchmark process.
        std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    child.stop = stop[1];
    (void)!::read(ready[0], &child.port, sizeof child.port);
    ::close(ready[0]);
    // If the child died before writing, the read met the end of the pipe and the port is still -1,
    // which the caller tests.
    return child;
}

// Returns only when the child has exited, so the next server opens the database after the first
// has let go of it.
void StopChild(Child& child) {
    ::close(child.stop);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
}

void BM_DevserverLoad(benchmark::State& state) {
    Platform::Log::SetLevel(Platform::LogLevel::Warning);
    const int hostile = static_cast<int>(state.range(0));
    const int clients = Clients();
    int seconds = 30;
    if (const char* env = std::getenv("TRALVO_DEVSERVER_LOAD_SECONDS")) seconds = std::clamp(std::atoi(env), 1, 60);
    const auto dir = std::filesystem::temp_directory_path() / ("tralvo-devserver-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    Devserver::DevServerOptions options;
    options.dbPath = (dir / "load.sqlite").string();
    options.port = 0;
    options.seed.dwellings.clear();
    for (int i = 0; i < clients; ++i) options.seed.dwellings.push_back({"1011AB", Number(i), "", Pin(i)});
    options.seed.orderedDwelling = -1;
    // TRALVO_DEVSERVER_LOAD_CHEAP_HASH=1 measures the rest without argon2id's cost per login.
    if (std::getenv("TRALVO_DEVSERVER_LOAD_CHEAP_HASH")) {
        options.pwhashOpsLimit = 1;
        options.pwhashMemLimit = 8192;
    }

    for (auto _ : state) {
        // Each iteration starts from a newly seeded database, so no marker of an earlier run can
        // pass for a save of this one.
        std::filesystem::remove(options.dbPath);
        std::string error;
        if (!Devserver::DevServer::SeedOnly(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Child child = StartChild(options);
        if (child.pid <= 0 || child.port <= 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        const int port = child.port;
        const Memory idle = ServerMemory(child.pid);
        Stats stats;
        // -1 stands for no confirmed save. Real markers start at 1, for client 0's first save, so
        // the two can't be confused.
        std::vector<double> lastSaved(static_cast<size_t>(clients), -1);
        std::atomic<uint64_t> mismatches{0}, reopened{0};
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(seconds);
        std::thread hostileThread;
        if (hostile > 0) {
            hostileThread = std::thread(RunHostile, port, hostile, deadline, std::ref(reopened));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // open before the clients start
        }
        std::thread probe(RunProbe, port, deadline, std::ref(stats));
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back(RunClient, i, port, deadline, std::ref(stats), std::ref(lastSaved), std::ref(mismatches));
        }
        // After these joins no request is under way and every Timed has merged its samples. The
        // elapsed time below therefore includes requests that ran past the deadline.
        for (auto& t : threads) t.join();
        probe.join();
        if (hostileThread.joinable()) hostileThread.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Has to come before StopChild, since the memory figures go when the process ends.
        const Memory loaded = ServerMemory(child.pid);
        StopChild(child);

        // After a restart every dwelling must hold exactly its own client's last save.
        Devserver::DevServer server;
        if (!server.Start(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // One planner login reads every dwelling's configuration, in place of a resident login for
        // each.
        httplib::Client planner("127.0.0.1", server.Port());
        auto login = planner.Post("/login",
                                  json::serialize(json::object{{"password", options.seed.plannerPassword},
                                                               {"email", options.seed.plannerEmail}}),
                                  "application/json");
        uint64_t lost = 0;
        if (login && login->status == 200) {
            const httplib::Headers auth{{"authorization", std::string(json::parse(login->body).at("id").as_string())}};
            for (int i = 0; i < clients; ++i) {
                auto r = planner.Get(("/configuration/" + SubArea(i)).c_str(), auth);
                if (!r || r->status != 200) {
                    // A configuration that can't be read counts as one lost save, even if its
                    // client never saved.
                    ++lost;
                    continue;
                }
                json::value cfg = json::parse(r->body);
                const std::string selected(cfg.at("selectedDesignId").as_string());
                for (const auto& d : cfg.at("designs").as_array()) {
                    if (d.at("id").as_string() != selected) continue;
                    const double stored = d.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>();
                    // Client 3 with 300005 confirmed counts as lost if 300004 is stored, an older
                    // save, or 400002, another client's. Dwellings without a confirmed save are
                    // skipped.
                    if (lastSaved[i] >= 0 && stored != lastSaved[i]) ++lost;
                }
            }
        } else {
            // Without the planner's token nothing can be verified, so every dwelling is counted as
            // lost and the run can't look good by accident.
            lost = static_cast<uint64_t>(clients);
        }
        server.Stop();

        // Logins and other client requests together; the probe's samples stay out and have their
        // own counters.
        std::vector<int64_t> all = stats.micros;
        all.insert(all.end(), stats.loginMicros.begin(), stats.loginMicros.end());
        state.counters["clients"] = clients;
        state.counters["hostile_connections"] = hostile;
        state.counters["hostile_reopened"] = static_cast<double>(reopened.load());
        state.counters["seconds"] = elapsed;
        state.counters["requests"] = static_cast<double>(stats.requests.load());
        state.counters["requests_per_s"] = static_cast<double>(stats.requests.load()) / elapsed;
        state.counters["logins"] = static_cast<double>(stats.loginMicros.size());
        state.counters["p50_ms"] = Percentile(all, 0.50);
        state.counters["p99_ms"] = Percentile(all, 0.99);
        state.counters["p50_not_login_ms"] = Percentile(stats.micros, 0.50);
        state.counters["p99_not_login_ms"] = Percentile(stats.micros, 0.99);
        state.counters["p99_login_ms"] = Percentile(stats.loginMicros, 0.99);
        state.counters["probe_p50_ms"] = Percentile(stats.probeMicros, 0.50);
        state.counters["probe_p99_ms"] = Percentile(stats.probeMicros, 0.99);
        state.counters["probe_max_ms"] = Percentile(stats.probeMicros, 1.0);
        state.counters["server_idle_rss_mib"] = idle.currentMiB;
        state.counters["server_peak_rss_mib"] = loaded.peakMiB;
        state.counters["server_end_rss_mib"] = loaded.currentMiB;
        state.counters["failed"] = static_cast<double>(stats.failures.load());
        for (const auto& [status, n] : stats.failedStatus) {
            state.counters["failed_status_" + std::to_string(status)] = static_cast<double>(n);
        }
        state.counters["read_back_mismatch"] = static_cast<double>(mismatches.load());
        state.counters["lost_or_mixed_after_restart"] = static_cast<double>(lost);
    }
    // With an error code, a failed cleanup doesn't throw after the results are in.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The argument is the number of hostile connections. One iteration already lasts the whole load
// time, so it isn't repeated, and real time is used because the work happens in other threads and
// in the child process.
BENCHMARK(BM_DevserverLoad)->Arg(0)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
