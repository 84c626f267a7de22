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
        // Home: 6 m from the middle of a 2.6 m high room on the side of its far wall (+z), looking
        // 20 degrees down at it, so the wall that a floor plan starts from (y = 0, where kitchens,
        // washbasins and toilets stand) faces the camera (SubAreaBuildEvent moves the target to
        // the middle of the room that was built). The camera is a child: whoever creates the
        // object puts its root at the origin, and the camera keeps its home pose under it.
        const Platform::Vector3 target(0, 1.3f, 0), homeEuler(20, 180, 0);
        const float pitch = glm::radians(homeEuler.x), distance = 6.0f;
        const Platform::Vector3 home = target + Platform::Vector3(0, std::sin(pitch), std::cos(pitch)) * distance;
        Platform::SceneObject& c = o.GetEngine().CreateObject("Main Camera", &o.GetTransform());
        c.SetTag("MainCamera");
        c.GetTransform().SetLocalPosition(home);
        c.GetTransform().SetLocalRotation(Platform::EulerDegrees(homeEuler.x, homeEuler.y, homeEuler.z));
        c.AddComponent<Platform::Camera>();
        auto& cam = c.AddComponent<MainCam>();
        cam.orbitTarget = target;
        cam.homePosition = home;
        cam.homeRotation = homeEuler;
    });
}

}  // namespace Velto::Control
