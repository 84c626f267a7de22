#pragma once
// How the network layer reaches the loading overlay ("laden...") and the small background
// indicator. Every call goes through Forward(), the one place that hands it to the user-notice
// sink (core/UserNotice.h, where the UI floor installs the Loader); what was asked is also kept
// here, so the overlay texts can be checked without a UI.
// Main thread only.
#include <string>
#include <vector>

namespace Velto::Net::LoaderLink {

enum class Action { ShowOverlay, SetOverlayText, HideOverlay, AddBackground, RemoveBackground };

struct State {
    bool overlayShown = false;
    std::string overlayText;
    std::vector<const void*> background;  // who keeps the background indicator on
    std::vector<std::string> history;     // every overlay text set, in order
};

// The one route to the Loader.
void Forward(Action action, const std::string& text = {}, const void* owner = nullptr);

bool OverlayShown();
const State& Current();
void Reset();

}  // namespace Velto::Net::LoaderLink
