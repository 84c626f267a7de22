// The HTTP client beside the naive way, and the memory of serial large downloads.
//
//   BM_ClientBatch/<scheme>:  500 GETs of a 5 KB JSON body issued together, as the catalogue
//                             fill does, through Platform::Http::Client, completions delivered
//                             by the engine's frame loop.
//   BM_CurlMultiDirect/<scheme>: the same batch on curl's multi interface used directly.
//   BM_NaiveSerial/<scheme>:  the same 500 GETs one after another, each on a new curl easy
//                             handle (a new connection, and over HTTPS a full handshake).
//   BM_SerialDownloads5MB:    50 downloads of 5 MB one after another through the download
//                             manager; "peak_MB" is the growth of the peak resident set over
//                             the run (bodies must be released after their callbacks).
//   BM_EndlessRecords:        40 product-record GETs issued together whose answers never end;
//                             each is cut off at the records' body limit. "peak_MB" is the
//                             growth of the peak resident set (bounded by the transfers in
//                             flight times the limit), "limit_MB" the limit.
// The servers (cpp-httplib, plain and TLS with the test certificates) run in a child
// process, so their buffers do not count in this process's memory.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/DownloadManager.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/Storage.h"

namespace {

constexpr int kBatch = 500;
constexpr size_t kJsonBytes = 5 * 1024;
constexpr size_t kBigBytes = 5 * 1024 * 1024;

int g_httpPort = 0;
int g_httpsPort = 0;
pid_t g_child = -1;

std::string Fixture(const std::string& name) { return std::string(TRALVO_FIXTURES_DIR) + "/net/" + name; }

std::string JsonBody() {
    std::string s = "{\"result\":[";
    for (int i = 0; s.size() + 64 < kJsonBytes; ++i) {
        if (i > 0) s += ",";
        s += "{\"id\":\"" + std::to_string(i) + "\",\"name\":\"Product\"}";
    }
    s += "]}";
    s.resize(kJsonBytes - 1, ' ');
    s += '\n';
    return s;
}

void ServeForever(int writeFd) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string json = JsonBody();
    const std::string big(kBigBytes, 'm');
    auto setup = [&](httplib::Server& s) {
        s.set_tcp_nodelay(true);
        s.set_keep_alive_max_count(1000000);
        s.Get("/json", [&](const httplib::Request&, httplib::Response& res) { res.set_content(json, "application/json"); });
        s.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(big, "application/octet-stream");
        });
        s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, '[');
                return sink.write(block.data(), block.size());
            });
        });
    };
    httplib::Server plain;
    httplib::SSLServer tls(Fixture("server.pem").c_str(), Fixture("server.key").c_str());
    setup(plain);
    setup(tls);
    int ports[2] = {plain.bind_to_any_port("127.0.0.1"), tls.bind_to_any_port("127.0.0.1")};
    if (write(writeFd, ports, sizeof ports) != sizeof ports) _exit(1);
    close(writeFd);
    std::thread t([&] { tls.listen_after_bind(); });
    plain.listen_after_bind();
    t.join();
    _exit(0);
}

std::string Url(bool https, const char* path) {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(https ? g_httpsPort : g_httpPort) +
           path;
}

size_t Discard(char*, size_t size, size_t count, void* user) {
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void BM_NaiveSerial(benchmark::State& state) {
    const bool https = state.range(0) == 1;
    const std::string url = Url(https, "/json");
    const std::string ca = Fixture("ca.pem");
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            CURL* easy = curl_easy_init();
            size_t received = 0;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
            if (curl_easy_perform(easy) != CURLE_OK || received != kJsonBytes) state.SkipWithError("naive GET failed");
            curl_easy_cleanup(easy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(https ? "https" : "http");
}

void BM_ClientBatch(benchmark::State& state) {
    const bool https = state.range(0) == 1;
    const std::string url = Url(https, "/json");
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    auto& client = Platform::Http::Client::Instance();
    Platform::Http::Settings settings;
    settings.caBundlePath = Fixture("ca.pem");
    client.SetSettings(settings);
    auto batch = [&] {
        int done = 0, failed = 0;
        for (int i = 0; i < kBatch; ++i) {
            Platform::Http::Request req;
            req.url = url;
            req.headers = {{"Content-Type", "application/json"}, {"x-ibm-client-id", "0"}, {"authorization", "t"}};
            client.Send(std::move(req), [&](Platform::Http::Response& r) {
                ++done;
                if (!r.IsSuccess() || r.body.size() != kJsonBytes) ++failed;
            });
        }
        while (done < kBatch) {
            client.WaitForCompletion(std::chrono::milliseconds(5));
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
        return failed == 0;
    };
    // One untimed batch opens the connections: cpp-httplib listens with a backlog of 5, so
    // eight connects at once can lose a SYN to the 1 s retransmission, which is the test
    // server's limit and not the client's.
    if (!batch()) state.SkipWithError("client GET failed");
    for (auto _ : state)
        if (!batch()) state.SkipWithError("client GET failed");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(https ? "https" : "http");
    // The test server serves a connection per thread from a small pool: idle connections
    // kept open here would starve the next benchmark's.
    client.CloseConnections();
}

// The peer: curl's multi interface used directly (500 easy handles, one multi handle with the
// same connection limit), with no frame loop and no completion queue.
void BM_CurlMultiDirect(benchmark::State& state) {
    const bool https = state.range(0) == 1;
    const std::string url = Url(https, "/json");
    const std::string ca = Fixture("ca.pem");
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    auto batch = [&] {
        std::vector<size_t> received(kBatch, 0);
        for (int i = 0; i < kBatch; ++i) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received[static_cast<size_t>(i)]);
            curl_multi_add_handle(multi, easy);
        }
        int running = 1, failed = 0;
        while (running) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->data.result != CURLE_OK) ++failed;
                curl_multi_remove_handle(multi, msg->easy_handle);
                curl_easy_cleanup(msg->easy_handle);
            }
            if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (size_t r : received)
            if (r != kJsonBytes) ++failed;
        return failed == 0;
    };
    if (!batch()) state.SkipWithError("multi GET failed");  // opens the connections, as above
    for (auto _ : state)
        if (!batch()) state.SkipWithError("multi GET failed");
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(https ? "https" : "http");
}

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long CurrentRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SerialDownloads5MB(benchmark::State& state) {
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    const std::string dir = "/tmp/tralvo-net-bench-" + std::to_string(getpid());
    Platform::Storage::SetDataDirectory(dir);
    Platform::Http::Client::Instance().SetSettings(Platform::Http::Settings{});
    WebRequester::SetSettings(WebRequesterSetting("Bench", Url(false, ""), "0"));
    // "/big" counts as a record: allow it its 5 MB.
    Velto::Net::TransferLimits limits;
    limits.records.maxBytes = 2 * kBigBytes;
    WebRequester::SetTransferLimits(limits);
    double peakMb = 0;
    for (auto _ : state) {
        ResetPeakRss();
        const long before = CurrentRssKb();
        int done = 0, failed = 0;
        // Queued at once; the manager runs them one after another.
        for (int i = 0; i < 50; ++i)
            DownloadManager::Instance().Download(
                "/big?n=" + std::to_string(i), "0", false, "t", DownloadManager::DownloadType::BYTE, false,
                [&](bool ok, const std::string&, const std::string&, DownloadManager::DownloadType, const std::string*,
                    const Platform::Http::Bytes* bytes) {
                    ++done;
                    if (!ok || !bytes || bytes->size() != kBigBytes) ++failed;
                },
                "bench", false);
        while (done < 50) {
            Platform::Http::Client::Instance().WaitForCompletion(std::chrono::milliseconds(5));
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
        if (failed) state.SkipWithError("download failed");
        peakMb = std::max(peakMb, (PeakRssKb() - before) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["body_MB"] = kBigBytes / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * 50 * static_cast<int64_t>(kBigBytes));
    WebRequester::SetTransferLimits(Velto::Net::TransferLimits{});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void BM_EndlessRecords(benchmark::State& state) {
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    Platform::Http::Client::Instance().SetSettings(Platform::Http::Settings{});
    WebRequester::SetSettings(WebRequesterSetting("Bench", Url(false, ""), "0"));
    const Velto::Net::TransferLimits limits;  // the shipped defaults
    WebRequester::SetTransferLimits(limits);
    double peakMb = 0;
    for (auto _ : state) {
        ResetPeakRss();
        const long before = CurrentRssKb();
        int done = 0, cut = 0;
        for (int i = 0; i < 40; ++i)
            WebRequester::SendGetRequest("/endless?product=" + std::to_string(i), "t",
                                         WebRequester::TextCallback([&](bool ok, const std::string&) {
                                             ++done;
                                             if (!ok) ++cut;
                                         }));
        while (done < 40) {
            Platform::Http::Client::Instance().WaitForCompletion(std::chrono::milliseconds(5));
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
        if (cut != 40) state.SkipWithError("an endless answer was not cut off");
        peakMb = std::max(peakMb, (PeakRssKb() - before) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["limit_MB"] = limits.records.maxBytes / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * 40);
    Platform::Http::Client::Instance().CloseConnections();
}

BENCHMARK(BM_ClientBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMultiDirect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaiveSerial)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SerialDownloads5MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EndlessRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    g_child = fork();
    if (g_child == 0) {
        close(fds[0]);
        ServeForever(fds[1]);
    }
    close(fds[1]);
    int ports[2] = {0, 0};
    if (read(fds[0], ports, sizeof ports) != sizeof ports) return 1;
    close(fds[0]);
    g_httpPort = ports[0];
    g_httpsPort = ports[1];
    curl_global_init(CURL_GLOBAL_DEFAULT);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(g_child, SIGTERM);
    waitpid(g_child, nullptr, 0);
    return 0;
}
