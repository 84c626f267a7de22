#pragma once
// Secrets and sessions of the demo backend: argon2id hashes for PINs and passwords, random session
// tokens stored only as hashes, and the throttle of wrong logins.
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

struct LoginPolicy {
    int maxFailures = 5;             // per address and per account-and-address pair, in the window
    int64_t windowSeconds = 15 * 60;
    int64_t lockSeconds = 15 * 60;
    int freeAccountFailures = 10;    // per account from all addresses, in the account window
    int64_t accountWindowSeconds = 24 * 3600;
    int64_t accountDelaySeconds = 2; // doubling with each failure past the free ones
    int64_t maxAccountDelaySeconds = 15 * 60;
    int64_t trustedSeconds = 30 * 24 * 3600;
};

// Wrong logins, counted in the store (so the counts survive a restart) under three keys per
// attempt: the client address, the account and the pair of both. An attempt is counted before
// its secret is checked (as pending), so attempts running in parallel cannot pass a limit; an
// attempt that would reach a limit only through attempts still pending waits for them to end.
// Unknown accounts have keys like real ones, so their answers are the same.
class LoginThrottle {
public:
    struct Keys {
        std::string address;  // "client:<address>"
        std::string account;  // "account:<what identifies it>"
        std::string pair;     // "pair:<account>@<address>"
    };
    static Keys KeysFor(std::string_view account, std::string_view address);

    void Configure(const LoginPolicy& policy) { policy_ = policy; }
    // Attempts pending when the server stopped count as failures.
    void Recover(StoreSession& s) const;

    enum class Verdict { Go, Refused, Busy };
    struct Decision {
        Verdict verdict = Verdict::Go;
        int64_t waitSeconds = 0;  // Refused: until the next attempt may start
    };
    // Within a write session: decides whether an attempt may start now and, when it may, records
    // it as pending under `attempt` (an id of the caller's choice).
    Decision Begin(StoreSession& s, const Keys& keys, std::string_view attempt, int64_t now) const;
    // The attempt's outcome: a failure is counted (and may lock the address or the pair); a
    // success trusts the pair and forgets the pair's failures.
    void Finish(StoreSession& s, const Keys& keys, std::string_view attempt, bool ok, int64_t now) const;

    // Attempts waiting for pending ones are woken when any attempt ends.
    void WaitForChange(int milliseconds);
    void Changed();

private:
    LoginPolicy policy_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace Devserver
