// The app binary driven by scripts, headless, as CI and the README run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "AppRun.h"
#include "platform/Storage.h"

namespace {
using RunResult = AppRun::Result;

// The data folder is shared by the runs of this process and comes before the caller's arguments.
// `env` is put in front of the command, so it holds for that one run and leaves the test's own
// environment alone.
RunResult RunApp(const std::string& args, const std::string& env = {}) {
    static const AppRun::ScratchDir dataDir("tralvo_script_test_");
    return AppRun::Run("--data-dir " + dataDir.Path() + " " + args, env);
}

std::string Fixture(const std::string& name) { return std::string(TRALVO_FIXTURES_DIR) + "/ui/" + name; }
}  // namespace

TEST(ScriptedRun, TappingOkOnTheMessageClosesItAndTheRunSucceeds) {
    // Without this, a picture left by an earlier run would satisfy the read below even if the
    // script had saved nothing.
    std::remove("message_closed.png");  // the script saves it in the working folder
    RunResult r = RunApp("--headless --demo-messages --script " + Fixture("message_ok.script"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto png = Platform::Storage::ReadFile("message_closed.png");
    ASSERT_TRUE(png) << r.output;
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(png->substr(1, 3), "PNG");
    EXPECT_NE(r.output.find("[script] message closed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("finished"), std::string::npos) << r.output;
}

TEST(ScriptedRun, ATextThatNeverShowsFailsWithItsLineNumber) {
    RunResult r = RunApp("--headless --demo-messages --script " + Fixture("expect_missing.script"));
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("expect_missing.script:4: expect-text"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("on screen: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"Foutmelding\""), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

TEST(ScriptedRun, AMissingScriptFileStopsTheStart) {
    RunResult r = RunApp("--headless --script /nonexistent/run.script");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("script file missing or unreadable: /nonexistent/run.script"), std::string::npos) << r.output;
}

TEST(HeadlessPicture, ScreenshotShowsTheDemoWindows) {
    // The PNG that a run of the demo windows saves after 120 frames, or nothing.
    auto picture = [](const std::string& flags, const std::string& name) -> std::optional<std::string> {
        const std::string shot = std::string(TRALVO_BINARY_DIR) + "/" + name;
        // Removing the old file first means that a returned picture comes from this run. If the
        // app saves nothing, the caller's ASSERT_TRUE fails.
        std::remove(shot.c_str());
        RunResult r = RunApp("--headless " + flags + " --demo-messages --frames 120 --screenshot " + shot);
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a lambda that returns one.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return Platform::Storage::ReadFile(shot);
    };
    auto png = picture("", "script_test_demo.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    // Drawing only the frame that is pictured gives that frame as the run that drew them all.
    auto same = picture("--pictures-only", "script_test_demo_pictures_only.png");
    ASSERT_TRUE(same);
    // Comparing inside EXPECT_TRUE gives a short message on a mismatch, where EXPECT_EQ would
    // print both PNG files.
    EXPECT_TRUE(*same == *png) << "the pictures differ";
}

TEST(StartUpChecks, MissingFontWindowOrEglStopsWithOneClearLine) {
    struct Case {
        std::string args;
        std::string env;
        std::string line;
    } cases[] = {
        {"--headless --frames 3 --font /nonexistent/Font.ttf", "", "Font file missing: /nonexistent/Font.ttf"},
        {"--frames 3", "SDL_VIDEODRIVER=nonexistent", "No window: "},
        // glvnd finds no EGL vendor: as on a machine without EGL.
        {"--headless --frames 3", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json",
         "Headless run needs EGL with OpenGL ES 3.0"},
    };
    for (const Case& c : cases) {
        RunResult r = RunApp(c.args, c.env);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Ran "), std::string::npos) << "no frame ran: " << r.output;
    }
}
