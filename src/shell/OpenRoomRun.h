#pragma once
// The developer run of the command line that opens one room and pictures it:
//   tralvo --headless --login-resident ZIP NUMBER [ADDITION] --open-room TYPE --screenshot FILE
// TYPE is "badkamer", "keuken" or "toilet" (or the English type name, or a sub-area id).
//
// The run logs the resident in, takes the dwelling's first sub-area of that type, fetches its
// latest configuration, has the sub-area builder build it, waits until the drop has settled and
// the room object reports its configuration loaded (the design's products in place), then
// looks into the room from a corner at eye height and quits; the app saves the last frame as
// FILE. A dwelling without such a room, a failed login or a room that does not settle within
// kTimeoutSeconds end the run with exit code 1 and one line on stderr. Main thread only.
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "data/DataTypes.h"
#include "data/Location.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform {
class Camera;
}

namespace Velto {

class OpenRoomRun : public Platform::Component {
public:
    static constexpr double kTimeoutSeconds = 120.0;
    static constexpr float kEyeHeight = 1.6f;

    std::string zipCode, houseNumber, houseNumberAddition, pin;
    std::string room;  // the TYPE of the command line
    // A scripted run goes on in the built room after the picture; the script ends the run.
    static inline bool quitWhenPictured = true;

    void Start() override;
    void Update() override;

    // The sub-area of the dwelling that TYPE names: the first of that type, else the one with
    // that id. Nothing when none fits.
    static const Data::SubAreaData* FindRoom(const std::vector<Data::SubAreaData>& subAreas, const std::string& room);
    // Where to stand to see the room from inside: a corner of the outline, 0.35 m in from both
    // walls, at eye height, looking towards the middle of the floor. Outline in mm, result in m.
    // Nothing for an outline without a usable corner.
    struct View {
        Platform::Vector3 position{0.0f}, target{0.0f};
    };
    static std::optional<View> ViewFromCorner(std::span<const Platform::Vector2> outlineMm, float heightMm);
    // Every such corner view, the one farthest from the middle first.
    static std::vector<View> ViewsFromCorners(std::span<const Platform::Vector2> outlineMm, float heightMm);
    // Whether a view is free of products: none in a 0.5 m column from 0.2 m above the floor to
    // the eye, none between the eye and what it looks at.
    static bool ClearOfProducts(const View& view);

private:
    enum class Step { LoggingIn, FindingRoom, Building, Settling, Picturing, Done };
    void Fail(const std::string& message);
    void OnLocations(const std::vector<Data::Location>& locations);
    void Build();
    void Picture();

    Step step_ = Step::LoggingIn;
    std::shared_ptr<Data::SubAreaData> subArea_;
    double startedAt_ = 0;
    int framesInStep_ = 0;
    bool built_ = false;
};

}  // namespace Velto
