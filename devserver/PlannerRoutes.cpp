// The dwellings a planner may prepare: the reference dwelling first, then every dwelling of the
// project, each with its sub-areas (the "/locations" answer names only the reference one).
#include "Internal.h"

namespace Devserver {

namespace json = boost::json;

void AddPlannerRoutes(ServerState& state, httplib::Server& server) {
    server.Get("/plannerLocations", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        StoreSession s(state.store, false);
        json::array result;
        for (const auto& row : s.Query(std::string(kLocationColumns) + "ORDER BY is_reference DESC, sort"))
            result.push_back(LocationJson(s, *caller, row));
        SendJson(res, json::object{{"result", std::move(result)}});
    });
}

}  // namespace Devserver
