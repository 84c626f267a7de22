/*
 * Fetches commands from the network or the disk cache, checks and decodes bodies in background
 * jobs, and runs the callers' callbacks within a time budget per frame. A request moves from a
 * waiting queue through Dispatch and Execute into a started queue, where OnTransferDone and, if
 * needed, a job make it ready and ProcessResults delivers it from the front. Until delivery,
 * pending_ merges further requests for the same command. A callback may destroy the manager, so
 * code that continues after one tests a weak copy of alive_ before it touches members. Cache
 * changes gather in indexChanges_ until UpdateDictionary hands them to the index writer.
 */
#include "net/DownloadManager.h"

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>

#include "core/SettingsFile.h"
#include "loaders/ImageConverter.h"
#include "loaders/MeshParser.h"
#include "net/BackgroundJobs.h"
#include "net/CacheIndex.h"
#include "net/LoaderLink.h"
#include "net/NetworkNotices.h"
#include "net/UrlPath.h"
#include "net/WebRequester.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"

namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using Velto::Net::LoaderLink::Action;
using Velto::Net::LoaderLink::Forward;
using Clock = std::chrono::steady_clock;

// The static holds only the pointer, so ResetInstance and ClearCache can look at the slot without
// creating a manager.
std::unique_ptr<DownloadManager>& Slot() {
    static std::unique_ptr<DownloadManager> instance;
    return instance;
}

std::string IndexPath() { return Platform::Storage::DataDirectory() + DownloadManager::productDatabaseLocation; }

// Temporary files live at the top of the cache folder under a name no cached file can have
// (those all end in ".Velto"), so a write cut short by a kill is never read, and the next
// start removes it.
constexpr std::string_view kTempPrefix = ".tmp-";

// A cached answer is written to a temporary file that is then renamed over the name, so a
// killed process leaves the old file or the new one, never a torn one. It is not flushed to
// the device: after a power cut a file the device had not written yet has the wrong size, and
// the size recorded in the index makes it count as missing. Returns 0 or the errno.
int WriteCacheFile(const std::string& path, std::string_view content) {
    // Atomic because background jobs and a direct CacheDownload call can write at the same time;
    // each write needs a temporary name of its own.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    // The result is not examined here: a folder that could not be made shows up as a failed open
    // or rename below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string tmp = Velto::Net::CacheFolder() + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) +
                            "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno ? errno : EIO;
    int error = 0;
    // write may take only part of the data: if 4 of 10 bytes went out, the next round starts at
    // byte 4 with 6 left. An interrupted call is repeated with done unchanged, and a result of 0
    // counts as EIO so the loop cannot spin. Empty content skips the loop and yields an empty
    // file.
    for (size_t done = 0; error == 0 && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    // close can be the first call to report a failed write, so the rename waits for its result. An
    // earlier error is kept, as it is nearer the cause.
    if (::close(fd) != 0 && error == 0) error = errno ? errno : EIO;
    if (error == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) error = errno ? errno : EIO;
    if (error != 0) ::unlink(tmp.c_str());
    return error;
}

void RemoveLeftoverTemporaries() {
    std::error_code ec;
    for (fs::directory_iterator it(Velto::Net::CacheFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(kTempPrefix)) continue;
        // Separate from ec, which the loop condition tests: one file that cannot be removed does
        // not end the walk.
        std::error_code removeEc;
        fs::remove(it->path(), removeEc);
    }
}

void WarnWriteFailed(const std::string& what, int error) {
    Platform::Log::Warning("[DownloadManager.CacheDownload] could not cache " + what + ": " +
                           std::generic_category().message(error));
    if (Velto::Net::Notices::IsDeviceFull(error)) Velto::Net::Notices::DeviceFull();
}

// A failed byte transfer leaves bytes unset, so the length of its message text counts instead.
size_t BodySize(const DownloadManager::DownloadInfo& info) {
    return info.bytes ? info.bytes->size() : info.text.size();
}

bool IsImage(DownloadManager::Kind kind) { return kind == DownloadManager::Kind::Texture || kind == DownloadManager::Kind::Picture; }
bool Decodes(DownloadManager::Kind kind) { return kind == DownloadManager::Kind::Model || IsImage(kind); }

// Lives inside the engine's hook; when the engine drops its hooks (it is destroyed), the
// manager learns that it must install the hook again in the next engine.
struct HookGuard {
    std::weak_ptr<int> owner;
    Platform::Engine** hooked = nullptr;
    Platform::Engine* engine = nullptr;
    ~HookGuard() {
        // The owner is tested first, because hooked points into the manager and may be read only
        // while that lives. The comparison keeps an old engine that goes late from clearing the
        // pointer after the manager has hooked into a new one.
        if (owner.lock() && *hooked == engine) *hooked = nullptr;
    }
};

}  // namespace

// --- The instance ---

bool DownloadManager::Settings::FromJson(const boost::json::value& json, std::string& error) {
    if (!json.is_object()) {
        error = "not an object";
        return false;
    }
    // Values are read into a copy, so an error in a later key leaves the current settings as they
    // were.
    Settings read = *this;
    const auto number = [&](const char* key, double min, double& out) {
        const bj::value* v = json.get_object().if_contains(key);
        // A missing key is no error and keeps the present value.
        if (!v) return true;
        if (!v->is_number() || v->to_number<double>() < min) {
            error = std::string("\"") + key + "\" must be a number of at least " + std::to_string(static_cast<int>(min));
            return false;
        }
        out = v->to_number<double>();
        return true;
    };
    double inFlight = read.maxInFlight, local = read.maxLocalInFlight, budgetMs = read.frameBudgetSeconds * 1000.0,
           heldMb = static_cast<double>(read.maxHeldBytes) / (1024.0 * 1024.0);
    if (!number("maxInFlight", 1, inFlight) || !number("maxLocalInFlight", 1, local) ||
        !number("frameBudgetMilliseconds", 0, budgetMs) || !number("maxHeldMegabytes", 1, heldMb))
        return false;
    // The cap comes before the cast, since converting a double outside the range of int is
    // undefined: 5e9 becomes 1000000. Fractions are cut off, so 2.7 becomes 2.
    read.maxInFlight = static_cast<int>(std::min(inFlight, 1e6));
    read.maxLocalInFlight = static_cast<int>(std::min(local, 1e6));
    read.frameBudgetSeconds = budgetMs / 1000.0;
    read.maxHeldBytes = static_cast<size_t>(std::min(heldMb, 1e6) * 1024.0 * 1024.0);
    *this = read;
    return true;
}

DownloadManager::DownloadManager()
    : settings_(ArvoTools::Util::SettingsFile<Settings>::Instance()),
      jobs_(std::make_unique<Velto::Net::BackgroundJobs>(Velto::Net::BackgroundJobs::DefaultThreadCount())) {}

DownloadManager::~DownloadManager() {
    // Work still running finishes; what it would hand back is dropped with the queue.
    jobs_.reset();
    if (indexWriter_) {
        // Changes gathered since the last UpdateDictionary have not reached the writer and would
        // otherwise be lost with the manager.
        if (!indexChanges_.empty()) indexWriter_->Apply(std::move(indexChanges_));
        indexWriter_.reset();  // writes what is pending
    }
    // The hook's lambda holds a plain this, so it has to go before the manager does.
    if (hookedEngine_) hookedEngine_->RemoveHook(hookId_);
}

DownloadManager& DownloadManager::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // Runs on first use and again after ResetInstance has emptied the slot; each new manager
        // is enrolled anew.
        slot = std::make_unique<DownloadManager>();
        Platform::Process::Enrol("DownloadManager", &DownloadManager::ResetInstance);
    }
    return *slot;
}

void DownloadManager::ResetInstance() { Slot().reset(); }

void DownloadManager::EnsureHook() {
    Platform::Engine* engine = Platform::Engine::Current();
    // With no current engine nothing is hooked. While hookedEngine_ is null, MarkReady processes
    // results directly and index changes are handed over at once.
    if (!engine || engine == hookedEngine_) return;
    // The client's hook goes first, so results it delivers are handed on in the same frame.
    Platform::Http::Client::Instance().AttachToCurrentEngine();
    // Shared, so copies of the lambda have one guard between them, and its destructor runs when
    // the last copy goes.
    auto guard = std::make_shared<HookGuard>();
    guard->owner = alive_;
    guard->hooked = &hookedEngine_;
    guard->engine = engine;
    hookedEngine_ = engine;
    hookId_ = engine->AddHook(Platform::Phase::HttpCompletions, [this, guard] { ProcessResults(); });
}

uint64_t DownloadManager::IndexWrites() const { return indexWriter_ ? indexWriter_->WritesDone() : 0; }

// --- Requests ---

void DownloadManager::Download(const std::string& command, const std::string& version, bool cacheDownload,
                               const std::string& authToken, DownloadType type, bool priority,
                               DownloadResult callback, const std::string& calledBy, bool blockInput) {
    (void)calledBy;  // names the caller in a debugger; nothing reads it
    // Stays empty when the caller passed no callback; Deliver skips empty ones.
    DeliveryCallback adapter;
    if (callback)
        adapter = [callback = std::move(callback)](const Delivery& d) {
            // For a text request d.text is passed on failure too, where it holds the same text as
            // the message. Bytes are passed only on success.
            if (d.type == DownloadType::STRING)
                callback(d.success, d.message, d.command, d.type, d.text, nullptr);
            else
                callback(d.success, d.message, d.command, d.type, nullptr, d.success ? d.bytes : nullptr);
        };
    Enqueue(command, version, cacheDownload, authToken, type, Velto::Net::TransferKindForCommand(command), priority,
            std::move(adapter), blockInput);
}

void DownloadManager::Download(const std::string& command, const std::string& version, bool cacheDownload,
                               const std::string& authToken, DownloadType type, Kind kind, bool priority,
                               DeliveryCallback callback, const std::string& calledBy, bool blockInput) {
    (void)calledBy;
    Enqueue(command, version, cacheDownload, authToken, type, kind, priority, std::move(callback), blockInput);
}

void DownloadManager::Enqueue(const std::string& command, const std::string& version, bool cacheDownload,
                              const std::string& authToken, DownloadType type, Kind kind, bool priority,
                              DeliveryCallback callback, bool blockInput) {
    if (initDictionary) LoadDictionary();
    EnsureHook();

    // Merged into the entry waiting or in flight for this command: the first request's
    // version, type, kind, token and flags stay, and this callback runs after the ones before.
    if (auto it = pending_.find(command); it != pending_.end()) {
        it->second->Callbacks.push_back(std::move(callback));
        // Leaves before downloadCount rises: Deliver raises prossedDownloads once per entry, not
        // once per callback, and FinishIfIdle needs the two to end up equal.
        return;
    }

    if (blockInput) {
        ++downloadCount;
        // Keep the counter truthful while the overlay is up: three requested together read
        // "0 van 3", not "0 van 1".
        if (Velto::Net::LoaderLink::OverlayShown()) ShowCounter();
    }
    auto info = std::make_shared<DownloadInfo>();
    info->Command = command;
    info->AuthToken = authToken;
    info->Version = version;
    info->CacheDownload = cacheDownload;
    info->blockInput = blockInput;
    info->Callbacks.push_back(std::move(callback));
    info->Type = type;
    info->kind = kind;
    info->priority = priority;
    (priority ? priorityQueue : queue).push_back(info);
    // Entered before Dispatch, because an answer arriving during the send can be delivered at
    // once. Deliver would then find nothing to erase, and an entry added afterwards would swallow
    // later requests for this command.
    pending_[command] = info;
    isDownloading = true;
    Dispatch();
}

void DownloadManager::Dispatch() {
    if (dispatching_) return;  // a result that arrived during a send; the loop below goes on
    dispatching_ = true;
    // Priority entries start before any normal one; within a queue, entries start in order.
    for (auto* waiting : {&priorityQueue, &queue}) {
        while (!waiting->empty()) {
            // Nothing new starts until deliveries bring the total down. This bounds what has
            // arrived, not what is under way: with 64 MB allowed and 63 MB held, the next entry
            // still starts whatever its size.
            if (heldBytes_ > settings_.maxHeldBytes) {
                dispatching_ = false;
                return;
            }
            InfoPtr info = waiting->front();
            // Determined just before the start, since a copy may have been stored or dropped while
            // the entry waited. It selects which of the two limits applies.
            const bool local = HasCachedVersion(info->Command, info->Version);
            // The max keeps at least one slot open. When the front entry has no slot, dispatching
            // stops altogether: a cached entry behind a network entry waits too, even with local
            // slots free, so no entry overtakes another.
            if (local ? inFlightLocal_ >= static_cast<size_t>(std::max(1, settings_.maxLocalInFlight))
                      : inFlightNetwork_ >= static_cast<size_t>(std::max(1, settings_.maxInFlight))) {
                dispatching_ = false;
                return;
            }
            waiting->pop_front();
            info->local = local;
            (info->priority ? startedPriority_ : startedNormal_).push_back(info);
            // The entry is already in its started queue, where ProcessResults looks for it if the
            // answer comes back during this call.
            Execute(info);
        }
    }
    dispatching_ = false;
}

void DownloadManager::Execute(const InfoPtr& info) {
    if (info->blockInput) {
        if (!Velto::Net::LoaderLink::OverlayShown()) Forward(Action::ShowOverlay, "laden...");
        ShowCounter();
    } else if (!backgroundShown_) {
        // backgroundShown_ limits this to one AddBackground until FinishIfIdle takes it away
        // again.
        Forward(Action::AddBackground, {}, this);
        backgroundShown_ = true;
    }
    info->started = true;
    // OnTransferDone lowers the counter that info->local names, so the flag must not change while
    // the transfer runs.
    ++(info->local ? inFlightLocal_ : inFlightNetwork_);

    // The answer can come after the manager is gone. The lambdas hold info by shared pointer but
    // the manager only by this, so they test the token first.
    std::weak_ptr<int> alive = alive_;
    if (info->Type == DownloadType::STRING) {
        WebRequester::SendGetRequest(
            info->Command, info->AuthToken,
            WebRequester::TextCallback([this, alive, info](bool ok, const std::string& text) {
                if (alive.lock()) OnTransferDone(info, ok, text, nullptr);
            }),
            info->local, info->kind);
    } else {
        WebRequester::SendGetRequest(
            info->Command, info->AuthToken,
            WebRequester::ByteCallback([this, alive, info](bool ok, const std::string& text, const Bytes* bytes) {
                if (alive.lock()) OnTransferDone(info, ok, text, bytes);
            }),
            info->local, info->kind);
    }
}

void DownloadManager::ShowCounter() {
    std::string text = "Even geduld alstublieft (" + std::to_string(prossedDownloads) + " van " +
                       std::to_string(downloadCount) + ") wordt gedownload";
    // The overlay's own text is compared as well: if it shows something else by now, the counter
    // is sent again although its numbers have not changed.
    if (text == shownCounter_ && Velto::Net::LoaderLink::Current().overlayText == text) return;
    shownCounter_ = text;
    Forward(Action::SetOverlayText, text);
}

// --- Results ---

void DownloadManager::OnTransferDone(const InfoPtr& info, bool ok, const std::string& text, const Bytes* bytes) {
    // Lowered before a retry, so that Execute can count the same entry as a network transfer.
    --(info->local ? inFlightLocal_ : inFlightNetwork_);
    if (!ok && info->local) {
        // The cached copy went between the check and the read: fetch it from the network.
        Platform::Log::Warning("[DownloadManager] cached copy of " + info->Command + " could not be read: " + text);
        // With local now false, a second failure takes the ordinary path below instead of retrying
        // again. The entry keeps its place in the started queue, so the delivery order does not
        // change.
        info->local = false;
        Execute(info);
        return;
    }
    info->success = ok;
    info->text = text;
    if (info->Type == DownloadType::BYTE && ok && bytes) info->bytes = *bytes;
    // Remembers exactly what this entry added to heldBytes_, so Deliver can take the same amount
    // off again.
    info->held = BodySize(*info);
    heldBytes_ += info->held;

    // The copy cached first stays; a copy of this version that went missing or was torn is replaced.
    bool store = false;
    if (ok && info->CacheDownload && !info->local && (info->Type == DownloadType::STRING || info->bytes)) {
        auto it = cachedDictionary.find(info->Command);
        // With version "1" in the index, an answer for "2" is not stored; one for "1" is, but only
        // if its file is missing or has the wrong size.
        store = it == cachedDictionary.end() ||
                (it->second.version == info->Version && !HasCachedVersion(info->Command, info->Version));
    }
    const bool decode = ok && Decodes(info->kind);
    if (!store && !decode) {
        MarkReady(info);
    } else {
        const std::string path = store ? Velto::Net::CachedFilePath(info->Command) : std::string();
        // body and raw point into info, which the job keeps alive. Its text and bytes stay
        // untouched until Deliver, and that cannot happen before MarkReady.
        const std::string* body = info->Type == DownloadType::STRING ? &info->text : nullptr;
        const Bytes* raw = info->bytes ? &*info->bytes : nullptr;
        const Kind kind = info->kind;
        std::weak_ptr<int> alive = alive_;
        jobs_->Post([this, alive, info, path, body, raw, kind, store, decode]() -> Velto::Net::BackgroundJobs::MainStep {
            auto decoded = std::make_shared<Decoded>(Check(kind, body, raw));
            int writeError = -1;  // not written
            // The check comes first, so a body that fails it never reaches the cache folder.
            if (store && decoded->Ok()) {
                const std::string_view content =
                    body ? std::string_view(*body)
                         : std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size());
                writeError = WriteCacheFile(path, content);
            }
            // The job works only on captured values and the body; whatever changes the manager's
            // members is left to this returned step.
            return [this, alive, info, decoded, writeError, store, decode] {
                if (!alive.lock()) return;
                if (decode) {
                    info->decoded = decoded;
                    // Four bytes per pixel: a 512 by 512 texture adds 1048576 bytes to the held
                    // total. Both factors are widened before multiplying, so the product is not
                    // computed in a narrower type.
                    const size_t pixels = decoded->texture ? static_cast<size_t>(decoded->texture->GetWidth()) *
                                                                 static_cast<size_t>(decoded->texture->GetHeight()) * 4
                                                           : 0;
                    size_t vertices = 0;
                    for (const auto& m : decoded->meshes)
                        if (m) vertices += m->GetVertexCount();
                    // Position, normal, texture coordinate, tangent and an index or so per vertex.
                    const size_t extra = pixels + vertices * 64;
                    info->held += extra;
                    heldBytes_ += extra;
                }
                if (!decoded->Ok()) {
                    Platform::Log::Warning("[DownloadManager] " + info->Command + (info->local ? " (cached)" : "") +
                                           " is not usable: " + decoded->error);
                    // Without its entry the next request goes to the network. The present one is
                    // still delivered with success set, and the reason is in decoded->error.
                    if (info->local) DropCached(info->Command);
                } else if (store) {
                    if (writeError == 0)
                        Stored(info->Command, info->Version, BodySize(*info));
                    else if (writeError > 0)
                        WarnWriteFailed(info->Command, writeError);
                }
                // Reached whether or not the body passed or the write worked; an entry that never
                // became ready would block those behind it in its started queue.
                MarkReady(info);
            };
        });
    }
    // The transfer has given its slot back, so a waiting entry may start.
    Dispatch();
}

void DownloadManager::MarkReady(const InfoPtr& info) {
    // Being ready does not mean being next: ProcessResults takes an entry only once it is at the
    // front of its started queue. A nested call made while results are already being processed
    // returns at once, and the outer loop picks the entry up.
    info->ready = true;
    // Without an engine nobody calls ProcessResults once per frame.
    if (!hookedEngine_) ProcessResults();
}

void DownloadManager::ProcessResults() {
    // A callback can request something and so lead back here; the outer loop goes on and delivers
    // whatever has become ready.
    if (processing_) return;
    processing_ = true;
    std::weak_ptr<int> alive = alive_;
    jobs_->RunFinished();
    // processing_ is not reset here, because it went with the manager.
    if (!alive.lock()) return;

    // The budget is per frame, which may call this more than once (the engine hands answers
    // over before drawing and after it); at least one result goes per frame.
    const uint64_t frame = hookedEngine_ ? hookedEngine_->FrameCount() : 0;
    // Without an engine there are no frames, so each call begins with a fresh budget.
    if (!hookedEngine_ || frame != budgetFrame_) {
        budgetFrame_ = frame;
        budgetSpent_ = Clock::duration::zero();
        deliveredThisFrame_ = 0;
    }
    const auto begin = Clock::now();
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(settings_.frameBudgetSeconds));
    // With a budget of 4 ms and 3 ms spent earlier in this frame, 1 ms remains. If 5 ms were
    // spent, the max makes the deadline now instead of a moment in the past.
    const auto deadline = begin + std::max(Clock::duration::zero(), budget - budgetSpent_);
    size_t delivered = 0;
    while (true) {
        std::deque<InfoPtr>* from = nullptr;
        // Only the fronts are looked at, so each queue delivers in the order its entries started,
        // even if a later one finished sooner. A priority front that is not ready does not hold up
        // the normal queue.
        if (!startedPriority_.empty() && startedPriority_.front()->ready)
            from = &startedPriority_;
        else if (!startedNormal_.empty() && startedNormal_.front()->ready)
            from = &startedNormal_;
        if (!from) break;
        // With a budget of 0 this lets exactly one result through per frame.
        if (deliveredThisFrame_ + delivered > 0 && Clock::now() >= deadline) break;
        // A copy of the pointer, since Deliver takes a reference and both pop_front and a callback
        // that resets the manager destroy the queue's element.
        InfoPtr info = from->front();
        from->pop_front();
        Deliver(info);
        if (!alive.lock()) return;  // a callback reset the manager
        ++delivered;
    }
    budgetSpent_ += Clock::now() - begin;
    deliveredThisFrame_ += delivered;
    // What this round stored or dropped goes to the writer as one batch.
    if (!indexChanges_.empty()) UpdateDictionary();
    // Deliveries have released held bytes, so entries stopped by that limit get their chance. This
    // comes before FinishIfIdle, which must see the queues as they are afterwards.
    Dispatch();
    FinishIfIdle();
    // Results still to come: the frame loop must not rest.
    if (isDownloading && hookedEngine_) hookedEngine_->KeepAwake();
    processing_ = false;
}

void DownloadManager::Deliver(const InfoPtr& info) {
    // Erased before the callbacks run, so one that asks for the same command again starts a new
    // entry instead of joining this finished one.
    if (auto it = pending_.find(info->Command); it != pending_.end() && it->second == info) pending_.erase(it);
    // The min keeps the unsigned total from wrapping below zero.
    heldBytes_ -= std::min(heldBytes_, info->held);
    info->held = 0;
    if (info->blockInput) {
        ++prossedDownloads;
        // With three requested, this shows 1 and 2; after the third the counters are equal and the
        // text is left alone, as FinishIfIdle hides the overlay once the queues are empty.
        if (prossedDownloads < downloadCount && Velto::Net::LoaderLink::OverlayShown()) ShowCounter();
    }
    // The delivery refers to info's own data, which is cleared below: a callback must copy what it
    // wants to keep.
    const Delivery d{info->success,
                     info->text,
                     info->Command,
                     info->Type,
                     info->Type == DownloadType::STRING ? &info->text : nullptr,
                     info->success && info->bytes ? &*info->bytes : nullptr,
                     info->success ? info->decoded.get() : nullptr,
                     info->local};
    std::weak_ptr<int> alive = alive_;
    // A copy: merging into this entry is over (it left pending_), but be safe against it.
    const std::vector<DeliveryCallback> callbacks = std::move(info->Callbacks);
    for (const DeliveryCallback& cb : callbacks) {
        if (!cb) continue;
        cb(d);
        // From here on only locals may be used; info itself is kept alive by the copy in
        // ProcessResults.
        if (!alive.lock()) return;
    }
    // The body goes as soon as its callbacks have run.
    info->bytes.reset();
    info->text.clear();
    info->text.shrink_to_fit();
    info->decoded.reset();
}

void DownloadManager::FinishIfIdle() {
    // Transfers under way count as work too, because their entries stay in a started queue until
    // they are delivered.
    if (!queue.empty() || !priorityQueue.empty() || !startedPriority_.empty() || !startedNormal_.empty()) return;
    isDownloading = false;
    if (prossedDownloads == downloadCount) {
        if (backgroundShown_) {
            Forward(Action::RemoveBackground, {}, this);
            backgroundShown_ = false;
        }
        // The overlay is also hidden when no blocking request was counted but it is still up.
        if (downloadCount > 0 || Velto::Net::LoaderLink::OverlayShown()) Forward(Action::HideOverlay);
        // Both counters restart together, so the next group begins again at "0 van 1" and not on
        // top of the old total.
        downloadCount = 0;
        prossedDownloads = 0;
        shownCounter_.clear();
    }
}

// --- The body checks ---

DownloadManager::Decoded DownloadManager::Check(Kind kind, const std::string* text, const Bytes* bytes) {
    Decoded out;
    const auto start = Clock::now();
    std::string_view body;
    if (text)
        body = *text;
    else if (bytes)
        body = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // For a Record with neither text nor bytes this test is false, and the parser reports the
    // empty input instead.
    if (body.empty() && (text || bytes || kind != Kind::Record)) {
        out.error = "empty body";
        return out;
    }
    // A kind without a case here passes as soon as its body is not empty.
    switch (kind) {
    case Kind::Model: {
        GeometryHelper::ParseMeshResult parsed = GeometryHelper::ParseMesh(body, 1.0f);
        size_t triangles = 0;
        for (const auto& mesh : parsed.meshes)
            if (mesh) triangles += mesh->GetTriangleCount();
        // Text without a single face (random or compressed bytes read as unknown lines) is no model.
        if (!parsed.Ok())
            out.error = "the model does not read: " + parsed.error;
        else if (triangles == 0)
            out.error = "the model has no faces";
        else
            out.meshes = std::move(parsed.meshes);
        break;
    }
    case Kind::Texture:
    case Kind::Picture: {
        auto texture = ImageConverter::ParseTexture(
            "", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        if (!texture)
            out.error = "the image does not decode";
        else
            out.texture = std::move(texture);
        break;
    }
    case Kind::Record: {
        boost::system::error_code ec;
        bj::parse_options options;
        // Nesting deeper than 64 levels is reported as a parse error.
        options.max_depth = 64;
        // The parsed value is thrown away; only the error code matters.
        bj::parse(body, ec, {}, options);
        if (ec) out.error = "the record does not parse: " + ec.message();
        break;
    }
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

// --- The cache ---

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
    if (initDictionary) LoadDictionary();
    // An entry of any version ends the call, so this never replaces a cached copy.
    if (cachedDictionary.contains(location)) return;
    if (int error = WriteCacheFile(Velto::Net::CachedFilePath(location), text); error != 0) {
        WarnWriteFailed(location, error);
        return;
    }
    // The file comes first and the index entry second: a process killed in between leaves a file
    // that no entry names, not an entry without its file.
    Stored(location, version, text.size());
}

void DownloadManager::CacheDownload(const Bytes& bytes, const std::string& location, const std::string& version) {
    if (initDictionary) LoadDictionary();
    if (cachedDictionary.contains(location)) return;
    // A view of the caller's bytes, so nothing is copied before the write.
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int error = WriteCacheFile(Velto::Net::CachedFilePath(location), content); error != 0) {
        WarnWriteFailed(location, error);
        return;
    }
    Stored(location, version, bytes.size());
}

void DownloadManager::Stored(const std::string& command, const std::string& version, uint64_t size) {
    cachedDictionary[command] = CachedEntry{version, size};
    indexChanges_.emplace_back(command, Velto::Net::CacheIndexEntry{version, size});
    // CacheDownload can be the first call on this manager, so the hook is tried here before
    // hookedEngine_ decides how the change is handed over.
    EnsureHook();
    // With an engine the changes of one frame go to disk together; without one at once.
    if (!hookedEngine_) UpdateDictionary();
}

void DownloadManager::DropCached(const std::string& command) {
    // A command that is not in the index leaves both the change list and the disk alone.
    if (cachedDictionary.erase(command) == 0) return;
    indexChanges_.emplace_back(command, std::nullopt);
    std::error_code ec;
    // A failed removal is ignored: with the entry gone the file is no longer used, and storing the
    // command again renames over it.
    fs::remove(Velto::Net::CachedFilePath(command), ec);
    if (!hookedEngine_) UpdateDictionary();
}

void DownloadManager::UpdateDictionary() {
    if (initDictionary) LoadDictionary();
    if (indexWriter_ && !indexChanges_.empty()) indexWriter_->Apply(std::move(indexChanges_));
    // A moved-from vector has no specified content; clearing it makes it an empty list for the
    // next changes.
    indexChanges_.clear();
}

void DownloadManager::FlushDictionary() {
    UpdateDictionary();
    // The update must come first, since Flush waits only for batches already handed to the writer.
    if (indexWriter_) indexWriter_->Flush();
}

void DownloadManager::LoadDictionary() {
    initDictionary = false;
    cachedDictionary.clear();
    indexChanges_.clear();
    RemoveLeftoverTemporaries();
    std::error_code ec;
    const bool exists = fs::exists(IndexPath(), ec);
    Velto::Net::CacheIndexMap index;
    if (exists) {
        auto text = Platform::Storage::ReadFile(IndexPath());
        size_t dropped = 0;
        // If the file cannot be read, index stays empty and the cache starts out with no entries.
        if (text) index = Velto::Net::DecodeCacheIndex(*text, &dropped);
        if (!text || dropped > 0)
            Platform::Log::Warning("[DownloadManager.LoadDictionary] " +
                                   (text ? std::to_string(dropped) + " entries of the cache index do not read"
                                         : std::string("the cache index cannot be read")) +
                                   "; they are fetched again");
    }
    // Copied before the next lines move the map into the writer, which keeps a version of its own.
    for (const auto& [command, entry] : index) cachedDictionary[command] = CachedEntry{entry.version, entry.size};
    // The old writer finishes and joins its thread before a new one is made, so two threads never
    // write the same index file.
    indexWriter_.reset();
    indexWriter_ = std::make_unique<Velto::Net::CacheIndexWriter>(IndexPath(), std::move(index));
    if (!exists) {
        // A missing file is created right away, even for an empty index, and the wait ends when
        // the writer has handled it.
        indexWriter_->WriteAll();
        indexWriter_->Flush();
    }
}

void DownloadManager::ClearCache() {
    // Nothing the index writer still holds may bring the index back afterwards.
    if (auto& instance = Slot()) instance->FlushDictionary();
    Platform::Preferences::Instance().DeleteAll();
    const fs::path dataDir = Platform::Storage::DataDirectory();
    std::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        // Only regular files directly in the data folder go here; folders are passed over, and a
        // file that cannot be removed does not stop the loop.
        if (it->is_regular_file(fileEc)) fs::remove(it->path(), fileEc);
    }
    // A folder that does not exist is no error for remove_all, so clearing twice gives no warning.
    // The call also overwrites whatever the loop left in ec.
    fs::remove_all(dataDir / "Cached", ec);
    if (ec) Platform::Log::Warning("[DownloadManager.ClearCache] could not remove the cache folder: " + ec.message());
}
