/*
 * Lets a script pick up, drag, drop, size and check the room's products by calling them directly
 * instead of moving a mouse. A drag is a sequence: product-pick stores the product in one shared
 * record, product-drag-to moves it along a line over several frames by casting rays at points of
 * the room, and product-drop ends the drag and clears the record. The other commands look their
 * product up by key on each call and leave that record alone. Results go to the log, while a
 * failed check or bad argument sets the context's error and fails the step.
 */
#include "app/PlacementCommands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Script.h"
#include "input/InputEvents.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "products/PlacementSizes.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/SubAreaBuilder.h"

namespace Velto {

namespace {

using Platform::Vector3;

// The product a script holds between product-pick and product-drop, and the running drag.
struct Held {
    // The product may go away between two commands, so dragging and dropping test this reference
    // for null and for a pending destruction before they use it.
    Platform::Ref<Product> product;
    // The ends of the running drag, in world space. They are set on the first call of
    // product-drag-to and must outlive it, because the handler is entered anew for each frame.
    Vector3 from{0.0f}, to{0.0f};
    int frames = 20;
};
// One record for the whole process, created on first use. Only one product can be held at a time,
// and the state lasts from one command to the next.
Held& held() {
    static Held h;
    return h;
}

// The whole text must be a finite number: "1.5m" fails because characters are left over, and so do
// "nan" and "inf", which would upset the range and distance checks later. out may already be
// written when this returns false.
bool Number(const std::string& text, float& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out);
}

// Reads up to count arguments from index first and stops quietly where the list ends, so out can
// be shorter than count. Callers settle the number of arguments with Args beforehand and then use
// out.size() to see whether an optional last number was given.
bool Numbers(CommandContext& c, size_t first, size_t count, std::vector<float>& out) {
    out.clear();
    for (size_t i = first; i < first + count && i < c.line.args.size(); ++i) {
        float v = 0.0f;
        if (!Number(c.line.args[i], v)) {
            c.error = "'" + c.line.args[i] + "' is not a number";
            return false;
        }
        out.push_back(v);
    }
    return true;
}

bool YesNo(CommandContext& c, const std::string& text, bool& out) {
    if (text == "yes") out = true;
    else if (text == "no") out = false;
    else {
        c.error = "expects yes or no, not '" + text + "'";
        return false;
    }
    return true;
}

// A main product of the room by object name, record name or record id: the first in the
// controller's order, or with "#N" after the key the N-th of those that match.
Product* Find(CommandContext& c, const std::string& text) {
    std::string key = text;
    int wanted = 1;
    // Only a whole number of at least 1 after the last '#' is taken as an index: "Chair#2" becomes
    // key "Chair" and wanted 2. "Chair#", "Chair#0" and "Chair#b" stay whole as the key, so names
    // that contain a '#' can still be found.
    if (const size_t hash = text.rfind('#'); hash != std::string::npos && hash + 1 < text.size()) {
        int n = 0;
        auto [ptr, ec] = std::from_chars(text.data() + hash + 1, text.data() + text.size(), n);
        if (ec == std::errc() && ptr == text.data() + text.size() && n >= 1) {
            key = text.substr(0, hash);
            wanted = n;
        }
    }
    ProductController* controller = ProductController::Instance();
    int seen = 0;
    if (controller)
        for (Product* p : controller->Products()) {
            // Products on their way out are skipped before counting, so they do not shift the "#N"
            // numbering.
            if (!p || p->IsBeingDestroyed()) continue;
            const auto* data = p->Data();
            // A product counts once even if its object name, record name and ID all match. Without
            // a record it can still be found by its object name.
            if (p->Object().Name() == key || (data && (data->Name == key || data->ID == key)))
                if (++seen == wanted) return p;
        }
    // Reached without a controller, without a match, and when fewer than N products match. Callers
    // only need to return Fail, as the error is already set.
    c.error = "no product '" + text + "' in the room";
    return nullptr;
}

std::string Text(const Vector3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
    return buf;
}

// Where the finger holds a product: the back of its box at its foot (PreviewPosition puts the
// back at the pointer).
Vector3 HoldPoint(const Product& p) {
    // PlaceOffset is in the product's own axes, so it is turned into the world before it is taken
    // off. With no rotation, a position of (2, 0, 1) and an offset of (0, 0, 0.3) give (2, 0,
    // 0.7).
    const Platform::Transform& t = p.GetTransform();
    return t.Position() - t.Rotation() * p.PlaceOffset();
}

// The middle of the current room's floor, at the given height.
std::optional<Vector3> RoomMiddle(float height) {
    // Takes x and z from the centre of the floor's world bounding box. There is no result without
    // a builder, a floor or a collider on it, and the caller then keeps the camera's view.
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    Platform::SceneObject* floor = builder ? builder->floor() : nullptr;
    Platform::Collider* collider = floor ? floor->GetComponent<Platform::Collider>() : nullptr;
    if (!collider) return std::nullopt;
    const Vector3 c = collider->WorldBounds().center;
    return Vector3(c.x, height, c.z);
}

// Both limits are inclusive. Done only means that the count fits; handlers compare the result with
// Fail and carry on, and do not pass Done to the runner as their own result.
StepResult Args(CommandContext& c, size_t min, size_t max) {
    if (c.line.args.size() < min || c.line.args.size() > max) {
        c.error = min == max ? "expects " + std::to_string(min) + " arguments"
                             : "expects " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
        return StepResult::Fail;
    }
    return StepResult::Done;
}

// "NAME X Y Z [TOLERANCE]": one of the product's vectors (its position, its scale) lies within the
// tolerance of the one given.
StepResult ExpectVector(CommandContext& c, float defaultTolerance, Vector3 (*of)(const Product&), const char* is,
                        const char* isNot) {
    // The vector to check comes through a plain function pointer, so the lambdas passed in cannot
    // capture anything. The two text pieces only word the error.
    if (Args(c, 4, 5) == StepResult::Fail) return StepResult::Fail;
    Product* p = Find(c, c.line.args[0]);
    if (!p) return StepResult::Fail;
    std::vector<float> n;
    if (!Numbers(c, 1, c.line.args.size() - 1, n)) return StepResult::Fail;
    // Three numbers are the wanted vector and a fourth is the tolerance: "Chair 1 0 2 0.1" gives n
    // = {1, 0, 2, 0.1} and a tolerance of 0.1.
    const float tolerance = n.size() == 4 ? n[3] : defaultTolerance;
    const Vector3 actual = of(*p), wanted(n[0], n[1], n[2]);
    // The distance is measured in a straight line, not per axis. With a tolerance of 0.02, being
    // 0.015 off on two axes is about 0.021 in all and fails.
    if (glm::length(actual - wanted) <= tolerance) return StepResult::Done;
    c.error = p->Object().Name() + is + Text(actual) + isNot + Text(wanted);
    return StepResult::Fail;
}

}  // namespace

void RegisterPlacementCommands() {
    ScriptRunner::RegisterCommand("wait-products", [](CommandContext& c) {
        if (Args(c, 0, 1) == StepResult::Fail) return StepResult::Fail;
        float timeout = 20.0f;
        if (c.line.args.size() == 1 && (!Number(c.line.args[0], timeout) || timeout < 0)) {
            c.error = "TIMEOUT must be a number of seconds";
            return StepResult::Fail;
        }
        ProductController* controller = ProductController::Instance();
        // The products must have finished spawning and the design must hold at least one, so a
        // room that stays empty runs into the timeout. The loop below also holds the script back
        // while a product is still appearing.
        bool ready = controller && !controller->IsSpawningProducts() && !controller->DesignProducts().empty();
        if (ready)
            for (Product* p : controller->Products())
                if (p && p->IsAppearing()) ready = false;
        if (ready) {
            Platform::Log::Info("[wait-products] " + std::to_string(controller->Products().size()) + " products");
            return StepResult::Done;
        }
        if (c.runner.GetEngine().Time() - c.startedAt > timeout) {
            // The default is written out again in this message, so it has to change together with
            // the initial value of timeout.
            c.error = "the room's products were not in place after " +
                      (c.line.args.empty() ? std::string("20") : c.line.args[0]) + " s";
            return StepResult::Fail;
        }
        return StepResult::Wait;
    });
    ScriptRunner::RegisterCommand("product-pick", [](CommandContext& c) {
        if (Args(c, 1, 1) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        if (!p) return StepResult::Fail;
        // Another product still in the middle of a drag is put down before the record is
        // overwritten; otherwise it would stay in drag mode with nothing left to drop it. Picking
        // the same product again skips this.
        if (Product* before = held().product.Get(); before && before != p && before->IsBeingPlaced()) before->Place(true);
        held() = Held{p->MakeRef<Product>()};
        // As a planner's long press: drag mode, then selected (the outline shows).
        if (!p->IsBeingPlaced()) p->EnterDragMode();
        if (ProductController* controller = ProductController::Instance()) controller->AddSelectedProduct(p);
        ArvoTools::Input::DragStartedEventArgs start(Platform::Vector2(0.0f), ArvoTools::Input::InputButton::PRIMARY, {});
        p->DragStarted(start);
        Platform::Log::Info("[product-pick] " + p->Object().Name() + " at " + Text(p->GetTransform().Position()));
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("product-drag-to", [](CommandContext& c) {
        if (Args(c, 3, 4) == StepResult::Fail) return StepResult::Fail;
        Held& h = held();
        Product* p = h.product.Get();
        if (!p || p->IsBeingDestroyed()) {
            c.error = "no product held (product-pick first), or it is gone";
            return StepResult::Fail;
        }
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) {
            c.error = "no main camera to point from";
            return StepResult::Fail;
        }
        // The line is fixed on the first call only. HoldPoint follows the product as it moves, so
        // reading it on each frame would shift the start and bend the motion.
        if (c.framesRun == 0) {
            std::vector<float> n;
            if (!Numbers(c, 0, c.line.args.size(), n)) return StepResult::Fail;
            h.from = HoldPoint(*p);
            h.to = Vector3(n[0], n[1], n[2]);
            h.frames = 20;
            if (n.size() == 4) {
                // The range keeps the division below away from zero and the cast within an int,
                // and a fraction such as 2.5 is refused rather than cut.
                if (n[3] < 1 || n[3] > 10000 || n[3] != std::floor(n[3])) {
                    c.error = "FRAMES must be a whole number from 1 to 10000";
                    return StepResult::Fail;
                }
                h.frames = static_cast<int>(n[3]);
            }
        }
        // Counting from framesRun + 1 makes the first call move already and the last one land
        // exactly on the target: with 20 frames, t runs from 0.05 on call 0 to 1 on call 19.
        const float t = std::min(1.0f, static_cast<float>(c.framesRun + 1) / static_cast<float>(h.frames));
        const Vector3 point = h.from + (h.to - h.from) * t;
        // The finger's ray comes from the camera; a point the camera cannot see from where it
        // stands (behind a wall seen from outside, a ray never meets a surface from behind) is
        // pointed at from the middle of the room, as from a camera turned to look at it.
        Vector3 eye = camera->Object().GetTransform().Position();
        Platform::RaycastHit hit;
        Platform::Physics::Raycast(eye, point - eye, hit);
        // The camera's ray may miss, or stop at something else on the way. More than 0.05 from the
        // wanted point counts as not seen, and a second ray is tried from the middle of the room
        // at the point's own height, so it runs level. If that one meets nothing either, the first
        // result is kept, even an empty one.
        if (!hit || glm::length(hit.point - point) > 0.05f) {
            if (auto middle = RoomMiddle(point.y)) {
                Platform::RaycastHit inside;
                if (Platform::Physics::Raycast(*middle, point - *middle, inside)) {
                    eye = *middle;
                    hit = inside;
                }
            }
        }
        ArvoTools::Input::DraggedEventArgs args(Platform::Vector2(1.0f, 0.0f), ArvoTools::Input::InputButton::PRIMARY,
                                               hit);
        p->Dragged(args);
        // Matches the count used for t: with 20 frames, calls 0 to 18 wait and call 19, where t is
        // 1, goes on to log the result.
        if (c.framesRun + 1 < h.frames) return StepResult::Wait;
        Platform::Log::Info("[product-drag-to] " + p->Object().Name() + " at " + Text(p->GetTransform().Position()) +
                            (p->CanPlaceProduct(true) ? " valid" : " invalid") + ", the pointer over " +
                            (hit.transform ? hit.transform->Object().Name() + " at " + Text(hit.point) : "nothing") +
                            " seen from " + Text(eye));
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("product-drop", [](CommandContext& c) {
        if (Args(c, 0, 0) == StepResult::Fail) return StepResult::Fail;
        Product* p = held().product.Get();
        if (!p || p->IsBeingDestroyed()) {
            c.error = "no product held";
            return StepResult::Fail;
        }
        ArvoTools::Input::DragCompletedEventArgs done(Platform::Vector2(0.0f), ArvoTools::Input::InputButton::PRIMARY, {});
        p->DragCompleted(done);
        Platform::Log::Info("[product-drop] " + p->Object().Name() + " at " + Text(p->GetTransform().Position()));
        // Cleared only after the product has been told and logged. Another drag or drop now fails
        // until the next product-pick.
        held() = Held{};
        return StepResult::Done;
    });

    // Where on screen (pixels from the bottom-left, as gesture-drag takes them) a product's
    // middle or a point of the room is seen by the main camera, for a script that drags there.
    ScriptRunner::RegisterCommand("locate-product", [](CommandContext& c) {
        if (Args(c, 1, 1) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        if (!p) return StepResult::Fail;
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) {
            c.error = "no main camera";
            return StepResult::Fail;
        }
        // The middle of the drawn bounds is a better target than the object's position, which may
        // lie at its edge or foot; a product without a renderer falls back to that position.
        const Vector3 centre = p->Renderer() ? p->Renderer()->WorldBounds().center : p->GetTransform().Position();
        const Vector3 s = camera->WorldToScreenPoint(centre);
        char line[200];
        // A point behind the camera still gets coordinates, so the note after them matters: a
        // script should not drag there. The text from Text() is a temporary that lives just until
        // this call ends, and a line too long for the buffer is cut.
        std::snprintf(line, sizeof line, "[locate-product] %s %ld %ld%s, at %s", c.line.args[0].c_str(), std::lround(s.x),
                      std::lround(s.y), s.z > 0 ? "" : " (behind the camera)", Text(centre).c_str());
        Platform::Log::Info(line);
        return StepResult::Done;
    });
    ScriptRunner::RegisterCommand("locate-point", [](CommandContext& c) {
        if (Args(c, 3, 3) == StepResult::Fail) return StepResult::Fail;
        std::vector<float> n;
        if (!Numbers(c, 0, 3, n)) return StepResult::Fail;
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) {
            c.error = "no main camera";
            return StepResult::Fail;
        }
        const Vector3 point(n[0], n[1], n[2]);
        const Vector3 s = camera->WorldToScreenPoint(point);
        // What a finger there would touch first.
        const Vector3 eye = camera->Object().GetTransform().Position();
        Platform::RaycastHit hit;
        // The ray goes from the camera towards the point, so an object standing in between is what
        // gets reported. Comparing the logged hit with the point shows whether a drag there would
        // reach it; a miss is logged too and does not fail the step.
        Platform::Physics::Raycast(eye, point - eye, hit);
        char line[240];
        std::snprintf(line, sizeof line, "[locate-point] %s %ld %ld%s, the ray meets %s at %s", Text(point).c_str(),
                      std::lround(s.x), std::lround(s.y), s.z > 0 ? "" : " (behind the camera)",
                      hit.transform ? hit.transform->Object().Name().c_str() : "nothing",
                      hit ? Text(hit.point).c_str() : "-");
        Platform::Log::Info(line);
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("product-size-x", [](CommandContext& c) {
        if (Args(c, 2, 2) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        if (!p) return StepResult::Fail;
        // The width is handed over as typed, without a number check here. A refusal is only logged
        // and the step still succeeds, so a script that relies on the new size follows up with
        // expect-product-scale.
        const bool applied = PlacementSizes::ApplyTypedWidth(*p, c.line.args[1]);
        Platform::Log::Info("[product-size-x] " + p->Object().Name() + " \"" + c.line.args[1] + "\" " +
                            (applied ? "applied" : "refused") + ", scale " + Text(p->GetTransform().LocalScale()));
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("product-show", [](CommandContext& c) {
        if (Args(c, 1, 1) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        if (!p) return StepResult::Fail;
        Platform::Log::Info("[product-show] " + p->Object().Name() + " at " + Text(p->GetTransform().Position()) +
                            " forward " + Text(p->GetTransform().Forward()) + " scale " +
                            Text(p->GetTransform().LocalScale()) + (p->CanPlaceProduct(true) ? " valid" : " invalid") +
                            (p->IsBeingPlaced() ? " dragging" : " down"));
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("expect-product", [](CommandContext& c) {
        return ExpectVector(c, 0.02f, [](const Product& p) { return p.GetTransform().Position(); }, " stands at ",
                            ", not at ");
    });

    ScriptRunner::RegisterCommand("expect-product-scale", [](CommandContext& c) {
        // The default is tighter than for positions: a scale of 1.002 on one axis where 1 is
        // wanted is already a failure.
        return ExpectVector(c, 0.001f, [](const Product& p) { return p.GetTransform().LocalScale(); },
                            " has the scale ", ", not ");
    });

    ScriptRunner::RegisterCommand("expect-product-valid", [](CommandContext& c) {
        if (Args(c, 2, 2) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        bool want = false;
        // Find and YesNo each set their own error, so a missing product and a wrong word can share
        // this return.
        if (!p || !YesNo(c, c.line.args[1], want)) return StepResult::Fail;
        if (p->CanPlaceProduct(true) != want) {
            // Here the answer is the opposite of want, so the message states what was found:
            // wanting yes reports that the product may not stand there.
            c.error = p->Object().Name() + (want ? " may not stand at " : " may stand at ") + Text(p->GetTransform().Position());
            return StepResult::Fail;
        }
        return StepResult::Done;
    });

    ScriptRunner::RegisterCommand("expect-product-placed", [](CommandContext& c) {
        if (Args(c, 2, 2) == StepResult::Fail) return StepResult::Fail;
        Product* p = Find(c, c.line.args[0]);
        bool want = false;
        if (!p || !YesNo(c, c.line.args[1], want)) return StepResult::Fail;
        // Being placed once is not enough: a product that is in a drag counts as not put down,
        // whatever IsPlaced says.
        const bool placed = p->IsPlaced() && !p->IsBeingPlaced();
        if (placed != want) {
            c.error = p->Object().Name() + (want ? " is not put down" : " is put down");
            return StepResult::Fail;
        }
        return StepResult::Done;
    });
}

}  // namespace Velto
