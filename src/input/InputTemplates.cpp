#include "input/InputTemplates.h"

#include <cmath>

#include "input/InputHandler.h"
#include "input/MainCam.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/render/Camera.h"

namespace Velto::Control {

void RegisterInputTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("InputHandler", [](Platform::SceneObject& o) { o.AddComponent<ArvoTools::Input::InputHandler>(); });
    t.Register("MainCamera", [](Platform::SceneObject& o) {
        // Home: 6 m in front of the middle of a 2.6 m high room, looking 20 degrees down at it
        // (SubAreaBuildEvent moves the target to the middle of the room that was built).
        const Platform::Vector3 target(0, 1.3f, 0), homeEuler(20, 0, 0);
        const float pitch = glm::radians(homeEuler.x), distance = 6.0f;
        const Platform::Vector3 home = target + Platform::Vector3(0, std::sin(pitch), -std::cos(pitch)) * distance;
        o.SetTag("MainCamera");
        o.GetTransform().SetPosition(home);
        o.GetTransform().SetRotation(Platform::EulerDegrees(homeEuler.x, homeEuler.y, homeEuler.z));
        o.AddComponent<Platform::Camera>();
        auto& cam = o.AddComponent<MainCam>();
        cam.orbitTarget = target;
        cam.homePosition = home;
        cam.homeRotation = homeEuler;
    });
}

}  // namespace Velto::Control
