// The platform HTTP client against loopback servers: statuses and reason phrases, headers on
// the wire, bodies, limits, TLS checks, connection reuse and delivery on the main thread.
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/http/HttpTestSupport.h"

namespace {

using namespace NetTest;
namespace Http = Platform::Http;

// done is kept apart from response because a failed transfer also runs its callback. done says the
// callback ran, response.received says whether an answer came.
struct Outcome {
    bool done = false;
    Http::Response response;
};

// GoogleTest builds a new fixture for each test. Members are destroyed in reverse order, so the
// frame loop goes before the environment it was created in.
class HttpClientTest : public ::testing::Test {
protected:
    HttpEnvironment env;
    FrameLoop loop;

    // Turns the asynchronous Send into a blocking call. Callbacks run only inside frames, so
    // RunUntil keeps stepping the loop until the callback has set done. The callback gets the
    // response by reference and moves it out rather than copying the body. A wait that runs out is
    // recorded as a failure but does not stop the test, so callers check received themselves.
    Outcome Fetch(Http::Request request) {
        Outcome out;
        Http::Client::Instance().Send(std::move(request), [&](Http::Response& r) {
            out.response = std::move(r);
            out.done = true;
        });
        EXPECT_TRUE(loop.RunUntil([&] { return out.done; }));
        return out;
    }
    static Http::Request Get(const std::string& url) {
        Http::Request r;
        r.url = url;
        return r;
    }
};

TEST_F(HttpClientTest, StatusCodeReasonAndBodyOfEachAnswer) {
    TestServer server;
    // success is the expected result of IsSuccess(), not of the transfer: each row must be
    // received, and the error statuses keep their body. 304 counts as a success although it lies
    // outside the 2xx range.
    struct Case {
        int status;
        const char* body;
        const char* reason;
        bool success;
    } cases[] = {
        {200, "{\"a\":1}", "OK", true},          {201, "made", "Created", true},
        {304, "", "Not Modified", true},         {404, "missing", "Not Found", false},
        {500, "broken", "Internal Server Error", false}, {401, "{\"error\":1}", "Unauthorized", false},
    };
    // Each status gets its own path, such as /s404, so the answers registered in earlier rounds on
    // the same server do not get in the way.
    for (const Case& c : cases) {
        const std::string path = "/s" + std::to_string(c.status);
        server.Answer(path, c.status, c.body);
        Outcome out = Fetch(Get(server.Url() + path));
        SCOPED_TRACE(path);
        ASSERT_TRUE(out.response.received);
        EXPECT_EQ(out.response.status, c.status);
        EXPECT_EQ(out.response.statusMessage, c.reason);
        EXPECT_EQ(out.response.IsSuccess(), c.success);
        EXPECT_EQ(out.response.Text(), c.status == 304 ? "" : c.body);
    }
}

TEST_F(HttpClientTest, ReasonPhraseIsTakenFromTheStatusLine) {
    // The usual phrase for 503 is "Service Unavailable". A client that looked the phrase up by
    // number, instead of reading it from the status line, would fail here.
    RawServer raw("HTTP/1.1 503 Even Geduld\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy");
    Outcome out = Fetch(Get(raw.Url() + "/x"));
    ASSERT_TRUE(out.response.received);
    EXPECT_EQ(out.response.status, 503);
    EXPECT_EQ(out.response.statusMessage, "Even Geduld");
    EXPECT_EQ(out.response.Text(), "busy");
}

TEST_F(HttpClientTest, HeadersGoOutInTheGivenOrderWithEmptyValuesKept) {
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    Http::Request req = Get(raw.Url() + "/h");
    // The names are neither sorted nor in one letter case, so sorting or lowercasing them would
    // show up in the comparison. The empty value needs care with libcurl, which takes "Empty:" as
    // an order to leave the header out and sends an empty one only when it is written as "Empty;".
    req.headers = {{"Zeta", "1"}, {"alpha", "2"}, {"Empty", ""}, {"Mid", "3"}};
    Fetch(req);
    std::vector<std::string> ours;
    // Index 0 is the first request the server saw. Picking lines by prefix leaves out headers the
    // client adds by itself, such as Host, while keeping the order of the rest.
    for (const std::string& line : raw.HeaderLines(0))
        if (line.starts_with("Zeta") || line.starts_with("alpha") || line.starts_with("Empty") ||
            line.starts_with("Mid"))
            ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{"Zeta: 1", "alpha: 2", "Empty:", "Mid: 3"}));
}

TEST_F(HttpClientTest, PostCarriesBinaryBodyUnchangedAndNoBodyMeansZeroLength) {
    TestServer server;
    server.Answer("/p", 200, "ok");
    Http::Request withBody = Get(server.Url() + "/p");
    withBody.method = Http::Method::Post;
    // The length is given because the payload holds a zero byte: built from the literal alone, the
    // string would end after "a". The six bytes are a, 0, b, 0xFF, CR and LF, which catches both
    // C-string handling and line-ending conversion.
    const std::string payload("a\0b\xff\r\n", 6);
    withBody.body = Http::Bytes(payload.begin(), payload.end());
    Fetch(withBody);
    Http::Request empty = Get(server.Url() + "/p");
    empty.method = Http::Method::Post;
    Fetch(empty);
    Http::Request del = Get(server.Url() + "/p");
    del.method = Http::Method::Delete;
    Fetch(del);

    // Each Fetch waits for its answer before the next one starts, so the records stand in sending
    // order: 0 with a body, 1 without, 2 the DELETE.
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, payload);
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[1].body, "");
    // A POST without a body still has to announce its length; leaving the header out would not
    // pass.
    EXPECT_EQ(reqs[1].Header("Content-Length"), "0");
    EXPECT_EQ(reqs[2].method, "DELETE");
}

TEST_F(HttpClientTest, BodyOverTheLimitIsNotReceived) {
    TestServer server;
    server.Answer("/big", 200, std::string(5000, 'x'));
    server.Answer("/small", 200, std::string(1000, 'y'));
    // Settings are replaced as a whole, so the current ones are read first and one field is
    // changed. Starting from a fresh Settings would also reset the others.
    Http::Settings s = Http::Client::Instance().GetSettings();
    s.maxBodyBytes = 1000;
    Http::Client::Instance().SetSettings(s);
    Outcome big = Fetch(Get(server.Url() + "/big"));
    Outcome small = Fetch(Get(server.Url() + "/small"));
    EXPECT_FALSE(big.response.received);
    // A body that is cut off is dropped entirely; callers never see its first 1000 bytes.
    EXPECT_TRUE(big.response.body.empty());
    EXPECT_NE(big.response.error.find("larger than 1000"), std::string::npos) << big.response.error;
    EXPECT_EQ(big.response.failure, Http::Failure::TooLarge);
    EXPECT_TRUE(small.response.received);
    // The limit is inclusive: exactly 1000 bytes with a limit of 1000 still arrive.
    EXPECT_EQ(small.response.body.size(), 1000u);
}

TEST_F(HttpClientTest, TransportFailuresAreNotReceived) {
    RawServer dropping("");
    // Announces 100 bytes but sends 10 and then ends. The 200 status has already arrived by then,
    // yet the answer must not count as received.
    RawServer cutShort("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    RawServer garbage("SSH-2.0-OpenSSH_9.2\r\n");
    // Used by the last row, where substr(4) cuts "http" off the address and puts "https" in its
    // place. Host and port stay the same, so the client starts a TLS handshake with a server that
    // speaks plain HTTP.
    TestServer plainHttp;
    // Connect covers a connection that was never made as well as one lost before the answer was
    // complete. A reply that is not HTTP and a refused scheme are Other. The file row keeps
    // request URLs from reading the local disk; that is what ReadFile is for.
    struct Case {
        const char* what;
        std::string url;
        Http::Failure failure;
    } cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", Http::Failure::Connect},
        {"dropped connection", dropping.Url() + "/x", Http::Failure::Connect},
        {"body cut short", cutShort.Url() + "/x", Http::Failure::Connect},
        {"not HTTP", garbage.Url() + "/x", Http::Failure::Other},
        {"file scheme refused", "file:///etc/hostname", Http::Failure::Other},
        // No certificate was refused: a failed handshake is not reported as an unsafe server.
        {"TLS to a plain server", "https" + plainHttp.Url().substr(4) + "/x", Http::Failure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome out = Fetch(Get(c.url));
        EXPECT_FALSE(out.response.received);
        EXPECT_FALSE(out.response.error.empty());
        EXPECT_TRUE(out.response.body.empty());
        EXPECT_EQ(out.response.failure, c.failure) << out.response.error;
    }
}

TEST_F(HttpClientTest, StalledTransferIsAbortedByTheLowSpeedLimit) {
    TestServer server;
    // Nothing is sent for 2.5 seconds, well past the limit of 1 second set below, so the client
    // has to give up before the answer exists.
    server.Http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content("late", "text/plain");
    });
    Http::Settings s = Http::Client::Instance().GetSettings();
    s.lowSpeedTimeSeconds = 1;
    Http::Client::Instance().SetSettings(s);
    Outcome out = Fetch(Get(server.Url() + "/slow"));
    EXPECT_FALSE(out.response.received);
}

// A server that trickles its body, one byte every 100 ms (fast enough for any low-speed rule),
// and one whose body never ends.
void ServeTrickleAndEndless(TestServer& server) {
    server.Http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // A chunked answer carries no Content-Length, so the client cannot tell the size in
        // advance and has to watch time and bytes as they arrive. httplib calls the provider again
        // and again until it returns false.
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);  // false once the client has gone
        });
    });
    server.Http().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            // Built once and sent over and over, so the server spends its time writing rather than
            // filling strings.
            static const std::string block(16 * 1024, 'e');
            return sink.write(block.data(), block.size());
        });
    });
}

TEST_F(HttpClientTest, TotalDeadlineEndsATrickleWhileOtherTransfersFinish) {
    TestServer server;
    ServeTrickleAndEndless(server);
    server.Answer("/quick", 200, "snel");
    Http::Request slow = Get(server.Url() + "/trickle");
    // At one byte per 100 ms this leaves room for about eight bytes. Data keeps coming all the
    // time, so only a limit on the whole transfer can end it.
    slow.deadline = std::chrono::milliseconds(800);
    Outcome trickle, quick;
    const auto started = std::chrono::steady_clock::now();
    // Sent by hand because Fetch would wait for the trickle to end, and the two transfers would
    // never overlap.
    Http::Client::Instance().Send(slow, [&](Http::Response& r) {
        trickle.response = std::move(r);
        trickle.done = true;
    });
    Http::Client::Instance().Send(Get(server.Url() + "/quick"), [&](Http::Response& r) {
        quick.response = std::move(r);
        quick.done = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return quick.done; }));
    EXPECT_FALSE(trickle.done) << "the quick answer does not wait for the slow one";
    EXPECT_EQ(quick.response.Text(), "snel");
    // The wait of 5 seconds is longer than the 3 seconds checked below, so a late deadline fails
    // on the measured time and not on the wait.
    ASSERT_TRUE(loop.RunUntil([&] { return trickle.done; }, std::chrono::seconds(5)));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(trickle.response.received);
    EXPECT_EQ(trickle.response.failure, Http::Failure::Timeout) << trickle.response.error;
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(HttpClientTest, SettingsDeadlineAppliesWhenTheRequestGivesNone) {
    TestServer server;
    ServeTrickleAndEndless(server);
    Http::Settings s = Http::Client::Instance().GetSettings();
    // Get leaves the request's own deadline unset, so this one second is what has to end the
    // trickle.
    s.totalTimeoutSeconds = 1;
    Http::Client::Instance().SetSettings(s);
    Outcome out = Fetch(Get(server.Url() + "/trickle"));
    EXPECT_FALSE(out.response.received);
    EXPECT_EQ(out.response.failure, Http::Failure::Timeout);
}

TEST_F(HttpClientTest, EndlessAnswerIsCutOffAtTheRequestsLimit) {
    TestServer server;
    ServeTrickleAndEndless(server);
    Http::Request req = Get(server.Url() + "/endless");
    // 100 * 1024 is 102400 bytes. Six blocks of 16384 make 98304 and still fit; the seventh brings
    // the total to 114688, so the cut comes while the body is streaming.
    req.maxBodyBytes = 100 * 1024;  // far below the client's own limit
    Outcome out = Fetch(req);
    EXPECT_FALSE(out.response.received);
    EXPECT_EQ(out.response.failure, Http::Failure::TooLarge);
    EXPECT_TRUE(out.response.body.empty());
    EXPECT_NE(out.response.error.find("larger than 102400"), std::string::npos) << out.response.error;
    // The request cannot raise the client's limit.
    Http::Settings s = Http::Client::Instance().GetSettings();
    // These settings are only passed to EffectiveBodyLimit and not given to the client. The
    // request asks for 102400 and the settings allow 2000, so the smaller value wins.
    s.maxBodyBytes = 2000;
    EXPECT_EQ(Http::EffectiveBodyLimit(req, s), 2000u);
}

// The counterpart of the refusal test below: with the same path and body but an accepted
// certificate the fetch works, so the refusals there come from the certificate.
TEST_F(HttpClientTest, TlsWithTheTrustedAuthoritySucceeds) {
    TestServer server(TestServer::Kind::Tls);
    server.Answer("/secure", 200, "geheim");
    Outcome out = Fetch(Get(server.Url() + "/secure"));
    ASSERT_TRUE(out.response.received) << out.response.error;
    EXPECT_EQ(out.response.Text(), "geheim");
}

TEST_F(HttpClientTest, TlsRefusesUnknownAuthorityAndWrongHost) {
    for (auto kind : {TestServer::Kind::TlsUntrusted, TestServer::Kind::TlsWrongHost}) {
        TestServer server(kind);
        server.Answer("/secure", 200, "geheim");
        Outcome out = Fetch(Get(server.Url() + "/secure"));
        EXPECT_FALSE(out.response.received);
        EXPECT_TRUE(out.response.body.empty());
        EXPECT_EQ(out.response.failure, Http::Failure::Tls) << out.response.error;
        // The certificate is checked during the handshake, before any request line or header is
        // sent. A count of 1 would mean the request, with whatever its headers carry, had already
        // been given away.
        EXPECT_EQ(server.Count("/secure"), 0u) << "the request must not reach an unverified server";
    }
}

TEST_F(HttpClientTest, ChangedAuthoritiesAreNotBypassedByAReusedConnection) {
    TestServer server(TestServer::Kind::Tls);
    server.Answer("/secure", 200, "geheim");
    // Besides proving that the server is accepted at first, this leaves behind a connection the
    // client could keep for the next request.
    ASSERT_TRUE(Fetch(Get(server.Url() + "/secure")).response.received);
    Http::Settings s = Http::Client::Instance().GetSettings();
    s.caBundlePath = Fixture("untrusted.pem");  // an authority that did not sign the server
    // A kept connection has its handshake behind it, so using it again would skip the check
    // against the new bundle. The second fetch must connect anew and be refused.
    Http::Client::Instance().SetSettings(s);
    Outcome after = Fetch(Get(server.Url() + "/secure"));
    EXPECT_FALSE(after.response.received);
    // The one request is the first fetch; the second never got as far as sending.
    EXPECT_EQ(server.Count("/secure"), 1u);
}

TEST_F(HttpClientTest, ManyRequestsTogetherShareAFewConnections) {
    Http::Settings s = Http::Client::Instance().GetSettings();
    s.maxConnectionsPerHost = 2;
    Http::Client::Instance().SetSettings(s);
    for (auto kind : {TestServer::Kind::Plain, TestServer::Kind::Tls}) {
        TestServer server(kind);
        server.Answer("/r", 200, std::string(5000, 'j'));
        int done = 0;
        // All 40 requests are handed over before a frame runs, so they compete for the two
        // connections instead of going one by one.
        for (int i = 0; i < 40; ++i)
            Http::Client::Instance().Send(Get(server.Url() + "/r"), [&](Http::Response& r) {
                EXPECT_TRUE(r.IsSuccess()) << r.error;
                ++done;
            });
        ASSERT_TRUE(loop.RunUntil([&] { return done == 40; }));
        // Each TCP connection from the client has its own local port, so the number of different
        // remote ports the server saw is the number of connections used. More than two would mean
        // the limit was ignored.
        std::set<int> ports;
        for (const auto& r : server.Requests()) ports.insert(r.remotePort);
        EXPECT_LE(ports.size(), 2u) << server.Url();
    }
}

TEST_F(HttpClientTest, CompletionsRunOnTheMainThreadInsideAFrame) {
    TestServer server;
    server.Answer("/t", 200, "x");
    const auto mainThread = std::this_thread::get_id();
    int done = 0;
    for (int i = 0; i < 5; ++i)
        Http::Client::Instance().Send(Get(server.Url() + "/t"), [&](Http::Response&) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_TRUE(loop.InFrame());
            ++done;
        });
    // Nothing is delivered outside a frame, however long the transfers have been finished.
    ASSERT_TRUE(Http::Client::Instance().WaitForCompletion(std::chrono::seconds(5)));
    // WaitForCompletion blocks this thread without running a frame, so a finished transfer must
    // stay queued. The callbacks run only once RunUntil starts stepping.
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(loop.RunUntil([&] { return done == 5; }));
}

TEST_F(HttpClientTest, AFinishedTransferWakesARestingFrameLoopAndKeepsTheNextFrame) {
    TestServer server;
    // The delay of 300 ms lets Rest begin before the answer arrives. An immediate answer could be
    // finished beforehand and would prove nothing about waking.
    server.Http().Get("/late", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("wakker", "text/plain");
    });
    // A few empty frames let the engine become idle, which the test needs as its starting point.
    for (int i = 0; i < 3; ++i) loop.Step();
    ASSERT_TRUE(loop.Engine().IsIdle());
    Outcome out;
    Http::Client::Instance().Send(Get(server.Url() + "/late"), [&](Http::Response& r) {
        out.response = std::move(r);
        out.done = true;
    });
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(loop.Engine().Rest(10.0));
    const auto rested = std::chrono::steady_clock::now() - before;
    EXPECT_LT(rested, std::chrono::seconds(3)) << "woken by the transfer, not by the ten-second limit";
    // Waking does not deliver anything by itself; the callback runs in this frame.
    loop.Step();
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.response.Text(), "wakker");
    loop.Step();
    EXPECT_FALSE(loop.Engine().IsIdle()) << "the frame after a delivery runs";
}

TEST_F(HttpClientTest, CancelledRequestNeverCompletes) {
    TestServer server;
    server.Answer("/c", 200, "x");
    bool cancelledRan = false, otherRan = false;
    auto handle = Http::Client::Instance().Send(Get(server.Url() + "/c"), [&](Http::Response&) { cancelledRan = true; });
    Http::Client::Instance().Cancel(handle);
    Http::Client::Instance().Send(Get(server.Url() + "/c"), [&](Http::Response&) { otherRan = true; });
    // The count of 2 includes the cancelled request: it may still reach the server, and what
    // Cancel must prevent is its callback. Waiting for both makes sure its answer had a chance to
    // come in.
    ASSERT_TRUE(loop.RunUntil([&] { return otherRan && server.Count("/c") == 2; }));
    // One more frame, in which a wrongly kept completion would run.
    loop.Step();
    EXPECT_FALSE(cancelledRan);
}

TEST_F(HttpClientTest, LocalFileIsDeliveredLikeAResponse) {
    // The block closes the file, and so flushes it, before it is read. The explicit length of 4
    // keeps the zero byte and the byte after it, which a plain literal would lose.
    const auto path = env.Dir() / "local.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f << std::string("\x01\x02\x00\x03", 4);
    }
    Outcome present, missing;
    Http::Client::Instance().ReadFile(path.string(), [&](Http::Response& r) {
        present.response = std::move(r);
        present.done = true;
    });
    // A missing file still runs its callback, with received false; otherwise the wait below would
    // never end.
    Http::Client::Instance().ReadFile((env.Dir() / "nope").string(), [&](Http::Response& r) {
        missing.response = std::move(r);
        missing.done = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return present.done && missing.done; }));
    EXPECT_TRUE(present.response.IsSuccess());
    EXPECT_EQ(present.response.body, (Http::Bytes{1, 2, 0, 3}));
    EXPECT_FALSE(missing.response.received);
}

}  // namespace
