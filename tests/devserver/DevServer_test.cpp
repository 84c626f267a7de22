// The server as a whole: its JSON writer, answers to bad requests, and the executable's start,
// address line, demo logins and clean stop.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "DevServerTestSupport.h"
#include "Internal.h"
#include "platform/Log.h"

namespace DevserverTest {
namespace {

// The text is compared exactly: 2600.0 loses its fraction and 0.0001 must not turn into an
// exponent.
TEST(DevServerJson, SerializeWritesPlainDecimalsAndRoundTrips) {
    const std::pair<json::value, const char*> numbers[] = {
        {0.45, "0.45"}, {2600.0, "2600"}, {-0.5, "-0.5"}, {0.0001, "0.0001"}, {int64_t{-3}, "-3"}, {true, "true"},
    };
    for (const auto& [value, text] : numbers) {
        EXPECT_EQ(Devserver::Serialize(value), text);
    }
    const json::value document = json::parse(
        R"({"quote \" and \\ and \/": ["tab\t", "line\nbreak", "\u0001", "één €"], "tiny": 1e-12, "huge": 1e300,
            "nested": {"a": [null, false, 12345678901234]}})");
    // Compares parsed values and not text, so spacing and the choice of escapes may differ while
    // strings, nesting and extreme numbers must survive.
    EXPECT_EQ(json::parse(Devserver::Serialize(document)), document);
}

// 0.123449 becomes 1234.49 ten-thousandths and rounds to 1234, so 0.1234. Results that are whole
// come back as integers: 1.99999 gives 2, and -0.00001 gives 0 without a minus sign.
TEST(DevServerJson, NumberRoundsToFourDecimals) {
    EXPECT_EQ(Devserver::Number(0.123449), json::value(0.1234));
    EXPECT_EQ(Devserver::Number(1.99999), json::value(int64_t{2}));
    EXPECT_EQ(Devserver::Number(-0.00001), json::value(int64_t{0}));
    EXPECT_EQ(Devserver::Serialize(Devserver::Vec3(0.6, 0.85, 0.56)), R"({"X":0.6,"Y":0.85,"Z":0.56})");
}

using DevServerRequests = ServerFixture;

// Covers text that is no JSON, JSON cut short, valid JSON that is not an object, and an empty
// body, on a route without a login and on one behind it.
TEST_F(DevServerRequests, BadRequestsGetAJsonErrorAndTheServerKeepsServing) {
    const std::string token = ResidentToken(0);
    const std::pair<std::string, int> cases[] = {
        {"not json at all", 400}, {"{\"zipCode\": ", 400}, {"[1, 2", 400}, {"\"just a string\"", 400}, {"", 400},
    };
    for (const auto& [body, status] : cases) {
        Answer a = Post("/loginResident", body);
        EXPECT_EQ(a.status, status) << body;
        EXPECT_FALSE(a.Message().empty()) << a.body;
        // The valid token takes the request past the login check, so the status comes from the
        // body.
        EXPECT_EQ(Post("/configuration/loc-12-toilet", body, token).status, status) << body;
    }
    Answer missing = Get("/no/such/endpoint", token);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.Message().empty());
    // An ordinary request at the end shows that none of the bad ones stopped the server.
    EXPECT_EQ(Get("/locations", token).status, 200);
}

// The token is issued before the stop and used after the new start, so the session has to come
// from the database file and not from memory.
TEST_F(DevServerRequests, StopAndStartAgainKeepsEverySession) {
    const std::string token = ResidentToken(0);
    EXPECT_TRUE(server_.IsRunning());
    server_.Stop();
    EXPECT_FALSE(server_.IsRunning());
    // Get opens a new client and asks for the port again, so it does not matter that the second
    // start may listen elsewhere.
    StartServer();
    EXPECT_EQ(Get("/locations", token).status, 200);
    EXPECT_EQ(server_.RequestCount("/locations"), 1u);  // counts start again with the server
}

// One server object fails to start three times for three different reasons, so a failed Start must
// leave it fit for another try. Between the attempts the previous cause is taken away, which
// leaves one reason for each failure.
TEST(DevServerStart, BusyPortBadCertificateAndForeignFileAreReported) {
    const auto dir = std::filesystem::temp_directory_path() / ("tralvo-devserver-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto options = TestOptions();
    options.dbPath = (dir / "a.sqlite").string();
    Devserver::DevServer first;
    std::string error;
    ASSERT_TRUE(first.Start(options, &error)) << error;
    auto second = options;
    second.dbPath = (dir / "b.sqlite").string();
    // The first server still listens on this port. The second has its own database file, so the
    // port is the one thing they compete for.
    second.port = first.Port();
    Devserver::DevServer other;
    EXPECT_FALSE(other.Start(second, &error));
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
    // Back to an ephemeral port, so that the missing certificate files are what makes the start
    // fail.
    second.port = 0;
    second.tlsCert = (dir / "missing.pem").string();
    second.tlsKey = (dir / "missing.key").string();
    EXPECT_FALSE(other.Start(second, &error));
    EXPECT_NE(error.find("TLS"), std::string::npos) << error;
    // A file that is no database is reported and left alone.
    second.tlsCert.clear();
    second.tlsKey.clear();
    second.dbPath = (dir / "garbage.sqlite").string();
    // Lacks the header that a SQLite file starts with. The braces below close the stream, so the
    // bytes are on disk before Start opens the file.
    const std::string garbage(4096, 'g');
    { std::ofstream(second.dbPath, std::ios::binary) << garbage; }
    // Start is not known to clear the text, and the message of the TLS attempt would satisfy the
    // check below.
    error.clear();
    EXPECT_FALSE(other.Start(second, &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(second.dbPath, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), garbage);
    first.Stop();
    std::filesystem::remove_all(dir);
}

// Makes a throwaway certificate, serves with it and connects once with verification on and once
// without TLS.
TEST(DevServerStart, ServesHttpsWithTheGivenCertificate) {
    const auto dir = std::filesystem::temp_directory_path() / ("tralvo-devserver-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl is one of the project's packages";
    auto options = TestOptions();
    options.dbPath = (dir / "tls.sqlite").string();
    options.tlsCert = cert;
    options.tlsKey = key;
    Devserver::DevServer server;
    std::string error;
    ASSERT_TRUE(server.Start(options, &error)) << error;

    httplib::SSLClient client("127.0.0.1", server.Port());
    // A self-signed certificate is its own issuer, so the same file serves as the client's list of
    // authorities.
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    auto version = client.Get("/versionInfo");
    ASSERT_TRUE(version) << httplib::to_string(version.error());
    EXPECT_EQ(version->status, 200);
    httplib::Client plain("127.0.0.1", server.Port());
    EXPECT_FALSE(static_cast<bool>(plain.Get("/versionInfo"))) << "plain HTTP is not answered on the TLS port";
    server.Stop();
    std::filesystem::remove_all(dir);
}

// The executable started as scripts/run.sh starts it, with its standard output read up to the
// address line.
struct Running {
    // Stays -1 when the pipe or the fork fails; callers must check it, or the port, before they
    // signal the process.
    pid_t pid = -1;
    int port = 0;
    std::string output;
};

// Forks, sends the child's standard output into a pipe and reads it line by line until the address
// line. If the child ends early, fgets reports the end of the pipe and the port stays 0, with the
// text so far kept for the failure message.
Running StartExecutable(const std::filesystem::path& dir) {
    Running r;
    const std::string exe = std::string(TRALVO_BINARY_DIR) + "/devserver/tralvo-devserver";
    int out[2];
    if (pipe(out) != 0) return r;
    r.pid = fork();
    if (r.pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const std::string db = (dir / "devserver.sqlite").string();
        execl(exe.c_str(), exe.c_str(), "--db", db.c_str(), "--port", "0", "--print-logins", "--log-level", "warning",
              static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves the copied stdio buffers unflushed and skips the
        // exit handlers of the test process, which the child inherited.
        _exit(127);
    }
    // The parent has to give up its copy of the write end, or the pipe would not end when the
    // child exits and fgets would wait forever.
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[512];
    while (r.output.find("listening on") == std::string::npos && fgets(line, sizeof line, in)) r.output += line;
    fclose(in);
    const size_t at = r.output.find("http://127.0.0.1:");
    if (at != std::string::npos) r.port = std::atoi(r.output.c_str() + at + 17);
    return r;
}

// Process ids are reused, so a directory left by an earlier run is deleted first. The executable
// then finds no database.
std::filesystem::path FreshDir(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(DevServerExecutable, PrintsLoginsAndAddressAndStopsCleanlyOnSigterm) {
    const auto dir = FreshDir("tralvo-devserver-exe");
    Running server = StartExecutable(dir);
    // Needed before kill: a pid of -1 would address every process that the user may signal.
    ASSERT_GT(server.pid, 0);
    const std::string& text = server.output;
    EXPECT_NE(text.find("1011AB, huisnummer 12, pincode 2468"), std::string::npos) << text;
    EXPECT_NE(text.find("huisnummer 14, toevoeging A, pincode 1357"), std::string::npos) << text;
    EXPECT_NE(text.find("planner@demo.tralvo.nl, wachtwoord demo-planner"), std::string::npos) << text;
    ASSERT_GT(server.port, 0) << text;

    httplib::Client client("127.0.0.1", server.port);
    auto version = client.Get("/versionInfo");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);

    kill(server.pid, SIGTERM);
    int status = 0;
    // Waits until the process is gone, so the file is closed before the second server opens it.
    // WIFEXITED then tells a normal exit from death by the signal itself.
    ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The database is whole after the stop: a second run opens it without seeding again.
    auto options = TestOptions();
    options.dbPath = (dir / "devserver.sqlite").string();
    Devserver::DevServer again;
    std::string error;
    // Must exist before Start, since seeding would be logged during the start.
    Platform::ScopedLogCapture log;
    ASSERT_TRUE(again.Start(options, &error)) << error;
    EXPECT_FALSE(log.Contains("seeding"));
    again.Stop();
    std::filesystem::remove_all(dir);
}

// Saves a changed price over HTTP, kills the process and reads the value back through a new server
// on the same file. What was answered with 200 must already be in the database.
TEST(DevServerExecutable, AnAnsweredSaveSurvivesAKill) {
    const auto dir = FreshDir("tralvo-devserver-kill");
    Running server = StartExecutable(dir);
    // A port above 0 also proves that the fork worked, so the pid is valid for the kill below.
    ASSERT_GT(server.port, 0) << server.output;
    httplib::Client client("127.0.0.1", server.port);
    auto login = client.Post("/loginResident", R"({"zipCode":"1011AB","houseNumber":"12","houseNumberAddition":"","password":"2468"})",
                             "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    const httplib::Headers auth{{"authorization", std::string(json::parse(login->body).at("id").as_string())}};
    auto read = client.Get("/configuration/loc-12-toilet", auth);
    ASSERT_TRUE(read);
    const json::value config = json::parse(read->body);
    json::object design;
    // Picks the design that the configuration names as selected. Without a match the object stays
    // empty and at("productList") throws.
    for (const auto& d : config.at("designs").as_array()) {
        if (d.at("id") == config.at("selectedDesignId")) design = d.as_object();
    }
    // A copy, so config keeps the version and designs as they were read. 77.5 is exact in binary,
    // which allows the plain comparison at the end.
    json::array list = design.at("productList").as_array();
    list[0].as_object()["selected"].as_object()["extraPrice"] = 77.5;
    auto saved = client.Post("/configuration/loc-12-toilet", auth,
                             json::serialize(json::object{{"id", design.at("id")}, {"productList", list}}),
                             "application/json");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200);

    kill(server.pid, SIGKILL);  // no chance to close anything
    int status = 0;
    // The killed process must be reaped before the file is opened again; until it has ended it may
    // still hold locks on the database.
    ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);

    auto options = TestOptions();
    options.dbPath = (dir / "devserver.sqlite").string();
    Devserver::DevServer again;
    std::string error;
    ASSERT_TRUE(again.Start(options, &error)) << error;
    httplib::Client after("127.0.0.1", again.Port());
    // Logs in again, so the check of the saved design does not depend on the old session.
    auto relog = after.Post("/loginResident", R"({"zipCode":"1011AB","houseNumber":"12","houseNumberAddition":"","password":"2468"})",
                            "application/json");
    ASSERT_TRUE(relog);
    ASSERT_EQ(relog->status, 200);
    const httplib::Headers auth2{{"authorization", std::string(json::parse(relog->body).at("id").as_string())}};
    auto back = after.Get("/configuration/loc-12-toilet", auth2);
    ASSERT_TRUE(back);
    const json::value stored = json::parse(back->body);
    // One save raises the version by exactly one.
    EXPECT_EQ(stored.at("version"), config.at("version").as_int64() + 1);
    for (const auto& d : stored.at("designs").as_array()) {
        if (d.at("id") != design.at("id")) continue;
        EXPECT_EQ(d.at("productList").as_array()[0].at("selected").at("extraPrice").to_number<double>(), 77.5);
    }
    again.Stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace DevserverTest
