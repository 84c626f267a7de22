/*
 * Loads a product from a packaged JSON file and checks that a missing file or unsuitable content
 * yields an empty result.
 */
#include "catalogue/ProductRepo.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Storage.h"

namespace {

TEST(ProductRepo, ReadsThePackagedProductAndReportsAMissingOne) {
    Platform::Storage::SetAssetsDirectory(std::string(TRALVO_FIXTURES_DIR) + "/data");
    Velto::ProductRepo repo;
    repo.fileName = "product.json";
    auto product = repo.GetProductData();
    ASSERT_TRUE(product);
    EXPECT_EQ(product->ID, "prod-lago-80");
    EXPECT_EQ(product->VariationGroups().size(), 2u);

    Platform::ScopedLogCapture log;
    // The same repo is reused: GetProductData reads fileName at the call, so changing it is
    // enough.
    repo.fileName = "missing.json";
    EXPECT_FALSE(repo.GetProductData());
    EXPECT_TRUE(log.Contains("[ProductRepo.GetProductData] no resource missing.json"));
    repo.fileName = "questions.json";  // JSON, but no product object
    EXPECT_FALSE(repo.GetProductData());
}

}  // namespace
