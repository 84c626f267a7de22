/*
 * Checks what a Process sets up and takes down: services enrolled under a name, the screen
 * settings, the data directory and the preferences bound to it. Its constructor and destructor do
 * the work, so the tests open one in an inner block and look at the state after the block. Enrol
 * and Enrolled are static and work without a Process, which lets a test leave something behind for
 * the next one to find.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Preferences.h"
#include "platform/Screen.h"
#include "platform/Storage.h"

namespace {

using Platform::Process;

// Emptied on each call, so files from an earlier run cannot be read back. Calling it again for a
// folder still in use would wipe its preferences.
std::string FreshFolder(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("process-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(Process, TakesServicesDownNewestFirstWhenItEnds) {
    // Declared outside the block because the teardown callbacks append to it while the Process is
    // being destroyed.
    std::vector<std::string> order;
    {
        Process process({FreshFolder("order"), {}});
        Process::Enrol("Test.A", [&] { order.push_back("A"); });
        Process::Enrol("Test.B", [&] { order.push_back("B"); });
        Process::Enrol("Test.C", [&] { order.push_back("C"); });
        // Made again later: now it is the newest.
        Process::Enrol("Test.A", [&] { order.push_back("A"); });
        EXPECT_TRUE(order.empty());
    }
    // Enrolling A again moves it to the end, so the list is B, C, A and is taken down from the
    // back. A appears once: the second callback replaced the first.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_TRUE(Process::Enrolled().empty());
}

TEST(Process, PutsTheScreenBackWhenItEnds) {
    {
        Process process({FreshFolder("screen"), {}});
        Platform::Screen::SetSize(360, 640);
        Platform::Screen::SetDpi(320);
        EXPECT_EQ(Platform::Screen::Width(), 360);
    }
    // The defaults of a desktop window.
    EXPECT_EQ(Platform::Screen::Width(), 1280);
    EXPECT_EQ(Platform::Screen::Height(), 720);
    EXPECT_EQ(Platform::Screen::Dpi(), 96.0f);
}

TEST(Process, StartsFromNothingLeftOverAndTakesDownWhatATeardownMakes) {
    std::vector<std::string> order;
    // No Process exists yet, so this stays enrolled until the constructor below takes it down.
    Process::Enrol("Test.Leftover", [&] {
        order.push_back("leftover");
        // Taking one service down may make another (a cache that flushes through a client).
        Process::Enrol("Test.MadeByTeardown", [&] { order.push_back("made"); });
    });
    Process process({FreshFolder("leftover"), {}});
    // Both ran inside the constructor, which goes on until nothing is enrolled, including what a
    // teardown adds.
    EXPECT_EQ(order, (std::vector<std::string>{"leftover", "made"}));
    EXPECT_TRUE(Process::Enrolled().empty());
}

TEST(Process, ResolvesTheDataDirectoryOnceAndBindsThePreferencesToIt) {
    const std::string first = FreshFolder("first");
    const std::string second = FreshFolder("second");
    {
        Process process({first, {}});
        EXPECT_EQ(process.DataDirectory(), first);
        EXPECT_EQ(Platform::Storage::DataDirectory(), first);
        // The environment changing afterwards does not move this run's files.
        ::setenv("TRALVO_DATA_DIR", second.c_str(), 1);
        EXPECT_EQ(Platform::Storage::DataDirectory(), first);
        ::unsetenv("TRALVO_DATA_DIR");
        Platform::Preferences::Instance().SetString("who", "first");
        // The first use of Instance enrolled the preferences, so they go when this Process ends.
        EXPECT_EQ(Process::Enrolled(), (std::vector<std::string>{"Preferences"}));
    }
    {
        Process process({second, {}});
        // Not the first run's values: the preferences were let go with it and read anew here.
        EXPECT_EQ(Platform::Preferences::Instance().GetString("who", "none"), "none");
    }
    // The folder is opened again without FreshFolder, so the value saved by the first run is still
    // there.
    Process again({first, {}});
    EXPECT_EQ(Platform::Preferences::Instance().GetString("who", "none"), "first");
}

}  // namespace
