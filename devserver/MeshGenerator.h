#pragma once
// Builds the demo catalogue's product models from simple solids and writes them as Wavefront OBJ
// text: positions in metres (y up), one "g" group per part, per-vertex normals and texture
// coordinates, triangles wound counter-clockwise seen from outside.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Devserver {

struct V3 {
    double x = 0, y = 0, z = 0;
};
struct V2 {
    double x = 0, y = 0;
};

// A model with see-through parts (glass) keeps them apart in its texture: their texture
// coordinates all point into a column of the texture (u = kGlassU, inside kGlassColumnFrom ..
// kGlassColumnTo) that Images::TextureWithGlass paints translucent, and the other parts' u is
// squeezed into 0 .. kOpaqueU, so no opaque face reaches the column (nor, through wrapping, its
// edge).
inline constexpr double kGlassColumnFrom = 0.92, kGlassColumnTo = 0.98, kGlassU = 0.95, kOpaqueU = 0.9;

class MeshBuilder {
public:
    // Starts a new part; later solids belong to it.
    void Group(std::string name);
    // Starts a see-through part (a pane of glass).
    void Glass(std::string name);
    bool HasGlass() const { return !glassGroups_.empty(); }

    // Axis-aligned box with flat faces.
    void Box(V3 min, V3 max);
    // Box whose vertical edges and top edges are chamfered by `bevel` (worktops, cabinet fronts).
    void BevelBox(V3 min, V3 max, double bevel);
    // Cylinder along y, closed at both ends.
    void Cylinder(V3 baseCenter, double radius, double height, int segments = 24);
    // Cylinder between two points (bars, spouts, handles), closed at both ends.
    void Tube(V3 from, V3 to, double radius, int segments = 16);
    // Surface of revolution around the vertical axis through `center`: the profile is (radius,
    // height) pairs, walked up the outside and down the inside for a basin, so that every face
    // points out of the material. scaleX/scaleZ make it oval.
    void Lathe(V3 center, const std::vector<V2>& profile, int segments = 32, double scaleX = 1, double scaleZ = 1);
    // A rectangular tray (sink, shower tray, bathtub): outer box with a rounded inner recess of the
    // given depth, open at the top, with a drain disc in the middle of its floor.
    void Tray(V3 min, V3 max, double wall, double depth, double cornerRadius);

    std::string ToObj(std::string_view comment) const;

    V3 BoundsMin() const { return min_; }
    V3 BoundsMax() const { return max_; }
    size_t VertexCount() const { return vertices_.size(); }
    size_t TriangleCount() const { return triangles_.size(); }

    struct Vertex {
        V3 p;
        V3 n;
        V2 uv;
    };
    struct Triangle {
        std::array<int, 3> v;
        int group;
    };
    const std::vector<Vertex>& Vertices() const { return vertices_; }
    const std::vector<Triangle>& Triangles() const { return triangles_; }

private:
    int AddVertex(V3 p, V3 n, V2 uv);
    void AddTriangle(int a, int b, int c);
    // Flat quad; the corner order is fixed so that it faces along `normal`.
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 normal);
    // Joins two rings of equal size (counter-clockwise seen from above, the second further along
    // the profile) with smooth normals.
    void Loft(const std::vector<V3>& lower, const std::vector<V3>& upper, double v0, double v1);
    void Cap(const std::vector<V3>& ring, bool up);

    std::vector<std::string> groups_;
    std::vector<int> glassGroups_;
    std::vector<Vertex> vertices_;
    std::vector<Triangle> triangles_;
    V3 min_{1e9, 1e9, 1e9};
    V3 max_{-1e9, -1e9, -1e9};
};

}  // namespace Devserver
