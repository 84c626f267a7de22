#pragma once
// Reads the Wavefront OBJ subset of product models into meshes, one per "g"/"o" name.
//
// Positions are mirrored on x (x becomes -x) and every triangle's winding is reversed, so faces
// keep facing outwards in the left-handed scene; the file's normals only decide which corners
// are shared, since each mesh's normals, bounds and tangents are recomputed. Each distinct
// (position, normal, texture) index triple is one combined vertex, numbered in order of first use
// across the file; every mesh numbers its own vertices in order of first use. A quad is split
// along its first-third diagonal; a face of five or more corners is ear-clipped in its own plane
// (fanned when it crosses itself, dropped when it has no area). A negative index counts back
// from the last position, texture coordinate or normal read so far (-1 is the last).
//
// Bad text (a face corner naming a position not read yet, index 0, a relative index reaching
// before the first item, a number that does not read or is not finite, a "v"/"vn"/"vt" line with
// fewer than two numbers) makes the whole model unreadable: no meshes and an error naming the
// line. Lines end at "\n" and are trimmed of all white space ("\r", no-break spaces included);
// tokens are separated by runs of spaces or tabs. The parser does not log; the caller decides.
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
