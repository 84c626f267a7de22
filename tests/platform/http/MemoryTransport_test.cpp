// The in-memory transport behind the real client: answers by method and target, what it
// records, simulated failures and limits, held answers, and replacing a transport mid-flight.
#include "platform/http/MemoryTransport.h"

#include <gtest/gtest.h>

#include "platform/http/HttpTestSupport.h"

namespace {

using namespace NetTest;
namespace Http = Platform::Http;
using Reply = Http::MemoryTransport::Reply;

// answers is declared last and therefore destroyed first, while the loop and the environment still
// exist.
class MemoryTransportTest : public ::testing::Test {
protected:
    HttpEnvironment env;
    FrameLoop loop;
    Http::ScopedMemoryTransport answers;

    struct Outcome {
        bool done = false;
        Http::Response response;
    };
    // Returns at once, without running a frame, so tests can start several requests and decide
    // when they complete. The callback keeps a reference to out, which therefore has to outlive
    // the request.
    Http::RequestHandle Send(Http::Request request, Outcome& out) {
        return Http::Client::Instance().Send(std::move(request), [&out](Http::Response& r) {
            out.response = std::move(r);
            out.done = true;
        });
    }
    static Http::Request Make(Http::Method method, const std::string& url) {
        Http::Request r;
        r.method = method;
        r.url = url;
        return r;
    }
};

TEST_F(MemoryTransportTest, AnswersByMethodAndTargetAndUnmatchedIs404) {
    answers->Answer(Http::Method::Get, "/a?x=1", {200, "get"});
    answers->Answer(Http::Method::Post, "/a?x=1", {201, "post"});
    // The third field sets the reason phrase. Without it the usual phrase for the status is used,
    // as "Created" for 201 shows.
    answers->Answer(Http::Method::Get, "/b", {503, "druk", "Even Geduld"});
    struct Case {
        Http::Method method;
        const char* url;
        long status;
        const char* reason;
        const char* body;
    } cases[] = {
        {Http::Method::Get, "https://api.example:8443/a?x=1", 200, "OK", "get"},
        {Http::Method::Post, "http://h/a?x=1", 201, "Created", "post"},
        {Http::Method::Delete, "http://h/a?x=1", 404, "Not Found", ""},
        {Http::Method::Get, "http://h/a", 404, "Not Found", ""},
        {Http::Method::Get, "http://h/b", 503, "Even Geduld", "druk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Outcome out;
        Send(Make(c.method, c.url), out);
        ASSERT_TRUE(loop.RunUntil([&] { return out.done; }));
        // An unmatched request is an ordinary 404 answer and not a transport failure, so received
        // is true in every row.
        EXPECT_TRUE(out.response.received);
        EXPECT_EQ(out.response.status, c.status);
        EXPECT_EQ(out.response.statusMessage, c.reason);
        EXPECT_EQ(out.response.Text(), c.body);
    }
    // Counts by target over all methods and includes the unmatched DELETE: GET, POST and DELETE
    // make 3. The GET for "/a" without the query is a different target.
    EXPECT_EQ(answers->Count("/a?x=1"), 3u);
}

TEST_F(MemoryTransportTest, RecordsEachRequestWithHeadersBodyAndItsLimits) {
    Http::Settings s = Http::Client::Instance().GetSettings();
    // The request below sets tighter limits of its own (100 bytes, 1.5 seconds) and the second one
    // sets none, so the records show which value was applied to each.
    s.maxBodyBytes = 5000;
    s.totalTimeoutSeconds = 7;
    Http::Client::Instance().SetSettings(s);
    Http::Request post = Make(Http::Method::Post, "http://h/p");
    post.headers = {{"authorization", "tok"}, {"Empty", ""}};
    post.body = Http::Bytes{'h', 'i'};
    post.maxBodyBytes = 100;
    post.deadline = std::chrono::milliseconds(1500);
    Outcome a, b;
    Send(post, a);
    // A URL without a path is recorded with the target "/".
    Send(Make(Http::Method::Get, "http://h"), b);
    ASSERT_TRUE(loop.RunUntil([&] { return a.done && b.done; }));
    auto sent = answers->Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/p");
    EXPECT_EQ(sent[0].Header("authorization"), "tok");
    EXPECT_EQ(sent[0].Header("Empty"), "");
    // Header returns this marker for a header that was not sent, which keeps it apart from one
    // sent with an empty value, as checked just above.
    EXPECT_EQ(sent[0].Header("Missing"), "<absent>");
    EXPECT_EQ(sent[0].BodyText(), "hi");
    EXPECT_EQ(sent[0].maxBodyBytes, 100u);
    EXPECT_EQ(sent[0].deadline, std::chrono::milliseconds(1500));
    EXPECT_EQ(sent[1].target, "/");
    // No body at all is recorded differently from an empty one.
    EXPECT_FALSE(sent[1].body.has_value());
    EXPECT_EQ(sent[1].maxBodyBytes, 5000u) << "the settings' limit without one of the request";
    EXPECT_EQ(sent[1].deadline, std::chrono::seconds(7));
}

TEST_F(MemoryTransportTest, SimulatedFailuresAndBodiesOverTheLimitAreNotReceived) {
    // The failure in the fourth field overrules the rest: neither the status 200 nor the body "x"
    // reaches the caller as an answer.
    answers->Answer(Http::Method::Get, "/tls", {200, "x", "", Http::Failure::Tls});
    answers->Answer(Http::Method::Get, "/big", {200, std::string(2000, 'b')});
    Http::Request big = Make(Http::Method::Get, "http://h/big");
    // One byte less than the 2000-byte answer, so the limit is tested right at its edge.
    big.maxBodyBytes = 1999;
    Outcome tls, tooBig;
    Send(Make(Http::Method::Get, "http://h/tls"), tls);
    Send(big, tooBig);
    ASSERT_TRUE(loop.RunUntil([&] { return tls.done && tooBig.done; }));
    EXPECT_FALSE(tls.response.received);
    EXPECT_EQ(tls.response.failure, Http::Failure::Tls);
    EXPECT_FALSE(tooBig.response.received);
    EXPECT_EQ(tooBig.response.failure, Http::Failure::TooLarge);
    EXPECT_TRUE(tooBig.response.body.empty());
}

TEST_F(MemoryTransportTest, CompletionsRunInAFrameNeverInsideSendAndHeldOnesWaitForRelease) {
    answers->Answer(Http::Method::Get, "/x", {200, "1"});
    Outcome first;
    Send(Make(Http::Method::Get, "http://h/x"), first);
    EXPECT_FALSE(first.done) << "not inside Send";
    loop.Step();
    EXPECT_TRUE(first.done);

    // While holding, requests are taken in but not completed. That goes for the unmatched one too,
    // which gets its 404 only after the release.
    answers->Hold(true);
    Outcome held1, held2;
    Send(Make(Http::Method::Get, "http://h/x"), held1);
    Send(Make(Http::Method::Get, "http://h/nope"), held2);
    // One frame was enough for the first request, so three without a completion show that the
    // answers are really held.
    for (int i = 0; i < 3; ++i) loop.Step();
    EXPECT_FALSE(held1.done || held2.done);
    EXPECT_EQ(answers->Held(), 2u);
    // Release returns how many requests it let go. Their callbacks are looked for after the next
    // frame, as with any other completion.
    EXPECT_EQ(answers->Release(), 2u);
    loop.Step();
    EXPECT_TRUE(held1.done && held2.done);
    EXPECT_EQ(held2.response.status, 404);
}

TEST_F(MemoryTransportTest, HandlerSeesTheRequestAndLocalFilesAreRead) {
    // A handler builds its reply from the recorded request, so the answer can depend on the body;
    // "z" comes back as "echo:z".
    answers->Handle(Http::Method::Post, "/echo", [](const Http::MemoryTransport::Sent& r) {
        return Reply{200, "echo:" + r.BodyText()};
    });
    Http::Request post = Make(Http::Method::Post, "http://h/echo");
    post.body = Http::Bytes{'z'};
    const auto file = env.Dir() / "f.bin";
    // Ten bytes: the first read sets no limit and gets them all, while the second passes a limit
    // of 9 and must fail as TooLarge.
    ASSERT_TRUE(Platform::Storage::WriteFileAtomically(file.string(), "0123456789"));
    Outcome echo, read, tooLarge;
    Send(post, echo);
    Http::Client::Instance().ReadFile(file.string(), [&](Http::Response& r) {
        read.response = std::move(r);
        read.done = true;
    });
    Http::Client::Instance().ReadFile(file.string(), [&](Http::Response& r) {
        tooLarge.response = std::move(r);
        tooLarge.done = true;
    }, 9);
    ASSERT_TRUE(loop.RunUntil([&] { return echo.done && read.done && tooLarge.done; }));
    EXPECT_EQ(echo.response.Text(), "echo:z");
    EXPECT_EQ(read.response.Text(), "0123456789");
    EXPECT_FALSE(tooLarge.response.received);
    EXPECT_EQ(tooLarge.response.failure, Http::Failure::TooLarge);
    EXPECT_TRUE(answers->Requests().size() == 1u) << "file reads are not requests";
}

// Uses no fixture, because the test installs and replaces the transport itself. It has to end on
// SetTransport(nullptr), or later tests would run against the memory transport.
TEST(MemoryTransportSwap, RequestsStillRunningInAReplacedTransportFailInsteadOfWaitingForever) {
    FrameLoop loop;
    auto transport = std::make_unique<Http::MemoryTransport>();
    // Held from the start, so the request cannot finish by itself and is still pending at the
    // swap.
    transport->Hold(true);
    Http::Client::Instance().SetTransport(std::move(transport));
    bool done = false;
    Http::Response got;
    Http::Client::Instance().Send(Http::Request{Http::Method::Get, "http://h/x"}, [&](Http::Response& r) {
        got = std::move(r);
        done = true;
    });
    EXPECT_EQ(Http::Client::Instance().Pending(), 1u);
    // The old transport will never answer now, so the client has to fail its pending requests
    // itself. The callback must have run by the end of the next frame, and Pending must drop back
    // to 0.
    Http::Client::Instance().SetTransport(nullptr);  // back to curl
    loop.Step();
    EXPECT_TRUE(done);
    EXPECT_FALSE(got.received);
    EXPECT_EQ(got.error, "the transport was replaced");
    EXPECT_EQ(Http::Client::Instance().Pending(), 0u);
}

}  // namespace
