#include "net/DownloadManager.h"

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "net/LoaderLink.h"
#include "net/UrlPath.h"
#include "net/WebRequester.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"

namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using Velto::Net::LoaderLink::Action;
using Velto::Net::LoaderLink::Forward;

std::unique_ptr<DownloadManager>& Slot() {
    static std::unique_ptr<DownloadManager> instance;
    return instance;
}

std::string IndexPath() { return Platform::Storage::DataDirectory() + DownloadManager::productDatabaseLocation; }

// A cached answer is written to a temporary file that is then renamed over the name, so a
// killed process leaves the old file or the new one, never a torn one. Unlike the index it is
// not flushed to the device (that doubles the time the frame waits for a 5 MB body): after a
// power cut a file the device had not written yet has the wrong size, and the size recorded
// in the index makes it count as missing.
bool WriteCacheFile(const std::string& path, std::string_view content) {
    static unsigned counter = 0;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

DownloadManager& DownloadManager::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<DownloadManager>();
    return *slot;
}

void DownloadManager::ResetInstance() { Slot().reset(); }

void DownloadManager::Download(const std::string& command, const std::string& version, bool cacheDownload,
                               const std::string& authToken, DownloadType type, bool priority,
                               DownloadResult callback, const std::string& calledBy, bool blockInput) {
    (void)calledBy;  // names the caller in a debugger; nothing reads it
    if (initDictionary) LoadDictionary();

    for (auto* waiting : {&queue, &priorityQueue})
        for (auto& entry : *waiting)
            if (entry->Command == command) {
                // Merged: the first request's version, type, token and flags stay.
                entry->Callbacks.push_back(std::move(callback));
                return;
            }

    if (blockInput) {
        ++downloadCount;
        // Keep the counter truthful while the overlay is up: three requested together read
        // "0 van 3", not "0 van 1".
        if (isDownloading && Velto::Net::LoaderLink::OverlayShown()) ShowCounter();
    }
    auto info = std::make_shared<DownloadInfo>();
    info->Command = command;
    info->AuthToken = authToken;
    info->Version = version;
    info->CacheDownload = cacheDownload;
    info->blockInput = blockInput;
    info->Callbacks.push_back(std::move(callback));
    info->Type = type;
    auto& target = priority ? priorityQueue : queue;
    target.push_back(info);

    if (!isDownloading) {
        std::shared_ptr<DownloadInfo> next = target.front();
        target.pop_front();
        Execute(std::move(next));
    }
}

void DownloadManager::Execute(std::shared_ptr<DownloadInfo> info) {
    if (info->blockInput) {
        if (!Velto::Net::LoaderLink::OverlayShown()) Forward(Action::ShowOverlay, "laden...");
        ShowCounter();
    } else {
        Forward(Action::AddBackground, {}, this);
    }
    if (initDictionary) LoadDictionary();
    isDownloading = true;

    const bool local = HasCachedVersion(info->Command, info->Version);
    std::weak_ptr<int> alive = alive_;
    if (info->Type == DownloadType::STRING) {
        WebRequester::SendGetRequest(
            info->Command, info->AuthToken,
            WebRequester::TextCallback([this, alive, info](bool ok, const std::string& text) {
                if (alive.lock()) Complete(info, ok, text, nullptr);
            }),
            local);
    } else {
        WebRequester::SendGetRequest(
            info->Command, info->AuthToken,
            WebRequester::ByteCallback([this, alive, info](bool ok, const std::string& text, const Bytes* bytes) {
                if (alive.lock()) Complete(info, ok, text, bytes);
            }),
            local);
    }
}

void DownloadManager::ShowCounter() {
    Forward(Action::SetOverlayText, "Even geduld alstublieft (" + std::to_string(prossedDownloads) + " van " +
                                        std::to_string(downloadCount) + ") wordt gedownload");
}

void DownloadManager::Complete(const std::shared_ptr<DownloadInfo>& info, bool success, const std::string& text,
                               const Bytes* bytes) {
    if (info->blockInput) ++prossedDownloads;
    if (success && info->CacheDownload && !HasCachedVersion(info->Command, info->Version)) {
        if (info->Type == DownloadType::STRING)
            CacheDownload(text, info->Command, info->Version);
        else if (bytes)
            CacheDownload(*bytes, info->Command, info->Version);
    }
    std::weak_ptr<int> alive = alive_;
    for (const DownloadResult& cb : info->Callbacks) {
        if (!cb) continue;
        if (info->Type == DownloadType::STRING)
            cb(success, text, info->Command, info->Type, &text, nullptr);
        else
            cb(success, text, info->Command, info->Type, nullptr, success ? bytes : nullptr);
        if (!alive.lock()) return;  // a callback reset the manager
    }
    ExecuteNextOrFinish();
}

void DownloadManager::ExecuteNextOrFinish() {
    for (auto* waiting : {&priorityQueue, &queue})
        if (!waiting->empty()) {
            std::shared_ptr<DownloadInfo> next = waiting->front();
            waiting->pop_front();
            Execute(std::move(next));
            return;
        }
    // Both queues are empty: nothing is in flight any more.
    isDownloading = false;
    if (prossedDownloads == downloadCount) {
        Forward(Action::RemoveBackground, {}, this);
        Forward(Action::HideOverlay);
        downloadCount = 0;
        prossedDownloads = 0;
    }
}

bool DownloadManager::HasCachedVersion(const std::string& id, const std::string& version, DownloadType) {
    if (initDictionary) LoadDictionary();
    auto it = cachedDictionary.find(id);
    if (it == cachedDictionary.end() || it->second.version != version) return false;
    std::error_code ec;
    const auto size = fs::file_size(Velto::Net::CachedFilePath(id), ec);
    // A missing file, or one of another size than was stored (a torn or replaced copy),
    // is fetched again.
    return !ec && size == it->second.size;
}

void DownloadManager::CacheDownload(const std::string& text, const std::string& location, const std::string& version) {
    Store(text.data(), text.size(), location, version);
}

void DownloadManager::CacheDownload(const Bytes& bytes, const std::string& location, const std::string& version) {
    Store(reinterpret_cast<const char*>(bytes.data()), bytes.size(), location, version);
}

void DownloadManager::Store(const char* data, size_t size, const std::string& location, const std::string& version) {
    if (initDictionary) LoadDictionary();
    // The copy cached first stays, and an answer of another version is not stored.
    if (cachedDictionary.contains(location)) return;
    if (!WriteCacheFile(Velto::Net::CachedFilePath(location), std::string_view(data, size))) {
        Platform::Log::Warning("[DownloadManager.CacheDownload] could not cache " + location);
        return;
    }
    cachedDictionary[location] = CachedEntry{version, size};
    UpdateDictionary();
}

void DownloadManager::UpdateDictionary() {
    bj::object index;
    for (const auto& [command, entry] : cachedDictionary) {
        bj::object e;
        e["version"] = entry.version;
        e["size"] = entry.size;
        index[command] = std::move(e);
    }
    if (!Platform::Storage::WriteFileAtomically(IndexPath(), bj::serialize(index)))
        Platform::Log::Warning("[DownloadManager.UpdateDictionary] could not write the cache index");
}

void DownloadManager::LoadDictionary() {
    initDictionary = false;
    cachedDictionary.clear();
    std::error_code ec;
    if (!fs::exists(IndexPath(), ec)) {
        UpdateDictionary();
        return;
    }
    auto text = Platform::Storage::ReadFile(IndexPath());
    boost::system::error_code jec;
    bj::parse_options options;
    options.max_depth = 8;
    bj::value v = text ? bj::parse(*text, jec, {}, options) : bj::value();
    if (!text || jec || !v.is_object()) {
        Platform::Log::Warning("[DownloadManager.LoadDictionary] the cache index cannot be read; starting empty");
        return;
    }
    for (const auto& member : v.get_object()) {
        const bj::object* e = member.value().if_object();
        if (!e) continue;
        const bj::value* version = e->if_contains("version");
        const bj::value* size = e->if_contains("size");
        if (!version || !version->is_string() || !size) continue;
        uint64_t n = 0;
        if (size->is_uint64())
            n = size->get_uint64();
        else if (size->is_int64() && size->get_int64() >= 0)
            n = static_cast<uint64_t>(size->get_int64());
        else
            continue;
        cachedDictionary[std::string(member.key())] = CachedEntry{std::string(version->get_string()), n};
    }
}

void DownloadManager::ClearCache() {
    Platform::Preferences::Instance().DeleteAll();
    const fs::path dataDir = Platform::Storage::DataDirectory();
    std::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_regular_file(fileEc)) fs::remove(it->path(), fileEc);
    }
    fs::remove_all(dataDir / "Cached", ec);
    if (ec) Platform::Log::Warning("[DownloadManager.ClearCache] could not remove the cache folder: " + ec.message());
}
