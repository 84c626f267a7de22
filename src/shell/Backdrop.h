#pragma once
// The 3D scene behind the login screen: a small bathroom (an L-shaped floor from its outline,
// walls, a bath, a washbasin cabinet and a toilet) under a light, centred on the camera's
// home target, so that a turn of the camera shows at once.
namespace Velto {

// Registers the template "LoginBackdrop".
void RegisterBackdropTemplate();

}  // namespace Velto
