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
// store, so the count survives a restart. Callers serialise the attempts on one account (see
// ServerState::AccountLock), so parallel guesses at one dwelling cannot pass its limit.
class LoginThrottle {
public:
    LoginThrottle(int maxFailures, int64_t windowSeconds, int64_t lockSeconds)
        : maxFailures_(maxFailures), windowSeconds_(windowSeconds), lockSeconds_(lockSeconds) {}

    // Seconds until the key may try again (a lock, or the window already full of failures), or
    // nothing when an attempt may start now.
    std::optional<int64_t> Check(StoreSession& s, std::string_view key, int64_t now) const;
    // A failed attempt: recorded, and the key is locked once the window holds maxFailures failures.
    void Failed(StoreSession& s, std::string_view key, int64_t now) const;
    // A successful attempt: the key's failures are forgotten.
    void Clear(StoreSession& s, std::string_view key) const;

private:
    int maxFailures_;
    int64_t windowSeconds_;
    int64_t lockSeconds_;
};

}  // namespace Devserver
