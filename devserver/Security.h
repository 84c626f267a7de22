#pragma once
// Secrets and sessions of the demo backend: argon2id hashes for PINs and passwords, random session
// tokens stored only as hashes, and the throttle that locks a dwelling (or a client) after repeated
// wrong logins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Devserver {

class StoreSession;

namespace Security {
// False when libsodium cannot start (then nothing secret can be handled).
bool Init();
// argon2id hash string (it records salt and cost, so verifying needs no settings).
bool HashSecret(std::string_view secret, unsigned long long opsLimit, size_t memLimit, std::string* out);
// Constant-time comparison inside libsodium; false for a malformed hash too.
bool VerifySecret(const std::string& hash, std::string_view secret);
// 256 random bits as 64 lower-case hex digits.
std::string NewToken();
// The token's BLAKE2b-256 digest in hex: what the sessions table keeps.
std::string TokenHash(std::string_view token);
}  // namespace Security

// Counts wrong logins per key ("dwelling:<id>", "client:<address>", "planner:<e-mail>") in the
// store, so the count survives a restart. An attempt is reserved before its secret is checked, so
// parallel attempts cannot slip past the limit while hashes are being verified.
class LoginThrottle {
public:
    LoginThrottle(int maxFailures, int64_t windowSeconds, int64_t lockSeconds)
        : maxFailures_(maxFailures), windowSeconds_(windowSeconds), lockSeconds_(lockSeconds) {}

    // Seconds until the key may try again (a lock, or the window already full of failures), or
    // nothing when an attempt may start now. Counts only failures already recorded.
    std::optional<int64_t> Check(StoreSession& s, std::string_view key, int64_t now) const;
    // Records a finished failed attempt (for keys checked with Check).
    void Record(StoreSession& s, std::string_view key, int64_t now) const;
    // As Check, counting attempts still in flight too; when an attempt may start, a reservation
    // is recorded and its id returned through *reservation.
    std::optional<int64_t> Reserve(StoreSession& s, std::string_view key, int64_t now, int64_t* reservation) const;
    // The attempt succeeded: drop its reservation (and, when clearAll, every failure of the key).
    void Succeeded(StoreSession& s, std::string_view key, int64_t reservation, bool clearAll) const;
    // The attempt failed: its reservation stays as a failure; the key is locked once the window
    // holds maxFailures failures.
    void Failed(StoreSession& s, std::string_view key, int64_t now) const;

private:
    int maxFailures_;
    int64_t windowSeconds_;
    int64_t lockSeconds_;
};

}  // namespace Devserver
