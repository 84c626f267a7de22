// Asking the catalogue for a design's products while the room is being built: which products
// are asked for, what is held until the room's own loading takes it, what the shader warm-up
// gets, and that a failure leaves the room's loading and its messages as they were.
#include "products/DesignPrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ProductsFixture.h"
#include "platform/Storage.h"
#include "platform/render/Material.h"
#include "products/ProductsTemplates.h"
#include "products/SubArea.h"
#include "room/RoomHooks.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"

using namespace ProductsTest;
using Velto::DesignPrefetch;

namespace {

VD::ProductOptionsData Entry(const std::string& id, Vector3 position) {
    VD::ProductOptionsData e;
    e.SelectedProduct = VD::ProductOptionsData::ProductOption(id, 0.0f);
    e.Position = position;
    e.Scale = Vector3(1.0f);
    return e;
}

// Structural "wall-panel"; products "basin" (twice), an empty place, "mirror" and, when asked,
// "ghost" (in no catalogue).
std::shared_ptr<VD::ConfigurationData> Config(bool withGhost = false) {
    auto config = std::make_shared<VD::ConfigurationData>();
    auto d = std::make_shared<VD::DesignData>();
    d->ID = "d-1";
    d->StructuralProducts.push_back(Save("wall-panel", Vector3(0.0f)));
    d->ProductList.push_back(Entry("basin", Vector3(0.5f, 0.0f, 0.5f)));
    d->ProductList.push_back(Entry("null", Vector3(1.0f, 0.0f, 0.5f)));
    if (withGhost) d->ProductList.push_back(Entry("ghost", Vector3(1.2f, 0.0f, 1.5f)));
    d->ProductList.push_back(Entry("basin", Vector3(1.5f, 0.0f, 0.5f)));
    d->ProductList.push_back(Entry("mirror", Vector3(1.0f, 0.0f, 2.5f)));
    config->Designs.push_back(d);
    return config;
}

}  // namespace

class Prefetch : public ProductsFixture {
protected:
    void SetUp() override {
        ProductsFixture::SetUp();
        AddToCatalogue(Record("wall-panel"));
        auto basin = Record("basin");
        // The tap is mounted by the saved choice; "spout-b" is only the group's current choice.
        basin.VariationGroups().push_back(Group(
            "Kraan", VD::VariationType::subProduct, {Choice("Kraan A", "spout-a"), Choice("Kraan B", "spout-b")}));
        basin.VariationGroups().back()->SetCurrentVariation(basin.VariationGroups().back()->Variations[1]);
        AddToCatalogue(basin);
        AddToCatalogue(Record("mirror"));
        AddToCatalogue(Record("spout-a", "", VD::ProductSubType::sub));
        AddToCatalogue(Record("spout-b", "", VD::ProductSubType::sub));
    }
    std::shared_ptr<VD::ConfigurationData> ConfigWithSavedTap(bool withGhost = false) {
        auto config = Config(withGhost);
        VD::VariationSaveData choice;
        choice.VariationGroupName = "Kraan";
        choice.VariationName = "Kraan A";
        for (auto& e : config->Designs[0]->ProductList)
            if (e.SelectedProduct.ID == "basin") e.SelectedProduct.Variations.push_back(choice);
        return config;
    }
    void Answer(int frames = 5) {
        for (int i = 0; i < frames; ++i) {
            AnswerDownloads();
            Frame();
        }
    }
};

TEST_F(Prefetch, AsksForEachProductOfTheSelectedDesignOnceAndTheSubProductsItsSavedChoicesMount) {
    DesignPrefetch prefetch;
    prefetch.warmUp = [](Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>&) {};
    prefetch.Start(*engine, ConfigWithSavedTap());
    Answer();
    // The design's products in list order; a sub-product when its product has answered.
    std::vector<std::string> asked = prefetch.Requested();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], "wall-panel");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"basin", "mirror", "spout-a", "wall-panel"}));
    EXPECT_EQ(prefetch.Outstanding(), 0u);
    // A second start for the same room asks for nothing again.
    prefetch.Start(*engine, ConfigWithSavedTap());
    Answer();
    EXPECT_EQ(prefetch.Requested().size(), 4u);
}

TEST_F(Prefetch, NoDesignAsksForNothing) {
    DesignPrefetch prefetch;
    int warmed = 0;
    prefetch.warmUp = [&](Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>&) { ++warmed; };
    prefetch.Start(*engine, nullptr);
    prefetch.Start(*engine, std::make_shared<VD::ConfigurationData>());
    Answer();
    EXPECT_TRUE(prefetch.Requested().empty());
    EXPECT_EQ(warmed, 0);
}

TEST_F(Prefetch, HoldsTheFilesUntilReleasedAndHandsTheModelsMaterialsToTheWarmUp) {
    std::weak_ptr<Platform::Texture> mirrorTexture =
        Velto::ProductCatalogue::Instance().FindProductMetaDataByID("mirror")->Geometry->Texture;
    std::vector<std::shared_ptr<Platform::Material>> materials;
    DesignPrefetch prefetch;
    prefetch.warmUp = [&](Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>& m) {
        materials = m;
    };
    prefetch.Start(*engine, ConfigWithSavedTap());
    Answer();
    // The catalogue lent the files for its callbacks only; the prefetch still has them.
    EXPECT_FALSE(Velto::ProductCatalogue::Instance().FindProductMetaDataByID("mirror")->Geometry->HasTexture());
    EXPECT_FALSE(mirrorTexture.expired());
    ASSERT_EQ(materials.size(), 4u);
    bool mirrorFound = false;
    for (const auto& m : materials) {
        EXPECT_TRUE(m->IsKeywordEnabled("ECHO_MC_SPEC_ON"));
        EXPECT_TRUE(m->IsKeywordEnabled("ECHO_MC_REFLECT_ON"));
        mirrorFound = mirrorFound || m->GetTexture("_MainTex") == mirrorTexture.lock();
    }
    EXPECT_TRUE(mirrorFound);
    materials.clear();
    prefetch.Release();
    EXPECT_TRUE(mirrorTexture.expired());
}

TEST_F(Prefetch, ANewerReleaseIgnoresAnswersStillToCome) {
    // The records' files must be downloaded: nothing answers until the test does.
    for (const char* id : {"wall-panel", "basin", "mirror"})
        Velto::ProductCatalogue::Instance().FindProductMetaDataByID(id)->Geometry =
            std::make_shared<VD::ProductGeometry>();
    int warmed = 0;
    DesignPrefetch prefetch;
    prefetch.warmUp = [&](Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>&) { ++warmed; };
    prefetch.Start(*engine, Config());
    prefetch.Release();
    Answer();
    EXPECT_EQ(prefetch.HeldRecords(), 0u);
    EXPECT_EQ(warmed, 0);
}

// Asking makes the catalogue reset the record's choices that the design's limitations switch on:
// once the room's loading has begun (and applied them), no request may go out.
TEST_F(Prefetch, AsksForNoSubProductOnceTheRoomsLoadingHasBegun) {
    Velto::ProductCatalogue::Instance().FindProductMetaDataByID("basin")->Geometry = std::make_shared<VD::ProductGeometry>();
    DesignPrefetch prefetch;
    prefetch.warmUp = [](Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>&) {};
    prefetch.Start(*engine, ConfigWithSavedTap());
    prefetch.StopAsking();
    Answer();
    EXPECT_EQ(prefetch.Outstanding(), 0u);
    EXPECT_EQ(std::count(prefetch.Requested().begin(), prefetch.Requested().end(), "spout-a"), 0);
    EXPECT_EQ(prefetch.HeldRecords(), 3u);
}

class PrefetchedRoom : public Prefetch {
protected:
    void SetUp() override {
        Prefetch::SetUp();
        builder = &AddSubAreaBuilder();
        Frame();
    }
    void TearDown() override {
        ProductsFixture::TearDown();
        Velto::RoomHooks::removeAllProducts = {};
    }
    Velto::SubAreaBuilder* builder = nullptr;
};

// The room's own loading is what reports a product that cannot be found, once, as it would
// without the prefetch, and the other products still come.
TEST_F(PrefetchedRoom, AFailedPrefetchLeavesTheRoomsLoadingAndItsMessagesAsTheyWere) {
    builder->BuildSubArea(Room2x3(ConfigWithSavedTap(true)));
    Answer(5);  // the prefetch has answered (the ghost failed) long before the drop ends
    EXPECT_TRUE(messages.empty());
    Answer(150);
    auto* room = dynamic_cast<Velto::SubArea*>(builder->CurrentSubArea());
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->IsConfigurationLoaded());
    EXPECT_EQ(messages, (std::vector<std::string>{"Foutmelding|Kan het Product ghost niet vinden.|OK"}));
    std::vector<std::string> made;
    for (Velto::Product* p : controller->DesignProducts()) made.push_back(p->SavedData().ID);
    EXPECT_EQ(made, (std::vector<std::string>{"basin", "null", "basin", "mirror"}));
}

TEST_F(PrefetchedRoom, TheRoomsProductsGetTheFilesThePrefetchHeld) {
    std::weak_ptr<Platform::Texture> mirrorTexture =
        Velto::ProductCatalogue::Instance().FindProductMetaDataByID("mirror")->Geometry->Texture;
    builder->BuildSubArea(Room2x3(ConfigWithSavedTap()));
    Answer(150);
    ASSERT_TRUE(builder->CurrentSubArea()->IsConfigurationLoaded());
    Velto::Product* mirror = nullptr;
    for (Velto::Product* p : controller->DesignProducts())
        if (p->SavedData().ID == "mirror") mirror = p;
    ASSERT_NE(mirror, nullptr);
    ASSERT_FALSE(mirrorTexture.expired());
    EXPECT_EQ(mirror->ModelMaterial()->GetTexture("_MainTex"), mirrorTexture.lock());
}
