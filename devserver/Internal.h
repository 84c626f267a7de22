#pragma once
// Shared between the demo backend's route files: the server state, the caller of a request and
// the helpers that every route uses to read bodies and write answers. Not part of the library's
// public face (DevServer.h is).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "DevServer.h"
#include "Security.h"
#include "Store.h"

namespace Devserver {

// Nesting depth of JSON accepted in a body and of JSON read back from the store: one limit, so
// that nothing is stored that could not be read back.
inline constexpr std::size_t kJsonDepthLimit = 64;

struct ServerState {
    DevServerOptions options;
    Store store;
    LoginThrottle throttle;
    std::string dummyHash;  // verified against when a login names no account, so timing tells nothing

    // Secret verifications running at once (each takes the argon2id memory cost).
    std::mutex loginMutex;
    std::condition_variable loginFree;
    int loginsRunning = 0;

    // Saves per user (see DevServerOptions::saveBurst): the allowance left and when it was counted.
    std::mutex savesMutex;
    std::map<std::string, std::pair<double, int64_t>, std::less<>> saveAllowance;

    int64_t Now() const;
};

// Holds one of options.maxConcurrentLogins verification slots while alive; waits for one.
class LoginSlot {
public:
    explicit LoginSlot(ServerState& state) : state_(state) {
        std::unique_lock<std::mutex> lock(state_.loginMutex);
        int limit = state_.options.maxConcurrentLogins;
        if (limit <= 0) limit = std::min(4, static_cast<int>(std::thread::hardware_concurrency()));
        limit = std::max(1, limit);
        state_.loginFree.wait(lock, [&] { return state_.loginsRunning < limit; });
        ++state_.loginsRunning;
    }
    ~LoginSlot() {
        {
            std::lock_guard<std::mutex> lock(state_.loginMutex);
            --state_.loginsRunning;
        }
        state_.loginFree.notify_one();
    }
    LoginSlot(const LoginSlot&) = delete;
    LoginSlot& operator=(const LoginSlot&) = delete;

private:
    ServerState& state_;
};

// Who sent the request, from the session token in the "authorization" header.
struct Caller {
    std::string userId;
    bool planner = false;
    std::string locationId;  // residents only: their dwelling
    std::string tokenHash;   // of the session the request came with
    int64_t sessionCreatedAt = 0;
};

// Writes {"error": {"message": ...}} with the status.
void SendError(httplib::Response& res, int status, std::string_view message);
void SendJson(httplib::Response& res, const boost::json::value& body, int status = 200);
// Compact JSON text with numbers in plain decimal form (0.45, not Boost's 4.5E-1).
std::string Serialize(const boost::json::value& v);

// Checks the session token; answers 401 and returns nothing when it is missing, unknown or expired.
std::optional<Caller> Authenticate(ServerState& state, const httplib::Request& req, httplib::Response& res);
// Planner-only routes: 403 for residents.
bool RequirePlanner(const Caller& caller, httplib::Response& res);

// Parses a JSON request body within the size and depth limits; answers 413 or 400 and returns
// false when the body is too big, not JSON or not of the expected kind.
enum class JsonKind { Any, Object, Array };
bool ReadJsonBody(ServerState& state, const httplib::Request& req, httplib::Response& res, JsonKind kind,
                  boost::json::value* out);

// Parses stored JSON (our own data) within kJsonDepthLimit; an empty value when it is not valid.
boost::json::value ParseStored(std::string_view text);
// The text to store for a value: false when it would not read back within kJsonDepthLimit (a
// body within the limit can nest deeper once it sits inside the stored document).
bool StorableText(const boost::json::value& v, std::string* text);
// The 400 answer for a body that cannot be stored that way.
void SendNotStorable(httplib::Response& res);

// Saves per user: true when the caller may save now (the save is counted); otherwise 429 is
// answered.
bool AllowSave(ServerState& state, const Caller& caller, httplib::Response& res);
// Keeps the newest options.keptVersions versions of a sub-area's configuration.
void PruneVersions(ServerState& state, StoreSession& s, std::string_view subAreaId);

// Seconds since the epoch as UTC time, "2024-05-01T12:00:00Z" (AuthRoutes.cpp).
std::string IsoTime(int64_t t);

// 3-vector form {"X", "Y", "Z"} with each component rounded to 4 decimals; integral values are
// written as integers so the text stays readable.
boost::json::value Number(double v);
boost::json::object Vec3(double x, double y, double z);
boost::json::object Dims(double w, double h, double d);

// Sub-area and location access with the object-level rule: a resident reaches only the sub-areas
// of their own dwelling; planners reach every sub-area. Nothing (and a 404 answered) otherwise.
struct SubAreaRow {
    std::string id, locationId, type, dimensions, status, configId, configName, floorType;
    bool editable = false, savedByTenant = false, locationOrdered = false, reference = false;
};
std::optional<SubAreaRow> FindSubArea(StoreSession& s, const Caller& caller, std::string_view id);
std::optional<SubAreaRow> FindSubAreaFor(ServerState& state, const Caller& caller, std::string_view id,
                                         httplib::Response& res);

// Route families, one file each.
void AddAuthRoutes(ServerState& state, httplib::Server& server);
void AddLocationRoutes(ServerState& state, httplib::Server& server);
void AddConfigurationRoutes(ServerState& state, httplib::Server& server);
void AddQuestionRoutes(ServerState& state, httplib::Server& server);
void AddCatalogueRoutes(ServerState& state, httplib::Server& server);
void AddPlannerRoutes(ServerState& state, httplib::Server& server);

// Response forms shared by routes: a sub-area object (location form) and a configuration.
boost::json::object SubAreaJson(const SubAreaRow& row);
// One location object with its sub-areas (LocationRoutes.cpp); kLocationColumns is the SELECT
// list the row must come from.
extern const char* const kLocationColumns;
boost::json::object LocationJson(StoreSession& s, const Caller& caller, const SqlRow& l);
boost::json::array QuestionsJson(StoreSession& s, const Caller& caller, const SubAreaRow& subArea);
boost::json::object ConfigurationJson(StoreSession& s, const Caller& caller, const SubAreaRow& subArea);

// Seeding (Seed.cpp, SeedCatalogue.cpp): fills a new store in one transaction.
bool SeedStore(ServerState& state, std::string* error);
bool SeedCatalogue(StoreSession& s, std::string* error);

}  // namespace Devserver
