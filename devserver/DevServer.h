#pragma once
// The demo backend: a local HTTP(S) server that speaks the app's REST interface, keeps its data in
// one SQLite file and seeds that file with a demo housing project the first time it is opened.
//
// Usage (tests start it in-process on an ephemeral loopback port):
//   DevServer server;
//   DevServerOptions options;
//   options.dbPath = dir + "/devserver.sqlite";
//   options.port = 0;
//   std::string error;
//   if (!server.Start(options, &error)) ...;
//   ... HTTP requests to "http://127.0.0.1:" + server.Port() ...
//   server.Stop();
//
// Ownership and threads: the server owns its database connections, a thread that accepts, one
// that waits on every open connection until a request has arrived whole, and a pool of workers
// that answer complete requests (ConnectionHub.h); Start() returns once the socket listens,
// Stop() answers the requests already received, closes the database and may be followed by
// another Start(). Every write is
// committed before its answer is sent, so a stop (or a crash) loses no answered request.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Devserver {

// One demo dwelling's login. The PIN is hashed at seed time; it is kept here only as a seed setting.
struct DemoDwellingLogin {
    std::string zipCode;
    std::string houseNumber;
    std::string houseNumberAddition;
    std::string pin;
};

struct DemoSeedSettings {
    std::vector<DemoDwellingLogin> dwellings{
        {"1011AB", "12", "", "2468"},
        {"1011AB", "14", "A", "1357"},
        {"1011AB", "16", "", "8642"},
    };
    // This dwelling (index into dwellings, -1 for none) starts with its choices already ordered.
    int orderedDwelling = 2;
    // This dwelling (-1 for none) starts nearly done: the resident saved the bathroom and the
    // toilet and answered every question but the bathroom's; the kitchen's design is not chosen
    // yet (no selected design), so the app offers its designs first.
    int nearlyDoneDwelling = 1;
    std::string plannerEmail = "planner@demo.tralvo.nl";
    std::string plannerPassword = "demo-planner";
};

struct DevServerOptions {
    std::string dbPath;
    std::string host = "127.0.0.1";
    int port = 47800;  // 0 picks a free port; Port() tells which
    std::string tlsCert, tlsKey;  // both set: HTTPS
    DemoSeedSettings seed;

    // Sessions: a token works tokenLifetimeSeconds after its login or its last "/refreshSession"
    // (which replaces it with a new token), and never longer than sessionMaxAgeSeconds after the
    // login it came from.
    int64_t tokenLifetimeSeconds = 24 * 3600;
    int64_t sessionMaxAgeSeconds = 30 * 24 * 3600;

    // Wrong PINs and passwords (the reasoning is in AuthRoutes.cpp). maxFailedLogins failures
    // within the window lock, for lockSeconds, the client address (whichever accounts it tried) and
    // the pair of one account and one address. Failures at one account from all addresses count
    // within accountFailureWindowSeconds: past freeAccountFailures each next attempt must wait,
    // first accountDelaySeconds, doubling with every further failure up to maxAccountDelaySeconds.
    // An address from which the account logged in within trustedAddressSeconds skips that wait.
    int maxFailedLogins = 5;
    int64_t failureWindowSeconds = 15 * 60;
    int64_t lockSeconds = 15 * 60;
    int freeAccountFailures = 10;  // more than one address may fail before it is locked
    int64_t accountFailureWindowSeconds = 24 * 3600;
    int64_t accountDelaySeconds = 2;
    int64_t maxAccountDelaySeconds = 15 * 60;
    int64_t trustedAddressSeconds = 30 * 24 * 3600;

    size_t maxJsonBodyBytes = 1024 * 1024;
    size_t maxScreenshotBytes = 16 * 1024 * 1024;

    // Stored configurations keep this many versions per sub-area (older ones are removed), and
    // product edits this many per product.
    int keptVersions = 20;
    // Saves (configurations, designs, product edits) per user: a burst of saveBurst, then one more
    // every saveIntervalSeconds; faster ones are answered 429.
    int saveBurst = 20;
    int64_t saveIntervalSeconds = 3;

    // argon2id cost of the stored hashes (libsodium's "interactive" level by default). Tests and the
    // load benchmark may lower it; the hash string records its own cost, so either verifies later.
    unsigned long long pwhashOpsLimit = 2;
    size_t pwhashMemLimit = 64u * 1024 * 1024;

    // Connections (see ConnectionHub.h). Workers answer complete requests only: a slow or idle
    // connection holds none. Logins never take the last reservedWorkers.
    int workerThreads = 32;
    int reservedWorkers = 4;
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 64;
    int64_t requestDeadlineMs = 10000;  // headers and body of one request
    int64_t keepAliveIdleMs = 5000;
    // PIN and password checks running at once (0: one per processor, at most 4); the others wait
    // their turn.
    // Each takes pwhashMemLimit of memory and a processor for its duration.
    int maxConcurrentLogins = 0;
    // Called inside a verification slot just before a secret is checked (tests watch the slots).
    std::function<void()> onSecretCheck;

    std::string minimumSupportedVersion = "0.1.0";
    std::string latestVersion = "0.1.0";

    // Seconds since the epoch; tests replace it to step over lock and token expiry times.
    std::function<int64_t()> clock;
};

class DevServer {
public:
    DevServer();
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Opens (creating and seeding when new) the database, binds and starts serving. False with a
    // reason in *error when the database, the certificate or the port cannot be used.
    bool Start(const DevServerOptions& options, std::string* error);
    int Port() const;
    bool IsRunning() const;
    void Stop();

    // Requests received whose path starts with the prefix (query excluded), since Start().
    uint64_t RequestCount(std::string_view pathPrefix) const;

    // Creates and seeds the database at options.dbPath when it is new; does not serve.
    static bool SeedOnly(const DevServerOptions& options, std::string* error);

    // Human-readable lines with the demo logins of the seed settings.
    static std::vector<std::string> LoginLines(const DemoSeedSettings& seed);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Devserver
