// Cache file names from arbitrary request paths: every name stays below the cache folder, holds
// no character a file system refuses, and two different paths never share a name. Also feeds
// the bytes to the cache index reader, which must treat anything unreadable as empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "net/DownloadManager.h"
#include "net/UrlPath.h"
#include "platform/Storage.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckName(std::string_view command, const std::string& name) {
    Check(!name.empty() && name.front() != '/');
    Check(name.size() >= 6 && name.ends_with(".Velto"));
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view segment(name.data() + start, end - start);
        Check(!segment.empty() && segment != "." && segment != "..");
        start = end + 1;
    }
    for (unsigned char c : name) Check(c >= 0x20 && c != 0x7F && c != '\\' && c != ':' && c != '*' && c != '?');
    (void)command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Two commands, split at the first 0xFF byte.
    const size_t split = input.find('\xff');
    const std::string_view a = input.substr(0, split);
    const std::string_view b = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string na = Velto::Net::CacheRelativePath(a);
    const std::string nb = Velto::Net::CacheRelativePath(b);
    CheckName(a, na);
    CheckName(b, nb);
    // A leading "/" is where every command starts, so "/x" and "x" name the same file.
    auto canonical = [](std::string_view c) { return c.starts_with('/') ? c.substr(1) : c; };
    if (canonical(a) != canonical(b)) Check(na != nb);
    const std::string segment = Velto::Net::EncodePathSegment(input);
    Check(segment.find('/') == std::string::npos && segment.find('?') == std::string::npos &&
          segment.find('#') == std::string::npos && segment != "." && segment != "..");

    // The index reader on the same bytes.
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tralvo-fuzz-index-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        Platform::Storage::SetDataDirectory(d.string());
        return d.string();
    }();
    Platform::Storage::WriteFileAtomically(dir + DownloadManager::productDatabaseLocation, input);
    DownloadManager::ResetInstance();
    DownloadManager::Instance().LoadDictionary();
    DownloadManager::Instance().HasCachedVersion(std::string(a), std::string(b));
    return 0;
}
