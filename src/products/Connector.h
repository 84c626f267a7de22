#pragma once
// Connectors: points where a product gives or takes a service (gas, water, electricity, waste,
// ventilation) or rests mechanically, and the room's surface connectors that products link to
// when they are put down.
//
//   product connectors  - made by Product::CreateConnections from the record's ConnectorData,
//                         children of the product, named after their function
//   surface connectors  - made by the room object for each wall, floor and ceiling, each with a
//                         box collider (layer IgnoreRaycast) so that a sphere overlap finds them
//   Connection          - one product connector linked to one surface connector; both hold it
//
// A surface connector may hold any number of connections (several products can link to one).
// A product connector that is destroyed takes its links with it. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "data/Product.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace Velto {

enum class ConnectionType { WATER = 0, ELECTRICITY = 1, GAS = 2, SEWER = 3, AIR = 4 };

class Connection;
class ProductConnector;
class SurfaceConnector;

class Connector : public Platform::Component {
public:
    using ConnectionPtr = std::shared_ptr<Connection>;

    const std::vector<ConnectionPtr>& CurrentConnections() const { return m_currentConnection; }
    const Velto::Data::ConnectorData& Data() const { return data; }
    Platform::Vector3 Position() const;
    Platform::Vector3 LocalPosition() const;

    virtual void Initialise(const Velto::Data::ConnectorData& p_data);
    virtual void AddNewConnection(const ConnectionPtr& c);
    virtual void RemoveConnection(const Connection* c);
    virtual std::string GetUsage() const = 0;

    // Different GivesOrTakes and the same Function (type and range play no part).
    bool CanConnectWith(const Connector& other) const;

protected:
    std::vector<ConnectionPtr> m_currentConnection;
    Velto::Data::ConnectorData data;
};

class ProductConnector : public Connector {
public:
    void Initialise(const Velto::Data::ConnectorData& p_data) override;
    void AddNewConnection(const ConnectionPtr& c) override;
    void RemoveConnection(const Connection* c) override;
    std::string GetUsage() const override;

    // Removes its first connection from both of that connection's connectors.
    void RemoveConnectionLink();
    void RemoveAllConnections();
    std::string CalculatePowerUsage() const;
    void OnDestroy() override { RemoveAllConnections(); }
};

class SurfaceConnector : public Connector {
public:
    void Initialise(const Velto::Data::ConnectorData& p_data) override;
    void AddNewConnection(const ConnectionPtr& c) override;
    void RemoveConnection(const Connection* c) override;
    std::string GetUsage() const override;
    bool IsConneced() const { return !m_currentConnection.empty(); }
};

class Connection {
public:
    void Init(ProductConnector& productConnector, SurfaceConnector& surfaceConnector);
    ProductConnector* GetProductConnector() const { return productConnector_.Get(); }
    SurfaceConnector* GetSurfaceConnector() const { return surfaceConnector_.Get(); }
    // The surface connector when mine is the product connector, and the other way round.
    Connector* GetOtherConnector(const Connector& mine) const;

private:
    Platform::Ref<ProductConnector> productConnector_;
    Platform::Ref<SurfaceConnector> surfaceConnector_;
};

}  // namespace Velto
