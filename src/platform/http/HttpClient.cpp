#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace Platform::Http {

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

// A request as the transfer thread receives it: a network transfer or a local file read.
struct Client::Job {
    uint64_t id = 0;
    bool localFile = false;
    Request request;
    std::string path;
};

// State the main thread and the transfer thread share; everything below the mutex is
// guarded by it, except the main-thread-only attachment fields.
struct Client::Shared {
    std::mutex mutex;
    std::condition_variable finishedSignal;
    std::deque<std::unique_ptr<Job>> jobs;
    std::deque<Finished> finished;
    Settings settings;
    bool stop = false;
    // Replaced only under the mutex (when connections are closed), so wake-ups take it too.
    CURLM* multi = nullptr;
    uint64_t closeRequested = 0;  // CloseConnections calls so far
    uint64_t closeDone = 0;       // of which the transfer thread has carried out

    // Main thread only.
    Engine* attachedEngine = nullptr;
    int hookId = 0;
};

// One running network transfer, owned by the transfer thread.
struct Client::Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Bytes requestBody;
    Response response;
    size_t limit = 0;
    bool tooLarge = false;
    bool reserved = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

std::once_flag curlGlobalInit;

// Transfers handed to curl per allowed connection (HTTP/2 streams share a connection).
constexpr size_t kActivePerConnection = 2;

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Client::Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // Each status line (also after a 100 Continue) starts a new response head.
    if (line.starts_with("HTTP/")) {
        t->response.statusMessage.clear();
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            size_t sp2 = rest.find(' ');
            if (sp2 != std::string_view::npos) {
                std::string_view reason = rest.substr(sp2 + 1);
                while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
                    reason.remove_suffix(1);
                t->response.statusMessage = std::string(reason);
            }
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Client::Transfer*>(user);
    const size_t n = size * count;
    if (t->response.body.size() + n > t->limit) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    if (!t->reserved) {
        // One allocation of the announced size instead of repeated growth (which would
        // briefly hold the old and new buffers of a multi-megabyte body).
        t->reserved = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
            static_cast<size_t>(announced) <= t->limit)
            t->response.body.reserve(static_cast<size_t>(announced));
    }
    t->response.body.insert(t->response.body.end(), reinterpret_cast<uint8_t*>(data),
                            reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

std::string HeaderLine(const Header& h) {
    // "name;" makes curl send the header with an empty value; "name:" would remove it.
    if (h.value.empty()) return h.name + ";";
    return h.name + ": " + h.value;
}

// Sets up one transfer: the request, the checks, the limits and the callbacks into t.
void ConfigureEasy(CURL* easy, Client::Transfer& t, Request& req, const Settings& settings, CURLSH* share) {
    t.easy = easy;
    t.limit = settings.maxBodyBytes;
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caBundlePath.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimitBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    for (const Header& h : req.headers) t.headers = curl_slist_append(t.headers, HeaderLine(h).c_str());
    // No "Expect: 100-continue" round trip before large uploads.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    switch (req.method) {
    case Method::Get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case Method::Post:
        t.requestBody = req.body ? std::move(*req.body) : Bytes{};
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.requestBody.empty() ? "" : reinterpret_cast<const char*>(t.requestBody.data()));
        break;
    case Method::Delete: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
}

// The response of a finished transfer; t's response is moved out.
Response TakeResponse(CURL* easy, CURLcode code, Client::Transfer& t) {
    Response r = std::move(t.response);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        r.received = status != 0;
        r.status = status;
        if (r.statusMessage.empty()) r.statusMessage = std::string(StandardReasonPhrase(status));
        if (!r.received) r.error = "no status received";
    } else {
        r.received = false;
        r.body = Bytes{};
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            r.error = "response body larger than " + std::to_string(t.limit) + " bytes";
        else
            r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    }
    // Addresses may carry ids and tokens never appear in them; the line names only the failure.
    if (!r.received) Log::Warning("[Http] transfer failed: " + r.error);
    return r;
}

}  // namespace

Client& Client::Instance() {
    static Client client;
    client.AttachToCurrentEngine();
    return client;
}

Client::Client(Settings settings) : shared_(std::make_shared<Shared>()) {
    std::call_once(curlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    shared_->settings = std::move(settings);
    shared_->multi = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
}

Client::~Client() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        curl_multi_wakeup(shared_->multi);
    }
    thread_.join();
    curl_multi_cleanup(shared_->multi);
    if (shared_->attachedEngine) shared_->attachedEngine->RemoveHook(shared_->hookId);
}

void Client::SetSettings(const Settings& settings) {
    bool authoritiesChanged = false;
    {
        std::lock_guard lock(shared_->mutex);
        authoritiesChanged = shared_->settings.caBundlePath != settings.caBundlePath;
        shared_->settings = settings;
    }
    // Connections and TLS sessions verified against other authorities are not reused.
    if (authoritiesChanged) CloseConnections();
}

bool Client::CloseConnections(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    const uint64_t ticket = ++shared_->closeRequested;
    curl_multi_wakeup(shared_->multi);
    return shared_->finishedSignal.wait_for(lock, timeout, [&] { return shared_->closeDone >= ticket; });
}

Settings Client::GetSettings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->settings;
}

RequestHandle Client::Send(Request request, Completion completion) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    return Enqueue(std::move(job), std::move(completion));
}

RequestHandle Client::ReadFile(std::string path, Completion completion) {
    auto job = std::make_unique<Job>();
    job->localFile = true;
    job->path = std::move(path);
    return Enqueue(std::move(job), std::move(completion));
}

RequestHandle Client::Enqueue(std::unique_ptr<Job> job, Completion completion) {
    AttachToCurrentEngine();
    const uint64_t id = nextId_++;
    job->id = id;
    completions_.emplace(id, std::move(completion));
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
        curl_multi_wakeup(shared_->multi);
    }
    return RequestHandle{id};
}

Response Client::FetchBlocking(Request request, const Settings& settings) {
    std::call_once(curlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Transfer t;
    CURL* easy = curl_easy_init();
    ConfigureEasy(easy, t, request, settings, nullptr);
    const CURLcode code = curl_easy_perform(easy);
    Response r = TakeResponse(easy, code, t);
    curl_slist_free_all(t.headers);
    curl_easy_cleanup(easy);
    return r;
}

void Client::Cancel(RequestHandle handle) { completions_.erase(handle.id); }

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
        Completion completion = std::move(it->second);
        completions_.erase(it);
        if (completion) completion(f.response);
        ++delivered;
        // f (with its body) is released here, before the next completion runs.
    }
    return delivered;
}

bool Client::WaitForCompletion(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->finishedSignal.wait_for(lock, timeout, [&] { return !shared_->finished.empty(); });
}

namespace {
// Lives inside the engine's hook; when the engine drops its hooks (it is destroyed),
// the client learns that it must attach again to the next engine.
struct AttachmentGuard {
    std::weak_ptr<void> owner;
    Engine** attached = nullptr;
    Engine* engine = nullptr;
    ~AttachmentGuard() {
        if (owner.lock() && *attached == engine) *attached = nullptr;
    }
};
}  // namespace

void Client::AttachTo(Engine& engine) {
    if (shared_->attachedEngine == &engine) return;
    auto guard = std::make_shared<AttachmentGuard>();
    guard->owner = shared_;
    guard->attached = &shared_->attachedEngine;
    guard->engine = &engine;
    shared_->attachedEngine = &engine;
    shared_->hookId = engine.AddHook(Phase::HttpCompletions, [this, guard] { DeliverCompletions(); });
}

void Client::AttachToCurrentEngine() {
    if (Engine* engine = Engine::Current()) AttachTo(*engine);
}

// ---------------------------------------------------------------------------------------
// Transfer thread
// ---------------------------------------------------------------------------------------

void Client::Run() {
    CURLM* multi = shared_->multi;
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    auto newShare = [] {
        CURLSH* sh = curl_share_init();
        // One thread uses the share, so it needs no lock functions.
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return sh;
    };
    CURLSH* share = newShare();

    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    std::vector<CURL*> idleHandles;
    long appliedHostLimit = -1;

    auto finish = [&](uint64_t id, Response response) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->finished.push_back(Finished{id, std::move(response)});
        }
        shared_->finishedSignal.notify_all();
    };

    auto readLocal = [&](const Job& job, size_t limit) {
        Response r;
        std::ifstream in(job.path, std::ios::binary | std::ios::ate);
        if (!in) {
            r.error = "cannot open file";
            finish(job.id, std::move(r));
            return;
        }
        const std::streamoff size = in.tellg();
        if (size < 0 || static_cast<uint64_t>(size) > limit) {
            r.error = size < 0 ? "cannot read file" : "file larger than the body limit";
            finish(job.id, std::move(r));
            return;
        }
        r.body.resize(static_cast<size_t>(size));
        in.seekg(0);
        if (size > 0 && !in.read(reinterpret_cast<char*>(r.body.data()), size)) {
            r.body.clear();
            r.error = "cannot read file";
            finish(job.id, std::move(r));
            return;
        }
        r.received = true;
        r.status = 200;
        r.statusMessage = "OK";
        finish(job.id, std::move(r));
    };

    auto start = [&](std::unique_ptr<Job> job, const Settings& settings) {
        auto t = std::make_unique<Transfer>();
        t->id = job->id;
        CURL* easy = nullptr;
        if (!idleHandles.empty()) {
            easy = idleHandles.back();
            idleHandles.pop_back();
            curl_easy_reset(easy);
        } else {
            easy = curl_easy_init();
        }
        ConfigureEasy(easy, *t, job->request, settings, share);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            Response r;
            r.error = "could not start the transfer";
            curl_slist_free_all(t->headers);
            curl_easy_cleanup(easy);
            finish(t->id, std::move(r));
            return;
        }
        running.emplace(easy, std::move(t));
    };

    auto complete = [&](CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
        Response r = TakeResponse(easy, code, *t);
        idleHandles.push_back(easy);
        finish(t->id, std::move(r));
    };

    // Jobs wait here while a close of the connections is pending, so that none of them
    // reuses a connection that is about to be closed.
    std::deque<std::unique_ptr<Job>> jobs;
    while (true) {
        Settings settings;
        uint64_t closeTicket = 0;
        bool closePending = false;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stop) break;
            for (auto& job : shared_->jobs) jobs.push_back(std::move(job));
            shared_->jobs.clear();
            settings = shared_->settings;
            closeTicket = shared_->closeRequested;
            closePending = closeTicket > shared_->closeDone;
        }
        if (closePending && running.empty()) {
            // The connection cache lives in the multi handle and the TLS sessions in the
            // share: both are replaced.
            for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
            idleHandles.clear();
            curl_share_cleanup(share);
            share = newShare();
            {
                std::lock_guard lock(shared_->mutex);
                curl_multi_cleanup(multi);
                multi = shared_->multi = curl_multi_init();
                shared_->closeDone = closeTicket;
            }
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
            appliedHostLimit = -1;
            closePending = false;
            shared_->finishedSignal.notify_all();
        }
        if (settings.maxConnectionsPerHost != appliedHostLimit) {
            appliedHostLimit = settings.maxConnectionsPerHost;
            curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, appliedHostLimit);
        }
        // Only a bounded number of transfers are handed to curl at once; the rest wait here.
        // curl visits every added transfer on each call, so 500 queued at once would cost
        // it more than the transfers themselves.
        const size_t maxActive = static_cast<size_t>(std::max(1L, settings.maxConnectionsPerHost)) * kActivePerConnection;
        while (!closePending && !jobs.empty() && (jobs.front()->localFile || running.size() < maxActive)) {
            std::unique_ptr<Job> job = std::move(jobs.front());
            jobs.pop_front();
            if (job->localFile)
                readLocal(*job, settings.maxBodyBytes);
            else
                start(std::move(job), settings);
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        bool completed = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                complete(msg->easy_handle, msg->data.result);
                completed = true;
            }
        // Waiting jobs start at once when a transfer has made room for them.
        if (!(completed && !jobs.empty())) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    for (auto& [easy, t] : running) {
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(t->headers);
        curl_easy_cleanup(easy);
    }
    for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
    curl_share_cleanup(share);
}

}  // namespace Platform::Http
