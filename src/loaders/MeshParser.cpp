#include "loaders/MeshParser.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <fast_float/fast_float.h>

using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;

namespace GeometryHelper {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole token as a float, point as decimal separator, sign and exponent allowed.
inline bool ReadFloat(std::string_view token, float& out) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+') {
        ++first;
        if (first < last && (*first == '-' || *first == '+')) {
            return false;
        }
    }
    if (first == last) {
        return false;
    }
    auto result = fast_float::from_chars(first, last, out);
    return result.ec == std::errc() && result.ptr == last;
}

constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The float token starting at p (p is not blank), advancing p past it. Plain decimals of up to
// seven digits, as exporters write them, are read directly: mantissa and power of ten are both
// exact floats, so one division rounds correctly, as fast_float would. Anything else goes to
// fast_float.
inline bool ReadFloatAt(const char*& p, const char* end, float& out, std::string_view& token) {
    const char* start = p;
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    uint32_t mantissa = 0;
    int digits = 0, decimals = 0;
    while (q < end && static_cast<unsigned>(*q - '0') < 10) {
        mantissa = mantissa * 10 + static_cast<uint32_t>(*q - '0');
        ++digits;
        ++q;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && static_cast<unsigned>(*q - '0') < 10) {
            mantissa = mantissa * 10 + static_cast<uint32_t>(*q - '0');
            ++digits;
            ++decimals;
            ++q;
        }
    }
    if (digits > 0 && digits <= 7 && (q == end || IsBlank(*q))) {
        const float value = static_cast<float>(mantissa) / kPow10[decimals];
        out = negative ? -value : value;
        p = q;
        token = std::string_view(start, static_cast<size_t>(q - start));
        return true;
    }
    while (q < end && !IsBlank(*q)) {
        ++q;
    }
    p = q;
    token = std::string_view(start, static_cast<size_t>(q - start));
    return ReadFloat(token, out);
}

inline void SkipBlanks(const char*& p, const char* end) {
    while (p < end && IsBlank(*p)) {
        ++p;
    }
}

// Working state of one read; kept per thread so that the buffers are reused between models.
struct Reader {
    // Raw attributes as read.
    std::vector<Vector3> positions;
    std::vector<Vector2> uvs;

    // Combined vertices: their attributes, and per position a chain of the combined vertices
    // using it, keyed by their (normal, texture) indices (0 = absent).
    std::vector<Vector3> combinedPos;
    std::vector<Vector2> combinedUV;
    std::vector<uint32_t> chainHead;  // per position
    std::vector<uint32_t> chainNext, keyNormal, keyTexture;  // per combined vertex

    // Triangles as combined indices, with runs of the same name.
    std::vector<uint32_t> triangles;
    struct Run {
        uint32_t name;
        uint32_t firstTriangle;
    };
    std::vector<Run> runs;

    // Names: id 0 is the initial name.
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> nameIds;
    std::vector<uint32_t> listed;  // ids in order of first appearance in "g"/"o" lines
    std::vector<char> isListed;
    bool sawName = false;
    uint32_t current = 0;

    std::vector<uint32_t> localOf;  // combined -> local, per mesh being built

    std::string error;

    void Reset(std::string_view initialName) {
        positions.clear();
        uvs.clear();
        combinedPos = {};
        combinedUV = {};
        chainHead.clear();
        chainNext.clear();
        keyNormal.clear();
        keyTexture.clear();
        triangles.clear();
        runs.clear();
        names.assign(1, std::string(initialName));
        nameIds.clear();
        nameIds.emplace(std::string(initialName), 0);
        listed.clear();
        isListed.assign(1, 0);
        sawName = false;
        current = 0;
        error.clear();
    }

    bool Fail(size_t lineNumber, const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    }

    bool ReadVectorLine(const char* p, const char* end, size_t lineNumber, const char* kind, Vector3& out) {
        float v[3] = {0, 0, 0};
        int count = 0;
        for (; count < 3; ++count) {
            SkipBlanks(p, end);
            if (p == end) {
                break;
            }
            std::string_view token;
            if (!ReadFloatAt(p, end, v[count], token)) {
                return Fail(lineNumber, std::string("\"") + kind + "\" number \"" + std::string(token.substr(0, 40)) +
                                            "\" does not read");
            }
        }
        if (count < 2) {
            return Fail(lineNumber, std::string("\"") + kind + "\" needs at least two numbers");
        }
        out = Vector3(v[0], v[1], v[2]);
        return true;
    }

    // One index field of a face corner: digits, at least one unless empty is allowed (0 = empty).
    bool ReadIndex(const char*& p, const char* end, bool allowEmpty, uint32_t& out, size_t lineNumber,
                   std::string_view token) {
        if (p < end && *p == '-') {
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) +
                                        "\" uses a negative (relative) index, which is not supported");
        }
        uint64_t value = 0;
        const char* start = p;
        while (p < end && static_cast<unsigned>(*p - '0') < 10) {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
            if (p - start > 10) {
                break;
            }
        }
        if (value > 0x7fffffffu) {
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" has an index too large");
        }
        if (p == start) {
            if (allowEmpty && (p == end || *p == '/')) {
                out = 0;
                return true;
            }
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
        }
        if (value == 0) {
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" uses index 0");
        }
        out = static_cast<uint32_t>(value);
        return true;
    }

    struct Corner {
        uint32_t position, texture, normal;  // 1-based; 0 = absent
    };

    // A corner token v, v/t, v/t/n or v//n; errors name the token.
    bool ParseCorner(std::string_view token, size_t lineNumber, Corner& corner) {
        const char* p = token.data();
        const char* end = p + token.size();
        uint32_t position = 0, texture = 0, normal = 0;
        if (!ReadIndex(p, end, false, position, lineNumber, token)) {
            return false;
        }
        if (p < end) {
            if (*p != '/') {
                return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
            }
            ++p;
            if (!ReadIndex(p, end, true, texture, lineNumber, token)) {
                return false;
            }
            if (p < end) {
                if (*p != '/') {
                    return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
                }
                ++p;
                if (!ReadIndex(p, end, false, normal, lineNumber, token)) {
                    return false;
                }
                if (p != end) {
                    return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
                }
            }
        }
        corner = Corner{position, texture, normal};
        return true;
    }

    // The combined vertex of a corner, made on first use.
    bool Combine(const Corner& corner, size_t lineNumber, uint32_t& combined) {
        const uint32_t position = corner.position, texture = corner.texture, normal = corner.normal;
        if (position > positions.size()) {
            return Fail(lineNumber, "face names position " + std::to_string(position) + " but only " +
                                        std::to_string(positions.size()) + " were read");
        }
        for (uint32_t c = chainHead[position - 1]; c != kNone; c = chainNext[c]) {
            if (keyNormal[c] == normal && keyTexture[c] == texture) {
                combined = c;
                return true;
            }
        }
        combined = static_cast<uint32_t>(combinedPos.size());
        combinedPos.push_back(positions[position - 1]);
        combinedUV.push_back(texture != 0 && texture <= uvs.size() ? uvs[texture - 1] : Vector2(0.0f));
        keyNormal.push_back(normal);
        keyTexture.push_back(texture);
        chainNext.push_back(chainHead[position - 1]);
        chainHead[position - 1] = combined;
        return true;
    }

    void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
        if (runs.empty() || runs.back().name != current) {
            runs.push_back({current, static_cast<uint32_t>(triangles.size() / 3)});
        }
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
    }

    // Digits at p, at most nine of them (so no overflow); false when there are none.
    static inline bool Digits(const char*& p, const char* end, uint32_t& value) {
        const char* start = p;
        uint32_t v = 0;
        while (p < end && static_cast<unsigned>(*p - '0') < 10 && p - start < 9) {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
        }
        value = v;
        return p != start;
    }

    bool ReadFace(const char* p, const char* end, size_t lineNumber) {
        Corner corners[4];
        int count = 0;
        for (;;) {
            SkipBlanks(p, end);
            if (p == end) {
                break;
            }
            if (count == 4) {
                return true;  // five or more corners: only triangles and quads are kept
            }
            // Common forms read in place; anything unusual is read again by ParseCorner, which
            // also names what is wrong.
            const char* start = p;
            Corner& c = corners[count++];
            c = Corner{0, 0, 0};
            bool fast = Digits(p, end, c.position) && c.position != 0;
            if (fast && p < end && *p == '/') {
                ++p;
                if (p < end && *p != '/') {
                    fast = Digits(p, end, c.texture) && c.texture != 0;
                }
                if (fast && p < end && *p == '/') {
                    ++p;
                    fast = Digits(p, end, c.normal) && c.normal != 0;
                }
            }
            if (!fast || (p < end && !IsBlank(*p))) {
                while (p < end && !IsBlank(*p)) {
                    ++p;
                }
                if (!ParseCorner(std::string_view(start, static_cast<size_t>(p - start)), lineNumber, c)) {
                    return false;
                }
            }
        }
        if (count < 3) {
            return true;
        }
        uint32_t combined[4];
        for (int i = 0; i < count; ++i) {
            if (!Combine(corners[i], lineNumber, combined[i])) {
                return false;
            }
        }
        // Winding reversed for the mirrored positions: (a, b, c) -> (b, a, c); a quad is split
        // along its a-c diagonal.
        AddTriangle(combined[1], combined[0], combined[2]);
        if (count == 4) {
            AddTriangle(combined[0], combined[3], combined[2]);
        }
        return true;
    }

    void SetName(std::string_view rest) {
        sawName = true;
        auto found = nameIds.find(std::string(rest));
        uint32_t id;
        if (found == nameIds.end()) {
            id = static_cast<uint32_t>(names.size());
            names.emplace_back(rest);
            nameIds.emplace(std::string(rest), id);
            isListed.push_back(0);
        } else {
            id = found->second;
        }
        if (!isListed[id]) {
            isListed[id] = 1;
            listed.push_back(id);
        }
        current = id;
    }

    bool ReadLine(const char* p, const char* end, size_t lineNumber) {
        if (end > p && end[-1] == '\r') {
            --end;
        }
        while (p < end && IsBlank(*p)) {
            ++p;
        }
        while (end > p && IsBlank(end[-1])) {
            --end;
        }
        if (p == end || *p == '#') {
            return true;
        }
        const char c0 = p[0];
        const char c1 = end - p > 1 ? p[1] : '\0';
        const bool c1Blank = IsBlank(c1);
        if (c0 == 'v') {
            if (c1Blank || end - p == 1) {
                Vector3 v;
                if (!ReadVectorLine(p + 1, end, lineNumber, "v", v)) {
                    return false;
                }
                positions.emplace_back(-v.x, v.y, v.z);
                chainHead.push_back(kNone);
                return true;
            }
            const char c2 = end - p > 2 ? p[2] : '\0';
            if (c1 == 'n' && (IsBlank(c2) || end - p == 2)) {
                Vector3 n;
                if (!ReadVectorLine(p + 2, end, lineNumber, "vn", n)) {
                    return false;
                }
                return true;  // read to check it; normals are recomputed from the triangles
            }
            if (c1 == 't' && (IsBlank(c2) || end - p == 2)) {
                Vector3 t;
                if (!ReadVectorLine(p + 2, end, lineNumber, "vt", t)) {
                    return false;
                }
                uvs.emplace_back(t.x, t.y);
                return true;
            }
            return true;
        }
        if (c0 == 'f' && c1Blank) {
            return ReadFace(p + 2, end, lineNumber);
        }
        if ((c0 == 'g' || c0 == 'o') && (c1Blank || end - p == 1)) {
            const char* rest = end - p > 1 ? p + 2 : end;
            while (rest < end && IsBlank(*rest)) {
                ++rest;
            }
            SetName(std::string_view(rest, static_cast<size_t>(end - rest)));
            return true;
        }
        return true;  // "usemtl", "mtllib", "s", "l", ...: not used
    }

    std::shared_ptr<Mesh> BuildMesh(uint32_t id, const std::vector<uint32_t>& runOrder,
                                    const std::vector<uint32_t>& runStart, float scale, bool identity) {
        auto mesh = std::make_shared<Mesh>(names[id]);
        const size_t triangleTotal = triangles.size() / 3;
        std::vector<Vector3> vertices;
        std::vector<Vector2> uv;
        std::vector<uint32_t> indices;
        if (identity) {
            vertices = std::move(combinedPos);
            uv = std::move(combinedUV);
            indices = std::move(triangles);
            if (scale != 1.0f) {
                for (Vector3& v : vertices) {
                    v *= scale;
                }
            }
        } else {
            if (localOf.size() < combinedPos.size()) {
                localOf.resize(combinedPos.size(), kNone);
            }
            std::vector<uint32_t> used;  // local -> combined
            for (uint32_t r = runStart[id]; r < runStart[id + 1]; ++r) {
                const uint32_t run = runOrder[r];
                const size_t first = runs[run].firstTriangle;
                const size_t last = run + 1 < runs.size() ? runs[run + 1].firstTriangle : triangleTotal;
                for (size_t t = first; t < last; ++t) {
                    const uint32_t* tri = &triangles[t * 3];
                    // Corners in the face's own order (the triangle is stored as b, a, c).
                    for (int k : {1, 0, 2}) {
                        if (localOf[tri[k]] == kNone) {
                            localOf[tri[k]] = static_cast<uint32_t>(used.size());
                            used.push_back(tri[k]);
                        }
                    }
                    indices.push_back(localOf[tri[0]]);
                    indices.push_back(localOf[tri[1]]);
                    indices.push_back(localOf[tri[2]]);
                }
            }
            vertices.reserve(used.size());
            uv.reserve(used.size());
            for (uint32_t c : used) {
                vertices.push_back(combinedPos[c] * scale);
                uv.push_back(combinedUV[c]);
                localOf[c] = kNone;
            }
        }
        mesh->SetVertices(std::move(vertices));
        mesh->SetUV(std::move(uv));
        mesh->SetTriangles(std::move(indices), 0);
        mesh->RecalculateNormals();
        mesh->RecalculateBounds();
        mesh->RecalculateTangents();
        return mesh;
    }

    ParseMeshResult Finish(float scale) {
        ParseMeshResult result;
        if (!error.empty()) {
            result.error = error;
            return result;
        }
        if (!sawName) {
            listed.assign(1, 0);
        }
        // Runs bucketed by name, keeping file order within each name.
        const uint32_t nameCount = static_cast<uint32_t>(names.size());
        std::vector<uint32_t> runStart(nameCount + 1, 0);
        for (const Run& run : runs) {
            ++runStart[run.name + 1];
        }
        for (uint32_t i = 1; i <= nameCount; ++i) {
            runStart[i] += runStart[i - 1];
        }
        std::vector<uint32_t> fill(runStart.begin(), runStart.end() - 1);
        std::vector<uint32_t> runOrder(runs.size());
        for (uint32_t r = 0; r < runs.size(); ++r) {
            runOrder[fill[runs[r].name]++] = r;
        }
        // One name holding every triangle: local numbering equals the combined numbering.
        const bool identity = listed.size() == 1 && runStart[listed[0] + 1] - runStart[listed[0]] == runs.size();
        result.meshes.reserve(listed.size());
        for (uint32_t id : listed) {
            result.meshes.push_back(BuildMesh(id, runOrder, runStart, scale, identity));
        }
        return result;
    }
};

Reader& ThreadReader() {
    thread_local Reader reader;
    return reader;
}

std::optional<Vector3> VectorFromComponents(std::span<const std::string_view> cmps) {
    if (cmps.size() < 3) {
        return std::nullopt;
    }
    float v[3] = {0, 0, 0};
    for (size_t i = 1; i < cmps.size() && i <= 3; ++i) {
        if (!ReadFloat(cmps[i], v[i - 1])) {
            return std::nullopt;
        }
    }
    return Vector3(v[0], v[1], v[2]);
}

}  // namespace

ParseMeshResult ParseMesh(std::string_view meshInfo, float scale) {
    Reader& reader = ThreadReader();
    reader.Reset("mesh");
    const char* p = meshInfo.data();
    const char* end = p + meshInfo.size();
    size_t lineNumber = 0;
    while (p < end) {
        ++lineNumber;
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = newline ? newline : end;
        if (!reader.ReadLine(p, lineEnd, lineNumber)) {
            break;
        }
        p = newline ? newline + 1 : end;
    }
    return reader.Finish(scale);
}

ParseMeshResult ParseMeshInfo(std::string_view name, std::span<const std::string_view> lines, float scale) {
    Reader& reader = ThreadReader();
    reader.Reset(name);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!reader.ReadLine(lines[i].data(), lines[i].data() + lines[i].size(), i + 1)) {
            break;
        }
    }
    return reader.Finish(scale);
}

std::optional<Vector3> ParseVectorFromCMPSInverted(std::span<const std::string_view> cmps) {
    std::optional<Vector3> v = VectorFromComponents(cmps);
    if (v) {
        v->x = -v->x;
    }
    return v;
}

std::optional<Vector3> ParseVectorFromCMPS(std::span<const std::string_view> cmps) {
    return VectorFromComponents(cmps);
}

void ReleaseParseBuffers() { ThreadReader() = Reader(); }

}  // namespace GeometryHelper
