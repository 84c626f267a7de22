// The connectivity probe against a loopback page.
#include "net/InternetConnectionChecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/SettingsFile.h"
#include "net/NetTestSupport.h"
#include "net/WebRequesterSettings.h"

namespace {

using namespace NetTest;

TEST(InternetConnectionChecker, MarkerInTheFirst80CharactersOfASuccessfulPage) {
    TestServer server;
    // The tag is 81 characters long, so prefixing 80 spaces, as /late does, pushes all of it
    // outside the first 80 characters, while /ok keeps its itemtype inside them. The /edge and
    // /over rows pin the upper status bound: 298 still passes, 299 does not.
    const std::string page = R"(<!doctype html><html itemscope="" itemtype="http://schema.org/WebPage" lang="nl">)";
    struct Case {
        const char* path;
        int status;
        std::string body;
        bool expected;
    } cases[] = {
        {"/ok", 200, page + "<head></head>", true},
        {"/late", 200, std::string(80, ' ') + page, false},
        {"/other", 200, "<html>geen merk</html>", false},
        {"/edge", 298, page, true},
        {"/over", 299, page, false},
        {"/error", 500, page, false},
    };
    for (const Case& c : cases) {
        server.Answer(c.path, c.status, c.body, "text/html");
        EXPECT_EQ(InternetConnectionChecker::HasInternet(server.Url() + c.path), c.expected) << c.path;
    }
    // A refused connection must come back as false, not as an exception.
    EXPECT_FALSE(InternetConnectionChecker::HasInternet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
}

TEST(InternetConnectionChecker, APageThatNeverEndsGivesFalseWithinTheRecordsDeadline) {
    TestServer server;
    server.Http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // The provider never calls sink.done(), so the body stays open. A byte every 100 ms keeps
        // the connection from going idle, and 80 characters would take about 8 seconds, well past
        // the 4-second limit below.
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write(" ", 1);
        });
    });
    using File = ArvoTools::Util::SettingsFile<WebRequesterSettings>;
    auto settings = std::make_unique<WebRequesterSettings>();
    settings->transfers.records.deadlineSeconds = 1;
    File::Override(std::move(settings));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(InternetConnectionChecker::HasInternet(server.Url() + "/trickle"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // EXPECT macros don't leave the test on failure, so this cleanup still runs after a failed
    // check.
    File::Unload();
}

}  // namespace
