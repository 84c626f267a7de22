// Script commands for the product editor: they find a handle or the model on screen and drive
// the mouse there through the gesture injector, as a person's hand would.
//
//   editor-click-handle NAME [N]          left click on the Nth handle called NAME (from 0)
//   editor-right-click-handle NAME [N]    right click on it (its context menu opens)
//   editor-right-click-model X Y Z        right click on the model's point (product metres)
//   editor-drag-axis AXIS METRES          drag the gizmo's x, y or z axis of the selected
//                                         handle so that it moves by METRES
//   editor-expect-handle NAME N X Y Z     fail unless that handle stands there (within 1 mm)
#include "app/EditorCommands.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/Script.h"
#include "planner/editor/EditController.h"
#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/SceneObject.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/render/Camera.h"

namespace Velto {

namespace {

bool Number(const std::string& text, float& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

Connector* FindHandle(const std::vector<std::string>& args, std::string& error) {
    auto* c = EditController::Instance();
    if (!c) {
        error = "no product editor";
        return nullptr;
    }
    float n = 0;
    if (args.size() > 1 && !Number(args[1], n)) {
        error = "'" + args[1] + "' is not a number";
        return nullptr;
    }
    int nth = static_cast<int>(n);
    for (Connector* h : c->Connectors)
        if (h->Name() == args[0] && nth-- == 0) return h;
    error = "no handle " + args[0] + (args.size() > 1 ? " #" + args[1] : "");
    return nullptr;
}

// Runs until the injector has played what the first call queued, plus a few frames.
StepResult Play(CommandContext& ctx, const std::function<bool(Platform::GestureRecognizer&, std::string&)>& start) {
    auto& rec = Platform::GestureRecognizer::Of(ctx.runner.GetEngine());
    if (ctx.framesRun == 0) return start(rec, ctx.error) ? StepResult::Wait : StepResult::Fail;
    if (rec.Injector().Busy()) return StepResult::Wait;
    return ctx.framesRun >= 3 ? StepResult::Done : StepResult::Wait;
}

Platform::Vector2 OnScreen(const Platform::Vector3& world) {
    Platform::Camera* cam = Platform::Camera::Main();
    return cam ? Platform::Vector2(cam->WorldToScreenPoint(world)) : Platform::Vector2(0.0f);
}

StepResult ClickHandle(CommandContext& ctx, int button) {
    if (ctx.line.args.empty() || ctx.line.args.size() > 2) {
        ctx.error = "expects NAME [N]";
        return StepResult::Fail;
    }
    return Play(ctx, [&](Platform::GestureRecognizer& rec, std::string& error) {
        Connector* h = FindHandle(ctx.line.args, error);
        if (!h) return false;
        rec.Injector().MouseClick(OnScreen(h->GetTransform().Position()), button);
        return true;
    });
}

}  // namespace

void RegisterEditorCommands() {
    ScriptRunner::RegisterCommand("editor-click-handle", [](CommandContext& ctx) { return ClickHandle(ctx, 1); });
    ScriptRunner::RegisterCommand("editor-right-click-handle", [](CommandContext& ctx) { return ClickHandle(ctx, 2); });
    ScriptRunner::RegisterCommand("editor-right-click-model", [](CommandContext& ctx) {
        float v[3] = {};
        if (ctx.line.args.size() != 3 || !Number(ctx.line.args[0], v[0]) || !Number(ctx.line.args[1], v[1]) ||
            !Number(ctx.line.args[2], v[2])) {
            ctx.error = "expects X Y Z";
            return StepResult::Fail;
        }
        return Play(ctx, [&](Platform::GestureRecognizer& rec, std::string& error) {
            auto* c = EditController::Instance();
            if (!c) {
                error = "no product editor";
                return false;
            }
            rec.Injector().MouseClick(OnScreen(c->GetTransform().TransformPoint({v[0], v[1], v[2]})), 2);
            return true;
        });
    });
    ScriptRunner::RegisterCommand("editor-drag-axis", [](CommandContext& ctx) {
        float metres = 0;
        const std::string axes = "xyz";
        if (ctx.line.args.size() != 2 || ctx.line.args[0].size() != 1 || axes.find(ctx.line.args[0]) == std::string::npos ||
            !Number(ctx.line.args[1], metres)) {
            ctx.error = "expects x|y|z METRES";
            return StepResult::Fail;
        }
        const int axis = static_cast<int>(axes.find(ctx.line.args[0]));
        return Play(ctx, [&](Platform::GestureRecognizer& rec, std::string& error) {
            auto* g = Platform::Gizmo::TransformGizmo::Current();
            Platform::Vector3 centre;
            Platform::Quaternion q;
            if (!g || !g->Frame(centre, q)) {
                error = "nothing is selected";
                return false;
            }
            Platform::Vector3 dir(0.0f);
            dir[axis] = 1;
            dir = q * dir;
            const float size = g->WorldSize();
            const Platform::Vector2 from = OnScreen(centre + dir * (size * 0.6f));
            if (g->AxisAt(from) != axis) {
                error = std::string("the gizmo's ") + ctx.line.args[0] + " axis is not where it should be";
                return false;
            }
            rec.Injector().MouseDrag(from, OnScreen(centre + dir * (size * 0.6f + metres)), 12);
            return true;
        });
    });
    ScriptRunner::RegisterCommand("editor-expect-handle", [](CommandContext& ctx) {
        float v[4] = {};
        if (ctx.line.args.size() != 5 || !Number(ctx.line.args[1], v[0]) || !Number(ctx.line.args[2], v[1]) ||
            !Number(ctx.line.args[3], v[2]) || !Number(ctx.line.args[4], v[3])) {
            ctx.error = "expects NAME N X Y Z";
            return StepResult::Fail;
        }
        Connector* h = FindHandle({ctx.line.args[0], ctx.line.args[1]}, ctx.error);
        if (!h) return StepResult::Fail;
        const Platform::Vector3 want(v[1], v[2], v[3]), at = h->Position();
        if (glm::length(at - want) > 0.001f) {
            ctx.error = "the handle stands at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " +
                        std::to_string(at.z) + ")";
            return StepResult::Fail;
        }
        return StepResult::Done;
    });
}

}  // namespace Velto
