/*
 * Drives product and surface connectors through a real engine and checks when they match, link up,
 * let go and report usage. Matching is tested on bare connectors, while linking mostly goes
 * through a product built from a record: OccupyConnectors searches around it and ReleaseConnectors
 * undoes the result. A link is one Connection shared by both ends, so the tests look at the
 * product side and the surface side. Surfaces have to exist before OccupyConnectors runs, since
 * that call does the linking.
 */
#include "products/Connector.h"

#include <gtest/gtest.h>

#include "ProductsFixture.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

using namespace ProductsTest;
using Velto::Product;
using Velto::ProductConnector;
using Velto::SurfaceConnector;

namespace {

// ConnectionType and the property block keep their defaults; tests that depend on them fill them
// in on the returned copy before Initialise.
VD::ConnectorData Connector(VD::Function function, VD::GivesOrTakes direction, float range = 0.3f,
                            Vector3 position = Vector3(0.0f)) {
    VD::ConnectorData d;
    d.Function = function;
    d.GivesOrTakes = direction;
    d.ConnectionRange = range;
    d.ConnectionPoint.Position = position;
    return d;
}

}  // namespace

class Connectors : public ProductsFixture {
protected:
    // A surface connector with a small box at the position.
    SurfaceConnector& Surface(VD::Function function, VD::GivesOrTakes direction, Vector3 position) {
        auto& object = engine->CreateObject("surface");
        object.SetLayer(Platform::Layers::IgnoreRaycast);
        auto& s = object.AddComponent<SurfaceConnector>();
        s.Initialise(Connector(function, direction));
        // The data's own point is the origin, so the position is set after Initialise; in the
        // other order, an Initialise that places the object could overwrite it.
        object.GetTransform().SetPosition(position);
        object.AddComponent<Platform::BoxCollider>().SetSize(Vector3(0.1f));
        return s;
    }
};

// Side a becomes the product connector and side b the surface connector; da and db are their
// directions, and can is the answer expected from both.
struct MatchCase {
    VD::Function a, b;
    VD::GivesOrTakes da, db;
    std::string typeA, typeB;
    bool can;
};

// WithParamInterface adds GetParam without bringing in a second testing::Test base, which
// TestWithParam would do next to the fixture.
class ConnectorMatching : public Connectors, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(ConnectorMatching, NeedsTheSameFunctionAndOppositeDirections) {
    const MatchCase& c = GetParam();
    auto& a = engine->CreateObject("a").AddComponent<ProductConnector>();
    auto& b = engine->CreateObject("b").AddComponent<SurfaceConnector>();
    auto da = Connector(c.a, c.da);
    da.ConnectionType = c.typeA;
    auto db = Connector(c.b, c.db);
    db.ConnectionType = c.typeB;
    a.Initialise(da);
    b.Initialise(db);
    // The question is put from both ends, because the answer must not depend on which connector
    // asks.
    EXPECT_EQ(a.CanConnectWith(b), c.can);
    EXPECT_EQ(b.CanConnectWith(a), c.can);
}

using F = VD::Function;
using G = VD::GivesOrTakes;
// In order: equal directions fail; different type texts still match, so the type does not decide;
// different functions fail despite opposite directions; and the product may be the taking side as
// well as the giving one.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectorMatching,
                         ::testing::Values(MatchCase{F::water, F::water, G::gives, G::gives, "", "", false},
                                           MatchCase{F::water, F::water, G::gives, G::takes, "koud", "warm", true},
                                           MatchCase{F::water, F::waste, G::gives, G::takes, "", "", false},
                                           MatchCase{F::electrical, F::electrical, G::takes, G::gives, "", "", true}));

TEST_F(Connectors, InitialisePlacesTheConnectorAtItsPoint) {
    auto& object = engine->CreateObject("c");
    auto& c = object.AddComponent<ProductConnector>();
    auto data = Connector(F::gas, G::takes, 0.2f, Vector3(0.1f, 0.2f, 0.3f));
    data.ConnectionPoint.Rotation = Vector3(0.0f, 90.0f, 0.0f);
    c.Initialise(data);
    EXPECT_EQ(c.LocalPosition(), Vector3(0.1f, 0.2f, 0.3f));
    // A turn of 90 degrees about y brings forward onto the x axis; the tolerance absorbs float
    // rounding in the rotation.
    EXPECT_NEAR(object.GetTransform().Forward().x, 1.0f, 1e-5f);
}

TEST_F(Connectors, AWaterConnectorWithNothingInRangeMakesNoConnection) {
    auto record = Record("tap");
    record.Connectors.push_back(Connector(F::water, G::takes));
    Product& p = MakeProduct(record);
    ASSERT_EQ(p.Connectors().size(), 1u);
    EXPECT_FALSE(p.CheckConnections());
    // Occupying without a match must be harmless and leave the list empty.
    p.OccupyConnectors();
    EXPECT_TRUE(p.Connectors()[0]->CurrentConnections().empty());
}

TEST_F(Connectors, PutDownLinksToTheFirstMatchingSurfaceInRange) {
    auto record = Record("tap");
    // With the product at the origin, the wrong surface is 0.05 from this point, the right one 0.1
    // and the far one about 3, against a range of 0.3. The wrong one is both nearer and created
    // earlier, so a search that ignored direction would pick it.
    record.Connectors.push_back(Connector(F::water, G::takes, 0.3f, Vector3(0.0f, 0.5f, -0.25f)));
    SurfaceConnector& wrong = Surface(F::water, G::takes, Vector3(0.0f, 0.5f, -0.3f));
    SurfaceConnector& right = Surface(F::water, G::gives, Vector3(0.0f, 0.5f, -0.35f));
    SurfaceConnector& far = Surface(F::water, G::gives, Vector3(3.0f, 0.5f, -0.3f));
    Product& p = MakeProduct(record);
    EXPECT_TRUE(p.CheckConnections());
    p.OccupyConnectors();
    ProductConnector* pc = p.Connectors()[0];
    ASSERT_EQ(pc->CurrentConnections().size(), 1u);
    EXPECT_EQ(pc->CurrentConnections()[0]->GetSurfaceConnector(), &right);
    // GetOtherConnector returns the end opposite to the one passed in, so each end leads to its
    // partner.
    EXPECT_EQ(pc->CurrentConnections()[0]->GetOtherConnector(*pc), &right);
    EXPECT_EQ(pc->CurrentConnections()[0]->GetOtherConnector(right), pc);
    EXPECT_TRUE(right.IsConneced());
    EXPECT_FALSE(wrong.IsConneced());
    EXPECT_FALSE(far.IsConneced());
}

TEST_F(Connectors, PickingUpAfterTwoPutDownsRemovesEveryConnection) {
    auto record = Record("tap");
    record.Connectors.push_back(Connector(F::water, G::takes, 0.3f));
    SurfaceConnector& s = Surface(F::water, G::gives, Vector3(0.0f, 0.0f, -0.1f));
    Product& p = MakeProduct(record);
    p.OccupyConnectors();
    // Occupying again without a release adds a second link to the same surface instead of reusing
    // the first, hence the counts of 2 on both sides. The release must therefore clear the whole
    // list, not one entry.
    p.OccupyConnectors();
    EXPECT_EQ(p.Connectors()[0]->CurrentConnections().size(), 2u);
    EXPECT_EQ(s.CurrentConnections().size(), 2u);
    p.ReleaseConnectors();
    EXPECT_TRUE(p.Connectors()[0]->CurrentConnections().empty());
    EXPECT_FALSE(s.IsConneced());
}

TEST_F(Connectors, ADestroyedProductTakesItsLinksWithIt) {
    auto record = Record("tap");
    record.Connectors.push_back(Connector(F::water, G::takes, 0.3f));
    SurfaceConnector& s = Surface(F::water, G::gives, Vector3(0.0f, 0.0f, -0.1f));
    Product& p = MakeProduct(record);
    p.OccupyConnectors();
    // Without this check the final expectation would also pass if no link had ever been made.
    ASSERT_TRUE(s.IsConneced());
    engine->Destroy(p.Object());
    // The link is checked a frame after Destroy, so it need not vanish within the call itself; p
    // must not be used from here on.
    Frame();
    EXPECT_FALSE(s.IsConneced());
}

TEST_F(Connectors, MechanicalPointsAreMirroredAndAnUpsideDownConnectorStandsOnTheFloor) {
    auto record = Record("cab");
    auto mech = Connector(F::mechanical, G::takes);
    // Half a turn about x puts the connector upside down, which is what makes it count as standing
    // on the floor.
    mech.ConnectionPoint.Rotation = Vector3(180.0f, 0.0f, 0.0f);
    mech.ConnectionPoint.SubConnectors = {Vector3(0.2f, 0.0f, 0.1f), Vector3(-0.2f, 0.0f, 0.1f), Vector3(0.0f, 0.0f, -0.2f)};
    record.Connectors.push_back(mech);
    record.Connectors.push_back(Connector(F::mechanical, G::takes));  // no points: neither list
    record.Connectors.push_back(Connector(F::electrical, G::takes));
    Product& p = MakeProduct(record);
    EXPECT_EQ(p.MechanicalSubConnectors().size(), 3u);
    ASSERT_EQ(p.Connectors().size(), 1u);
    // The mechanical connector with points is kept out of Connectors() and appears as its
    // sub-points, so the electrical one is at index 0. It does not spoil the floor answer below.
    EXPECT_EQ(p.Connectors()[0]->Data().Function, F::electrical);
    EXPECT_TRUE(p.HasOnlyFloorConnectors());
    Platform::Transform* first = p.MechanicalSubConnectors()[0].Get();
    EXPECT_EQ(first->Object().Name(), "mech point 0");
    // Mirroring flips x alone: 0.2 becomes -0.2 while y and z stay. The position is relative to
    // the "mechanical" parent, so the half turn does not show in it.
    EXPECT_EQ(first->LocalPosition(), Vector3(-0.2f, 0.0f, 0.1f));
    EXPECT_EQ(first->Parent()->Object().Name(), "mechanical");
}

TEST_F(Connectors, AMechanicalConnectorFacingSidewaysIsNotOnTheFloor) {
    auto record = Record("mirror");
    auto mech = Connector(F::mechanical, G::takes);
    mech.ConnectionPoint.Rotation = Vector3(90.0f, 0.0f, 0.0f);
    // One point is enough to keep this connector from being dropped as empty, so the answer rests
    // on its quarter turn.
    mech.ConnectionPoint.SubConnectors = {Vector3(0.0f, 0.5f, 0.0f)};
    record.Connectors.push_back(mech);
    EXPECT_FALSE(MakeProduct(record).HasOnlyFloorConnectors());
}

TEST_F(Connectors, ElectricalUsageAddsTheLinkedProductsValues) {
    auto& surfaceObject = engine->CreateObject("wall");
    auto& surface = surfaceObject.AddComponent<SurfaceConnector>();
    surface.Initialise(Connector(F::electrical, G::gives));
    auto& object = engine->CreateObject("oven");
    auto& oven = object.AddComponent<ProductConnector>();
    auto data = Connector(F::electrical, G::takes);
    data.PropertyBlock.Properties = {{"power", "2000"}, {"current", "8.5"}, {"earth", "true"}};  // no voltage
    oven.Initialise(data);
    auto& lampObject = engine->CreateObject("lamp");
    auto& lamp = lampObject.AddComponent<ProductConnector>();
    auto lampData = Connector(F::electrical, G::takes);
    // "veel" is not a number and must count as 0 instead of failing; current and earth are absent
    // and read as 0 and false.
    lampData.PropertyBlock.Properties = {{"power", "veel"}, {"voltage", "230"}};
    lamp.Initialise(lampData);
    for (ProductConnector* pc : {&oven, &lamp}) {
        auto c = std::make_shared<Velto::Connection>();
        // Linked by hand, without a range search: Init takes the product end first, and the same
        // shared Connection must then be added to both ends.
        c->Init(*pc, surface);
        surface.AddNewConnection(c);
        pc->AddNewConnection(c);
    }
    // The surface sums the power of its linked products, 2000 from the oven plus 0 from the lamp,
    // and returns the bare number.
    EXPECT_EQ(surface.GetUsage(), "2000");
    // The oven's own connection is to the surface, whose product side is the oven itself.
    EXPECT_EQ(oven.GetUsage(), "total watt: 2000 \n total volt: 0 \n total current: 8.5 \n needs earth cable: true amp 0");
    // The lamp shares the surface with the oven, yet none of the oven's 2000 watt shows up here.
    EXPECT_EQ(lamp.GetUsage(), "total watt: 0 \n total volt: 230 \n total current: 0 \n needs earth cable: false amp 0");

    auto& waterObject = engine->CreateObject("water");
    auto& water = waterObject.AddComponent<SurfaceConnector>();
    water.Initialise(Connector(F::water, G::gives));
    EXPECT_EQ(water.GetUsage(), "0");
}
