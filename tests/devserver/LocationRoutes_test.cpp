// Dwellings, object-level access, reference sub-areas and screenshots, over real HTTP.
#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

// Adds a multipart upload and a low size limit to the fixture.
class LocationRoutes : public ServerFixture {
protected:
    // 64 * 1024 is 65536 bytes, so one upload of 65537 bytes is enough to pass the limit.
    void Customize(Devserver::DevServerOptions& o) override { o.maxScreenshotBytes = 64 * 1024; }

    // The room and the side go into the path as given, so a test can also send names that the
    // server has to refuse. The file part is named "data".
    Answer Upload(const std::string& subArea, const std::string& side, const std::string& bytes,
                  const std::string& token) const {
        auto c = Client();
        httplib::MultipartFormDataItems items{{"data", bytes, "screenshot.jpg", "image/jpeg"}};
        return From(c.Post(("/locations/" + subArea + "/send3DImages/" + side).c_str(), Auth(token), items));
    }
};

// The bytes FF D8 FF open a JPEG file; the rest is filler that tells pictures apart. The size must
// be at least 3, as the first three bytes are written unconditionally.
std::string FakeJpeg(size_t size, char fill) {
    std::string bytes(size, fill);
    bytes[0] = static_cast<char>(0xFF);
    bytes[1] = static_cast<char>(0xD8);
    bytes[2] = static_cast<char>(0xFF);
    return bytes;
}

// Index 1 is the dwelling at number 14 A, hence loc-14a.
TEST_F(LocationRoutes, ResidentGetsOwnDwellingWithThreeRooms) {
    const json::value location = Get("/locations", ResidentToken(1)).Json();
    ASSERT_TRUE(location.is_object());
    EXPECT_EQ(location.at("id").as_string(), "loc-14a");
    EXPECT_EQ(location.at("zipCode").as_string(), "1011AB");
    EXPECT_TRUE(location.at("projectData").at("tenantEndDate").is_string());
    std::vector<std::string> types;
    for (const auto& sa : location.at("subAreas").as_array()) {
        types.emplace_back(sa.at("type").as_string());
        // Every room is a floor plan: L-shaped or notched, not a plain box.
        const auto& dims = sa.at("dimensions").as_object();
        EXPECT_EQ(dims.at("H").to_number<double>(), 2600);
        // A rectangle has four corners and an L shape six, so six is the least that rules out a
        // plain box.
        EXPECT_GE(dims.at("points").as_array().size(), 6u);
    }
    // Compares the order of the rooms too, not just which ones there are.
    EXPECT_EQ(types, (std::vector<std::string>{"bathroom", "kitchen", "toilet"}));
}

// A room of another dwelling and a room that does not exist must give the same status and message;
// a difference would tell a resident which ids are in use.
TEST_F(LocationRoutes, AnotherDwellingLooksLikeNothing) {
    const std::string token = ResidentToken(0);
    // A picture that would pass the format and size checks, so the 404 comes from the room.
    const std::string jpeg = FakeJpeg(2000, 'x');
    for (const char* id : {"loc-14a-bathroom", "no-such-room"}) {
        SCOPED_TRACE(id);
        Answer read = Get(std::string("/configuration/") + id, token);
        EXPECT_EQ(read.status, 404);
        EXPECT_EQ(read.Message(), "Deze ruimte bestaat niet.");
        EXPECT_EQ(Post(std::string("/configuration/") + id, R"({"id": "d", "productList": []})", token).status, 404);
        EXPECT_EQ(Upload(id, "front", jpeg, token).status, 404);
        EXPECT_EQ(Get(std::string("/locations/") + id + "/3DImages/front", token).status, 404);
    }
    EXPECT_EQ(Post("/locations/loc-14a/setFinalChoices", "", token).status, 404);
    // The reference dwelling is hidden from residents in the same way.
    EXPECT_EQ(Get("/configuration/loc-reference-bathroom", token).status, 404);
    // Nothing of the other dwelling changed.
    const json::value other = Get("/configuration/loc-14a-bathroom", ResidentToken(1)).Json();
    EXPECT_EQ(other.at("status").as_string(), "InDesign");
    // A stored save raises the version, so 1 means that the refused post left no trace.
    EXPECT_EQ(other.at("version").as_int64(), 1);
}

TEST_F(LocationRoutes, PlannersSeeTheReferenceDwelling) {
    const std::string planner = PlannerToken();
    const json::value refs = Get("/referenceSubAreas", planner).Json();
    ASSERT_EQ(refs.at("result").as_array().size(), 3u);
    for (const auto& sa : refs.at("result").as_array()) {
        // "loc-reference-" has 14 characters; the room name after it is left open.
        EXPECT_EQ(sa.at("id").as_string().subview(0, 14), "loc-reference-");
    }
    EXPECT_EQ(Get("/locations", planner).Json().at("id").as_string(), "loc-reference");
    EXPECT_EQ(Get("/configuration/loc-14a-kitchen", planner).status, 200);
    // Here the refusal is 403 and not 404: the route is the same for everybody and gives away no
    // id.
    EXPECT_EQ(Get("/referenceSubAreas", ResidentToken(0)).status, 403);
}

// The three pictures differ in both length and filler, so a mix-up of rooms or sides shows in the
// body. Reading a side without an upload gives 404.
TEST_F(LocationRoutes, ScreenshotsAreKeptPerRoomAndSide) {
    const std::string token = ResidentToken(0);
    const std::string front = FakeJpeg(3000, 'f'), top = FakeJpeg(5000, 't'), again = FakeJpeg(4000, 'g');
    ASSERT_EQ(Upload("loc-12-bathroom", "front", front, token).status, 200);
    ASSERT_EQ(Upload("loc-12-bathroom", "top", top, token).status, 200);
    ASSERT_EQ(Upload("loc-12-kitchen", "front", again, token).status, 200);
    Answer a = Get("/locations/loc-12-bathroom/3DImages/front", token);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "image/jpeg");
    EXPECT_EQ(a.body, front);
    EXPECT_EQ(Get("/locations/loc-12-bathroom/3DImages/top", token).body, top);
    EXPECT_EQ(Get("/locations/loc-12-kitchen/3DImages/front", token).body, again);
    EXPECT_EQ(Get("/locations/loc-12-kitchen/3DImages/left", token).status, 404);
    // A new upload replaces the side's picture.
    ASSERT_EQ(Upload("loc-12-bathroom", "front", again, token).status, 200);
    EXPECT_EQ(Get("/locations/loc-12-bathroom/3DImages/front", token).body, again);
}

// Each upload breaks one rule: the content, the name of the side, the size, and last the name of
// the form part.
TEST_F(LocationRoutes, ScreenshotUploadsAreChecked) {
    const std::string token = ResidentToken(0);
    EXPECT_EQ(Upload("loc-12-bathroom", "front", std::string(3000, 'p'), token).status, 415);  // not a JPEG
    EXPECT_EQ(Upload("loc-12-bathroom", "inside", FakeJpeg(3000, 'x'), token).status, 400);
    EXPECT_EQ(Upload("loc-12-bathroom", "..", FakeJpeg(3000, 'x'), token).status, 400);
    Answer big = Upload("loc-12-bathroom", "front", FakeJpeg(options_.maxScreenshotBytes + 1, 'x'), token);
    EXPECT_EQ(big.status, 413);
    // The refused uploads for this side, the wrong format and the oversized one, must not have
    // been stored.
    EXPECT_EQ(Get("/locations/loc-12-bathroom/3DImages/front", token).status, 404);
    // A form without the part "data".
    auto c = Client();
    // The content is a valid picture, so the part name "file" is the reason for the 400.
    httplib::MultipartFormDataItems items{{"file", FakeJpeg(100, 'x'), "a.jpg", "image/jpeg"}};
    EXPECT_EQ(From(c.Post("/locations/loc-12-bathroom/send3DImages/front", Auth(token), items)).status, 400);
}

TEST_F(LocationRoutes, NoScreenshotsAfterTheOrder) {
    const std::string token = ResidentToken(0);
    // Fatal, because without a placed order the upload below would be judged under other rules.
    ASSERT_EQ(Post("/locations/loc-12/setFinalChoices", "", token).status, 200);
    EXPECT_EQ(Upload("loc-12-bathroom", "front", FakeJpeg(3000, 'x'), token).status, 409);
}

TEST_F(LocationRoutes, PlannersCannotOrderForResidents) {
    EXPECT_EQ(Post("/locations/loc-12/setFinalChoices", "", PlannerToken()).status, 403);
    // Read with the resident's own token, to show that the refused order did not change the
    // status.
    EXPECT_EQ(Get("/configuration/loc-12-bathroom", ResidentToken(0)).Json().at("status").as_string(), "InDesign");
}

}  // namespace
}  // namespace DevserverTest
