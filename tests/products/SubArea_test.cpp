/*
 * Loads one stored configuration into a room object and checks both directions: what the
 * controller holds after loading, and what the room writes back into the design or as JSON. The
 * fixture fills the catalogue, parses the configuration and shares its selected design with the
 * session, so a test can read write-backs straight from that design. Most tests call Load first
 * and then change one thing, such as a position, a placed flag or the user type, before asking for
 * the write-back. The remaining ones call a single loading step on its own.
 */
#include "products/SubArea.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "JsonCompare.h"
#include "ProductsFixture.h"
#include "core/GlobalEventsManager.h"
#include "data/Json.h"

using namespace ProductsTest;
using Velto::Product;
using Velto::SubArea;

namespace bj = boost::json;

namespace {

// A configuration as the backend sends it: two structural products, a design with three
// products (one with a replacement and a choice), limitations and an optional place.
const char* kConfiguration = R"({
  "id": "cfg-1", "name": "Badkamer", "subAreaId": "sa-1", "choicesSubmitted": false,
  "selectedDesignId": "d-1",
  "designs": [{
    "id": "d-1", "name": "Basis", "price": 1000,
    "structuralProducts": [
      {"productId": "floor", "position": {"X": 1.4, "Y": 0, "Z": 1.2}, "rotation": {"X": 0, "Y": 0, "Z": 0},
       "size": {"X": 2.8, "Y": 1, "Z": 2.4}, "variations": []},
      {"productId": "door", "position": {"X": 2.8, "Y": 0, "Z": 0.75}, "rotation": {"X": 0, "Y": 270, "Z": 0},
       "size": {"X": 1, "Y": 1, "Z": 1}, "variations": []}],
    "productList": [
      {"position": {"X": 0.6, "Y": 0, "Z": 0}, "rotation": {"X": 0, "Y": 0, "Z": 0}, "size": {"X": 1, "Y": 1, "Z": 1},
       "isOptional": false,
       "selected": {"id": "cab", "extraPrice": 0, "size": {"X": 1, "Y": 1, "Z": 1},
                    "variations": [{"variationGroupId": "id-Front", "variationGroupName": "Front",
                                    "variationID": "Eiken", "variationName": "Eiken", "variationLocal": false,
                                    "variationProfile": null}]},
       "variations": [],
       "replacements": [{"id": "cab80", "extraPrice": 140, "size": {"X": 1, "Y": 1, "Z": 1}, "variations": []}]},
      {"position": {"X": 1.6, "Y": 0, "Z": 0}, "rotation": {"X": 0, "Y": 90, "Z": 0}, "size": {"X": 1, "Y": 1, "Z": 1},
       "isOptional": true,
       "selected": {"id": "wc", "extraPrice": 25.5, "size": {"X": 1, "Y": 1, "Z": 1}, "variations": []},
       "variations": [], "replacements": []},
      {"position": {"X": 2.2, "Y": 0, "Z": 1.9}, "rotation": {"X": 0, "Y": 180, "Z": 0}, "size": {"X": 1, "Y": 1, "Z": 1},
       "selected": {"id": "gone", "extraPrice": 10, "size": {"X": 1, "Y": 1, "Z": 1}, "variations": []},
       "variations": [], "replacements": []}],
    "limitations": [{"id": "Front", "items": [{"name": "Wit", "isEnabled": true, "price": 0},
                                              {"name": "Eiken", "isEnabled": true, "price": 150}]}]
  }]
})";

}  // namespace

class RoomObject : public ProductsFixture {
protected:
    // The catalogue gets a record for each product in the configuration except "gone", so that
    // entry stays undeliverable in the tests that load it.
    void SetUp() override {
        ProductsFixture::SetUp();
        auto cab = Record("cab");
        // Wit comes first and Eiken second, while the configuration saves Eiken. A test that finds
        // Eiken selected therefore knows the saved choice was applied.
        cab.VariationGroups().push_back(Group("Front", VD::VariationType::material, {Choice("Wit"), Choice("Eiken")}));
        AddToCatalogue(cab);
        AddToCatalogue(Record("cab80"));
        AddToCatalogue(Record("wc"));
        // The tags differ on purpose: the floor is scalable and takes its saved size of 2.8 x 1 x
        // 2.4.
        AddToCatalogue(Record("floor", "structuralscalable"));
        AddToCatalogue(Record("door", "structural"));
        auto parsed = VD::ConfigurationData::Parse(kConfiguration);
        // Stops this SetUp when parsing fails, since the lines below take the value out of the
        // result.
        ASSERT_TRUE(parsed.Ok());
        config = std::make_shared<VD::ConfigurationData>(std::move(parsed).Value());
        // The same object as in config, not a copy: the session hook hands it out and the
        // write-back fills it, so tests read results from here.
        design = config->SelectedDesign();
        // Parsed a second time as raw JSON, because write-backs change the typed design and the
        // comparison needs the text as it was stored.
        stored = bj::parse(kConfiguration).as_object();
        auto& object = engine->CreateObject("SubArea");
        room = &object.AddComponent<SubArea>();
        room->Data = std::make_shared<VD::SubAreaData>();
        room->Data->ConfigurationData = config;
    }
    // A failed assertion here leaves this helper but not the calling test, which then goes on with
    // a room that is not loaded.
    void Load() {
        room->LoadConfiguration(config);
        Settle();
        ASSERT_TRUE(room->IsConfigurationLoaded());
    }
    const bj::array& StoredList() const {
        return stored.at("designs").as_array()[0].as_object().at("productList").as_array();
    }

    std::shared_ptr<VD::ConfigurationData> config;
    bj::object stored;
    SubArea* room = nullptr;
};

TEST_F(RoomObject, LoadsStructuralThenDesignProductsWithReplacementsLimitationsAndTotal) {
    Load();
    EXPECT_EQ(controller->StructuralProducts().size(), 2u);
    // Three entries are in the list, but "gone" has no record, so two products appear and the user
    // gets one message about the third.
    ASSERT_EQ(controller->DesignProducts().size(), 2u);
    EXPECT_EQ(messages, (std::vector<std::string>{"Foutmelding|Kan het Product gone niet vinden.|OK"}));
    EXPECT_EQ(readyCount, 1);
    Product* cab = controller->DesignProducts()[0];
    EXPECT_EQ(cab->Data()->GetVariationGroupByName("Front")->CurrentVariation()->Name, "Eiken");
    EXPECT_EQ(controller->GetProductReplacements(*cab).size(), 1u);
    // The limitation switched Eiken on at 150: 1000 + 150 + 0 + 25.5.
    EXPECT_TRUE(cab->Data()->GetVariationGroupByName("Front")->CurrentVariation()->IsEnabled);
    // The 10 of the entry that was not found and the 140 of the replacement stay out of the sum.
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 1175.5f);
    // The scalable floor takes its saved size.
    Product* floor = controller->StructuralProducts()[0];
    EXPECT_EQ(floor->GetTransform().LocalScale(), Vector3(2.8f, 1.0f, 2.4f));
}

// The expected side comes from the raw JSON and has all three entries, so the undelivered "gone"
// must be written too, in its old place.
TEST_F(RoomObject, AnUntouchedRoomWritesBackTheStoredDesign) {
    Load();
    auto body = room->GetConfiguration(false);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->at("id"), "d-1");
    const bj::array& written = body->at("productList").as_array();
    bj::array expected;
    for (const auto& entry : StoredList()) expected.push_back(JsonCompare::AsWrittenBack(entry.as_object()));
    EXPECT_EQ(JsonCompare::Differences(expected, written), std::vector<std::string>{});
}

// Guards the test above: an empty list of differences means something only if the comparison does
// notice a change. The second product moves from x 1.6 to 1.7, and that one difference is
// expected.
TEST_F(RoomObject, TheComparisonSeesAChangedRoom) {
    Load();
    controller->DesignProducts()[1]->GetTransform().SetPosition(Vector3(1.7f, 0.0f, 0.0f));
    auto body = room->GetConfiguration(false);
    bj::array expected;
    for (const auto& entry : StoredList()) expected.push_back(JsonCompare::AsWrittenBack(entry.as_object()));
    EXPECT_EQ(JsonCompare::Differences(expected, body->at("productList")),
              std::vector<std::string>{"[1].position.X: 1.6E0 != 1.7E0"});
}

TEST_F(RoomObject, WriteBackKeepsTheOptionalFlagAndTheUndeliveredEntryInItsPlace) {
    Load();
    room->UpdateCurrentConfigurationData();
    ASSERT_EQ(design->ProductList.size(), 3u);
    EXPECT_TRUE(design->ProductList[1].IsOptional);
    EXPECT_EQ(design->ProductList[2].SelectedProduct.ID, "gone");
    ASSERT_EQ(design->StructuralProducts.size(), 2u);
    EXPECT_EQ(design->StructuralProducts[1].ID, "door");
    // The angle went through a transform and back, so it is compared with a tolerance. It must
    // return as 270 and not as the equal angle -90.
    EXPECT_NEAR(design->StructuralProducts[1].Rotation.y, 270.0f, 1e-3f);
}

// A product that exists but was not placed is left out, while "gone", which never became a
// product, is kept. The write-back has to tell the two apart.
TEST_F(RoomObject, AProductThatWasNeverPlacedIsNotWrittenBack) {
    Load();
    controller->DesignProducts()[1]->SetIsPlaced(false);
    room->UpdateCurrentConfigurationData();
    ASSERT_EQ(design->ProductList.size(), 2u);
    EXPECT_EQ(design->ProductList[0].SelectedProduct.ID, "cab");
    EXPECT_EQ(design->ProductList[1].SelectedProduct.ID, "gone");
}

TEST_F(RoomObject, ARemovedProductIsNotBroughtBack) {
    Load();
    controller->RemoveProducts({controller->DesignProducts()[0]}, false);
    // Lets a frame pass so the removal is finished before the room is written back.
    Frame();
    room->UpdateCurrentConfigurationData();
    // From cab, wc and gone, two are left. The missing cab must not be taken for an undelivered
    // entry and put back from the stored list.
    ASSERT_EQ(design->ProductList.size(), 2u);
    EXPECT_EQ(design->ProductList[0].SelectedProduct.ID, "wc");
}

TEST_F(RoomObject, TheTenantLeavesTheLimitationsAndThePlannerReplacesThem) {
    Load();
    const std::string before = bj::serialize(design->LimitationJson);
    userType = VD::AccountType::TENANT;
    // A marker that no product in the room could produce, so it shows whether the write-back
    // touched the limitations.
    design->LimitationJson = bj::array{bj::object{{"id", "Anders"}, {"items", bj::array()}}};
    room->UpdateCurrentConfigurationData();
    EXPECT_EQ(bj::serialize(design->LimitationJson), R"([{"id":"Anders","items":[]}])");
    // Works without reloading, because the session hook reads userType at each call. The
    // limitations are now built anew, and the group "Front" of the cabinet replaces the marker.
    userType = VD::AccountType::PLANNER;
    room->UpdateCurrentConfigurationData();
    ASSERT_EQ(design->LimitationJson.size(), 1u);
    EXPECT_EQ(design->LimitationJson[0].at("id"), "Front");
    EXPECT_NE(bj::serialize(design->LimitationJson), R"([{"id":"Anders","items":[]}])");
    (void)before;
}

TEST_F(RoomObject, EmptyLimitationsChangeNothing) {
    Load();
    auto group = controller->DesignProducts()[0]->Data()->GetVariationGroupByName("Front");
    std::vector<bool> before;
    for (const auto& v : group->Variations) before.push_back(v->IsEnabled);
    // An empty list must not be read as "nothing is enabled"; the flags set during Load stay as
    // they were.
    room->LoadLimitations(bj::array(), false);
    std::vector<bool> after;
    for (const auto& v : group->Variations) after.push_back(v->IsEnabled);
    EXPECT_EQ(before, after);
}

// Runs without Load, on the replacement step alone. A is off and B is on, so B is chosen; D is on
// as well but comes later.
TEST_F(RoomObject, AReplacementWithADisabledChoiceTakesTheFirstEnabledOne) {
    auto alt = Record("alt");
    alt.VariationGroups().push_back(Group("Kleur", VD::VariationType::material,
                                          {Choice("A", "", false), Choice("B", "", true), Choice("C", "", false),
                                           Choice("D", "", true)}));
    AddToCatalogue(alt);
    VD::ProductOptionsData entry;
    entry.SelectedProduct = VD::ProductOptionsData::ProductOption("cab", 0.0f);
    entry.Replacements.push_back(VD::ProductOptionsData::ProductOption("alt", 10.0f));
    entry.Replacements.push_back(VD::ProductOptionsData::ProductOption("unknown", 10.0f));
    room->LoadReplacementData({entry}, *design);
    // Read from the catalogue, because the choice is made on the record itself and no product has
    // been placed.
    auto record = Velto::ProductCatalogue::Instance().FindProductMetaDataByID("alt");
    EXPECT_EQ(record->VariationGroups()[0]->CurrentVariation()->Name, "B");
    // Unknown replacements are still registered.
    EXPECT_EQ(controller->GetProductReplacements(entry.GetUniqueID()).size(), 2u);
}

// With no design there is nothing to announce, so the ready event stays silent, yet the room must
// still report itself loaded or its users would wait forever.
TEST_F(RoomObject, AConfigurationWithoutDesignsLoadsNothingAndWaitsForNothing) {
    auto empty = std::make_shared<VD::ConfigurationData>();
    room->LoadConfiguration(empty);
    Settle(2);
    EXPECT_TRUE(room->IsConfigurationLoaded());
    EXPECT_TRUE(controller->Products().empty());
    EXPECT_EQ(readyCount, 0);
}

TEST_F(RoomObject, ADesignWithoutProductsOnlyNotifies) {
    auto d = std::make_shared<VD::DesignData>();
    room->LoadDesign(d);
    // No frame has run since LoadDesign, so the event comes within the call itself. This differs
    // from a configuration without designs, where it does not come at all.
    EXPECT_EQ(readyCount, 1);
    EXPECT_TRUE(room->IsConfigurationLoaded());
}

TEST_F(RoomObject, AnEnabledStateChangeWritesTheRoomBack) {
    Load();
    // Emptied first, so entries found at the end prove that the event caused a write-back.
    design->ProductList.clear();
    VariationEnabledChangedEvent e;
    e.VariationName = "Wit";
    e.IsEnabled = false;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(e);
    // Checked without a frame in between, so the handler runs during Raise. The count of 3
    // includes "gone", which therefore cannot have been taken from the list cleared above.
    EXPECT_EQ(design->ProductList.size(), 3u);
}
