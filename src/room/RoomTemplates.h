#pragma once
// Templates of the room floor's scene objects, for flow states and the builder to make by name:
//   "SubAreaBuilder"    the sub-area builder (one per scene)
//   "KitchenTemplate", "ToiletTemplate", "BathroomTemplate"
//                       boxed rooms for sub-areas without a floor plan: a box of 1 x 1 x 1 from
//                       the floor up (x and z -0.5..0.5, y 0..1) facing outwards, with floor,
//                       walls and ceiling as three sub-meshes in the room type's finishes; the
//                       builder scales it to the room and turns it inside out
//   "SubArea"           a stand-in room object (PlaceholderRoomObject), only when no other
//                       floor registered "SubArea" first
//   "VresDemo"          the demo room from the packaged outline "NewVres"
#include <memory>

#include "platform/Mesh.h"
#include "room/RoomObject.h"

namespace Velto {

// Loads nothing: it logs that the configuration was handed over.
class PlaceholderRoomObject final : public RoomObject {
public:
    void LoadConfiguration(std::shared_ptr<Data::ConfigurationData> p_config) override;
};

// The outward unit box of the boxed templates, a new mesh each call (the builder changes it).
std::shared_ptr<Platform::Mesh> BoxedRoomMesh();

// Registers the templates above; "SubArea" only when none is registered yet. Call once at
// start-up, after the lower floors' and before the products floor's templates.
void RegisterRoomTemplates();

}  // namespace Velto
