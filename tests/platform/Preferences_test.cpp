/*
 * Checks that preferences written to a JSON file come back after a reload, that a damaged file
 * counts as holding nothing, and that a writer killed at any moment leaves a complete file behind.
 * The tests go through the public setters and getters, and where the bytes matter they read the
 * file directly and parse it. Each works in a directory of its own, so no test sees another's
 * file.
 */
#include "platform/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/Log.h"
#include "platform/Storage.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {
// The process id keeps runs going on at the same time apart. Ids are reused by the system, so an
// old directory of the same name is removed first.
fs::path FreshDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("tralvo_prefs_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
}  // namespace

TEST(Preferences, ValuesSurviveAReload) {
    fs::path dir = FreshDir("reload");
    std::string path = (dir / "preferences.json").string();
    {
        Preferences p(path);
        p.SetString("postcode", "1011AB");
        p.SetInt("visits", 3);
        p.SetFloat("volume", 0.5f);
        p.SetString("gone", "x");
        p.DeleteKey("gone");
    }
    // The first object is destroyed by now, so these values come from the file.
    Preferences again(path);
    EXPECT_EQ(again.GetString("postcode"), "1011AB");
    EXPECT_EQ(again.GetInt("visits"), 3);
    EXPECT_FLOAT_EQ(again.GetFloat("volume"), 0.5f);
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetString("visits", "fallback"), "fallback") << "wrong kind gives the fallback";
    fs::remove_all(dir);
}

TEST(Preferences, UnreadableFileCountsAsEmptyAndIsReplacedWhole) {
    fs::path dir = FreshDir("broken");
    std::string path = (dir / "preferences.json").string();
    // The JSON stops in the middle of a string. The temporary stream closes at the end of this
    // statement, so the bytes are in the file before Preferences opens it.
    std::ofstream(path) << "{\"postcode\": \"10";
    ScopedLogCapture log;
    Preferences p(path);
    EXPECT_FALSE(p.HasKey("postcode"));
    EXPECT_TRUE(log.Contains("not readable"));
    p.SetString("houseNumber", "12");
    // Read while p is still alive: the value must be on disk without waiting for the destructor.
    auto text = Storage::ReadFile(path);
    ASSERT_TRUE(text);
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(*text, ec);
    ASSERT_FALSE(ec) << *text;
    EXPECT_EQ(v.as_object().size(), 1u);
    fs::remove_all(dir);
}

// Children write large values in a loop and are killed at random moments; the
// file must always read back whole, holding one of the values written.
TEST(Preferences, KilledWritersNeverLeaveATornFile) {
    fs::path dir = FreshDir("kill");
    std::string path = (dir / "preferences.json").string();
    { Preferences(path).SetString("payload", std::string(200000, 'a')); }
    // The fixed seed repeats the same delays, though where a kill lands still depends on
    // scheduling.
    std::mt19937 rng(42);
    const int kKills = 300;
    int torn = 0;
    for (int i = 0; i < kKills; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Log::SetLevel(LogLevel::Off);
            Preferences p(path);
            // The loop has no exit, so the child never returns into the test runner and ends by
            // the kill alone. The letter goes round the alphabet: n = 27 writes 'b' again.
            for (int n = 0;; ++n) p.SetString("payload", std::string(200000, static_cast<char>('a' + n % 26)));
        }
        ::usleep(200 + rng() % 3000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // waitpid has returned, so nobody is writing during this read.
        auto text = Storage::ReadFile(path);
        ASSERT_TRUE(text);
        boost::system::error_code ec;
        boost::json::value v = boost::json::parse(*text, ec);
        // Any letter is accepted, since the kill may land before or after a save. The size is the
        // same for each of them.
        bool whole = !ec && v.is_object() && v.as_object().contains("payload") &&
                     v.as_object().at("payload").as_string().size() == 200000;
        if (!whole) ++torn;
    }
    EXPECT_EQ(torn, 0);
    fs::remove_all(dir);
}
