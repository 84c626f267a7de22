#pragma once
// The product editor's handles: one Connector per connection point of the product and one per
// sub-product anchor (a mounting location of a variation group), children of the
// EditController's object; a mechanical connection point's sub-connection points are
// SubConnectors, children of their Connector with a line from it. These are not the run-time
// connectors of products/Connector.h: they only show and edit poses.
//
// Poses are local to the parent (the controller, or the Connector for a SubConnector), metres
// and Euler degrees. Every change of pose or of the sub-connectors raises ConnectorChanged with
// the sender that made it, so that a view can skip the changes it sent itself. Main thread.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Signal.h"

namespace Platform {
class Material;
class SceneObject;
}  // namespace Platform

// The scene layers of the editor (the same numbers as Velto::Layers).
namespace ProductEditorLayers {
inline constexpr int EditTarget = 14;
inline constexpr int Connector = 15;
inline constexpr int SubConnector = 16;
inline constexpr int SubMeshes = 17;
}  // namespace ProductEditorLayers

// The shortest rotation that turns direction `from` onto direction `to`.
Platform::Quaternion FromToRotation(const Platform::Vector3& from, const Platform::Vector3& to);

enum class ConnectorType { DEFAULT = 0, MECHANICAL = 1, SUBPRODUCT = 2 };

class SubConnector;

class Connector : public Platform::Component {
public:
    // Side of a handle's cube (metres) and of its collider.
    static constexpr float kHandleSize = 0.04f;

    // Makes a handle object (layer Connector) with a visual and a collider under `parent`.
    static Connector& Create(Platform::SceneObject& parent, const std::string& name, ConnectorType type);

    const std::string& Name() const;
    std::string ID;
    ConnectorType Type = ConnectorType::DEFAULT;
    Platform::Vector3 Position() const;
    // The Euler angles last set, or read back from the rotation after a gizmo turned it.
    Platform::Vector3 Rotation() const { return rotation_; }
    Platform::Color Color() const { return color_; }
    void SetColor(Platform::Color c);
    // "(x, y, z)(rx, ry, rz)", one decimal each: the id form of a mounting location.
    std::string uniqueID() const;
    std::vector<SubConnector*> SubConnectors;

    // (sender, connector) after every change of pose or of the sub-connectors.
    Platform::Signal<const void*, Connector*> ConnectorChanged;

    void SetPosition(const void* sender, const Platform::Vector3& p);
    void SetRotation(const void* sender, const Platform::Vector3& eulerDegrees);
    // The gizmo turned or moved the object itself: take the pose from the transform.
    void PoseAlteredByGizmo(const void* sender);
    // Turns the handle's up direction onto the surface that one of six rays from it meets.
    // False (with the notification) when none meets a surface.
    bool Align();
    SubConnector* AddNewSubConnector();
    SubConnector* AddExistingSubConnector(const Platform::Vector3& localPosition);
    void RemoveSubConnector(SubConnector* sc);
    void ShowSubConnectors();
    void HideSubConnectors();
    void UpdateLines();
    void Changed(const void* sender) { ConnectorChanged.Invoke(sender, this); }

private:
    Platform::Vector3 rotation_{0.0f};
    Platform::Color color_ = Platform::Color::White();
    std::shared_ptr<Platform::Material> material_;
};

class SubConnector : public Platform::Component {
public:
    Connector* Parent = nullptr;
    // Local position in the parent connector (metres).
    Platform::Vector3 Position() const;
    void SetPosition(const void* sender, const Platform::Vector3& p);
    // (sender, sub-connector, new position) when a gizmo or a typed value moves it.
    Platform::Signal<const void*, SubConnector*, Platform::Vector3> PositionChanged;
    // The line from the parent to this point follows the current position.
    void UpdateLine();
    Platform::SceneObject* Line() const { return line_; }

private:
    friend class Connector;
    Platform::SceneObject* line_ = nullptr;
};
