// libFuzzer target: any bytes as OBJ text. Besides the sanitizers' checks, a model that reads
// must be well formed: every index inside its mesh, attributes one per vertex.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loaders/MeshParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GeometryHelper::ParseMeshResult result = GeometryHelper::ParseMesh(text, 1.0f);
    if (!result.Ok()) {
        if (!result.meshes.empty()) __builtin_trap();
        return 0;
    }
    if (result.meshes.empty()) __builtin_trap();
    for (const auto& mesh : result.meshes) {
        const size_t count = mesh->GetVertexCount();
        if (mesh->GetUV().size() != count || mesh->GetNormals().size() != count ||
            mesh->GetTangents().size() != count) {
            __builtin_trap();
        }
        for (uint32_t index : mesh->GetTriangles(0)) {
            if (index >= count) __builtin_trap();
        }
    }
    return 0;
}
