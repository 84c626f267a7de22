/*
 * Checks the app's command line and start-up in two ways: ParseCommandLine is called directly, and
 * the built binary is run through AppRun with its exit code and printed text examined. The binary
 * tests share one scratch data folder for the whole process. Failed starts are recognised by a
 * non-zero code, a telling line and the absence of the "Ran " line that a finished run prints.
 */
#include "app/App.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "AppRun.h"

namespace {
using RunResult = AppRun::Result;
RunResult RunApp(const std::string& args) { return AppRun::Run(args); }

std::string TempDataDir() {
    // Being a function-local static, the folder gets one name for all tests here and is removed
    // when the process ends. ScratchDir does not create it; it only names and removes it.
    static const AppRun::ScratchDir dir("tralvo_app_test_");
    return dir.Path();
}
}  // namespace

TEST(CommandLine, ParsesRunOptionsAndRejectsUnknownOnes) {
    Velto::AppOptions o;
    std::string out;
    EXPECT_EQ(Velto::ParseCommandLine({"--headless", "--frames", "10", "--log-level", "warning"}, o, out),
              Velto::CommandLineResult::Run);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.logLevel, "warning");
    EXPECT_EQ(Velto::ParseCommandLine({"--frames", "ten"}, o, out), Velto::CommandLineResult::ExitFailure);
    EXPECT_NE(out.find("takes a number"), std::string::npos);
    EXPECT_EQ(Velto::ParseCommandLine({"--seconds"}, o, out), Velto::CommandLineResult::ExitFailure);
    EXPECT_EQ(Velto::ParseCommandLine({"--log-level", "loud"}, o, out), Velto::CommandLineResult::ExitFailure);
    EXPECT_EQ(Velto::ParseCommandLine({"--bogus"}, o, out), Velto::CommandLineResult::ExitFailure);
    EXPECT_EQ(Velto::ParseCommandLine({"--version"}, o, out), Velto::CommandLineResult::ExitSuccess);
    // `out` still held the error texts of the calls above, so the exact match also shows that the
    // parser replaces its content and does not append to it.
    EXPECT_EQ(out, "1.0.0\n");
}

TEST(HeadlessRun, EntersTheInitialStateAndMovesToLogin) {
    RunResult r = RunApp("--headless --frames 10 --data-dir " + TempDataDir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("activated state 'Start'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("activated state 'Login'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Ran 10 frames"), std::string::npos) << r.output;
}

TEST(HeadlessRun, BrokenRuleTargetStopsTheStartWithTheFlowText) {
    RunResult r = RunApp("--headless --frames 10 --data-dir " + TempDataDir() + " --assets " +
                         std::string(TRALVO_FIXTURES_DIR) + "/app/broken_target");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("flow/FlowLibrary.json"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cannot activate invalid state!"), std::string::npos) << r.output;
    // A successful run prints "Ran 10 frames", so the missing "Ran " shows that the start was
    // refused before the frame loop and not after some frames.
    EXPECT_EQ(r.output.find("Ran "), std::string::npos) << "no frame may run";
}

TEST(HeadlessRun, MalformedSettingsStopTheStartNamingTheFile) {
    RunResult r = RunApp("--headless --frames 1 --data-dir " + TempDataDir() + " --assets " +
                         std::string(TRALVO_FIXTURES_DIR) + "/app/broken_settings");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("settings/WebRequesterSettings.json"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Ran "), std::string::npos) << "no frame may run";
}

TEST(HeadlessRun, MissingFlowLibraryStopsTheStart) {
    RunResult r = RunApp("--headless --frames 1 --data-dir " + TempDataDir() + " --assets /nonexistent");
    // A start-up failure gives code 1, while an unknown option, tested below with `--frobnicate`,
    // gives 2. Callers can tell the two apart.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("flow library not found"), std::string::npos) << r.output;
}

TEST(HeadlessRun, HelpAndVersionExitCleanly) {
    RunResult help = RunApp("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
    RunResult version = RunApp("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "1.0.0\n");
    RunResult bad = RunApp("--frobnicate");
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(HeadlessRun, DemoScriptTurnsAndZoomsTheRoomBehindTheLogin) {
    std::string dir = TempDataDir() + "/demo";
    std::string mk = "mkdir -p " + dir;
    // The run below uses a subfolder of the scratch folder, which may not exist yet when this test
    // runs alone. `mkdir -p` makes both levels and accepts existing ones.
    ASSERT_EQ(std::system(mk.c_str()), 0);
    RunResult r = RunApp("--headless --data-dir " + dir + " --script " + std::string(TRALVO_ASSETS_DIR) +
                         "/scripts/demo.script --log-level error");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The script saves its pictures in the working directory of the app: this test's.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string before = read("demo-room.png"), turned = read("demo-room-turned.png"), zoomed = read("demo-room-zoomed.png");
    // A picture that cannot be opened reads as an empty string. The size check stops the test
    // there, since comparing missing pictures would say nothing about the view.
    ASSERT_GT(before.size(), 1000u);
    EXPECT_NE(before, turned) << "the drag must turn the view";
    EXPECT_NE(turned, zoomed) << "the pinch must zoom";
}
