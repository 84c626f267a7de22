/*
 * Gives the engine two callbacks: one waits on SDL's event queue for a bounded time, the other
 * ends that wait by pushing an event of a type registered here.
 */
#include "platform/render/WindowRest.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace Platform {

void InstallWindowRest(Engine& engine) {
    const Uint32 wakeType = SDL_RegisterEvents(1);
    if (wakeType == static_cast<Uint32>(-1)) {
        Log::Warning("[WindowRest] no SDL event type left for waking; the loop rests on its own signal");
        return;
    }
    engine.SetRestWaiter(
        [](double seconds) {
            // Rounding up makes 0.0002 s a wait of 1 ms, where truncation would give 0 and no
            // wait.
            const int ms = static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 0.0, 3600000.0));
            return SDL_WaitEventTimeout(nullptr, ms) == 1;
        },
        [wakeType] {
            SDL_Event e{};
            e.type = wakeType;
            SDL_PushEvent(&e);  // thread-safe; a full queue already ends the wait
        });
}

}  // namespace Platform
