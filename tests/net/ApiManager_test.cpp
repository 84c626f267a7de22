// The backend API against the in-memory transport: each endpoint's method, path, token and
// body, and how each answer becomes records, pictures and textures. The multipart upload is
// checked against a loopback server, which parses the form as a backend would.
#include "net/ApiManager.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <map>

#include "platform/image/ImageEncoding.h"
#include "net/NetTestSupport.h"
#include "platform/http/MemoryTransport.h"

namespace {

using namespace NetTest;
using Velto::Data::ApiManager;
using Bytes = ApiManager::Bytes;

// A PNG of the given size (every pixel the same colour).
std::string MakePng(int width, int height) {
    // Starts as all zeros, so the loop has to set just red and alpha. Width is widened before
    // multiplying, so that the whole product is computed as size_t and not as int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 200;
        pixels[i + 3] = 255;
    }
    std::vector<uint8_t> png = Platform::ImageEncoding::EncodePng(width, height, 4, pixels.data());
    // The length comes from the iterators, so zero bytes inside the PNG stay in the string.
    return std::string(png.begin(), png.end());
}

// A request as the tests read it back from the transport.
struct Sent {
    std::string method;
    std::string target;
    std::string body;
    Platform::Http::MemoryTransport::Sent raw;
    std::string Header(const std::string& name) const { return raw.Header(name); }
};

class ApiManagerTest : public ::testing::Test {
protected:
    NetEnvironment env;
    FrameLoop loop;
    // In place for the whole test and declared before api, so api is destroyed while the transport
    // is still there.
    Platform::Http::ScopedMemoryTransport transport;
    ApiManager api;

    void SetUp() override {
        // Targets without an answer of their own get an empty object, so a call's callback runs
        // even when the test cares just for the request.
        transport->AnswerUnmatched({200, "{}"});
        env.UseEndpoint("https://backend.test");
    }
    void Answer(const std::string& target, int status, std::string body) {
        using Platform::Http::Method;
        // Answers the target for all three methods: a call with the wrong method still completes,
        // and shows up when the test compares Last().method.
        for (Method m : {Method::Get, Method::Post, Method::Delete}) transport->Answer(m, target, {status, body});
    }
    // The flag is taken by reference because the callback changes it while the loop runs.
    bool Until(const bool& flag) { return loop.RunUntil([&] { return flag; }); }
    size_t RequestCount() { return transport->Requests().size(); }
    // Returns the newest request, or an empty Sent with a recorded failure when there is none.
    // EXPECT is used because ASSERT needs a function that returns void.
    Sent Last() {
        auto reqs = transport->Requests();
        EXPECT_FALSE(reqs.empty());
        if (reqs.empty()) return {};
        const auto& r = reqs.back();
        // Indexed with the value of the Method enumerator, so the order here must match the order
        // there.
        static const char* const names[] = {"GET", "POST", "DELETE"};
        return Sent{names[static_cast<int>(r.method)], r.target, r.BodyText(), r};
    }
};

TEST_F(ApiManagerTest, EachEndpointSendsItsMethodPathTokenAndBody) {
    // boost::json::object keeps the order of insertion, so the body can be compared as text:
    // designs before id.
    boost::json::object config{{"designs", boost::json::array()}, {"id", "c1"}};
    boost::json::object edits{{"name", "Bad"}, {"price", 10}};
    struct Case {
        const char* name;
        // Starts the request and sets the flag it is given once the callback runs.
        std::function<void(bool&)> call;
        const char* method;
        const char* target;
        const char* body;  // nullptr: not checked
    };
    // Some identifiers hold characters that need escaping: "sub 1" must arrive as sub%201 and
    // "p/1" as p%2F1, or the slash would split the path into one more segment.
    std::vector<Case> cases = {
        {"PostTerms", [&](bool& d) { api.PostTerms("T", [&](bool, const std::string&) { d = true; }); }, "POST",
         "/acceptTerms", ""},
        {"GetTextualQuestions",
         [&](bool& d) { api.GetTextualQuestions("T", [&](bool, const std::string&) { d = true; }); }, "GET",
         "/questions", ""},
        {"PostTextualQuestions",
         [&](bool& d) { api.PostTextualQuestions("T", "{\"a\":[1]}", [&](bool, const std::string&) { d = true; }); },
         "POST", "/questions", "{\"a\":[1]}"},
        {"GetLocations", [&](bool& d) { api.GetLocations("T", [&](bool, auto, const std::string&) { d = true; }); },
         "GET", "/locations", ""},
        {"GetReferenceAreas",
         [&](bool& d) { api.GetReferenceAreas("T", [&](bool, auto, const std::string&) { d = true; }); }, "GET",
         "/referenceSubAreas", ""},
        {"GetLatestConfiguration",
         [&](bool& d) { api.GetLatestConfiguration("T", "sub 1", true, [&](bool, auto, const std::string&) { d = true; }); },
         "GET", "/configuration/sub%201", ""},
        {"PostConfiguration",
         [&](bool& d) { api.PostConfiguration("c1", config, "T", [&](bool, const std::string&) { d = true; }); }, "POST",
         "/configuration/c1", "{\"designs\":[],\"id\":\"c1\"}"},
        {"OrderLocationAsTenant",
         [&](bool& d) { api.OrderLocationAsTenant("L9", "T", [&](bool, const std::string&) { d = true; }); }, "POST",
         "/locations/L9/setFinalChoices", ""},
        {"GetProductCatalogueIndex",
         [&](bool& d) { api.GetProductCatalogueIndex("T", [&](bool, auto, const std::string&) { d = true; }); }, "GET",
         "/publishedProducts", ""},
        {"GetProductMetaData",
         [&](bool& d) { api.GetProductMetaData("T", "p/1", [&](bool, auto, const std::string&) { d = true; }); }, "GET",
         "/product/p%2F1", ""},
        {"GetUnPublishedProducts",
         [&](bool& d) { api.GetUnPublishedProducts("T", [&](bool, auto, const std::string&) { d = true; }); }, "GET",
         "/testProducts", ""},
        {"GetTestProduct",
         [&](bool& d) { api.GetTestProduct("T", "p1", [&](bool, auto, const std::string&) { d = true; }); }, "GET",
         "/product/p1?unpublishAllowed=true", ""},
        {"UpdateProduct",
         [&](bool& d) { api.UpdateProduct("p1", "T", edits, [&](bool, const std::string&) { d = true; }); }, "POST",
         "/product/p1/storeProductEdits", "{\"name\":\"Bad\",\"price\":10}"},
        {"RefreshSession", [&](bool& d) { api.RefreshSession("T", [&](bool) { d = true; }); }, "GET", "/refreshSession",
         ""},
        {"PostDesign",
         [&](bool& d) { api.PostDesign("c1", "{\"name\":\"D\"}", "T", [&](bool, const std::string&) { d = true; }); },
         "POST", "/configuration/c1/design", "{\"name\":\"D\"}"},
        {"DeleteDesign",
         [&](bool& d) { api.DeleteDesign("c1", "d2", "T", [&](bool, const std::string&) { d = true; }); }, "DELETE",
         "/configuration/c1/design/d2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        c.call(done);
        ASSERT_TRUE(Until(done));
        // Each case waits for its own callback before the next starts, so the newest request is
        // the one this case sent.
        Sent r = Last();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        // The token is the whole header value, with no scheme in front.
        EXPECT_EQ(r.Header("authorization"), "T");
        if (c.body) {
            EXPECT_EQ(r.body, c.body);
        }
    }
}

TEST_F(ApiManagerTest, LogoutEndsTheSessionOnTheBackendWhenThereIsOne) {
    api.Logout("");  // no session: nothing to end
    api.Logout("T");
    // Logout is called without a callback, so the test waits for the request count. The header T
    // below shows that the counted request came from the second call.
    ASSERT_TRUE(loop.RunUntil([&] { return RequestCount() == 1; }));
    EXPECT_EQ(Last().method, "POST");
    EXPECT_EQ(Last().target, "/logout");
    EXPECT_EQ(Last().Header("authorization"), "T");
}

TEST_F(ApiManagerTest, UpdateVariationGroupProfileAndVersionCheck) {
    api.UpdateVariationGroupProfile("v1", "T", boost::json::object{{"a", 1}});
    ASSERT_TRUE(loop.RunUntil([&] { return RequestCount() == 1; }));
    EXPECT_EQ(Last().target, "/variation/v1/updateProfileOptions");
    EXPECT_EQ(Last().body, "{\"a\":1}");

    Answer("/versionInfo", 200, R"({"minimumSupportedVersion":"1.0.0","latestVersion":"1.2.0"})");
    bool done = false, ok = false;
    boost::json::object info;
    api.GetCompatibleVersion([&](bool success, const boost::json::object& o) {
        ok = success;
        // Copied, because the object is handed over by reference and is read after the callback
        // has returned.
        info = o;
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    EXPECT_EQ(info.at("latestVersion").as_string(), "1.2.0");
    EXPECT_EQ(Last().Header("authorization"), "") << "sent empty";
}

TEST_F(ApiManagerTest, ResidentLoginBodyOrderEmptyAdditionAndEmail) {
    Answer("/loginResident", 200, R"({"userId":"u1","id":"tok-1","ttl":"1200","created":"01/02/2026 10:00:00"})");
    bool done = false, ok = false;
    std::optional<Velto::Data::User> user;
    api.Login("1234AB", "12", "", "4321", [&](bool s, std::optional<Velto::Data::User> u, const std::string&) {
        ok = s;
        user = std::move(u);
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(user);
    // The answer holds no mail address; Email is expected to carry the zip code used to log in.
    EXPECT_EQ(user->Email, "1234AB");
    EXPECT_EQ(user->Token, "tok-1");
    Sent r = Last();
    EXPECT_EQ(r.target, "/loginResident");
    EXPECT_EQ(r.Header("authorization"), "") << "sent empty";
    // Parsing keeps the members in the order they were sent, so the list of keys pins the order on
    // the wire.
    boost::json::object body = boost::json::parse(r.body).as_object();
    std::vector<std::string> keys;
    for (const auto& m : body) keys.emplace_back(m.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"zipCode", "houseNumber", "houseNumberAddition", "password"}));
    // The addition is sent even when empty, instead of being left out.
    EXPECT_EQ(body.at("houseNumberAddition").as_string(), "");
    EXPECT_EQ(body.at("password").as_string(), "4321");
}

TEST_F(ApiManagerTest, PlannerLoginBodyOrderAndFailureBody) {
    Answer("/login", 401, R"({"error":{"message":"Onjuist wachtwoord"}})");
    // ok and hadUser both start with the value the callback must not report, so a callback that
    // leaves them alone fails the test.
    bool done = false, ok = true;
    bool hadUser = true;
    std::string error;
    api.Login("a@b.nl", "pw", [&](bool s, std::optional<Velto::Data::User> u, const std::string& e) {
        ok = s;
        hadUser = u.has_value();
        error = e;
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(hadUser);
    // A failed login hands over the answer's body unchanged, unlike GetProductMetaData, which
    // reports the status as in [404] Not Found.
    EXPECT_EQ(error, R"({"error":{"message":"Onjuist wachtwoord"}})");
    boost::json::object body = boost::json::parse(Last().body).as_object();
    std::vector<std::string> keys;
    for (const auto& m : body) keys.emplace_back(m.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"password", "email"}));
}

TEST_F(ApiManagerTest, LoginsWithMissingFieldsSendNothing) {
    bool called = false;
    auto cb = [&](bool, std::optional<Velto::Data::User>, const std::string&) { called = true; };
    api.Login("", "pw", cb);
    // The mail address and password are filled in here: the null callback alone keeps the request
    // from going out.
    api.Login("a@b.nl", "pw", nullptr);
    api.Login("", "12", "", "1", cb);
    api.Login("1234AB", "", "", "1", cb);
    api.Login("1234AB", "12", "a", "", cb);
    // There is no callback to wait for, so a few frames give a wrongly queued request the time to
    // show up.
    for (int i = 0; i < 5; ++i) loop.Step();
    // Incomplete logins are dropped silently: the callback is not run with an error either, so a
    // caller must not wait for one.
    EXPECT_FALSE(called);
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(ApiManagerTest, CatalogueIndexNeedsAtLeastOneEntryButTestProductsDoNot) {
    struct Case {
        const char* body;
        int status;
        bool published;
        bool ok;
        size_t count;
        const char* error;
    } cases[] = {
        {R"({"result":[]})", 200, true, false, 0, "No catalogue, please try again later."},
        {R"({"result":[{"id":"1","name":"Bad"},{"id":"2","name":"Kraan"}]})", 200, true, true, 2, ""},
        {R"({"result":[]})", 500, true, false, 0, "No catalogue, please try again later."},
        {R"({"result":[]})", 200, false, true, 0, ""},
        {R"({"result":[{"id":"3"}]})", 200, false, true, 1, ""},
    };
    // For published products an empty list counts as failure, with the same text as a status 500.
    // For test products an empty list is a success with zero entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Several rows use the same target, so the answer set last has to replace the one before
        // it.
        Answer(c.published ? "/publishedProducts" : "/testProducts", c.status, c.body);
        bool done = false, ok = false;
        std::optional<std::vector<Velto::Data::ProductReference>> list;
        std::string error;
        auto cb = [&](bool s, std::optional<std::vector<Velto::Data::ProductReference>> l, const std::string& e) {
            ok = s;
            list = std::move(l);
            error = e;
            done = true;
        };
        if (c.published)
            api.GetProductCatalogueIndex("T", cb);
        else
            api.GetUnPublishedProducts("T", cb);
        ASSERT_TRUE(Until(done));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        // The list is present exactly when the call succeeded; an empty list is not the same as no
        // list.
        EXPECT_EQ(list.has_value(), c.ok);
        if (list) {
            EXPECT_EQ(list->size(), c.count);
        }
    }
}

TEST_F(ApiManagerTest, LocationsAnswerIsOneObjectGivingOneElement) {
    Answer("/locations", 200, R"({"id":"L1","type":"house","subAreas":[]})");
    bool done = false, ok = false;
    std::vector<Velto::Data::Location> list;
    api.GetLocations("T", [&](bool s, std::vector<Velto::Data::Location> l, const std::string&) {
        ok = s;
        list = std::move(l);
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ID, "L1");
}

TEST_F(ApiManagerTest, FailedProductRequestStillDeliversAnEmptyRecord) {
    Answer("/product/9", 404, "no");
    bool done = false, ok = true;
    std::optional<Velto::Data::ProductData> product;
    std::string error;
    api.GetProductMetaData("T", "9", [&](bool s, std::optional<Velto::Data::ProductData> p, const std::string& e) {
        ok = s;
        product = std::move(p);
        error = e;
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_FALSE(ok);
    // After a failed request the optional still holds a record, one with an empty ID, so callers
    // must look at the success flag and not at has_value().
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(product->ID, "");
    // This text request reports code and reason; the failed picture further down gets the reason
    // alone.
    EXPECT_EQ(error, "[404] Not Found");
}

TEST_F(ApiManagerTest, ProductWithoutReadableResultIsNoneWithSuccessKept) {
    Answer("/product/9", 200, R"({"noResult":true})");
    bool done = false, ok = false, had = true;
    api.GetProductMetaData("T", "9", [&](bool s, std::optional<Velto::Data::ProductData> p, const std::string&) {
        ok = s;
        had = p.has_value();
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    // The reverse of the failed request: success is true, yet there is no record. Both values have
    // to be checked before the product is used.
    EXPECT_FALSE(had);
}

TEST(ApiManagerPictureSize, LongerSideBecomes256WithTruncatingDivision) {
    struct Case {
        int w, h, nw, nh;
    } cases[] = {
        {1000, 500, 256, 166}, {300, 1200, 75, 256}, {256, 256, 256, 256}, {255, 255, 255, 255},
        {600, 600, 256, 256},  {256, 10, 256, 10},   {100, 300, 100, 256}, {511, 200, 256, 200},
    };
    // The expected sizes follow from dividing by the whole part of longer side / 256 and capping
    // the longer side at 256: 1000 / 256 gives 3, so 500 becomes 166, not 128. For 511 the divisor
    // is 1 and 200 stays 200. Sources below 256 keep their size, and the square 600 x 600 ends at
    // 256 on both sides.
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ApiManager::PictureSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.nw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.nh) << c.w << "x" << c.h;
    }
}

TEST_F(ApiManagerTest, PicturesAreDownloadedCachedAndShrunk) {
    struct Case {
        const char* id;
        int w, h, nw, nh;
    } cases[] = {{"wide", 1000, 500, 256, 166}, {"tall", 300, 1200, 75, 256}, {"small", 255, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string target = std::string("/product/") + c.id + "/picture";
        // The three sources cover wide, tall and already small; the expected sizes are those
        // PictureSize gives.
        Answer(target, 200, MakePng(c.w, c.h));
        bool done = false, ok = false;
        std::shared_ptr<Velto::Data::PictureSprite> picture;
        api.GetProductPicture("T", c.id, [&](bool s, std::shared_ptr<Velto::Data::PictureSprite> p, const std::string&) {
            ok = s;
            picture = std::move(p);
            done = true;
        });
        ASSERT_TRUE(Until(done));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(picture && picture->texture);
        EXPECT_EQ(picture->texture->GetWidth(), c.nw);
        EXPECT_EQ(picture->texture->GetHeight(), c.nh);
        EXPECT_EQ(picture->texture->GetName(), std::string(c.id) + "_thumb");
        // The sprite's rectangle follows the shrunk texture, not the downloaded picture. The
        // values are small whole numbers, which a float holds exactly.
        EXPECT_EQ(picture->rectSize, Platform::Vector2(static_cast<float>(c.nw), static_cast<float>(c.nh)));
        EXPECT_EQ(picture->pivot, Platform::Vector2(0.5f, 0.5f));
        // The cache entry is keyed by the request target, with version "0".
        EXPECT_TRUE(DownloadManager::Instance().HasCachedVersion(target, "0"));
    }
}

TEST_F(ApiManagerTest, FailedPictureGivesNoPictureAndTheError) {
    Answer("/product/x/picture", 404, "");
    bool done = false, ok = true;
    std::shared_ptr<Velto::Data::PictureSprite> picture;
    std::string error;
    api.GetProductPicture("T", "x", [&](bool s, std::shared_ptr<Velto::Data::PictureSprite> p, const std::string& e) {
        ok = s;
        picture = p;
        error = e;
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_FALSE(ok);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(error, "Not Found");
}

TEST_F(ApiManagerTest, VariationTextureNameTravelsAsOneSegmentAndBlocksInput) {
    // The space, slash, question mark and hash are percent-encoded and the dots are not. With its
    // slash encoded, ".." is part of one longer segment instead of a segment of its own.
    const std::string target = "/variation/v7/texture/Wit%20hoogglans%2F..%3F%23";
    Answer(target, 200, MakePng(4, 2));
    bool done = false, ok = false;
    std::shared_ptr<Platform::Texture> texture;
    api.GetVariationTexture("T", "v7", "Wit hoogglans/..?#", [&](bool s, std::shared_ptr<Platform::Texture> t, const std::string&) {
        ok = s;
        texture = std::move(t);
        done = true;
    });
    // Checked before the loop has run a frame: the overlay is shown by the call itself.
    EXPECT_TRUE(Velto::Net::LoaderLink::OverlayShown());
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetName(), "v7_texture");
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(Last().target, target);
    EXPECT_FALSE(Velto::Net::LoaderLink::OverlayShown());
}

TEST_F(ApiManagerTest, VariationTextureAskedTwiceAtOnceArrivesDecodedForBothFromOneTransfer) {
    const std::string target = "/variation/v8/texture/Eiken";
    Answer(target, 200, MakePng(8, 4));
    int answered = 0;
    std::shared_ptr<Platform::Texture> first, second;
    // The callback refers to into, which stands for first or second; both outlive the loop run
    // below.
    auto ask = [&](std::shared_ptr<Platform::Texture>& into) {
        api.GetVariationTexture("T", "v8", "Eiken", [&](bool s, std::shared_ptr<Platform::Texture> t, const std::string&) {
            if (s) into = std::move(t);
            ++answered;
        });
    };
    // Both calls are made before the loop runs, so the second finds the first still under way.
    ask(first);
    ask(second);
    ASSERT_TRUE(loop.RunUntil([&] { return answered == 2; }));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->GetWidth(), 8);
    EXPECT_EQ(second->GetHeight(), 4);
    EXPECT_EQ(second->GetName(), "v8_texture");
    EXPECT_EQ(RequestCount(), 1u);
}

TEST(ApiManagerWireTest, ScreenshotIsUploadedAsPartDataOfTheSide) {
    NetEnvironment env;
    FrameLoop loop;
    // A loopback server instead of the memory transport of ApiManagerTest, which is why this test
    // does not use that fixture.
    TestServer server;
    server.Answer("/locations/S1/send3DImages/front", 200, "ok");
    env.UseEndpoint(server.Url());
    ApiManager api;
    auto Until = [&](const bool& flag) { return loop.RunUntil([&] { return flag; }); };
    auto Last = [&] {
        auto reqs = server.Requests();
        return reqs.empty() ? Recorded{} : reqs.back();
    };
    // Contains a zero byte and bytes above 0x7F, so an upload that stops at a zero or converts the
    // content as text does not compare equal.
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0xFF, 0xD9};
    bool done = false, ok = false;
    api.PostScreenshots("S1", "front", jpeg, "T", [&](bool s, const std::string&) {
        ok = s;
        done = true;
    });
    ASSERT_TRUE(Until(done));
    EXPECT_TRUE(ok);
    Recorded r = Last();
    EXPECT_EQ(r.target, "/locations/S1/send3DImages/front");
    // Exactly one part may be named data; the ASSERT also keeps the find() below from returning
    // end().
    ASSERT_EQ(r.files.count("data"), 1u);
    const std::string& content = r.files.find("data")->second.content;
    EXPECT_EQ(Bytes(content.begin(), content.end()), jpeg);
}

}  // namespace
