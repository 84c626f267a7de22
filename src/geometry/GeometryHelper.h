#pragma once
// Small geometry operations on room outlines and meshes, shared by the room builder, the
// records (a sub-area's dimensions) and the catalogue (which adds the model reader in
// catalogue/MeshParser.h to this namespace). Outline points are 2D: plan (x, y), or scene (x, z).
// Stateless; any thread.
#include <memory>
#include <span>

#include "platform/Math.h"
#include "platform/Mesh.h"

namespace GeometryHelper {

// Even-odd test with a horizontal probe from left of the outline's box to the point.
// A point outside the box gives false silently; otherwise the result is logged (debug).
bool IsInsideArea(std::span<const Platform::Vector2> outline, const Platform::Vector2& point);

// Whether segment 1 meets segment 2. An end point on the other segment counts as meeting;
// parallel and collinear segments never do (even when they overlap).
bool Intersects(const Platform::Vector2& line1Start, const Platform::Vector2& line1End,
                const Platform::Vector2& line2Start, const Platform::Vector2& line2End);

// Extent of the outline: (width in x, height, depth in y). A size, not a position; units as given.
// An empty outline gives (0, height, 0).
Platform::Vector3 GetBoundingBox(std::span<const Platform::Vector2> outline, float height);

// Turns the mesh inside out: normals negated, every triangle's first two corners swapped,
// then normals and bounds recalculated. Returns the same mesh.
Platform::Mesh& InvertNormals(Platform::Mesh& mesh);
std::shared_ptr<Platform::Mesh> InvertNormals(std::shared_ptr<Platform::Mesh> mesh);

}  // namespace GeometryHelper
