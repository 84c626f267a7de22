#pragma once

namespace Velto::UI {

// Installs the Messenger and the Loader as the user-notice sink of the lower floors
// (core/UserNotice.h). The sink finds the scene's Messenger and Loader at each call, so it may be
// installed before they exist and outlives them.
void InstallNoticeSink();

void RegisterUITemplates();

}  // namespace Velto::UI
