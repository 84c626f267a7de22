// Logins, sessions, terms and the version document.
#include <algorithm>
#include <cctype>
#include <chrono>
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

struct Account {
    std::string userId;
    std::string kind;
    std::string secretHash;
    bool termsAccepted = false;
};

// Wrong logins: what is stopped, and what it costs the rightful user.
//
// A resident's PIN has 4 digits, so whoever may guess freely gets in. Guessing is stopped at three
// levels, each counted before the PIN is checked (attempts in parallel cannot slip past a limit):
//   - one client address: 5 failures in 15 minutes, whichever accounts they tried, lock that
//     address for 15 minutes (a scan of many dwellings from one place);
//   - one account from one address: the same, for that pair only;
//   - one account from all addresses together (address rotation): after 10 failures in 24 hours
//     (more than one address can make before it is locked, so one address alone never slows the
//     account) every next attempt waits 2 s after the last failure, doubling with each further
//     failure up to 15 minutes. At the cap that is at most 96 guesses a day, and refused attempts do not
//     count, so a sustained attack needs weeks to cover the PIN space.
// Nobody can shut an account: failures from an attacker's addresses lock only those addresses
// and pairs, never the rightful user's own address. What remains is the account-wide wait: while
// an account is under attack, a user logging in from a new address may have to wait up to that
// delay. An address that logged in to the account within the last 30 days skips the wait, so the
// resident at home (or a planner at the office) is not slowed at all; the price is that an
// attacker sharing such an address (the same network behind one address) is not slowed by it
// either, only by the address and pair limits.
// Unknown accounts are counted and answered exactly like existing ones (and a dummy hash is
// checked), so neither the answers nor the locks tell which accounts exist.
void SendLocked(httplib::Response& res, int64_t seconds) {
    seconds = std::max<int64_t>(1, seconds);
    std::string when;
    if (seconds < 60) {
        when = std::to_string(seconds) + (seconds == 1 ? " seconde" : " seconden");
    } else {
        const int64_t minutes = (seconds + 59) / 60;
        when = std::to_string(minutes) + (minutes == 1 ? " minuut" : " minuten");
    }
    SendError(res, 429, "Te veel onjuiste pogingen. Probeer het over " + when + " opnieuw.");
    res.set_header("Retry-After", std::to_string(seconds));
}

// The shared login procedure. `accountKey` names the account as the client gave it, whether or
// not it exists. Secrets are verified outside the store's sessions (argon2id takes tens of
// milliseconds and its memory) and within a verification slot.
void Login(ServerState& state, const httplib::Request& req, httplib::Response& res,
           const std::optional<Account>& account, const std::string& accountKey, std::string_view wrongMessage) {
    const LoginThrottle::Keys keys = LoginThrottle::KeysFor(accountKey, req.remote_addr);
    const std::string attempt = Security::NewToken();
    // Attempts that would reach a limit only through attempts still in flight wait for those.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        LoginThrottle::Decision d;
        {
            StoreSession s(state.store, true);
            d = state.throttle.Begin(s, keys, attempt, state.Now());
            if (!s.Commit()) {
                SendError(res, 500, "Er ging iets mis op de server.");
                return;
            }
        }
        if (d.verdict == LoginThrottle::Verdict::Go) break;
        if (d.verdict == LoginThrottle::Verdict::Refused || std::chrono::steady_clock::now() > giveUp) {
            SendLocked(res, d.waitSeconds);
            return;
        }
        state.throttle.WaitForChange(100);
    }

    const std::string password = [&] {
        json::value body = ParseStored(req.body);
        return body.is_object() ? MemberText(body.get_object(), "password") : std::string();
    }();
    bool ok = false;
    {
        LoginSlot slot(state);
        if (state.options.onSecretCheck) state.options.onSecretCheck();
        ok = account ? Security::VerifySecret(account->secretHash, password)
                     : (Security::VerifySecret(state.dummyHash, password), false);
    }

    StoreSession s(state.store, true);
    const int64_t now = state.Now();
    state.throttle.Finish(s, keys, attempt, ok, now);
    if (!ok) {
        const bool committed = s.Commit();
        state.throttle.Changed();
        Platform::Log::Info("[devserver] login refused for " + (account ? accountKey : std::string("an unknown account")));
        if (!committed) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendError(res, 401, wrongMessage);
        return;
    }
    s.Execute("DELETE FROM sessions WHERE expires_at <= ? OR created_at <= ?",
              {now, now - state.options.sessionMaxAgeSeconds});
    const std::string token = Security::NewToken();
    const std::string tokenHash = Security::TokenHash(token);
    const int64_t ttl = std::min(state.options.tokenLifetimeSeconds, state.options.sessionMaxAgeSeconds);
    s.Execute("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
              {std::string_view(tokenHash), std::string_view(account->userId), now, now + ttl});
    const bool committed = s.Commit();
    state.throttle.Changed();
    if (!committed) {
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
        }
        key = "dwelling:" + zip + "|" + number + "|" + addition;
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

    // The session goes on under a new token (the old one stops working at once), with a new
    // expiry that never passes the session's absolute lifetime.
    server.Get("/refreshSession", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const int64_t now = state.Now();
        const int64_t endOfLife = caller->sessionCreatedAt + state.options.sessionMaxAgeSeconds;
        const int64_t expires = std::min(now + state.options.tokenLifetimeSeconds, endOfLife);
        const std::string token = Security::NewToken();
        StoreSession s(state.store, true);
        const int replaced = s.Execute("DELETE FROM sessions WHERE token_hash = ?", {std::string_view(caller->tokenHash)});
        if (replaced != 1) {
            // Refreshed or logged out by a request that ran at the same time.
            SendError(res, 401, "Uw sessie is niet geldig. Log opnieuw in.");
            return;
        }
        s.Execute("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
                  {std::string_view(Security::TokenHash(token)), std::string_view(caller->userId),
                   caller->sessionCreatedAt, expires});
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"id", token},
                                   {"ttl", expires - now},
                                   {"expires", IsoTime(expires)},
                                   {"created", IsoTime(caller->sessionCreatedAt)}});
    });

    // Ends the session of the token sent (also one that has expired already).
    server.Post("/logout", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_header_value("authorization");
        if (token.empty()) {
            SendError(res, 401, "U bent niet ingelogd. Log in om verder te gaan.");
            return;
        }
        StoreSession s(state.store, true);
        s.Execute("DELETE FROM sessions WHERE token_hash = ?", {std::string_view(Security::TokenHash(token))});
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", "loggedOut"}});
    });

    server.Get("/versionInfo", [&state](const httplib::Request&, httplib::Response& res) {
        SendJson(res, json::object{{"minimumSupportedVersion", state.options.minimumSupportedVersion},
                                   {"latestVersion", state.options.latestVersion}});
    });
}

}  // namespace Devserver
