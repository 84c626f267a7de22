// The network flags of the command line.
#include "net/StartupFlags.h"

#include <gtest/gtest.h>

#include "core/SettingsFile.h"
#include "net/WebRequester.h"
#include "net/WebRequesterSettings.h"
#include "platform/Storage.h"

namespace {

using Velto::Net::StartupFlags;

// Both spellings are accepted, "--flag value" and "--flag=value", and a flag leaves the list
// together with its value: five arguments in the first case become three, in their old order. The
// name has to match in full, so "--environments" is left alone along with its "x".
TEST(StartupFlags, AreTakenOutAndTheRestStays) {
    struct Case {
        std::vector<std::string> args;
        std::string environment, endpoint;
        std::vector<std::string> rest;
    } cases[] = {
        {{"--headless", "--environment", "Lokaal", "--frames", "3"}, "Lokaal", "", {"--headless", "--frames", "3"}},
        {{"--endpoint=http://127.0.0.1:9000", "--headless"}, "", "http://127.0.0.1:9000", {"--headless"}},
        {{"--environment=Test", "--endpoint", "https://x.example"}, "Test", "https://x.example", {}},
        {{"--environments", "x"}, "", "", {"--environments", "x"}},
    };
    for (const Case& c : cases) {
        // TakeStartupFlags edits the list in place, so each const case hands it a copy.
        std::vector<std::string> args = c.args;
        StartupFlags flags;
        std::string error;
        ASSERT_TRUE(Velto::Net::TakeStartupFlags(args, flags, error)) << error;
        EXPECT_EQ(flags.environment, c.environment);
        EXPECT_EQ(flags.endpoint, c.endpoint);
        EXPECT_EQ(args, c.rest);
    }
}

TEST(StartupFlags, FlagWithoutValueIsAnError) {
    // The value can be missing in two ways: the list ends after the flag, or nothing follows the
    // equals sign.
    for (std::vector<std::string> args : {std::vector<std::string>{"--environment"},
                                          std::vector<std::string>{"--endpoint="}}) {
        StartupFlags flags;
        std::string error;
        EXPECT_FALSE(Velto::Net::TakeStartupFlags(args, flags, error));
        EXPECT_NE(error.find("needs a value"), std::string::npos);
    }
}

TEST(StartupFlags, EndpointReplacesTheSelectedEnvironmentsAddress) {
    // The name "Lokaal" is looked up in the environments asset, so the assets directory has to be
    // known before the flags are applied.
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    WebRequester::Reset();
    StartupFlags flags{"Lokaal", "http://127.0.0.1:51234/"};
    std::string error;
    ASSERT_TRUE(Velto::Net::ApplyStartupFlags(flags, error)) << error;
    // The trailing slash is dropped, because commands bring their own leading one.
    EXPECT_EQ(WebRequester::Endpoint(), "http://127.0.0.1:51234");
    EXPECT_TRUE(WebRequester::IsSetup());
    EXPECT_FALSE(Velto::Net::ApplyStartupFlags(StartupFlags{"Nergens", ""}, error));
    WebRequester::Reset();
    ArvoTools::Util::SettingsFile<WebRequesterSettings>::Unload();
}

}  // namespace
