/*
 * Turns request paths into relative cache file names and outside text into single URL path
 * segments. CacheRelativePath splits a path at its slashes and hands the pieces to AppendSegment,
 * which copies a piece, spells it in hexadecimal or writes its hash, as NeedsEscape and the length
 * decide. The two encodings are independent: a cache name is made from the path as the request has
 * it, percent signs included.
 */
#include "net/UrlPath.h"

#include <openssl/sha.h>

#include "platform/Storage.h"

namespace Velto::Net {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr size_t kMaxPlainSegment = 120;
// Escaped segments longer than this (in bytes of the segment) are named by their hash instead,
// so every name stays well inside the 255 bytes a file system allows, with ".Velto" added.
constexpr size_t kMaxEscapedSegment = 99;

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool IsRefusedInFileName(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return true;
    default: return false;
    }
}

bool NeedsEscape(std::string_view segment) {
    // A plain name that looks like an escaped one has to be escaped too: "a:b" becomes "%!613A62",
    // so a segment already spelled "%!613A62" must not keep that spelling.
    if (segment.empty() || segment == "." || segment == ".." || segment.starts_with("%!") ||
        segment.starts_with("%#"))
        return true;
    if (segment.size() > kMaxPlainSegment) return true;
    for (unsigned char c : segment)
        if (IsRefusedInFileName(c)) return true;
    return false;
}

void AppendSegment(std::string& out, std::string_view segment) {
    if (!NeedsEscape(segment)) {
        out.append(segment);
        return;
    }
    // At 99 bytes the hexadecimal form takes 2 + 198 bytes, 206 with ".Velto"; the hash form takes
    // 2 + 64 at any length.
    if (segment.size() > kMaxEscapedSegment) {
        // "%#" and the SHA-256 of the segment: a long id still gets a cache file of its own.
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(segment.data()), segment.size(), digest);
        out += "%#";
        for (unsigned char c : digest) {
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        return;
    }
    out += "%!";
    for (unsigned char c : segment) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

}  // namespace

std::string EncodePathSegment(std::string_view text) {
    const bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(text.size());
    // Bytes are read as unsigned so that the shift gives an index from 0 to 15 above 0x7F as well:
    // the bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if (IsUnreserved(c) && !onlyDots) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string CacheRelativePath(std::string_view command) {
    if (command.starts_with('/')) command.remove_prefix(1);
    std::string out;
    out.reserve(command.size() + 8);
    // "/a//b" gives the segments "a", "" and "b", hence "a/%!/b.Velto". The last segment has no
    // slash behind it and ends the loop, so a path of just "/" still gets a name, "%!.Velto".
    while (true) {
        const size_t slash = command.find('/');
        AppendSegment(out, command.substr(0, slash));
        if (slash == std::string_view::npos) break;
        out += '/';
        command.remove_prefix(slash + 1);
    }
    out += ".Velto";
    return out;
}

std::string CacheFolder() { return Platform::Storage::DataDirectory() + "/Cached"; }

std::string CachedFilePath(std::string_view command) { return CacheFolder() + "/" + CacheRelativePath(command); }

}  // namespace Velto::Net
