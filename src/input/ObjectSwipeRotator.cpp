/*
 * Turns one chosen object about the world's up axis, by global drag events or by itself in Update.
 * SetRotateObject and Start decide when the drag handlers are subscribed, and the two optional
 * event classes switch IsEnabled. A drag is accepted only at its start; after that isDragging
 * alone lets the movement through and holds back the automatic turn.
 */
#include "input/ObjectSwipeRotator.h"

#include "platform/Engine.h"

namespace Velto {

using ArvoTools::GlobalEvents::Subscription;
using namespace ArvoTools::Input;

namespace {
void TurnAboutUp(Platform::SceneObject& o, float degrees) {
    Platform::Transform& t = o.GetTransform();
    // Multiplying from the left turns about the world's y axis even when the object is tilted;
    // from the right it would be the object's own axis.
    t.SetRotation(glm::angleAxis(glm::radians(degrees), Platform::Vector3(0, 1, 0)) * t.Rotation());
}
}  // namespace

void ObjectSwipeRotator::SetRotateObject(Platform::SceneObject* object) {
    bool had = rotateObject_.Get() != nullptr;
    rotateObject_ = object ? object->MakeRef() : Platform::Ref<Platform::SceneObject>();
    // Swapping one object for another keeps the subscriptions, IsEnabled and a running drag as
    // they are.
    if (!had && object) Listen(true);
    if (!object) {
        Listen(false);
        IsEnabled = false;
        isDragging = false;
    }
}

void ObjectSwipeRotator::Listen(bool on) {
    // Makes repeated calls harmless, as when Start follows a SetRotateObject that already listens.
    if (on == listening_) return;
    listening_ = on;
    dragSubscriptions_.clear();
    if (on) {
        dragSubscriptions_.push_back(Subscription::To(this, &ObjectSwipeRotator::Global_DragStart));
        dragSubscriptions_.push_back(Subscription::To(this, &ObjectSwipeRotator::Global_Dragged));
        dragSubscriptions_.push_back(Subscription::To(this, &ObjectSwipeRotator::Global_DragComplete));
    }
}

void ObjectSwipeRotator::Start() {
    if (rotateObject_) Listen(true);
    if (eventEnable) enabled_ = Subscription::ToType(*eventEnable, std::function<void()>([this] { IsEnabled = true; }));
    if (eventDisable)
        disabled_ = Subscription::ToType(*eventDisable, std::function<void()>([this] {
            IsEnabled = false;
            // Without this, a drag cut off by the disable event would go on turning the object.
            isDragging = false;
        }));
}

void ObjectSwipeRotator::OnDestroy() {
    Listen(false);
    // Both handlers capture this as a bare pointer, so they must not outlive the component.
    enabled_.Reset();
    disabled_.Reset();
}

void ObjectSwipeRotator::Global_DragStart(DragStartedEventArgs& p_args) {
    if (p_args.Button == dragButton && rotateObject_ && IsEnabled) isDragging = true;
}

void ObjectSwipeRotator::Global_Dragged(DraggedEventArgs& p_args) {
    if (!isDragging) return;
    // With modifier 1, a DeltaPosition.x of 10 turns the object by -10 degrees.
    if (Platform::SceneObject* o = rotateObject_.Get()) TurnAboutUp(*o, -modifier * p_args.DeltaPosition.x);
}

void ObjectSwipeRotator::Global_DragComplete(DragCompletedEventArgs&) { isDragging = false; }

void ObjectSwipeRotator::Update() {
    Platform::SceneObject* o = rotateObject_.Get();
    if (autoRotate && !isDragging && o && IsEnabled) {
        // Scaling by the frame time keeps the speed independent of the frame rate: 30 degrees per
        // second over 0.02 s is 0.6 degrees.
        TurnAboutUp(*o, rotateSpeed * static_cast<float>(Object().GetEngine().DeltaTime()));
        Object().GetEngine().KeepAwake();  // turning by itself: the loop must not rest
    }
}

}  // namespace Velto
