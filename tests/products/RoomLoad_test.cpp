// The room object in a room the sub-area builder built: its surface connectors, products that
// link to them, and the builder's rebuild clearing the products through the installed hook.
#include <gtest/gtest.h>

#include "ProductsFixture.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "products/Connector.h"
#include "products/ProductsTemplates.h"
#include "products/SubArea.h"
#include "room/RoomHooks.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"

using namespace ProductsTest;
using Velto::Product;

class BuiltRoom : public ProductsFixture {
protected:
    void SetUp() override {
        ProductsFixture::SetUp();
        // Needs the engine, so it comes after the base SetUp. The frame below lets the new
        // component run once before a test uses it.
        builder = &AddSubAreaBuilder();
        Frame();
        auto tap = Record("tap");
        VD::ConnectorData water;
        water.Function = VD::Function::water;
        water.GivesOrTakes = VD::GivesOrTakes::takes;
        water.ConnectionRange = 0.2f;
        water.ConnectionPoint.Position = Vector3(0.0f, 0.5f, -0.25f);  // at the back
        tap.Connectors.push_back(water);
        AddToCatalogue(tap);
    }
    // The hook is global and the base class does not clear it, so it would carry over to the next
    // test. It is emptied after the scene is gone.
    void TearDown() override {
        ProductsFixture::TearDown();
        Velto::RoomHooks::removeAllProducts = {};
    }
    // Settle counted in seconds: 3.0 gives about 150 frames.
    void RunFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.02) {
            AnswerDownloads();
            Frame();
        }
    }
    std::shared_ptr<VD::ConfigurationData> Config() {
        auto config = std::make_shared<VD::ConfigurationData>();
        auto d = std::make_shared<VD::DesignData>();
        d->ID = "d-1";
        VD::ProductOptionsData entry;
        entry.SelectedProduct = VD::ProductOptionsData::ProductOption("tap", 0.0f);
        // The connector lies 0.25 behind the origin, so it ends up at z 0.25 - 0.25 = 0, on the
        // wall, at x 1.0 and height 0.5. The side walls are 1 m away and the floor 0.5 m, both
        // beyond the range of 0.2, which leaves one surface to link to.
        entry.Position = Vector3(1.0f, 0.0f, 0.25f);  // its back against the wall at z = 0
        entry.Scale = Vector3(1.0f);
        d->ProductList.push_back(entry);
        config->Designs.push_back(d);
        return config;
    }
    Velto::SubAreaBuilder* builder = nullptr;
};

TEST_F(BuiltRoom, TheRoomObjectGivesEverySurfaceItsConnectorsAndProductsLinkToThem) {
    builder->BuildSubArea(Room2x3(Config()));
    RunFor(3.0);
    // The builder hands out a more general type; the cast reaches the surface connectors and fails
    // the test if another kind of room was built.
    auto* room = dynamic_cast<Velto::SubArea*>(builder->CurrentSubArea());
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->IsConfigurationLoaded());
    // Four walls, the floor and the ceiling, five services in two directions each.
    EXPECT_EQ(room->SurfaceConnectors().size(), 60u);
    ASSERT_EQ(controller->DesignProducts().size(), 1u);
    Product* tap = controller->DesignProducts()[0];
    ASSERT_EQ(tap->Connectors().size(), 1u);
    const auto& links = tap->Connectors()[0]->CurrentConnections();
    ASSERT_EQ(links.size(), 1u);
    Velto::SurfaceConnector* surface = links[0]->GetSurfaceConnector();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Data().Function, VD::Function::water);
    // The tap takes water, so its partner has to give it. Surfaces have connectors for both
    // directions, so a link that ignored direction would show here.
    EXPECT_EQ(surface->Data().GivesOrTakes, VD::GivesOrTakes::gives);
    EXPECT_NE(surface->Object().Name().find("wall"), std::string::npos) << surface->Object().Name();
}

TEST_F(BuiltRoom, ARebuildRemovesTheProductsOfTheRoomBefore) {
    builder->BuildSubArea(Room2x3(Config()));
    RunFor(3.0);
    ASSERT_EQ(controller->Products().size(), 1u);
    // The second configuration is empty, so a product found afterwards can only come from the
    // first room.
    builder->BuildSubArea(Room2x3(std::make_shared<VD::ConfigurationData>()));
    Frame();
    EXPECT_TRUE(controller->Products().empty());
    // Checked again after 3 s, because a late download or load could still bring a product back.
    RunFor(3.0);
    EXPECT_TRUE(controller->Products().empty());
    EXPECT_TRUE(builder->CurrentSubArea()->IsConfigurationLoaded());
}
