#include "loaders/MeshParser.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <fast_float/fast_float.h>

#include "geometry/Triangulator.h"

using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;

namespace GeometryHelper {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the white space (as a text trim sees it) that starts at p, 0 when none: ASCII
// space, tab and line-ending characters, and the Unicode spaces in UTF-8 (no-break space,
// the en/em spaces, line and paragraph separators, the ideographic space).
inline size_t SpaceAt(const char* p, const char* end) {
    const auto u = [&](ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const ptrdiff_t left = end - p;
    if (left <= 0) return 0;
    const unsigned char c = u(0);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && left >= 2 && (u(1) == 0xA0 || u(1) == 0x85)) return 2;
    if (c == 0xE1 && left >= 3 && u(1) == 0x9A && u(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && left >= 3) {
        if (u(1) == 0x80 && ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF)) return 3;
        if (u(1) == 0x81 && u(2) == 0x9F) return 3;  // U+205F
    }
    if (c == 0xE3 && left >= 3 && u(1) == 0x80 && u(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white space that ends at end, 0 when none.
inline size_t SpaceBefore(const char* begin, const char* end) {
    for (size_t n : {size_t(1), size_t(2), size_t(3)}) {
        if (static_cast<size_t>(end - begin) >= n && SpaceAt(end - n, end) == n) return n;
    }
    return 0;
}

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
    // "nan", "inf" and numbers beyond the float range are no coordinates.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(out);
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
    struct Corner {
        uint32_t position, texture, normal;  // 1-based; 0 = absent
    };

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

    size_t normalCount = 0;  // "vn" lines read so far (normals count only as indices)
    // The face being read, and the ear clipper of faces with five or more corners (quiet: a
    // refused face is fanned instead; no cap on its corners beyond the line's length).
    std::vector<Corner> faceCorners;
    std::vector<uint32_t> faceCombined;
    std::vector<Vector2> facePlane;
    Triangulator faceClipper{std::numeric_limits<size_t>::max(), false};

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
        normalCount = 0;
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
    // A negative index counts back from the last of the `available` items read so far (-1 is
    // the last) and is given back as the 1-based index it names.
    bool ReadIndex(const char*& p, const char* end, bool allowEmpty, size_t available, const char* kind,
                   uint32_t& out, size_t lineNumber, std::string_view token) {
        const bool relative = p < end && *p == '-';
        if (relative) {
            ++p;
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
            if (allowEmpty && !relative && (p == end || *p == '/')) {
                out = 0;
                return true;
            }
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
        }
        if (value == 0) {
            return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" uses index 0");
        }
        if (relative) {
            if (value > available) {
                return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" counts back " +
                                            std::to_string(value) + " " + kind + " but only " +
                                            std::to_string(available) + " were read");
            }
            value = available + 1 - value;
        }
        out = static_cast<uint32_t>(value);
        return true;
    }

    // A corner token v, v/t, v/t/n or v//n; errors name the token.
    bool ParseCorner(std::string_view token, size_t lineNumber, Corner& corner) {
        const char* p = token.data();
        const char* end = p + token.size();
        uint32_t position = 0, texture = 0, normal = 0;
        if (!ReadIndex(p, end, false, positions.size(), "positions", position, lineNumber, token)) {
            return false;
        }
        if (p < end) {
            if (*p != '/') {
                return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
            }
            ++p;
            if (!ReadIndex(p, end, true, uvs.size(), "texture coordinates", texture, lineNumber, token)) {
                return false;
            }
            if (p < end) {
                if (*p != '/') {
                    return Fail(lineNumber, "face corner \"" + std::string(token.substr(0, 40)) + "\" does not read");
                }
                ++p;
                if (!ReadIndex(p, end, false, normalCount, "normals", normal, lineNumber, token)) {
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
        faceCorners.clear();
        for (;;) {
            SkipBlanks(p, end);
            if (p == end) {
                break;
            }
            // Common forms read in place; anything unusual (relative indices among them) is read
            // again by ParseCorner, which also names what is wrong.
            const char* start = p;
            Corner c{0, 0, 0};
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
            faceCorners.push_back(c);
        }
        const size_t count = faceCorners.size();
        if (count < 3) {
            return true;
        }
        faceCombined.resize(count);
        for (size_t i = 0; i < count; ++i) {
            if (!Combine(faceCorners[i], lineNumber, faceCombined[i])) {
                return false;
            }
        }
        const uint32_t* v = faceCombined.data();
        // Winding reversed for the mirrored positions: (a, b, c) -> (b, a, c); a quad is split
        // along its a-c diagonal.
        if (count <= 4) {
            AddTriangle(v[1], v[0], v[2]);
            if (count == 4) {
                AddTriangle(v[0], v[3], v[2]);
            }
            return true;
        }
        AddPolygon();
        return true;
    }

    // A face of five or more corners, as exporters write n-gons: ear-clipped in its own plane.
    // The plane's normal is the face's Newell normal, so that the polygon runs counter-clockwise
    // in the projection; the clipper's clockwise triangles are then the reversed winding that
    // the mirrored positions need. A face without area is dropped; one the clipper refuses
    // (not flat enough, or crossing itself) is fanned from its first corner, so that it shows.
    void AddPolygon() {
        const size_t count = faceCombined.size();
        Vector3 normal(0.0f);
        for (size_t i = 0; i < count; ++i) {
            const Vector3& a = combinedPos[faceCombined[i]];
            const Vector3& b = combinedPos[faceCombined[(i + 1) % count]];
            normal += Vector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        const float length = glm::length(normal);
        if (!(length > 0.0f) || !std::isfinite(length)) {
            return;
        }
        normal /= length;
        const Vector3 helper = std::fabs(normal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 u = glm::normalize(glm::cross(helper, normal));
        const Vector3 w = glm::cross(normal, u);  // u x w = normal
        facePlane.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const Vector3& q = combinedPos[faceCombined[i]];
            facePlane[i] = Vector2(glm::dot(q, u), glm::dot(q, w));
        }
        const std::vector<int> indices = faceClipper.Triangulate(facePlane);
        if (indices.size() == 3 * (count - 2) || (!indices.empty() && faceClipper.LastError().empty())) {
            for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                AddTriangle(faceCombined[indices[t]], faceCombined[indices[t + 1]], faceCombined[indices[t + 2]]);
            }
            return;
        }
        for (size_t i = 1; i + 1 < count; ++i) {
            AddTriangle(faceCombined[i], faceCombined[0], faceCombined[i + 1]);
        }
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
        // Trimmed of all white space: "\r\r\n" endings and trailing no-break spaces included.
        for (size_t n; (n = SpaceAt(p, end)) != 0;) {
            p += n;
        }
        for (size_t n; (n = SpaceBefore(p, end)) != 0;) {
            end -= n;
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
                ++normalCount;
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
