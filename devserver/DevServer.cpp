/*
 * Runs the demo backend and holds the helpers that its routes share for JSON, sessions, save
 * limits and sub-area lookup. Start opens and seeds the store, starts the connection hub,
 * registers the routes and then begins to listen; Stop undoes this in an order that keeps the
 * server object and the store alive while workers still use them. An accepted socket goes to the
 * hub, and a worker later brings the request back into cpp-httplib for routing. The helpers that
 * can refuse a request write the error answer themselves, so a caller that gets false or an empty
 * optional from them only has to return. ServerState is shared by the request handlers, hence the
 * mutex around the save allowances.
 */
#include "DevServer.h"

#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

#include <openssl/ssl.h>

#include "ConnectionHub.h"
#include "Internal.h"
#include "platform/NumberText.h"
#include "platform/Log.h"

namespace Devserver {

namespace json = boost::json;

// ---------------------------------------------------------------------------------------------
// Helpers shared by the route files
// ---------------------------------------------------------------------------------------------

int64_t ServerState::Now() const {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The body has the form {"error":{"statusCode":404,"message":"..."}}, with the status repeated
// from the HTTP line. Because the body is never empty, the error handler installed in Start leaves
// such an answer as it is.
void SendError(httplib::Response& res, int status, std::string_view message) {
    json::object inner;
    inner["statusCode"] = status;
    inner["message"] = message;
    json::object body;
    body["error"] = std::move(inner);
    res.status = status;
    res.set_content(json::serialize(body), "application/json; charset=utf-8");
}

namespace {
// Appends text as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so UTF-8 text
// stays UTF-8.
void AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Appends v to out without whitespace, calling itself for nested values, so the stack use grows
// with the nesting depth. Object members keep the order in which the object iterates.
void Write(const json::value& v, std::string& out) {
    switch (v.kind()) {
        case json::kind::object: {
            out += '{';
            bool first = true;
            for (const auto& member : v.get_object()) {
                if (!first) out += ',';
                first = false;
                AppendString(out, member.key());
                out += ':';
                Write(member.value(), out);
            }
            out += '}';
            break;
        }
        case json::kind::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v.get_array()) {
                if (!first) out += ',';
                first = false;
                Write(e, out);
            }
            out += ']';
            break;
        }
        case json::kind::string: AppendString(out, v.get_string()); break;
        case json::kind::int64: out += std::to_string(v.get_int64()); break;
        case json::kind::uint64: out += std::to_string(v.get_uint64()); break;
        case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
        case json::kind::null: out += "null"; break;
        case json::kind::double_: {
            // JSON has no notation for infinity or NaN, so a number that the helper reports it
            // cannot write is given as null.
            if (!Platform::AppendJsonNumber(out, v.get_double())) out += "null";
            break;
        }
    }
}
}  // namespace

std::string Serialize(const json::value& v) {
    std::string out;
    out.reserve(256);
    Write(v, out);
    return out;
}

void SendJson(httplib::Response& res, const json::value& body, int status) {
    res.status = status;
    res.set_content(Serialize(body), "application/json; charset=utf-8");
}

// Turns the authorization header into a Caller, or answers 401 and returns nullopt. The header
// value is hashed whole, with no scheme prefix such as "Bearer" removed, and the session is looked
// up by that hash. Kind and location come from the users row on every request, so a change there
// takes effect without a new login.
std::optional<Caller> Authenticate(ServerState& state, const httplib::Request& req, httplib::Response& res) {
    std::string token = req.get_header_value("authorization");
    if (token.empty()) {
        SendError(res, 401, "U bent niet ingelogd. Log in om verder te gaan.");
        return std::nullopt;
    }
    const std::string hash = Security::TokenHash(token);
    const int64_t now = state.Now();
    StoreSession s(state.store, false);
    auto row = s.QueryOne(
        "SELECT s.user_id, s.expires_at, u.kind, u.location_id, s.created_at FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?",
        {std::string_view(hash)});
    if (!row) {
        SendError(res, 401, "Uw sessie is niet geldig. Log opnieuw in.");
        return std::nullopt;
    }
    // Two limits apply, and reaching either second already counts as expired. With a maximum age
    // of 2592000, a session created at 1000 ends at 2593000, even when its expires_at lies later.
    if (row->Int(1) <= now || row->Int(4) + state.options.sessionMaxAgeSeconds <= now) {
        SendError(res, 401, "Uw sessie is verlopen. Log opnieuw in.");
        return std::nullopt;  // expired rows are removed at the next login
    }
    Caller caller;
    caller.userId = row->Text(0);
    caller.planner = row->Text(2) == "PLANNER";
    caller.locationId = row->Text(3);
    caller.tokenHash = hash;
    caller.sessionCreatedAt = row->Int(4);
    return caller;
}

// When this returns false the 403 has already been written, and the route must return without
// touching the response.
bool RequirePlanner(const Caller& caller, httplib::Response& res) {
    if (caller.planner) return true;
    SendError(res, 403, "Alleen een werkvoorbereider mag dit doen.");
    return false;
}

namespace {
// A number the parser could only hold as infinity (such as 1e400) would be written back as null.
bool AllNumbersFinite(const json::value& v) {
    switch (v.kind()) {
        case json::kind::double_: return std::isfinite(v.get_double());
        case json::kind::array:
            for (const auto& e : v.get_array())
                if (!AllNumbersFinite(e)) return false;
            return true;
        case json::kind::object:
            for (const auto& m : v.get_object())
                if (!AllNumbersFinite(m.value())) return false;
            return true;
        default: return true;
    }
}

// Request bodies, stored text and the check in StorableText share this one depth limit. If they
// differed, text could be accepted for storage that ParseStored then fails to read.
json::parse_options JsonLimits() {
    json::parse_options options;
    options.max_depth = kJsonDepthLimit;
    return options;
}
}  // namespace

// Checks size, syntax, numbers and top-level kind in that order, so an oversized body is never
// parsed. *out is assigned only on success; on false the answer has been written and *out is
// unchanged.
bool ReadJsonBody(ServerState& state, const httplib::Request& req, httplib::Response& res, JsonKind kind,
                  json::value* out) {
    if (req.body.size() > state.options.maxJsonBodyBytes) {
        SendError(res, 413, "Het verzoek is te groot.");
        return false;
    }
    std::error_code ec;
    json::value v = json::parse(req.body, ec, {}, JsonLimits());
    if (ec) {
        const bool tooDeep = ec == json::error::too_deep;
        SendError(res, 400,
                  tooDeep ? "Ongeldige gegevens: de JSON is te diep genest."
                          : "Ongeldige gegevens: de inhoud is geen geldige JSON.");
        return false;
    }
    if (!AllNumbersFinite(v)) {
        SendError(res, 400, "Ongeldige gegevens: een getal is te groot.");
        return false;
    }
    // A kind other than Object or Array lets any top-level value through.
    if ((kind == JsonKind::Object && !v.is_object()) || (kind == JsonKind::Array && !v.is_array())) {
        SendError(res, 400,
                  kind == JsonKind::Object ? "Ongeldige gegevens: een JSON-object werd verwacht."
                                           : "Ongeldige gegevens: een JSON-lijst werd verwacht.");
        return false;
    }
    *out = std::move(v);
    return true;
}

// Text that does not parse, or is nested too deeply, yields JSON null instead of an error. The
// caller cannot tell this from a stored "null".
json::value ParseStored(std::string_view text) {
    std::error_code ec;
    json::value v = json::parse(text, ec, {}, JsonLimits());
    if (ec) return nullptr;
    return v;
}

// Writes v to *text and parses the result again to prove that ParseStored will be able to read it.
// A request body exactly at the depth limit passes ReadJsonBody, but wrapped in one more object it
// is a level too deep and fails here. *text is filled in even when the result is false.
bool StorableText(const json::value& v, std::string* text) {
    *text = Serialize(v);
    std::error_code ec;
    json::parse(*text, ec, {}, JsonLimits());
    return !ec;
}

// The answer for a false result from StorableText, with the same message that ReadJsonBody gives
// for a body nested too deeply.
void SendNotStorable(httplib::Response& res) {
    SendError(res, 400, "Ongeldige gegevens: de JSON is te diep genest.");
}

// Each user has an allowance of up to saveBurst saves that refills by one every
// saveIntervalSeconds. With 20 and 3, twenty saves in one second leave 0, the next is refused with
// a wait of 3 seconds, and after 6 seconds two more are possible. Calling this uses up one save,
// so a route should call it once per save.
bool AllowSave(ServerState& state, const Caller& caller, httplib::Response& res) {
    const DevServerOptions& o = state.options;
    const double burst = std::max(1, o.saveBurst);
    // Settings below 1 are raised to 1; an interval of zero would otherwise be a divisor below.
    const double interval = static_cast<double>(std::max<int64_t>(1, o.saveIntervalSeconds));
    const int64_t now = state.Now();
    double wait = 0;
    {
        std::lock_guard<std::mutex> guard(state.savesMutex);
        // One entry per user that saved (users are few); a full allowance needs no entry.
        auto [it, added] = state.saveAllowance.try_emplace(caller.userId, burst, now);
        auto& [left, at] = it->second;
        // The allowance is kept as a fraction, so time that is too short for a whole save still
        // counts. A refused attempt stores the refill but takes nothing off, which means that
        // trying too early does not lengthen the wait.
        if (!added) left = std::min(burst, left + static_cast<double>(now - at) / interval);
        at = now;
        if (left >= 1.0) {
            left -= 1.0;
            return true;
        }
        wait = (1.0 - left) * interval;
    }
    // Rounded up, because a client that waited a rounded-down time would be refused again. The
    // message and the Retry-After header give the same number.
    const int64_t seconds = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(wait)));
    SendError(res, 429, "U slaat te vaak op. Probeer het over " + std::to_string(seconds) +
                            (seconds == 1 ? " seconde" : " seconden") + " opnieuw.");
    res.set_header("Retry-After", std::to_string(seconds));
    return false;
}

// Removes by version number, not by counting rows: with newest version 25 and 20 to keep, versions
// up to 5 go and 6 to 25 stay. Since at least 1 is kept, the newest version survives any setting.
// For a sub-area without versions max() is NULL, the comparison is not true and nothing is
// deleted. The delete runs in the caller's session, and committing is left to the caller.
void PruneVersions(ServerState& state, StoreSession& s, std::string_view subAreaId) {
    const int64_t keep = std::max(1, state.options.keptVersions);
    s.Execute(
        "DELETE FROM config_versions WHERE sub_area_id = ? AND version <= "
        "(SELECT max(version) FROM config_versions WHERE sub_area_id = ?) - ?",
        {subAreaId, subAreaId, keep});
}

json::value Number(double v) {
    double r = std::nearbyint(v * 10000.0) / 10000.0;
    if (r == 0.0) return 0;  // also turns -0 into 0
    // Below 1e15 a whole double converts to int64_t exactly. Larger values, infinity and NaN stay
    // doubles, as casting one that is out of range would be undefined.
    if (std::fabs(r) < 1e15 && r == std::floor(r)) return static_cast<int64_t>(r);
    return r;
}

json::object Vec3(double x, double y, double z) {
    json::object o;
    o["X"] = Number(x);
    o["Y"] = Number(y);
    o["Z"] = Number(z);
    return o;
}

json::object Dims(double w, double h, double d) {
    json::object o;
    o["W"] = Number(w);
    o["H"] = Number(h);
    o["D"] = Number(d);
    return o;
}

// Returns the row only if the caller may see it: a planner sees every sub-area, anyone else just
// those of their own location. It writes no answer, so it can be used inside a session that the
// caller already has open.
std::optional<SubAreaRow> FindSubArea(StoreSession& s, const Caller& caller, std::string_view id) {
    auto row = s.QueryOne(
        "SELECT sa.id, sa.location_id, sa.type, sa.dimensions, sa.status, sa.config_id, sa.config_name, "
        "sa.floor_type, sa.editable, sa.saved_by_tenant, l.ordered_at, l.is_reference "
        "FROM sub_areas sa JOIN locations l ON l.id = sa.location_id WHERE sa.id = ?",
        {id});
    if (!row) return std::nullopt;
    SubAreaRow r;
    // The numbers are positions in the SELECT list above, so a column added in the middle shifts
    // all that follow it.
    r.id = row->Text(0);
    r.locationId = row->Text(1);
    r.type = row->Text(2);
    r.dimensions = row->Text(3);
    r.status = row->Text(4);
    r.configId = row->Text(5);
    r.configName = row->Text(6);
    r.floorType = row->Text(7);
    r.editable = row->Int(8) != 0;
    r.savedByTenant = row->Int(9) != 0;
    // The date itself is not passed on; any non-NULL ordered_at means that the location has
    // ordered.
    r.locationOrdered = !row->IsNull(10);
    r.reference = row->Int(11) != 0;
    // Another dwelling's sub-area looks exactly like one that does not exist.
    if (!caller.planner && r.locationId != caller.locationId) return std::nullopt;
    return r;
}

// Does the lookup in a session of its own, which ends on return, and answers 404 for a missing and
// for a hidden sub-area alike. A route that goes on to write has to allow for the row changing in
// between.
std::optional<SubAreaRow> FindSubAreaFor(ServerState& state, const Caller& caller, std::string_view id,
                                         httplib::Response& res) {
    StoreSession s(state.store, false);
    auto r = FindSubArea(s, caller, id);
    if (!r) SendError(res, 404, "Deze ruimte bestaat niet.");
    return r;
}

// ---------------------------------------------------------------------------------------------
// The server
// ---------------------------------------------------------------------------------------------

// cpp-httplib listens with a backlog of 5: a burst of connections beyond that waits for SYN
// retransmits and can fail. Listening again on the bound socket raises the backlog.
template <class Base>
class Listener : public Base {
public:
    using Base::Base;
    // Works only after the bind, when svr_sock_ holds the socket. The "this->" is required because
    // the member belongs to a base class that depends on the template parameter.
    void RaiseBacklog(int backlog) { ::listen(this->svr_sock_, backlog); }
};

// Plain HTTP: cpp-httplib accepts connections and parses and routes requests, the hub owns the
// connections in between (see ConnectionHub.h).
class HubServer : public Listener<httplib::Server> {
public:
    explicit HubServer(ConnectionHub& hub) : hub_(hub) {}
    // Lets the hub's workers reach process_request, which is not public in cpp-httplib. The
    // library reports through closed whether the connection is finished.
    bool ServeOne(httplib::Stream& stream, bool closeAfter, bool& closed) {
        return process_request(stream, closeAfter, closed, nullptr);
    }

private:
    // In spite of its name this override neither answers nor closes anything: it passes the socket
    // to the hub, which owns it from then on.
    bool process_and_close_socket(socket_t sock) override {
        hub_.Adopt(sock);
        return true;
    }
    ConnectionHub& hub_;
};

// The accepting thread hands each connection to the hub at once, so accepting never waits.
class AcceptInline : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    // There is nothing to wait for, since enqueue has run each task before returning.
    void shutdown() override {}
};

// The query is cut off first, and a target without '?' is kept whole. The match is exact:
// "/login?x=1" counts as a login, "/login/" does not.
bool IsLoginPath(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    return path == "/login" || path == "/loginResident";
}

struct FreeTls {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// Members are destroyed in reverse order, so the state, declared first, goes last. The HTTP server
// and the hub refer to each other, and the handlers hold references into this object, so it must
// stay at one address; allocating it on the heap ensures that.
struct DevServer::Impl {
    ServerState state;
    std::unique_ptr<SSL_CTX, FreeTls> tls;  // outlives the hub, which uses it
    ConnectionHub hub;
    std::unique_ptr<httplib::Server> http;
    // Holds a plain pointer to the server owned by http, so it must not be called once http has
    // been reset.
    std::function<void(int)> raiseBacklog;
    std::thread thread;
    int port = 0;
    mutable std::mutex countsMutex;
    std::map<std::string, uint64_t, std::less<>> counts;
};

DevServer::DevServer() : impl_(std::make_unique<Impl>()) {}

// Destroying a std::thread that is still joinable ends the process, so the thread has to be joined
// before impl_ goes.
DevServer::~DevServer() { Stop(); }

namespace {

// On success the store is left open and the caller has to close it. Seeding happens only when Open
// reports a newly created database, so existing data is never seeded again. The error pointer must
// not be null here; the public callers see to that.
bool OpenAndSeed(ServerState& state, std::string* error) {
    if (!Security::Init()) {
        *error = "libsodium cannot start";
        return false;
    }
    bool created = false;
    if (!state.store.Open(state.options.dbPath, &created, error)) return false;
    if (created) {
        Platform::Log::Info("[devserver] seeding a new demo project into " + state.options.dbPath);
        if (!SeedStore(state, error)) {
            state.store.Close();
            return false;
        }
    }
    return true;
}

}  // namespace

bool DevServer::SeedOnly(const DevServerOptions& options, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    ServerState state;
    state.options = options;
    bool ok = OpenAndSeed(state, error);
    state.store.Close();
    return ok;
}

// The second default dwelling, for example, gives "Bewoner 2: postcode 1011AB, huisnummer 14,
// toevoeging A, pincode 1357". The addition is left out when empty, and the planner's line comes
// last.
std::vector<std::string> DevServer::LoginLines(const DemoSeedSettings& seed) {
    std::vector<std::string> lines;
    int n = 1;
    for (const auto& d : seed.dwellings) {
        std::string line = "Bewoner " + std::to_string(n++) + ": postcode " + d.zipCode + ", huisnummer " +
                           d.houseNumber;
        if (!d.houseNumberAddition.empty()) line += ", toevoeging " + d.houseNumberAddition;
        line += ", pincode " + d.pin;
        lines.push_back(line);
    }
    lines.push_back("Werkvoorbereider: " + seed.plannerEmail + ", wachtwoord " + seed.plannerPassword);
    return lines;
}

// The order matters: the store is ready before any route can use it, the hub runs before the first
// connection is accepted, and all handlers are registered before the accepting thread starts. A
// failing step has to undo what earlier steps opened, so a step added here needs the same care.
bool DevServer::Start(const DevServerOptions& options, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (IsRunning()) {
        *error = "already running";
        return false;
    }
    // A fresh Impl gives each start empty request counts and new throttle and save state.
    // Replacing it under a running server would destroy a live thread, which is why the check
    // above comes first.
    impl_ = std::make_unique<Impl>();
    Impl& impl = *impl_;
    impl.state.options = options;
    LoginPolicy policy;
    policy.maxFailures = options.maxFailedLogins;
    policy.windowSeconds = options.failureWindowSeconds;
    policy.lockSeconds = options.lockSeconds;
    policy.freeAccountFailures = options.freeAccountFailures;
    policy.accountWindowSeconds = options.accountFailureWindowSeconds;
    policy.accountDelaySeconds = options.accountDelaySeconds;
    policy.maxAccountDelaySeconds = options.maxAccountDelaySeconds;
    policy.trustedSeconds = options.trustedAddressSeconds;
    impl.state.throttle.Configure(policy);
    if (!OpenAndSeed(impl.state, error)) return false;
    {
        StoreSession s(impl.state.store, true);
        impl.state.throttle.Recover(s);
        if (!s.Commit()) {
            *error = "cannot write the database: " + s.Error();
            impl.state.store.Close();
            return false;
        }
    }
    // The hash is made from a new random token that is not kept, so no known secret matches it. It
    // uses the cost settings of this start.
    if (!Security::HashSecret(Security::NewToken(), options.pwhashOpsLimit, options.pwhashMemLimit,
                              &impl.state.dummyHash)) {
        *error = "cannot hash";
        return false;
    }

    // One path is enough to choose TLS. Setting only the certificate or only the key therefore
    // ends in an error below and not in a server that quietly speaks plain HTTP.
    const bool tls = !options.tlsCert.empty() || !options.tlsKey.empty();
    if (tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        // Ownership is taken before the checks, so every way out frees the context. The null test
        // comes first in the condition and keeps the other calls from seeing a null context.
        impl.tls.reset(ctx);
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, options.tlsCert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, options.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            *error = "cannot use the TLS certificate " + options.tlsCert + " with key " + options.tlsKey;
            impl.tls.reset();
            impl.state.store.Close();
            return false;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        // These modes let SSL_write return after part of the data and let a retry pass the
        // remaining bytes from a different buffer address, as needed when a write cannot finish in
        // one go.
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    {
        auto plain = std::make_unique<HubServer>(impl.hub);
        // The pointer stays valid when plain is moved into impl.http later, because only the
        // ownership moves and not the object.
        impl.raiseBacklog = [p = plain.get()](int n) { p->RaiseBacklog(n); };
        ConnectionLimits limits;
        limits.workers = options.workerThreads > 0 ? options.workerThreads : 8;
        // At least one worker stays unreserved: 32 workers with 4 reserved leave 28, and a single
        // worker forces the reserve to 0.
        limits.reservedWorkers = std::min(options.reservedWorkers, limits.workers - 1);
        limits.maxConnections = options.maxConnections;
        limits.maxPerAddress = options.maxConnectionsPerAddress;
        limits.requestDeadlineMs = options.requestDeadlineMs;
        limits.idleTimeoutMs = options.keepAliveIdleMs;
        limits.maxBodyBytes = options.maxScreenshotBytes + 64 * 1024;  // room for the multipart framing
        limits.maxSmallBodyBytes = options.maxJsonBodyBytes + 64 * 1024;  // the routes answer 413 past the limit
        // Matches targets such as "/locations/7/send3DImages/3?x=1"; without the slash after
        // send3DImages there is no match. The query is removed first, so text in it cannot make
        // another route look like an upload.
        limits.takesUploads = [](std::string_view target) {
            const std::string_view path = target.substr(0, target.find('?'));
            return path.rfind("/locations/", 0) == 0 && path.find("/send3DImages/") != std::string_view::npos;
        };
        std::string hubError;
        HubServer* server = plain.get();
        if (!impl.hub.Start(
                limits,
                [server](httplib::Stream& stream, bool closeAfter, bool& closed) {
                    return server->ServeOne(stream, closeAfter, closed);
                },
                IsLoginPath, &hubError, impl.tls.get())) {
            *error = hubError;
            impl.state.store.Close();
            return false;
        }
        // cpp-httplib takes ownership of the returned queue and deletes it when listening ends.
        plain->new_task_queue = [] { return new AcceptInline(); };
        impl.http = std::move(plain);
    }
    httplib::Server& http = *impl.http;
    // Without TCP_NODELAY each keep-alive answer waits ~40 ms for the peer's delayed ACK.
    http.set_tcp_nodelay(true);
    // cpp-httplib's default also sets SO_REUSEPORT, which lets a second server bind the same port
    // and silently take half of the connections. SO_REUSEADDR alone allows a quick restart.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_max_count(1000);
    // The library counts in whole seconds: 5000 ms gives 5, while 500 ms would give 0 and is
    // raised to 1.
    http.set_keep_alive_timeout(std::max<int64_t>(1, options.keepAliveIdleMs / 1000));
    http.set_read_timeout(10);
    http.set_write_timeout(30);
    // cpp-httplib reads bodies of any length unless told otherwise; the screenshot upload is the
    // largest body accepted (plus room for its multipart framing). JSON bodies are held to their
    // own limit by the routes, after the body was read: answering before the client has sent it
    // all would reset the connection, and the client would see no answer instead of the 413.
    http.set_payload_max_length(options.maxScreenshotBytes + 64 * 1024);

    http.set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response&) {
        // Paths come from clients: past a generous number of distinct ones, new paths are
        // counted under one key so the map cannot grow without bound.
        std::lock_guard<std::mutex> guard(impl.countsMutex);
        // Looking the path up first keeps counting known paths exactly, even after the map is
        // full.
        auto it = impl.counts.find(req.path);
        if (it != impl.counts.end()) {
            ++it->second;
        } else if (impl.counts.size() < 100000) {
            impl.counts.emplace(req.path, 1);
        } else {
            ++impl.counts["(other paths)"];
        }
        // Unhandled lets the request continue to its route; this handler only counts.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A route that has already written its own message keeps it. Only bare statuses, such as
        // the library's 404 for an unknown path, get a JSON body here.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
            case 404: SendError(res, 404, "Niet gevonden."); break;
            case 413: SendError(res, 413, "Het verzoek is te groot."); break;
            case 400: SendError(res, 400, "Ongeldig verzoek."); break;
            default: SendError(res, res.status, "Er ging iets mis op de server."); break;
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    // The exception is rethrown to get at its text, which goes to the log only; the client
    // receives a general message.
    http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Platform::Log::Error("[devserver] " + req.method + " " + req.path + " failed: " + what);
        SendError(res, 500, "Er ging iets mis op de server.");
    });
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Platform::Log::Debug("[devserver] " + req.method + " " + req.path + " " + std::to_string(res.status));
    });

    AddAuthRoutes(impl.state, http);
    AddLocationRoutes(impl.state, http);
    AddConfigurationRoutes(impl.state, http);
    AddQuestionRoutes(impl.state, http);
    AddCatalogueRoutes(impl.state, http);
    AddPlannerRoutes(impl.state, http);

    if (options.port == 0) {
        impl.port = http.bind_to_any_port(options.host);
        // The hub's threads are already running at this point, so a failed bind must stop the hub
        // as well as close the store.
        if (impl.port <= 0) {
            *error = "cannot bind to " + options.host;
            impl.hub.Stop();
            impl.state.store.Close();
            return false;
        }
    } else {
        if (!http.bind_to_port(options.host, options.port)) {
            *error = "cannot bind to " + options.host + ":" + std::to_string(options.port);
            impl.hub.Stop();
            impl.state.store.Close();
            return false;
        }
        impl.port = options.port;
    }
    impl.raiseBacklog(SOMAXCONN);
    impl.thread = std::thread([&http] { http.listen_after_bind(); });
    // Polls up to 5000 times with a pause of at least 1 ms, so it gives up after roughly five
    // seconds or more.
    for (int i = 0; i < 5000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!http.is_running()) {
        *error = "the server did not start listening";
        Stop();
        return false;
    }
    return true;
}

int DevServer::Port() const { return impl_ ? impl_->port : 0; }

bool DevServer::IsRunning() const { return impl_ && impl_->http && impl_->thread.joinable(); }

// The hub must stop before http is reset, because its workers call the server through a plain
// pointer, and the store closes last because requests use it. impl_ itself is kept, so Port and
// RequestCount still answer afterwards. A second call returns at once, as http is then null.
void DevServer::Stop() {
    if (!impl_ || !impl_->http) return;
    // stop() closes the listening socket; the pool then finishes the requests it holds and joins.
    impl_->http->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->hub.Stop();
    impl_->http.reset();
    impl_->state.store.Close();
}

// The match is on plain text, so "/login" also counts "/loginResident", and an empty prefix counts
// every request. Requests gathered under "(other paths)" do not show up for a prefix that starts
// with a slash.
uint64_t DevServer::RequestCount(std::string_view pathPrefix) const {
    if (!impl_) return 0;
    std::lock_guard<std::mutex> guard(impl_->countsMutex);
    uint64_t total = 0;
    for (const auto& [path, n] : impl_->counts) {
        if (path.compare(0, pathPrefix.size(), pathPrefix) == 0) total += n;
    }
    return total;
}

}  // namespace Devserver
