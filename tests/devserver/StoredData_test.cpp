// What saves may store: every accepted body reads back (one nesting limit), numbers that JSON
// cannot carry are refused, only the newest versions are kept, and saves are held to a rate.
#include "DevServerTestSupport.h"
#include "Store.h"

namespace DevserverTest {
namespace {

// Arrays nested `depth` deep around a number.
json::value Nested(int depth) {
    // Each round wraps the value in one more array: depth 0 gives 7, depth 2 gives [[7]].
    json::value v = 7;
    for (int i = 0; i < depth; ++i) v = json::array{std::move(v)};
    return v;
}

// The client reads answers with a limit far above the server's, to see what the server sent.
json::value ParseDeep(const std::string& text) {
    json::parse_options o;
    o.max_depth = 1000;
    std::error_code ec;
    json::value v = json::parse(text, ec, {}, o);
    // A text that cannot be parsed becomes a JSON null instead of an exception, so callers can ask
    // is_object() first.
    return ec ? json::value(nullptr) : v;
}

class StoredData : public ServerFixture {
protected:
    // A resident's save body for the selected design of a room, with `extra` in its first place.
    json::object SaveBody(const std::string& token, const std::string& room, const json::value& extra) {
        const json::value config = ParseDeep(Get("/configuration/" + room, token).body);
        const std::string selected(config.at("selectedDesignId").as_string());
        for (const auto& d : config.at("designs").as_array()) {
            if (d.at("id").as_string() != selected) continue;
            json::array list;
            for (const auto& e : d.at("productList").as_array()) {
                json::object entry;
                // These six keys are copied and anything else the server put in an entry stays
                // behind. at() throws if one is absent, so the server must send them all.
                for (const char* key : {"position", "rotation", "size", "selected", "variations", "replacements"}) {
                    entry[key] = e.at(key);
                }
                list.push_back(std::move(entry));
            }
            // Replaces a "deep" left by an earlier save, so the depth of the body follows from
            // `extra` and not from what was stored before. The list must hold at least one
            // product.
            list[0].as_object()["selected"].as_object()["deep"] = extra;
            return {{"id", selected}, {"productList", std::move(list)}};
        }
        ADD_FAILURE() << "no selected design in " << room;
        return {};
    }
    // Gives -1 if the room's answer cannot be read as an object, so a room that became unreadable
    // shows as a changed version in the comparisons rather than as an exception.
    int64_t Version(const std::string& token, const std::string& room) {
        const json::value config = ParseDeep(Get("/configuration/" + room, token).body);
        return config.is_object() ? config.at("version").as_int64() : -1;
    }
    // Rows of a table for one key, read from the file after a stop.
    int64_t Rows(const char* sql, const std::string& key) {
        // The order matters: the server stops before this code opens the file, and starts again
        // after this code has closed it. The tests can then go on with HTTP calls.
        server_.Stop();
        Devserver::Store store;
        std::string error;
        EXPECT_TRUE(store.Open(dbPath_, nullptr, &error)) << error;
        int64_t n = -1;
        {
            // The inner block ends the session before the store beneath it is closed. Without a
            // row n stays -1, which cannot be mistaken for a count.
            Devserver::StoreSession s(store, false);
            auto row = s.QueryOne(sql, {std::string_view(key)});
            n = row ? row->Int(0) : -1;
        }
        store.Close();
        StartServer();
        return n;
    }
};

// The wrapping adds to these depths: a save body puts four containers around the value (body,
// productList, entry, selected), so depth 28 makes 32 levels and depth 60 makes 64. The answer to
// a read wraps the same value in six, so a body can fit a limit that its own answer exceeds.
const int kDepths[] = {1, 8, 16, 24, 28, 29, 30, 31, 32, 33, 40, 50, 56, 58, 59, 60, 61, 62, 63, 64, 65, 70, 100};

TEST_F(StoredData, EveryAcceptedSaveReadsBackAndTheRoomStaysUsable) {
    const std::string token = ResidentToken(0);
    const std::string room = "loc-12-bathroom";
    int accepted = 0, refused = 0;
    for (int depth : kDepths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Advance(3);  // within the save rate
        const int64_t before = Version(token, room);
        const json::object body = SaveBody(token, room, Nested(depth));
        Answer a = Post("/configuration/" + room, json::serialize(body), token);
        if (a.status == 200) {
            ++accepted;
            const json::value config = ParseDeep(Get("/configuration/" + room, token).body);
            ASSERT_TRUE(config.is_object());
            ASSERT_FALSE(config.at("designs").as_array().empty());
            bool found = false;
            for (const auto& d : config.at("designs").as_array()) {
                if (d.at("id") != body.at("id")) continue;
                found = true;
                EXPECT_EQ(d.at("productList").as_array()[0].at("selected").at("deep"), Nested(depth));
            }
            EXPECT_TRUE(found);
        } else {
            ++refused;
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(Version(token, room), before);
        }
        // Whatever happened, an ordinary save goes through.
        Advance(3);
        // SaveBody reads the room afresh, so this also shows that a deep value just stored does
        // not stop the resident from loading and overwriting it.
        Answer next = Post("/configuration/" + room, json::serialize(SaveBody(token, room, 1)), token);
        EXPECT_EQ(next.status, 200) << next.body;
    }
    // Of the 23 depths at least six must be accepted and four refused; otherwise a server that
    // refused or accepted everything could pass.
    EXPECT_GT(accepted, 5);
    EXPECT_GT(refused, 3);
}

TEST_F(StoredData, EveryAcceptedPlannerEditReadsBackAndTheCatalogueStaysWhole) {
    const std::string planner = PlannerToken();
    const std::string product = "mirror-60";
    // Taken before the first edit and compared after each one, so a lost product shows up at the
    // depth that caused it.
    const size_t products = Get("/publishedProducts", planner).Json().at("result").as_array().size();
    for (int depth : kDepths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Advance(3);
        json::object edit{{"materialProperties", json::object{{"deep", Nested(depth)}}}};
        Answer a = Post("/product/" + product + "/storeProductEdits", json::serialize(edit), planner);
        // Either answer is allowed at each depth; what is demanded is that a 200 reads back in
        // full and that the record stays readable after a 400.
        EXPECT_TRUE(a.status == 200 || a.status == 400) << a.body;
        const json::value record = ParseDeep(Get("/product/" + product, planner).body);
        ASSERT_TRUE(record.is_object());
        if (a.status == 200) {
            EXPECT_EQ(record.at("result").at("materialProperties").at("deep"), Nested(depth));
        }
        EXPECT_EQ(Get("/publishedProducts", planner).Json().at("result").as_array().size(), products);

        Advance(3);
        // Three containers surround the value here and two in the product edit above, so the same
        // depth reaches a different total: 30 gives 33 levels here and 32 there.
        json::object profile{{"profileOptions", json::array{json::object{{"name", "Links"}, {"deep", Nested(depth)}}}}};
        Answer p = Post("/variation/vg-wastafelkraan/updateProfileOptions", json::serialize(profile), planner);
        EXPECT_TRUE(p.status == 200 || p.status == 400) << p.body;
        EXPECT_EQ(Get("/publishedProducts", planner).Json().at("result").as_array().size(), products);

        // The next ordinary edit goes through.
        Advance(3);
        Answer next = Post("/product/" + product + "/storeProductEdits",
                           R"({"materialProperties": {"shininess": 0.5}})", planner);
        EXPECT_EQ(next.status, 200) << next.body;
    }
}

TEST_F(StoredData, NumbersJsonCannotCarryAreRefused) {
    const std::string token = ResidentToken(0);
    const std::string room = "loc-12-bathroom";
    const int64_t before = Version(token, room);
    const std::string body = json::serialize(SaveBody(token, room, 1));
    // The number is exchanged in the text, since a double in a JSON value cannot hold 1e400. The
    // piece found here is 8 characters long, the length replaced below.
    const size_t at = body.find("\"deep\":1");
    ASSERT_NE(at, std::string::npos);
    for (const char* number : {"1e400", "-1e400", "1E+999", "[2e308]"}) {
        SCOPED_TRACE(number);
        std::string bad = body;
        bad.replace(at, 8, std::string("\"deep\":") + number);
        Answer a = Post("/configuration/" + room, bad, token);
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_FALSE(a.Message().empty());
    }
    EXPECT_EQ(Version(token, room), before);
    std::string fine = body;
    // 1e300 is still below the largest double, about 1.8e308, so a large exponent alone is no
    // ground for refusal.
    fine.replace(at, 8, "\"deep\":1e300");
    EXPECT_EQ(Post("/configuration/" + room, fine, token).status, 200);
    EXPECT_EQ(Post("/product/mirror-60/storeProductEdits", R"({"boxSize": {"W": 1e999}})", PlannerToken()).status, 400);
}

class KeptVersions : public StoredData {
protected:
    void Customize(Devserver::DevServerOptions& o) override { o.keptVersions = 5; }
};

TEST_F(KeptVersions, OnlyTheNewestVersionsAreKept) {
    const std::string token = ResidentToken(0);
    const std::string room = "loc-12-bathroom";
    for (int i = 0; i < 12; ++i) {
        Advance(60);
        ASSERT_EQ(Post("/configuration/" + room, json::serialize(SaveBody(token, room, i)), token).status, 200);
    }
    // The kept versions must be the newest without gaps: if the latest were 20, the five rows
    // would run from 16 to 20, hence the smallest is latest - 4.
    const int64_t latest = Version(token, room);
    EXPECT_EQ(Rows("SELECT count(*) FROM config_versions WHERE sub_area_id = ?", room), 5);
    EXPECT_EQ(Rows("SELECT min(version) FROM config_versions WHERE sub_area_id = ?", room), latest - 4);
    // Rows has restarted the server twice by now, so this read also needs the token to outlive a
    // restart.
    const json::value config = ParseDeep(Get("/configuration/" + room, token).body);
    EXPECT_EQ(config.at("version").as_int64(), latest);

    const std::string planner = PlannerToken();
    for (int i = 0; i < 8; ++i) {
        Advance(60);
        ASSERT_EQ(Post("/product/mirror-60/storeProductEdits", R"({"materialProperties": {"shininess": 0.5}})", planner)
                      .status,
                  200);
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM product_edits WHERE product_id = ?", "mirror-60"), 5);
}

class SaveRate : public StoredData {
protected:
    // Three saves may come at once; after that one more becomes available every ten seconds.
    void Customize(Devserver::DevServerOptions& o) override {
        o.saveBurst = 3;
        o.saveIntervalSeconds = 10;
    }
};

TEST_F(SaveRate, SavesFasterThanTheRateAreRefusedPerUser) {
    const std::string token = ResidentToken(0);
    const std::string other = ResidentToken(1);
    const std::string room = "loc-12-bathroom";
    const std::string body = json::serialize(SaveBody(token, room, 1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("/configuration/" + room, body, token).status, 200);
    const int64_t version = Version(token, room);
    auto c = Client();
    auto refused = c.Post("/configuration/" + room, Auth(token), body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    // The burst was used up without the clock being advanced, so the full interval of 10 seconds
    // is still to be waited.
    EXPECT_EQ(refused->get_header_value("Retry-After"), "10");
    EXPECT_EQ(Version(token, room), version);
    // Another resident saves as usual.
    const std::string otherBody = json::serialize(SaveBody(other, "loc-14a-bathroom", 1));
    EXPECT_EQ(Post("/configuration/loc-14a-bathroom", otherBody, other).status, 200);

    // Ten seconds earn exactly one save: the first post passes and the second is refused.
    Advance(10);
    EXPECT_EQ(Post("/configuration/" + room, body, token).status, 200);
    EXPECT_EQ(Post("/configuration/" + room, body, token).status, 429);
    // A long pause gives the burst back, not more.
    Advance(1000);
    // 1000 seconds at one save per ten would make 100, but the allowance stops at the burst of 3,
    // so the fourth post is refused.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("/configuration/" + room, body, token).status, 200);
    EXPECT_EQ(Post("/configuration/" + room, body, token).status, 429);
}

}  // namespace
}  // namespace DevserverTest
