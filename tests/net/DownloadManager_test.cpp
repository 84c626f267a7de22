// The download manager and its cache against loopback servers: the overlay counter, merging,
// priority and callback order with several transfers in flight, stalled and broken transfers,
// bodies checked before they are cached, versions on disk, the index (written once per batch,
// readable after a kill) and cache paths that stay inside the folder.
#include "net/DownloadManager.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "net/CacheIndex.h"
#include "net/NetTestSupport.h"
#include "net/UrlPath.h"
#include "platform/http/MemoryTransport.h"
#include "platform/image/ImageEncoding.h"

namespace {

using namespace NetTest;
using Type = DownloadManager::DownloadType;
using Kind = DownloadManager::Kind;
using Bytes = DownloadManager::Bytes;
namespace fs = std::filesystem;

// What one callback received. The contents are copied, so they can be read after the callback, and
// calls shows a callback that ran twice or not at all.
struct Result {
    int calls = 0;
    bool ok = false;
    std::string message;
    std::string command;
    bool hadString = false;
    std::string text;
    bool hadBytes = false;
    Bytes bytes;
    bool fromCache = false;
    std::string decodeError = "<none>";
    size_t meshes = 0;
    int textureWidth = 0;
};

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Png(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 120);
    const Bytes png = Platform::ImageEncoding::EncodePng(width, height, 4, rgba.data());
    return AsText(png);
}

// One triangle: three vertices and a face that names them by number, counted from 1. Other tests
// cut it at a byte offset or replace the face line, so its exact text matters.
const std::string kModel = "o body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::string ReadAll(const fs::path& p) {
    // Binary mode, so the bytes come back unchanged. A file that can't be opened gives an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Holds the server's answers for some paths until released (or for five seconds at most).
class Gate {
public:
    void Wait() {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so a handler that comes after Open() passes at
        // once. The five seconds keep a failing test from blocking a server thread for good.
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
    }
    void Open() {
        {
            // The flag changes under the mutex, so a waiter can't miss it between its check and
            // its sleep.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    ~Gate() { Open(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class DownloadManagerTest : public ::testing::Test {
protected:
    NetEnvironment env;
    FrameLoop loop;
    TestServer server;

    void SetUp() override { env.UseEndpoint(server.Url()); }

    static DownloadManager::DeliveryCallback Into(Result& r, std::vector<std::string>* order = nullptr) {
        // Holds a reference to r and the pointer order, so what they refer to must live until the
        // callback has run.
        return [&r, order](const DownloadManager::Delivery& d) {
            ++r.calls;
            r.ok = d.success;
            r.message = d.message;
            r.command = d.command;
            r.hadString = d.text != nullptr;
            if (d.text) r.text = *d.text;
            r.hadBytes = d.bytes != nullptr;
            if (d.bytes) r.bytes = *d.bytes;
            r.fromCache = d.fromCache;
            if (d.decoded) {
                r.decodeError = d.decoded->error;
                r.meshes = d.decoded->meshes.size();
                r.textureWidth = d.decoded->texture ? d.decoded->texture->GetWidth() : 0;
            }
            if (order) order->push_back(d.command);
        };
    }
    // The callback form the backend API uses.
    static DownloadManager::DownloadResult Plain(Result& r, std::vector<std::string>* order = nullptr) {
        return [&r, order](bool ok, const std::string& message, const std::string& command, Type,
                           const std::string* text, const Bytes* bytes) {
            ++r.calls;
            r.ok = ok;
            r.message = message;
            r.command = command;
            r.hadString = text != nullptr;
            if (text) r.text = *text;
            r.hadBytes = bytes != nullptr;
            if (bytes) r.bytes = *bytes;
            if (order) order->push_back(command);
        };
    }
    void Get(const std::string& command, Result& r, const std::string& version = "0", Type type = Type::BYTE,
             bool priority = false, bool block = false, bool cache = true) {
        // By default the request is for version "0", cached, in the normal queue and without the
        // overlay; no Kind is given.
        DownloadManager::Instance().Download(command, version, cache, "tok", type, priority, Plain(r), "test", block);
    }
    void GetKind(const std::string& command, Kind kind, Result& r, Type type = Type::BYTE, bool priority = false,
                 std::vector<std::string>* order = nullptr) {
        // Version "0" and caching are fixed here. The Kind says how the body is to be decoded and
        // checked, and the delivery carries the outcome.
        DownloadManager::Instance().Download(command, "0", true, "tok", type, kind, priority, Into(r, order), "test",
                                             false);
    }
    void WaitIdle() {
        // A fatal failure in a helper ends just the helper, so a test goes on after a timeout and
        // its own checks run.
        ASSERT_TRUE(loop.RunUntil([] { return !DownloadManager::Instance().IsDownloading(); }));
    }
    // A handler that counts how many of its requests run at once.
    void AnswerCounting(const std::string& path, const std::string& body, int delayMs = 0) {
        // body and delayMs are captured by value, because the handler runs long after this
        // function has returned.
        server.Http().Get(path, [this, body, delayMs](const httplib::Request&, httplib::Response& res) {
            const int now = ++active_;
            int seen = maxActive_.load();
            // Raises the maximum without a lock. When another thread changed maxActive_ first,
            // seen is reloaded and compared again: with now = 3 and a stored 2 it writes 3, with a
            // stored 4 it stops.
            while (now > seen && !maxActive_.compare_exchange_weak(seen, now)) {
            }
            if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            --active_;
            res.set_content(body, "application/octet-stream");
        });
    }
    // Atomic, since handlers on several server threads change them while the test runs.
    std::atomic<int> active_{0};
    std::atomic<int> maxActive_{0};
};

// --- The overlay counter ---

TEST_F(DownloadManagerTest, BlockingRequestsCountUpInTheOverlayAndItHidesAtTheEnd) {
    for (const char* p : {"/a", "/b", "/c"}) server.Answer(p, 200, p);
    Result a, b, c;
    Get("/a", a, "0", Type::BYTE, false, true);
    Get("/b", b, "0", Type::BYTE, false, true);
    Get("/c", c, "0", Type::BYTE, false, true);
    // No frame has run yet, so the counter shows three requested and none done.
    EXPECT_TRUE(Velto::Net::LoaderLink::OverlayShown());
    EXPECT_EQ(Velto::Net::LoaderLink::Current().overlayText, "Even geduld alstublieft (0 van 3) wordt gedownload");
    WaitIdle();
    // All three go out at once; the texts set while they were requested come first.
    EXPECT_EQ(Velto::Net::LoaderLink::Current().history,
              (std::vector<std::string>{"laden...", "Even geduld alstublieft (0 van 1) wordt gedownload",
                                        "Even geduld alstublieft (0 van 2) wordt gedownload",
                                        "Even geduld alstublieft (0 van 3) wordt gedownload",
                                        "Even geduld alstublieft (1 van 3) wordt gedownload",
                                        "Even geduld alstublieft (2 van 3) wordt gedownload"}));
    EXPECT_FALSE(Velto::Net::LoaderLink::OverlayShown());
    // Both counters go back to zero with the last download, so the next batch starts counting from
    // the beginning.
    EXPECT_EQ(DownloadManager::Instance().DownloadCount(), 0);
    EXPECT_EQ(DownloadManager::Instance().ProcessedDownloads(), 0);
    EXPECT_EQ(a.calls + b.calls + c.calls, 3);
}

TEST_F(DownloadManagerTest, BackgroundIndicatorAndCounterWhileBlockingDownloadsWait) {
    Gate gate;
    server.Answer("/bg", 200, "bg");
    server.Http().Get("/a", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("a", "text/plain");
    });
    server.Answer("/b", 200, "b");
    // A reference, so the checks below see the state as it changes while the loop runs.
    const auto& link = Velto::Net::LoaderLink::Current();
    Result bg, a, b;
    Get("/bg", bg);
    // A request that doesn't block is shown in the background list and leaves the overlay alone.
    EXPECT_EQ(link.background.size(), 1u);
    EXPECT_FALSE(link.overlayShown);
    Get("/a", a, "0", Type::BYTE, false, true);
    Get("/b", b, "0", Type::BYTE, false, true);
    ASSERT_TRUE(loop.RunUntil([&] { return bg.calls == 1; }));
    EXPECT_TRUE(link.overlayShown);
    // The background download is already delivered but not counted here: the total holds the two
    // blocking ones.
    EXPECT_EQ(link.overlayText, "Even geduld alstublieft (0 van 2) wordt gedownload");
    gate.Open();
    WaitIdle();
    EXPECT_FALSE(link.overlayShown);
    EXPECT_TRUE(link.background.empty());
}

// --- Merging, priority and order ---

TEST_F(DownloadManagerTest, RequestsForOneCommandWaitingOrInFlightShareOneTransfer) {
    server.Answer("/busy", 200, "busy");
    server.Answer("/shared", 200, "shared body");
    Result busy, first, second, third;
    Get("/busy", busy);
    Get("/shared", first);
    Get("/shared", second, "7", Type::STRING);  // merged: the first request's version and type stay
    Get("/shared", third);
    // Two transfers for four requests: the three for /shared count as one.
    EXPECT_EQ(DownloadManager::Instance().InFlight(), 2u);
    WaitIdle();
    EXPECT_EQ(server.Count("/shared"), 1u);
    for (Result* r : {&first, &second, &third}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(r->ok);
        // The second request asked for STRING, yet it gets bytes like the first, whose type
        // decides.
        EXPECT_TRUE(r->hadBytes);
        EXPECT_EQ(AsText(r->bytes), "shared body");
    }
    // Once delivered, a request for the command is a transfer of its own again.
    Result later;
    // The last argument turns the cache off; otherwise the stored body would be served and the
    // server's count would stay at 1.
    Get("/shared", later, "0", Type::BYTE, false, false, false);
    WaitIdle();
    EXPECT_EQ(server.Count("/shared"), 2u);
    EXPECT_EQ(later.calls, 1);
}

TEST_F(DownloadManagerTest, PriorityRequestsGoBeforeWaitingNormalOnesOneAtATime) {
    DownloadManager::Settings one;
    // With one slot /n1 starts at once, before any priority request exists, and the other four
    // wait. The slot then goes to /p1 and /p2 before /n2 and /n3.
    one.maxInFlight = 1;
    DownloadManager::Instance().SetSettings(one);
    for (const char* p : {"/n1", "/n2", "/n3", "/p1", "/p2"}) server.Answer(p, 200, p);
    std::vector<std::string> order;
    Result r[5];
    auto& dm = DownloadManager::Instance();
    dm.Download("/n1", "0", false, "t", Type::STRING, false, Plain(r[0], &order), "test", false);
    dm.Download("/n2", "0", false, "t", Type::STRING, false, Plain(r[1], &order), "test", false);
    dm.Download("/n3", "0", false, "t", Type::STRING, false, Plain(r[2], &order), "test", false);
    dm.Download("/p1", "0", false, "t", Type::STRING, true, Plain(r[3], &order), "test", false);
    dm.Download("/p2", "0", false, "t", Type::STRING, true, Plain(r[4], &order), "test", false);
    WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"/n1", "/p1", "/p2", "/n2", "/n3"}));
    // The server sees the same order as the callbacks, since with one slot no transfer can
    // overtake another.
    EXPECT_EQ(server.Paths(), order);
}

TEST_F(DownloadManagerTest, PriorityRequestsStartBeforeWaitingNormalOnesWithSeveralInFlight) {
    DownloadManager::Settings two;
    two.maxInFlight = 2;
    DownloadManager::Instance().SetSettings(two);
    // In memory, so the order in which requests are handed to the client is exactly the order
    // they start in; answers are held until let go.
    Platform::Http::ScopedMemoryTransport answers;
    // The bodies are quoted, so they are JSON strings and can be read as records.
    for (const char* p : {"/n1", "/n2", "/n3", "/n4", "/p1", "/p2"})
        answers->Answer(Platform::Http::Method::Get, p, {200, std::string("\"") + p + "\""});
    answers->Hold(true);
    std::vector<std::string> order;
    Result r[6];
    const char* normal[] = {"/n1", "/n2", "/n3", "/n4"};
    for (int i = 0; i < 4; ++i) GetKind(normal[i], Kind::Record, r[i], Type::STRING, false, &order);
    GetKind("/p1", Kind::Record, r[4], Type::STRING, true, &order);
    GetKind("/p2", Kind::Record, r[5], Type::STRING, true, &order);
    // /n1 and /n2 took the two slots before the priority requests were made; a running transfer is
    // not pushed out.
    EXPECT_EQ(DownloadManager::Instance().InFlight(), 2u);
    EXPECT_EQ(DownloadManager::Instance().Waiting(), 4u);
    ASSERT_TRUE(loop.RunUntil([&] {
        // Released in every frame and not once, because the waiting requests start only when a
        // slot comes free.
        answers->Release();
        return !DownloadManager::Instance().IsDownloading();
    }));
    std::vector<std::string> started;
    for (const auto& sent : answers->Requests()) started.push_back(sent.target);
    EXPECT_EQ(started, (std::vector<std::string>{"/n1", "/n2", "/p1", "/p2", "/n3", "/n4"}));
    // Callbacks keep each queue's order.
    std::vector<std::string> normals, priorities;
    // The second character of the command tells the queues apart: n or p. No order between the two
    // queues is asserted.
    for (const auto& c : order) (c[1] == 'n' ? normals : priorities).push_back(c);
    EXPECT_EQ(normals, (std::vector<std::string>{"/n1", "/n2", "/n3", "/n4"}));
    EXPECT_EQ(priorities, (std::vector<std::string>{"/p1", "/p2"}));
}

TEST_F(DownloadManagerTest, CallbacksRunInQueueOrderThoughTransfersFinishInAnotherOrder) {
    // The first requested answers last: 200, 150, 100, 50 and 0 ms.
    const std::vector<std::string> paths = {"/s0", "/s1", "/s2", "/s3", "/s4"};
    for (size_t i = 0; i < paths.size(); ++i)
        AnswerCounting(paths[i], "\"" + paths[i] + "\"", static_cast<int>(50 * (paths.size() - 1 - i)));
    std::vector<std::string> order;
    Result r[5];
    for (size_t i = 0; i < paths.size(); ++i) GetKind(paths[i], Kind::Record, r[i], Type::STRING, false, &order);
    WaitIdle();
    // Three at once is enough as proof and leaves room for a slow machine; the five delays overlap
    // for at most 200 ms.
    EXPECT_GE(maxActive_.load(), 3) << "the transfers did not run side by side";
    EXPECT_EQ(order, paths);
    for (const Result& x : r) EXPECT_TRUE(x.ok);
}

TEST_F(DownloadManagerTest, StringResultCarriesTheTextInMessageAndResult) {
    server.Answer("/product/5", 200, "{\"result\":{}}");
    server.Answer("/fail", 500, "nope");
    Result ok, fail;
    Get("/product/5", ok, "0", Type::STRING);
    Get("/fail", fail, "0", Type::STRING);
    WaitIdle();
    EXPECT_TRUE(ok.ok);
    // For STRING the body comes twice, in message and in text. On failure message holds the status
    // with its code, where a BYTE request gets just the reason.
    EXPECT_EQ(ok.message, "{\"result\":{}}");
    EXPECT_TRUE(ok.hadString);
    EXPECT_EQ(ok.text, "{\"result\":{}}");
    EXPECT_FALSE(ok.hadBytes);
    EXPECT_EQ(ok.command, "/product/5");
    EXPECT_FALSE(fail.ok);
    EXPECT_EQ(fail.message, "[500] Internal Server Error");
}

// --- Several in flight: batches, budgets, stalls and broken transfers ---

TEST_F(DownloadManagerTest, CacheHitsAreDeliveredInBatchesWithinTheFrameBudget) {
    auto& dm = DownloadManager::Instance();
    constexpr int kFiles = 40;
    // Fills the cache directly, so the downloads below can be served without the server.
    for (int i = 0; i < kFiles; ++i) dm.CacheDownload(std::to_string(i), "/hit/" + std::to_string(i), "0");
    struct Case {
        // A budget of one second hands over all 40 callbacks in at most five frames; a zero budget
        // takes exactly 40 frames.
        double budget;
        size_t minFrames, maxFrames;  // frames in which callbacks ran
    } cases[] = {{1.0, 1, 5}, {0.0, kFiles, kFiles}};  // a zero budget still hands over one per frame
    for (const Case& c : cases) {
        DownloadManager::Settings s;
        s.frameBudgetSeconds = c.budget;
        dm.SetSettings(s);
        std::set<uint64_t> frames;
        int served = 0;
        for (int i = 0; i < kFiles; ++i)
            dm.Download("/hit/" + std::to_string(i), "0", true, "tok", Type::STRING, Kind::Record, false,
                        [&, i](const DownloadManager::Delivery& d) {
                            // A set keeps each frame number once, so its size is the number of
                            // frames in which callbacks ran.
                            frames.insert(loop.Frames());
                            // Counts a delivery when it came from the cache and holds the text
                            // stored for its own number, so a mix-up between commands shows.
                            served += d.success && d.fromCache && d.text && *d.text == std::to_string(i);
                        },
                        "test", false);
        // The reads finish on the client's thread well within a frame of the app (16 ms); here
        // frames follow each other at once, so give the reads that time before the first one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WaitIdle();
        EXPECT_EQ(served, kFiles);
        EXPECT_GE(frames.size(), c.minFrames) << c.budget;
        EXPECT_LE(frames.size(), c.maxFrames) << c.budget;
    }
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(DownloadManagerTest, StalledTransferDoesNotHoldUpTheOthers) {
    Gate gate;
    server.Http().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("\"late\"", "application/json");
    });
    for (const char* p : {"/a", "/b", "/c", "/urgent"}) server.Answer(p, 200, "\"ok\"");
    std::vector<std::string> order;
    Result stall, a, b, c, urgent;
    // Requested first, so in the normal queue the callbacks of /a, /b and /c have to wait for it.
    GetKind("/stall", Kind::Record, stall, Type::STRING, false, &order);
    GetKind("/a", Kind::Record, a, Type::STRING, false, &order);
    GetKind("/b", Kind::Record, b, Type::STRING, false, &order);
    GetKind("/c", Kind::Record, c, Type::STRING, false, &order);
    GetKind("/urgent", Kind::Record, urgent, Type::STRING, true, &order);
    // The others are fetched and stored while the stalled one hangs; the priority queue's
    // callback is not held up by the normal queue.
    auto& dm = DownloadManager::Instance();
    // The cache entries show that the three bodies were stored although their callbacks have not
    // run: storing does not wait for the queue's order.
    ASSERT_TRUE(loop.RunUntil([&] {
        return urgent.calls == 1 && dm.HasCachedVersion("/a", "0") && dm.HasCachedVersion("/b", "0") &&
               dm.HasCachedVersion("/c", "0");
    }));
    EXPECT_EQ(stall.calls, 0);
    // The normal queue's callbacks keep their order behind it.
    EXPECT_EQ(a.calls + b.calls + c.calls, 0);
    gate.Open();
    WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"/urgent", "/stall", "/a", "/b", "/c"}));
    EXPECT_EQ(stall.text, "\"late\"");
}

TEST_F(DownloadManagerTest, BrokenTransfersFailAloneAndEveryCallbackRuns) {
    struct Case {
        const char* name;
        std::string url;
    };
    // Announces 100 bytes and sends 10, so the client can tell that the body is incomplete.
    RawServer cutBody("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    RawServer dropped("");
    RawServer cutHead("HTTP/1.1 200 OK\r\nContent-Len");
    const Case cases[] = {{"body shorter than its Content-Length", cutBody.Url()},
                          {"connection dropped without an answer", dropped.Url()},
                          {"answer cut inside its headers", cutHead.Url()},
                          {"backend gone", "http://127.0.0.1:" + std::to_string(ClosedPort())}};
    for (const Case& c : cases) {
        // A new manager for each address, so nothing queued for the previous one is carried over.
        DownloadManager::ResetInstance();
        env.UseEndpoint(c.url);
        Result r[3];
        GetKind("/product/1/model", Kind::Model, r[0], Type::STRING);
        GetKind("/product/1/texture", Kind::Texture, r[1]);
        GetKind("/product/1/texture", Kind::Texture, r[2]);  // merged
        WaitIdle();
        // Failed, or (a head cut short reads to curl as an empty answer) arrived unusable.
        for (const Result& x : r) {
            EXPECT_EQ(x.calls, 1) << c.name;
            EXPECT_TRUE(!x.ok || !x.decodeError.empty()) << c.name;
        }
        auto& dm = DownloadManager::Instance();
        // Neither index nor folder may keep anything: a stored half body would be served from disk
        // the next time.
        EXPECT_FALSE(dm.HasCachedVersion("/product/1/model", "0")) << c.name;
        EXPECT_FALSE(dm.HasCachedVersion("/product/1/texture", "0")) << c.name;
        EXPECT_FALSE(fs::exists(Velto::Net::CachedFilePath("/product/1/model"))) << c.name;
    }
}

// --- Bodies are checked before they are cached ---

TEST_F(DownloadManagerTest, OnlyBodiesThatReadAreCached) {
    struct Case {
        const char* path;
        Kind kind;
        Type type;
        std::string body;
        bool usable;
    };
    // The length is given because the bytes contain zeros, at which the string would otherwise
    // end.
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x04\x00", 13);
    const Case cases[] = {
        {"/product/1/model", Kind::Model, Type::STRING, kModel, true},
        {"/product/2/model", Kind::Model, Type::STRING, kModel.substr(0, 18), false},  // cut inside a "v" line
        {"/product/3/model", Kind::Model, Type::STRING, "", false},
        {"/product/4/model", Kind::Model, Type::STRING, gzip, false},
        {"/product/1/texture", Kind::Texture, Type::BYTE, Png(4, 2), true},
        {"/product/2/texture", Kind::Texture, Type::BYTE, Png(4, 2).substr(0, 40), false},
        {"/product/3/texture", Kind::Texture, Type::BYTE, "random bytes, no image", false},
        {"/product/4/picture", Kind::Picture, Type::BYTE, gzip, false},
        {"/product/1", Kind::Record, Type::STRING, "{\"result\":{\"id\":\"1\"}}", true},
        {"/product/2", Kind::Record, Type::STRING, "{\"result\":{\"id\":", false},
    };
    // Sized up front: the callbacks hold references to the elements, so the vector must not grow
    // while downloads run.
    std::vector<Result> r(std::size(cases));
    // The first 18 bytes of the model are the name line (7), one vertex line (8) and "v 1", so the
    // second model breaks off after one coordinate.
    for (size_t i = 0; i < std::size(cases); ++i) {
        server.Answer(cases[i].path, 200, cases[i].body, "application/octet-stream");
        GetKind(cases[i].path, cases[i].kind, r[i], cases[i].type);
    }
    WaitIdle();
    auto& dm = DownloadManager::Instance();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The transfer succeeded either way; what it is worth is in the decoded part.
        EXPECT_TRUE(r[i].ok) << c.path;
        EXPECT_EQ(dm.HasCachedVersion(c.path, "0"), c.usable) << c.path;
        EXPECT_EQ(fs::exists(Velto::Net::CachedFilePath(c.path)), c.usable) << c.path;
        if (c.kind != Kind::Record) EXPECT_EQ(r[i].decodeError.empty(), c.usable) << c.path << ": " << r[i].decodeError;
    }
    // 0 and 4 are the positions of the whole model and the whole texture in cases; they move when
    // rows are added before them.
    EXPECT_EQ(r[0].meshes, 1u);
    EXPECT_EQ(r[4].textureWidth, 4);
}

TEST_F(DownloadManagerTest, CachedCopyThatNoLongerReadsIsDroppedAndFetchedAgain) {
    server.Answer("/product/9/model", 200, kModel, "text/plain");
    Result first;
    GetKind("/product/9/model", Kind::Model, first, Type::STRING);
    WaitIdle();
    auto& dm = DownloadManager::Instance();
    ASSERT_TRUE(dm.HasCachedVersion("/product/9/model", "0"));
    // Damaged on disk, same size: the index cannot tell.
    std::string damaged = kModel;
    // The face now names vertex 9 of three. The text keeps its length, so the size held in the
    // index still matches.
    damaged.replace(damaged.find("f 1 2 3"), 7, "f 1 2 9");
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // next download.
    std::ofstream(Velto::Net::CachedFilePath("/product/9/model"), std::ios::binary) << damaged;
    Result fromDisk;
    GetKind("/product/9/model", Kind::Model, fromDisk, Type::STRING);
    WaitIdle();
    // The damaged copy is still delivered, with its decode error. It isn't replaced within the
    // same request; the next one goes to the network.
    EXPECT_TRUE(fromDisk.fromCache);
    EXPECT_FALSE(fromDisk.decodeError.empty());
    EXPECT_FALSE(dm.HasCachedVersion("/product/9/model", "0"));
    EXPECT_FALSE(fs::exists(Velto::Net::CachedFilePath("/product/9/model")));
    Result again;
    GetKind("/product/9/model", Kind::Model, again, Type::STRING);
    WaitIdle();
    EXPECT_FALSE(again.fromCache);
    EXPECT_EQ(again.meshes, 1u);
    // The first fetch and the one after the drop; the request served from disk did not reach the
    // server.
    EXPECT_EQ(server.Count("/product/9/model"), 2u);
    EXPECT_TRUE(dm.HasCachedVersion("/product/9/model", "0"));
}

// --- Versions on disk ---

TEST_F(DownloadManagerTest, VersionZeroIsServedFromDiskWithoutTheNetwork) {
    const std::string png = Png(2, 2);
    server.Answer("/product/17/picture", 200, png, "image/png");
    Result first;
    Get("/product/17/picture", first);
    WaitIdle();
    ASSERT_TRUE(first.ok);
    // The command becomes the path below Cached, with .Velto appended.
    const fs::path file = env.Dir() / "Cached/product/17/picture.Velto";
    ASSERT_TRUE(fs::exists(file));
    // As after a restart: the index is read from disk again.
    DownloadManager::ResetInstance();
    Result second;
    Get("/product/17/picture", second);
    WaitIdle();
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(AsText(second.bytes), png);
    // One request in all: the second manager knew the file from the index on disk.
    EXPECT_EQ(server.Count("/product/17/picture"), 1u);
}

TEST_F(DownloadManagerTest, NewerVersionGoesToTheNetworkEveryTimeAndTheOldCopyStays) {
    int served = 0;
    server.Http().Get("/model/3", [&](const httplib::Request&, httplib::Response& res) {
        // Each answer has its own number, so a body tells which request it came from.
        res.set_content("[" + std::to_string(served++) + "]", "application/json");
    });
    Result v0;
    Get("/model/3", v0, "0");
    WaitIdle();
    Result v1a, v1b;
    Get("/model/3", v1a, "1");
    WaitIdle();
    Get("/model/3", v1b, "1");
    WaitIdle();
    EXPECT_EQ(server.Count("/model/3"), 3u);
    // The third answer: the body of version "1" was not stored after the second, because a copy of
    // version "0" is already there.
    EXPECT_EQ(AsText(v1b.bytes), "[2]");
    EXPECT_TRUE(DownloadManager::Instance().HasCachedVersion("/model/3", "0"));
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/model/3", "1"));
    EXPECT_EQ(ReadAll(env.Dir() / "Cached/model/3.Velto"), "[0]");
}

TEST_F(DownloadManagerTest, FailedDownloadIsNotCachedReachesEveryCallbackAndTheQueueGoesOn) {
    server.Answer("/busy", 200, "b");
    server.Answer("/broken", 500, "x");
    server.Answer("/after", 200, "after");
    Result busy, f1, f2, after;
    Get("/busy", busy);
    // Two requests for one failing command: both callbacks must learn of the failure, and /after
    // must still be served.
    Get("/broken", f1);
    Get("/broken", f2);
    Get("/after", after);
    WaitIdle();
    for (Result* r : {&f1, &f2}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_FALSE(r->ok);
        EXPECT_FALSE(r->hadBytes);
        EXPECT_EQ(r->message, "Internal Server Error");
    }
    EXPECT_TRUE(after.ok);
    EXPECT_FALSE(fs::exists(env.Dir() / "Cached/broken.Velto"));
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/broken", "0"));
}

TEST_F(DownloadManagerTest, CachedFileOfTheWrongSizeCountsAsMissingAndIsFetchedAgain) {
    server.Answer("/tex", 200, "1234567890");
    Result first;
    Get("/tex", first);
    WaitIdle();
    ASSERT_TRUE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    const fs::path file = env.Dir() / "Cached/tex.Velto";
    // The index still says 10 bytes while the file has 4. The sizes are compared on lookup, so the
    // copy counts as missing.
    fs::resize_file(file, 4);  // a torn copy
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    fs::remove(file);
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    Result second;
    Get("/tex", second);
    WaitIdle();
    EXPECT_EQ(server.Count("/tex"), 2u);
    EXPECT_EQ(AsText(second.bytes), "1234567890");
    // The lost copy of this version is stored again.
    EXPECT_TRUE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
}

TEST_F(DownloadManagerTest, FirstCachedCopyStays) {
    auto& dm = DownloadManager::Instance();
    dm.CacheDownload(std::string("one"), "/doc", "0");
    // A stored copy that still matches the index stays when another version comes later; the call
    // changes neither file nor index entry.
    dm.CacheDownload(Bytes{'t', 'w', 'o'}, "/doc", "1");
    EXPECT_TRUE(dm.HasCachedVersion("/doc", "0"));
    EXPECT_FALSE(dm.HasCachedVersion("/doc", "1"));
    EXPECT_EQ(ReadAll(env.Dir() / "Cached/doc.Velto"), "one");
}

// --- The index ---

TEST_F(DownloadManagerTest, MissingIndexIsCreatedAtFirstUse) {
    EXPECT_FALSE(fs::exists(env.Dir() / "ProductDatabase"));
    // Even a lookup that finds nothing creates the index file.
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/x", "0"));
    EXPECT_TRUE(fs::exists(env.Dir() / "ProductDatabase"));
}

TEST_F(DownloadManagerTest, IndexIsWrittenOncePerFrameOfStoredFiles) {
    auto& dm = DownloadManager::Instance();
    // Writes still pending from before are brought to disk first, so they do not count below.
    dm.FlushDictionary();
    const uint64_t start = dm.IndexWrites();
    for (int i = 0; i < 10; ++i) dm.CacheDownload(std::string("body"), "/batch/" + std::to_string(i), "0");
    // Ten files stored within one frame are one batch: one write of the index.
    loop.Step();
    dm.FlushDictionary();
    // The flush adds no second write: the frame and the flush together account for one.
    EXPECT_EQ(dm.IndexWrites(), start + 1);

    // A fill from the network: far fewer writes than files, and the index holds every one.
    for (int i = 0; i < 30; ++i) server.Answer("/fill/" + std::to_string(i), 200, std::to_string(i));
    std::vector<Result> r(30);
    for (int i = 0; i < 30; ++i) GetKind("/fill/" + std::to_string(i), Kind::Record, r[i], Type::STRING);
    const uint64_t frames = loop.Frames();
    WaitIdle();
    dm.FlushDictionary();
    // Takes off the baseline and the one write of the batch above.
    const uint64_t writes = dm.IndexWrites() - start - 1;
    EXPECT_GE(writes, 1u);
    // At most one write per frame that ran while the files came in.
    EXPECT_LE(writes, loop.Frames() - frames);
    EXPECT_LT(writes, 30u);
    const auto index = Velto::Net::DecodeCacheIndex(ReadAll(env.Dir() / "ProductDatabase"));
    // Ten files from the batch and thirty from the fill.
    EXPECT_EQ(index.size(), 40u);
    // The entry holds the version and the size in bytes: the body "29" has two.
    EXPECT_EQ(index.at("/fill/29"), (Velto::Net::CacheIndexEntry{"0", 2}));
}

TEST_F(DownloadManagerTest, CorruptedIndexCountsAsEmpty) {
    const char* bad[] = {"{\"/a\": {\"version\": \"0\", \"si", "[1,2,3]", "\x00\xff garbage", ""};
    for (const char* content : bad) {
        // The old manager goes first, so that it can't hold or write an index of its own once the
        // content below is in place. The next Instance() reads the file.
        DownloadManager::ResetInstance();
        // The cached file itself is present, so it is the index alone that makes the lookup fail.
        ASSERT_TRUE(Platform::Storage::WriteFileAtomically(Velto::Net::CachedFilePath("/a"), "cached"));
        ASSERT_TRUE(Platform::Storage::WriteFileAtomically((env.Dir() / "ProductDatabase").string(), content));
        EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/a", "0")) << content;
        EXPECT_EQ(DownloadManager::Instance().CachedEntries(), 0u);
    }
}

TEST_F(DownloadManagerTest, OneBadIndexEntryDropsOnlyItselfAndAnyCommandCanBeCached) {
    auto& dm = DownloadManager::Instance();
    // Longer than the 255 bytes that common file systems allow for one name.
    const std::string longId = "/product/" + std::string(300, 'x') + "/picture";
    // Bytes that are not valid UTF-8, which the index has to store and read back unchanged.
    const std::string notUtf8 = "/product/\xff\xfe\x80 id/model";
    const std::string plain = "/product/7/texture";
    const std::string damaged = "/product/8/texture";
    for (const std::string& c : {longId, notUtf8, plain, damaged}) dm.CacheDownload("copy of " + c, c, "3");
    dm.FlushDictionary();
    // A long segment gets a hashed name that file systems accept.
    for (const auto& part : fs::path(Velto::Net::CacheRelativePath(longId))) EXPECT_LE(part.string().size(), 120u);
    EXPECT_TRUE(fs::exists(Velto::Net::CachedFilePath(longId)));
    // Damage the line of one entry.
    std::string text = ReadAll(env.Dir() / "ProductDatabase");
    const size_t at = text.find("/product/8/texture");
    ASSERT_NE(at, std::string::npos);
    // "/product/" is 9 characters long, so this turns the 8 of the command into a 9.
    text[at + 9] = '9';
    ASSERT_TRUE(Platform::Storage::WriteFileAtomically((env.Dir() / "ProductDatabase").string(), text));

    DownloadManager::ResetInstance();
    auto& again = DownloadManager::Instance();
    EXPECT_EQ(again.CachedEntries(), 3u);
    for (const std::string& c : {longId, notUtf8, plain}) {
        EXPECT_TRUE(again.HasCachedVersion(c, "3")) << c;
        EXPECT_EQ(ReadAll(Velto::Net::CachedFilePath(c)), "copy of " + c);
    }
    EXPECT_FALSE(again.HasCachedVersion(damaged, "3"));
    // The changed line must not pass for an entry of product 9 either; it is dropped as a whole.
    EXPECT_FALSE(again.HasCachedVersion("/product/9/texture", "3"));
}

// Stores files as fast as it can in a child process that is killed at a random moment; the
// next start finds an index whose every entry is a whole file of the right command.
TEST_F(DownloadManagerTest, CacheKilledWhileStoringServesOnlyWholeFilesOfTheRightCommand) {
    // The content follows from i alone, so the parent can work out what the child wrote. Length
    // and letter both vary: i = 100 gives 99700 % 60000 = 39700 letters, each a w.
    auto content = [](int i) {
        return "file " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 997 % 60000), char('a' + i % 26));
    };
    std::mt19937 rng(1234);
    size_t entriesSeen = 0;
    for (int run = 0; run < 4; ++run) {
        const fs::path dir = env.Dir() / ("kill-" + std::to_string(run));
        fs::create_directories(dir);
        Platform::Storage::SetDataDirectory(dir.string());
        DownloadManager::ResetInstance();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A manager of its own: the parent's singleton and its threads do not exist here.
            auto* dm = new DownloadManager();
            for (int i = 0; i < 100000; ++i) {
                dm->CacheDownload(content(i), "/p/" + std::to_string(i), "0");
                // The index is brought up to date after every third file, so the kill can fall
                // between storing a file and recording it.
                if (i % 3 == 0) dm->UpdateDictionary();
            }
            ::_exit(0);
        }
        // Between 30 and 149 ms, from a fixed seed; how far the child is by then still depends on
        // the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 120));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        auto& dm = DownloadManager::Instance();
        entriesSeen += dm.CachedEntries();
        size_t served = 0;
        for (int i = 0; i < 100000 && served < dm.CachedEntries(); ++i) {
            const std::string command = "/p/" + std::to_string(i);
            // Files the child stored without reaching the index count as missing, not as errors.
            if (!dm.HasCachedVersion(command, "0")) continue;
            ++served;
            EXPECT_EQ(ReadAll(Velto::Net::CachedFilePath(command)), content(i)) << command;
        }
        // Each entry of the index must be found among the commands, else the loop above runs to
        // its end with fewer served.
        EXPECT_EQ(served, dm.CachedEntries());
        DownloadManager::ResetInstance();
        // Leftover temporary files are cleared at the next start.
        std::error_code ec;  // a child killed before its first file made no cache folder
        for (fs::directory_iterator it(dir / "Cached", ec), end; !ec && it != end; it.increment(ec))
            EXPECT_FALSE(it->path().filename().string().starts_with(".tmp-")) << it->path();
    }
    // Without this the test would pass even if each child was killed before its first index.
    EXPECT_GT(entriesSeen, 0u) << "no run got far enough to store anything";
    // The runs moved the data directory; the fixture's own folder is set again for what follows.
    Platform::Storage::SetDataDirectory(env.Dir().string());
}

TEST(DownloadSettings, ReadFromTheAssetWithEveryMemberOptional) {
    struct Case {
        const char* json;
        bool ok;
        int maxInFlight;
        double budget;
    } cases[] = {
        {R"({})", true, 256, 0.006},
        {R"({"maxInFlight": 8, "frameBudgetMilliseconds": 2.5})", true, 8, 0.0025},
        {R"({"maxInFlight": 0})", false, 256, 0.006},
        {R"({"maxInFlight": "8"})", false, 256, 0.006},
        {R"({"frameBudgetMilliseconds": -1})", false, 256, 0.006},
        {R"([8])", false, 256, 0.006},
    };
    for (const Case& c : cases) {
        // Fresh settings for each row: a refused document must leave the defaults, 256 and 0.006,
        // in place.
        DownloadManager::Settings s;
        std::string error;
        EXPECT_EQ(s.FromJson(boost::json::parse(c.json), error), c.ok) << c.json;
        EXPECT_EQ(error.empty(), c.ok) << c.json;
        EXPECT_EQ(s.maxInFlight, c.maxInFlight) << c.json;
        // The document gives milliseconds and the setting holds seconds: 2.5 becomes 0.0025.
        EXPECT_DOUBLE_EQ(s.frameBudgetSeconds, c.budget) << c.json;
    }
    // The packaged asset reads.
    std::ifstream in(std::string(TRALVO_ASSETS_DIR) + "/settings/DownloadSettings.json");
    DownloadManager::Settings packaged;
    std::string error;
    EXPECT_TRUE(packaged.FromJson(boost::json::parse(std::string((std::istreambuf_iterator<char>(in)), {})), error))
        << error;
}

// --- Paths and clearing ---

TEST_F(DownloadManagerTest, HostileCommandsAreCachedInsideTheCacheFolder) {
    const fs::path outside = env.Dir().parent_path() / (env.Dir().filename().string() + "-outside");
    // A folder left by an earlier run would make the check below fail.
    fs::remove_all(outside);
    // Two steps up from the Cached folder lead to the parent of the data directory, where the
    // outside folder would appear.
    const std::string escape = "/../../" + outside.filename().string() + "/owned";
    server.Http().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    auto& dm = DownloadManager::Instance();
    for (const std::string& command : {escape, std::string("/a/..\\..\\b"), std::string("//abs/path")}) {
        dm.CacheDownload(std::string("payload"), command, "0");
        EXPECT_TRUE(dm.HasCachedVersion(command, "0")) << command;
    }
    dm.FlushDictionary();
    EXPECT_FALSE(fs::exists(outside));
    // Everything written is below the cache folder, plus the index itself.
    for (const auto& entry : fs::recursive_directory_iterator(env.Dir())) {
        if (!entry.is_regular_file()) continue;
        const auto rel = entry.path().lexically_relative(env.Dir());
        // The first component of the relative path decides: files must lie below Cached.
        EXPECT_TRUE(rel == "ProductDatabase" || *rel.begin() == "Cached") << rel;
    }
}

TEST_F(DownloadManagerTest, ClearCacheDeletesTopLevelFilesPreferencesAndTheCacheFolder) {
    server.Answer("/p", 200, "1");
    Result r;
    Get("/p", r);
    WaitIdle();
    Platform::Preferences::Instance().SetString("enviromentName", "Test");
    // A subfolder other than Cached, whose content must survive.
    fs::create_directories(env.Dir() / "Other");
    std::ofstream(env.Dir() / "Other/keep.txt") << "keep";
    std::ofstream(env.Dir() / "loose.txt") << "loose";
    DownloadManager::ClearCache();
    EXPECT_FALSE(fs::exists(env.Dir() / "Cached"));
    EXPECT_FALSE(fs::exists(env.Dir() / "ProductDatabase"));
    EXPECT_FALSE(fs::exists(env.Dir() / "loose.txt"));
    EXPECT_TRUE(fs::exists(env.Dir() / "Other/keep.txt"));
    EXPECT_FALSE(Platform::Preferences::Instance().HasKey("enviromentName"));
}

}  // namespace

// --- The frame loop at rest ---

TEST_F(DownloadManagerTest, ADownloadUnderWayKeepsTheLoopAwakeAndItRestsOnceTheLastCallbackHasRun) {
    // The fixture is in the unnamed namespace closed above; its names are still visible in the
    // rest of this file.
    Platform::Http::ScopedMemoryTransport answers;
    answers->Answer(Platform::Http::Method::Get, "/product/9/picture", {200, Png(4, 4)});
    answers->Hold(true);
    for (int i = 0; i < 3; ++i) loop.Step();
    // The loop has to be at rest before the download, or the frames below would prove nothing
    // about it.
    ASSERT_TRUE(loop.Engine().IsIdle());
    Result r;
    GetKind("/product/9/picture", Kind::Picture, r);
    // Held on the wire: every frame meanwhile runs (the loader's dots, the counter).
    for (int i = 0; i < 10; ++i) {
        loop.Step();
        ASSERT_FALSE(loop.Engine().IsIdle()) << "frame " << i << " would rest with a download under way";
    }
    answers->Release();
    ASSERT_TRUE(loop.RunUntil([&] { return r.calls == 1; }));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.textureWidth, 4);
    // A couple more frames let the loop notice that nothing is left before it is asked.
    loop.Step();
    loop.Step();
    EXPECT_TRUE(loop.Engine().IsIdle()) << "nothing is under way any more";
}
