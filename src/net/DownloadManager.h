#pragma once
// Fetches the backend's larger resources (product data, models, textures, pictures), several at
// a time, and keeps a copy of each below <data dir>/Cached with its version, so a later request
// for the same command and version is read from disk instead of the network.
//
// Usage: DownloadManager::Instance().Download("/product/17/picture", "0", true, token,
//            DownloadManager::DownloadType::BYTE, false, callback, "GetProductPicture", false);
// Requests for a command that is waiting or in flight are merged into its entry; priority
// requests go before all normal ones that have not started; blocking requests show the Loader
// overlay with a counter, the others the background indicator. Callbacks run on the main
// thread, in request order within each queue (priority, normal), as many per frame as have
// arrived, within a time budget per frame (Settings).
//
// Threads: requests go to the HTTP client (several in flight over its reused connections;
// cache hits are read on its transfer thread). Each body is then checked by its kind on a
// background thread — a model must read, an image must decode, a record must parse — and
// decoded there, and only a body that passes is written to the cache. The index is rewritten
// by its own thread once per frame in which files were stored (CacheIndex.h). Everything else,
// and every call of this class, is main thread only.
//
// On disk: <data dir>/ProductDatabase is the index (see CacheIndex.h: command, version, size
// per line); each cached answer is one file named by Velto::Net::CachedFilePath. Both are
// replaced atomically (temporary file, rename), and a file whose size differs from the
// recorded one counts as missing. A cached copy that no longer reads (model) or decodes
// (image) is dropped from the cache, so the next request fetches it again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/fwd.hpp>

#include "net/CacheIndex.h"
#include "net/TransferLimits.h"
#include "platform/Mesh.h"
#include "platform/Texture.h"
#include "platform/http/HttpClient.h"

namespace Platform {
class Engine;
}
namespace Velto::Net {
class BackgroundJobs;
}  // namespace Velto::Net

class DownloadManager {
public:
    using Bytes = Platform::Http::Bytes;
    using Kind = Velto::Net::TransferKind;

    enum class DownloadType { STRING = 0, BYTE = 1 };

    // success, message, command, type, string result (STRING only), byte result (BYTE only).
    // STRING: message and string result both carry the answer (or the error) text.
    // BYTE: message is the error text (empty on success); bytes are null on failure.
    using DownloadResult = std::function<void(bool success, const std::string& message, const std::string& command,
                                              DownloadType type, const std::string* stringResult,
                                              const Bytes* byteResult)>;

    // What a body was read into on the background thread.
    struct Decoded {
        std::vector<std::shared_ptr<Platform::Mesh>> meshes;  // Model
        std::shared_ptr<Platform::Texture> texture;           // Texture, Picture
        std::string error;                                     // why the body is unusable; empty when it is fine
        double seconds = 0;                                    // spent reading or decoding it
        bool Ok() const { return error.empty(); }
    };

    // One delivered result. decoded is set for successful Model, Texture and Picture downloads.
    struct Delivery {
        bool success = false;
        const std::string& message;
        const std::string& command;
        DownloadType type;
        const std::string* text = nullptr;
        const Bytes* bytes = nullptr;
        const Decoded* decoded = nullptr;
        bool fromCache = false;
    };
    using DeliveryCallback = std::function<void(const Delivery&)>;

    struct DownloadInfo {
        std::string Command;
        std::string AuthToken;
        std::string Version;
        bool CacheDownload = false;
        bool blockInput = false;
        std::vector<DeliveryCallback> Callbacks;
        DownloadType Type = DownloadType::STRING;
        Kind kind = Kind::Record;
        bool priority = false;

        // Progress, main thread only.
        bool started = false;
        bool local = false;  // read from the cache
        bool ready = false;  // result complete, waiting for its turn
        bool success = false;
        std::string text;    // STRING answer, or the error text
        std::optional<Bytes> bytes;
        std::shared_ptr<Decoded> decoded;
        size_t held = 0;  // bytes of body and decoded form counted in heldBytes_
    };

    // Read from the settings asset "settings/DownloadSettings.json" when the manager is made
    // (every member optional; defaults below, the app's asset has 32 and 32 in flight):
    // {"maxInFlight": 256, "maxLocalInFlight": 256, "frameBudgetMilliseconds": 6,
    //  "maxHeldMegabytes": 64}.
    // Memory: what is in flight when the held limit is reached still arrives and is decoded,
    // so the peak is about maxHeldMegabytes plus the in-flight count times a decoded texture
    // (all of them wait decoded while the main thread is held up); the app keeps that count at
    // the HTTP client's connections (32), which still fills a slow link.
    struct Settings {
        static constexpr const char* kFileName = "DownloadSettings";
        // False with the fault when a member is there but unusable.
        bool FromJson(const boost::json::value& json, std::string& error);

        // Requests handed to the HTTP client at once. The client runs them over its reused
        // connections (WebRequesterSettings "http.maxConnectionsPerHost", 8) and starts the
        // next the moment one ends, so a connection never waits for a frame.
        int maxInFlight = 256;
        // Cache reads handed to the client's transfer thread at once.
        int maxLocalInFlight = 256;
        // Time per frame for handing results to their callbacks; at least one per frame.
        double frameBudgetSeconds = 0.006;
        // Bodies and their decoded forms that have arrived and wait for their turn; past this
        // nothing new starts.
        size_t maxHeldBytes = size_t{64} * 1024 * 1024;
    };

    static inline const std::string productDatabaseLocation = "/ProductDatabase";
    static inline const std::string cachedLocation = "/Cached";

    DownloadManager();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    static DownloadManager& Instance();
    // Drops the instance (tests; a new data directory). Results still on their way are dropped.
    static void ResetInstance();

    void Download(const std::string& command, const std::string& version, bool cacheDownload,
                  const std::string& authToken, DownloadType type, bool priority, DownloadResult callback,
                  const std::string& calledBy, bool blockInput);
    // The same with the body's kind given (instead of read from the command) and the decoded body.
    void Download(const std::string& command, const std::string& version, bool cacheDownload,
                  const std::string& authToken, DownloadType type, Kind kind, bool priority,
                  DeliveryCallback callback, const std::string& calledBy, bool blockInput);

    bool IsDownloading() const { return isDownloading; }
    // The index holds id with exactly this version and its file is on disk with the recorded size.
    bool HasCachedVersion(const std::string& id, const std::string& version,
                          DownloadType type = DownloadType::STRING);

    // Stores an answer now (the file on the calling thread; the index with this frame's batch).
    void CacheDownload(const std::string& text, const std::string& location, const std::string& version);
    void CacheDownload(const Bytes& bytes, const std::string& location, const std::string& version);

    // Hands this frame's index changes to the index writer (once per frame by itself).
    void UpdateDictionary();
    // Reads the index file; lines that do not read are dropped, each alone.
    void LoadDictionary();
    // Blocks until the index on disk holds every change so far (tests, shutdown).
    void FlushDictionary();

    // Deletes every file directly in the data directory (the index among them), every
    // preference and the cache folder. The in-memory index keeps its entries, so the app
    // restarts afterwards.
    static void ClearCache();

    // Checks and decodes a body as its kind: a model must read, an image decode, a record
    // parse as JSON. Any thread.
    static Decoded Check(Kind kind, const std::string* text, const Bytes* bytes);

    void SetSettings(const Settings& settings) { settings_ = settings; }
    const Settings& GetSettings() const { return settings_; }

    // Runs the finished background steps and hands ready results to their callbacks. The
    // engine hook calls it once per frame; code without an engine may call it itself.
    void ProcessResults();

    // For diagnostics and tests.
    int DownloadCount() const { return downloadCount; }
    int ProcessedDownloads() const { return prossedDownloads; }
    size_t Waiting() const { return queue.size() + priorityQueue.size(); }
    size_t InFlight() const { return inFlightNetwork_ + inFlightLocal_; }
    size_t CachedEntries() {
        if (initDictionary) LoadDictionary();
        return cachedDictionary.size();
    }
    uint64_t IndexWrites() const;

private:
    struct CachedEntry {
        std::string version;
        uint64_t size = 0;
    };
    using InfoPtr = std::shared_ptr<DownloadInfo>;

    void Enqueue(const std::string& command, const std::string& version, bool cacheDownload,
                 const std::string& authToken, DownloadType type, Kind kind, bool priority, DeliveryCallback callback,
                 bool blockInput);
    void Dispatch();
    void Execute(const InfoPtr& info);
    void OnTransferDone(const InfoPtr& info, bool ok, const std::string& text, const Bytes* bytes);
    void MarkReady(const InfoPtr& info);
    void Deliver(const InfoPtr& info);
    void FinishIfIdle();
    void ShowCounter();
    void EnsureHook();
    void DropCached(const std::string& command);
    void Stored(const std::string& command, const std::string& version, uint64_t size);

    std::deque<InfoPtr> queue;
    std::deque<InfoPtr> priorityQueue;
    // Started and not yet delivered, per queue, in request order.
    std::deque<InfoPtr> startedPriority_;
    std::deque<InfoPtr> startedNormal_;
    // Every entry waiting or in flight by command, for merging.
    std::unordered_map<std::string, InfoPtr> pending_;
    size_t inFlightNetwork_ = 0;
    size_t inFlightLocal_ = 0;
    size_t heldBytes_ = 0;
    bool isDownloading = false;
    bool dispatching_ = false;
    bool processing_ = false;
    // The frame budget's use so far in the frame being run.
    uint64_t budgetFrame_ = 0;
    std::chrono::steady_clock::duration budgetSpent_{};
    size_t deliveredThisFrame_ = 0;
    std::map<std::string, CachedEntry> cachedDictionary;
    bool initDictionary = true;
    int downloadCount = 0;
    int prossedDownloads = 0;
    std::string shownCounter_;
    bool backgroundShown_ = false;
    Settings settings_;

    std::vector<Velto::Net::CacheIndexChange> indexChanges_;
    std::unique_ptr<Velto::Net::CacheIndexWriter> indexWriter_;
    std::unique_ptr<Velto::Net::BackgroundJobs> jobs_;

    Platform::Engine* hookedEngine_ = nullptr;
    int hookId_ = 0;
    // Lets completions that arrive after ResetInstance() find that their manager is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
