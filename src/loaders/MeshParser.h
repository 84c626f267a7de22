#pragma once
// Reads the Wavefront OBJ subset of product models into meshes, one per "g"/"o" name.
//
// Positions are mirrored on x (x becomes -x) and every triangle's winding is reversed, so faces
// keep facing outwards in the left-handed scene; the file's normals only decide which corners
// are shared, since each mesh's normals, bounds and tangents are recomputed. Each distinct
// (position, normal, texture) index triple is one combined vertex, numbered in order of first use
// across the file; every mesh numbers its own vertices in order of first use. Faces with three
// or four corners are kept, others dropped.
//
// Bad text (a face corner naming a position not read yet, a zero or negative index, a number that
// does not read, a "v"/"vn"/"vt" line with fewer than two numbers) makes the whole model
// unreadable: no meshes and an error naming the line. Tokens are separated by runs of spaces or
// tabs; lines end at "\n" or "\r\n". The parser does not log; the caller decides.
//
// Any thread; each thread keeps its own reusable working buffers.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"

namespace GeometryHelper {

struct ParseMeshResult {
    std::vector<std::shared_ptr<Platform::Mesh>> meshes;
    std::string error;  // empty on success
    bool Ok() const { return error.empty(); }
};

// Meshes named after the "g"/"o" names in order of first appearance; "mesh" when there is none.
ParseMeshResult ParseMesh(std::string_view meshInfo, float scale);
// The same on lines already split; name is the mesh name used when there is no "g"/"o" line.
ParseMeshResult ParseMeshInfo(std::string_view name, std::span<const std::string_view> lines, float scale);

// Components of a "v" line ("v" first): (-x, y, z), or (-x, y, 0) with only two numbers.
std::optional<Platform::Vector3> ParseVectorFromCMPSInverted(std::span<const std::string_view> cmps);
// Components of a line: (x, y, z), or (x, y, 0) with only two numbers.
std::optional<Platform::Vector3> ParseVectorFromCMPS(std::span<const std::string_view> cmps);

// Releases the calling thread's working buffers (they are otherwise kept for the next model).
void ReleaseParseBuffers();

}  // namespace GeometryHelper
