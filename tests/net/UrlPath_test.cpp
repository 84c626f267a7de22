// Cache file names and URL path segments built from outside text.
#include "net/UrlPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Storage.h"

namespace {

using Velto::Net::CacheRelativePath;
using Velto::Net::EncodePathSegment;

// The leading slash goes and ".Velto" is appended. Percent escapes already in the command and
// UTF-8 letters pass through unchanged.
TEST(CacheRelativePath, OrdinaryCommandsKeepTheirLayout) {
    struct Case {
        const char* command;
        const char* file;
    } cases[] = {
        {"/product/17/picture", "product/17/picture.Velto"},
        {"/product/abc-123", "product/abc-123.Velto"},
        {"/variation/9/texture/Wit%20Mat", "variation/9/texture/Wit%20Mat.Velto"},
        {"/model/a.b_c~d", "model/a.b_c~d.Velto"},
        {"/product/Ærø", "product/Ærø.Velto"},
    };
    for (const Case& c : cases) EXPECT_EQ(CacheRelativePath(c.command), c.file) << c.command;
}

// A segment that cannot be used as it stands is replaced whole by "%!" and the hex of its bytes:
// ".." becomes "%!2E2E", and an empty segment is the bare marker. In "//etc/passwd" one slash is
// dropped and the empty segment becomes "%!", so the path stays relative. A backslash does not
// split segments, so "a\..\b" is escaped as one.
TEST(CacheRelativePath, HostileSegmentsAreEscaped) {
    struct Case {
        std::string command;
        std::string file;
    } cases[] = {
        {"/../../etc/passwd", "%!2E2E/%!2E2E/etc/passwd.Velto"},
        {"/product/./x", "product/%!2E/x.Velto"},
        {"//etc/passwd", "%!/etc/passwd.Velto"},
        {"/a//b", "a/%!/b.Velto"},
        {"/dir/", "dir/%!.Velto"},
        {"", "%!.Velto"},
        {"/", "%!.Velto"},
        {"/a\\..\\b", "%!615C2E2E5C62.Velto"},
        {std::string("/a\0b", 4), "%!610062.Velto"},
        {"/what?x=1", "%!776861743F783D31.Velto"},
        {"/c:drive", "%!633A6472697665.Velto"},
        {"/%!41", "%!25213431.Velto"},
    };
    for (const Case& c : cases) EXPECT_EQ(CacheRelativePath(c.command), c.file) << c.command;
}

TEST(CacheRelativePath, EveryCommandStaysInsideTheCacheFolder) {
    Platform::Storage::SetDataDirectory((std::filesystem::temp_directory_path() / "tralvo-urlpath").string());
    // Normalising resolves ".." by text alone, so a step upward that survived the escaping would
    // show up as a path outside this folder.
    const std::filesystem::path cache = std::filesystem::path(Velto::Net::CacheFolder()).lexically_normal();
    const std::string commands[] = {"/../x", "/..", "../x/..", "/a/../../..", "/./.", "//", "/a/\\../b", "/~/../x",
                                    std::string("/\0/..", 5), "/" + std::string(300, 'a'), "/a/..%2F..", "\\..\\.."};
    std::set<std::string> files;
    for (const std::string& command : commands) {
        const std::filesystem::path file = std::filesystem::path(Velto::Net::CachedFilePath(command)).lexically_normal();
        const auto rel = file.lexically_relative(cache);
        EXPECT_FALSE(rel.empty()) << command;
        EXPECT_NE(*rel.begin(), "..") << command;
        for (const auto& part : rel) EXPECT_NE(part, "..") << command;
        // Equal paths collapse in the set, so its size matches the number of commands just when no
        // two share a file.
        files.insert(file.string());
    }
    // Distinct commands never share a file.
    EXPECT_EQ(files.size(), std::size(commands));
}

TEST(CacheRelativePath, EscapedAndLiteralFormsDoNotCollide) {
    // The literal text of an escaped segment is itself escaped, so it cannot reach the same file.
    EXPECT_NE(CacheRelativePath("/.."), CacheRelativePath("/%!2E2E"));
    // The trailing empty segment becomes "%!", while a literal "%!" is escaped to "%!2521".
    EXPECT_NE(CacheRelativePath("/a/"), CacheRelativePath("/a/%!"));
}

// A slash inside a name becomes %2F, so it cannot start a new segment. Names that are nothing but
// a dot or two are escaped too, since they would read as path steps, while "a..b" stays. Other
// characters go byte by byte: "é" is two UTF-8 bytes, hence %C3%A9.
TEST(EncodePathSegment, NamesBecomeOneSegment) {
    struct Case {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"Wit", "Wit"},
        {"Wit Mat", "Wit%20Mat"},
        {"a/b", "a%2Fb"},
        {"vraag?x#y", "vraag%3Fx%23y"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a..b", "a..b"},
        {"100%", "100%25"},
        {"é", "%C3%A9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodePathSegment(c.name), c.encoded) << c.name;
}

}  // namespace
