/*
 * Links a product's connectors to the surface connectors around it and reports the electrical load
 * of those links. Product::CreateConnections builds the connectors from the product data and must
 * run first; OccupyConnectors then looks for surfaces in range and ties each connector to one that
 * fits, and ReleaseConnectors undoes this. A link is one Connection shared by the lists of both
 * connectors, which refers back to both sides, so removing it means taking it out of both lists.
 * The usage texts are computed from those lists on each call.
 */
#include "products/Connector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "products/Product.h"

namespace Velto {

namespace VD = Velto::Data;
using Platform::Vector3;

namespace {

// A property value read as a number; nothing when it is missing or not wholly a number.
std::optional<float> NumberProperty(const VD::ConnectorData& d, const std::string& key) {
    // Leading spaces are skipped because from_chars doesn't do so itself. The number must then run
    // to the end of the text: " 12.5" gives 12.5, while "230 V" and "12 " give nothing. from_chars
    // also accepts "inf" and "nan", hence the finite check.
    auto it = d.PropertyBlock.Properties.find(key);
    if (it == d.PropertyBlock.Properties.end()) return std::nullopt;
    const std::string& text = it->second;
    float value = 0.0f;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && *begin == ' ') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Accepts "true" and "false" in any mix of case; other values such as "1" or "yes" count as not
// given.
std::optional<bool> BoolProperty(const VD::ConnectorData& d, const std::string& key) {
    auto it = d.PropertyBlock.Properties.find(key);
    if (it == d.PropertyBlock.Properties.end()) return std::nullopt;
    std::string text = it->second;
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // outside ASCII can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// Shortest text that reads back as the same float ("2000", "0.5").
std::string PlainNumber(float value) {
    // 32 characters are enough for the shortest form of any float, so "0" is only a fallback.
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

}  // namespace

// ---- Connector ----

Vector3 Connector::Position() const { return GetTransform().Position(); }
Vector3 Connector::LocalPosition() const { return GetTransform().LocalPosition(); }

// Keeps its own copy of the data and places the object relative to its parent, so the parent
// should be set before this call.
void Connector::Initialise(const VD::ConnectorData& p_data) {
    data = p_data;
    const auto& point = data.ConnectionPoint;
    GetTransform().SetLocalPosition(point.Position);
    GetTransform().SetLocalRotation(Platform::EulerDegrees(point.Rotation.x, point.Rotation.y, point.Rotation.z));
}

// New links go at the end, so the front of the list is the oldest one. Null is ignored, which lets
// RemoveConnectionLink use the front without a check.
void Connector::AddNewConnection(const ConnectionPtr& c) {
    if (c) m_currentConnection.push_back(c);
}

// Matches by address and does nothing when the link is not in the list. Erasing may drop the last
// owner and destroy the connection, so a caller that still needs it must hold its own
// ConnectionPtr.
void Connector::RemoveConnection(const Connection* c) {
    auto it = std::find_if(m_currentConnection.begin(), m_currentConnection.end(),
                           [c](const ConnectionPtr& p) { return p.get() == c; });
    if (it != m_currentConnection.end()) m_currentConnection.erase(it);
}

// Gives the same answer from either side: the function must be equal and the give or take roles
// must differ.
bool Connector::CanConnectWith(const Connector& other) const {
    return other.data.GivesOrTakes != data.GivesOrTakes && other.data.Function == data.Function;
}

// ---- ProductConnector ----

void ProductConnector::Initialise(const VD::ConnectorData& p_data) { Connector::Initialise(p_data); }
void ProductConnector::AddNewConnection(const ConnectionPtr& c) { Connector::AddNewConnection(c); }
void ProductConnector::RemoveConnection(const Connection* c) { Connector::RemoveConnection(c); }

// Undoes the oldest link on both sides. Either side may be null, so each is checked before use.
void ProductConnector::RemoveConnectionLink() {
    if (m_currentConnection.empty()) return;
    ConnectionPtr first = m_currentConnection.front();  // kept alive while both let go
    if (SurfaceConnector* surface = first->GetSurfaceConnector()) surface->RemoveConnection(first.get());
    if (ProductConnector* product = first->GetProductConnector()) product->RemoveConnection(first.get());
    // A connection whose product side is already gone still leaves this connector.
    RemoveConnection(first.get());
}

// Ends because every round takes at least the front link out of this connector's own list.
void ProductConnector::RemoveAllConnections() {
    while (!m_currentConnection.empty()) RemoveConnectionLink();
}

// Connectors that are not electrical give an empty text here, whereas a SurfaceConnector gives
// "0".
std::string ProductConnector::GetUsage() const {
    return data.Function == VD::Function::electrical ? CalculatePowerUsage() : std::string();
}

// Adds up the properties of the product connector at the end of each link. "total current" is the
// sum of the stated values, while "amp" is worked out as power divided by voltage: one link with
// power 2300 and voltage 230 gives amp 10, whatever its "current" says.
std::string ProductConnector::CalculatePowerUsage() const {
    float power = 0.0f, voltage = 0.0f, current = 0.0f;
    bool earth = false;
    for (const auto& c : m_currentConnection) {
        const ProductConnector* pc = c ? c->GetProductConnector() : nullptr;
        if (!pc) continue;
        const auto& d = pc->Data();
        // A missing or unreadable property counts as 0 and doesn't spoil the rest of the sum.
        power += NumberProperty(d, "power").value_or(0.0f);
        voltage += NumberProperty(d, "voltage").value_or(0.0f);
        current += NumberProperty(d, "current").value_or(0.0f);
        if (auto e = BoolProperty(d, "earth")) earth = *e;
    }
    // Without any voltage there is no current to speak of (instead of a division by zero).
    const float amp = voltage != 0.0f ? power / voltage : 0.0f;
    return "total watt: " + PlainNumber(power) + " \n total volt: " + PlainNumber(voltage) +
           " \n total current: " + PlainNumber(current) + " \n needs earth cable: " + (earth ? "true" : "false") +
           " amp " + PlainNumber(amp);
}

// ---- SurfaceConnector ----

void SurfaceConnector::Initialise(const VD::ConnectorData& p_data) { Connector::Initialise(p_data); }
void SurfaceConnector::AddNewConnection(const ConnectionPtr& c) { Connector::AddNewConnection(c); }
void SurfaceConnector::RemoveConnection(const Connection* c) { Connector::RemoveConnection(c); }

// Total power of the products linked to this surface: links with 2000 and 150.5 give "2150.5". A
// link whose product is gone adds nothing.
std::string SurfaceConnector::GetUsage() const {
    if (data.Function != VD::Function::electrical) return "0";
    float power = 0.0f;
    for (const auto& c : m_currentConnection)
        if (const ProductConnector* pc = c ? c->GetProductConnector() : nullptr)
            power += NumberProperty(pc->Data(), "power").value_or(0.0f);
    return PlainNumber(power);
}

// ---- Connection ----

void Connection::Init(ProductConnector& productConnector, SurfaceConnector& surfaceConnector) {
    productConnector_ = productConnector.MakeRef<ProductConnector>();
    surfaceConnector_ = surfaceConnector.MakeRef<SurfaceConnector>();
}

// Passing the surface side returns the product side; any other connector gets the surface side.
// The result is null when that side no longer exists.
Connector* Connection::GetOtherConnector(const Connector& mine) const {
    if (surfaceConnector_.Is(&mine)) return productConnector_.Get();
    return surfaceConnector_.Get();
}

// ---- The product's side ----

void Product::CreateConnections(const ProductDataT& p_data) {
    // Sub-products get no connectors of their own.
    if (IsSubProduct()) return;
    int mechanical = 0, grounded = 0;
    Platform::Engine& engine = Object().GetEngine();
    for (const auto& connectorData : p_data.Connectors) {
        Platform::SceneObject& child =
            engine.CreateObject(std::string(VD::ToString(connectorData.Function)), &GetTransform());
        auto& connector = child.AddComponent<ProductConnector>();
        connector.Initialise(connectorData);
        const bool isMechanical = connectorData.Function == VD::Function::mechanical;
        // Only mechanical connectors with sub points are counted below. One without them still
        // gets its child object, but has no effect on the floor test.
        if (isMechanical && !connectorData.ConnectionPoint.SubConnectors.empty()) {
            bool allGrounded = false;
            CreateMechanicalPoints(connectorData, child.GetTransform(), allGrounded);
            ++mechanical;
            if (allGrounded) ++grounded;
        } else if (!isMechanical) {
            // Mechanical connectors stay out of this list, so the range search, the connection
            // check and the linking don't consider them.
            m_connectors.push_back(&connector);
        }
    }
    // True when every counted mechanical connector is grounded: two counted and one grounded gives
    // false. With none counted, 0 == 0 makes it true as well.
    hasOnlyFloorConnectors = grounded == mechanical;
}

// Starts from true and lets a single point that isn't grounded turn it false. An empty list would
// leave it true, so the caller only passes data that has points.
void Product::CreateMechanicalPoints(const VD::ConnectorData& p_data, Platform::Transform& root, bool& allGrounded) {
    allGrounded = true;
    Platform::Engine& engine = Object().GetEngine();
    const auto& points = p_data.ConnectionPoint.SubConnectors;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector3& p = points[i];
        Platform::SceneObject& point = engine.CreateObject("mech point " + std::to_string(i), &root);
        // The x axis is mirrored: a point at (0.3, 0, 0.1) is placed at (-0.3, 0, 0.1) under the
        // connector.
        point.GetTransform().SetLocalPosition(Vector3(-p.x, p.y, p.z));
        point.GetTransform().SetLocalRotation(Platform::IdentityRotation());
        mechanicalSubConnectors.emplace_back(&point.GetTransform(), point.Token());
        // The point has no rotation of its own, so its up direction comes from the connector above
        // it. It counts as grounded when that direction points down to within about 18 degrees, a
        // y of -0.95 or lower.
        if (point.GetTransform().Up().y > -0.95f) allGrounded = false;
    }
}

// Gathers the surfaces around all connectors in one list. A surface within reach of two connectors
// appears twice, so the length is not a count of distinct surfaces.
std::vector<SurfaceConnector*> Product::GetInRangeConnections() const {
    std::vector<SurfaceConnector*> found;
    for (ProductConnector* pc : m_connectors) {
        if (!pc) continue;
        const float range = pc->Data().ConnectionRange;
        // Written as a negated comparison so that NaN is rejected too; infinity fails the second
        // test.
        if (!(range > 0.0f) || !std::isfinite(range)) continue;
        for (Platform::Collider* c : Platform::Physics::OverlapSphere(pc->Position(), range))
            if (auto* surface = c->Object().GetComponent<SurfaceConnector>()) found.push_back(surface);
    }
    return found;
}

// Every connector needs a compatible surface in the combined list. A product without connectors in
// m_connectors passes.
bool Product::CheckConnections() const {
    const auto surfaces = GetInRangeConnections();
    for (ProductConnector* pc : m_connectors) {
        bool any = std::any_of(surfaces.begin(), surfaces.end(),
                               [pc](SurfaceConnector* s) { return s->CanConnectWith(*pc); });
        if (!any) return false;
    }
    return true;
}

// All or nothing: if one connector finds no match, no links are made at all. Existing links are
// not replaced, so call ReleaseConnectors before occupying again.
void Product::OccupyConnectors() {
    if (!CheckConnections()) return;
    const auto surfaces = GetInRangeConnections();
    for (ProductConnector* pc : m_connectors) {
        for (SurfaceConnector* s : surfaces) {
            if (!s->CanConnectWith(*pc)) continue;
            // Both lists share this one object, so it lives until both sides have let go.
            auto connection = std::make_shared<Connection>();
            connection->Init(*pc, *s);
            s->AddNewConnection(connection);
            pc->AddNewConnection(connection);
            // One link per connector: the first compatible surface in the list is taken, not the
            // nearest.
            break;
        }
    }
}

// Also clears the links from the surfaces' lists, since RemoveAllConnections lets go on both
// sides.
void Product::ReleaseConnectors() {
    for (ProductConnector* pc : m_connectors)
        if (pc) pc->RemoveAllConnections();
}

}  // namespace Velto
