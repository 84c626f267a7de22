// Filling and completing the product catalogue against the demo backend, including a second
// start on the same data directory and a backend that fails or goes away.
#include <gtest/gtest.h>

#include <set>

#include "IntegrationSupport.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Texture.h"

using IntegrationTest::FaultProxy;
using Velto::ProductCatalogue;

namespace {

class CatalogueFillTest : public IntegrationTest::SessionFixture {
protected:
    struct Outcome {
        int calls = 0;
        bool success = false;
        ProductCatalogue::ProductPtr product;
        // What the caller got, held as a product in the room holds it: the record itself lets
        // go of its model, textures and picture once its callbacks have run.
        std::shared_ptr<Velto::Data::ProductGeometry> geometry;
        std::shared_ptr<Platform::Texture> picture;
    };
    // FindProductByID for every id; the outcomes once all have answered (or the bound passed).
    std::map<std::string, Outcome> FindAll(const std::vector<std::string>& ids,
                                           const std::function<void()>& afterFirstAnswer = {}) {
        auto outcomes = std::make_shared<std::map<std::string, Outcome>>();
        auto answered = std::make_shared<size_t>(0);
        for (const std::string& id : ids)
            ProductCatalogue::Instance().FindProductByID(id, [=](bool ok, ProductCatalogue::ProductPtr p) {
                Outcome& o = (*outcomes)[id];
                ++o.calls;
                o.success = ok;
                if (ok && p) {
                    o.geometry = p->Geometry;
                    o.picture = p->HasPicture() ? p->Picture() : nullptr;
                }
                o.product = std::move(p);
                if (++*answered == 1 && afterFirstAnswer) afterFirstAnswer();
            });
        EXPECT_TRUE(RunUntil([&] { return *answered >= ids.size(); })) << *answered << " of " << ids.size();
        return *outcomes;
    }
};

TEST_F(CatalogueFillTest, ResidentLoginFillsTheCatalogueWithEveryPublishedProduct) {
    int readyRaised = 0;
    auto connection44 = ProductCatalogue::Instance().Ready.Add([&] { ++readyRaised; });
    ASSERT_TRUE(LogInResident());
    EXPECT_EQ(manager_->CurrentUser()->Type, Velto::Data::AccountType::TENANT);
    ASSERT_TRUE(WaitForReady());
    const auto published = PublishedIds();
    ASSERT_GE(published.size(), 5u);
    auto held = CatalogueIds();
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()), std::set<std::string>(published.begin(), published.end()));
    EXPECT_EQ(held.size(), published.size());
    EXPECT_EQ(readyRaised, 1);
    EXPECT_EQ(manager_->CatalogueFillState(), Velto::CentralManager::FillState::Done);
    EXPECT_TRUE(MessageHeaders().empty());
}

TEST_F(CatalogueFillTest, FindProductByIDDeliversMeshesTexturesAndPictures) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    const auto outcomes = FindAll(CatalogueIds());
    ASSERT_FALSE(outcomes.empty());
    for (const auto& [id, o] : outcomes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(o.calls, 1);
        ASSERT_TRUE(o.success);
        const auto& p = *o.product;
        ASSERT_TRUE(o.geometry);
        const auto& geometry = *o.geometry;
        ASSERT_TRUE(geometry.HasMesh());
        ASSERT_FALSE(geometry.Mesh->empty());
        EXPECT_GT((*geometry.Mesh)[0]->GetVertexCount(), 0u);
        ASSERT_TRUE(geometry.Texture);
        EXPECT_GT(geometry.Texture->GetWidth(), 0);
        EXPECT_TRUE(geometry.SpecularTexture());
        EXPECT_TRUE(geometry.GlossTexture());
        EXPECT_TRUE(o.picture);
        for (const auto& group : p.VariationGroups()) {
            if (group->Type != Velto::Data::VariationType::material) continue;
            for (const auto& v : group->Variations) EXPECT_TRUE(v->Picture) << group->Name << " / " << v->Name;
        }
    }
}

TEST_F(CatalogueFillTest, SecondStartWithTheSameDataDirectoryFetchesNoFilesFromTheNetwork) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    const auto ids = CatalogueIds();
    for (const auto& [id, o] : FindAll(ids)) EXPECT_TRUE(o.success) << id;
    const uint64_t firstRun = FileRequests(ids);
    EXPECT_GE(firstRun, 5 * ids.size());

    Restart();
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    for (const auto& [id, o] : FindAll(ids)) EXPECT_TRUE(o.success) << id;
    EXPECT_EQ(FileRequests(ids), firstRun) << "every file came from the cache";
    EXPECT_EQ(ProductCatalogue::Instance().GetStats().filesFromCache, ProductCatalogue::Instance().GetStats().filesRequested);
}

// Faults on single products: a 500 on a record, a record that is no object, a model that does
// not read, a texture that does not decode, a dropped connection on a picture.
class FaultyProductsTest : public CatalogueFillTest {};

TEST_F(FaultyProductsTest, FailingProductsFailAloneAndTheRestCompletes) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    const auto ids = PublishedIds();
    ASSERT_GE(ids.size(), 6u);
    Restart();  // an empty catalogue; no file has been fetched yet

    UseProxy({
        {"/product/" + ids[0], {FaultProxy::Fault::Status500}},
        {"/product/" + ids[1], {FaultProxy::Fault::Body, R"({"result":[1,2]})"}},
        {"/product/" + ids[2] + "/model", {FaultProxy::Fault::Body, "v 0 0 0\nf 1 2 9\n", "text/plain"}},
        {"/product/" + ids[3] + "/texture", {FaultProxy::Fault::Body, "geen plaatje", "image/png"}},
        {"/product/" + ids[4] + "/glossTexture", {FaultProxy::Fault::Drop}},
    });
    Platform::ScopedLogCapture log;
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady()) << "every record request answered";
    auto held = CatalogueIds();
    std::set<std::string> heldSet(held.begin(), held.end());
    EXPECT_FALSE(heldSet.contains(ids[0]));
    EXPECT_FALSE(heldSet.contains(ids[1]));
    EXPECT_EQ(held.size(), ids.size() - 2);
    EXPECT_TRUE(log.Contains("product " + ids[0])) << "the log names the product whose record failed";
    EXPECT_TRUE(log.Contains("product " + ids[1]));

    const auto outcomes = FindAll(held);
    for (const auto& [id, o] : outcomes) {
        EXPECT_EQ(o.calls, 1) << id;
        // A texture that does not decode leaves its product complete without it.
        const bool broken = id == ids[2] || id == ids[4];
        EXPECT_EQ(o.success, !broken) << id;
    }
    EXPECT_TRUE(log.Contains(ids[2] + " (") && log.Contains("the model does not read"));
    EXPECT_TRUE(log.Contains("/product/" + ids[3] + "/texture does not decode"));
    EXPECT_TRUE(log.Contains("/product/" + ids[4] + "/glossTexture failed"));
    EXPECT_TRUE(ProductCatalogue::Instance().ActiveDownloads().empty());
    EXPECT_EQ(proxy_->Faults(), 5);
}

TEST_F(CatalogueFillTest, BackendStoppedMidFillLeavesNoCallbackWaiting) {
    ASSERT_TRUE(LogInResident());
    // Stop as soon as the first record requests reach the backend.
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/product/") > 0; }));
    server_.Stop();
    ASSERT_TRUE(WaitForReady()) << "Ready once every record request has answered";
    EXPECT_EQ(manager_->CatalogueFillState(), Velto::CentralManager::FillState::Done);

    std::string error;
    ASSERT_TRUE(server_.Start(options_, &error)) << error;
    const auto published = PublishedIds();
    const std::set<std::string> publishedSet(published.begin(), published.end());
    const auto held = CatalogueIds();
    for (const auto& id : held) EXPECT_TRUE(publishedSet.contains(id)) << id;
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()).size(), held.size());
}

TEST_F(CatalogueFillTest, BackendStoppedWhileFilesDownloadAnswersEveryRequest) {
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(WaitForReady());
    const auto ids = CatalogueIds();
    ASSERT_GE(ids.size(), 3u);
    // Files download one at a time: after the first product's answer the rest meet a closed port.
    const auto outcomes = FindAll(ids, [&] { server_.Stop(); });
    ASSERT_EQ(outcomes.size(), ids.size());
    int succeeded = 0;
    for (const auto& [id, o] : outcomes) {
        EXPECT_EQ(o.calls, 1) << id;
        succeeded += o.success;
    }
    EXPECT_GE(succeeded, 1);
    EXPECT_LT(succeeded, static_cast<int>(ids.size()));
    EXPECT_TRUE(ProductCatalogue::Instance().ActiveDownloads().empty());
}

TEST_F(CatalogueFillTest, IndexThatFailsShowsTheErrorAndRaisesNoReady) {
    UseProxy({{"/publishedProducts", {FaultProxy::Fault::Status500}}});
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(RunUntil([&] { return manager_->CatalogueFillState() == Velto::CentralManager::FillState::Failed; }));
    EXPECT_FALSE(ProductCatalogue::Instance().IsReady());
    EXPECT_EQ(MessageHeaders(),
              (std::vector<std::string>{"error | " + Velto::Data::ApiManager::noCatalogueText}));
}

TEST_F(CatalogueFillTest, AnotherUserLoggingInDuringTheFillGetsOnlyTheirOwnCatalogue) {
    // Slow product records keep the first fill running while the second user logs in (a login
    // checks a PIN hash, which takes a while on a busy machine: the delay must outlast it).
    UseProxy();
    proxy_->SetDelay("/product/", std::chrono::milliseconds(2000));
    ASSERT_TRUE(LogInResident());
    ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/product/") > 0; }));
    const auto firstUser = manager_->CurrentUser();
    int readyRaised = 0;
    auto connection194 = ProductCatalogue::Instance().Ready.Add([&] { ++readyRaised; });
    ASSERT_TRUE(LogInResident("1011AB", "14", "A", "1357"));
    ASSERT_NE(manager_->CurrentUser(), firstUser);
    EXPECT_FALSE(ProductCatalogue::Instance().IsReady());
    ASSERT_TRUE(WaitForReady());
    // Let any late answers of the first fill arrive too.
    RunAppTime(1.0, 0.02);
    const auto held = CatalogueIds();
    const auto published = PublishedIds();
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()), std::set<std::string>(published.begin(), published.end()));
    EXPECT_EQ(held.size(), published.size());
    EXPECT_EQ(readyRaised, 1) << "only the second user's fill announces readiness";
    ProductCatalogue::Instance().Ready.Clear();
}

}  // namespace
