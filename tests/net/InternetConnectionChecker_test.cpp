// The connectivity probe against a loopback page.
#include "net/InternetConnectionChecker.h"

#include <gtest/gtest.h>

#include "net/NetTestSupport.h"

namespace {

using namespace NetTest;

TEST(InternetConnectionChecker, MarkerInTheFirst80CharactersOfASuccessfulPage) {
    TestServer server;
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
    EXPECT_FALSE(InternetConnectionChecker::HasInternet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
}

}  // namespace
