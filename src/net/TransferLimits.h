#pragma once
// How long one transfer may take in all and how much of its answer may be held, by what it
// fetches. A product record is a few kilobytes, a model or a texture at most some megabytes:
// each kind gets its own ceiling, so a slow or endless answer fails alone, soon, and without
// taking the process's memory. Read from "transfers" in WebRequesterSettings.json:
//   "transfers": { "records":  { "deadlineSeconds": 30,  "maxBytes": 1048576 },
//                  "models":   { "deadlineSeconds": 120, "maxBytes": 67108864 },
//                  "textures": { "deadlineSeconds": 120, "maxBytes": 33554432 },
//                  "pictures": { "deadlineSeconds": 60,  "maxBytes": 8388608 } }
// Every member is optional (defaults as shown).
#include <boost/json/value.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace Velto::Net {

enum class TransferKind { Record, Model, Texture, Picture };

struct TransferLimit {
    long deadlineSeconds = 30;
    size_t maxBytes = size_t{1} * 1024 * 1024;

    std::chrono::milliseconds Deadline() const { return std::chrono::seconds(deadlineSeconds); }
};

struct TransferLimits {
    TransferLimit records{30, size_t{1} * 1024 * 1024};
    TransferLimit models{120, size_t{64} * 1024 * 1024};
    TransferLimit textures{120, size_t{32} * 1024 * 1024};
    TransferLimit pictures{60, size_t{8} * 1024 * 1024};

    const TransferLimit& For(TransferKind kind) const;
    // Reads the "transfers" object; false with the fault (nothing changed) when it is malformed.
    bool FromJson(const boost::json::value& json, std::string& error);
};

// The kind of a backend path: ".../model" a model; ".../texture", ".../specularTexture",
// ".../glossTexture" and "/variation/<id>/texture/<name>" textures; ".../picture" and
// "/variation/<id>/picture/<name>" pictures; everything else a record. A query is ignored.
TransferKind TransferKindForCommand(std::string_view command);

const char* TransferKindName(TransferKind kind);

}  // namespace Velto::Net
