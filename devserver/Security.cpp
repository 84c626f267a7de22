#include "Security.h"

#include <sodium.h>

#include "Store.h"

namespace Devserver {

namespace Security {

bool Init() { return sodium_init() >= 0; }

bool HashSecret(std::string_view secret, unsigned long long opsLimit, size_t memLimit, std::string* out) {
    char hash[crypto_pwhash_STRBYTES];
    if (opsLimit < crypto_pwhash_OPSLIMIT_MIN) opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    if (memLimit < crypto_pwhash_MEMLIMIT_MIN) memLimit = crypto_pwhash_MEMLIMIT_MIN;
    if (crypto_pwhash_str_alg(hash, secret.data(), secret.size(), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return false;
    }
    *out = hash;
    return true;
}

bool VerifySecret(const std::string& hash, std::string_view secret) {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

namespace {
std::string Hex(const unsigned char* bytes, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}
}  // namespace

std::string NewToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string TokenHash(std::string_view token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return Hex(digest, sizeof digest);
}

}  // namespace Security

std::optional<int64_t> LoginThrottle::Check(StoreSession& s, std::string_view key, int64_t now) const {
    s.Execute("DELETE FROM login_failures WHERE at <= ?", {now - windowSeconds_});
    if (auto lock = s.QueryOne("SELECT until FROM login_locks WHERE key = ?", {key})) {
        if (lock->Int(0) > now) return lock->Int(0) - now;
        s.Execute("DELETE FROM login_locks WHERE key = ?", {key});
    }
    auto count = s.QueryOne("SELECT count(*) FROM login_failures WHERE key = ?", {key});
    if (count && count->Int(0) >= maxFailures_) return windowSeconds_;
    return std::nullopt;
}

void LoginThrottle::Failed(StoreSession& s, std::string_view key, int64_t now) const {
    s.Execute("INSERT INTO login_failures(key, at) VALUES(?, ?)", {key, now});
    auto count = s.QueryOne("SELECT count(*) FROM login_failures WHERE key = ? AND at > ?", {key, now - windowSeconds_});
    if (count && count->Int(0) >= maxFailures_) {
        s.Execute("INSERT INTO login_locks(key, until) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET until = excluded.until",
                  {key, now + lockSeconds_});
        s.Execute("DELETE FROM login_failures WHERE key = ?", {key});
    }
}

void LoginThrottle::Clear(StoreSession& s, std::string_view key) const {
    s.Execute("DELETE FROM login_failures WHERE key = ?", {key});
}

}  // namespace Devserver
