#pragma once
// Meshes of a room built from its outline: wall quads, floor and ceiling polygons, and the thin
// pieces that give each wall its thickness (strips at floor and ceiling level with mitred outer
// corners, and a cap at the wall's start).
//
// Scene units (metres). Plan points (x, y) are scene points (x, height, y); the scene's y axis
// is up. A triangle is front-facing when its corners run clockwise as seen by the viewer.
// The meshes are new objects owned by the caller; the helper holds no state of its own except
// its triangulator's reusable buffers. Main thread.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "geometry/Triangulator.h"

namespace Platform {
class Transform;
}  // namespace Platform

namespace Velto {

// What the thickness pieces need of a wall: its quad (Q0 start at floor level, Q1 start at
// ceiling level, Q2 end at floor level, Q3 end at ceiling level), its directions, its neighbours
// along the outline and its outer floor corner at its start, which the floor piece writes and
// the start cap reads.
struct WallGeometry {
    std::array<Platform::Vector3, 4> quad{};
    Platform::Vector3 right{1, 0, 0};    // normalise(Q2 - Q0)
    Platform::Vector3 forward{0, 0, 1};  // normalise(right x up): the outer side of a clockwise room
    const WallGeometry* previous = nullptr;
    const WallGeometry* next = nullptr;
    Platform::Vector3 wallPoint{0.0f};
    Platform::Transform* transform = nullptr;  // the wall's object: parent of its thickness pieces

    // Quad and directions from the four points; neighbours and wallPoint unset.
    static WallGeometry FromQuad(const std::array<Platform::Vector3, 4>& quad);
};

class MeshHelper {
public:
    static constexpr float wallThickness = 0.15f;

    // --- Meshes ---

    // The wall quad's mesh: the four points in order, TriangulateWall's triangles, turned inside
    // out so that its front faces -forward (into a clockwise room). No texture coordinates.
    std::shared_ptr<Platform::Mesh> GenerateWallMesh(std::span<const Platform::Vector3> points);
    // The four points in order with TriangulateWall's triangles; normals and tangents recalculated.
    std::shared_ptr<Platform::Mesh> CreateMeshWith4Coordinates(std::span<const Platform::Vector3> points);
    // Always 0, 2, 1, 2, 3, 1; the arguments are not used.
    std::vector<uint32_t> TriangulateWall(int width, int height);

    // Floor (flipNormals false, front-facing from above) or ceiling (true, front-facing from below).
    std::shared_ptr<Platform::Mesh> GenerateSurfaceMesh(std::span<const Platform::Vector3> points, bool flipNormals);
    // The outline's points as vertices, ear-clipped, with planar texture coordinates. An outline
    // that is not a simple polygon gives a mesh with the vertices and no triangles (logged).
    std::shared_ptr<Platform::Mesh> CreateMesh(std::span<const Platform::Vector3> points);

    static std::vector<Platform::Vector2> ConvertToVector2(std::span<const Platform::Vector3> points);
    // Planar mapping over the outline's x-z extent; the maxima start at 0, the minima at +infinity.
    static std::vector<Platform::Vector2> CalculateUV(std::span<const Platform::Vector3> points);

    // Thickness pieces; see WallGeometry. A corner where two walls go on in the same direction
    // is the neighbour's offset end point (the outer edges are one line there). The floor piece ("floorThickPart") sets
    // wall.wallPoint and must be made before the start cap ("thickwall"). The ceiling piece is
    // named "floorCeilingPart". The meshes carry those names.
    std::shared_ptr<Platform::Mesh> CreateFloorThickPart(std::span<const Platform::Vector3> points, WallGeometry& wall);
    std::shared_ptr<Platform::Mesh> CreateCeilingThickPart(std::span<const Platform::Vector3> points,
                                                           const WallGeometry& wall);
    std::shared_ptr<Platform::Mesh> CreateWallThickPart(std::span<const Platform::Vector3> points,
                                                        const WallGeometry& wall);

    // Where the line through linePoint1 along lineVec1 meets the one through linePoint2 along
    // lineVec2. False, with (0, 0, 0), for parallel or skew lines.
    static bool LineLineIntersection(Platform::Vector3& intersection, const Platform::Vector3& linePoint1,
                                     const Platform::Vector3& lineVec1, const Platform::Vector3& linePoint2,
                                     const Platform::Vector3& lineVec2);

private:
    static Platform::Vector3 OuterCorner(const Platform::Vector3& ownPoint, const Platform::Vector3& ownRight,
                                         const Platform::Vector3& otherPoint, const Platform::Vector3& otherRight);
    std::shared_ptr<Platform::Mesh> ThickPiece(const std::string& name, const std::array<Platform::Vector3, 4>& v);

    Triangulator triangulator_;
};

}  // namespace Velto
