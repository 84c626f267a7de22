// Every seeded design of the first demo dwelling, opened as a room against the demo backend and
// written back untouched: the save body equals the stored design member by member (apart from
// what the save form recomputes), and after posting it the backend holds the same design.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "../products/JsonCompare.h"
#include "IntegrationSupport.h"
#include "products/ProductController.h"
#include "products/SubArea.h"

namespace {

namespace bj = boost::json;
using IntegrationTest::SessionFixture;

// The stored side is read over plain HTTP and the app's side comes from the room's save body, so
// the two reach the comparison by separate routes. Both lists are normalised before they are
// compared.
class RoomRoundTrip : public SessionFixture {
protected:
    // The configuration as the backend stores it (its "designs").
    bj::array StoredDesigns(const std::string& subAreaId) {
        // A client of its own, carrying the current user's token, fetches the raw JSON. No app
        // data class parses it first, so a member the app drops on loading still shows up as a
        // difference.
        httplib::Client client("127.0.0.1", server_.Port());
        auto r = client.Get("/configuration/" + subAreaId, {{"authorization", manager_->CurrentUser()->Token}});
        // A failed request gives an empty array, which surfaces later as a null result from Design
        // and stops the test there.
        if (!r || r->status != 200) return {};
        bj::value v = bj::parse(r->body);
        // The configuration may come wrapped in a "result" member or bare; both forms are
        // accepted.
        const bj::object& o = v.as_object().contains("result") ? v.at("result").as_object() : v.as_object();
        return o.at("designs").as_array();
    }
    // The returned pointer refers into the given array, so the caller must keep that array in a
    // named variable for as long as the design is used.
    static const bj::object* Design(const bj::array& designs, const std::string& id) {
        for (const auto& d : designs)
            if (d.is_object() && d.as_object().contains("id") && d.at("id") == bj::value(id)) return &d.as_object();
        return nullptr;
    }
    // The save form writes a sub-product choice's "variationID" as the sub-product's id (a
    // stored choice may carry the choice's name there): the one member it recomputes here.
    static void SubProductIds(bj::object& entry) {
        const std::string id(entry.at("selected").at("id").as_string());
        auto record = Velto::ProductCatalogue::Instance().FindProductMetaDataByID(id);
        // A product the catalogue does not know keeps its stored choices unchanged.
        if (!record) return;
        for (auto& choice : entry.at("selected").as_object().at("variations").as_array()) {
            auto& c = choice.as_object();
            if (!c.contains("variationGroupName") || !c.at("variationGroupName").is_string()) continue;
            auto group = record->GetVariationGroupByName(std::string(c.at("variationGroupName").as_string()));
            if (!group || group->Type != Velto::Data::VariationType::subProduct) continue;
            const bj::value* nameValue = c.if_contains("variationName");
            if (!nameValue || !nameValue->is_string()) continue;
            // The name is copied because the assignment below may insert "variationID" into the
            // same object, which can move its members and leave nameValue dangling.
            const std::string name(nameValue->as_string());
            for (const auto& v : group->Variations)
                if (v->Name == name) c["variationID"] = v->SubProductID;
        }
    }
    // Works on copies, so the stored design stays raw for the later check of "isOptional". The
    // sub-product ids are set first, while the entry still has its stored shape, and JsonCompare
    // then applies the remaining normalisation.
    static bj::array AsWrittenBack(const bj::object& design) {
        bj::array out;
        for (const auto& e : design.at("productList").as_array()) {
            bj::object entry = e.as_object();
            SubProductIds(entry);
            out.push_back(JsonCompare::AsWrittenBack(std::move(entry)));
        }
        return out;
    }
};

TEST_F(RoomRoundTrip, EverySeededDesignOpensAndWritesBackAsStored) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    std::vector<Velto::Data::Location> locations;
    bool answered = false;
    manager_->GetLocations([&](const std::vector<Velto::Data::Location>& l) {
        locations = l;
        answered = true;
    });
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    ASSERT_FALSE(locations.empty());

    // One controller serves all the rooms of this test, which is why it has to be emptied after
    // each design.
    auto& controllerObject = engine_->CreateObject("ProductController");
    auto* controller = &controllerObject.AddComponent<Velto::ProductController>();
    int designs = 0;
    for (const auto& area : locations.front().SubAreas) {
        // Fetched once per sub-area, before any of its designs is saved, so it remains the
        // baseline for each design in the loop below.
        const bj::array stored = StoredDesigns(area.ID);
        std::shared_ptr<Velto::Data::ConfigurationData> config;
        bool got = false;
        manager_->GetLatestConfiguration(area.ID, false, [&](std::shared_ptr<Velto::Data::ConfigurationData> c) {
            config = std::move(c);
            got = true;
        });
        ASSERT_TRUE(RunUntil([&] { return got; }));
        ASSERT_TRUE(config) << area.ID;
        for (const auto& design : config->Designs) {
            SCOPED_TRACE(area.ID + " / " + design->ID.value_or("?"));
            ++designs;
            // The design is selected, by object and by id, before the room loads; the save body's
            // id is checked against this same design further down.
            config->SetSelectedDesign(design);
            config->SetSelectedDesignID(*design->ID);
            auto subArea = std::make_shared<Velto::Data::SubAreaData>(area);
            subArea->ConfigurationData = config;
            manager_->SetSelectedSubArea(subArea);

            auto& roomObject = engine_->CreateObject("SubArea");
            auto& room = roomObject.AddComponent<Velto::SubArea>();
            room.Data = subArea;
            room.LoadConfiguration(config);
            ASSERT_TRUE(RunUntil([&] { return room.IsConfigurationLoaded(); }));
            // The room is loaded with the selected design only, so the counts match when no
            // product was skipped and none is left over from the design before.
            EXPECT_EQ(controller->DesignProducts().size() + 0, design->ProductList.size())
                << "every seeded product is in the catalogue";
            const bj::object* before = Design(stored, *design->ID);
            ASSERT_TRUE(before);

            auto body = room.GetConfiguration(false);
            ASSERT_TRUE(body);
            EXPECT_EQ(body->at("id"), bj::value(*design->ID));
            // Differences returns a list of texts, so comparing it with an empty list makes a
            // failure print each mismatch instead of a bare false.
            EXPECT_EQ(JsonCompare::Differences(AsWrittenBack(*before), body->at("productList")),
                      std::vector<std::string>{});

            // Saved as it is, the backend keeps the design it had.
            bool saved = false, ok = false;
            manager_->SaveCurrentConfiguration(false, [&](bool success) {
                saved = true;
                ok = success;
            });
            ASSERT_TRUE(RunUntil([&] { return saved; }));
            EXPECT_TRUE(ok);
            // Held in a variable of its own because the pointer taken from it on the next line
            // must outlive that statement.
            const bj::array storedAfter = StoredDesigns(area.ID);
            const bj::object* after = Design(storedAfter, *design->ID);
            ASSERT_TRUE(after);
            bj::array afterList;
            for (const auto& e : AsWrittenBack(*after)) {
                bj::object entry = e.as_object();
                // The flag is taken out of the saved side here and compared separately below on
                // the raw lists, so it cannot blur the comparison of the other members.
                entry.erase("isOptional");
                afterList.push_back(std::move(entry));
            }
            EXPECT_EQ(JsonCompare::Differences(AsWrittenBack(*before), afterList), std::vector<std::string>{});
            // The planner's optional places stay optional.
            const auto& beforeList = before->at("productList").as_array();
            const auto& afterRaw = after->at("productList").as_array();
            // This has to be fatal: the loop indexes both lists by the same position.
            ASSERT_EQ(beforeList.size(), afterRaw.size());
            // Only a literal true counts as optional. A missing flag on one side and false on the
            // other therefore agree, while true against a missing flag fails.
            for (size_t i = 0; i < beforeList.size(); ++i)
                EXPECT_EQ(beforeList[i].as_object().if_contains("isOptional") != nullptr &&
                              beforeList[i].at("isOptional") == bj::value(true),
                          afterRaw[i].as_object().if_contains("isOptional") != nullptr &&
                              afterRaw[i].at("isOptional") == bj::value(true))
                    << "entry " << i;

            // Products go before the room object is destroyed, and a frame runs before the next
            // room is built. Products left behind would be added to the next design's count.
            controller->RemoveAllProducts();
            engine_->Destroy(roomObject);
            Frame();
        }
    }
    // Guards against an empty pass: with few or no designs seeded, the loops above would check
    // next to nothing and still succeed.
    EXPECT_GE(designs, 6);
}

}  // namespace
