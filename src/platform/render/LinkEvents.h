#pragma once
// Links the operating system hands to the app while it runs: SDL delivers them as a dropped
// file or text (SDL_DROPFILE, SDL_DROPTEXT; on iOS and macOS an opened URL arrives as
// SDL_DROPFILE). Only texts of the app's own scheme ("tralvo:", any case) are links; anything
// else dropped on the window (a file path, a web address) is ignored with a debug line.
//
//   Platform::LinkEvents::SetReceiver(&DeepLinkManager::Deliver);    // installed by the shell
//   Platform::LinkEvents::HandleSdlEvent(event);                     // the window's event hook
//
// The receiver gets the link as it came, trimmed of surrounding white space; checking its
// content is the receiver's. Main thread only.
#include <functional>
#include <string>
#include <string_view>

union SDL_Event;

namespace Platform::LinkEvents {

using Receiver = std::function<void(const std::string& link)>;

// Replaces the receiver (an empty one drops links).
void SetReceiver(Receiver receiver);
// The link in a dropped text, trimmed; empty when it is not of the app's scheme.
std::string LinkFromText(std::string_view text);
// Hands a link that arrived as this event to the receiver; true when the event carried one.
// Frees a dropped file's or text's string, which SDL leaves to the app: nothing may read it
// after this call.
bool HandleSdlEvent(const SDL_Event& event);

}  // namespace Platform::LinkEvents
