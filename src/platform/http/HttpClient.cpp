/*
 * Passes requests to a transport and brings their results back to the thread that runs the
 * completions. A request gets an id, its completion is kept under that id, and the job goes to the
 * transport, which later reports the response from its own thread into a queue guarded by a mutex.
 * An engine hook empties the queue once attached; without an engine, the caller waits and delivers
 * itself. The completion map has no lock, so sending, cancelling, replacing the transport and
 * delivering belong on one thread.
 */
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <unordered_set>
#include <utility>

#include "platform/Engine.h"
#include "platform/Process.h"

namespace Platform::Http {

// The views point at string literals, so they stay valid for the whole run. A status outside the
// table gives an empty view.
std::string_view StandardReasonPhrase(long status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

// A request can lower the limit but not raise it: with settings of 4 MB, a request for 10 MB still
// gets 4 MB, one for 1 MB gets 1 MB, and 0 means the settings decide.
size_t EffectiveBodyLimit(const Request& request, const Settings& settings) {
    if (request.maxBodyBytes == 0) return settings.maxBodyBytes;
    return std::min(request.maxBodyBytes, settings.maxBodyBytes);
}

// Unlike the body limit, a request's deadline may be longer than the one in the settings. A
// negative setting becomes 0, which curl takes as no overall time limit.
std::chrono::milliseconds EffectiveDeadline(const Request& request, const Settings& settings) {
    if (request.deadline.count() > 0) return request.deadline;
    return std::chrono::seconds(std::max(0L, settings.totalTimeoutSeconds));
}

Response ReadLocalFile(const std::string& path, size_t limit) {
    Response r;
    // Opened at the end, so that tellg below gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        r.error = "cannot open file";
        r.failure = Failure::File;
        return r;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        r.error = "cannot read file";
        r.failure = Failure::File;
        return r;
    }
    // Checked before the resize, so an oversized file costs no allocation.
    if (static_cast<uint64_t>(size) > limit) {
        r.error = "file larger than the body limit";
        r.failure = Failure::TooLarge;
        return r;
    }
    r.body.resize(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file skips the read and succeeds with an empty body.
    if (size > 0 && !in.read(reinterpret_cast<char*>(r.body.data()), size)) {
        r.body.clear();
        r.error = "cannot read file";
        r.failure = Failure::File;
        return r;
    }
    r.received = true;
    // A file that was read looks like an HTTP success, so completions can treat both sources
    // alike.
    r.status = 200;
    r.statusMessage = "OK";
    return r;
}

namespace {
struct Finished {
    uint64_t id;
    Response response;
};
}  // namespace

// What the main thread and the transports' threads share: the finished transfers.
struct Client::Shared {
    // Guards the queue, the settings, the generation and wakeEngine.
    std::mutex mutex;
    std::condition_variable finishedSignal;
    std::deque<Finished> finished;
    Settings settings;
    // Each installed transport gets a new generation; reports of a replaced one are dropped.
    uint64_t generation = 0;
    // The engine woken when a transfer finishes, so a resting frame loop delivers it at once;
    // cleared (under the mutex) before that engine goes.
    Engine* wakeEngine = nullptr;

    // Main thread only.
    Engine* attachedEngine = nullptr;
    // Meaningful while attachedEngine is set.
    int hookId = 0;
};

namespace {
std::atomic<bool> g_clientEnrolled{false};
Client& StoredClient() {
    static Client client;
    return client;
}
}  // namespace

Client& Client::Instance() {
    Client& client = StoredClient();
    // The exchange lets one caller enrol; the reset handler clears the flag, so the next call
    // enrols again.
    if (!g_clientEnrolled.exchange(true)) {
        // When the process state ends, the settings go back to their defaults (certificates,
        // time-outs); the transfer thread itself lives as long as the program.
        Process::Enrol("Http.Client", [] {
            StoredClient().SetSettings(Settings{});
            g_clientEnrolled = false;
        });
    }
    // Repeated on every call, because the engine may have changed since the last one.
    client.AttachToCurrentEngine();
    return client;
}

Client::Client(Settings settings, std::unique_ptr<Transport> transport) : shared_(std::make_shared<Shared>()) {
    shared_->settings = std::move(settings);
    Install(transport ? std::move(transport) : MakeCurlTransport());
}

Client::~Client() {
    transport_.reset();  // stops its thread before the shared state goes
    // Done before the lock is taken: dropping the hook can destroy its AttachmentGuard, whose
    // destructor locks this same non-recursive mutex.
    if (shared_->attachedEngine) shared_->attachedEngine->RemoveHook(shared_->hookId);
    std::lock_guard lock(shared_->mutex);
    shared_->wakeEngine = nullptr;
}

void Client::Install(std::unique_ptr<Transport> transport) {
    uint64_t generation = 0;
    Settings settings;
    {
        std::lock_guard lock(shared_->mutex);
        generation = ++shared_->generation;
        settings = shared_->settings;
    }
    // The callback held by the transport must not keep the shared state alive by itself.
    std::weak_ptr<Shared> weak = shared_;
    transport->Attach(
        [weak, generation](uint64_t id, Response response) {
            auto shared = weak.lock();
            if (!shared) return;
            {
                std::lock_guard lock(shared->mutex);
                // After a second Install the generation is 2, so a late report carrying generation
                // 1 ends here.
                if (shared->generation != generation) return;
                shared->finished.push_back(Finished{id, std::move(response)});
                // Called under the mutex, so the pointer cannot be cleared between the test and
                // the call.
                if (shared->wakeEngine) shared->wakeEngine->Wake();
            }
            shared->finishedSignal.notify_all();
        },
        settings);
    transport_ = std::move(transport);
}

void Client::SetTransport(std::unique_ptr<Transport> transport) {
    transport_.reset();  // its running transfers stop; nothing more arrives from it
    Install(transport ? std::move(transport) : MakeCurlTransport());
    // Whatever the old transport had not finished fails now, so no caller waits forever.
    std::lock_guard lock(shared_->mutex);
    // Results already queued keep their real outcome. With completions 3, 4 and 5 waiting and 4 in
    // the queue, 3 and 5 are failed.
    std::unordered_set<uint64_t> done;
    for (const Finished& f : shared_->finished) done.insert(f.id);
    std::vector<uint64_t> lost;
    for (const auto& [id, completion] : completions_)
        if (!done.contains(id)) lost.push_back(id);
    // Ids rise with each request, so the failures are delivered in the order of sending.
    std::sort(lost.begin(), lost.end());
    for (uint64_t id : lost) {
        Response r;
        r.error = "the transport was replaced";
        r.failure = Failure::Other;
        shared_->finished.push_back(Finished{id, std::move(r)});
    }
    if (!lost.empty()) shared_->finishedSignal.notify_all();
}

void Client::SetSettings(const Settings& settings) {
    bool authoritiesChanged = false;
    {
        std::lock_guard lock(shared_->mutex);
        authoritiesChanged = shared_->settings.caBundlePath != settings.caBundlePath;
        shared_->settings = settings;
    }
    // The shared copy above serves transports installed later; this call updates the current one.
    transport_->SetSettings(settings);
    // Connections and TLS sessions verified against other authorities are not reused.
    if (authoritiesChanged) CloseConnections();
}

bool Client::CloseConnections(std::chrono::milliseconds timeout) { return transport_->CloseConnections(timeout); }

Settings Client::GetSettings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->settings;
}

RequestHandle Client::Send(Request request, Completion completion) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    return Enqueue(std::move(job), std::move(completion));
}

RequestHandle Client::ReadFile(std::string path, Completion completion, size_t maxBytes) {
    auto job = std::make_unique<Job>();
    job->localFile = true;
    job->path = std::move(path);
    job->maxBytes = maxBytes;
    return Enqueue(std::move(job), std::move(completion));
}

RequestHandle Client::Enqueue(std::unique_ptr<Job> job, Completion completion) {
    AttachToCurrentEngine();
    const uint64_t id = nextId_++;
    job->id = id;
    completions_.emplace(id, std::move(completion));
    transport_->Submit(std::move(job));
    return RequestHandle{id};
}

// The transfer itself runs on; its result is dropped at delivery because its id is no longer
// found. An id already delivered is ignored.
void Client::Cancel(RequestHandle handle) { completions_.erase(handle.id); }

// Takes the whole queue in one swap and runs the completions without the lock, so they may send or
// cancel requests. Results arriving meanwhile wait for the next call. Three results of which one
// was cancelled return 2.
size_t Client::DeliverCompletions() {
    std::deque<Finished> ready;
    {
        std::lock_guard lock(shared_->mutex);
        ready.swap(shared_->finished);
    }
    size_t delivered = 0;
    while (!ready.empty()) {
        Finished f = std::move(ready.front());
        ready.pop_front();
        auto it = completions_.find(f.id);
        if (it == completions_.end()) continue;  // cancelled
        // Moved out and erased before the call, since the completion may change the map and
        // invalidate the iterator.
        Completion completion = std::move(it->second);
        completions_.erase(it);
        if (completion) completion(f.response);
        ++delivered;
        // f (with its body) is released here, before the next completion runs.
    }
    return delivered;
}

// Delivers nothing itself: true means that the queue holds a result, possibly a cancelled one, and
// DeliverCompletions must follow.
bool Client::WaitForCompletion(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->finishedSignal.wait_for(lock, timeout, [&] { return !shared_->finished.empty(); });
}

namespace {
// Lives inside the engine's hook; when the engine drops its hooks (it is destroyed),
// the client learns that it must attach again to the next engine.
struct AttachmentGuard {
    std::weak_ptr<Client::Shared> owner;
    Engine* engine = nullptr;
    ~AttachmentGuard() {
        auto shared = owner.lock();
        // Does nothing if the client is gone or has since attached to another engine.
        if (!shared || shared->attachedEngine != engine) return;
        shared->attachedEngine = nullptr;
        std::lock_guard lock(shared->mutex);
        shared->wakeEngine = nullptr;
    }
};
}  // namespace

void Client::AttachTo(Engine& engine) {
    if (shared_->attachedEngine == &engine) return;
    auto guard = std::make_shared<AttachmentGuard>();
    guard->owner = shared_;
    guard->engine = &engine;
    shared_->attachedEngine = &engine;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->wakeEngine = &engine;
    }
    // A delivered completion changes what the next frame shows: that frame does not rest.
    shared_->hookId = engine.AddHook(Phase::HttpCompletions, [this, guard, &engine] {
        // A frame that found just cancelled results may still rest.
        if (DeliverCompletions() > 0) engine.KeepAwake();
    });
}

void Client::AttachToCurrentEngine() {
    if (Engine* engine = Engine::Current()) AttachTo(*engine);
}

}  // namespace Platform::Http
