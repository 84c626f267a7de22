// The product catalogue and its files, the product editor's uploads, and request counting.
#include <set>

#include "DevServerTestSupport.h"

namespace DevserverTest {
namespace {

using CatalogueRoutes = ServerFixture;

// Checks the eight-byte PNG signature and asks for at least one byte after it. The signature holds
// no zero byte, so comparing with a plain C string covers all eight.
bool IsPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

TEST_F(CatalogueRoutes, EveryCatalogueResourceIsServedWithItsContentType) {
    const std::string token = ResidentToken(0);
    // The body is kept in a variable because entries below refers into it; a temporary would be
    // gone by the time the loop runs.
    const json::value index = Get("/publishedProducts", token).Json();
    const auto& entries = index.at("result").as_array();
    ASSERT_GE(entries.size(), 30u);
    // Counts what this test sends, to be held against the server's own count at the end. A product
    // costs 6 requests (record, four images, model) plus 2 for each material choice, so one with
    // three choices makes 12.
    size_t requests = 0;
    for (const auto& entry : entries) {
        const std::string id(entry.at("id").as_string());
        SCOPED_TRACE(id);
        Answer product = Get("/product/" + id, token);
        ++requests;
        ASSERT_EQ(product.status, 200);
        EXPECT_EQ(product.contentType, "application/json; charset=utf-8");
        const json::value record = product.Json().at("result");
        EXPECT_EQ(record.at("id").as_string(), id);
        for (const char* file : {"picture", "texture", "specularTexture", "glossTexture"}) {
            Answer image = Get("/product/" + id + "/" + file, token);
            ++requests;
            EXPECT_EQ(image.status, 200) << file;
            EXPECT_EQ(image.contentType, "image/png") << file;
            EXPECT_TRUE(IsPng(image.body)) << file;
        }
        Answer model = Get("/product/" + id + "/model", token);
        ++requests;
        EXPECT_EQ(model.status, 200);
        EXPECT_EQ(model.contentType, "model/obj; charset=utf-8");
        // In an OBJ file a line starting with v is a vertex and one starting with f is a face. The
        // newline and the space keep vn and vt lines from matching.
        EXPECT_NE(model.body.find("\nv "), std::string::npos);
        EXPECT_NE(model.body.find("\nf "), std::string::npos);
        for (const auto& group : record.at("variationGroups").as_array()) {
            // Only material groups are read for textures here; other types are skipped before
            // textures is looked up, since at() throws on a missing key.
            if (group.at("type").as_string() != "material") continue;
            for (const auto& choice : group.at("textures").as_array()) {
                const std::string gid(group.at("id").as_string());
                const std::string name(choice.at("name").as_string());
                for (const char* kind : {"picture", "texture"}) {
                    Answer image = Get("/variation/" + gid + "/" + kind + "/" + name, token);  // the client encodes the space
                    ++requests;
                    EXPECT_EQ(image.status, 200) << gid << " " << name << " " << kind;
                    EXPECT_EQ(image.contentType, "image/png");
                    EXPECT_TRUE(IsPng(image.body));
                }
            }
        }
    }
    // Every request was counted under its path; a client can check that it fetched nothing twice.
    EXPECT_EQ(server_.RequestCount("/product/") + server_.RequestCount("/variation/"), requests);
    // The counts have to be read before the request for the unknown product below, which would
    // also fall under /product/ and upset the total.
    EXPECT_EQ(server_.RequestCount("/publishedProducts"), 1u);
    EXPECT_EQ(Get("/product/no-such-product/model", token).status, 404);
}

TEST_F(CatalogueRoutes, CatalogueHoldsTheKindsOfANewBuildProject) {
    const std::string token = ResidentToken(0);
    std::set<std::string> categories;
    // Each flag is set by the first product that shows the trait and stays set, so one example in
    // the whole catalogue is enough.
    bool scalableCountertop = false, structuralTiles = false, hanging = false, subProducts = false;
    const json::value entryBody = Get("/publishedProducts", token).Json();
    for (const auto& entry : entryBody.at("result").as_array()) {
        const json::value p = Get("/product/" + std::string(entry.at("id").as_string()), token).Json().at("result");
        categories.insert(std::string(p.at("category").as_string()));
        std::string tags;
        // Joins the tags with a space after each one. A search for "scalable " with its space thus
        // matches only where a tag ends, while "structural" also matches longer tags that contain
        // it.
        for (const auto& t : p.at("behavior").as_array()) tags += std::string(t.as_string()) + " ";
        scalableCountertop |= p.at("category").as_string() == "Countertop" && tags.find("scalable ") != std::string::npos;
        structuralTiles |= p.at("category").as_string() == "Tiles" && tags.find("structural") != std::string::npos;
        hanging |= tags.find("hanging") != std::string::npos;
        subProducts |= p.at("type").as_string() == "sub";
        // A price written with a decimal point would be parsed as a double and fail here, even if
        // its value were whole.
        EXPECT_TRUE(p.at("price").is_int64());  // whole euros, read alike in every culture
    }
    for (const char* kind : {"Toilet", "Washbasin", "Bathtub", "ShowerTray", "ShowerScreen", "Tap", "Mirror", "Radiator",
                             "KitchenCabinet", "Countertop", "Sink", "Hob", "ExtractorHood", "Fridge", "Tiles", "Door",
                             "WindowFrame", "Handle"}) {
        EXPECT_TRUE(categories.count(kind)) << kind;
    }
    EXPECT_TRUE(scalableCountertop);
    EXPECT_TRUE(structuralTiles);
    EXPECT_TRUE(hanging);
    EXPECT_TRUE(subProducts);
}

TEST_F(CatalogueRoutes, TestProductsAreForPlannersOnly) {
    const std::string resident = ResidentToken(0), planner = PlannerToken();
    EXPECT_EQ(Get("/testProducts", resident).status, 403);
    // A resident gets 404 and not 403, with or without the query parameter, so the answer does not
    // reveal that the product exists.
    EXPECT_EQ(Get("/product/test-washbasin-round", resident).status, 404);
    EXPECT_EQ(Get("/product/test-washbasin-round?unpublishAllowed=true", resident).status, 404);
    EXPECT_EQ(Get("/product/test-washbasin-round", planner).status, 404);  // only when asked for

    const json::value list = Get("/testProducts", planner).Json();
    // Without this check an empty list would pass unnoticed.
    ASSERT_FALSE(list.at("result").as_array().empty());
    Answer product = Get("/product/test-washbasin-round?unpublishAllowed=true", planner);
    ASSERT_EQ(product.status, 200);
    // The body needs a name: in a range-for, a temporary inside the expression may be destroyed
    // before the first pass, leaving the loop with a dangling reference.
    const json::value groupBody = product.Json();
    for (const auto& group : groupBody.at("result").at("variationGroups").as_array()) {
        if (group.at("type").as_string() != "material") continue;
        for (const auto& choice : group.at("textures").as_array()) {
            const std::string picture(choice.at("picture").at("name").as_string());
            // The pictures of an unpublished product are fetched by the file name in its record,
            // not through the /variation/ path used for published ones.
            Answer image = Get("/download/pictures/" + picture, planner);
            EXPECT_EQ(image.status, 200) << picture;
            EXPECT_TRUE(IsPng(image.body));
        }
    }
    const json::value entryBody = Get("/publishedProducts", resident).Json();
    for (const auto& entry : entryBody.at("result").as_array()) {
        // Compares the first five characters of the id: the list a resident sees must hold no test
        // product.
        EXPECT_NE(entry.at("id").as_string().subview(0, 5), "test-");
    }
}

TEST_F(CatalogueRoutes, ProductEditsReplaceConnectionPointsAnchorsAndMaterial) {
    const std::string planner = PlannerToken();
    // The state before the edit, kept to tell which parts the server must leave alone.
    const json::value before = Get("/product/washbasin-cabinet-60", planner).Json().at("result");
    // Taken from the product itself, so the edit addresses a connection that exists.
    const std::string connector(before.at("connections").as_array()[0].at("id").as_string());
    // The edit names a single connection and gives only its id and connection point. The checks
    // below expect the server to merge by id: the function of that connection and the number of
    // connections stay as they were.
    json::object edit{
        {"id", "washbasin-cabinet-60"},
        {"connections", json::array{json::object{
                            {"id", connector},
                            {"connectionPoint", json::object{{"position", json::object{{"X", 0.1}, {"Y", 0.2}, {"Z", -0.23}}},
                                                             {"rotation", json::object{{"X", 0}, {"Y", 90}, {"Z", 0}}}}}}}},
        {"productAnchors", json::array{json::object{
                               {"id", "vg-wastafelkraan"},
                               {"anchors", json::array{json::object{{"position", json::object{{"X", 0.05}, {"Y", 0.55}, {"Z", -0.17}}},
                                                                    {"rotation", json::object{{"X", 0}, {"Y", 0}, {"Z", 0}}}}}}}}},
        {"materialProperties", json::object{{"glossyReflections", false}, {"specularHighlights", true}, {"_Metallic", 0.5},
                                            {"_Glossiness", 0.25}}},
        {"boxSize", json::object{{"X", 0.61}, {"Y", 0.55}, {"Z", 0.46}}},
    };
    Answer stored = Post("/product/washbasin-cabinet-60/storeProductEdits", json::serialize(edit), planner);
    ASSERT_EQ(stored.status, 200) << stored.body;

    const json::value after = Get("/product/washbasin-cabinet-60", planner).Json().at("result");
    const auto& first = after.at("connections").as_array()[0];
    // The angle was sent as the integer 90. to_number accepts both integers and doubles, whereas
    // as_double would throw on an integer.
    EXPECT_EQ(first.at("connectionPoint").at("rotation").at("Y").to_number<double>(), 90);
    EXPECT_EQ(first.at("function"), before.at("connections").as_array()[0].at("function"));  // kept
    EXPECT_EQ(after.at("materialProperties").at("_Glossiness").to_number<double>(), 0.25);
    EXPECT_EQ(after.at("boxSize").at("X").to_number<double>(), 0.61);
    for (const auto& g : after.at("variationGroups").as_array()) {
        if (g.at("id").as_string() == "vg-wastafelkraan") {
            // The edit sent one anchor for this group, so its locations must have been replaced by
            // that one and not added to.
            EXPECT_EQ(g.at("locations").as_array().size(), 1u);
        }
    }
    EXPECT_EQ(after.at("connections").as_array().size(), before.at("connections").as_array().size());

    EXPECT_EQ(Post("/product/washbasin-cabinet-60/storeProductEdits", json::serialize(edit), ResidentToken(0)).status, 403);
    // The body still names washbasin-cabinet-60 while the path names another product, and such a
    // mismatch must be refused rather than stored under either id.
    EXPECT_EQ(Post("/product/mirror-60/storeProductEdits", json::serialize(edit), planner).status, 400);  // id differs
}

TEST_F(CatalogueRoutes, ProfileOptionsAreUpdatedInEveryProductOfTheGroup) {
    const std::string planner = PlannerToken();
    json::object body{{"profileOptions", json::array{json::object{
                                             {"name", "Links"},
                                             {"connectionPointLocationIds",
                                              json::array{json::object{{"position", json::object{{"X", -0.1}, {"Y", 0.55}, {"Z", -0.17}}},
                                                                       {"rotation", json::object{{"X", 0}, {"Y", 0}, {"Z", 0}}}}}}}}}};
    // The request addresses the variation group and names no product, so the server has to find
    // the products that use it.
    Answer a = Post("/variation/vg-wastafelkraan/updateProfileOptions", json::serialize(body), planner);
    ASSERT_EQ(a.status, 200) << a.body;
    for (const char* id : {"washbasin-cabinet-60", "washbasin-cabinet-80"}) {
        const json::value p = Get(std::string("/product/") + id, planner).Json().at("result");
        for (const auto& g : p.at("variationGroups").as_array()) {
            if (g.at("id").as_string() != "vg-wastafelkraan") continue;
            const auto& options = g.at("profile").at("profileOptions").as_array();
            // A size of one shows that the new list took the place of the old options. It also has
            // to hold before options[0] is read.
            ASSERT_EQ(options.size(), 1u) << id;
            EXPECT_EQ(options[0].at("name").as_string(), "Links");
        }
    }
    EXPECT_EQ(Post("/variation/no-such-group/updateProfileOptions", json::serialize(body), planner).status, 404);
}

}  // namespace
}  // namespace DevserverTest
