/*
 * Builds a room's meshes: wall quads, floor and ceiling polygons, and the strips and caps that
 * give walls their thickness. Quads and thickness pieces go through CreateMeshWith4Coordinates and
 * share its corner order; floors and ceilings go through CreateMesh and the triangulator.
 * WallGeometry carries state between calls: FromQuad fills quad and directions, the caller links
 * the neighbours, and CreateFloorThickPart stores the corner that CreateWallThickPart reads later.
 * Unusable input gives a mesh without triangles, not a null pointer.
 */
#include "geometry/MeshHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Log.h"
#include "geometry/GeometryHelper.h"

using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;

namespace Velto {

namespace {

Vector3 Normalized(const Vector3& v) {
    const float length = glm::length(v);
    // A zero-length vector stays zero; dividing would put NaN into every point later offset along
    // it.
    return length > 0.0f ? v / length : Vector3(0.0f);
}

bool NeedFourPoints(std::span<const Vector3> points, const char* where) {
    if (points.size() == 4) {
        return true;
    }
    Platform::Log::Error(std::string("[MeshHelper.") + where + "] needs 4 points, got " + std::to_string(points.size()));
    return false;
}

}  // namespace

WallGeometry WallGeometry::FromQuad(const std::array<Vector3, 4>& quad) {
    WallGeometry wall;
    wall.quad = quad;
    wall.right = Normalized(quad[2] - quad[0]);
    // The operand order decides which side is outside: right (1, 0, 0) x up (0, 1, 0) gives (0, 0,
    // 1). Swapping them would push the thickness into the room.
    wall.forward = Normalized(glm::cross(wall.right, Vector3(0, 1, 0)));
    return wall;
}

// Both triangles share the edge 1-2 and wind the same way, facing +forward; callers that need the
// other side invert the mesh afterwards.
std::vector<uint32_t> MeshHelper::TriangulateWall(int /*width*/, int /*height*/) { return {0, 2, 1, 2, 3, 1}; }

std::shared_ptr<Mesh> MeshHelper::CreateMeshWith4Coordinates(std::span<const Vector3> points) {
    auto mesh = std::make_shared<Mesh>();
    if (!NeedFourPoints(points, "CreateMeshWith4Coordinates")) {
        return mesh;
    }
    mesh->SetVertices(std::vector<Vector3>(points.begin(), points.end()));
    mesh->SetTriangles(TriangulateWall(0, 0), 0);
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    return mesh;
}

std::shared_ptr<Mesh> MeshHelper::GenerateWallMesh(std::span<const Vector3> points) {
    return GeometryHelper::InvertNormals(CreateMeshWith4Coordinates(points));
}

std::vector<Vector2> MeshHelper::ConvertToVector2(std::span<const Vector3> points) {
    std::vector<Vector2> out;
    out.reserve(points.size());
    for (const Vector3& p : points) {
        out.emplace_back(p.x, p.z);
    }
    return out;
}

std::vector<Vector2> MeshHelper::CalculateUV(std::span<const Vector3> points) {
    float maxX = 0.0f, maxZ = 0.0f;
    float minX = std::numeric_limits<float>::infinity(), minZ = std::numeric_limits<float>::infinity();
    for (const Vector3& p : points) {
        maxX = std::max(maxX, p.x);
        maxZ = std::max(maxZ, p.z);
        minX = std::min(minX, p.x);
        minZ = std::min(minZ, p.z);
    }
    std::vector<Vector2> uv;
    uv.reserve(points.size());
    // A flat extent (a degenerate outline) maps to 0 instead of dividing by zero.
    const float width = maxX - minX, depth = maxZ - minZ;
    for (const Vector3& p : points) {
        // With x running from 2 to 6, a point at x = 3 gets u = (3 - 2) / 4 = 0.25.
        uv.emplace_back(width > 0 ? (p.x - minX) / width : 0.0f, depth > 0 ? (p.z - minZ) / depth : 0.0f);
    }
    return uv;
}

std::shared_ptr<Mesh> MeshHelper::CreateMesh(std::span<const Vector3> points) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::vector<Vector3>(points.begin(), points.end()));
    const std::vector<Vector2> outline = ConvertToVector2(points);
    // The triangulator may skip repeated points but still returns indices into the given outline,
    // so the vertices must keep the order and count of points.
    const std::vector<int> indices = triangulator_.Triangulate(outline);
    mesh->SetTriangles(std::vector<uint32_t>(indices.begin(), indices.end()), 0);
    mesh->RecalculateNormals();
    mesh->SetUV(CalculateUV(points));
    mesh->RecalculateTangents();
    return mesh;
}

std::shared_ptr<Mesh> MeshHelper::GenerateSurfaceMesh(std::span<const Vector3> points, bool flipNormals) {
    std::shared_ptr<Mesh> mesh = CreateMesh(points);
    // Triangulate winds its triangles clockwise in x-z whichever way the outline runs, so they
    // already face up and only a ceiling needs turning.
    if (flipNormals) {
        GeometryHelper::InvertNormals(*mesh);
    }
    return mesh;
}

bool MeshHelper::LineLineIntersection(Vector3& intersection, const Vector3& linePoint1, const Vector3& lineVec1,
                                      const Vector3& linePoint2, const Vector3& lineVec2) {
    const Vector3 d3 = linePoint2 - linePoint1;
    const Vector3 c12 = glm::cross(lineVec1, lineVec2);
    const Vector3 c32 = glm::cross(d3, lineVec2);
    // Zero when both lines lie in one plane. Parallel lines pass this test too, hence the second
    // condition: for unit directions it asks for a sine above 0.01, roughly 0.6 degrees.
    const float planar = glm::dot(d3, c12);
    const float c12Squared = glm::dot(c12, c12);
    if (std::fabs(planar) < 0.0001f && c12Squared > 0.0001f) {
        const float s = glm::dot(c32, c12) / c12Squared;
        intersection = linePoint1 + s * lineVec1;
        return true;
    }
    intersection = Vector3(0.0f);
    return false;
}

std::shared_ptr<Mesh> MeshHelper::ThickPiece(const std::string& name, const std::array<Vector3, 4>& v) {
    std::shared_ptr<Mesh> mesh = CreateMeshWith4Coordinates(v);
    GeometryHelper::InvertNormals(*mesh);
    // Corners come as inner, outer, inner, outer: u is 1 on the room side and 0 outside, v runs
    // from the first pair to the second. Tangents are recalculated below because the earlier ones
    // were made without these coordinates.
    mesh->SetUV({Vector2(1, 0), Vector2(0, 0), Vector2(1, 1), Vector2(0, 1)});
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    mesh->SetName(name);
    return mesh;
}

// The outer corner where the wall's outer edge (through ownPoint along the wall) meets the
// neighbour's (through otherPoint along the neighbour). Walls that go on in the same direction
// have no such meeting point: their outer edges are one line, and the corner is the
// neighbour's offset end (or start) point, which lies on it.
Vector3 MeshHelper::OuterCorner(const Vector3& ownPoint, const Vector3& ownRight, const Vector3& otherPoint,
                                const Vector3& otherRight) {
    Vector3 corner;
    if (!LineLineIntersection(corner, ownPoint, ownRight, otherPoint, otherRight)) {
        // Also taken when the edges lie at different heights and so miss each other.
        corner = otherPoint;
    }
    return corner;
}

std::shared_ptr<Mesh> MeshHelper::CreateFloorThickPart(std::span<const Vector3> points, WallGeometry& wall) {
    if (!NeedFourPoints(points, "CreateFloorThickPart") || wall.previous == nullptr || wall.next == nullptr) {
        return std::make_shared<Mesh>("floorThickPart");
    }
    const float t = wallThickness;
    const WallGeometry& p = *wall.previous;
    const WallGeometry& n = *wall.next;
    // A wall starting at (0, 0, 0) along +x, after one arriving along +z, has its outer edge at z
    // = 0.15 and the neighbour's at x = -0.15; the corner is (-0.15, 0, 0.15).
    const Vector3 a = OuterCorner(points[0] + t * wall.forward, wall.right, p.quad[2] + t * p.forward, p.right);
    const Vector3 b = OuterCorner(points[2] + t * wall.forward, wall.right, n.quad[0] + t * n.forward, n.right);
    // The early return above leaves wallPoint as it was.
    wall.wallPoint = a;
    return ThickPiece("floorThickPart", {points[0], a, points[2], b});
}

std::shared_ptr<Mesh> MeshHelper::CreateCeilingThickPart(std::span<const Vector3> points, const WallGeometry& wall) {
    if (!NeedFourPoints(points, "CreateCeilingThickPart") || wall.previous == nullptr || wall.next == nullptr) {
        return std::make_shared<Mesh>("floorCeilingPart");
    }
    const float t = wallThickness;
    const WallGeometry& p = *wall.previous;
    const WallGeometry& n = *wall.next;
    // Same mitre as the floor piece, from the ceiling corners Q1 and Q3. The corner is not stored:
    // the start cap raises the floor one instead.
    const Vector3 a = OuterCorner(points[1] + t * wall.forward, wall.right, p.quad[3] + t * p.forward, p.right);
    const Vector3 b = OuterCorner(points[3] + t * wall.forward, wall.right, n.quad[1] + t * n.forward, n.right);
    return ThickPiece("floorCeilingPart", {points[1], a, points[3], b});
}

std::shared_ptr<Mesh> MeshHelper::CreateWallThickPart(std::span<const Vector3> points, const WallGeometry& wall) {
    if (!NeedFourPoints(points, "CreateWallThickPart")) {
        return std::make_shared<Mesh>("thickwall");
    }
    const Vector3& corner = wall.wallPoint;
    // The cap's outer top corner stands straight above wallPoint at the height of points[1], which
    // keeps the outer edge vertical.
    return ThickPiece("thickwall", {points[0], corner, points[1], Vector3(corner.x, points[1].y, corner.z)});
}

}  // namespace Velto
