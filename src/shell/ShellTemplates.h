#pragma once

namespace Velto {

// The start screen ("StartScreen") and the login backdrop ("LoginBackdrop").
void RegisterShellTemplates();

}  // namespace Velto
