/*
 * Keeps a mirror of what callers asked of the loading overlay and passes the same request on to
 * the user-notice sink. The mirror is updated first and needs no sink, so it can be read back
 * without a UI. Both live in process-wide state that a reset empties.
 */
#include "net/LoaderLink.h"

#include <algorithm>
#include <atomic>

#include "core/UserNotice.h"
#include "platform/Process.h"

namespace Velto::Net::LoaderLink {

namespace {
State& Stored() {
    static State state;
    return state;
}
std::atomic<bool> g_enrolled{false};
State& Mutable() {
    // exchange returns the old value, so Reset is enrolled on first use and again on the first use
    // after a reset, not on each call.
    if (!g_enrolled.exchange(true)) Platform::Process::Enrol("LoaderLink", &Reset);
    return Stored();
}
}  // namespace

void Forward(Action action, const std::string& text, const void* owner) {
    // The state below mirrors what was asked, also when the scene has no Loader.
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
        // An owner is listed once however often it adds itself, so a single remove takes it off
        // the list; removing an unlisted owner changes nothing.
        if (std::find(s.background.begin(), s.background.end(), owner) == s.background.end())
            s.background.push_back(owner);
        break;
    case Action::RemoveBackground: std::erase(s.background, owner); break;
    }
    using Velto::UserNotice::LoadingAction;
    switch (action) {
    case Action::ShowOverlay: UserNotice::Loading(LoadingAction::Show, text); break;
    case Action::SetOverlayText: UserNotice::Loading(LoadingAction::SetText, text); break;
    case Action::HideOverlay: UserNotice::Loading(LoadingAction::Hide); break;
    case Action::AddBackground: UserNotice::Loading(LoadingAction::AddBackground, {}, owner); break;
    case Action::RemoveBackground: UserNotice::Loading(LoadingAction::RemoveBackground, {}, owner); break;
    }
}

bool OverlayShown() {
    // Others (screens that load) show the same overlay, so the Loader's own flag decides.
    if (std::optional<bool> shown = UserNotice::LoadingShown()) return *shown;
    // Reached when the sink has no answer; the mirror then tells what was last asked.
    return Mutable().overlayShown;
}
const State& Current() { return Mutable(); }
void Reset() {
    // Goes through Stored() because Mutable() would enrol Reset again while it runs.
    Stored() = State{};
    g_enrolled = false;
}

}  // namespace Velto::Net::LoaderLink
