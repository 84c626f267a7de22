#pragma once

namespace Platform {
class Engine;
}

namespace Velto {

// The start screen ("StartScreen"), the login backdrop ("LoginBackdrop"), the login screen
// ("LoginScreen"), its house icon ("LoginHouseIcon"), the hidden environment selector
// ("EnvironmentSelector") and the privacy statement ("PrivacyStatementScreen").
void RegisterShellTemplates();

// The shell's objects that live as long as the process: the deep-link manager. The app makes
// them in its start scene.
void BuildShellServices(Platform::Engine& engine);

}  // namespace Velto
