// The curl transport: every transfer on curl's multi interface, on one transfer thread
// (connections are reused, HTTP/2 is used where the server offers it over TLS).
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/http/HttpClient.h"

namespace Platform::Http {

namespace {

std::once_flag curlGlobalInit;
void InitCurl() {
    std::call_once(curlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Transfers handed to curl per allowed connection (HTTP/2 streams share a connection).
constexpr size_t kActivePerConnection = 2;

// One running network transfer, owned by the transfer thread.
struct Transfer {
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

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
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
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->response.body.size() + n > t->limit) {
        t->tooLarge = true;
        return 0;  // aborts the transfer: an endless answer is cut off at the limit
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
void ConfigureEasy(CURL* easy, Transfer& t, Request& req, const Settings& settings, CURLSH* share) {
    t.easy = easy;
    t.limit = EffectiveBodyLimit(req, settings);
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caBundlePath.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimitBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
    // A server that trickles a few bytes a second passes the low-speed rule; this does not.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(EffectiveDeadline(req, settings).count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    // Waiting for a connection that may multiplex helps only where HTTP/2 can be had (TLS);
    // over plain HTTP it would queue a transfer behind a slow one on the same connection.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, req.url.starts_with("https://") ? 1L : 0L);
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

Failure Classify(CURLcode code, bool tooLarge) {
    if (tooLarge) return Failure::TooLarge;
    switch (code) {
    case CURLE_FILESIZE_EXCEEDED: return Failure::TooLarge;
    case CURLE_OPERATION_TIMEDOUT: return Failure::Timeout;
    // The server's certificate or name was refused. (A handshake that fails for other reasons,
    // or a CA bundle of our own that cannot be read, is no verdict on the server.)
    case CURLE_PEER_FAILED_VERIFICATION:  // also the unknown-authority case (CURLE_SSL_CACERT)
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Failure::Tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return Failure::Connect;
    default: return Failure::Other;
    }
}

// The response of a finished transfer; t's response is moved out.
Response TakeResponse(CURL* easy, CURLcode code, Transfer& t) {
    Response r = std::move(t.response);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        r.received = status != 0;
        r.status = status;
        if (r.statusMessage.empty()) r.statusMessage = std::string(StandardReasonPhrase(status));
        if (!r.received) {
            r.error = "no status received";
            r.failure = Failure::Other;
        }
    } else {
        r.received = false;
        r.body = Bytes{};
        r.failure = Classify(code, t.tooLarge);
        if (r.failure == Failure::TooLarge)
            r.error = "response body larger than " + std::to_string(t.limit) + " bytes";
        else
            r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    }
    // Addresses may carry ids and tokens never appear in them; the line names only the failure.
    if (!r.received) Log::Warning("[Http] transfer failed: " + r.error);
    return r;
}

class CurlTransport final : public Transport {
public:
    CurlTransport() {
        InitCurl();
        multi_ = curl_multi_init();
    }
    ~CurlTransport() override {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
                curl_multi_wakeup(multi_);
            }
            thread_.join();
        }
        curl_multi_cleanup(multi_);
    }

    void Attach(Finish finish, const Settings& settings) override {
        finish_ = std::move(finish);
        settings_ = settings;
        thread_ = std::thread([this] { Run(); });
    }

    void Submit(std::unique_ptr<Job> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        curl_multi_wakeup(multi_);
    }

    void SetSettings(const Settings& settings) override {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }

    bool CloseConnections(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        const uint64_t ticket = ++closeRequested_;
        curl_multi_wakeup(multi_);
        return closeSignal_.wait_for(lock, timeout, [&] { return closeDone_ >= ticket; });
    }

private:
    void Run();

    Finish finish_;
    std::thread thread_;
    // Everything below is guarded by the mutex.
    std::mutex mutex_;
    std::condition_variable closeSignal_;
    std::deque<std::unique_ptr<Job>> jobs_;
    Settings settings_;
    bool stop_ = false;
    // Replaced only under the mutex (when connections are closed), so wake-ups take it too.
    CURLM* multi_ = nullptr;
    uint64_t closeRequested_ = 0;  // CloseConnections calls so far
    uint64_t closeDone_ = 0;       // of which the transfer thread has carried out
};

void CurlTransport::Run() {
    CURLM* multi = multi_;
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
            r.failure = Failure::Other;
            curl_slist_free_all(t->headers);
            curl_easy_cleanup(easy);
            finish_(t->id, std::move(r));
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
        finish_(t->id, std::move(r));
    };

    // Jobs wait here while a close of the connections is pending, so that none of them
    // reuses a connection that is about to be closed.
    std::deque<std::unique_ptr<Job>> jobs;
    while (true) {
        Settings settings;
        uint64_t closeTicket = 0;
        bool closePending = false;
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
            for (auto& job : jobs_) jobs.push_back(std::move(job));
            jobs_.clear();
            settings = settings_;
            closeTicket = closeRequested_;
            closePending = closeTicket > closeDone_;
        }
        if (closePending && running.empty()) {
            // The connection cache lives in the multi handle and the TLS sessions in the
            // share: both are replaced.
            for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
            idleHandles.clear();
            curl_share_cleanup(share);
            share = newShare();
            {
                std::lock_guard lock(mutex_);
                curl_multi_cleanup(multi);
                multi = multi_ = curl_multi_init();
                closeDone_ = closeTicket;
            }
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
            appliedHostLimit = -1;
            closePending = false;
            closeSignal_.notify_all();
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
            if (job->localFile) {
                const size_t limit = job->maxBytes ? std::min(job->maxBytes, settings.maxBodyBytes) : settings.maxBodyBytes;
                finish_(job->id, ReadLocalFile(job->path, limit));
            } else {
                start(std::move(job), settings);
            }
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

}  // namespace

std::unique_ptr<Transport> MakeCurlTransport() { return std::make_unique<CurlTransport>(); }

Response Client::FetchBlocking(Request request, const Settings& settings) {
    InitCurl();
    Transfer t;
    CURL* easy = curl_easy_init();
    ConfigureEasy(easy, t, request, settings, nullptr);
    const CURLcode code = curl_easy_perform(easy);
    Response r = TakeResponse(easy, code, t);
    curl_slist_free_all(t.headers);
    curl_easy_cleanup(easy);
    return r;
}

}  // namespace Platform::Http
