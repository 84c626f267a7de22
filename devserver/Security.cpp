/*
 * Hashes secrets and session tokens with libsodium and limits wrong logins through rows in the
 * store. A login runs Begin, then the check of the secret, then Finish with the same attempt id;
 * Begin records pending rows and Finish turns them into failures or a success. Both need a write
 * session, because counting and recording must not interleave with another attempt. The counts
 * live in the database, while the mutex and condition variable only wake attempts that were told
 * to wait. Init has to succeed before the hashing functions are used.
 */
#include "Security.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "Store.h"

namespace Devserver {

namespace Security {

// sodium_init returns 1 when the library is already running, so a repeated call also counts as
// success.
bool Init() { return sodium_init() >= 0; }

// Costs below libsodium's minimum are raised to it, since the library refuses lower ones. `out` is
// written only on success; hashing can also fail for lack of memory.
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
// sodium_bin2hex also writes a terminating zero, so the buffer has one character extra, dropped
// afterwards: 32 bytes need 65 characters and give 64.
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

// No key or salt goes in, so the same token gives the same digest and a session can be looked up
// by it.
std::string TokenHash(std::string_view token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return Hex(digest, sizeof digest);
}

}  // namespace Security

LoginThrottle::Keys LoginThrottle::KeysFor(std::string_view account, std::string_view address) {
    Keys k;
    k.address = "client:" + std::string(address);
    k.account = "account:" + std::string(account);
    k.pair = "pair:" + std::string(account) + "@" + std::string(address);
    return k;
}

// The rows keep their original time, so they age from the attempt itself. Run this only while no
// login is in progress, as it would count a running one as failed.
void LoginThrottle::Recover(StoreSession& s) const {
    s.Execute("INSERT INTO login_failures(key, at) SELECT key, at FROM login_pending");
    s.Execute("DELETE FROM login_pending");
}

namespace {

int64_t Count(StoreSession& s, const char* sql, std::string_view key, int64_t since) {
    auto row = s.QueryOne(sql, {key, since});
    return row ? row->Int(0) : 0;
}

int64_t Failures(StoreSession& s, std::string_view key, int64_t since) {
    return Count(s, "SELECT count(*) FROM login_failures WHERE key = ? AND at > ?", key, since);
}

// INT64_MIN switches the time limit off: a pending attempt counts whatever its age. Begin first
// removes the stale ones.
int64_t Pending(StoreSession& s, std::string_view key) {
    return Count(s, "SELECT count(*) FROM login_pending WHERE key = ? AND at > ?", key, INT64_MIN);
}

std::optional<int64_t> LockedFor(StoreSession& s, std::string_view key, int64_t now) {
    if (auto lock = s.QueryOne("SELECT until FROM login_locks WHERE key = ?", {key})) {
        if (lock->Int(0) > now) return lock->Int(0) - now;
        s.Execute("DELETE FROM login_locks WHERE key = ?", {key});
    }
    return std::nullopt;
}

}  // namespace

LoginThrottle::Decision LoginThrottle::Begin(StoreSession& s, const Keys& keys, std::string_view attempt,
                                             int64_t now) const {
    const LoginPolicy& p = policy_;
    // Both windows share this table, so rows stay for the longer one; Failures applies the shorter
    // one when counting.
    s.Execute("DELETE FROM login_failures WHERE at <= ?",
              {now - std::max(p.windowSeconds, p.accountWindowSeconds)});
    // An attempt pending for minutes never finished (its answer failed to commit): it counts as
    // a failure, as at a restart, rather than blocking its keys for good.
    s.Execute("INSERT INTO login_failures(key, at) SELECT key, at FROM login_pending WHERE at < ?", {now - 120});
    s.Execute("DELETE FROM login_pending WHERE at < ?", {now - 120});
    Decision d;
    // The address and the pair: locked, full of failures, or full only with attempts in flight.
    bool busy = false;
    for (const std::string* key : {&keys.address, &keys.pair}) {
        // A refusal returns at once, while `busy` is only remembered, so a refusal found later
        // takes precedence over it.
        if (auto wait = LockedFor(s, *key, now)) return {Verdict::Refused, *wait};
        const int64_t failed = Failures(s, *key, now - p.windowSeconds);
        // Finish normally turns a full count into a lock and clears it. The limit can still be
        // reached here through pending rows that were turned into failures.
        if (failed >= p.maxFailures) return {Verdict::Refused, p.windowSeconds};
        if (failed + Pending(s, *key) >= p.maxFailures) busy = true;
    }
    // The account: free attempts first, then one at a time with a growing wait after each failure,
    // except from an address it logged in from lately.
    const bool trusted =
        s.QueryOne("SELECT 1 FROM login_trusted WHERE key = ? AND at > ?", {std::string_view(keys.pair), now - p.trustedSeconds})
            .has_value();
    if (!trusted) {
        const int64_t since = now - p.accountWindowSeconds;
        const int64_t failed = Failures(s, keys.account, since);
        const int64_t pending = Pending(s, keys.account);
        if (failed + pending >= p.freeAccountFailures) {
            if (pending > 0) {
                busy = true;
            } else {
                auto last = s.QueryOne("SELECT max(at) FROM login_failures WHERE key = ? AND at > ?",
                                       {std::string_view(keys.account), since});
                const int64_t past = failed - p.freeAccountFailures;
                int64_t delay = p.accountDelaySeconds;
                // With the default policy 10 failures give 2 seconds, 12 give 8, and 20 are capped
                // at 900. Stopping at the maximum also keeps the doubling from overflowing. The
                // wait runs from the last failure, so with 12 failures, the last 3 seconds ago, 5
                // seconds remain.
                for (int64_t i = 0; i < past && delay < p.maxAccountDelaySeconds; ++i) delay *= 2;
                delay = std::min(delay, p.maxAccountDelaySeconds);
                const int64_t allowedAt = (last ? last->Int(0) : now) + delay;
                if (now < allowedAt) return {Verdict::Refused, allowedAt - now};
            }
        }
    }
    if (busy) return {Verdict::Busy, 1};
    // Finish finds these three rows by the attempt id alone, so ids must differ between running
    // attempts.
    for (const std::string* key : {&keys.address, &keys.pair, &keys.account}) {
        s.Execute("INSERT INTO login_pending(attempt, key, at) VALUES(?, ?, ?)", {attempt, std::string_view(*key), now});
    }
    return d;
}

void LoginThrottle::Finish(StoreSession& s, const Keys& keys, std::string_view attempt, bool ok, int64_t now) const {
    const LoginPolicy& p = policy_;
    s.Execute("DELETE FROM login_pending WHERE attempt = ?", {attempt});
    if (ok) {
        // The address and account failures stay, so logging in to one account does not reset the
        // counts for others.
        s.Execute("DELETE FROM login_failures WHERE key = ?", {std::string_view(keys.pair)});
        s.Execute("INSERT INTO login_trusted(key, at) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET at = excluded.at",
                  {std::string_view(keys.pair), now});
        return;
    }
    for (const std::string* key : {&keys.address, &keys.pair, &keys.account}) {
        s.Execute("INSERT INTO login_failures(key, at) VALUES(?, ?)", {std::string_view(*key), now});
    }
    for (const std::string* key : {&keys.address, &keys.pair}) {
        if (Failures(s, *key, now - p.windowSeconds) >= p.maxFailures) {
            s.Execute(
                "INSERT INTO login_locks(key, until) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET until = excluded.until",
                {std::string_view(*key), now + p.lockSeconds});
            // The lock replaces the failures; the count starts again from zero once it ends.
            s.Execute("DELETE FROM login_failures WHERE key = ?", {std::string_view(*key)});
        }
    }
}

void LoginThrottle::WaitForChange(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Can return on a signal, on the timeout or for no reason, so the caller has to ask Begin
    // again. The timeout also covers a signal sent just before the wait.
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds));
}

// Call this after the outcome is committed, since a woken attempt reads the counts from the store.
// All are woken because they may wait on different keys.
void LoginThrottle::Changed() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

}  // namespace Devserver
