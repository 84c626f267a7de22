/*
 * Tests the overlay that describes a product or a choice: its fade, when it takes taps, and that
 * it goes away with the choice panel. The first test drives the component alone, frame by frame;
 * the second reaches it through the configuration screen.
 */
#include "tenant/TenantProductInfo.h"

#include <gtest/gtest.h>

#include "TenantFixture.h"

using namespace TenantTest;
using Velto::UI::UI_TenantProductVariationInfo;

using Info = Tenant;

TEST_F(Info, TheOverlayFadesInOverHalfASecondAndStopsTakingTapsWhenHidden) {
    auto& info = engine->CreateObject("Info").AddComponent<UI_TenantProductVariationInfo>();
    EXPECT_FLOAT_EQ(info.Alpha(), 0.0f);
    EXPECT_FALSE(info.CatchesTaps());
    VD::VariationData v;
    v.Name = "Eiken";
    v.SetDescription("Massief eiken front");
    info.SetVariationInfo(v);
    EXPECT_EQ(info.titleField, "Eiken");
    EXPECT_EQ(info.desciptionField, "Massief eiken front");
    EXPECT_TRUE(info.CatchesTaps());
    // Frames are 0.02 s, so about 0.48 of the fade is done; the wide bounds leave room for a frame
    // more or less.
    for (int i = 0; i < 12; ++i) Frame();  // 0.24 s
    EXPECT_GT(info.Alpha(), 0.3f);
    EXPECT_LT(info.Alpha(), 0.7f);
    for (int i = 0; i < 14; ++i) Frame();  // 0.52 s
    EXPECT_FLOAT_EQ(info.Alpha(), 1.0f);
    // Taps pass through from this moment, although the fade to transparent still has to run.
    info.Hide();
    EXPECT_FALSE(info.CatchesTaps());
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(info.Alpha(), 0.0f);
    info.SetProductInfo(nullptr);  // no product: nothing shown
    EXPECT_FALSE(info.CatchesTaps());
}

TEST_F(Info, ClosingTheChoicePanelHidesTheOverlay) {
    AddToCatalogue(WithGroup("pair", "Kleur", 2));
    OpenScreen();
    auto& info = engine->CreateObject("Info").AddComponent<UI_TenantProductVariationInfo>();
    // The screen reaches the overlay through this reference, so it is set before any product info
    // is asked for.
    config->productVariationInfo = info.MakeRef<UI_TenantProductVariationInfo>();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    config->OnProductDotClicked(config->Dots()[0]);
    config->ShowProductInfo(ProductWithId("pair")->Data());
    EXPECT_EQ(info.titleField, "Product pair");
    EXPECT_TRUE(info.CatchesTaps());
    // A tap beside everything closes the panel, and the overlay follows without a Hide from the
    // test.
    TapNothing();
    EXPECT_FALSE(info.CatchesTaps());
}
