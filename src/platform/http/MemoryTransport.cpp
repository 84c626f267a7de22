/*
 * Turns each submitted job into a response without a network. Submit records a request, looks up
 * its handler by method and target, checks the body against the effective limit, then either
 * reports through the finish function or parks the response in held_ until Release. One mutex
 * guards the table, the record, the settings and the held answers, and it is dropped before
 * handlers or the finish function run. ScopedMemoryTransport swaps such a transport into the
 * shared client and restores the default one.
 */
#include "platform/http/MemoryTransport.h"

#include <algorithm>

namespace Platform::Http {

// The comparison is exact, including case: "accept" does not find "Accept".
std::string MemoryTransport::Sent::Header(const std::string& name) const {
    for (const auto& h : headers)
        if (h.name == name) return h.value;
    return "<absent>";
}

std::string MemoryTransport::TargetOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = url.find_first_of("/?", hostStart);
    if (slash == std::string::npos) return "/";
    std::string target = url.substr(slash);
    if (target.front() == '?') target.insert(target.begin(), '/');
    return target;
}

void MemoryTransport::Answer(Method method, const std::string& target, Reply reply) {
    Handle(method, target, [reply](const Sent&) { return reply; });
}

void MemoryTransport::Handle(Method method, const std::string& target, Handler handler) {
    std::lock_guard lock(mutex_);
    table_[{method, target}] = std::move(handler);
}

void MemoryTransport::AnswerUnmatched(Reply reply) {
    std::lock_guard lock(mutex_);
    unmatched_ = std::move(reply);
}

void MemoryTransport::Hold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

// Takes the whole batch and finishes it unlocked, so an answer held meanwhile waits for the next
// Release. It leaves hold_ as it is.
size_t MemoryTransport::Release() {
    std::vector<std::pair<uint64_t, Response>> ready;
    Finish finish;
    {
        std::lock_guard lock(mutex_);
        ready.swap(held_);
        finish = finish_;
    }
    for (auto& [id, response] : ready) finish(id, std::move(response));
    // Only the responses were moved from, so the vector still has its full count.
    return ready.size();
}

size_t MemoryTransport::Held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<MemoryTransport::Sent> MemoryTransport::Requests() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

size_t MemoryTransport::Count(const std::string& target) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.target == target; }));
}

void MemoryTransport::ClearRequests() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

void MemoryTransport::Attach(Finish finish, const Settings& settings) {
    std::lock_guard lock(mutex_);
    finish_ = std::move(finish);
    settings_ = settings;
}

void MemoryTransport::SetSettings(const Settings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void MemoryTransport::Submit(std::unique_ptr<Job> job) {
    Response response;
    Handler handler;
    Sent sent;
    Finish finish;
    bool hold = false;
    {
        std::lock_guard lock(mutex_);
        finish = finish_;
        // Read once here: a handler that calls Hold affects later jobs, not this one.
        hold = hold_;
        if (job->localFile) {
            // Zero means no limit of the job's own; otherwise the smaller applies. A file read is
            // neither recorded in sent_ nor matched against the table.
            const size_t limit = job->maxBytes ? std::min(job->maxBytes, settings_.maxBodyBytes) : settings_.maxBodyBytes;
            response = ReadLocalFile(job->path, limit);
        } else {
            sent.method = job->request.method;
            sent.url = job->request.url;
            sent.target = TargetOf(job->request.url);
            sent.headers = job->request.headers;
            sent.body = job->request.body;
            sent.maxBodyBytes = EffectiveBodyLimit(job->request, settings_);
            sent.deadline = EffectiveDeadline(job->request, settings_);
            // Stores a copy; the handler gets the local one, which stays valid even if it calls
            // ClearRequests.
            sent_.push_back(sent);
            auto it = table_.find({sent.method, sent.target});
            if (it != table_.end()) handler = it->second;
        }
    }
    if (!job->localFile) {
        // The handler runs outside the lock, so it may set further answers.
        Reply reply = handler ? handler(sent) : [&] {
            // The mutex is not recursive, so this needs the first lock's scope to have ended.
            std::lock_guard lock(mutex_);
            return unmatched_;
        }();
        if (reply.failure != Failure::None) {
            response.failure = reply.failure;
            response.error = "simulated transport failure";
        } else if (reply.body.size() > sent.maxBodyBytes) {
            // A body of exactly the limit passes: with a limit of 10, 10 bytes are received and 11
            // fail.
            response.failure = Failure::TooLarge;
            response.error = "response body larger than " + std::to_string(sent.maxBodyBytes) + " bytes";
        } else {
            response.received = true;
            response.status = reply.status;
            response.statusMessage =
                reply.statusMessage.empty() ? std::string(StandardReasonPhrase(reply.status)) : reply.statusMessage;
            response.body.assign(reply.body.begin(), reply.body.end());
        }
    }
    if (hold) {
        std::lock_guard lock(mutex_);
        held_.emplace_back(job->id, std::move(response));
        return;
    }
    if (finish) finish(job->id, std::move(response));
}

ScopedMemoryTransport::ScopedMemoryTransport() {
    auto transport = std::make_unique<MemoryTransport>();
    transport_ = transport.get();
    Client::Instance().SetTransport(std::move(transport));
}

// The client owns the transport, so replacing it ends transport_'s validity.
ScopedMemoryTransport::~ScopedMemoryTransport() { Client::Instance().SetTransport(nullptr); }

}  // namespace Platform::Http
