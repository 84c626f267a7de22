/*
 * Tests points and segments against flat outlines, measures an outline's extent and reverses the
 * triangles of a mesh. An outline is a closed polygon whose last point joins the first. The point
 * test first rejects by bounding box, then counts edge crossings with the segment test. The
 * functions share no state.
 */
#include "geometry/GeometryHelper.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/Log.h"

using Platform::Vector2;
using Platform::Vector3;

namespace GeometryHelper {

namespace {

// Starts inverted at infinity so that the first point sets all four sides. An empty outline leaves
// it inverted, which is why callers check for that.
struct Box {
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
};

Box BoxOf(std::span<const Vector2> outline) {
    Box box;
    for (const Vector2& p : outline) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

}  // namespace

bool IsInsideArea(std::span<const Vector2> outline, const Vector2& point) {
    const Box box = BoxOf(outline);
    if (outline.empty() || point.x < box.minX || point.x > box.maxX || point.y < box.minY || point.y > box.maxY) {
        return false;
    }
    // The probe runs horizontally from just left of the box to the point. For a square from 0 to 2
    // and point (1,1) it starts at (-0.1,1) and crosses only the left edge: one crossing, odd, so
    // inside.
    const Vector2 probeStart(box.minX - 0.1f, point.y);
    size_t crossings = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vector2& edgeStart = outline[i];
        const Vector2& edgeEnd = outline[(i + 1) % outline.size()];
        if (Intersects(probeStart, point, edgeStart, edgeEnd)) {
            ++crossings;
        }
    }
    const bool inside = crossings % 2 == 1;
    Platform::Log::Debug(std::string("Is Inside: ") + (inside ? "True" : "False"));
    return inside;
}

// Puts each segment's ends into the other's line equation; equal non-zero signs mean both ends lie
// on one side, so there is no crossing. A zero passes, so touching counts as a hit.
bool Intersects(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4) {
    const float a1 = p2.y - p1.y;
    const float b1 = p1.x - p2.x;
    const float c1 = p1.y * p2.x - p1.x * p2.y;
    const float r3 = a1 * p3.x + b1 * p3.y + c1;
    const float r4 = a1 * p4.x + b1 * p4.y + c1;
    if ((r3 > 0 && r4 > 0) || (r3 < 0 && r4 < 0)) {
        return false;
    }
    const float a2 = p4.y - p3.y;
    const float b2 = p3.x - p4.x;
    const float c2 = p3.y * p4.x - p3.x * p4.y;
    const float r1 = a2 * p1.x + b2 * p1.y + c2;
    const float r2 = a2 * p2.x + b2 * p2.y + c2;
    if ((r1 > 0 && r2 > 0) || (r1 < 0 && r2 < 0)) {
        return false;
    }
    // The determinant is zero for parallel lines, so overlapping collinear segments do not count.
    return a1 * b2 - a2 * b1 != 0;
}

// Gives a size, not a position, with the outline's y measured along z: corners (1,2) and (4,6)
// with height 2.5 give (3, 2.5, 4).
Vector3 GetBoundingBox(std::span<const Vector2> outline, float height) {
    if (outline.empty()) {
        return Vector3(0.0f, height, 0.0f);
    }
    const Box box = BoxOf(outline);
    return Vector3(box.maxX - box.minX, height, box.maxY - box.minY);
}

Platform::Mesh& InvertNormals(Platform::Mesh& mesh) {
    std::vector<Vector3> normals = mesh.GetNormals();
    for (Vector3& n : normals) {
        n = -n;
    }
    mesh.SetNormals(std::move(normals));
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s) {
        std::vector<uint32_t> indices = mesh.GetTriangles(s);
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            // Swapping two corners reverses the winding: 0,1,2 becomes 1,0,2.
            std::swap(indices[i], indices[i + 1]);
        }
        mesh.SetTriangles(std::move(indices), s);
    }
    mesh.RecalculateNormals();
    mesh.RecalculateBounds();
    return mesh;
}

// Changes the mesh in place, so other holders of the pointer see it; null is passed through.
std::shared_ptr<Platform::Mesh> InvertNormals(std::shared_ptr<Platform::Mesh> mesh) {
    if (mesh) {
        InvertNormals(*mesh);
    }
    return mesh;
}

}  // namespace GeometryHelper
