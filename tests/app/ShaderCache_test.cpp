// The GPU driver's shader cache: pointed into the data directory, or off.
#include "app/ShaderCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The first three name cache folders and the last three are on/off switches. Some tests walk the
// folder names again by hand, so a new variable belongs here as well as there.
const char* const kVariables[] = {"MESA_SHADER_CACHE_DIR",  "MESA_GLSL_CACHE_DIR",     "__GL_SHADER_DISK_CACHE_PATH",
                                  "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "__GL_SHADER_DISK_CACHE"};

class ShaderCacheTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("tralvo-shadercache-" + std::to_string(::getpid()));
    void SetUp() override {
        // The environment belongs to the whole process. It is cleared before and after each test,
        // so neither the developer's settings nor an earlier test decides the result.
        for (const char* v : kVariables) ::unsetenv(v);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        for (const char* v : kVariables) ::unsetenv(v);
        fs::remove_all(dir);
    }
    static std::string Env(const char* name) {
        const char* v = std::getenv(name);
        // The marker keeps an unset variable apart from one set to an empty string.
        return v ? v : "<unset>";
    }
};

TEST_F(ShaderCacheTest, CacheFolderIsInsideTheDataDirectoryEvenWhenTheEnvironmentNamedAnother) {
    ::setenv("MESA_SHADER_CACHE_DIR", "/home/someone/.cache", 1);
    const std::string used = Velto::PointShaderCacheInto(dir.string());
    const std::string expected = (dir / "ShaderCache").string();
    EXPECT_EQ(used, expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // All three folder variables must point to the new place, including the one that already had a
    // value.
    for (const char* v : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "__GL_SHADER_DISK_CACHE_PATH"})
        EXPECT_EQ(Env(v), expected) << v;
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DISABLE"), "<unset>");
}

TEST_F(ShaderCacheTest, SwitchedOffWhenTheUserSaysSoOrTheFolderCannotBeMade) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    EXPECT_EQ(Velto::PointShaderCacheInto(dir.string()), "");
    // When the user has switched the cache off, the call leaves no trace: no folder is made and no
    // folder variable is set.
    EXPECT_FALSE(fs::exists(dir / "ShaderCache"));
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), "<unset>");

    ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    // A file where the data directory should be: no folder can be made below it.
    const fs::path blocked = dir / "file";
    { std::FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_EQ(Velto::PointShaderCacheInto(blocked.string()), "");
    // If the folder cannot be made, the cache is switched off for both families of variables.
    // Their senses are opposite: one is a "disable" flag set to true, the other an "enable" flag
    // set to 0.
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DISABLE"), "true");
    EXPECT_EQ(Env("__GL_SHADER_DISK_CACHE"), "0");
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), "<unset>");
}

}  // namespace
