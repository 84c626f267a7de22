// Logins, sessions, terms and the version document.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "Internal.h"
#include "platform/Log.h"

namespace Devserver {

namespace json = boost::json;

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// A member as text: strings as they are, integers written out (a house number may come as 12).
std::string MemberText(const json::object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end()) return {};
    if (it->value().is_string()) return std::string(it->value().get_string());
    if (it->value().is_int64()) return std::to_string(it->value().get_int64());
    if (it->value().is_uint64()) return std::to_string(it->value().get_uint64());
    return {};
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void SendLocked(httplib::Response& res, int64_t seconds) {
    const int64_t minutes = std::max<int64_t>(1, (seconds + 59) / 60);
    SendError(res, 429,
              "Te veel onjuiste pogingen. Probeer het over " + std::to_string(minutes) +
                  (minutes == 1 ? " minuut" : " minuten") + " opnieuw.");
    res.set_header("Retry-After", std::to_string(std::max<int64_t>(1, seconds)));
}

struct Account {
    std::string userId;
    std::string kind;
    std::string secretHash;
    bool termsAccepted = false;
};

// The shared login procedure. Attempts on one account run one after another (its lock), each
// checking the failures recorded before it, so parallel guesses at one dwelling cannot pass the
// limit while a correct PIN is never refused for attempts merely in flight. The client key is
// checked the same way without serialising, so many residents behind one address can log in at
// once; the verification slots bound how far a burst of parallel wrong guesses from one address
// can overshoot its limit. Secrets are verified outside the store's sessions (argon2id takes
// tens of milliseconds and its memory).
void Login(ServerState& state, const httplib::Request& req, httplib::Response& res,
           const std::optional<Account>& account, const std::string& accountKey, std::string_view wrongMessage) {
    const std::string clientKey = "client:" + req.remote_addr;
    std::shared_ptr<std::mutex> accountLock = account ? state.AccountLock(accountKey) : nullptr;
    std::unique_lock<std::mutex> attempt;
    if (accountLock) attempt = std::unique_lock<std::mutex>(*accountLock);
    {
        StoreSession s(state.store, true);
        const int64_t now = state.Now();
        std::optional<int64_t> wait = state.throttle.Check(s, clientKey, now);
        if (!wait && account) wait = state.throttle.Check(s, accountKey, now);
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        if (wait) {
            SendLocked(res, *wait);
            return;
        }
    }

    const std::string password = [&] {
        json::value body = ParseStored(req.body);
        return body.is_object() ? MemberText(body.get_object(), "password") : std::string();
    }();
    bool ok = false;
    {
        LoginSlot slot(state);
        ok = account ? Security::VerifySecret(account->secretHash, password)
                     : (Security::VerifySecret(state.dummyHash, password), false);
    }

    StoreSession s(state.store, true);
    const int64_t now = state.Now();
    if (!ok) {
        if (account) state.throttle.Failed(s, accountKey, now);
        state.throttle.Failed(s, clientKey, now);
        s.Commit();
        Platform::Log::Info("[devserver] login refused for " + (account ? accountKey : std::string("an unknown account")));
        SendError(res, 401, wrongMessage);
        return;
    }
    state.throttle.Clear(s, accountKey);
    s.Execute("DELETE FROM sessions WHERE expires_at <= ?", {now});
    const std::string token = Security::NewToken();
    const std::string tokenHash = Security::TokenHash(token);
    const int64_t ttl = state.options.tokenLifetimeSeconds;
    s.Execute("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
              {std::string_view(tokenHash), std::string_view(account->userId), now, now + ttl});
    if (!s.Commit()) {
        SendError(res, 500, "Er ging iets mis op de server.");
        return;
    }
    json::object user;
    user["id"] = account->userId;
    user["type"] = account->kind;
    user["termsAccepted"] = account->termsAccepted;
    json::object body;
    body["id"] = token;
    body["ttl"] = ttl;
    body["created"] = IsoTime(now);
    body["userId"] = account->userId;
    body["user"] = std::move(user);
    SendJson(res, body);
}

std::optional<Account> AccountFromRow(const std::optional<SqlRow>& row) {
    if (!row) return std::nullopt;
    return Account{row->Text(0), row->Text(1), row->Text(2), row->Int(3) != 0};
}

}  // namespace

std::string IsoTime(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

void AddAuthRoutes(ServerState& state, httplib::Server& server) {
    server.Post("/loginResident", [&state](const httplib::Request& req, httplib::Response& res) {
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        const auto& o = body.get_object();
        std::string zip = Upper(Trim(MemberText(o, "zipCode")));
        zip.erase(std::remove(zip.begin(), zip.end(), ' '), zip.end());
        const std::string number = Trim(MemberText(o, "houseNumber"));
        const std::string addition = Upper(Trim(MemberText(o, "houseNumberAddition")));
        if (zip.empty() || number.empty() || MemberText(o, "password").empty()) {
            SendError(res, 400, "Vul uw postcode, huisnummer en pincode in.");
            return;
        }
        std::optional<Account> account;
        std::string key;
        {
            StoreSession s(state.store, false);
            auto row = s.QueryOne(
                "SELECT u.id, u.kind, u.secret_hash, u.terms_accepted, l.id FROM locations l "
                "JOIN users u ON u.location_id = l.id AND u.kind = 'TENANT' "
                "WHERE l.zip_code = ? AND l.house_number = ? AND upper(l.addition) = ? AND l.is_reference = 0",
                {std::string_view(zip), std::string_view(number), std::string_view(addition)});
            account = AccountFromRow(row);
            if (row) key = "dwelling:" + row->Text(4);
        }
        Login(state, req, res, account, key, "De combinatie van postcode, huisnummer en pincode is onjuist.");
    });

    server.Post("/login", [&state](const httplib::Request& req, httplib::Response& res) {
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        const auto& o = body.get_object();
        const std::string email = Lower(Trim(MemberText(o, "email")));
        if (email.empty() || MemberText(o, "password").empty()) {
            SendError(res, 400, "Vul uw e-mailadres en wachtwoord in.");
            return;
        }
        std::optional<Account> account;
        {
            StoreSession s(state.store, false);
            account = AccountFromRow(s.QueryOne(
                "SELECT id, kind, secret_hash, terms_accepted FROM users WHERE email = ? AND kind = 'PLANNER'",
                {std::string_view(email)}));
        }
        Login(state, req, res, account, "planner:" + email, "Het e-mailadres of het wachtwoord is onjuist.");
    });

    server.Post("/acceptTerms", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        StoreSession s(state.store, true);
        s.Execute("UPDATE users SET terms_accepted = 1 WHERE id = ?", {std::string_view(caller->userId)});
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"termsAccepted", true}});
    });

    server.Get("/refreshSession", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const int64_t now = state.Now();
        const int64_t expires = now + state.options.tokenLifetimeSeconds;
        StoreSession s(state.store, true);
        s.Execute("UPDATE sessions SET expires_at = ? WHERE token_hash = ?",
                  {expires, std::string_view(Security::TokenHash(req.get_header_value("authorization")))});
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"ttl", state.options.tokenLifetimeSeconds}, {"expires", IsoTime(expires)}});
    });

    server.Get("/versionInfo", [&state](const httplib::Request&, httplib::Response& res) {
        SendJson(res, json::object{{"minimumSupportedVersion", state.options.minimumSupportedVersion},
                                   {"latestVersion", state.options.latestVersion}});
    });
}

}  // namespace Devserver
