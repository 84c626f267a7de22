/*
 * Adds script commands that log the main camera's pose and tap a product through the gesture
 * recogniser. Each handler settles in a single step: it looks up what it needs in the live room,
 * returns Fail with a reason when something is lacking, and Done otherwise.
 * RegisterPlannerCommands has to run before a script using these names is loaded, since
 * ScriptRunner::Load turns down unknown commands.
 */
#include "app/PlannerCommands.h"

#include "app/Script.h"

#include <cstdio>
#include "platform/Gesture.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "products/Product.h"
#include "products/ProductController.h"

namespace Velto {

void RegisterPlannerCommands() {
    ScriptRunner::RegisterCommand("planner-show-camera", [](CommandContext& c) {
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) {
            c.error = "no main camera";
            return StepResult::Fail;
        }
        const Platform::Transform& t = camera->Object().GetTransform();
        const Platform::Vector3 p = t.Position(), f = t.Rotation() * Platform::Vector3(0, 0, 1);
        char line[160];
        std::snprintf(line, sizeof line, "[planner-show-camera] at (%.2f, %.2f, %.2f) looking (%.2f, %.2f, %.2f)", p.x,
                      p.y, p.z, f.x, f.y, f.z);
        Platform::Log::Info(line);
        return StepResult::Done;
    });
    // One handler serves both tap commands; the command word of the line decides below which point
    // is aimed at.
    auto tapProduct = [](CommandContext& c) {
        if (c.line.args.size() != 1) {
            c.error = "expects 1 argument";
            return StepResult::Fail;
        }
        const std::string& key = c.line.args[0];
        // The loop does not stop at a match, so the last one in Products() order is kept.
        Product* product = nullptr;
        // The newest product of that name or id: the one the planner just placed.
        if (ProductController* controller = ProductController::Instance())
            for (Product* p : controller->Products())
                if (p && !p->IsBeingDestroyed() && p->Data() &&
                    (p->Object().Name() == key || p->Data()->Name == key || p->Data()->ID == key))
                    product = p;
        if (!product) {
            c.error = "no product '" + key + "' in the room";
            return StepResult::Fail;
        }
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) {
            c.error = "no main camera";
            return StepResult::Fail;
        }
        const Platform::Transform& t = product->GetTransform();
        const Platform::Vector3 box = product->GetBoxSize();
        const bool dot = c.line.command == "tap-product-dot";
        // The middle of the box seen from the front, a little inside its face.
        const Platform::Vector3 centre =
            product->Renderer() ? product->Renderer()->WorldBounds().center : t.Position();
        // Half the depth would be the face itself: a box 1 m deep is aimed at 0.45 m from its
        // centre, 0.05 m behind the front.
        const Platform::Vector3 front = centre + (t.Rotation() * Platform::Vector3(0, 0, 1)) * (box.z * 0.45f);
        // Without a marker this is null and the front point is tapped instead.
        Platform::Transform* marker = dot ? product->GetFrontCenterLocation() : nullptr;
        const Platform::Vector3 screen = camera->WorldToScreenPoint(marker ? marker->Position() : front);
        if (screen.z <= 0) {
            c.error = "the product is behind the camera";
            return StepResult::Fail;
        }
        // Done follows at once, without waiting for the product to react, so a script that needs
        // the outcome waits for it in a later line.
        Platform::GestureRecognizer::Of(c.runner.GetEngine()).Injector().Tap({screen.x, screen.y});
        Platform::Log::Info("[" + c.line.command + "] " + key + " at " + std::to_string(static_cast<int>(screen.x)) + " " +
                            std::to_string(static_cast<int>(screen.y)));
        return StepResult::Done;
    };
    ScriptRunner::RegisterCommand("planner-tap-product", tapProduct);
    ScriptRunner::RegisterCommand("tap-product-dot", tapProduct);
}

}  // namespace Velto
