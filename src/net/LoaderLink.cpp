#include "net/LoaderLink.h"

#include <algorithm>

namespace Velto::Net::LoaderLink {

namespace {
State& Mutable() {
    static State state;
    return state;
}
}  // namespace

void Forward(Action action, const std::string& text, const void* owner) {
    // Until the UI's Loader is in place the state below is the overlay; the Loader will be
    // called from here.
    State& s = Mutable();
    switch (action) {
    case Action::ShowOverlay:
        s.overlayShown = true;
        s.overlayText = text;
        s.history.push_back(text);
        break;
    case Action::SetOverlayText:
        s.overlayText = text;
        s.history.push_back(text);
        break;
    case Action::HideOverlay:
        s.overlayShown = false;
        s.overlayText.clear();
        break;
    case Action::AddBackground:
        if (std::find(s.background.begin(), s.background.end(), owner) == s.background.end())
            s.background.push_back(owner);
        break;
    case Action::RemoveBackground: std::erase(s.background, owner); break;
    }
}

bool OverlayShown() { return Mutable().overlayShown; }
const State& Current() { return Mutable(); }
void Reset() { Mutable() = State{}; }

}  // namespace Velto::Net::LoaderLink
