// Placing products in rooms built by the sub-area builder: height over raised surfaces, turning
// over walls, snapping to neighbours and into gaps, the wall limits, collisions, mechanical
// support, and resizing with the fit into the room.
#include <gtest/gtest.h>

#include <cmath>

#include "PlacementFixture.h"
#include "core/GlobalEventsManager.h"
#include "platform/physics/Collider.h"
#include "products/PlacementSizes.h"

using namespace PlacementTest;
using Velto::Product;

namespace {

using Placement = PlacementFixture;

Vector3 Forward(const Product& p) { return p.GetTransform().Forward(); }

// --- Height and rotation while dragged ---------------------------------------------------------

TEST_F(Placement, AFloorProductDraggedOverARaisedSurfaceStaysOnTheFloorAHangingOneKeepsTheHeight) {
    // The plinth covers x 0.2 to 1.8 and z 1.2 to 1.8, so both drag points below, (1.4, 1.4) and
    // (0.5, 1.4), lie over its top at y = 0.5. The layer check matters because the pointer's ray
    // has to stop on the plinth for the test to mean something.
    BuildRoom(Room2x3());
    Product& plinth = Stand(Boxed("plinth", Vector3(1.6f, 0.5f, 0.6f), "placementAllowed"), Vector3(1.0f, 0.0f, 1.5f));
    ASSERT_EQ(plinth.Model()->Layer(), Velto::Layers::Surface);
    ASSERT_NEAR(HitToward(Vector3(1.4f, 2.0f, 1.4f), Vector3(1.4f, 0.0f, 1.4f)).point.y, 0.5f, 1e-4f)
        << "the pointer is over the plinth's top";

    // The ray hits at y = 0.5, yet the expected y is 0. The expected z is the pointer's 1.4 plus
    // 0.25, half the cabinet's depth, because the back edge and not the centre goes under the
    // pointer.
    Product& cabinet = Stand(Record("cabinet"), Vector3(0.4f, 0.0f, 0.4f));
    PickUp(cabinet);
    DragOverFloor(cabinet, 1.4f, 1.4f);
    ExpectNear(cabinet.GetTransform().Position(), Vector3(1.4f, 0.0f, 1.65f));
    Drop(cabinet);

    // The shelf starts at y = 1.5, so the 0.5 expected below can't be a left-over start height; it
    // is the height of the plinth's top under the pointer.
    Product& shelf = Stand(Boxed("shelf", Vector3(0.6f, 0.3f, 0.3f), "hanging"), Vector3(0.4f, 1.5f, 2.8f));
    PickUp(shelf);
    DragOverFloor(shelf, 0.5f, 1.4f);
    EXPECT_NEAR(shelf.GetTransform().Position().y, 0.5f, 1e-3f);
}

// One pointer ray and the heading it must leave. The name becomes the suffix of the generated
// test, so it has to be unique in the table and use characters gtest accepts.
struct TurnCase {
    const char* name;
    Vector3 from, target;  // the pointer's ray
    Vector3 forward;       // the product's forward afterwards
};

class Turning : public PlacementFixture, public ::testing::WithParamInterface<TurnCase> {};

// The mirror starts turned by 30 degrees, a yaw that matches none of the walls. A rotation that is
// kept can therefore be told from one that was set by the surface.
TEST_P(Turning, OverTheFloorTheRotationStaysOverAWallTheBackTurnsToTheWall) {
    const TurnCase c = GetParam();
    BuildRoom(Room2x3());
    Product& p = Stand(Boxed("mirror", Vector3(0.4f, 0.4f, 0.1f), "hanging"), Vector3(1.0f, 1.0f, 1.0f), 30.0f);
    PickUp(p);
    DragOver(p, c.from, c.target);
    ExpectNear(Forward(p), c.forward);
}

// Over the floor the 30 degree yaw survives as forward (0.5, 0, 0.866). Over a wall the forward is
// the direction from that wall into the room, for example (-1, 0, 0) at x = 2, which puts the back
// against it.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, Turning,
    ::testing::Values(TurnCase{"floor", {1.0f, 2.0f, 1.5f}, {1.0f, 0.0f, 1.5f},
                               {std::sin(glm::radians(30.0f)), 0.0f, std::cos(glm::radians(30.0f))}},
                      TurnCase{"wallAtX2", {1.0f, 1.5f, 1.5f}, {2.0f, 1.5f, 1.5f}, {-1.0f, 0.0f, 0.0f}},
                      TurnCase{"wallAtX0", {1.0f, 1.5f, 1.5f}, {0.0f, 1.5f, 1.5f}, {1.0f, 0.0f, 0.0f}},
                      TurnCase{"wallAtZ0", {1.0f, 1.5f, 1.5f}, {1.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// The box is 0.35 deep, so its centre stands 0.175 in front of the wall, at x = 1.825. Boxed puts
// the origin at the base, so the pointer's height of 1.5 is where the underside goes, not the
// middle. The start height of 1.0 differs on purpose of the check.
TEST_F(Placement, OverAWallTheBackOfTheProductIsAtTheWallAndItKeepsThePointersHeight) {
    BuildRoom(Room2x3());
    Product& p = Stand(Boxed("cupboard", Vector3(0.6f, 0.7f, 0.35f), "hanging"), Vector3(1.0f, 1.0f, 1.0f));
    PickUp(p);
    DragOver(p, Vector3(1.0f, 1.5f, 1.5f), Vector3(2.0f, 1.5f, 1.5f));
    ExpectNear(p.GetTransform().Position(), Vector3(2.0f - 0.175f, 1.5f, 1.5f));
}

// --- Snapping and the gap rule -----------------------------------------------------------------

TEST_F(Placement, AProductDroppedBesideANeighbourSnapsToTouchItAndIsPlaced) {
    // A spans x 0.3 to 0.9. The pointer at x = 1.25 would put B at 0.95 to 1.55, and the snap
    // closes the 5 cm so that B's left side is at 0.9 and its centre at 1.2. In z the pointer is
    // 0.25 nearer the origin because the back edge follows it, which lines B up with A at z = 1.0.
    BuildRoom(Room2x3());
    Product& a = Stand(Record("A"), Vector3(0.6f, 0.0f, 1.0f));
    Product& b = Stand(Record("B"), Vector3(1.5f, 0.0f, 2.4f));
    PickUp(b);
    DragOverFloor(b, 0.6f + 0.6f + 0.05f, 1.0f - 0.25f);  // 5 cm to the right of A
    ExpectNear(b.GetTransform().Position(), Vector3(1.2f, 0.0f, 1.0f));
    // The snap partner is recorded as the transform of A's model, not that of the product object
    // itself, so a comparison has to go through Model().
    EXPECT_TRUE(b.SnappingProducts()[0].Is(&a.Model()->GetTransform()));
    EXPECT_TRUE(b.CanPlaceProduct(true));
    Drop(b);
    ExpectNear(b.LastPlacedPosition(), Vector3(1.2f, 0.0f, 1.0f));
    EXPECT_TRUE(b.IsPlaced());
}

TEST_F(Placement, OverlappingAnUnrelatedProductShowsRedAndSendsTheProductBack) {
    BuildRoom(Room2x3());
    Product& c = Stand(Record("C"), Vector3(1.4f, 0.0f, 1.0f));
    Product& b = Stand(Record("B"), Vector3(0.5f, 0.0f, 2.4f));
    // The handlers are added after Stand, which itself enters drag mode and places the product, so
    // the lists hold just the events of the drag under test.
    std::vector<bool> ended, validity;
    auto endConn = b.PlacementEnded.Add([&](bool placed) { ended.push_back(placed); });
    auto validConn = b.PlacementValidityChanged.Add([&](bool valid) { validity.push_back(valid); });
    PickUp(b);
    DragOverFloor(b, 1.0f, 2.0f);  // free floor first
    // Then 0.3 m behind C's centre line: the boxes overlap by 0.2 m in depth, the side rays
    // along B's centre line pass C by.
    DragOverFloor(b, 1.4f, 1.0f + 0.3f - 0.25f);
    // C covers z 0.75 to 1.25 and B now covers 1.05 to 1.55 at the same x. B stays where the
    // pointer put it while it collides; the correction comes with the drop.
    ExpectNear(b.GetTransform().Position(), Vector3(1.4f, 0.0f, 1.3f));
    EXPECT_TRUE(b.InCollision());
    EXPECT_FALSE(b.CanPlaceProduct(true));
    EXPECT_EQ(b.GetOutline()->color, Product::kHighlightColors[static_cast<int>(Product::HighlightColor::RED)]);
    // The product goes back to the pose Stand recorded, (0.5, 0, 2.4), and not to the free floor
    // it passed during the drag, which would be (1.0, 0, 2.25).
    Drop(b);
    ExpectNear(b.GetTransform().Position(), Vector3(0.5f, 0.0f, 2.4f));
    EXPECT_FALSE(b.IsBeingPlaced());
    // The lists are compared whole, so a repeated report of an unchanged state would fail here as
    // well as a missing one.
    EXPECT_EQ(validity, (std::vector<bool>{true, false}));
    EXPECT_EQ(ended, (std::vector<bool>{false})) << "sent back";
    (void)c;
}

// One free width between two neighbours. With a product 0.6 m wide the limit in the test's name
// lies at 0.59 m.
struct GapCase {
    const char* name;
    float gap;          // free width between A and C (the product is 0.6 m wide)
    bool fits;          // moves in to touch C and is placed
};

class GapRule : public PlacementFixture, public ::testing::WithParamInterface<GapCase> {};

// A ends at x = 0.7 and C begins at 0.7 + gap, so B touching C has its centre at cLeft - 0.3. For
// a gap of 0.70 that is 1.1, which leaves 0.1 m free beside A: in a wide gap the right-hand
// neighbour wins and B is not centred.
TEST_P(GapRule, AProductDroppedInAGapAtLeastItsWidthLessOneCentimetreTouchesTheRightHandProduct) {
    const GapCase g = GetParam();
    BuildRoom(Room2x3());
    Product& a = Stand(Record("A"), Vector3(0.4f, 0.0f, 1.0f));  // x 0.1 .. 0.7
    const float cLeft = 0.7f + g.gap;
    Product& c = Stand(Record("C"), Vector3(cLeft + 0.3f, 0.0f, 1.0f));
    Product& b = Stand(Record("B"), Vector3(1.0f, 0.0f, 2.4f));
    PickUp(b);
    // In the narrow case the centre is dropped at 0.975, so B would reach 0.025 m into both
    // neighbours.
    DragOverFloor(b, 0.7f + g.gap * 0.5f, 1.0f - 0.25f);  // the middle of the gap
    if (g.fits) {
        EXPECT_NEAR(b.GetTransform().Position().x, cLeft - 0.3f, 1e-3f) << "its right side touches C";
        EXPECT_TRUE(b.CanPlaceProduct(true)) << "touching (or just overlapping) the snap partners is allowed";
        Drop(b);
        EXPECT_NEAR(b.LastPlacedPosition().x, cLeft - 0.3f, 1e-3f);
    } else {
        // DoubleSnap is also asked directly, from the middle of the gap and 0.1 m above the floor,
        // so a refusal is pinned to the gap rule itself and not just to the collision found by
        // CanPlaceProduct.
        float range = 0.0f;
        EXPECT_FALSE(b.DoubleSnap(Vector3(0.7f + g.gap * 0.5f, 0.1f, 1.0f), range));
        EXPECT_FALSE(b.CanPlaceProduct(true));
        Drop(b);
        ExpectNear(b.GetTransform().Position(), Vector3(1.0f, 0.0f, 2.4f));
    }
    (void)a;
}

// At 0.595 B's centre is at 0.995 and its left side at 0.695, 5 mm inside A, which is within the
// centimetre allowed. At 0.55 it would be 5 cm too wide and returns to its start.
INSTANTIATE_TEST_SUITE_P(Gaps, GapRule,
                         ::testing::Values(GapCase{"wider", 0.70f, true}, GapCase{"exact", 0.60f, true},
                                           GapCase{"lessHalfACentimetre", 0.595f, true},
                                           GapCase{"tooNarrow", 0.55f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Walls -------------------------------------------------------------------------------------

struct WallCase {
    // The pointer's x, the centre expected after the limit, and whether the wall moved the
    // product.
    const char* name;
    float pointerX;
    float expectedX;
    bool wallSnapping;
};

class WallLimits : public PlacementFixture, public ::testing::WithParamInterface<WallCase> {};

// Half the width is 0.3, so a centre at x = 1.9 would put the right side at 2.2, beyond the wall
// at 2; the centre comes back to 1.7. On the left, 0.1 becomes 0.3 in the same way. In the middle
// of the room the x is untouched and IsWallSnapping must stay false.
TEST_P(WallLimits, ASideThroughAWallIsPushedBackUntilItTouchesTheWall) {
    const WallCase c = GetParam();
    BuildRoom(Room2x3());  // walls at x = 0 and x = 2
    Product& p = Stand(Record("P"), Vector3(1.0f, 0.0f, 2.0f));
    PickUp(p);
    DragOverFloor(p, c.pointerX, 1.0f);
    EXPECT_NEAR(p.GetTransform().Position().x, c.expectedX, 1e-3f);
    EXPECT_EQ(p.IsWallSnapping(), c.wallSnapping);
}

INSTANTIATE_TEST_SUITE_P(Sides, WallLimits,
                         ::testing::Values(WallCase{"rightThroughWall", 1.9f, 1.7f, true},
                                           WallCase{"leftThroughWall", 0.1f, 0.3f, true},
                                           WallCase{"inside", 1.0f, 1.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The room is built 2.0 m high instead of the default 2.6. The base, which would follow the
// pointer to 1.6, has to end at 1.2 so that the 0.8 m high box just meets the ceiling.
TEST_F(Placement, ATopAboveTheCeilingIsPushedDownUnderIt) {
    BuildRoom(Room2x3(), 2000.0f);
    Product& p = Stand(Boxed("tall", Vector3(0.6f, 0.8f, 0.3f), "hanging"), Vector3(1.0f, 1.0f, 1.0f));
    PickUp(p);
    DragOver(p, Vector3(1.0f, 1.6f, 1.5f), Vector3(2.0f, 1.6f, 1.5f));  // top would be at 2.4
    EXPECT_NEAR(p.GetTransform().Position().y + 0.8f, 2.0f, 1e-3f);
}

// --- Mechanical support ------------------------------------------------------------------------

struct SupportCase {
    const char* name;
    float thirdPointDepth;  // how far the third point stands in front of the back (metres)
    bool placeable;
};

class Support : public PlacementFixture, public ::testing::WithParamInterface<SupportCase> {};

// With the turn described below, the third point lies 0.2 below the mount and thirdPointDepth in
// front of the back, while the other two lie in the plane of the back. Just the third point's
// distance to the wall changes between the cases.
TEST_P(Support, AWallProductNeedsAllItsMechanicalPointsOnTheWall) {
    const SupportCase c = GetParam();
    BuildRoom(Room2x3());
    VD::ProductData record = Boxed("wallcab", Vector3(0.6f, 0.7f, 0.35f), "hanging");
    // A mount on the back, turned so that its points' up faces into the wall: a point (x, y, z)
    // of the connector lies at (-x, z, -y) from it in the product.
    record.Connectors = {Mechanical(Vector3(0.0f, 0.35f, -0.175f), Vector3(-90.0f, 0.0f, 0.0f),
                                    {{-0.2f, 0.0f, 0.2f}, {0.2f, 0.0f, 0.2f}, {0.0f, -c.thirdPointDepth, -0.2f}})};
    Product& p = Stand(record, Vector3(1.0f, 1.0f, 1.5f));
    ASSERT_EQ(p.MechanicalSubConnectors().size(), 3u);
    PickUp(p);
    DragOver(p, Vector3(1.0f, 1.5f, 1.5f), Vector3(2.0f, 1.5f, 1.5f));
    EXPECT_EQ(p.CanPlaceProduct(true), c.placeable);
    // This looser check passes even where CanPlaceProduct refuses, so the two are not
    // interchangeable: placement on a wall takes every point.
    EXPECT_EQ(p.AreMechanicalConnectionsValid(66.0f, false), true) << "two of three rest in every case";
    Drop(p);
    // An accepted product ends at x = 1.825, at the wall, and a refused one keeps its start at x =
    // 1.0; 1.5 merely separates the two.
    EXPECT_EQ(p.LastPlacedPosition().x > 1.5f, c.placeable);
}

// The middle case shows that a point need not touch: 0.15 m in front of the wall still counts as
// supported, 0.3 m does not.
INSTANTIATE_TEST_SUITE_P(Points, Support,
                         ::testing::Values(SupportCase{"allThreeOnTheWall", 0.0f, true},
                                           SupportCase{"thirdWithinReach", 0.15f, true},
                                           SupportCase{"twoOfThree", 0.3f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Placement, AFloorProductWithFeetIsNotPlaceableWhereTheFloorEnds) {
    BuildRoom(Room2x3());
    VD::ProductData record = Record("feet");
    // Feet facing down (turned half round x) at the four corners.
    record.Connectors = {Mechanical(Vector3(0.0f), Vector3(180.0f, 0.0f, 0.0f),
                                    {{-0.25f, 0.0f, -0.2f}, {0.25f, 0.0f, -0.2f}, {-0.25f, 0.0f, 0.2f}, {0.25f, 0.0f, 0.2f}})};
    Product& p = Stand(record, Vector3(1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(p.HasOnlyFloorConnectors());
    EXPECT_TRUE(p.CanPlaceProduct(true));
    // The product is moved through its transform without a drag, so CanPlaceProduct has to judge
    // the current position and not a result kept from the last drag. The floor ends at x = 2,
    // which leaves none of the four feet anything to stand on.
    p.GetTransform().SetPosition(Vector3(5.0f, 0.0f, 1.0f));  // outside the plan
    EXPECT_FALSE(p.CanPlaceProduct(true));
}

// --- Resizing ----------------------------------------------------------------------------------

TEST_F(Placement, ScaleTowardsX800OnACountertopKeepsItsHeightAndDepth) {
    // The box is 1 m wide, so 800 mm gives an x scale of 0.8. LocalScale and SavedScale are both
    // checked because the new size must reach the scene and the stored value alike.
    BuildRoom(Room2x3());
    Product& top = Stand(Boxed("top", Vector3(1.0f, 0.04f, 0.6f), "scalableX", "Countertop"), Vector3(1.0f, 0.85f, 1.5f));
    ASSERT_TRUE(top.IsScalableX());
    EXPECT_TRUE(top.ScaleTowardsX(800.0f));
    ExpectNear(top.GetTransform().LocalScale(), Vector3(0.8f, 1.0f, 0.5922f), 1e-5f);
    ExpectNear(top.SavedScale(), Vector3(0.8f, 1.0f, 0.5922f), 1e-5f);
    // GetScaleInMM is the scale factor times 1000, not the measured size: y reads 1000 although
    // the box is 0.04 m high.
    ExpectNear(top.GetScaleInMM(), Vector3(800.0f, 1000.0f, 592.2f), 1e-2f);
}

// The panel is 1 m wide at scale 1, so expectedWidth is both its x scale and its width in metres.
struct FitCase {
    const char* name;
    Vector3 position;
    float yaw;
    float askedMm;
    float expectedWidth;  // local x scale afterwards
};

class FitRoom : public PlacementFixture, public ::testing::WithParamInterface<FitCase> {};

// ScaleTowardsX returns true even when the result is narrower than asked, so a caller that needs
// the real width has to read the scale afterwards.
TEST_P(FitRoom, AScaledProductIsShrunkToTheFreeWidthAroundIt) {
    const FitCase c = GetParam();
    BuildRoom(RoomWithNiche());
    Product& panel = Stand(Boxed("panel", Vector3(1.0f, 1.0f, 0.2f), "scalable"), c.position, c.yaw);
    ASSERT_TRUE(panel.IsScalable());
    EXPECT_TRUE(panel.ScaleTowardsX(c.askedMm));
    EXPECT_NEAR(panel.GetTransform().LocalScale().x, c.expectedWidth, 1e-3f);
    EXPECT_NEAR(panel.SavedScale().x, c.expectedWidth, 1e-3f);
}

// The niche runs from x = 1.0 to 1.7 and the panel stands on its centre line, so 900 mm is cut to
// 0.7 while 650 mm is kept. At z = 1.0 the room is 3 m wide and 900 mm fits. The 1 m panel starts
// 0.15 m inside each side wall of the niche, so the fit must cope with a box that overlaps at
// first.
INSTANTIATE_TEST_SUITE_P(
    Niche, FitRoom,
    ::testing::Values(FitCase{"inTheNiche", {1.35f, 0.0f, 2.4f}, 180.0f, 900.0f, 0.7f},
                      FitCase{"inTheNicheAlreadyFits", {1.35f, 0.0f, 2.4f}, 180.0f, 650.0f, 0.65f},
                      FitCase{"inTheRoom", {1.5f, 0.0f, 1.0f}, 0.0f, 900.0f, 0.9f}),
    [](const auto& info) { return std::string(info.param.name); });

// The height is cut from 3.0 to the room's 2.4 while the width stays at the 0.8 asked for: each
// axis is fitted by itself and the proportions are not kept.
TEST_F(Placement, AScaleTooTallForTheRoomIsShrunkToTheHeightBetweenFloorAndCeiling) {
    BuildRoom(Room2x3(), 2400.0f);
    Product& panel = Stand(Boxed("panel", Vector3(1.0f, 1.0f, 0.2f), "scalable"), Vector3(1.0f, 0.0f, 1.5f));
    EXPECT_TRUE(panel.ScaleTowardsXY(800.0f, 3000.0f));
    EXPECT_NEAR(panel.SavedScale().y, 2.4f, 1e-3f);
    EXPECT_NEAR(panel.SavedScale().x, 0.8f, 1e-3f);
}

// No room is built, so there are no walls, floor or ceiling to measure against. Finding no limit
// has to mean "unlimited"; taken as zero free width it would collapse the product.
TEST_F(Placement, OutsideAnyRoomTheFitLeavesTheSizeAsAskedInsteadOfZero) {
    Product& panel = Stand(Boxed("panel", Vector3(1.0f, 1.0f, 0.2f), "scalable"), Vector3(50.0f, 0.0f, 50.0f));
    EXPECT_TRUE(panel.ScaleTowardsX(900.0f));
    EXPECT_NEAR(panel.GetTransform().LocalScale().x, 0.9f, 1e-4f);
}

// applied is the return value of ApplyTypedWidth. It is also true when unreadable text was
// replaced by the default width.
struct TypedCase {
    const char* name;
    const char* text;
    bool applied;
    float widthMm;  // the countertop's width afterwards (it starts at 1000)
};

class TypedWidth : public PlacementFixture, public ::testing::WithParamInterface<TypedCase> {};

// A refusal leaves the width at 1000 and gives one message, while an accepted text gives none. The
// rfind call with position 0 tests that the message starts with the given prefix.
TEST_P(TypedWidth, TypedSizesAreReadOrRefusedWithTheSizeUnchanged) {
    const TypedCase c = GetParam();
    BuildRoom(Room2x3());
    Product& top = Stand(Boxed("top", Vector3(1.0f, 0.04f, 0.6f), "scalableX", "Countertop"), Vector3(1.0f, 0.85f, 1.5f));
    EXPECT_EQ(Velto::PlacementSizes::ApplyTypedWidth(top, c.text), c.applied);
    EXPECT_NEAR(top.GetTransform().LocalScale().x * 1000.0f, c.widthMm, 1e-2f);
    EXPECT_GT(top.GetTransform().LocalScale().z, 0.0f);
    EXPECT_EQ(messages.size(), c.applied ? 0u : 1u);
    if (!c.applied) EXPECT_EQ(messages[0].rfind("Foutmelding|", 0), 0u) << messages[0];
}

// Two kinds of bad input part here. Text that is no number, including "inf", "nan" and "1,2,3", is
// applied as 600. A number that cannot be a size is refused, and "1e60" belongs to this group
// although it is too large for a float. A single comma is read as the decimal sign.
INSTANTIATE_TEST_SUITE_P(Texts, TypedWidth,
                         ::testing::Values(TypedCase{"number", "800", true, 800.0f},
                                           TypedCase{"spaces", " 750 ", true, 750.0f},
                                           TypedCase{"notANumberGivesTheDefault", "abc", true, 600.0f},
                                           TypedCase{"emptyGivesTheDefault", "", true, 600.0f},
                                           TypedCase{"decimalComma", "812,5", true, 812.5f},
                                           TypedCase{"negative", "-5", false, 1000.0f},
                                           TypedCase{"zero", "0", false, 1000.0f},
                                           TypedCase{"huge", "1e9", false, 1000.0f},
                                           TypedCase{"beyondFloat", "1e60", false, 1000.0f},
                                           TypedCase{"infinityIsNoNumber", "inf", true, 600.0f},
                                           TypedCase{"nanIsNoNumber", "nan", true, 600.0f},
                                           TypedCase{"twoCommas", "1,2,3", true, 600.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the width dialog, this one takes whole numbers, so "12,5" falls back to 600 just as "abc"
// does. The depth scale stays at 1.0 throughout.
TEST_F(Placement, TheTwoSizeDialogsReadWholeNumbersAndRefuseWhatCannotBeASize) {
    BuildRoom(Room2x3());
    Product& panel = Stand(Boxed("panel", Vector3(1.0f, 1.0f, 0.2f), "scalable"), Vector3(1.0f, 0.0f, 1.5f));
    EXPECT_TRUE(Velto::PlacementSizes::ApplyTypedSize(panel, "12,5", "abc"));
    ExpectNear(panel.SavedScale(), Vector3(0.6f, 0.6f, 1.0f), 1e-4f);  // both not whole: 600
    EXPECT_TRUE(Velto::PlacementSizes::ApplyTypedSize(panel, "900", "1200"));
    ExpectNear(panel.SavedScale(), Vector3(0.9f, 1.2f, 1.0f), 1e-4f);
    // One bad value refuses the pair. The last of the three calls would reveal a half-applied
    // pair, since its valid height of 900 would change the y scale from 1.2 to 0.9.
    EXPECT_FALSE(Velto::PlacementSizes::ApplyTypedSize(panel, "0", "1200"));
    EXPECT_FALSE(Velto::PlacementSizes::ApplyTypedSize(panel, "900", "-1"));
    EXPECT_FALSE(Velto::PlacementSizes::ApplyTypedSize(panel, "1000000000", "900"));
    ExpectNear(panel.SavedScale(), Vector3(0.9f, 1.2f, 1.0f), 1e-4f);
    EXPECT_EQ(messages.size(), 3u);
}

// No room is built, so a refusal can't come from the fit into a room. The list also holds 1e9,
// which is finite but too large.
TEST_F(Placement, NoScaleThatIsZeroNegativeOrNotFiniteReachesTheProduct) {
    Product& panel = Stand(Boxed("panel", Vector3(1.0f, 1.0f, 0.2f), "scalable"), Vector3(1.0f, 0.0f, 1.5f));
    const Vector3 before = panel.GetTransform().LocalScale();
    for (float mm : {0.0f, -100.0f, std::nanf(""), INFINITY, 1e9f}) {
        EXPECT_FALSE(panel.ScaleTowardsX(mm)) << mm;
        EXPECT_FALSE(panel.ScaleTowardsY(mm)) << mm;
        // The second size is valid here, so the refusal has to come from the first one. Scale
        // takes factors instead of millimetres, hence the division by 1000 in the next call.
        EXPECT_FALSE(panel.ScaleTowardsXY(mm, 500.0f)) << mm;
        EXPECT_FALSE(panel.Scale(Vector3(mm / 1000.0f, 1.0f, 1.0f))) << mm;
    }
    EXPECT_EQ(panel.GetTransform().LocalScale(), before);
}

// --- Against a wall and facing the camera ------------------------------------------------------

TEST_F(Placement, AProductWhoseBackFacesTheCameraIsHiddenAndShownAgainWhenItFacesIt) {
    // The back of the product touches the wall at z = 3, which is what makes hiding apply; a
    // product away from the walls stays visible, as the next test shows. Visibility is settled
    // during a frame, so each change of camera or event is followed by Frame() before it is
    // checked.
    BuildRoom(Room2x3());
    VD::ProductData record = Boxed("wallcab", Vector3(0.6f, 0.7f, 0.35f), "hanging");
    record.Connectors = {Mechanical(Vector3(0.0f, 0.35f, -0.175f), Vector3(-90.0f, 0.0f, 0.0f), {{0.0f, 0.0f, 0.0f}})};
    // On the wall at z = 3, facing into the room (-z).
    Product& p = Stand(record, Vector3(1.0f, 1.2f, 3.0f - 0.175f), 180.0f);
    p.SetCheckIsFacingCamera(true);
    Platform::Camera& cam = Camera(Vector3(1.0f, 1.5f, 0.5f), Vector3(1.0f, 1.2f, 3.0f));
    Frame();
    EXPECT_TRUE(p.IsFacingCamera());
    EXPECT_TRUE(p.Renderer()->Enabled());
    // Just the position changes and the camera keeps its orientation, so the answer depends on
    // where the camera stands, not on where it looks.
    cam.Object().GetTransform().SetPosition(Vector3(1.0f, 1.5f, 4.5f));  // behind the wall
    Frame();
    EXPECT_FALSE(p.IsFacingCamera());
    EXPECT_FALSE(p.Renderer()->Enabled());
    EXPECT_FALSE(p.BoxColliderOf()->Enabled());
    // This direct call with another threshold says true from the very place where the product was
    // just found to face away. Its result must not last beyond the next frame.
    EXPECT_TRUE(p.IsProductFacingCamera(&cam, -1.1f, true)) << "the screenshot threshold sees it";
    Frame();
    EXPECT_FALSE(p.Renderer()->Enabled()) << "the main camera's test hides it again";
    // The camera is still behind the wall, so the product can be visible here just because of the
    // event. The state holds until the second event with takingScreenshots false, which a sender
    // therefore has to raise as well.
    Velto::ScreenshotEvent started;
    started.takingScreenshots = true;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(started);
    Frame();
    EXPECT_TRUE(p.Renderer()->Enabled()) << "the room's pictures are taken from all sides";
    Velto::ScreenshotEvent ended;
    ended.takingScreenshots = false;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(ended);
    Frame();
    EXPECT_FALSE(p.Renderer()->Enabled());
    cam.Object().GetTransform().SetPosition(Vector3(1.0f, 1.5f, 0.5f));
    Frame();
    EXPECT_TRUE(p.IsFacingCamera());
    EXPECT_TRUE(p.Renderer()->Enabled());
    EXPECT_TRUE(p.BoxColliderOf()->Enabled());
}

// Both products have their backs towards z = 3, but the first stands in the middle of the room and
// is shown although the camera is behind it. The second has its centre 0.25 from the wall, half
// its depth, so its back touches it.
TEST_F(Placement, AFloorProductAwayFromTheWallsIsAlwaysShown) {
    BuildRoom(Room2x3());
    Product& p = Stand(Record("island"), Vector3(1.0f, 0.0f, 1.5f), 180.0f);
    p.SetCheckIsFacingCamera(true);
    EXPECT_FALSE(p.IsAgainstWall());
    Camera(Vector3(1.0f, 1.5f, 4.5f), Vector3(1.0f, 0.5f, 1.5f));  // behind its back
    Frame();
    EXPECT_TRUE(p.IsFacingCamera());
    Product& q = Stand(Record("againstWall"), Vector3(1.0f, 0.0f, 3.0f - 0.25f), 180.0f);
    EXPECT_TRUE(q.IsAgainstWall());
}

}  // namespace

namespace {

// --- Taps and long presses ---------------------------------------------------------------------

struct PressCase {
    // The user and the room's editable flag are the two conditions; entersDragMode is the expected
    // outcome.
    const char* name;
    VD::AccountType user;
    bool editable;
    bool entersDragMode;
};

class LongPress : public PlacementFixture, public ::testing::WithParamInterface<PressCase> {};

// The fixture signs in a planner by default, so the user is set again for each case. Being placed,
// draggable and selected are checked together because a refused press must change none of them.
TEST_P(LongPress, APlannersLongPressInAnEditableRoomPicksTheProductUp) {
    const PressCase c = GetParam();
    userType = c.user;
    subArea = std::make_shared<VD::SubAreaData>();
    subArea->IsEditable = c.editable;
    Product& p = Stand(Record("P"), Vector3(1.0f, 0.0f, 1.0f));
    ArvoTools::Input::LongPressEventArgs args(InputButton::PRIMARY, {});
    p.LongPressed(args);
    EXPECT_EQ(p.IsBeingPlaced(), c.entersDragMode);
    EXPECT_EQ(p.IsDraggable(), c.entersDragMode);
    EXPECT_EQ(controller->SelectedProduct() == &p, c.entersDragMode);
}

// Each refused row differs from the first in one condition, so each condition is shown to be
// enough to block the press.
INSTANTIATE_TEST_SUITE_P(Users, LongPress,
                         ::testing::Values(PressCase{"planner", VD::AccountType::PLANNER, true, true},
                                           PressCase{"resident", VD::AccountType::TENANT, true, false},
                                           PressCase{"plannerInAViewOnlyRoom", VD::AccountType::PLANNER, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Placement, APlannersTapOnAnotherProductOpensItsMenuOnceAndSelectsIt) {
    Product& a = Stand(Record("A"), Vector3(0.5f, 0.0f, 1.0f));
    Product& b = Stand(Record("B"), Vector3(1.5f, 0.0f, 1.0f));
    std::vector<std::string> menus;
    // The hook is static and outlives the test, and the lambda refers to the local list. It is
    // cleared below before the list goes out of scope; otherwise a later tap would write through a
    // dangling reference.
    Product::PlacementHooks::showProductMenu = [&](Product& p) { menus.push_back(p.Data()->ID); };
    ArvoTools::Input::TappedEventArgs tap(InputButton::PRIMARY, {});
    a.Tapped(tap);
    b.Tapped(tap);
    EXPECT_EQ(controller->SelectedProduct(), &b);
    b.Tapped(tap);  // the selected one again: no second menu
    // By now B is selected, so a tap on A would open its menu again. That makes the missing third
    // entry proof that the tappable flag was respected.
    a.SetIsTappable(false);
    a.Tapped(tap);  // not tappable: nothing
    Product::PlacementHooks::showProductMenu = {};
    EXPECT_EQ(menus, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
