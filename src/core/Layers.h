#pragma once
// The app's layers of scene objects, for physics masks and camera culling. The platform knows
// only its own: Default (0), IgnoreRaycast (2) and UI (5) (platform/physics/Physics.h).
namespace Velto::Layers {

inline constexpr int Room = 8;
inline constexpr int IgnorePlacementRaycast = 9;
inline constexpr int Product = 10;
inline constexpr int Surface = 11;
inline constexpr int ProductVariation = 12;
// The product editor's handles and the product it edits.
inline constexpr int EditTarget = 14;
inline constexpr int Connector = 15;
inline constexpr int SubConnector = 16;
inline constexpr int SubMeshes = 17;

}  // namespace Velto::Layers
