#pragma once
// The window's rest: an idle frame loop sleeps in SDL's event wait, which any window event
// (input, resize, close) ends, and Engine::Wake() — a finished transfer, from the transfer
// thread — ends it too by pushing an event of its own into SDL's queue. The wait only looks:
// the event stays queued for the window's event pump of the next frame.
namespace Platform {

class Engine;

// Main thread, after the window exists (SDL's video part is running).
void InstallWindowRest(Engine& engine);

}  // namespace Platform
