// Dragging products with fingers through the recogniser and the input handler, and the ways a
// drag can go wrong: ending outside the window, cancelled, a second finger, the product destroyed
// while it is dragged. Each ends with the product in a valid pose (or gone) and the handler
// taking the next gesture.
#include <gtest/gtest.h>

#include "PlacementFixture.h"
#include "core/GlobalEventsManager.h"

using namespace PlacementTest;
using ArvoTools::GlobalEvents::GlobalEventsManager;
using Velto::Product;

namespace {

class FingerDrag : public PlacementFixture {
protected:
    void SetUp() override {
        PlacementFixture::SetUp();
        BuildRoom(Room2x3());
        Camera(Vector3(1.0f, 3.5f, -1.5f), Vector3(1.0f, 0.0f, 1.5f));
        subArea = std::make_shared<VD::SubAreaData>();
        subArea->SpawnPos = Vector3(1.0f, 0.0f, 1.0f);
        Frame();
    }

    Platform::GestureRecognizer& Rec() { return Platform::GestureRecognizer::Of(*engine); }
    Vector2 ScreenOf(Vector3 world) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    // A new product from the catalogue: at the spawn position, selected, in drag mode.
    Product& NewProduct(const std::string& id) {
        Product* p = controller->CreateProduct(Record(id));
        EXPECT_NE(p, nullptr);
        Frame();
        return *p;
    }
    // Finger `id` goes down on the product's middle and moves in steps to a floor point.
    void PressOn(const Product& p, int id = 1) {
        finger_ = ScreenOf(p.GetTransform().Position() + Vector3(0.0f, 0.4f, 0.0f));
        Rec().TouchDown(id, finger_);
        Frame();
    }
    void MoveTo(Vector2 target, int id = 1, int steps = 6) {
        const Vector2 from = finger_;
        for (int i = 1; i <= steps; ++i) {
            finger_ = from + (target - from) * (static_cast<float>(i) / static_cast<float>(steps));
            Rec().TouchMove(id, finger_);
            Frame();
        }
    }
    void MoveToFloor(float x, float z, int id = 1) { MoveTo(ScreenOf(Vector3(x, 0.0f, z)), id); }
    void Release(int id = 1) {
        Rec().TouchUp(id, finger_);
        Frame();
        Frame();
    }

    // A product left alone after its drag: out of drag mode, at its last valid pose, valid.
    static void ExpectSettled(const Product& p) {
        EXPECT_FALSE(p.IsBeingPlaced());
        EXPECT_FALSE(p.IsDraggable());
        ExpectNear(p.GetTransform().Position(), p.LastPlacedPosition(), 1e-5f);
        EXPECT_TRUE(p.CanPlaceProduct(true));
        EXPECT_EQ(p.Model()->Layer(), Velto::Layers::Product);
    }

    Vector2 finger_{0.0f};
};

TEST_F(FingerDrag, ANewProductDraggedWithAFingerIsPutDownWithItsBackWhereTheFingerWas) {
    Product& p = NewProduct("new");
    ASSERT_TRUE(p.IsBeingPlaced());
    PressOn(p);
    MoveToFloor(1.0f, 2.0f);
    EXPECT_EQ(handler->DragTarget(), static_cast<ArvoTools::Input::IDraggable*>(&p));
    Release();
    ExpectNear(p.GetTransform().Position(), Vector3(1.0f, 0.0f, 2.25f), 0.02f);
    EXPECT_TRUE(p.IsPlaced());
    ExpectSettled(p);
    EXPECT_EQ(handler->DragTarget(), nullptr);
}

TEST_F(FingerDrag, ADragThatEndsOutsideTheWindowLeavesTheProductWhereItWasLastValidAndTheNextTapWorks) {
    Product& p = NewProduct("new");
    PressOn(p);
    MoveToFloor(1.0f, 2.0f);
    MoveTo(Vector2(-150.0f, 300.0f));  // off the left edge of the window
    Release();
    ExpectSettled(p);
    EXPECT_TRUE(p.IsPlaced());
    EXPECT_EQ(handler->DragTarget(), nullptr);

    Rec().Injector().Tap(ScreenOf(p.GetTransform().Position() + Vector3(0.0f, 0.4f, 0.0f)));
    for (int i = 0; i < 20 && Rec().Injector().Busy(); ++i) Frame();
    Frame();
    EXPECT_EQ(controller->SelectedProduct(), &p) << "the next gesture reaches the product";
}

TEST_F(FingerDrag, ACancelledDragPutsTheProductDownAndTheNextDragMovesItAgain) {
    Product& p = NewProduct("new");
    PressOn(p);
    MoveToFloor(1.0f, 2.0f);
    const Vector3 before = p.GetTransform().Position();
    Rec().Reset();  // the recogniser drops the gesture: the handler frees the target, no completion
    Frame();
    ExpectSettled(p);
    ExpectNear(p.LastPlacedPosition(), before, 1e-5f);

    p.EnterDragMode();
    PressOn(p);
    MoveToFloor(0.6f, 1.2f);
    Release();
    ExpectNear(p.GetTransform().Position(), Vector3(0.6f, 0.0f, 1.45f), 0.02f);
    ExpectSettled(p);
}

TEST_F(FingerDrag, ASecondFingerHoldsTheProductStillUntilItIsLiftedAgain) {
    Product& p = NewProduct("new");
    PressOn(p, 1);
    MoveToFloor(1.0f, 2.0f, 1);
    const Vector3 held = p.GetTransform().Position();
    const Vector2 first = finger_;
    Rec().TouchDown(2, Vector2(700.0f, 80.0f));
    Frame();
    for (int i = 0; i < 5; ++i) {
        Rec().TouchMove(2, Vector2(700.0f - 20.0f * i, 80.0f + 10.0f * i));
        Frame();
    }
    ExpectNear(p.GetTransform().Position(), held, 1e-5f);
    Rec().TouchUp(2, Vector2(620.0f, 120.0f));
    Frame();
    finger_ = first;
    MoveToFloor(0.6f, 1.2f, 1);
    Release(1);
    ExpectNear(p.GetTransform().Position(), Vector3(0.6f, 0.0f, 1.45f), 0.02f);
    ExpectSettled(p);
}

TEST_F(FingerDrag, AProductRemovedWhileDraggedIsGoneAndTheHandlerTakesTheNextGesture) {
    Product& p = NewProduct("new");
    auto ref = p.MakeRef<Product>();
    PressOn(p);
    MoveToFloor(1.0f, 2.0f);
    controller->RemoveAllProducts();  // a log-out or another room
    Frame();
    EXPECT_FALSE(ref);
    MoveToFloor(0.6f, 1.2f);
    Release();
    EXPECT_EQ(handler->DragTarget(), nullptr);

    std::vector<bool> globalStarts;
    auto onStart = [&](ArvoTools::Input::DragStartedEventArgs& e) { globalStarts.push_back(e.HasConsumer); };
    auto sub = ArvoTools::GlobalEvents::Subscription::To<ArvoTools::Input::DragStartedEventArgs>(onStart);
    Rec().Injector().Drag(ScreenOf(Vector3(0.5f, 0.0f, 2.5f)), ScreenOf(Vector3(1.5f, 0.0f, 2.5f)), 6);
    for (int i = 0; i < 40 && Rec().Injector().Busy(); ++i) Frame();
    Frame();
    EXPECT_EQ(globalStarts, (std::vector<bool>{false})) << "a drag on the empty floor goes to the camera";

    Product& next = NewProduct("next");
    PressOn(next);
    MoveToFloor(1.4f, 2.0f);
    Release();
    ExpectNear(next.GetTransform().Position(), Vector3(1.4f, 0.0f, 2.25f), 0.02f);
    ExpectSettled(next);
}

TEST_F(FingerDrag, ANewProductDroppedOverlappingAnotherGoesBackToTheOriginUnplaced) {
    Stand(Record("there"), Vector3(1.0f, 0.0f, 2.2f));
    Product& p = NewProduct("new");
    PressOn(p);
    // In front of the other's centre line by 0.3 m (on the camera's side, so the floor point is
    // in view): the boxes overlap by 0.2 m in depth.
    MoveToFloor(1.0f, 2.2f - 0.3f - 0.25f);
    EXPECT_FALSE(p.CanPlaceProduct(true));
    Release();
    ExpectNear(p.GetTransform().Position(), Vector3(0.0f));
    EXPECT_FALSE(p.IsPlaced());
    EXPECT_FALSE(p.IsBeingPlaced());
}

}  // namespace
