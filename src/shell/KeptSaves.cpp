/*
 * Stores configurations that have not reached the backend as JSON files and reads them back for
 * one owner. Keep and Forget work out the path from the same keys through FileNameFor, so a later
 * save replaces the earlier one and a removal needs no search. For walks the folder, hands the
 * text of a file to Parse and filters on the keys found inside it. Nothing is held in memory: the
 * folder is the whole state, and a call looks at it afresh.
 */
#include "shell/KeptSaves.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "data/Json.h"
#include "platform/Log.h"
#include "platform/Storage.h"

namespace Velto::Shell {

namespace fs = std::filesystem;
namespace bj = boost::json;

namespace {

// The start value is a parameter so that one text can give two different hashes. The constants and
// the xor-then-multiply order decide the file names, so after a change to them For would skip the
// files already on disk and Forget would not find them. Overflow is meant: unsigned arithmetic
// wraps at 64 bits.
uint64_t Fnv1a(const std::string& text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Fills the string from the right, four bits at a time, so the width stays 16 with leading zeros:
// 0x1f gives "000000000000001f".
std::string Hex(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i) {
        s[static_cast<size_t>(i)] = digits[v & 15];
        v >>= 4;
    }
    return s;
}

// A missing key and a value that is not a string both give an empty string; Parse decides which
// fields may be empty.
std::string Text(const bj::object& o, const char* key) {
    const bj::value* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

}  // namespace

std::string KeptSaves::Directory() { return Platform::Storage::DataDirectory() + "/KeptSaves"; }

std::string KeptSaves::FileNameFor(const std::string& owner, const std::string& environment,
                                   const std::string& subAreaID) {
    // Lengths go into the hash too, so that ("ab", "c") and ("a", "bc") differ.
    const std::string key = std::to_string(owner.size()) + ":" + owner + "|" + std::to_string(environment.size()) +
                            ":" + environment + "|" + std::to_string(subAreaID.size()) + ":" + subAreaID;
    // The owner "ab", an empty environment and sub-area "c" give the key "2:ab|0:|1:c". Two hashes
    // of it make 32 hex digits, which makes it far less likely that two keys share a file.
    return "save-" + Hex(Fnv1a(key)) + Hex(Fnv1a(key, 0x84222325cbf29ce4ull)) + ".json";
}

bool KeptSaves::Keep(const KeptSave& save) {
    // An empty environment is accepted, here as in Parse; both refuse an empty owner or sub-area.
    if (save.owner.empty() || save.subAreaID.empty()) return false;
    bj::object o;
    o["owner"] = save.owner;
    o["environment"] = save.environment;
    o["subAreaID"] = save.subAreaID;
    o["subAreaName"] = save.subAreaName;
    o["savedAt"] = save.savedAt;
    o["configuration"] = save.configuration;
    const std::string path = Directory() + "/" + FileNameFor(save.owner, save.environment, save.subAreaID);
    if (!Platform::Storage::WriteFileAtomically(path, bj::serialize(o))) {
        Platform::Log::Warning("[KeptSaves.Keep] could not keep the save of sub-area " + save.subAreaID);
        return false;
    }
    return true;
}

std::optional<KeptSave> KeptSaves::Parse(const std::string& text) {
    std::string error;
    std::optional<bj::value> json = Data::Json::ParseText(text, error);
    if (!json || !json->is_object()) return std::nullopt;
    const bj::object& o = json->as_object();
    KeptSave s;
    s.owner = Text(o, "owner");
    s.environment = Text(o, "environment");
    s.subAreaID = Text(o, "subAreaID");
    s.subAreaName = Text(o, "subAreaName");
    // Without a numeric time savedAt stays 0, and For then sorts the save to the front.
    if (const bj::value* t = o.if_contains("savedAt"); t && t->is_number()) s.savedAt = t->to_number<double>();
    const bj::value* c = o.if_contains("configuration");
    if (s.owner.empty() || s.subAreaID.empty() || !c || !c->is_object()) return std::nullopt;
    s.configuration = c->as_object();
    return s;
}

std::vector<KeptSave> KeptSaves::For(const std::string& owner, const std::string& environment) {
    std::vector<KeptSave> out;
    std::error_code ec;
    // The error-code forms do not throw: when the folder cannot be opened, ec ends the loop at
    // once and the result is empty.
    for (fs::directory_iterator it(Directory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || it->path().extension() != ".json") continue;
        // The size is checked before reading, so an oversized file is not loaded into memory. A
        // failed size query also lands here.
        if (it->file_size(fileEc) > kMaxFileBytes || fileEc) {
            Platform::Log::Warning("[KeptSaves.For] " + it->path().filename().string() + " is too large; left alone");
            continue;
        }
        std::optional<std::string> text = Platform::Storage::ReadFile(it->path().string());
        if (!text) continue;
        std::optional<KeptSave> save = Parse(*text);
        if (!save) {
            Platform::Log::Warning("[KeptSaves.For] " + it->path().filename().string() + " does not parse; left alone");
            continue;
        }
        if (save->owner != owner || save->environment != environment) continue;
        // A file only counts under its own name: one copied over another is not offered.
        if (it->path().filename().string() != FileNameFor(save->owner, save->environment, save->subAreaID)) continue;
        out.push_back(std::move(*save));
    }
    // Saves with an equal time come in no fixed order, as std::sort is not stable.
    std::sort(out.begin(), out.end(), [](const KeptSave& a, const KeptSave& b) { return a.savedAt < b.savedAt; });
    return out;
}

void KeptSaves::Forget(const std::string& owner, const std::string& environment, const std::string& subAreaID) {
    // With an error code, a missing file or a failed removal does not throw.
    std::error_code ec;
    fs::remove(Directory() + "/" + FileNameFor(owner, environment, subAreaID), ec);
}

}  // namespace Velto::Shell
