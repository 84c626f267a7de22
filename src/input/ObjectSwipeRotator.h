#pragma once
// The planner's turntable in the variation menu: drags turn the object set in RotateObject about
// the world's up axis; with autoRotate it turns slowly by itself while not dragged. Enabled and
// disabled by two global event classes chosen in the scene.
#include <optional>
#include <typeindex>
#include <vector>

#include "core/GlobalEventsManager.h"
#include "input/InputEvents.h"
#include "platform/Component.h"
#include "platform/SceneObject.h"

namespace Velto {

class ObjectSwipeRotator : public Platform::Component {
public:
    std::optional<std::type_index> eventEnable, eventDisable;
    bool autoRotate = false;
    float rotateSpeed = 1;  // degrees per second
    ArvoTools::Input::InputButton dragButton = ArvoTools::Input::InputButton::PRIMARY;
    float modifier = 1;
    bool IsEnabled = false;

    Platform::SceneObject* RotateObject() const { return rotateObject_.Get(); }
    // From none to an object starts listening to the global drag events; to none stops and
    // clears IsEnabled.
    void SetRotateObject(Platform::SceneObject* object);
    bool IsDragging() const { return isDragging; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Global_DragStart(ArvoTools::Input::DragStartedEventArgs& p_args);
    void Global_Dragged(ArvoTools::Input::DraggedEventArgs& p_args);
    void Global_DragComplete(ArvoTools::Input::DragCompletedEventArgs& p_args);

private:
    void Listen(bool on);
    Platform::Ref<Platform::SceneObject> rotateObject_;
    bool listening_ = false;
    bool isDragging = false;
    std::vector<ArvoTools::GlobalEvents::Subscription> dragSubscriptions_;  // while listening
    ArvoTools::GlobalEvents::Subscription enabled_, disabled_;
};

}  // namespace Velto
