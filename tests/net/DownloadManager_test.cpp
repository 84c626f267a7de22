// The download manager and its cache against a loopback server: the overlay counter, merging,
// priority, versions on disk, the index file and cache paths that stay inside the folder.
#include "net/DownloadManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "net/NetTestSupport.h"
#include "net/UrlPath.h"
#include "core/UserNotice.h"

namespace {

using namespace NetTest;
using Type = DownloadManager::DownloadType;
using Bytes = DownloadManager::Bytes;
namespace fs = std::filesystem;

struct Result {
    int calls = 0;
    bool ok = false;
    std::string message;
    std::string command;
    bool hadString = false;
    std::string text;
    bool hadBytes = false;
    Bytes bytes;
};

class DownloadManagerTest : public ::testing::Test {
protected:
    NetEnvironment env;
    FrameLoop loop;
    TestServer server;

    void SetUp() override { env.UseEndpoint(server.Url()); }

    DownloadManager::DownloadResult Into(Result& r, std::vector<std::string>* order = nullptr) {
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
        DownloadManager::Instance().Download(command, version, cache, "tok", type, priority, Into(r), "test", block);
    }
    void WaitIdle() {
        ASSERT_TRUE(loop.RunUntil([] { return !DownloadManager::Instance().IsDownloading(); }));
    }
    static std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(DownloadManagerTest, BlockingRequestsCountInTheOverlayAndItHidesAtTheEnd) {
    for (const char* p : {"/a", "/b", "/c"}) server.Answer(p, 200, p);
    Result a, b, c;
    Get("/a", a, "0", Type::BYTE, false, true);
    Get("/b", b, "0", Type::BYTE, false, true);
    Get("/c", c, "0", Type::BYTE, false, true);
    EXPECT_TRUE(Velto::Net::LoaderLink::OverlayShown());
    EXPECT_EQ(Velto::Net::LoaderLink::Current().overlayText, "Even geduld alstublieft (0 van 3) wordt gedownload");
    WaitIdle();
    const auto& history = Velto::Net::LoaderLink::Current().history;
    ASSERT_GE(history.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(history.end() - 3, history.end()),
              (std::vector<std::string>{"Even geduld alstublieft (0 van 3) wordt gedownload",
                                        "Even geduld alstublieft (1 van 3) wordt gedownload",
                                        "Even geduld alstublieft (2 van 3) wordt gedownload"}));
    EXPECT_FALSE(Velto::Net::LoaderLink::OverlayShown());
    EXPECT_EQ(DownloadManager::Instance().DownloadCount(), 0);
    EXPECT_EQ(DownloadManager::Instance().ProcessedDownloads(), 0);
    EXPECT_EQ(a.calls + b.calls + c.calls, 3);
}

TEST_F(DownloadManagerTest, BlockingRequestsQueuedBehindAnotherShowZeroOfThree) {
    for (const char* p : {"/first", "/a", "/b", "/c"}) server.Answer(p, 200, p);
    Result first, a, b, c;
    Get("/first", first);  // not blocking: the three below wait behind it
    Get("/a", a, "0", Type::BYTE, false, true);
    Get("/b", b, "0", Type::BYTE, false, true);
    Get("/c", c, "0", Type::BYTE, false, true);
    EXPECT_EQ(Velto::Net::LoaderLink::Current().background.size(), 1u);
    WaitIdle();
    EXPECT_EQ(Velto::Net::LoaderLink::Current().history,
              (std::vector<std::string>{"laden...", "Even geduld alstublieft (0 van 3) wordt gedownload",
                                        "Even geduld alstublieft (1 van 3) wordt gedownload",
                                        "Even geduld alstublieft (2 van 3) wordt gedownload"}));
    EXPECT_FALSE(Velto::Net::LoaderLink::OverlayShown());
    EXPECT_TRUE(Velto::Net::LoaderLink::Current().background.empty());
}

// What reaches the scene's Loader: the counter and the background indicator, through the
// user-notice sink that the UI installs.
TEST_F(DownloadManagerTest, LoaderSinkShowsTheCounterAndTheBackgroundIndicator) {
    using Velto::UserNotice::LoadingAction;
    struct FakeLoader {
        bool showing = false;
        std::string text;
        std::vector<const void*> background;
    } fake;
    Velto::UserNotice::Sink sink;
    sink.loading = [&fake](LoadingAction action, const std::string& text, const void* owner) {
        switch (action) {
        case LoadingAction::Show: fake.showing = true; fake.text = text; break;
        case LoadingAction::SetText: fake.text = text; break;
        case LoadingAction::Hide: fake.showing = false; break;
        case LoadingAction::AddBackground: fake.background.push_back(owner); break;
        case LoadingAction::RemoveBackground: std::erase(fake.background, owner); break;
        }
    };
    sink.loadingShown = [&fake]() -> std::optional<bool> { return fake.showing; };
    Velto::UserNotice::Install(std::move(sink));
    struct Uninstall {
        ~Uninstall() { Velto::UserNotice::Uninstall(); }
    } uninstall;

    for (const char* p : {"/bg", "/a", "/b"}) server.Answer(p, 200, p);
    Result bg, a, b;
    Get("/bg", bg);
    EXPECT_EQ(fake.background.size(), 1u);
    EXPECT_FALSE(fake.showing);
    Get("/a", a, "0", Type::BYTE, false, true);
    Get("/b", b, "0", Type::BYTE, false, true);
    ASSERT_TRUE(loop.RunUntil([&] { return bg.calls == 1; }));
    EXPECT_TRUE(fake.showing);
    EXPECT_EQ(fake.text, "Even geduld alstublieft (0 van 2) wordt gedownload");
    WaitIdle();
    EXPECT_FALSE(fake.showing);
    EXPECT_TRUE(fake.background.empty());
}

TEST_F(DownloadManagerTest, WaitingRequestsForOneCommandShareOneTransfer) {
    server.Answer("/busy", 200, "busy");
    server.Answer("/shared", 200, "shared body");
    Result busy, first, second, third;
    Get("/busy", busy);
    Get("/shared", first);
    Get("/shared", second, "7", Type::STRING);  // merged: the first request's version and type stay
    Get("/shared", third);
    EXPECT_EQ(DownloadManager::Instance().Waiting(), 1u);
    WaitIdle();
    EXPECT_EQ(server.Count("/shared"), 1u);
    for (Result* r : {&first, &second, &third}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(r->ok);
        EXPECT_TRUE(r->hadBytes);
        EXPECT_EQ(AsText(r->bytes), "shared body");
    }
}

TEST_F(DownloadManagerTest, RequestForTheCommandInFlightIsANewEntry) {
    server.Answer("/x", 200, "x");
    Result a, b;
    Get("/x", a, "0", Type::BYTE, false, false, false);
    Get("/x", b, "0", Type::BYTE, false, false, false);
    WaitIdle();
    EXPECT_EQ(server.Count("/x"), 2u);
}

TEST_F(DownloadManagerTest, PriorityRequestGoesBeforeWaitingNormalOnes) {
    for (const char* p : {"/n1", "/n2", "/n3", "/p1", "/p2"}) server.Answer(p, 200, p);
    std::vector<std::string> order;
    Result r[5];
    auto& dm = DownloadManager::Instance();
    dm.Download("/n1", "0", false, "t", Type::STRING, false, Into(r[0], &order), "test", false);
    dm.Download("/n2", "0", false, "t", Type::STRING, false, Into(r[1], &order), "test", false);
    dm.Download("/n3", "0", false, "t", Type::STRING, false, Into(r[2], &order), "test", false);
    dm.Download("/p1", "0", false, "t", Type::STRING, true, Into(r[3], &order), "test", false);
    dm.Download("/p2", "0", false, "t", Type::STRING, true, Into(r[4], &order), "test", false);
    WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"/n1", "/p1", "/p2", "/n2", "/n3"}));
    EXPECT_EQ(server.Paths(), order);
}

TEST_F(DownloadManagerTest, StringResultCarriesTheTextInMessageAndResult) {
    server.Answer("/product/5", 200, "{\"result\":{}}");
    server.Answer("/fail", 500, "nope");
    Result ok, fail;
    Get("/product/5", ok, "0", Type::STRING);
    Get("/fail", fail, "0", Type::STRING);
    WaitIdle();
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.message, "{\"result\":{}}");
    EXPECT_TRUE(ok.hadString);
    EXPECT_EQ(ok.text, "{\"result\":{}}");
    EXPECT_FALSE(ok.hadBytes);
    EXPECT_EQ(ok.command, "/product/5");
    EXPECT_FALSE(fail.ok);
    EXPECT_EQ(fail.message, "[500] Internal Server Error");
}

TEST_F(DownloadManagerTest, VersionZeroIsServedFromDiskWithoutTheNetwork) {
    server.Answer("/product/17/picture", 200, "PNGDATA");
    Result first;
    Get("/product/17/picture", first);
    WaitIdle();
    ASSERT_TRUE(first.ok);
    const fs::path file = env.Dir() / "Cached/product/17/picture.Velto";
    ASSERT_TRUE(fs::exists(file));
    // As after a restart: the index is read from disk again.
    DownloadManager::ResetInstance();
    Result second;
    Get("/product/17/picture", second);
    WaitIdle();
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(AsText(second.bytes), "PNGDATA");
    EXPECT_EQ(server.Count("/product/17/picture"), 1u);
}

TEST_F(DownloadManagerTest, NewerVersionGoesToTheNetworkEveryTimeAndTheOldCopyStays) {
    int served = 0;
    server.Http().Get("/model/3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("v" + std::to_string(served++), "application/octet-stream");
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
    EXPECT_EQ(AsText(v1b.bytes), "v2");
    EXPECT_TRUE(DownloadManager::Instance().HasCachedVersion("/model/3", "0"));
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/model/3", "1"));
    std::ifstream in(env.Dir() / "Cached/model/3.Velto");
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "v0");
}

TEST_F(DownloadManagerTest, FailedDownloadIsNotCachedReachesEveryCallbackAndTheQueueGoesOn) {
    server.Answer("/busy", 200, "b");
    server.Answer("/broken", 500, "x");
    server.Answer("/after", 200, "after");
    Result busy, f1, f2, after;
    Get("/busy", busy);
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

TEST_F(DownloadManagerTest, CorruptedIndexCountsAsEmpty) {
    const char* bad[] = {"{\"/a\": {\"version\": \"0\", \"si", "[1,2,3]", "\x00\xff garbage", ""};
    for (const char* content : bad) {
        DownloadManager::ResetInstance();
        ASSERT_TRUE(Platform::Storage::WriteFileAtomically(Velto::Net::CachedFilePath("/a"), "cached"));
        ASSERT_TRUE(Platform::Storage::WriteFileAtomically((env.Dir() / "ProductDatabase").string(), content));
        EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/a", "0")) << content;
        EXPECT_EQ(DownloadManager::Instance().CachedEntries(), 0u);
    }
}

TEST_F(DownloadManagerTest, CachedFileOfTheWrongSizeCountsAsMissingAndIsFetchedAgain) {
    server.Answer("/tex", 200, "0123456789");
    Result first;
    Get("/tex", first);
    WaitIdle();
    ASSERT_TRUE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    const fs::path file = env.Dir() / "Cached/tex.Velto";
    fs::resize_file(file, 4);  // a torn copy
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    fs::remove(file);
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/tex", "0"));
    Result second;
    Get("/tex", second);
    WaitIdle();
    EXPECT_EQ(server.Count("/tex"), 2u);
    EXPECT_EQ(AsText(second.bytes), "0123456789");
}

TEST_F(DownloadManagerTest, MissingIndexIsCreatedAtFirstUse) {
    EXPECT_FALSE(fs::exists(env.Dir() / "ProductDatabase"));
    EXPECT_FALSE(DownloadManager::Instance().HasCachedVersion("/x", "0"));
    EXPECT_TRUE(fs::exists(env.Dir() / "ProductDatabase"));
}

TEST_F(DownloadManagerTest, FirstCachedCopyStays) {
    auto& dm = DownloadManager::Instance();
    dm.CacheDownload(std::string("one"), "/doc", "0");
    dm.CacheDownload(Bytes{'t', 'w', 'o'}, "/doc", "1");
    EXPECT_TRUE(dm.HasCachedVersion("/doc", "0"));
    EXPECT_FALSE(dm.HasCachedVersion("/doc", "1"));
    std::ifstream in(env.Dir() / "Cached/doc.Velto");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "one");
}

TEST_F(DownloadManagerTest, HostileCommandsAreCachedInsideTheCacheFolder) {
    const fs::path outside = env.Dir().parent_path() / (env.Dir().filename().string() + "-outside");
    fs::remove_all(outside);
    const std::string escape = "/../../" + outside.filename().string() + "/owned";
    server.Http().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    auto& dm = DownloadManager::Instance();
    for (const std::string& command : {escape, std::string("/a/..\\..\\b"), std::string("//abs/path")}) {
        dm.CacheDownload(std::string("payload"), command, "0");
        EXPECT_TRUE(dm.HasCachedVersion(command, "0")) << command;
    }
    EXPECT_FALSE(fs::exists(outside));
    // Everything written is below the cache folder, plus the index itself.
    for (const auto& entry : fs::recursive_directory_iterator(env.Dir())) {
        if (!entry.is_regular_file()) continue;
        const auto rel = entry.path().lexically_relative(env.Dir());
        EXPECT_TRUE(rel == "ProductDatabase" || *rel.begin() == "Cached") << rel;
    }
}

TEST_F(DownloadManagerTest, ClearCacheDeletesTopLevelFilesPreferencesAndTheCacheFolder) {
    server.Answer("/p", 200, "p");
    Result r;
    Get("/p", r);
    WaitIdle();
    Platform::Preferences::Instance().SetString("enviromentName", "Test");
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
