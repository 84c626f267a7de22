/*
 * Picks the app's own links out of SDL's drop events, trims them and hands them to the one
 * installed receiver.
 */
#include "platform/render/LinkEvents.h"

#include <SDL.h>

#include <cctype>

#include "platform/Log.h"

namespace Platform::LinkEvents {

namespace {
// A function-local static is built on first use, so a receiver can be set even during static
// initialisation.
Receiver& Current() {
    static Receiver receiver;
    return receiver;
}
}  // namespace

void SetReceiver(Receiver receiver) { Current() = std::move(receiver); }

std::string LinkFromText(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    static constexpr std::string_view kScheme = "tralvo:";
    // The bare scheme is refused as well: "tralvo:" gives nothing, while " Tralvo:x " gives
    // "Tralvo:x" with its case kept.
    if (text.size() <= kScheme.size()) return {};
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return {};
    return std::string(text);
}

bool HandleSdlEvent(const SDL_Event& event) {
    if (event.type != SDL_DROPFILE && event.type != SDL_DROPTEXT) return false;
    char* dropped = event.drop.file;
    std::string link = dropped ? LinkFromText(dropped) : std::string();
    // The link is already a copy, so the string can go now, whether or not it was a link.
    SDL_free(dropped);
    if (link.empty()) {
        Log::Debug("[LinkEvents] something was dropped on the window that is not a link of the app");
        return false;
    }
    // The event counts as handled even without a receiver, so the result is true in both cases.
    if (Receiver& receiver = Current()) receiver(link);
    else Log::Warning("[LinkEvents] a link arrived before anything receives links; it is dropped");
    return true;
}

}  // namespace Platform::LinkEvents
