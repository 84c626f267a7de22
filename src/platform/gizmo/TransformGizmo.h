#pragma once
// Transform gizmos: a selection of scene objects, and a translation or rotation gizmo on the
// first selected object that the mouse (or a finger) drags along or around one of its axes.
//
//   auto& gizmo = Platform::Gizmo::TransformGizmo::Of(engine);   // one per engine, made on demand
//   gizmo.selectableLayers = Platform::LayerBit(15);              // a click selects these
//   changed_ = gizmo.SelectionChanged.Add([&] { show(gizmo.Selection()); });
//   altered_ = gizmo.ObjectAltered.Add([&](SceneObject& o, GizmoType) { save(o); });
//
// Selection: a click (press and release within a few pixels, not on a gizmo axis, not over a
// UI element) casts a ray from the main camera; a hit on a selectable layer selects that object
// alone, a miss clears the selection. Select() and ClearSelection() do the same from code. Every
// change of the selection raises SelectionChanged once. DeleteSelection() raises
// SelectionDeleted with the selected objects, so that their owners can take them out of their
// lists, destroys those still alive and clears the selection.
//
// Gizmos: the active gizmo (translate or rotate) sits on the first selected object, with its
// axes along the axes of the object's parent (the space in which the object's local position
// and Euler angles are written). Each axis can be hidden; a hidden axis is neither drawn nor
// dragged. Pressing on a shown axis and dragging moves the object along that axis (the point of
// the axis nearest the pointer's ray follows the pointer) or turns it around the axis (the
// angle the pointer sweeps around the centre in the plane of the ring). ObjectAltered follows
// every frame in which a drag changed the object.
//
// Look: the gizmo keeps a constant size on screen, scaled by the display's pixel density so
// that it is as easy to hit with a mouse on a desktop as with a finger on a phone. It is drawn
// on its own layer (kGizmoLayer) by its own camera, which follows the main camera and clears
// only depth, so it is never hidden behind the scene; the main camera leaves that layer out.
// Its objects are named "... Gizmo".
//
// Main thread only. The facility reads the pointers of the engine's GestureRecognizer in its
// Update, after the input phase of the frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "platform/physics/Physics.h"

namespace Platform {
class Camera;
class Engine;
class Material;
class SceneObject;
}  // namespace Platform

namespace Platform::Gizmo {

// The scene layer of the gizmo's own objects.
inline constexpr int kGizmoLayer = 31;

enum class GizmoType { Translate = 0, Rotate = 1 };

// Parts of a gizmo, as a set of flags.
namespace Axes {
constexpr uint32_t X = 1;
constexpr uint32_t Y = 2;
constexpr uint32_t Z = 4;
constexpr uint32_t All = X | Y | Z;
// Rotation gizmo only: decorations that show the gizmo's extent (not dragged).
constexpr uint32_t Sphere = 8;        // a faint sphere inside the rings
constexpr uint32_t CameraLook = 16;   // a circle facing the camera
constexpr uint32_t Boundary = 32;     // the sphere's outline as seen from the camera
}  // namespace Axes

// Euler angles in degrees of a rotation, in the engine's order (z, then x, then y), each in
// [0, 360): the inverse of EulerDegrees.
Vector3 EulerDegreesOf(const Quaternion& q);

class TransformGizmo final : public Component {
public:
    TransformGizmo();
    ~TransformGizmo() override;

    // The facility of this engine, made on first use on a hidden object kept across scenes.
    static TransformGizmo& Of(Engine& engine);
    // The facility of Engine::Current(), or null when it has none yet.
    static TransformGizmo* Current();

    // --- Selection ---
    LayerMask selectableLayers = 0;  // a click selects objects on these layers
    Signal<> SelectionChanged;
    Signal<const std::vector<SceneObject*>&> SelectionDeleted;
    // The selected objects still alive, in selection order.
    std::vector<SceneObject*> Selection() const;
    SceneObject* FirstSelected() const;
    // Selects the object alone (null clears). Nothing is raised when nothing changes.
    void Select(SceneObject* object);
    void AddToSelection(SceneObject& object);
    void ClearSelection();
    void DeleteSelection();

    // --- Gizmos ---
    Signal<SceneObject&, GizmoType> ObjectAltered;
    GizmoType ActiveType() const { return active_; }
    void SetActiveType(GizmoType type) { active_ = type; }
    bool IsAvailable(GizmoType type) const { return available_[Index(type)]; }
    // An unavailable gizmo is not drawn and not dragged (even while it is the active type).
    void SetAvailable(GizmoType type, bool available);
    uint32_t VisibleAxes(GizmoType type) const { return axes_[Index(type)]; }
    void SetVisibleAxes(GizmoType type, uint32_t axes) { axes_[Index(type)] = axes; }
    // True while a drag on an axis is in progress.
    bool Dragging() const { return dragAxis_ >= 0; }

    // Size on screen: the axes' length in pixels is inches * dots per inch, at least
    // minimumPixels; the pointer hits an axis within pickInches (at least pickMinimumPixels).
    float inches = 0.8f;
    float minimumPixels = 90.0f;
    float pickInches = 0.09f;
    float pickMinimumPixels = 8.0f;
    float clickDistance = 6.0f;  // pixels a press may move and still be a click
    float HandlePixels() const;
    float PickPixels() const;

    // The axis (0 x, 1 y, 2 z) of the active gizmo under the screen point, or -1.
    int AxisAt(Vector2 screenPoint) const;
    // Where the gizmo is: the first selected object's world position and its parent's world
    // rotation (the axes); false without a selection.
    bool Frame(Vector3& center, Quaternion& axes) const;
    // The gizmo's length in world units at its centre for the main camera (0 without one).
    float WorldSize() const;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    static int Index(GizmoType t) { return t == GizmoType::Translate ? 0 : 1; }
    void SelectionWasChanged();
    void BuildVisuals();
    void UpdateVisuals();
    void BeginDrag(int axis, Vector2 screenPoint);
    void Drag(Vector2 screenPoint);
    void EndDrag();
    void ClickAt(Vector2 screenPoint);
    bool AxisParameter(const Vector3& center, const Vector3& dir, Vector2 screenPoint, float& t) const;
    bool RingAngle(const Vector3& center, const Vector3& dir, Vector2 screenPoint, Vector3& onPlane) const;

    std::vector<Ref<SceneObject>> selection_;
    GizmoType active_ = GizmoType::Translate;
    bool available_[2] = {true, true};
    uint32_t axes_[2] = {Axes::All, Axes::All | Axes::CameraLook | Axes::Boundary | Axes::Sphere};

    // Pointer state.
    bool pressed_ = false;
    bool pressOnAxis_ = false;
    Vector2 pressPoint_{0.0f};
    float pressTravel_ = 0;
    Vector2 lastPoint_{0.0f};

    // Drag state.
    int dragAxis_ = -1;
    GizmoType dragType_ = GizmoType::Translate;
    Ref<SceneObject> dragTarget_;
    Vector3 dragCenter_{0.0f};
    Vector3 dragDir_{0.0f};
    Vector3 dragStartWorld_{0.0f};
    Quaternion dragStartLocal_{1, 0, 0, 0};
    Vector3 dragAxisLocal_{0.0f};
    float dragStartT_ = 0;
    Vector3 dragStartVector_{0.0f};
    int hoverAxis_ = -1;

    // Visuals.
    Ref<SceneObject> root_, translateRoot_, rotateRoot_, lookCircle_, boundary_, sphere_;
    Ref<SceneObject> translateAxis_[3], rotateAxis_[3];
    std::shared_ptr<Material> axisMaterial_[3], highlight_, lookMaterial_, boundaryMaterial_, sphereMaterial_;
    Ref<SceneObject> cameraObject_;
    Camera* camera_ = nullptr;
};

}  // namespace Platform::Gizmo
