#pragma once
// Templates of this subsystem's scene objects, for flow states to list by name:
//   "InputHandler"  the input handler (one per scene)
//   "MainCamera"    the main camera (tagged "MainCamera") with MainCam, standing at its home pose
namespace Velto::Control {

// Registers (or replaces) the templates above; call once at start-up, before the flow starts.
void RegisterInputTemplates();

}  // namespace Velto::Control
