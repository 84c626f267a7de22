#pragma once
// The planner's choice of dwelling and room after login: one card listing the reference
// dwelling and every dwelling of the project, each with its rooms. A room button fetches the
// room's latest configuration, selects the dwelling and the room (with its configuration) in
// the central manager and raises SubAreaSelectedEvent, on which the flow moves to the design
// step; "Indeling" next to it opens the room-layout step (EnterVresEditEvent) instead.
//
// The dwellings come from GET "/plannerLocations" ({"result": [location, ...]}); a backend
// without that route gives the one "/locations" dwelling, and the backend's reference
// sub-areas (GetReferenceAreas) join the reference dwelling when it lacks them. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "data/Location.h"
#include "platform/Component.h"
#include "platform/Signal.h"

namespace Velto::UI {

class UI_PlannerAreaSelection : public Platform::Component {
public:
    void Start() override;
    void OnDestroy() override;

    // Parses the "/plannerLocations" answer; nothing for a body that is no such list (entries
    // that do not read are left out).
    static std::optional<std::vector<Data::Location>> ParseLocations(const std::string& body);
    // Merges the reference sub-areas into the list: into a dwelling with one of their ids, else
    // as a "Referentiewoning" dwelling at the front.
    static void AddReferenceAreas(std::vector<Data::Location>& locations, const std::vector<Data::SubAreaData>& areas);

    void SetLocations(std::vector<Data::Location> locations);
    const std::vector<Data::Location>& Locations() const { return locations_; }
    // Opens a room: design step, or the room-layout step with `layout`.
    void Choose(size_t location, size_t subArea, bool layout);
    bool IsBusy() const { return busy_; }

private:
    void Rebuild();
    void Fetched();
    std::vector<Data::Location> locations_;
    std::vector<Data::SubAreaData> referenceAreas_;
    int pending_ = 0;
    bool busy_ = false;
    Platform::Ref<Platform::SceneObject> card_;
    std::vector<Platform::Connection> clicks_;
};

}  // namespace Velto::UI
