#pragma once
// What a scene object implements to take input from the InputHandler. The handler finds an
// object only through IInteractable, so every object that takes input implements it, plus the
// interface of each kind it takes; each kind has its own flag, and IsInteractable gates all.
#include "input/InputEvents.h"
#include "platform/Component.h"

namespace ArvoTools::Input {

class IInteractable {
public:
    virtual ~IInteractable() = default;
    virtual bool IsInteractable() const = 0;
    virtual void SetIsInteractable(bool value) = 0;
};

class IDraggable {
public:
    virtual ~IDraggable() = default;
    virtual bool IsDraggable() const = 0;
    virtual void SetIsDraggable(bool value) = 0;
    virtual void DragStarted(DragStartedEventArgs& p_args) = 0;
    virtual void Dragged(DraggedEventArgs& p_args) = 0;
    virtual void DragCompleted(DragCompletedEventArgs& p_args) = 0;
};

class ITappable {
public:
    virtual ~ITappable() = default;
    virtual bool IsTappable() const = 0;
    virtual void SetIsTappable(bool value) = 0;
    virtual void Tapped(TappedEventArgs& p_args) = 0;
};

class ILongPressable {
public:
    virtual ~ILongPressable() = default;
    virtual bool IsLongPressable() const = 0;
    virtual void SetIsLongPressable(bool value) = 0;
    virtual void LongPressed(LongPressEventArgs& p_args) = 0;
};

class IRotatable {
public:
    virtual ~IRotatable() = default;
    virtual bool IsRotatable() const = 0;
    virtual void SetIsRotatable(bool value) = 0;
    virtual void RotateStarted(RotateStartedEventArgs& p_args) = 0;
    virtual void Rotated(RotatedEventArgs& p_args) = 0;
    virtual void RotateCompleted(RotateCompletedEventArgs& p_args) = 0;
};

class IZoomable {
public:
    virtual ~IZoomable() = default;
    virtual bool IsZoomable() const = 0;
    virtual void SetIsZoomable(bool value) = 0;
    virtual void ZoomStarted(ZoomStartedEventArgs& p_args) = 0;
    virtual void Zoomed(ZoomedEventArgs& p_args) = 0;
    virtual void ZoomCompleted(ZoomCompletedEventArgs& p_args) = 0;
};

class IInputRedirector {
public:
    virtual ~IInputRedirector() = default;
    virtual IInteractable* Target() const = 0;
    virtual void SetTarget(IInteractable* target) = 0;
};

// Passes the input that reaches its object on to another interactable (a product puts one on
// its model so that hits on the model's colliders reach the product). Always interactable.
class InputRedirector : public Platform::Component, public IInteractable, public IInputRedirector {
public:
    bool IsInteractable() const override { return true; }
    // Logs "[InputRedirector] Can't change interactability." and stays interactable.
    void SetIsInteractable(bool value) override;
    IInteractable* Target() const override;
    void SetTarget(IInteractable* target) override;

private:
    IInteractable* target_ = nullptr;
    Platform::Ref<Platform::Component> targetLife_;  // set when the target is a component
};

}  // namespace ArvoTools::Input
