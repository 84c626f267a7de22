/*
 * Builds triangle meshes from simple solids and writes them as OBJ text. The shape methods append
 * to shared lists of vertices and triangles, and a triangle belongs to the group opened last, so
 * Group or Glass has to be called before the shapes it should hold. Most solids are made of rings
 * of points: Loft joins two rings with a wall and Cap closes one with a disc. Rings run from +x
 * towards +z, and both the normals and the winding depend on that direction. ToObj reads the
 * finished lists without changing them.
 */
#include "MeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Devserver {

namespace {

constexpr double kPi = 3.14159265358979323846;

V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Mul(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector of almost no length becomes straight up instead of a division by zero, so degenerate
// shapes still get usable normals.
V3 Normalize(V3 a) {
    double l = std::sqrt(Dot(a, a));
    return l > 1e-12 ? Mul(a, 1.0 / l) : V3{0, 1, 0};
}

// Rounded rectangle in the x-z plane at height y, angle increasing from +x towards +z, with
// `perCorner` points on each corner arc, so rings of equal corner counts can be lofted together.
std::vector<V3> RoundedRect(double x0, double z0, double x1, double z1, double y, double radius, int perCorner) {
    std::vector<V3> ring;
    // Keeps the radius just under half the shorter side, so opposite arcs do not overlap: a 0.4 by
    // 0.6 rectangle with radius 0.3 gets 0.199999. The lower limit on the next line is applied
    // last and wins for very narrow rectangles.
    radius = std::min(radius, std::min((x1 - x0), (z1 - z0)) * 0.5 - 1e-6);
    radius = std::max(radius, 1e-4);
    // The centres follow the quadrants in order of angle, so corner c covers c * 90 to c * 90 + 90
    // degrees. The y of a V2 holds z here.
    const V2 centers[4] = {{x1 - radius, z1 - radius}, {x0 + radius, z1 - radius}, {x0 + radius, z0 + radius},
                           {x1 - radius, z0 + radius}};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < perCorner; ++i) {
            // Both ends of the arc are included, so perCorner must be at least 2; 5 gives 0, 22.5,
            // 45, 67.5 and 90 degrees. The straight sides arise from joining one arc's last point
            // to the next arc's first.
            double a = (c * 90.0 + 90.0 * i / (perCorner - 1)) * kPi / 180.0;
            ring.push_back({centers[c].x + radius * std::cos(a), y, centers[c].y + radius * std::sin(a)});
        }
    }
    return ring;
}

std::string Num(double v) {
    char buf[32];
    // Values that would round to zero are set to 0.0 first, or small negative ones would be
    // written as "-0".
    std::snprintf(buf, sizeof buf, "%.5f", std::fabs(v) < 5e-6 ? 0.0 : v);
    // Trim trailing zeros so files stay small: "0.25000" -> "0.25", "1.00000" -> "1".
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The five decimals guarantee a point at which the trimming stops, so "100.00000" becomes
    // "100." and then "100", not "1".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

void MeshBuilder::Group(std::string name) { groups_.push_back(std::move(name)); }

// Opens a group as Group does and also remembers its index, which ToObj uses to give its vertices
// the glass texture position. It lasts until the next Group or Glass call.
void MeshBuilder::Glass(std::string name) {
    groups_.push_back(std::move(name));
    glassGroups_.push_back(static_cast<int>(groups_.size()) - 1);
}

// Returns the zero-based index and widens the bounds. Equal positions are not merged, so faces
// that meet at an edge can each have their own normal and texture position.
int MeshBuilder::AddVertex(V3 p, V3 n, V2 uv) {
    vertices_.push_back({p, n, uv});
    min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
    max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
    return static_cast<int>(vertices_.size()) - 1;
}

void MeshBuilder::AddTriangle(int a, int b, int c) {
    // Shapes added before any group go into one named "body", so the group index is never -1.
    if (groups_.empty()) groups_.push_back("body");
    triangles_.push_back({{a, b, c}, static_cast<int>(groups_.size()) - 1});
}

void MeshBuilder::Quad(V3 a, V3 b, V3 c, V3 d, V3 normal) {
    // Compares the winding with the wanted normal and reverses it when they disagree, turning a,
    // b, c, d into a, d, c, b. Corners must be given in order around the edge, but either
    // direction will do.
    if (Dot(Cross(Sub(b, a), Sub(c, a)), normal) < 0) std::swap(b, d);
    normal = Normalize(normal);
    int ia = AddVertex(a, normal, {0, 0});
    int ib = AddVertex(b, normal, {1, 0});
    int ic = AddVertex(c, normal, {1, 1});
    int id = AddVertex(d, normal, {0, 1});
    AddTriangle(ia, ib, ic);
    AddTriangle(ia, ic, id);
}

// Each face gets its own four vertices, 24 in all, which keeps the edges sharp. `lo` must be the
// smaller corner on each axis, because the normals are fixed to point outwards from it.
void MeshBuilder::Box(V3 lo, V3 hi) {
    Quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, 1});
    Quad({hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {0, 0, -1});
    Quad({hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {1, 0, 0});
    Quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {-1, 0, 0});
    Quad({lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 1, 0});
    Quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -1, 0});
}

// Joins point k of one ring to point k of the other, so the counts must match; otherwise, or with
// fewer than three points, nothing is added. The order of the rings decides which side faces out:
// exchanging them turns the wall inside out, which Tray uses for its inner side.
void MeshBuilder::Loft(const std::vector<V3>& lower, const std::vector<V3>& upper, double v0, double v1) {
    const size_t n = lower.size();
    if (n < 3 || upper.size() != n) return;
    // The first point is repeated as column n with u = 1. Without it the last strip would run back
    // from u = (n - 1) / n to 0 and squeeze the whole texture in reverse into one strip.
    std::vector<int> lo(n + 1), up(n + 1);
    for (size_t j = 0; j <= n; ++j) {
        const size_t k = j % n;
        // Takes the direction between the two neighbours, so the normals blend smoothly around the
        // ring.
        const V3 tangent = Sub(lower[(k + 1) % n], lower[(k + n - 1) % n]);
        const V3 upTangent = Sub(upper[(k + 1) % n], upper[(k + n - 1) % n]);
        const V3 along = Sub(upper[k], lower[k]);
        // along x tangent points out of the material for rings whose angle grows from +x to +z.
        V3 nLo = Normalize(Cross(along, Dot(tangent, tangent) > 1e-12 ? tangent : upTangent));
        // When a ring has shrunk to a point it has no direction of its own, so the other ring's is
        // used.
        V3 nUp = Normalize(Cross(along, Dot(upTangent, upTangent) > 1e-12 ? upTangent : tangent));
        const double u = static_cast<double>(j) / n;
        lo[j] = AddVertex(lower[k], nLo, {u, v0});
        up[j] = AddVertex(upper[k], nUp, {u, v1});
    }
    for (size_t j = 0; j < n; ++j) {
        AddTriangle(lo[j], up[j], up[j + 1]);
        AddTriangle(lo[j], up[j + 1], lo[j + 1]);
    }
}

// Makes a fan from the average of the points, so the ring must not be empty and every edge must be
// visible from that centre, as with convex rings. The ring's points are added again with a flat
// normal, which keeps the edge to the wall sharp.
void MeshBuilder::Cap(const std::vector<V3>& ring, bool up) {
    V3 c{};
    for (const V3& p : ring) c = Add(c, p);
    c = Mul(c, 1.0 / ring.size());
    const V3 normal{0, up ? 1.0 : -1.0, 0};
    V3 lo = ring[0], hi = ring[0];
    for (const V3& p : ring) {
        lo = {std::min(lo.x, p.x), 0, std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
    }
    auto uv = [&](V3 p) {
        // The texture is laid flat over the bounding rectangle in x and z; the small minimum
        // avoids dividing by zero for a ring without width.
        return V2{(p.x - lo.x) / std::max(1e-9, hi.x - lo.x), (p.z - lo.z) / std::max(1e-9, hi.z - lo.z)};
    };
    const int ic = AddVertex(c, normal, uv(c));
    std::vector<int> idx;
    for (const V3& p : ring) idx.push_back(AddVertex(p, normal, uv(p)));
    for (size_t j = 0; j < ring.size(); ++j) {
        const int a = idx[j], b = idx[(j + 1) % ring.size()];
        // Seen from above, a ring from +x to +z would face down, so the upper side takes each pair
        // in reverse.
        if (up) {
            AddTriangle(ic, b, a);
        } else {
            AddTriangle(ic, a, b);
        }
    }
}

void MeshBuilder::BevelBox(V3 lo, V3 hi, double b) {
    // Limits the bevel to 45% of the shortest side: a box 0.1 high asked for 0.08 gets 0.045,
    // which puts the shoulder 0.055 above the bottom.
    b = std::min(b, std::min({(hi.x - lo.x), (hi.y - lo.y), (hi.z - lo.z)}) * 0.45);
    auto ring = [&](double y, double inset) {
        const double x0 = lo.x + inset, x1 = hi.x - inset, z0 = lo.z + inset, z1 = hi.z - inset;
        return std::vector<V3>{{x1, y, z0 + b}, {x1, y, z1 - b}, {x1 - b, y, z1}, {x0 + b, y, z1},
                               {x0, y, z1 - b}, {x0, y, z0 + b}, {x0 + b, y, z0}, {x1 - b, y, z0}};
    };
    // Three eight-point rings: the upright edges are cut off all the way up and the top edge
    // slopes inwards, while the bottom edge stays square.
    const auto bottom = ring(lo.y, 0), shoulder = ring(hi.y - b, 0), top = ring(hi.y, b * 0.7);
    Cap(bottom, false);
    Loft(bottom, shoulder, 0, 0.9);
    Loft(shoulder, top, 0.9, 1);
    Cap(top, true);
}

// `base` is the centre of the lower disc. At least three segments are needed, or Loft adds no
// wall.
void MeshBuilder::Cylinder(V3 base, double radius, double height, int segments) {
    std::vector<V3> lower, upper;
    for (int i = 0; i < segments; ++i) {
        double a = 2 * kPi * i / segments;
        lower.push_back({base.x + radius * std::cos(a), base.y, base.z + radius * std::sin(a)});
        upper.push_back({base.x + radius * std::cos(a), base.y + height, base.z + radius * std::sin(a)});
    }
    Cap(lower, false);
    Loft(lower, upper, 0, 1);
    Cap(upper, true);
}

void MeshBuilder::Tube(V3 from, V3 to, double radius, int segments) {
    const V3 d = Normalize(Sub(to, from));
    // The helper must not be nearly parallel to the tube, or the cross product would vanish; an
    // upright tube therefore uses the x axis.
    const V3 helper = std::fabs(d.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 u = Normalize(Cross(helper, d));
    const V3 w = Cross(u, d);  // u x w = -d, the orientation the ring helpers expect
    std::vector<V3> a, b;
    for (int i = 0; i < segments; ++i) {
        double t = 2 * kPi * i / segments;
        // Both rings use the same offsets, so their points pair up without twisting. Cap is not
        // used for the ends because it only makes faces that point straight up or down.
        V3 off = Add(Mul(u, radius * std::cos(t)), Mul(w, radius * std::sin(t)));
        a.push_back(Add(from, off));
        b.push_back(Add(to, off));
    }
    Loft(a, b, 0, 1);
    // End discs, facing away from the tube along its axis.
    for (int end = 0; end < 2; ++end) {
        const auto& ring = end == 0 ? a : b;
        const V3 c = end == 0 ? from : to;
        const V3 normal = end == 0 ? Mul(d, -1) : d;
        const int ic = AddVertex(c, normal, {0.5, 0.5});
        std::vector<int> idx;
        for (size_t j = 0; j < ring.size(); ++j) {
            double t = 2 * kPi * j / ring.size();
            idx.push_back(AddVertex(ring[j], normal, {0.5 + 0.5 * std::cos(t), 0.5 + 0.5 * std::sin(t)}));
        }
        for (size_t j = 0; j < ring.size(); ++j) {
            int p = idx[j], q = idx[(j + 1) % ring.size()];
            V3 n = Cross(Sub(ring[(j + 1) % ring.size()], c), Sub(ring[j], c));
            // The two ends face opposite ways while their rings run the same way, so the winding
            // is chosen by testing it against the normal.
            if (Dot(n, normal) >= 0) {
                AddTriangle(ic, q, p);
            } else {
                AddTriangle(ic, p, q);
            }
        }
    }
}

// Turns a profile of (radius, height) points around the vertical axis; sx and sz stretch the
// circle to an ellipse. A profile that rises gives a wall facing outwards, one that descends faces
// inwards. No discs are added, so an end is closed only where the profile reaches the axis.
void MeshBuilder::Lathe(V3 center, const std::vector<V2>& profile, int segments, double sx, double sz) {
    std::vector<std::vector<V3>> rings;
    for (const V2& p : profile) {
        std::vector<V3> ring;
        // A point on the axis keeps a tiny radius, so its ring still has directions from which
        // Loft can work out normals.
        const double r = std::max(p.x, 1e-4);
        for (int i = 0; i < segments; ++i) {
            double a = 2 * kPi * i / segments;
            ring.push_back({center.x + r * sx * std::cos(a), center.y + p.y, center.z + r * sz * std::sin(a)});
        }
        rings.push_back(std::move(ring));
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        // v is spread by point number, not by length: five points give 0, 0.25, 0.5, 0.75 and 1.
        Loft(rings[i], rings[i + 1], static_cast<double>(i) / (rings.size() - 1),
             static_cast<double>(i + 1) / (rings.size() - 1));
    }
}

void MeshBuilder::Tray(V3 lo, V3 hi, double wall, double depth, double radius) {
    const int perCorner = 5;
    // All four rings use the same perCorner, as Loft requires equal counts, even though their
    // radii differ.
    const auto outerBottom = RoundedRect(lo.x, lo.z, hi.x, hi.z, lo.y, 0.004, perCorner);
    const auto outerTop = RoundedRect(lo.x, lo.z, hi.x, hi.z, hi.y, 0.004, perCorner);
    const auto innerTop = RoundedRect(lo.x + wall, lo.z + wall, hi.x - wall, hi.z - wall, hi.y, radius, perCorner);
    // Leaves at least 0.005 of material under the floor: with lo.y 0, hi.y 0.1 and depth 0.15 the
    // floor lies at 0.005, not at -0.05.
    const double bottomY = std::max(lo.y + 0.005, hi.y - depth);
    const double taper = std::min(wall, 0.02);
    const auto innerBottom = RoundedRect(lo.x + wall + taper, lo.z + wall + taper, hi.x - wall - taper,
                                         hi.z - wall - taper, bottomY, radius * 0.8, perCorner);
    Cap(outerBottom, false);
    // The walls follow one path: up the outside, inwards over the rim and down the inside. That
    // order makes the rim face up and the inner walls face the middle.
    Loft(outerBottom, outerTop, 0, 0.4);
    Loft(outerTop, innerTop, 0.4, 0.5);
    Loft(innerTop, innerBottom, 0.5, 0.9);
    Cap(innerBottom, true);
    // The drain in the middle of the floor: what makes a recess read as a basin, sink or tub.
    const double drain = std::min(0.035, std::min(hi.x - lo.x, hi.z - lo.z) * 0.1);
    // No drain when the shorter side is 0.05 or less. A side of 0.2 gives radius 0.02, and from
    // 0.35 on it stays 0.035. It is raised slightly so that it does not share a plane with the
    // floor.
    if (drain > 0.005)
        Cylinder({(lo.x + hi.x) * 0.5, bottomY + 0.0005, (lo.z + hi.z) * 0.5}, drain, 0.003, 20);
}

std::string MeshBuilder::ToObj(std::string_view comment) const {
    std::string out;
    out.reserve(vertices_.size() * 80 + triangles_.size() * 40);
    // The comment must be a single line, since text after a line break would be read as OBJ data.
    out += "# ";
    out += comment;
    out += "\n# units: metres, y up\n";
    for (const auto& v : vertices_) out += "v " + Num(v.p.x) + " " + Num(v.p.y) + " " + Num(v.p.z) + "\n";
    if (glassGroups_.empty()) {
        for (const auto& v : vertices_) out += "vt " + Num(v.uv.x) + " " + Num(v.uv.y) + "\n";
    } else {
        // See-through parts point into the texture's glass column, the rest stays clear of it.
        std::vector<bool> glass(vertices_.size(), false);
        // Marks vertices through the triangles that use them, because a vertex does not record its
        // group.
        for (const auto& t : triangles_)
            if (std::find(glassGroups_.begin(), glassGroups_.end(), t.group) != glassGroups_.end())
                for (int i : t.v) glass[static_cast<size_t>(i)] = true;
        for (size_t i = 0; i < vertices_.size(); ++i) {
            const V2 uv = vertices_[i].uv;
            // All glass vertices share one point in the texture. The others have u clamped and
            // scaled by kOpaqueU, so a value above 1 cannot run into the glass column.
            out += glass[i] ? "vt " + Num(kGlassU) + " " + Num(0.5) + "\n"
                            : "vt " + Num(std::clamp(uv.x, 0.0, 1.0) * kOpaqueU) + " " + Num(uv.y) + "\n";
        }
    }
    for (const auto& v : vertices_) out += "vn " + Num(v.n.x) + " " + Num(v.n.y) + " " + Num(v.n.z) + "\n";
    for (size_t g = 0; g < groups_.size(); ++g) {
        bool any = false;
        for (const auto& t : triangles_) {
            if (t.group != static_cast<int>(g)) continue;
            // The group line is written with the first triangle found, so a group without
            // triangles leaves no trace.
            if (!any) {
                out += "g " + groups_[g] + "\n";
                any = true;
            }
            out += "f";
            for (int i : t.v) {
                // OBJ counts from 1, and positions, texture positions and normals were written in
                // the same order, so one number serves all three: triangle 0, 1, 2 becomes "f
                // 1/1/1 2/2/2 3/3/3".
                const std::string k = std::to_string(i + 1);
                out += " " + k + "/" + k + "/" + k;
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace Devserver
