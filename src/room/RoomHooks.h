#pragma once
// What the room floor asks of the floors above it, and what it offers them without an include
// of the builder.
//
// Hooks: plain functions that a higher floor installs once at start (its RegisterXTemplates, or
// its controller's Awake) and clears when it goes. Empty hooks mean "nothing to do" and the
// room logs that it skipped them.
// - removeAllProducts: the product controller removes every product of the room; called when a
//   room is rebuilt, before the new one is made.
// - floorSelection: the floor selection screen receives the two floor texture sets (bathroom
//   and toilet first, then kitchen) when a build animation has ended.
//
// Surfaces: CurrentRoomSurfaces() lists the walls, floor and ceiling of the room that the
// builder built last, in world space, for the products' surface connectors: walls in outline
// order, then floor, then ceiling. A boxed room gives the six faces of its box (all on the one
// box object). Empty when no room is built.
// Main thread only.
#include <array>
#include <functional>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace Platform {
class SceneObject;
class Texture;
}  // namespace Platform

namespace Velto {

struct TextureSet;

struct RoomHooks {
    static inline std::function<void()> removeAllProducts;
    static inline std::function<void(const TextureSet& bathroomToiletFloor, const TextureSet& kitchenFloor)>
        floorSelection;
};

struct RoomSurface {
    enum class Kind { Wall, Floor, Ceiling };
    Kind kind = Kind::Wall;
    Platform::Ref<Platform::SceneObject> object;  // its scene object, on the layer Surface (11)
    // World-space outline of the surface. Walls: the quad Q0 (start, floor), Q1 (start,
    // ceiling), Q2 (end, floor), Q3 (end, ceiling). Floor and ceiling: the room's outline at
    // their height, in outline order.
    std::vector<Platform::Vector3> points;
    Platform::Vector3 center{0.0f};
    // Unit normal pointing into the room (walls: -forward of a clockwise outline; floor: up;
    // ceiling: down).
    Platform::Vector3 normal{0.0f, 1.0f, 0.0f};
    // Unit direction along the surface: walls from start to end; floor and ceiling +x.
    Platform::Vector3 right{1.0f, 0.0f, 0.0f};
};

// Defined by the builder (room/SubAreaBuilder.cpp).
std::vector<RoomSurface> CurrentRoomSurfaces();

}  // namespace Velto
