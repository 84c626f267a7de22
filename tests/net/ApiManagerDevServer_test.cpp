// The backend API against the demo backend, in-process on a loopback port: a resident's login
// and the reads that follow it, through the real requester, cache and records.
#include "net/ApiManager.h"

#include <gtest/gtest.h>

#include "devserver/DevServer.h"
#include "net/NetTestSupport.h"

namespace {

using namespace NetTest;
using Velto::Data::ApiManager;

class ApiManagerDevServerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: api goes first and env last, so env, whose folder
    // holds the server's database, outlives the server.
    NetEnvironment env;
    FrameLoop loop;
    Devserver::DevServer server;
    ApiManager api;
    std::string token;

    void SetUp() override {
        Devserver::DevServerOptions options;
        options.dbPath = (env.Dir() / "devserver.sqlite").string();
        // Port 0 lets the system pick a free port, which is known only after Start; the endpoint
        // is therefore set from server.Port() below.
        options.port = 0;
        options.pwhashOpsLimit = 1;
        options.pwhashMemLimit = 8192;
        std::string error;
        // A fatal failure in SetUp skips the test body but not TearDown, so Stop can also run
        // after a failed Start.
        ASSERT_TRUE(server.Start(options, &error)) << error;
        env.UseEndpoint("http://127.0.0.1:" + std::to_string(server.Port()));

        bool done = false;
        // The callback refers to locals of SetUp, so the loop has to run until it has been called;
        // done is set last, when token is already filled.
        api.Login("1011AB", "12", "", "2468", [&](bool ok, std::optional<Velto::Data::User> user, const std::string& e) {
            EXPECT_TRUE(ok) << e;
            if (user) token = user->Token;
            done = true;
        });
        ASSERT_TRUE(loop.RunUntil([&] { return done; }));
        ASSERT_FALSE(token.empty());
    }
    void TearDown() override {
        // The client is reached through Instance() and is not part of the fixture, so its
        // connections are closed here, while the server they lead to still runs.
        Platform::Http::Client::Instance().CloseConnections();
        server.Stop();
    }
};

TEST_F(ApiManagerDevServerTest, ResidentSeesTheDwellingAndTheCatalogue) {
    bool locDone = false, indexDone = false;
    std::vector<Velto::Data::Location> locations;
    std::optional<std::vector<Velto::Data::ProductReference>> index;
    api.GetLocations(token, [&](bool ok, std::vector<Velto::Data::Location> l, const std::string& e) {
        EXPECT_TRUE(ok) << e;
        locations = std::move(l);
        locDone = true;
    });
    api.GetProductCatalogueIndex(token, [&](bool ok, auto list, const std::string& e) {
        EXPECT_TRUE(ok) << e;
        index = std::move(list);
        indexDone = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return locDone && indexDone; }));
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_FALSE(locations[0].SubAreas.empty());
    // Guards index->front() below: an ASSERT ends the test here when the list is missing or empty.
    ASSERT_TRUE(index && !index->empty());

    const std::string id = index->front().ID;
    bool productDone = false, pictureDone = false;
    std::optional<Velto::Data::ProductData> product;
    std::shared_ptr<Velto::Data::PictureSprite> picture;
    api.GetProductMetaData(token, id, [&](bool ok, std::optional<Velto::Data::ProductData> p, const std::string& e) {
        EXPECT_TRUE(ok) << e;
        product = std::move(p);
        productDone = true;
    });
    api.GetProductPicture(token, id, [&](bool ok, std::shared_ptr<Velto::Data::PictureSprite> p, const std::string& e) {
        EXPECT_TRUE(ok) << e;
        picture = std::move(p);
        pictureDone = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return productDone && pictureDone; }));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->ID, id);
    ASSERT_TRUE(picture && picture->texture);
    EXPECT_LE(std::max(picture->texture->GetWidth(), picture->texture->GetHeight()), 256);

    // The picture is cached under version "0": asking again does not reach the backend.
    const uint64_t before = server.RequestCount("/product/" + id + "/picture");
    bool again = false;
    api.GetProductPicture(token, id, [&](bool ok, auto, const std::string&) {
        EXPECT_TRUE(ok);
        again = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return again; }));
    // Compared with the count taken before instead of a fixed number, since the first fetch above
    // has already been counted.
    EXPECT_EQ(server.RequestCount("/product/" + id + "/picture"), before);
}

TEST_F(ApiManagerDevServerTest, WrongPinAndStaleTokenAreRefused) {
    // refreshOk starts as true, so the final check shows that the callback reported the refusal
    // and not just that nothing was written.
    bool loginDone = false, refreshDone = false, refreshOk = true;
    std::string loginError;
    api.Login("1011AB", "12", "", "0000", [&](bool ok, std::optional<Velto::Data::User>, const std::string& e) {
        EXPECT_FALSE(ok);
        loginError = e;
        loginDone = true;
    });
    api.RefreshSession("not-a-token", [&](bool ok) {
        refreshOk = ok;
        refreshDone = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return loginDone && refreshDone; }));
    // The wording is left open; the test asks just for some text.
    EXPECT_FALSE(loginError.empty());
    EXPECT_FALSE(refreshOk);
}

}  // namespace
