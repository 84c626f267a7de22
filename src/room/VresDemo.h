#pragma once
// A room from the packaged outline "NewVres" (assets/NewVres.json): when its scene starts it
// reads {"Height": mm, "Points": [{"pointX": mm, "pointY": mm}, ...]} and has the scene's
// sub-area builder build walls, floor and ceiling from it. A missing or broken asset, or an
// outline that makes no room, builds nothing and logs one line. Main thread.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace Velto {

class VresDemo : public Platform::Component {
public:
    struct Outline {
        float Height = 0;                      // mm
        std::vector<Platform::Vector2> Points;  // mm
    };

    void Start() override;
    // The asset's text as an outline; nothing (logged) when it is not one.
    static std::optional<Outline> Parse(std::string_view p_json);
};

}  // namespace Velto
