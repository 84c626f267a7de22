/*
 * Lets a pointer select, move and turn scene objects through handles of steady screen size. Update
 * turns a press into a drag when AxisAt finds a handle under it, and a short press elsewhere into
 * a selection by raycast. Drag maps the pointer ray to a distance along the axis or a direction in
 * the ring's plane and compares it with values frozen by BeginDrag. LateUpdate then places the
 * meshes, which a second camera draws over the main one. Scene objects are held through Ref, as
 * they may be destroyed at other times.
 */
#include "platform/gizmo/TransformGizmo.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/EventSystem.h"

namespace Platform::Gizmo {

namespace {

// Shared by Of and Current, which check that the gizmo is alive and belongs to the right engine
// before using it.
Ref<TransformGizmo> g_cache;

constexpr float kPi = 3.14159265358979f;
// Used both for the drawn rings and for the polyline AxisAt picks against, so the two have the
// same shape.
constexpr int kRingSegments = 64;

// Index i here is also bit i of an axes_ mask and the index into the colour, material and handle
// arrays.
const Vector3 kAxis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const Color kAxisColor[3] = {{1.0f, 0.22f, 0.18f, 1}, {0.30f, 0.90f, 0.30f, 1}, {0.25f, 0.50f, 1.0f, 1}};

// A closed tube of square section around a circle of the given radius in the xy plane
// (normal +z), `half` the half width of the section.
std::shared_ptr<Mesh> RingMesh(float radius, float half) {
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    for (int k = 0; k < kRingSegments; ++k) {
        float a = 2 * kPi * k / kRingSegments;
        Vector3 radial(std::cos(a), std::sin(a), 0);
        Vector3 c = radial * radius;
        Vector3 up(0, 0, 1);
        // The four corners go round the section (outer top, inner top, inner bottom, outer
        // bottom), so corners s and s + 1 share an edge.
        v.push_back(c + radial * half + up * half);
        v.push_back(c - radial * half + up * half);
        v.push_back(c - radial * half - up * half);
        v.push_back(c + radial * half - up * half);
    }
    for (int k = 0; k < kRingSegments; ++k) {
        // The modulo closes the tube: for k = 63, a is 252 and b is 0.
        uint32_t a = k * 4, b = ((k + 1) % kRingSegments) * 4;
        for (uint32_t s = 0; s < 4; ++s) {
            uint32_t s1 = (s + 1) % 4;
            // The material draws both sides (no culling), so one winding serves.
            idx.insert(idx.end(), {a + s, b + s, b + s1, a + s, b + s1, a + s1});
        }
    }
    auto m = std::make_shared<Mesh>();
    m->SetName("Gizmo ring");
    m->SetVertices(std::move(v));
    m->SetTriangles(std::move(idx), 0);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// Builds a grid of 13 rows of 21 vertices from pole to pole. The first and last vertex of a row
// coincide, so the index loop can use s + 1 without wrapping.
std::shared_ptr<Mesh> SphereMesh(float radius) {
    constexpr int kRings = 12, kSectors = 20;
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= kRings; ++r) {
        float phi = kPi * r / kRings;
        for (int s = 0; s <= kSectors; ++s) {
            float th = 2 * kPi * s / kSectors;
            v.push_back(radius * Vector3(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)));
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSectors; ++s) {
            // b lies one row below a: for r = 1, s = 0, a is 21 and b is 42. The largest index
            // used is 272, the last of the 273 vertices.
            uint32_t a = r * (kSectors + 1) + s, b = a + kSectors + 1;
            idx.insert(idx.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    auto m = std::make_shared<Mesh>();
    m->SetName("Gizmo sphere");
    m->SetVertices(std::move(v));
    m->SetTriangles(std::move(idx), 0);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Material> Flat(Color c) {
    auto m = Material::Create();
    m->name = "Gizmo";
    m->setColor(c);
    m->SetFloat("_Glossiness", 0);
    m->SetFloat("_Metallic", 0);
    return m;
}

// Makes one visible part on kGizmoLayer, the layer UpdateVisuals hides from the main camera and
// the gizmo camera draws. Mesh and material are shared pointers, so several parts can use the same
// one.
SceneObject& Piece(Engine& e, const std::string& name, Transform* parent, std::shared_ptr<Mesh> mesh,
                   std::shared_ptr<Material> mat) {
    SceneObject& o = e.CreateObject(name, parent);
    o.SetLayer(kGizmoLayer);
    o.AddComponent<MeshFilter>().mesh = std::move(mesh);
    auto& r = o.AddComponent<MeshRenderer>();
    r.castShadows = false;
    r.receiveShadows = false;
    r.useReflectionProbes = false;
    r.SetMaterial(std::move(mat));
    return o;
}

float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
    Vector2 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // Projects p onto the line and clamps to the ends. For a = (0, 0), b = (10, 0), the point (3,
    // 4) gives t = 0.3 and distance 4, while (13, 4) gives t = 1 and distance 5. A segment of
    // almost no length counts as the point a.
    float t = len2 > 1e-6f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The primary pointer: a touch, or the mouse while its first button is held.
const Pointer* Primary(const GestureRecognizer& rec) {
    // The first match in the recognizer's order wins. A mouse that merely hovers gives null, which
    // Update takes as no press.
    for (const Pointer& p : rec.ActivePointers())
        if (p.kind == PointerKind::Touch || (p.buttons & PointerButtons::FirstPressed)) return &p;
    return nullptr;
}

}  // namespace

// Returns degrees from 0 up to but not including 360. As x comes from asin, it lies in 0 to 90 or
// 270 to 360: a tilt of -30 is returned as 330.
Vector3 EulerDegreesOf(const Quaternion& q) {
    // Rotation matrix of qy * qx * qz; m[col][row] in glm.
    Matrix4 m = glm::mat4_cast(glm::normalize(q));
    float sx = -m[2][1];  // row 1, col 2: -sin(x)
    // Rounding can push the value just past 1, where asin gives NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Up to about 89.7 degrees of tilt. Beyond it the two terms of each atan2 below both shrink
    // towards 0 with cos(x) and no longer fix an angle.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: z folded into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    auto wrap = [](float rad) {
        float d = glm::degrees(rad);
        d = std::fmod(d, 360.0f);
        // fmod keeps the sign, so -30 is still negative here and becomes 330.
        if (d < 0) d += 360.0f;
        // Rounding noise such as -0.0001 would otherwise come out as 359.9999 instead of 0.
        if (d >= 359.9995f) d = 0;
        return d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

TransformGizmo::TransformGizmo() = default;
TransformGizmo::~TransformGizmo() = default;

// Returns the engine's gizmo, trying the cache, then a scan of its objects, and creating one only
// when both fail. The new object persists across scenes, so a scene change does not drop the
// selection tool.
TransformGizmo& TransformGizmo::Of(Engine& engine) {
    if (TransformGizmo* g = g_cache.Get(); g && !g->IsDestroyed() && &g->Object().GetEngine() == &engine) return *g;
    g_cache.Reset();
    for (SceneObject* o : engine.Objects()) {
        if (o->IsDestroyed()) continue;
        if (auto* g = o->GetComponent<TransformGizmo>()) {
            g_cache = g->MakeRef<TransformGizmo>();
            return *g;
        }
    }
    SceneObject& o = engine.CreateObject("Transform Gizmo");
    o.SetPersistsAcrossScenes(true);
    TransformGizmo& g = o.AddComponent<TransformGizmo>();
    g_cache = g.MakeRef<TransformGizmo>();
    return g;
}

// Looks up without creating, so the result is null when the current engine has no gizmo. A scan
// hit is not written to the cache.
TransformGizmo* TransformGizmo::Current() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    if (TransformGizmo* g = g_cache.Get(); g && !g->IsDestroyed() && &g->Object().GetEngine() == e) return g;
    for (SceneObject* o : e->Objects())
        if (!o->IsDestroyed())
            if (auto* g = o->GetComponent<TransformGizmo>()) return g;
    return nullptr;
}

// --- Selection ---

std::vector<SceneObject*> TransformGizmo::Selection() const {
    std::vector<SceneObject*> out;
    // Dead entries are skipped but stay in selection_; the order of selection is kept.
    for (const auto& r : selection_)
        if (SceneObject* o = r.Get(); o && !o->IsDestroyed()) out.push_back(o);
    return out;
}

// The object the handles sit on and a drag moves. When the first entry has been destroyed, the
// next live one takes its place.
SceneObject* TransformGizmo::FirstSelected() const {
    for (const auto& r : selection_)
        if (SceneObject* o = r.Get(); o && !o->IsDestroyed()) return o;
    return nullptr;
}

// A null or destroyed object clears the selection.
void TransformGizmo::Select(SceneObject* object) {
    if (!object || object->IsDestroyed()) {
        ClearSelection();
        return;
    }
    auto current = Selection();
    // Selecting the sole selected object again raises no event.
    if (current.size() == 1 && current[0] == object) return;
    selection_.clear();
    selection_.push_back(object->MakeRef());
    SelectionWasChanged();
}

void TransformGizmo::AddToSelection(SceneObject& object) {
    if (object.IsDestroyed()) return;
    // An object already selected is not added twice and raises no event.
    for (SceneObject* o : Selection())
        if (o == &object) return;
    selection_.push_back(object.MakeRef());
    SelectionWasChanged();
}

void TransformGizmo::ClearSelection() {
    // Counted before the clear and over live objects only, so dropping nothing but dead entries
    // raises no event.
    bool had = !Selection().empty();
    selection_.clear();
    if (had) SelectionWasChanged();
}

void TransformGizmo::DeleteSelection() {
    std::vector<SceneObject*> doomed = Selection();
    if (doomed.empty()) return;
    // Ends the drag while its target still exists.
    EndDrag();
    std::vector<Ref<SceneObject>> refs;
    // The event handlers below may destroy objects themselves, so the loop after them goes through
    // refs and not the raw pointers.
    for (SceneObject* o : doomed) refs.push_back(o->MakeRef());
    // Raised before the destruction, so handlers can still read the objects.
    SelectionDeleted.Invoke(doomed);
    for (auto& r : refs)
        if (SceneObject* o = r.Get(); o && !o->IsDestroyed()) o->GetEngine().Destroy(*o);
    selection_.clear();
    SelectionWasChanged();
}

void TransformGizmo::SelectionWasChanged() {
    // Adding further objects leaves a running drag alone; it ends only when its target is no
    // longer the first selected object.
    if (dragAxis_ >= 0 && !dragTarget_.Is(FirstSelected())) EndDrag();
    SelectionChanged.Invoke();
}

void TransformGizmo::SetAvailable(GizmoType type, bool available) {
    available_[Index(type)] = available;
    // Turning off one type does not disturb a drag of the other.
    if (!available && dragAxis_ >= 0 && dragType_ == type) EndDrag();
}

// --- Geometry ---

float TransformGizmo::HandlePixels() const { return std::max(minimumPixels, inches * Screen::Dpi()); }
// The inch value keeps the pick range at a steady physical size on dense screens: 0.1 inch at 300
// dpi would be 30 pixels. The pixel minimum takes over where that comes out too small.
float TransformGizmo::PickPixels() const { return std::max(pickMinimumPixels, pickInches * Screen::Dpi()); }

// Gives the handles' centre and orientation. The axes are the parent's, or the world's without a
// parent, so they do not turn with the object itself. On false the outputs are left untouched and
// must not be read.
bool TransformGizmo::Frame(Vector3& center, Quaternion& axes) const {
    SceneObject* target = FirstSelected();
    if (!target) return false;
    Transform& t = target->GetTransform();
    center = t.Position();
    axes = t.Parent() ? t.Parent()->Rotation() : IdentityRotation();
    return true;
}

// World length that covers HandlePixels at the target's depth; 0 when there is no selection or no
// usable camera, which AxisAt takes as no hit.
float TransformGizmo::WorldSize() const {
    Vector3 c;
    Quaternion q;
    if (!Frame(c, q)) return 0;
    Camera* cam = Camera::Main();
    if (!cam || cam == camera_) return 0;
    float depth = cam->WorldToScreenPoint(c).z;
    // A target at or behind the near plane would otherwise give a zero or negative size.
    if (depth <= cam->nearClipPlane) depth = cam->nearClipPlane;
    float viewHeight = std::max(1.0f, cam->PixelRect().height);
    // The view is 2 * depth * tan(fov / 2) high at that depth. With depth 10, 60 degrees and 1000
    // pixels this is about 0.0115 per pixel, so 100 pixels span about 1.15 units.
    float worldPerPixel = 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / viewHeight;
    return HandlePixels() * worldPerPixel;
}

// Returns the index of the nearest enabled handle within PickPixels of p, or -1. Distances are
// measured on the screen, so the reach is the same at each depth.
int TransformGizmo::AxisAt(Vector2 p) const {
    GizmoType type = active_;
    if (!available_[Index(type)]) return -1;
    Vector3 c;
    Quaternion q;
    if (!Frame(c, q)) return -1;
    Camera* cam = Camera::Main();
    if (!cam || cam == camera_) return -1;
    float size = WorldSize();
    if (size <= 0) return -1;
    const float pick = PickPixels();
    int best = -1;
    // Starting at the limit rejects handles farther away than that.
    float bestDistance = pick;
    const uint32_t mask = axes_[Index(type)];
    for (int i = 0; i < 3; ++i) {
        if (!(mask & (1u << i))) continue;
        Vector3 d = q * kAxis[i];
        float distance = 1e30f;
        if (type == GizmoType::Translate) {
            Vector3 a = cam->WorldToScreenPoint(c), b = cam->WorldToScreenPoint(c + d * size);
            // Points behind the camera have no meaningful screen position.
            if (a.z <= 0 || b.z <= 0) continue;
            distance = DistanceToSegment(p, Vector2(a), Vector2(b));
        } else {
            // The next two axes in cyclic order span the ring's plane: for axis 1 these are axes 2
            // and 0.
            Vector3 u = q * kAxis[(i + 1) % 3], w = q * kAxis[(i + 2) % 3];
            Vector3 prev{0.0f};
            bool havePrev = false;
            // Runs to kRingSegments inclusive, repeating the first point to close the ring.
            for (int k = 0; k <= kRingSegments; ++k) {
                float a = 2 * kPi * k / kRingSegments;
                Vector3 s = cam->WorldToScreenPoint(c + size * (std::cos(a) * u + std::sin(a) * w));
                if (s.z <= 0) {
                    // Breaks the polyline, so no segment joins two points across the part behind
                    // the camera.
                    havePrev = false;
                    continue;
                }
                if (havePrev) distance = std::min(distance, DistanceToSegment(p, Vector2(prev), Vector2(s)));
                prev = s;
                havePrev = true;
            }
        }
        // On a tie the later axis wins.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Finds t such that c + t * d is the point of the axis line nearest the pointer ray; d must be a
// unit vector. For c at the origin, d = (1, 0, 0) and a ray from (2, 0, -5) along +z, b is 0, dd
// is -2, and t is 2.
bool TransformGizmo::AxisParameter(const Vector3& c, const Vector3& d, Vector2 p, float& t) const {
    Camera* cam = Camera::Main();
    if (!cam || cam == camera_) return false;
    Ray ray = cam->ScreenPointToRay(p);
    Vector3 v = glm::normalize(ray.direction);
    Vector3 w0 = c - ray.origin;
    float b = glm::dot(d, v), dd = glm::dot(d, w0), e = glm::dot(v, w0);
    float denom = 1.0f - b * b;  // d and v are unit
    // denom is the squared sine of the angle between ray and axis, so this refuses angles under
    // about 0.18 degrees.
    if (denom < 1e-5f) return false;  // looking along the axis: no sensible point
    t = (b * e - dd) / denom;
    return std::isfinite(t);
}

// Despite its name it yields a vector, from the centre to the pointer's point in the ring's plane;
// Drag makes an angle out of two of them.
bool TransformGizmo::RingAngle(const Vector3& c, const Vector3& d, Vector2 p, Vector3& onPlane) const {
    Camera* cam = Camera::Main();
    if (!cam || cam == camera_) return false;
    Ray ray = cam->ScreenPointToRay(p);
    Vector3 v = glm::normalize(ray.direction);
    float denom = glm::dot(v, d);
    Vector3 hit;
    // About 2.9 degrees between ray and plane. Below that, a tiny pointer movement would throw the
    // intersection far away.
    if (std::abs(denom) > 0.05f) {
        float s = glm::dot(c - ray.origin, d) / denom;
        // The plane is met behind the ray's origin.
        if (s < 0) return false;
        hit = ray.origin + v * s;
    } else {
        // The ring seen edge-on: use the point of the ray nearest the centre, flattened.
        float s = glm::dot(c - ray.origin, v);
        hit = ray.origin + v * s;
    }
    onPlane = hit - c;
    // Removes what is left along d. In the edge-on case this is the flattening; after a true
    // intersection it takes out rounding.
    onPlane -= d * glm::dot(onPlane, d);
    // A vector at the centre has no direction, and Drag normalises it.
    return glm::length(onPlane) > 1e-6f && Finite(onPlane);
}

// --- Dragging ---

void TransformGizmo::BeginDrag(int axis, Vector2 p) {
    SceneObject* target = FirstSelected();
    if (!target) return;
    Vector3 c;
    Quaternion q;
    Frame(c, q);
    // AxisParameter and RingAngle both rely on a unit direction.
    Vector3 d = glm::normalize(q * kAxis[axis]);
    if (active_ == GizmoType::Translate) {
        // On failure dragAxis_ is still -1, so no drag starts.
        if (!AxisParameter(c, d, p, dragStartT_)) return;
    } else {
        if (!RingAngle(c, d, p, dragStartVector_)) return;
    }
    dragAxis_ = axis;
    dragType_ = active_;
    dragTarget_ = target->MakeRef();
    // Centre, direction and start pose stay frozen for the whole drag. Each step is computed from
    // them, so errors do not add up and the moving target does not shift the line it is measured
    // on.
    dragCenter_ = c;
    dragDir_ = d;
    // Local rotation is expressed in the parent's space, where the handle's axis is the plain unit
    // axis.
    dragAxisLocal_ = kAxis[axis];
    dragStartWorld_ = target->GetTransform().Position();
    dragStartLocal_ = target->GetTransform().LocalRotation();
}

void TransformGizmo::Drag(Vector2 p) {
    SceneObject* target = dragTarget_.Get();
    // Also covers a target destroyed, or a type switched off, while the pointer is down.
    if (!target || target->IsDestroyed() || !available_[Index(dragType_)]) {
        EndDrag();
        return;
    }
    Transform& t = target->GetTransform();
    if (dragType_ == GizmoType::Translate) {
        float now = 0;
        if (!AxisParameter(dragCenter_, dragDir_, p, now)) return;
        // Pressed at t = 0.8 and now at 1.3, the target sits 0.5 along the axis from its start,
        // wherever on the handle the press was.
        Vector3 next = dragStartWorld_ + dragDir_ * (now - dragStartT_);
        // A resting pointer must not raise ObjectAltered again each frame.
        if (!Finite(next) || glm::length(next - t.Position()) < 1e-7f) return;
        t.SetPosition(next);
    } else {
        Vector3 u1;
        if (!RingAngle(dragCenter_, dragDir_, p, u1)) return;
        Vector3 u0 = glm::normalize(dragStartVector_), u = glm::normalize(u1);
        // Signed angle about dragDir_ from the pressed direction to the current one: from x to y
        // about z, the cross term is 1 and the dot term 0, giving +90 degrees.
        float angle = std::atan2(glm::dot(glm::cross(u0, u), dragDir_), glm::dot(u0, u));
        if (!std::isfinite(angle)) return;
        // Multiplied on the left, so the turn is about the parent's axis and not the object's own.
        Quaternion next = glm::normalize(glm::angleAxis(angle, dragAxisLocal_) * dragStartLocal_);
        Quaternion cur = t.LocalRotation();
        // q and -q are the same rotation, hence the absolute value.
        if (std::abs(glm::dot(next, cur)) > 0.9999999f) return;
        t.SetLocalRotation(next);
    }
    ObjectAltered.Invoke(*target, dragType_);
}

// May be called with no drag running. The frozen start values remain, but are not read while
// dragAxis_ is -1.
void TransformGizmo::EndDrag() {
    dragAxis_ = -1;
    dragTarget_.Reset();
}

void TransformGizmo::ClickAt(Vector2 p) {
    // An empty layer mask turns off selection by click and leaves the current selection alone.
    if (!selectableLayers) return;
    Camera* cam = Camera::Main();
    if (!cam || cam == camera_) return;
    RaycastHit hit;
    if (Physics::Raycast(cam->ScreenPointToRay(p), hit, Physics::kInfinity, selectableLayers) && hit.transform) {
        Select(&hit.transform->Object());
    } else {
        // A click that hits nothing deselects.
        ClearSelection();
    }
}

// --- Frame ---

void TransformGizmo::Awake() { BuildVisuals(); }

// Follows one press from start to release. A new press picks a handle or none, a held one feeds
// Drag, and the release decides whether it was a click. The hover axis is worked out last, from
// the state these steps leave.
void TransformGizmo::Update() {
    GestureRecognizer* rec = GestureRecognizer::Current();
    const Pointer* primary = rec ? Primary(*rec) : nullptr;
    if (primary && !pressed_) {
        pressed_ = true;
        pressTravel_ = 0;
        // The handle is looked up where the press began, as the pointer may already have moved by
        // this frame.
        pressPoint_ = primary->pressPosition;
        lastPoint_ = primary->position;
        pressOnAxis_ = false;
        if (UI::IsPointerOverUI(pressPoint_)) {
            // The maximum taken below keeps this value, so the release fails the clickDistance
            // test.
            pressTravel_ = 1e30f;  // neither a click nor a drag
        } else {
            int axis = AxisAt(pressPoint_);
            if (axis >= 0) {
                // Kept apart from dragAxis_, because BeginDrag can refuse and a drag can end
                // early; the release must still not count as a click.
                pressOnAxis_ = true;
                BeginDrag(axis, pressPoint_);
            }
        }
    }
    if (primary && pressed_) {
        lastPoint_ = primary->position;
        // Keeps the largest distance, so moving away and coming back is not a click.
        pressTravel_ = std::max(pressTravel_, glm::length(primary->position - pressPoint_));
        if (dragAxis_ >= 0) Drag(primary->position);
    } else if (!primary && pressed_) {
        pressed_ = false;
        // Must be read before EndDrag resets dragAxis_.
        bool wasDrag = dragAxis_ >= 0 || pressOnAxis_;
        EndDrag();
        // There is no primary pointer left on release, so the last position seen is used.
        if (!wasDrag && pressTravel_ <= clickDistance) ClickAt(lastPoint_);
    }
    // A dragged axis stays lit even when the pointer strays from it; during another press nothing
    // is lit.
    hoverAxis_ = dragAxis_ >= 0 ? dragAxis_ : (rec && !pressed_ ? AxisAt(rec->MousePosition()) : -1);
}

void TransformGizmo::LateUpdate() { UpdateVisuals(); }

void TransformGizmo::OnDestroy() {
    // The visuals and the camera are objects of their own, not children of this one, so they are
    // destroyed here.
    for (Ref<SceneObject>* r : {&root_, &cameraObject_})
        if (SceneObject* o = r->Get(); o && !o->IsDestroyed()) o->GetEngine().Destroy(*o);
    if (g_cache.Is(this)) g_cache.Reset();
}

// Builds the handles once at unit size; UpdateVisuals scales the root by WorldSize, so a length of
// 1 here covers HandlePixels on the screen.
void TransformGizmo::BuildVisuals() {
    Engine& e = Object().GetEngine();
    SceneObject& root = e.CreateObject("Transform Gizmo Visuals");
    root.SetPersistsAcrossScenes(true);
    root.SetLayer(kGizmoLayer);
    root_ = root.MakeRef();
    SceneObject& tr = e.CreateObject("Translate Gizmo", &root.GetTransform());
    SceneObject& rr = e.CreateObject("Rotate Gizmo", &root.GetTransform());
    tr.SetLayer(kGizmoLayer);
    rr.SetLayer(kGizmoLayer);
    translateRoot_ = tr.MakeRef();
    rotateRoot_ = rr.MakeRef();
    highlight_ = Flat({1.0f, 0.82f, 0.10f, 1});
    auto cube = Primitives::CubeMesh();
    auto ring = RingMesh(1.0f, 0.018f);
    // Turns the ring's +z normal onto x, y and z in that order.
    const Quaternion ringTurn[3] = {EulerDegrees(0, 90, 0), EulerDegrees(-90, 0, 0), IdentityRotation()};
    // Turns +x onto x, y and z in that order.
    const Quaternion arrowTurn[3] = {IdentityRotation(), EulerDegrees(0, 0, 90), EulerDegrees(0, -90, 0)};
    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        axisMaterial_[i] = Flat(kAxisColor[i]);
        // An arrow along +x of its object: a shaft and a square head, turned onto its axis.
        SceneObject& arrow = e.CreateObject(std::string(names[i]) + " Axis Gizmo", &tr.GetTransform());
        arrow.SetLayer(kGizmoLayer);
        arrow.GetTransform().SetLocalRotation(arrowTurn[i]);
        SceneObject& shaft = Piece(e, "Shaft Gizmo", &arrow.GetTransform(), cube, axisMaterial_[i]);
        // With a unit cube the shaft covers 0 to 0.84 and the head below 0.84 to 1, so the arrow
        // ends at the length AxisAt tests.
        shaft.GetTransform().SetLocalPosition({0.42f, 0, 0});
        shaft.GetTransform().SetLocalScale({0.84f, 0.035f, 0.035f});
        SceneObject& head = Piece(e, "Head Gizmo", &arrow.GetTransform(), cube, axisMaterial_[i]);
        head.GetTransform().SetLocalPosition({0.92f, 0, 0});
        head.GetTransform().SetLocalScale({0.16f, 0.11f, 0.11f});
        translateAxis_[i] = arrow.MakeRef();
        SceneObject& r = Piece(e, std::string(names[i]) + " Ring Gizmo", &rr.GetTransform(), ring, axisMaterial_[i]);
        r.GetTransform().SetLocalRotation(ringTurn[i]);
        rotateAxis_[i] = r.MakeRef();
    }
    lookMaterial_ = Flat({0.92f, 0.92f, 0.94f, 1});
    boundaryMaterial_ = Flat({0.45f, 0.48f, 0.52f, 1});
    sphereMaterial_ = Flat({0.6f, 0.62f, 0.66f, 0.18f});
    // The radii nest: the look circle lies outside the axis rings and the sphere just inside them.
    lookCircle_ = Piece(e, "Look Circle Gizmo", &rr.GetTransform(), RingMesh(1.18f, 0.014f), lookMaterial_).MakeRef();
    boundary_ = Piece(e, "Boundary Gizmo", &rr.GetTransform(), RingMesh(1.0f, 0.008f), boundaryMaterial_).MakeRef();
    sphere_ = Piece(e, "Sphere Gizmo", &rr.GetTransform(), SphereMesh(0.97f), sphereMaterial_).MakeRef();

    SceneObject& camObject = e.CreateObject("Gizmo Camera");
    camObject.SetPersistsAcrossScenes(true);
    camera_ = &camObject.AddComponent<Camera>();
    // Clears depth alone, so the handles draw over the main camera's picture and are not hidden by
    // the scene.
    camera_->clearFlags = CameraClearFlags::Depth;
    camera_->cullingMask = static_cast<int>(LayerBit(kGizmoLayer));
    camera_->depth = 1000;
    // Stays off until UpdateVisuals has something to show.
    camera_->SetEnabled(false);
    cameraObject_ = camObject.MakeRef();
}

// Places, scales and colours the handles for this frame. The steps are ordered: the gizmo camera
// goes off before the main one is looked up, and c and q are used only after the check of show,
// since Frame leaves them unset without a selection.
void TransformGizmo::UpdateVisuals() {
    SceneObject* root = root_.Get();
    if (!root || root->IsDestroyed()) return;
    if (camera_) camera_->SetEnabled(false);  // never taken for the main camera
    Camera* main = Camera::Main();
    Vector3 c;
    Quaternion q;
    const bool selected = Frame(c, q);
    const int type = Index(active_);
    const bool show = selected && main && available_[type];
    root->SetActive(show);
    // Done on each call, so a camera that has just become the main one also stops drawing the
    // handles.
    if (main) main->cullingMask &= ~static_cast<int>(LayerBit(kGizmoLayer));
    if (camera_ && main) {
        Transform& ct = camera_->Object().GetTransform();
        // Pose, lens and target must match the main camera's, or the handles would not line up
        // with the object.
        ct.SetPosition(main->Object().GetTransform().Position());
        ct.SetRotation(main->Object().GetTransform().Rotation());
        camera_->fieldOfView = main->fieldOfView;
        camera_->nearClipPlane = main->nearClipPlane;
        camera_->farClipPlane = main->farClipPlane;
        camera_->rect = main->rect;
        camera_->targetTexture = main->targetTexture;
        // Keeps this camera above the main one: a main depth of 5 gives 1005, and -1 gives 1000.
        camera_->depth = std::max(1000.0f, main->depth + 1000.0f);
        camera_->SetEnabled(show);
    }
    if (!show) return;
    float size = WorldSize();
    Transform& rt = root->GetTransform();
    rt.SetPosition(c);
    rt.SetRotation(q);
    // The root has no parent, so its local scale is its world scale.
    rt.SetLocalScale(Vector3(size));
    const uint32_t mask = axes_[type];
    translateRoot_->SetActive(active_ == GizmoType::Translate);
    rotateRoot_->SetActive(active_ == GizmoType::Rotate);
    for (int i = 0; i < 3; ++i) {
        const bool on = (mask & (1u << i)) != 0;
        auto material = (hoverAxis_ == i) ? highlight_ : axisMaterial_[i];
        if (active_ == GizmoType::Translate) {
            translateAxis_[i]->SetActive(on);
            // An arrow's renderers sit on its shaft and head, so its children are searched; a ring
            // carries its own.
            for (MeshRenderer* r : translateAxis_[i]->GetComponentsInChildren<MeshRenderer>(true)) r->SetMaterial(material);
        } else {
            rotateAxis_[i]->SetActive(on);
            if (auto* r = rotateAxis_[i]->GetComponent<MeshRenderer>()) r->SetMaterial(material);
        }
    }
    if (active_ == GizmoType::Rotate) {
        Vector3 eye = main->Object().GetTransform().Position();
        lookCircle_->SetActive((mask & Axes::CameraLook) != 0);
        boundary_->SetActive((mask & Axes::Boundary) != 0);
        sphere_->SetActive((mask & Axes::Sphere) != 0);
        if (glm::length(eye - c) > 1e-5f) {
            // LookAt points +z, the normal of these rings, at the eye, so they appear as full
            // circles.
            lookCircle_->GetTransform().LookAt(eye);
            boundary_->GetTransform().LookAt(eye);
        }
    }
}

}  // namespace Platform::Gizmo
