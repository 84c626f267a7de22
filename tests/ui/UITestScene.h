#pragma once
// A scene for UI tests: engine on a manual clock, a 1080 x 1920 screen (one canvas unit per
// pixel), the packaged assets, and frame stepping at 60 frames per second.
#include <algorithm>
#include <memory>

#include "platform/Engine.h"
#include "platform/Storage.h"
#include "platform/Screen.h"
#include "platform/ui/EventSystem.h"

namespace UITest {

class Scene {
public:
    Scene() {
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Platform::Screen::SetSize(1080, 1920);
        engine = std::make_unique<Platform::Engine>(clock);
        Platform::UI::EventSystem::Reset();
        Platform::UI::Keyboard::Close();
    }
    ~Scene() { engine.reset(); }
    // Runs frames of 1/60 s until `seconds` have passed (at least one frame).
    void Run(double seconds) {
        int frames = std::max(1, static_cast<int>(seconds * 60.0 + 0.5));
        for (int i = 0; i < frames; ++i) Frame();
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
    }
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
};

}  // namespace UITest
