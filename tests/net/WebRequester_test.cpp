// The web requester: its logic (completion texts, bodies, the token, the cached-file read, the
// limits by kind) against the in-memory transport; what reaches the wire (header order, empty
// values, multipart forms, refused certificates, deadlines) against loopback servers; and the
// environments asset.
#include "net/WebRequester.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fstream>
#include <thread>

#include "core/SettingsFile.h"
#include "net/NetTestSupport.h"
#include "net/UrlPath.h"
#include "net/WebRequesterSettings.h"
#include "platform/Log.h"
#include "platform/http/MemoryTransport.h"

namespace {

using namespace NetTest;
using Bytes = WebRequester::Bytes;
namespace Http = Platform::Http;
using Velto::Net::TransferKind;

// What a text callback reported. The called flag is separate from ok, so a request that failed can
// be told from one that has not answered yet.
struct TextResult {
    bool called = false;
    bool ok = false;
    std::string text;
    bool inFrame = false;
};
struct ByteResult {
    bool called = false;
    bool ok = false;
    std::string text;
    // Tells a null pointer from an empty body; both leave bytes empty.
    bool hadBytes = false;
    Bytes bytes;
};

class WebRequesterTest : public ::testing::Test {
protected:
    // Declared before the loop, so it is destroyed after it: the process teardown and the removal
    // of the directory happen when the loop is already gone.
    NetEnvironment env;
    FrameLoop loop;

    // Builds a callback that writes into the caller's result, and the result's type picks the text
    // or the byte overload of a send. The callback keeps a reference, so the result has to live
    // until the callback has run; the tests see to that by waiting on its called flag.
    WebRequester::TextCallback Into(TextResult& r) {
        return [this, &r](bool ok, const std::string& text) {
            r.called = true;
            r.ok = ok;
            r.text = text;
            r.inFrame = loop.InFrame();
        };
    }
    WebRequester::ByteCallback Into(ByteResult& r) {
        return [&r](bool ok, const std::string& text, const Bytes* bytes) {
            r.called = true;
            r.ok = ok;
            r.text = text;
            r.hadBytes = bytes != nullptr;
            // The content is copied during the callback, so the checks afterwards do not depend on
            // how long the pointer stays valid.
            if (bytes) r.bytes = *bytes;
        };
    }
    // Takes the flag by reference, because a callback sets it while RunUntil steps the frames; a
    // copy would stay false.
    void Wait(const bool& called) { ASSERT_TRUE(loop.RunUntil([&] { return called; })); }
};

// The same, with every answer from a table in memory: no sockets, no transfer thread.
class WebRequesterLogicTest : public WebRequesterTest {
protected:
    // As a member of the derived class it is put in place after env and loop exist, and taken away
    // before they are destroyed.
    Http::ScopedMemoryTransport answers;
    // Sends are refused without an endpoint, so one is set for each test. The host is never
    // contacted, as the answers come from the table.
    void SetUp() override { env.UseEndpoint("https://backend.test"); }
    // Answers are keyed by method as well as target, so a path that is to serve GET, POST and
    // DELETE needs an entry for each.
    void Answer(const std::string& target, long status, std::string body, Http::Method method = Http::Method::Get) {
        answers->Answer(method, target, {status, std::move(body)});
    }
};

TEST_F(WebRequesterTest, EverySendIsRefusedSynchronouslyBeforeAnEnvironmentIsSelected) {
    TestServer server;
    Platform::ScopedLogCapture log;
    TextResult get, post, multipart, del;
    ByteResult bytes;
    WebRequester::SendGetRequest("/x", "t", Into(get));
    WebRequester::SendGetRequest("/x", "t", Into(bytes));
    WebRequester::SendPostRequest("/x", std::string("{}"), "t", Into(post));
    WebRequester::SendPostRequest("/x", Bytes{1, 2}, "t", Into(multipart));
    WebRequester::SendDeleteRequest("/x", "t", Into(del));
    // No frame has been stepped here: a refused send runs its callback before it returns. Each of
    // the five sends also writes its own log line, which gives the count of 5 below.
    for (TextResult* r : {&get, &post, &multipart, &del}) {
        EXPECT_TRUE(r->called);
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->text, "Set endpoint before making requests");
    }
    EXPECT_TRUE(bytes.called);
    EXPECT_FALSE(bytes.ok);
    EXPECT_FALSE(bytes.hadBytes);
    EXPECT_EQ(bytes.text, "Set endpoint before making requests");
    EXPECT_EQ(log.Count("Set endpoint before making requests"), 5u);
    EXPECT_FALSE(WebRequester::IsSetup());
}

// The failure text depends on the operation. A text GET gives "[404] Not Found", a byte GET gives
// "Not Found", while POST and DELETE hand over the body the server sent. That is how the message
// "Onjuiste PIN" in a 401 answer reaches the caller of a login.
TEST_F(WebRequesterLogicTest, CompletionTextsByOperationAndOutcome) {
    for (auto method : {Http::Method::Get, Http::Method::Post, Http::Method::Delete}) {
        Answer("/ok", 200, "{\"fine\":true}", method);
        Answer("/kapot", 500, "{\"error\":{\"message\":\"stuk\"}}", method);
        Answer("/weg", 404, "not here", method);
        Answer("/nee", 401, "{\"error\":{\"message\":\"Onjuiste PIN\"}}", method);
        Answer("/same", 304, "", method);
    }

    TextResult getOk, get500, get404, get304, post401, postOk, del404;
    ByteResult bytes404, bytesOk;
    WebRequester::SendGetRequest("/ok", "t", Into(getOk));
    WebRequester::SendGetRequest("/kapot", "t", Into(get500));
    WebRequester::SendGetRequest("/weg", "t", Into(get404));
    WebRequester::SendGetRequest("/same", "t", Into(get304));
    WebRequester::SendGetRequest("/weg", "t", Into(bytes404));
    WebRequester::SendGetRequest("/ok", "t", Into(bytesOk));
    WebRequester::SendPostRequest("/nee", std::string("{}"), "t", Into(post401));
    WebRequester::SendPostRequest("/ok", std::string("{}"), "t", Into(postOk));
    WebRequester::SendDeleteRequest("/weg", "t", Into(del404));
    // Waits for the nine results together, so the test makes no assumption about the order in
    // which they finish.
    ASSERT_TRUE(loop.RunUntil([&] {
        return getOk.called && get500.called && get404.called && get304.called && bytes404.called && bytesOk.called &&
               post401.called && postOk.called && del404.called;
    }));

    EXPECT_TRUE(getOk.ok);
    EXPECT_EQ(getOk.text, "{\"fine\":true}");
    EXPECT_FALSE(get500.ok);
    // The JSON message in the body of this 500 answer is not passed on by a GET; the caller sees
    // the status and its reason.
    EXPECT_EQ(get500.text, "[500] Internal Server Error");
    EXPECT_FALSE(get404.ok);
    EXPECT_EQ(get404.text, "[404] Not Found");
    // 304 Not Modified counts as success, even with an empty body.
    EXPECT_TRUE(get304.ok);
    EXPECT_FALSE(bytes404.ok);
    EXPECT_EQ(bytes404.text, "Not Found");
    EXPECT_FALSE(bytes404.hadBytes);
    EXPECT_TRUE(bytesOk.ok);
    // A successful byte GET leaves the text empty; the content is in the bytes.
    EXPECT_EQ(bytesOk.text, "");
    EXPECT_EQ(std::string(bytesOk.bytes.begin(), bytesOk.bytes.end()), "{\"fine\":true}");
    EXPECT_FALSE(post401.ok);
    EXPECT_EQ(post401.text, "{\"error\":{\"message\":\"Onjuiste PIN\"}}");
    EXPECT_TRUE(postOk.ok);
    EXPECT_EQ(postOk.text, "{\"fine\":true}");
    EXPECT_FALSE(del404.ok);
    EXPECT_EQ(del404.text, "not here");
}

TEST_F(WebRequesterTest, NoServerGivesNoResponse) {
    // The connection itself fails here, so there is no status or body to build a text from, and
    // the three kinds of send fall back to the same words.
    env.UseEndpoint("http://127.0.0.1:" + std::to_string(ClosedPort()));
    TextResult get, post;
    ByteResult bytes;
    WebRequester::SendGetRequest("/x", "t", Into(get));
    WebRequester::SendGetRequest("/x", "t", Into(bytes));
    WebRequester::SendPostRequest("/x", std::string("{}"), "t", Into(post));
    ASSERT_TRUE(loop.RunUntil([&] { return get.called && bytes.called && post.called; }));
    EXPECT_EQ(get.text, "No Response");
    EXPECT_EQ(post.text, "No Response");
    EXPECT_EQ(bytes.text, "No Response");
    EXPECT_FALSE(get.ok || post.ok || bytes.ok || bytes.hadBytes);
}

TEST_F(WebRequesterTest, HeadersInMapOrderWithTheClientIdAndToken) {
    // The bare socket keeps the request head as it was received, which makes the order of the
    // headers visible. Its fixed reply announces 2 bytes and closes the connection, so the client
    // knows the answer is complete.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    WebRequester::SetSettings(WebRequesterSetting("Raw", raw.Url(), "client-42"));
    TextResult r;
    WebRequester::SendGetRequest("/h", "tok-1", Into(r));
    Wait(r.called);
    std::vector<std::string> ours;
    // Keeps just the headers the requester sets itself, since the HTTP client adds its own lines.
    // The surviving lines stay in wire order, and comparing vectors checks that order too.
    for (const std::string& line : raw.HeaderLines(0))
        if (line.starts_with("Content-Type") || line.starts_with("x-ibm-client-id") ||
            line.starts_with("authorization"))
            ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: application/json", "x-ibm-client-id: client-42",
                                              "authorization: tok-1"}));
}

// The headers live in a map shared by successive requests, so the token of one request would
// travel with the next if an empty token were skipped. An empty token has to overwrite the old
// value, and the header still goes out, with nothing after the colon.
TEST_F(WebRequesterTest, LoginWithoutTokenSendsAnEmptyAuthorizationAfterAnEarlierToken) {
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    WebRequester::SetSettings(WebRequesterSetting("Raw", raw.Url(), "0"));
    TextResult first, login;
    WebRequester::SendGetRequest("/locations", "secret-token", Into(first));
    // Finishing the first request before sending the login fixes the numbering: head 0 is the
    // request with the token, head 1 the login.
    Wait(first.called);
    WebRequester::SendPostRequest("/loginResident", std::string("{\"a\":1}"), "", Into(login));
    Wait(login.called);
    auto authorization = [&](size_t i) {
        std::vector<std::string> found;
        for (const std::string& line : raw.HeaderLines(i))
            if (line.starts_with("authorization")) found.push_back(line);
        return found;
    };
    EXPECT_EQ(authorization(0), (std::vector<std::string>{"authorization: secret-token"}));
    EXPECT_EQ(authorization(1), (std::vector<std::string>{"authorization:"}));
    EXPECT_EQ(*WebRequester::DefaultHeaders().Get("authorization"), "");
}

TEST_F(WebRequesterLogicTest, EmptyPostTextSendsNoBodyButAllThreeHeaders) {
    Answer("/acceptTerms", 200, "ok", Http::Method::Post);
    TextResult r;
    WebRequester::SendPostRequest("/acceptTerms", std::string(), "tok", Into(r));
    Wait(r.called);
    EXPECT_TRUE(r.ok);
    auto reqs = answers->Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, Http::Method::Post);
    EXPECT_EQ(reqs[0].url, "https://backend.test/acceptTerms");
    // The body is optional, so "no body" differs from a body of length zero; an empty post text
    // has to give the former.
    EXPECT_FALSE(reqs[0].body.has_value());
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].Header("x-ibm-client-id"), "app-key");
    EXPECT_EQ(reqs[0].Header("authorization"), "tok");
}

TEST_F(WebRequesterTest, ByteUploadIsAMultipartFormWithOnePartData) {
    TestServer server;
    server.Answer("/upload", 200, "stored");
    env.UseEndpoint(server.Url());
    // The data holds a zero byte, so the form has to carry it by length and not as text that ends
    // at a zero. The check below compares the received part with it byte for byte.
    const Bytes image{0xFF, 0xD8, 0x00, 0x0D, 0x0A, 0x2D, 0x2D, 0xFF, 0xD9};
    TextResult r;
    WebRequester::SendPostRequest("/upload", image, "tok", Into(r));
    Wait(r.called);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "stored");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // A search that may match at position 0 alone is a test for the start of the string. The
    // boundary after it is left out of the comparison.
    EXPECT_EQ(reqs[0].Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(reqs[0].Header("authorization"), "tok");
    ASSERT_EQ(reqs[0].files.size(), 1u);
    ASSERT_EQ(reqs[0].files.count("data"), 1u);
    const std::string& content = reqs[0].files.find("data")->second.content;
    EXPECT_EQ(Bytes(content.begin(), content.end()), image);
    // The map keeps its own content type for the next upload.
    EXPECT_EQ(*WebRequester::ByteHeaders().Get("Content-Type"), "application/x-www-form-urlencoded");
}

// The last argument of the sends selects the cached file. The same path also has an answer ready
// in the transport, so a read that went to the network would show up as "from network" and in the
// list of requests.
TEST_F(WebRequesterLogicTest, LocalDownloadReadsTheCachedFileAndNeverTheNetwork) {
    Answer("/product/17/picture", 200, "from network");
    const std::string file = Velto::Net::CachedFilePath("/product/17/picture");
    ASSERT_EQ(file, (env.Dir() / "Cached/product/17/picture.Velto").string());
    ASSERT_TRUE(Platform::Storage::WriteFileAtomically(file, "from disk"));
    TextResult text;
    ByteResult bytes, missing;
    WebRequester::SendGetRequest("/product/17/picture", "t", Into(text), true);
    WebRequester::SendGetRequest("/product/17/picture", "t", Into(bytes), true);
    // Nothing is cached for product 18: the request fails instead of falling back to the network.
    WebRequester::SendGetRequest("/product/18/picture", "t", Into(missing), true);
    ASSERT_TRUE(loop.RunUntil([&] { return text.called && bytes.called && missing.called; }));
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.text, "from disk");
    EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), "from disk");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(answers->Requests().empty());
}

TEST_F(WebRequesterLogicTest, CallbacksRunInsideAFrameOnTheMainThread) {
    Answer("/a", 200, "x");
    // The test body runs on the main thread, so its id is what each callback is compared with.
    const auto main = std::this_thread::get_id();
    std::vector<bool> inFrame;
    for (int i = 0; i < 3; ++i)
        WebRequester::SendGetRequest("/a", "t", WebRequester::TextCallback([&](bool, const std::string&) {
                                         EXPECT_EQ(std::this_thread::get_id(), main);
                                         inFrame.push_back(loop.InFrame());
                                     }));
    // Even with answers ready in memory, nothing is delivered during the send. Callers can finish
    // setting up their state after the call, unlike with a refused send, which reports at once.
    EXPECT_TRUE(inFrame.empty()) << "sends return before their callbacks";
    ASSERT_TRUE(loop.RunUntil([&] { return inFrame.size() == 3; }));
    EXPECT_EQ(inFrame, (std::vector<bool>{true, true, true}));
}

TEST_F(WebRequesterTest, TokensNeverReachTheLog) {
    // Nothing listens on this port, so the send fails and whatever is logged about the failure is
    // searched as well. The token and the password are distinctive strings that would not turn up
    // in a log line by chance.
    env.UseEndpoint("http://127.0.0.1:" + std::to_string(ClosedPort()));
    Platform::ScopedLogCapture log;
    TextResult r;
    WebRequester::SendPostRequest("/login", std::string("{\"password\":\"pw-9911\"}"), "tok-5531", Into(r));
    Wait(r.called);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("tok-5531"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("pw-9911"), std::string::npos) << line.text;
    }
}

// --- Deadlines, limits and failures by kind ---

TEST_F(WebRequesterLogicTest, EachTransferCarriesTheDeadlineAndBodyLimitOfItsKind) {
    // Each kind gets its own pair of numbers, seconds first and then bytes, so that a mix-up
    // between kinds or between the two members shows in the comparison below.
    Velto::Net::TransferLimits limits;
    limits.records = {11, 1100};
    limits.models = {22, 2200};
    limits.textures = {33, 3300};
    limits.pictures = {44, 4400};
    WebRequester::SetTransferLimits(limits);
    TextResult record, model, post, del, upload;
    ByteResult texture, picture;
    // Without a kind argument a GET falls under the record limits, as do text posts and deletes.
    // The byte upload at the end is held to the picture limits: 44 seconds and 4400 bytes.
    WebRequester::SendGetRequest("/product/1", "t", Into(record));
    WebRequester::SendGetRequest("/product/1/model", "t", Into(model), false, TransferKind::Model);
    WebRequester::SendGetRequest("/product/1/texture", "t", Into(texture), false, TransferKind::Texture);
    WebRequester::SendGetRequest("/product/1/picture", "t", Into(picture), false, TransferKind::Picture);
    WebRequester::SendPostRequest("/configuration/c", std::string("{}"), "t", Into(post));
    WebRequester::SendDeleteRequest("/configuration/c/design/d", "t", Into(del));
    WebRequester::SendPostRequest("/locations/s/send3DImages/front", Bytes{1}, "t", Into(upload));
    ASSERT_TRUE(loop.RunUntil([&] {
        return record.called && model.called && texture.called && picture.called && post.called && del.called &&
               upload.called;
    }));
    struct Expected {
        const char* target;
        size_t bytes;
        long seconds;
    } expected[] = {{"/product/1", 1100, 11},         {"/product/1/model", 2200, 22},
                    {"/product/1/texture", 3300, 33}, {"/product/1/picture", 4400, 44},
                    {"/configuration/c", 1100, 11},   {"/configuration/c/design/d", 1100, 11},
                    {"/locations/s/send3DImages/front", 4400, 44}};
    auto sent = answers->Requests();
    ASSERT_EQ(sent.size(), std::size(expected));
    // The transport lists the requests in the order they were sent, so the table of expectations
    // has to follow the order of the calls above.
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(sent[i].target, expected[i].target);
        EXPECT_EQ(sent[i].maxBodyBytes, expected[i].bytes);
        EXPECT_EQ(sent[i].deadline, std::chrono::seconds(expected[i].seconds));
    }
}

TEST_F(WebRequesterLogicTest, AnswerOrCachedCopyBeyondItsKindsLimitFails) {
    Velto::Net::TransferLimits limits;
    // The three bodies are 11 bytes, one more than a record may have and far below the 1000 bytes
    // for a model. So the same size fails as a record and passes as a model.
    limits.records.maxBytes = 10;
    limits.models.maxBytes = 1000;
    WebRequester::SetTransferLimits(limits);
    Answer("/product/1", 200, std::string(11, 'r'));
    Answer("/product/1/model", 200, std::string(11, 'm'));
    ASSERT_TRUE(Platform::Storage::WriteFileAtomically(Velto::Net::CachedFilePath("/product/2"), std::string(11, 'c')));
    TextResult record, model, cached;
    WebRequester::SendGetRequest("/product/1", "t", Into(record));
    WebRequester::SendGetRequest("/product/1/model", "t", Into(model), false, TransferKind::Model);
    // The limit also holds for a file read from the cache: this copy is requested as a record, and
    // its 11 bytes are too many.
    WebRequester::SendGetRequest("/product/2", "t", Into(cached), true);
    ASSERT_TRUE(loop.RunUntil([&] { return record.called && model.called && cached.called; }));
    EXPECT_FALSE(record.ok);
    // The server did answer with status 200, but a body that is too large is reported as if
    // nothing had arrived.
    EXPECT_EQ(record.text, "No Response");
    EXPECT_TRUE(model.ok) << "the same size is fine for a model";
    EXPECT_FALSE(cached.ok);
}

TEST_F(WebRequesterLogicTest, NothingReceivedSaysNoResponseExceptForARefusedCertificate) {
    struct Case {
        Http::Failure failure;
        const char* text;
    } cases[] = {
        {Http::Failure::Connect, "No Response"},
        {Http::Failure::Timeout, "No Response"},
        {Http::Failure::TooLarge, "No Response"},
        {Http::Failure::Other, "No Response"},
        {Http::Failure::Tls, "De verbinding met de server is niet veilig: het certificaat van de server is geweigerd."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        // The prepared answer has a status of 200 and a body next to the failure. The failure has
        // to win: no send may report success, and the body "x" may not end up in a text or in the
        // bytes.
        for (auto method : {Http::Method::Get, Http::Method::Post}) answers->Answer(method, "/x", {200, "x", "", c.failure});
        TextResult get, post;
        ByteResult bytes;
        WebRequester::SendGetRequest("/x", "t", Into(get));
        WebRequester::SendGetRequest("/x", "t", Into(bytes));
        WebRequester::SendPostRequest("/x", std::string("{}"), "t", Into(post));
        ASSERT_TRUE(loop.RunUntil([&] { return get.called && bytes.called && post.called; }));
        EXPECT_FALSE(get.ok || bytes.ok || post.ok || bytes.hadBytes);
        EXPECT_EQ(get.text, c.text);
        EXPECT_EQ(bytes.text, c.text);
        EXPECT_EQ(post.text, c.text);
    }
}

TEST_F(WebRequesterTest, RefusedCertificateTellsTheUserTheConnectionIsNotSafe) {
    // The certificate is refused in two situations: its issuer is not trusted, or it belongs to
    // another host.
    for (auto kind : {TestServer::Kind::TlsUntrusted, TestServer::Kind::TlsWrongHost}) {
        TestServer server(kind);
        server.Answer("/loginResident", 200, "{}");
        env.UseEndpoint(server.Url());
        TextResult login;
        WebRequester::SendPostRequest("/loginResident", std::string("{}"), "", Into(login));
        Wait(login.called);
        EXPECT_FALSE(login.ok);
        EXPECT_EQ(login.text, WebRequester::unsafeConnectionText);
        // The TLS handshake fails before any HTTP is sent, so the login and what it carries never
        // reach the server's handler.
        EXPECT_EQ(server.Count("/loginResident"), 0u);
    }
}

TEST_F(WebRequesterTest, SlowModelAndEndlessRecordFailAloneWhileOtherRecordsArrive) {
    TestServer server;
    // One byte every 100 ms and no end: data keeps arriving, so a check for silence would not stop
    // this transfer. The deadline of 1 second set for models does, after roughly ten bytes.
    server.Http().Get("/product/1/model", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 10 bytes a second
            return sink.write("v", 1);
        });
    });
    // Sends blocks of 16 KiB for as long as the client reads. A chunked answer announces no
    // length, so the limit has to be applied while the data comes in: four blocks fill the 64 KiB
    // allowed for a record, and the transfer is to be cut off from there.
    server.Http().Get("/product/2", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            static const std::string block(16 * 1024, '[');
            return sink.write(block.data(), block.size());
        });
    });
    server.Answer("/product/3", 200, "{\"result\":{}}");
    env.UseEndpoint(server.Url());
    Velto::Net::TransferLimits limits;
    limits.models.deadlineSeconds = 1;
    limits.records.maxBytes = 64 * 1024;
    WebRequester::SetTransferLimits(limits);
    const auto started = std::chrono::steady_clock::now();
    TextResult model, endless, record;
    WebRequester::SendGetRequest("/product/1/model", "t", Into(model), false, TransferKind::Model);
    WebRequester::SendGetRequest("/product/2", "t", Into(endless));
    WebRequester::SendGetRequest("/product/3", "t", Into(record));
    // Waits for the two records and leaves the model out on purpose. They have to finish within
    // its 1-second deadline, or the check that the model is still open fails.
    ASSERT_TRUE(loop.RunUntil([&] { return record.called && endless.called; }));
    EXPECT_TRUE(record.ok);
    EXPECT_FALSE(endless.ok);
    EXPECT_EQ(endless.text, "No Response");
    EXPECT_FALSE(model.called) << "the others did not wait for the slow model";
    Wait(model.called);
    EXPECT_FALSE(model.ok);
    EXPECT_EQ(model.text, "No Response");
    // Measured from before the sends, and so including the model's 1-second deadline; the rest is
    // slack for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// The kind follows from the word after the id, under /product and /variation alone.
// "/configuration/model" and "/locations/picture" end in the same words and are still records. For
// a variation the name comes after that word, so looking at the last segment would not do. An
// empty command counts as a record.
TEST(TransferLimitsTest, KindOfEachBackendPath) {
    struct Case {
        const char* command;
        TransferKind kind;
    } cases[] = {
        {"/product/17", TransferKind::Record},
        {"/product/17?unpublishAllowed=true", TransferKind::Record},
        {"/product/17/model", TransferKind::Model},
        {"/product/17/texture", TransferKind::Texture},
        {"/product/17/specularTexture", TransferKind::Texture},
        {"/product/17/glossTexture", TransferKind::Texture},
        {"/product/17/picture", TransferKind::Picture},
        {"/variation/g1/texture/Wit%20mat", TransferKind::Texture},
        {"/variation/g1/picture/Wit%20mat", TransferKind::Picture},
        {"/publishedProducts", TransferKind::Record},
        {"/configuration/model", TransferKind::Record},
        {"/locations/picture", TransferKind::Record},
        {"", TransferKind::Record},
    };
    for (const Case& c : cases) EXPECT_EQ(Velto::Net::TransferKindForCommand(c.command), c.kind) << c.command;
}

TEST(TransferLimitsTest, ReadFromTheSettingsWithEveryMemberOptional) {
    WebRequesterSettings s;
    std::string error;
    // Members left out keep the defaults of TransferLimits: models get a new deadline but keep
    // their size, and records, which are not mentioned, keep their 30 seconds.
    ASSERT_TRUE(s.FromJson(boost::json::parse(R"({"transfers":{"models":{"deadlineSeconds":5},
        "pictures":{"maxBytes":1234}}})"),
                           error))
        << error;
    EXPECT_EQ(s.transfers.models.deadlineSeconds, 5);
    EXPECT_EQ(s.transfers.models.maxBytes, Velto::Net::TransferLimits{}.models.maxBytes);
    EXPECT_EQ(s.transfers.pictures.maxBytes, 1234u);
    EXPECT_EQ(s.transfers.records.deadlineSeconds, 30);
    // Refused are a wrong shape (a list or a number where an object belongs), a deadline of zero,
    // a negative size and a size given as text. The error has to name "transfers", so that the
    // faulty section can be found.
    const char* bad[] = {R"({"transfers":[]})", R"({"transfers":{"records":3}})",
                         R"({"transfers":{"records":{"deadlineSeconds":0}}})",
                         R"({"transfers":{"textures":{"maxBytes":-1}}})",
                         R"({"transfers":{"models":{"maxBytes":"64MB"}}})"};
    for (const char* text : bad) {
        WebRequesterSettings t;
        EXPECT_FALSE(t.FromJson(boost::json::parse(text), error)) << text;
        EXPECT_NE(error.find("transfers"), std::string::npos) << error;
    }
}

// --- Environments ---

TEST(WebRequesterSettingsTest, ShippedAssetHasTheLocalEnvironmentAsDefault) {
    // Preload reads the shipped file from this directory, so it has to be set first. The Unload at
    // the end drops the shared instance, and a later test loads its own.
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    ASSERT_TRUE(ArvoTools::Util::SettingsFile<WebRequesterSettings>::Preload(error)) << error;
    const auto& settings = ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance();
    const WebRequesterSetting* local = settings.GetSettings("Lokaal");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Endpoint(), "http://127.0.0.1:47800");
    ASSERT_NE(settings.Default(), nullptr);
    EXPECT_EQ(settings.Default()->Name(), "Lokaal");
    EXPECT_EQ(settings.http.connectTimeoutSeconds, 10);
    EXPECT_EQ(settings.http.lowSpeedTimeSeconds, 30);
    EXPECT_EQ(settings.http.totalTimeoutSeconds, 120);
    EXPECT_EQ(settings.http.maxBodyBytes, size_t{64} * 1024 * 1024);
    // Every kind has its own ceiling, far below the client's.
    EXPECT_EQ(settings.transfers.records.maxBytes, size_t{1} * 1024 * 1024);
    // The same 120 seconds as the client's total timeout, so for models the two time limits
    // coincide; it is in size that the kinds stay below the client.
    EXPECT_EQ(settings.transfers.models.deadlineSeconds, 120);
    EXPECT_EQ(settings.transfers.pictures.maxBytes, size_t{8} * 1024 * 1024);
    ArvoTools::Util::SettingsFile<WebRequesterSettings>::Unload();
}

// The default is a position in the list, counted from zero: 1 selects the second entry,
// "Acceptatie". Names are compared with case, so "test" does not find "Test".
TEST(WebRequesterSettingsTest, DefaultAndLookupByExactName) {
    WebRequesterSettings s;
    std::string error;
    ASSERT_TRUE(s.FromJson(boost::json::parse(R"({"defaultSetting":1,"_settings":[
        {"_name":"Test","_endpoint":"https://t.example","_appKey":"k1"},
        {"_name":"Acceptatie","_endpoint":"https://a.example","_appKey":"k2"}]})"),
                           error))
        << error;
    ASSERT_NE(s.Default(), nullptr);
    EXPECT_EQ(s.Default()->Name(), "Acceptatie");
    EXPECT_EQ(s.GetSettings("Test")->AppKey(), "k1");
    EXPECT_EQ(s.GetSettings("test"), nullptr);
    // One past the last of the two entries: Default answers with null, so a caller has to check it
    // before use.
    s.defaultSetting = 2;
    EXPECT_EQ(s.Default(), nullptr);
}

TEST(WebRequesterSettingsTest, MalformedAssetsAreRefusedWithTheirFault) {
    // In order: a root that is not an object, a list given as an object, a name that is a number,
    // a negative position and a size given as text.
    const char* bad[] = {R"([])", R"({"_settings":{}})", R"({"_settings":[{"_name":3}]})",
                         R"({"defaultSetting":-1})", R"({"http":{"maxBodyBytes":"big"}})"};
    for (const char* text : bad) {
        WebRequesterSettings s;
        std::string error;
        EXPECT_FALSE(s.FromJson(boost::json::parse(text), error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(WebRequesterSettingsTest, CommandLineSelectsAnEnvironmentAndReplacesItsAddress) {
    WebRequesterSettings s;
    s._settings = {{"Lokaal", "http://127.0.0.1:47800", "0"}, {"Test", "https://t.example", "k"}};
    std::string error;
    // An empty argument means "leave as it is": this call selects an environment and keeps its
    // address, and the next one keeps "Test" selected and replaces its address.
    ASSERT_TRUE(s.ApplyCommandLine("Test", "", error)) << error;
    EXPECT_EQ(s.Default()->Name(), "Test");
    ASSERT_TRUE(s.ApplyCommandLine("", "http://127.0.0.1:5000/", error)) << error;
    // The trailing slash is dropped here as well. The new address belongs to the selected entry
    // alone, so "Lokaal" keeps its own.
    EXPECT_EQ(s.Default()->Endpoint(), "http://127.0.0.1:5000");
    EXPECT_EQ(s.GetSettings("Lokaal")->Endpoint(), "http://127.0.0.1:47800");
    EXPECT_FALSE(s.ApplyCommandLine("Nergens", "", error));
    EXPECT_NE(error.find("Nergens"), std::string::npos);
    // An address with the ftp scheme is refused, while the http one above was accepted.
    EXPECT_FALSE(s.ApplyCommandLine("", "ftp://x", error));
}

TEST(WebRequesterSettingsTest, SelectingAnEnvironmentSetsAddressAndClientIdInBothMaps) {
    // The requester's state is static and this test has no fixture around it, so it resets that
    // state itself at both ends.
    WebRequester::Reset();
    EXPECT_FALSE(WebRequester::IsSetup());
    WebRequester::SetSettings(WebRequesterSetting("X", "https://x.example", "id-7"));
    EXPECT_TRUE(WebRequester::IsSetup());
    EXPECT_EQ(WebRequester::Endpoint(), "https://x.example");
    EXPECT_EQ(*WebRequester::DefaultHeaders().Get("x-ibm-client-id"), "id-7");
    // Byte uploads have a header map of their own, so the client id has to be written to both
    // maps.
    EXPECT_EQ(*WebRequester::ByteHeaders().Get("x-ibm-client-id"), "id-7");
    std::vector<std::string> names;
    for (const auto& [name, value] : WebRequester::DefaultHeaders().Entries()) names.push_back(name);
    // Entries come back in a fixed order, not sorted by name, and that is the order in which the
    // headers go out on the wire.
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "x-ibm-client-id", "authorization"}));
    WebRequester::Reset();
}

}  // namespace
