/*
 * Gives a test its own running server and turns HTTP exchanges into plain values to check. SetUp
 * copies the seeded file into a private directory, fills options_, lets Customize change them and
 * starts the server last; TearDown stops it before deleting the files. The request helpers open a
 * new client for the server's current port and pass the outcome through From into an Answer. The
 * token helpers log in over the same routes with the credentials in options_.seed. The server
 * reads its time from now_ through the clock callback, so a test moves time with Advance instead
 * of waiting.
 */
#pragma once
// A demo backend on an ephemeral loopback port with a fresh seeded database, a steppable clock
// and small HTTP helpers. The seeded file is made once per build of the test executable and
// copied for every test, so each test starts from the same fresh project without paying for the
// seed again.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "DevServer.h"
#include "DevServerSeed.h"
#include "gtest/gtest.h"

namespace DevserverTest {

namespace json = boost::json;

inline int64_t WallClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus the second keeps parallel test processes apart. Two tests of one process
        // can get the same name within a second, which works because TearDown has removed the
        // directory; copy_file below fails on an existing target.
        dir_ = std::filesystem::temp_directory_path() /
               ("tralvo-devserver-" + std::to_string(getpid()) + "-" + std::to_string(WallClock()));
        std::filesystem::create_directories(dir_);
        dbPath_ = (dir_ / "devserver.sqlite").string();
        const std::string seeded = TemplateDatabase();
        // A fatal failure here skips the rest of SetUp and the test body, but gtest still runs
        // TearDown.
        ASSERT_FALSE(seeded.empty());
        std::filesystem::copy_file(seeded, dbPath_);
        now_ = WallClock();
        options_ = TestOptions();
        options_.dbPath = dbPath_;
        // The callback captures this and may be called from the server's threads, hence the atomic
        // now_. Time stands still between calls to Advance.
        options_.clock = [this] { return now_.load(); };
        // Must stay between the defaults and the start: a derived class sees the filled options,
        // and its changes still reach the server.
        Customize(options_);
        StartServer();
    }
    void TearDown() override {
        server_.Stop();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    virtual void Customize(Devserver::DevServerOptions&) {}

    // ASSERT_TRUE returns from this helper alone, so a test that calls it goes on after a failed
    // start, with the failure recorded.
    void StartServer() {
        std::string error;
        ASSERT_TRUE(server_.Start(options_, &error)) << error;
    }
    // Keeps options_ and with it the database file. As the port option is 0, the new port can
    // differ, so a client made before the restart may point at the old one.
    void RestartServer() {
        server_.Stop();
        StartServer();
    }
    void Advance(int64_t seconds) { now_ += seconds; }

    // A source address binds the client's socket to it, so that the server sees the request come
    // from, say, 127.0.0.2. The port is read at the call, so the server has to be running.
    httplib::Client Client(const std::string& sourceAddress = "") const {
        httplib::Client c("127.0.0.1", server_.Port());
        c.set_connection_timeout(5);
        c.set_read_timeout(30);
        if (!sourceAddress.empty()) c.set_interface(sourceAddress);
        return c;
    }

    // A status of 0 means that no HTTP response arrived at all.
    struct Answer {
        int status = 0;
        std::string body;
        std::string contentType;
        // Text that is not JSON gives null instead of an exception, so callers test the kind of
        // the value first.
        json::value Json() const {
            std::error_code ec;
            json::value v = json::parse(body, ec);
            return ec ? json::value(nullptr) : v;
        }
        // Reads error.message of an error body. Without an "error" member the result is empty; an
        // "error" that holds no "message" throws from at().
        std::string Message() const {
            json::value v = Json();
            if (!v.is_object() || !v.get_object().contains("error")) return {};
            const json::value& m = v.at("error").at("message");
            return m.is_string() ? std::string(m.get_string()) : std::string();
        }
    };

    // A failed connection or a timeout leaves the default Answer, so a check on the status fails
    // normally instead of dereferencing a missing response.
    static Answer From(const httplib::Result& r) {
        Answer a;
        if (!r) return a;
        a.status = r->status;
        a.body = r->body;
        a.contentType = r->get_header_value("Content-Type");
        return a;
    }
    // The token is the whole header value, with no scheme before it. An empty token still sends
    // the header, with an empty value.
    static httplib::Headers Auth(const std::string& token) { return {{"authorization", token}}; }

    Answer Get(const std::string& path, const std::string& token = "") const {
        auto c = Client();
        return From(c.Get(path, Auth(token)));
    }
    Answer Post(const std::string& path, const std::string& body, const std::string& token = "") const {
        auto c = Client();
        return From(c.Post(path, Auth(token), body, "application/json"));
    }
    Answer Delete(const std::string& path, const std::string& token = "") const {
        auto c = Client();
        return From(c.Delete(path, Auth(token)));
    }

    static std::string ResidentBody(const std::string& zip, const std::string& number, const std::string& addition,
                                    const std::string& pin) {
        return json::serialize(json::object{
            {"zipCode", zip}, {"houseNumber", number}, {"houseNumberAddition", addition}, {"password", pin}});
    }
    Answer LoginResident(const std::string& zip, const std::string& number, const std::string& addition,
                         const std::string& pin, const std::string& sourceAddress = "") const {
        auto c = Client(sourceAddress);
        return From(c.Post("/loginResident", ResidentBody(zip, number, addition, pin), "application/json"));
    }
    // Token of a resident of the seed settings (0: "1011AB" 12, 1: 14 A, 2: 16).
    std::string ResidentToken(size_t index) const {
        // at() throws for an index beyond the seeded dwellings.
        const auto& d = options_.seed.dwellings.at(index);
        Answer a = LoginResident(d.zipCode, d.houseNumber, d.houseNumberAddition, d.pin);
        // A function that returns a value cannot use ASSERT, so a failed login is recorded here
        // and the caller goes on with an empty token.
        EXPECT_EQ(a.status, 200) << a.body;
        json::value v = a.Json();
        return v.is_object() && v.get_object().contains("id") ? std::string(v.at("id").get_string()) : std::string();
    }
    std::string PlannerToken() const {
        Answer a = Post("/login", json::serialize(json::object{{"password", options_.seed.plannerPassword},
                                                               {"email", options_.seed.plannerEmail}}));
        EXPECT_EQ(a.status, 200) << a.body;
        json::value v = a.Json();
        return v.is_object() && v.get_object().contains("id") ? std::string(v.at("id").get_string()) : std::string();
    }

    std::filesystem::path dir_;
    std::string dbPath_;
    // Declared before server_, so it is destroyed after it: the clock callback stays valid until
    // the server is gone.
    std::atomic<int64_t> now_{0};
    Devserver::DevServerOptions options_;
    Devserver::DevServer server_;
};

}  // namespace DevserverTest
