#pragma once
// Fetches the backend's larger resources (product data, models, textures, pictures) one at a
// time and keeps a copy of each below <data dir>/Cached with its version, so a later request
// for the same command and version is read from disk instead of the network.
//
// Usage: DownloadManager::Instance().Download("/product/17/picture", "0", true, token,
//            DownloadManager::DownloadType::BYTE, false, callback, "GetProductPicture", false);
// Requests for a command that is already waiting are merged into its entry; priority requests
// go before all normal ones; blocking requests show the Loader overlay with a counter, the
// others the background indicator. Callbacks run on the main thread. Main thread only.
//
// On disk: <data dir>/ProductDatabase is the index (JSON: command -> {"version", "size"});
// each cached answer is one file named by Velto::Net::CachedFilePath. Both are replaced
// atomically (temporary file, rename), and a file whose size differs from the recorded one
// counts as missing.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpClient.h"

class DownloadManager {
public:
    using Bytes = Platform::Http::Bytes;

    enum class DownloadType { STRING = 0, BYTE = 1 };

    // success, message, command, type, string result (STRING only), byte result (BYTE only).
    // STRING: message and string result both carry the answer (or the error) text.
    // BYTE: message is the error text (empty on success); bytes are null on failure.
    using DownloadResult = std::function<void(bool success, const std::string& message, const std::string& command,
                                              DownloadType type, const std::string* stringResult,
                                              const Bytes* byteResult)>;

    struct DownloadInfo {
        std::string Command;
        std::string AuthToken;
        std::string Version;
        bool CacheDownload = false;
        bool blockInput = false;
        std::vector<DownloadResult> Callbacks;
        DownloadType Type = DownloadType::STRING;
    };

    static inline const std::string productDatabaseLocation = "/ProductDatabase";
    static inline const std::string cachedLocation = "/Cached";

    static DownloadManager& Instance();
    // Drops the instance (tests; a new data directory). Nothing may be in flight.
    static void ResetInstance();

    void Download(const std::string& command, const std::string& version, bool cacheDownload,
                  const std::string& authToken, DownloadType type, bool priority, DownloadResult callback,
                  const std::string& calledBy, bool blockInput);

    bool IsDownloading() const { return isDownloading; }
    // The index holds id with exactly this version and its file is on disk with the recorded size.
    bool HasCachedVersion(const std::string& id, const std::string& version,
                          DownloadType type = DownloadType::STRING);

    void CacheDownload(const std::string& text, const std::string& location, const std::string& version);
    void CacheDownload(const Bytes& bytes, const std::string& location, const std::string& version);

    // Writes the index file.
    void UpdateDictionary();
    // Reads the index file; one that does not hold an index counts as empty.
    void LoadDictionary();

    // Deletes every file directly in the data directory (the index among them), every
    // preference and the cache folder. The in-memory index keeps its entries, so the app
    // restarts afterwards.
    static void ClearCache();

    // For diagnostics and tests.
    int DownloadCount() const { return downloadCount; }
    int ProcessedDownloads() const { return prossedDownloads; }
    size_t Waiting() const { return queue.size() + priorityQueue.size(); }
    size_t CachedEntries() const { return cachedDictionary.size(); }

private:
    struct CachedEntry {
        std::string version;
        uint64_t size = 0;
    };

    void Execute(std::shared_ptr<DownloadInfo> info);
    void Complete(const std::shared_ptr<DownloadInfo>& info, bool success, const std::string& text,
                  const Bytes* bytes);
    void Store(const char* data, size_t size, const std::string& location, const std::string& version);
    void ExecuteNextOrFinish();
    void ShowCounter();

    std::deque<std::shared_ptr<DownloadInfo>> queue;
    std::deque<std::shared_ptr<DownloadInfo>> priorityQueue;
    bool isDownloading = false;
    std::map<std::string, CachedEntry> cachedDictionary;
    bool initDictionary = true;
    int downloadCount = 0;
    int prossedDownloads = 0;
    // Lets completions that arrive after ResetInstance() find that their manager is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
