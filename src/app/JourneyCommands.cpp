/*
 * Registers script commands that find widgets on screen and log where they are, wait for a widget
 * or a furnished room, answer an optional question and resize the frame. A handler that returns
 * Wait is called again later, with framesRun counting its earlier calls and startedAt fixed, so it
 * keeps no state of its own and reads its arguments afresh on each call. Timeouts compare the
 * engine's time with startedAt. A step that fails puts its reason in the context's error before it
 * returns.
 */
#include "app/JourneyCommands.h"

#include <cmath>
#include <sstream>

#include "app/Script.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/render/GLContext.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIQuery.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/RoomObject.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

namespace {

// The clickable widget that carries a label, so that a driver aims at the whole button.
Platform::SceneObject* OwnerOfText(Platform::UI::Text& text) {
    // The walk starts at the text's own object and goes up to the root, so the nearest ancestor
    // that takes a click or a selection wins. For a label inside a button inside a clickable
    // panel, that is the button.
    for (Platform::Transform* t = &text.Object().GetTransform(); t; t = t->Parent())
        for (auto* b : t->Object().GetComponents<Platform::UI::UIBehaviour>())
            if (b->Handles(Platform::UI::UIEvent::Click) || b->Handles(Platform::UI::UIEvent::Select))
                return &t->Object();
    // A label with no clickable ancestor stands for itself, so plain text can be located too.
    return &text.Object();
}

// Both locate commands end here and may pass the result of their search unchecked: a null object,
// or one without a RectTransform, fails the step with the name or text the script asked for.
StepResult Report(CommandContext& c, Platform::SceneObject* object, const std::string& what) {
    auto* rt = object ? object->GetComponent<Platform::UI::RectTransform>() : nullptr;
    if (!rt) {
        c.error = what + " is not on screen";
        return StepResult::Fail;
    }
    // Layouts are rebuilt before the rectangle is read, so that a change made earlier in the frame
    // already shows in the logged position.
    Platform::UI::RebuildLayouts();
    const Platform::Rect r = rt->ScreenRect();
    const Platform::Vector2 centre = r.Center();
    std::ostringstream line;
    // Screen rectangles count y from the bottom and the log counts it from the top, so only the
    // centre's y is flipped: at a height of 720, a centre at y 700 is logged as 20. Width and
    // height need no flip.
    line << "[locate] " << what << " " << std::lround(centre.x) << " "
         << std::lround(static_cast<float>(Platform::Screen::Height()) - centre.y) << " " << std::lround(r.width) << " "
         << std::lround(r.height);
    Platform::Log::Info(line.str());
    return StepResult::Done;
}

// Accepts a whole number from 16 to 8192 and leaves out untouched otherwise. The count of used
// characters must equal the length, so "1280px" is refused, with 4 used of 6.
bool ToSize(const std::string& text, int& out) {
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size() || v < 16 || v > 8192) return false;
        out = v;
        return true;
    } catch (...) {
        // std::stoi throws both on text that is no number and on one too large for an int; either
        // is simply a refused size.
        return false;
    }
}

}  // namespace

void RegisterJourneyCommands() {
    ScriptRunner::RegisterCommand("locate", [](CommandContext& c) {
        if (c.line.args.size() != 1) {
            c.error = "wrong number of arguments";
            return StepResult::Fail;
        }
        return Report(c, Platform::UI::FindVisibleByName(c.line.args[0]), c.line.args[0]);
    });
    ScriptRunner::RegisterCommand("locate-text", [](CommandContext& c) {
        if (c.line.args.size() != 1) {
            c.error = "wrong number of arguments";
            return StepResult::Fail;
        }
        Platform::UI::Text* t = Platform::UI::FindVisibleText(c.line.args[0]);
        return Report(c, t ? OwnerOfText(*t) : nullptr, "\"" + c.line.args[0] + "\"");
    });
    ScriptRunner::RegisterCommand("wait-name", [](CommandContext& c) {
        if (c.line.args.empty() || c.line.args.size() > 2) {
            c.error = "wrong number of arguments";
            return StepResult::Fail;
        }
        double timeout = 10;
        if (c.line.args.size() == 2) {
            try {
                timeout = std::stod(c.line.args[1]);
            } catch (...) {
                c.error = "expected seconds, got '" + c.line.args[1] + "'";
                return StepResult::Fail;
            }
        }
        // Visibility is tested before the time, so a widget that is already there passes even with
        // a timeout of 0.
        if (Platform::UI::FindVisibleByName(c.line.args[0])) return StepResult::Done;
        if (c.runner.GetEngine().Time() - c.startedAt >= timeout) {
            c.error = "timed out waiting for a visible widget named '" + c.line.args[0] + "'";
            return StepResult::Fail;
        }
        return StepResult::Wait;
    });
    // The furnished room standing: its build (with the drop) finished, its configuration loaded
    // and every product of it in the scene (a product may still be growing in).
    ScriptRunner::RegisterCommand("wait-room-furnished", [](CommandContext& c) {
        if (c.line.args.size() > 1) {
            c.error = "wrong number of arguments";
            return StepResult::Fail;
        }
        double timeout = 10;
        if (c.line.args.size() == 1) {
            try {
                timeout = std::stod(c.line.args[0]);
            } catch (...) {
                c.error = "expected seconds, got '" + c.line.args[0] + "'";
                return StepResult::Fail;
            }
        }
        SubAreaBuilder* builder = SubAreaBuilder::Instance();
        RoomObject* room = builder ? builder->CurrentSubArea() : nullptr;
        ProductController* controller = ProductController::Instance();
        // A room is only found through a builder, so testing room first also guards the call on
        // builder. A missing builder, room or controller is not an error here; the command keeps
        // waiting until its timeout.
        bool furnished = room && !builder->IsBuilding() && room->IsConfigurationLoaded() && controller;
        if (furnished) {
            const auto products = controller->Products();
            // An empty list counts as not furnished. Without this the loop below would find
            // nothing inactive and the command would end before the first product exists.
            furnished = !products.empty();
            for (Product* p : products)
                if (!p->Object().ActiveInHierarchy()) furnished = false;
        }
        if (furnished) return StepResult::Done;
        if (c.runner.GetEngine().Time() - c.startedAt >= timeout) {
            c.error = "timed out waiting for the furnished room";
            return StepResult::Fail;
        }
        return StepResult::Wait;
    });
    // What a person does with a question that only some runs ask (the privacy statement of a
    // first login): tap it when it shows within the time, else go on.
    ScriptRunner::RegisterCommand("tap-if-shown", [](CommandContext& c) {
        if (c.line.args.empty() || c.line.args.size() > 3) {
            c.error = "wrong number of arguments";
            return StepResult::Fail;
        }
        double timeout = 3;
        if (c.line.args.size() >= 2) {
            try {
                timeout = std::stod(c.line.args[1]);
            } catch (...) {
                c.error = "expected seconds, got '" + c.line.args[1] + "'";
                return StepResult::Fail;
            }
        }
        if (Platform::UI::IsTextVisible(c.line.args[0])) {
            // Shown: given half a second to finish its show animation, as a reader would.
            if (c.framesRun < 30) return StepResult::Wait;
            // The picture is taken before the tap, since the tap may close what it should show. A
            // run without a renderer skips the picture and still taps.
            if (c.line.args.size() == 3 && c.runner.GetRenderer() &&
                !c.runner.GetRenderer()->SaveScreenshot(c.line.args[2])) {
                c.error = "screenshot could not be saved to " + c.line.args[2];
                return StepResult::Fail;
            }
            // A tap that does not succeed falls through to the time check, so it is tried again on
            // the next call while time remains.
            if (Platform::UI::TapText(c.line.args[0])) return StepResult::Done;
        }
        // Running out of time is a success here, unlike in the waiting commands, because the
        // question need not appear.
        return c.runner.GetEngine().Time() - c.startedAt >= timeout ? StepResult::Done : StepResult::Wait;
    });
    ScriptRunner::RegisterCommand("resize", [](CommandContext& c) {
        int w = 0, h = 0;
        if (c.line.args.size() != 2 || !ToSize(c.line.args[0], w) || !ToSize(c.line.args[1], h)) {
            c.error = "takes a width and a height in pixels (16 to 8192)";
            return StepResult::Fail;
        }
        Platform::GLContext* context = Platform::GLContext::Current();
        if (!context) {
            c.error = "no window or frame to resize";
            return StepResult::Fail;
        }
        // A window's new size arrives with its next events; the frame after that is drawn at it.
        if (c.framesRun == 0) context->Resize(w, h);
        // The resize is asked for once, on call 0. Calls 0 and 1 wait and the third call ends the
        // step, so the commands after it work with the new size.
        if (c.framesRun < 2) return StepResult::Wait;
        return StepResult::Done;
    });
}

}  // namespace Velto
