// The seeded project as the app reads it: every body of the demo backend goes through the app's
// own records, model reader and image decoder without a corrupt-data message, and a save written
// by the app's ConfigurationData comes back as sent.
#include <algorithm>
#include <set>

#include "DevServerTestSupport.h"
#include "loaders/ImageConverter.h"
#include "loaders/MeshParser.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Product.h"
#include "data/Questions.h"
#include "platform/Log.h"

namespace DevserverTest {
namespace {

using namespace Velto::Data;
using Seed = ServerFixture;

// The span only borrows the string's memory, so it is good for as long as the string lives.
// Passing the body of a fresh Get works because the temporary lasts to the end of the whole call.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST_F(Seed, DwellingsConfigurationsAndQuestionsReadWithoutCorruptData) {
    // Has to exist before the first parse, as the counts at the end of the test are to cover each
    // body read in between. The log is checked in addition to Ok().
    Platform::ScopedLogCapture log;
    for (size_t resident = 0; resident < options_.seed.dwellings.size(); ++resident) {
        SCOPED_TRACE(resident);
        const std::string token = ResidentToken(resident);
        auto location = Location::Parse(Get("/locations", token).body);
        ASSERT_TRUE(location.Ok());
        ASSERT_EQ(location->SubAreas.size(), 3u);  // none was dropped as invalid
        EXPECT_EQ(location->SubmitDeadline, "1 maart 2027");
        EXPECT_TRUE(location->SubAreas[0].HasAreaPoints);
        EXPECT_TRUE(location->SubAreas[1].HasAreaPoints);
        EXPECT_TRUE(location->SubAreas[2].HasAreaPoints);  // the narrow toilet has its plan too
        EXPECT_FLOAT_EQ(location->SubAreas[0].Dimensions.x, 2800.0f);  // bounding box of the L
        EXPECT_FLOAT_EQ(location->SubAreas[0].Dimensions.z, 2400.0f);
        for (const auto& sa : location->SubAreas) {
            auto config = ConfigurationData::Parse(Get("/configuration/" + sa.ID, token).body);
            ASSERT_TRUE(config.Ok()) << sa.ID;
            EXPECT_EQ(config->SubAreaID, sa.ID);
            ASSERT_EQ(config->Designs.size(), 2u);
            ASSERT_NE(config->SelectedDesign(), nullptr);
            // The chosen id is optional and may also be an empty text; both mean that no design
            // was picked yet. SelectedDesign() must give a design even then, as the check above
            // demands.
            if (config->SelectedDesignID && !config->SelectedDesignID->empty()) {
                EXPECT_EQ(config->SelectedDesign()->ID, config->SelectedDesignID);
            } else {
                EXPECT_EQ(sa.ID, "loc-14a-kitchen") << "only this kitchen waits for the resident's design";
            }
            EXPECT_EQ(config->EditorRight, AccountType::TENANT);
            EXPECT_FALSE(config->Questions.empty());
            for (const auto& design : config->Designs) {
                EXPECT_FALSE(design->ProductList.empty());
                EXPECT_FALSE(design->StructuralProducts.empty());
                EXPECT_FALSE(design->LimitationJson.empty());
            }
        }
        auto groups = TextualQuestionsData::Parse(Get("/questions", token).body);
        ASSERT_TRUE(groups.Ok());
        std::vector<std::string> names;
        for (const auto& g : *groups) names.push_back(g.Type);
        // The order is checked as well as the names. The groups carry Dutch titles, whereas the
        // ids of the rooms end in "bathroom", "kitchen" and "toilet".
        EXPECT_EQ(names, (std::vector<std::string>{"Badkamer", "Keuken", "Toilet"}));
    }
    auto references = SubAreaData::ParseList(Get("/referenceSubAreas", PlannerToken()).body);
    ASSERT_TRUE(references.Ok());
    EXPECT_EQ(references->size(), 3u);
    // Both phrases are searched in everything logged since the capture began, the reference rooms
    // included.
    EXPECT_EQ(log.Count("Foutmelding"), 0u);
    EXPECT_EQ(log.Count("is broken"), 0u);
}

// 14 A is nearly done: bathroom and toilet saved, every question answered but the bathroom's,
// the kitchen waiting for its design; 16 ordered, 12 untouched.
TEST_F(Seed, TheDemoDwellingsStandAtThreeStagesOfTheirChoices) {
    // One row of expectations per dwelling. Positions in both vectors follow the order of the
    // rooms and of the question groups, so they must change together with that order.
    struct Stage {
        size_t resident;
        std::vector<bool> saved;       // bathroom, kitchen, toilet
        std::vector<bool> answered;    // the groups Badkamer, Keuken, Toilet fully answered
    };
    for (const Stage& st : {Stage{0, {false, false, false}, {false, false, false}},
                            Stage{1, {true, false, true}, {false, true, true}},
                            Stage{2, {true, true, true}, {true, true, true}}}) {
        SCOPED_TRACE(st.resident);
        const std::string token = ResidentToken(st.resident);
        auto location = Location::Parse(Get("/locations", token).body);
        ASSERT_TRUE(location.Ok());
        ASSERT_EQ(location->SubAreas.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(location->SubAreas[i].HasTenantSaved, st.saved[i]) << i;
        auto groups = TextualQuestionsData::Parse(Get("/questions", token).body);
        ASSERT_TRUE(groups.Ok());
        ASSERT_EQ(groups->size(), 3u);
        for (size_t g = 0; g < 3; ++g) {
            // Starts at true and falls to false at the first question without a tick. A group
            // without questions would thus count as fully answered; the first row, which expects
            // false throughout, would catch that for its dwelling.
            bool all = true;
            for (const auto& q : (*groups)[g].Questions)
                all = all && std::any_of(q.Choices.begin(), q.Choices.end(), [](const auto& c) { return c.Answer; });
            EXPECT_EQ(all, st.answered[g]) << (*groups)[g].Type;
        }
    }
}

TEST_F(Seed, EveryProductReadsWithItsModelAndImages) {
    Platform::ScopedLogCapture log;
    const std::string token = PlannerToken();
    std::vector<std::string> ids;
    // Ids from both lists are gathered first and then walked in one loop, so test products meet
    // the same checks as published ones.
    for (const char* index : {"/publishedProducts", "/testProducts"}) {
        auto refs = ProductReference::ParseList(Get(index, token).body);
        ASSERT_TRUE(refs.Ok());
        for (const auto& r : *refs) ids.push_back(r.ID);
    }
    // Guards the loop below, which would pass without checking anything if the lists came back
    // empty.
    ASSERT_GE(ids.size(), 30u);
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        auto product = ProductData::FromJson(Get("/product/" + id + "?unpublishAllowed=true", token).Json().at("result"));
        ASSERT_TRUE(product.Ok());
        EXPECT_EQ(product->ID, id);
        EXPECT_GT(product->BoxSize.x, 0.0f);
        EXPECT_GT(product->BoxSize.z, 0.0f);
        EXPECT_GT(product->Price.ToDouble(), 0.0);

        const std::string obj = Get("/product/" + id + "/model", token).body;
        auto meshes = GeometryHelper::ParseMesh(obj, 1.0f);
        ASSERT_TRUE(meshes.Ok()) << meshes.error;
        // Counts the lines that start a group in the model text, by looking for a newline followed
        // by "g ". A group on the very first line would not be counted, as no newline precedes it.
        // The parser must return as many meshes as there are groups, so a merged or dropped group
        // shows up.
        size_t groupLines = 0;
        for (size_t at = obj.find("\ng "); at != std::string::npos; at = obj.find("\ng ", at + 1)) ++groupLines;
        EXPECT_EQ(meshes.meshes.size(), groupLines);
        for (const char* file : {"picture", "texture", "specularTexture", "glossTexture"}) {
            auto texture = ImageConverter::ParseTexture(id, Bytes(Get("/product/" + id + "/" + file, token).body));
            // Fatal rather than a plain expectation, because the next line dereferences the
            // texture.
            ASSERT_NE(texture, nullptr) << file;
            EXPECT_GT(texture->GetWidth(), 0) << file;
        }
    }
    EXPECT_EQ(log.Count("Foutmelding"), 0u);
}

TEST_F(Seed, DesignsOnlyUseProductsAndGroupsOfTheCatalogue) {
    const std::string token = PlannerToken();
    std::map<std::string, std::set<std::string>> groupsOf;  // product id -> group names
    std::set<std::string> subProducts;
    const json::value entryBody = Get("/publishedProducts", token).Json();
    for (const auto& entry : entryBody.at("result").as_array()) {
        const std::string id(entry.at("id").as_string());
        const json::value p = Get("/product/" + id, token).Json().at("result");
        // Indexing creates the entry even if the product has no variation groups. The count()
        // checks further down rely on this: a key in the map means that the product is published.
        auto& groups = groupsOf[id];
        for (const auto& g : p.at("variationGroups").as_array()) {
            groups.insert(std::string(g.at("name").as_string()));
            if (g.at("type").as_string() == "sub-product") {
                for (const auto& o : g.at("productOptions").as_array()) subProducts.insert(std::string(o.at("productId").as_string()));
            }
        }
    }
    // Checked after the whole list was read, since an option may name a product that comes later
    // in it.
    for (const auto& id : subProducts) EXPECT_TRUE(groupsOf.count(id)) << "sub-product " << id;

    // The rooms to check are those of the reference dwelling as the server lists them, plus six
    // put together from dwelling and type, such as loc-14a-kitchen.
    std::vector<std::string> rooms;
    const json::value saBody = Get("/referenceSubAreas", token).Json();
    for (const auto& sa : saBody.at("result").as_array()) rooms.emplace_back(sa.at("id").as_string());
    for (const char* dwelling : {"loc-12", "loc-14a"}) {
        for (const char* type : {"bathroom", "kitchen", "toilet"}) rooms.push_back(std::string(dwelling) + "-" + type);
    }
    for (const auto& room : rooms) {
        const json::value config = Get("/configuration/" + room, token).Json();
        for (const auto& design : config.at("designs").as_array()) {
            std::set<std::string> designGroups;
            // Each product a design mentions passes through here: it must exist in the catalogue,
            // and its groups join those the design may be limited on. For an unknown id the
            // indexing adds an empty entry, so the same id is reported once and not at each use.
            auto use = [&](const json::value& id) {
                const std::string pid(id.as_string());
                EXPECT_TRUE(groupsOf.count(pid)) << room << ": " << pid;
                designGroups.insert(groupsOf[pid].begin(), groupsOf[pid].end());
            };
            for (const auto& s : design.at("structuralProducts").as_array()) use(s.at("productId"));
            for (const auto& e : design.at("productList").as_array()) {
                use(e.at("selected").at("id"));
                // Replacements count too: a limitation may concern a group that belongs to no
                // selected product but to one offered in its place.
                for (const auto& r : e.at("replacements").as_array()) use(r.at("id"));
            }
            // Has to come after the loops above, which fill designGroups. The id of a limitation
            // is the name of a variation group, not a product id.
            for (const auto& limitation : design.at("limitations").as_array()) {
                EXPECT_TRUE(designGroups.count(std::string(limitation.at("id").as_string())))
                    << room << ": limitation for " << limitation.at("id");
            }
        }
    }
}

TEST_F(Seed, SaveWrittenByTheAppRecordsComesBackAsSent) {
    const std::string token = ResidentToken(1);
    auto config = ConfigurationData::Parse(Get("/configuration/loc-14a-kitchen", token).body);
    ASSERT_TRUE(config.Ok());
    // `design` refers to the object that `config` holds and is no copy: the swaps made through it
    // are meant to appear in config->ToJson() below.
    auto design = config->SelectedDesign();
    ASSERT_NE(design, nullptr);
    // The resident takes the first offered replacement wherever there is one.
    std::vector<std::string> chosen;
    for (auto& entry : design->ProductList) {
        // Swapping rather than overwriting keeps the earlier product among the replacements, so
        // the entry still offers the same set. Entries without replacements stay as they are but
        // are recorded too, so the two lists compare place by place.
        if (!entry.Replacements.empty()) std::swap(entry.SelectedProduct, entry.Replacements.front());
        chosen.push_back(entry.SelectedProduct.ID);
    }
    auto body = config->ToJson(false);
    ASSERT_TRUE(body.has_value());
    ASSERT_EQ(Post("/configuration/loc-14a-kitchen", Json::WriteCompact(*body), token).status, 200);

    // The restart makes the read below depend on what was stored, not on anything the running
    // server still held in memory.
    RestartServer();
    const std::string again = ResidentToken(1);
    auto read = ConfigurationData::Parse(Get("/configuration/loc-14a-kitchen", again).body);
    ASSERT_TRUE(read.Ok());
    ASSERT_NE(read->SelectedDesign(), nullptr);
    EXPECT_EQ(read->SelectedDesign()->ID, design->ID);
    std::vector<std::string> stored;
    for (const auto& entry : read->SelectedDesign()->ProductList) stored.push_back(entry.SelectedProduct.ID);
    EXPECT_EQ(stored, chosen);
    EXPECT_EQ(read->SelectedDesign()->LimitationJson, design->LimitationJson);
}

}  // namespace
}  // namespace DevserverTest
