/*
 * Turns the "transfers" settings into a deadline and size ceiling per kind of transfer, and works
 * out the kind from a backend path. Reading goes from the whole object to a kind to a single
 * number, each level adding its part to the error text. Paths are cut into segments first, so the
 * choice rests on whole names and not on substrings.
 */
#include "net/TransferLimits.h"

#include <boost/json.hpp>

#include <vector>

namespace Velto::Net {

namespace {

namespace bj = boost::json;

// A whole number from min up (JSON integers only).
bool ReadWhole(const bj::object& o, const char* key, long long min, long long& out, std::string& error) {
    // A missing key counts as success and leaves out alone, which is how defaults survive.
    const bj::value* v = o.if_contains(key);
    if (!v) return true;
    // Starts one below the minimum as the mark for "unusable": a string, a fraction such as 1.5 or
    // an unsigned value of 2^62 and up leaves it there and fails the test below. The bound also
    // keeps the cast within range.
    long long n = min - 1;
    if (v->is_int64())
        n = v->get_int64();
    else if (v->is_uint64() && v->get_uint64() < (1ull << 62))
        n = static_cast<long long>(v->get_uint64());
    if (n < min) {
        error = std::string("\"") + key + "\" must be a whole number of at least " + std::to_string(min);
        return false;
    }
    out = n;
    return true;
}

bool ReadLimit(const bj::object& o, const char* key, TransferLimit& limit, std::string& error) {
    const bj::value* v = o.if_contains(key);
    if (!v) return true;
    if (!v->is_object()) {
        error = std::string("\"transfers.") + key + "\" must be an object";
        return false;
    }
    // Seeded with the current values, so a member that is absent is written back unchanged.
    long long seconds = limit.deadlineSeconds;
    long long bytes = static_cast<long long>(limit.maxBytes);
    // A deadline of 0 or a limit of 0 would make every transfer of the kind fail.
    if (!ReadWhole(v->get_object(), "deadlineSeconds", 1, seconds, error) ||
        !ReadWhole(v->get_object(), "maxBytes", 1, bytes, error)) {
        // Names the kind in front of the member's fault; a zero size for models reads:
        // transfers.models: "maxBytes" must be a whole number of at least 1.
        error = std::string("transfers.") + key + ": " + error;
        return false;
    }
    limit.deadlineSeconds = static_cast<long>(seconds);
    limit.maxBytes = static_cast<size_t>(bytes);
    return true;
}

// Drops the query and empty pieces: "/product//17/model?x=1" gives product, 17, model. The results
// are views into path, so its characters must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
    if (size_t q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
    std::vector<std::string_view> out;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        size_t end = path.find('/');
        out.push_back(path.substr(0, end));
        if (end == std::string_view::npos) break;
        // Leaves the slash in front; the next round strips it.
        path.remove_prefix(end);
    }
    return out;
}

}  // namespace

const TransferLimit& TransferLimits::For(TransferKind kind) const {
    switch (kind) {
    case TransferKind::Model: return models;
    case TransferKind::Texture: return textures;
    case TransferKind::Picture: return pictures;
    case TransferKind::Record: break;
    }
    // Records are also the answer for a value outside the enum.
    return records;
}

bool TransferLimits::FromJson(const boost::json::value& json, std::string& error) {
    if (!json.is_object()) {
        error = "\"transfers\" must be an object";
        return false;
    }
    // Works on a copy that replaces the limits once all four kinds have been read, so a fault in
    // the last one doesn't leave the first three changed.
    TransferLimits read = *this;
    const bj::object& o = json.get_object();
    if (!ReadLimit(o, "records", read.records, error) || !ReadLimit(o, "models", read.models, error) ||
        !ReadLimit(o, "textures", read.textures, error) || !ReadLimit(o, "pictures", read.pictures, error))
        return false;
    *this = read;
    return true;
}

TransferKind TransferKindForCommand(std::string_view command) {
    const std::vector<std::string_view> s = Segments(command);
    if (s.empty()) return TransferKind::Record;
    const std::string_view last = s.back();
    // Product paths are judged by their last segment at any depth from two up:
    // "/product/17/picture" is a picture, "/product/17" a record.
    if (s.size() >= 2 && s.front() == "product") {
        if (last == "model") return TransferKind::Model;
        if (last == "texture" || last == "specularTexture" || last == "glossTexture") return TransferKind::Texture;
        if (last == "picture") return TransferKind::Picture;
    }
    // "/variation/<id>/texture/<name>" and "/variation/<id>/picture/<name>".
    if (s.size() == 4 && s[0] == "variation") {
        if (s[2] == "texture") return TransferKind::Texture;
        if (s[2] == "picture") return TransferKind::Picture;
    }
    return TransferKind::Record;
}

const char* TransferKindName(TransferKind kind) {
    switch (kind) {
    case TransferKind::Model: return "model";
    case TransferKind::Texture: return "texture";
    case TransferKind::Picture: return "picture";
    case TransferKind::Record: break;
    }
    return "record";
}

}  // namespace Velto::Net
