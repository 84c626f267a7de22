// The resident's waits that a person feels, warm cache, in the built app (headless, on the wall
// clock) against the demo backend on loopback:
//   login -> overview on screen       the tap on "Inloggen" to the room tiles drawn
//   overview tap -> furnished room    the tap on the bathroom's tile to the room standing with all
//                                     its products in the scene (tap_to_furnished_room_s); the
//                                     choice dots, which the screen shows a second after the
//                                     products are ready, follow (tap_to_room_dots_s)
//   save -> "Succesvol opgeslagen!"   the tap on the save button to the notification drawn
// A first run (journey_bench_warmup.script) logs in, accepts the privacy statement, opens the
// bathroom and saves, so models, textures and pictures are in the app's cache; each measured
// run is then one start of the app with journey_bench.script, whose "mark" lines are timed as
// they arrive. Goal: each wait under 1 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "DevServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Backend {
    Backend() {
        dir = fs::temp_directory_path() / ("tralvo-journey-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        Devserver::DevServerOptions o;
        o.port = 0;
        o.dbPath = (dir / "devserver.sqlite").string();
        o.pwhashOpsLimit = 1;
        o.pwhashMemLimit = 8192;
        std::string error;
        if (!server.Start(o, &error)) throw std::runtime_error("demo backend: " + error);
    }
    ~Backend() {
        server.Stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    Devserver::DevServer server;
};

// Runs the app with a script; the time each "[script] mark NAME" line arrived. Bounded: the
// app ends itself after 120 s of its time, and is killed after 180 s of ours.
using Trace = std::vector<std::pair<Clock::time_point, std::string>>;
std::map<std::string, Clock::time_point> RunApp(const Backend& b, const std::string& script, Trace* trace = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string app = std::string(TRALVO_BINARY_DIR) + "/src/app/tralvo";
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(b.server.Port());
    const std::string data = (b.dir / "data").string();
    const std::string path = std::string(TRALVO_BENCH_DIR) + "/" + script;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::dup2(fds[1], 1);
        ::execl(app.c_str(), "tralvo", "--headless", "--real-clock", "--size", "1280x720", "--seconds", "120",
                "--data-dir", data.c_str(), "--endpoint", endpoint.c_str(), "--script", path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::map<std::string, Clock::time_point> marks;
    std::string pending, all;
    const auto end = Clock::now() + std::chrono::seconds(180);
    char buf[4096];
    while (Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        const auto now = Clock::now();
        pending.append(buf, static_cast<size_t>(n));
        all.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            const size_t at = line.find("[script] mark ");
            if (at != std::string::npos) marks[line.substr(at + 14)] = now;
            if (trace) trace->emplace_back(now, line);
        }
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(script + " failed:\n" + all.substr(all.size() > 3000 ? all.size() - 3000 : 0));
    return marks;
}

double Seconds(const std::map<std::string, Clock::time_point>& m, const std::string& from, const std::string& to) {
    auto a = m.find(from), b = m.find(to);
    if (a == m.end() || b == m.end()) throw std::runtime_error("missing mark " + (a == m.end() ? from : to));
    return std::chrono::duration<double>(b->second - a->second).count();
}

void PrintTrace(const Trace& trace, const std::map<std::string, Clock::time_point>& m, const std::string& from,
                const std::string& to) {
    auto a = m.find(from), b = m.find(to);
    if (a == m.end() || b == m.end()) return;
    for (const auto& [at, line] : trace)
        if (at >= a->second && at <= b->second)
            std::fprintf(stderr, "%8.1f ms  %s\n", std::chrono::duration<double, std::milli>(at - a->second).count(),
                         line.c_str());
}

void BM_ResidentWaitsWarmCache(benchmark::State& state) {
    try {
        Backend backend;
        RunApp(backend, "journey_bench_warmup.script");
        double login = 0, room = 0, furnished = 0, save = 0;
        int runs = 0;
        for (auto _ : state) {
            // TRALVO_BENCH_TRACE=1: the app's lines from the tile's tap to the room on screen, each
            // with its arrival in ms after the tap, to see where the wait goes.
            Trace trace;
            const bool tracing = std::getenv("TRALVO_BENCH_TRACE") != nullptr;
            const auto marks = RunApp(backend, "journey_bench.script", tracing ? &trace : nullptr);
            if (tracing) PrintTrace(trace, marks, "tile-tapped", "room-shown");
            const double l = Seconds(marks, "login-tapped", "overview-shown");
            const double r = Seconds(marks, "tile-tapped", "room-shown");
            const double f = Seconds(marks, "tile-tapped", "room-furnished");
            const double s = Seconds(marks, "save-tapped", "saved-shown");
            state.SetIterationTime(l + r + s);
            login += l;
            room += r;
            furnished += f;
            save += s;
            ++runs;
        }
        state.counters["login_to_overview_s"] = login / runs;
        state.counters["tap_to_furnished_room_s"] = furnished / runs;
        state.counters["tap_to_room_dots_s"] = room / runs;
        state.counters["save_to_saved_s"] = save / runs;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_ResidentWaitsWarmCache)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
