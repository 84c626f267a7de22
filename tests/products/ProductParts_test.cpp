// The unpacking box, the model's contact forwarding and the shader keyword component.
#include "products/ProductParts.h"

#include <gtest/gtest.h>

#include "core/Layers.h"
#include "ProductsFixture.h"
#include "core/GlobalEventsManager.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

using namespace ProductsTest;
using Velto::Product;

using Parts = ProductsFixture;

TEST_F(Parts, TheNullBoxPlaysOpensWithItsCallbackAndThenGoes) {
    std::vector<std::string> order;
    auto sound = ArvoTools::GlobalEvents::Subscription::To<Velto::PlayUIAudioEvent>([&](Velto::PlayUIAudioEvent& e) {
        order.push_back(e.Category == SoundCategory::product_unpack ? "sound unpack" : "sound other");
    });
    auto& object = engine->CreateObject("NullBox");
    Velto::BuildNullBox(object);
    auto* box = object.GetComponent<Velto::NullBox>();
    ASSERT_NE(box, nullptr);
    Frame();
    // The box plays for ten frames before it is told to open. The unpack sound has to come ahead
    // of the callback, which the shared order list makes visible.
    box->StartAnimation();
    for (int i = 0; i < 10; ++i) Frame();
    box->EndAnimation([&] { order.push_back("opened"); });
    auto ref = object.MakeRef();
    // The reference turns false once the object is destroyed. The limit of 40 frames lets the test
    // fail instead of running on when that does not happen.
    for (int i = 0; i < 40 && ref; ++i) Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"sound unpack", "opened"}));
    EXPECT_FALSE(ref) << "the box destroys itself when its state is left";
}

TEST_F(Parts, AnotherProductTouchingTheModelWhileDraggedSendsItBackToItsLastPlace) {
    Product& still = MakeProduct(Record("still"), Vector3(0.3f, 0.0f, 0.0f));
    still.Model()->SetLayer(Velto::Layers::Product);
    Product& moving = MakeProduct(Record("moving"), Vector3(2.0f, 0.0f, 0.0f));
    Frame();
    moving.EnterDragMode();
    // Placing it once where it stands records a last place, which the later return needs.
    moving.Place(false);
    ASSERT_TRUE(moving.IsPlaced());
    EXPECT_EQ(moving.LastPlacedPosition(), Vector3(2.0f, 0.0f, 0.0f));

    moving.EnterDragMode();
    // The centres are 0.2 apart and the boxes 0.6 wide, so they overlap by 0.4. A few frames are
    // run next because contacts are reported while frames run.
    moving.GetTransform().SetPosition(Vector3(0.5f, 0.0f, 0.0f));  // into the other one
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(moving.InCollision());
    EXPECT_FALSE(moving.CanPlaceProduct(true));
    // Placing is still allowed to be called during a collision; it then puts the product back at x
    // = 2.0 instead of leaving it at 0.5.
    moving.Place(true);
    EXPECT_EQ(moving.GetTransform().Position(), Vector3(2.0f, 0.0f, 0.0f));

    moving.EnterDragMode();
    // Now 0.9 between the centres, which leaves a gap of 0.3. The contact must be released again,
    // or the product could no longer be put down anywhere.
    moving.GetTransform().SetPosition(Vector3(1.2f, 0.0f, 0.0f));  // beside it
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(moving.InCollision());
    moving.Place(false);
    EXPECT_EQ(moving.LastPlacedPosition(), Vector3(1.2f, 0.0f, 0.0f));
}

TEST_F(Parts, SetShaderKeywordsSwitchesSpecularAndReflectionOn) {
    auto& object = engine->CreateObject("Tile");
    auto& renderer = object.AddComponent<Platform::MeshRenderer>();
    renderer.SetMaterial(Platform::Material::Create());
    object.AddComponent<Velto::SetShaderKeywords>();
    // The material is set before the component gets its first frame, so the keywords have
    // something to be switched on in.
    Frame();
    EXPECT_TRUE(renderer.GetMaterial()->IsKeywordEnabled("ECHO_MC_SPEC_ON"));
    EXPECT_TRUE(renderer.GetMaterial()->IsKeywordEnabled("ECHO_MC_REFLECT_ON"));
}
