#pragma once
// The room object of the room that is built now: loads its configuration into the room
// (structural products, then the selected design's products with their replacement options and
// the design's variation limitations) and writes the room's products back into that
// configuration before it is saved.
//
//   builder: Templates::Instantiate("SubArea") -> RoomObject::Data = sub-area -> LoadConfiguration
//   save:    auto body = subArea->GetConfiguration(false);   // the selected design rebuilt
//
// Write-back keeps what the room could not show: entries whose product the catalogue could not
// deliver stay in the design at their place in the list, and an entry keeps its IsOptional flag
// and its selected product's saved size. Everything else is rebuilt from the products.
//
// It also gives the room its surface connectors: one per service and direction on every wall,
// the floor and the ceiling, each a thin box just behind its surface (layer IgnoreRaycast, so
// rays and placement tests do not see it) that products' connectors find by overlap. They are
// children of their surface's object and go with the room's geometry.
// Main thread only.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "data/Configuration.h"
#include "products/DesignPrefetch.h"
#include "platform/Object.h"
#include "room/RoomObject.h"

namespace Velto {

class Product;
class SurfaceConnector;

class SubArea : public RoomObject {
public:
    void LoadConfiguration(std::shared_ptr<Velto::Data::ConfigurationData> p_config) override;
    bool IsConfigurationLoaded() const override { return loaded_; }

    void LoadDesign(std::shared_ptr<Velto::Data::DesignData> p_design);
    void LoadReplacementData(const std::vector<Velto::Data::ProductOptionsData>& p_list,
                             const Velto::Data::DesignData& p_design);
    void LoadLimitations(const boost::json::array& p_limitations, bool p_firstLoad);
    void UpdateCurrentConfigurationData();
    std::optional<boost::json::object> GetConfiguration(bool p_choicesSubmitted);
    boost::json::array GetLimitationJson() const;
    boost::json::array GetQuestionsJson() const;

    // The configuration this room loaded (none before LoadConfiguration).
    const std::shared_ptr<Velto::Data::ConfigurationData>& Configuration() const { return config_; }
    const std::vector<Platform::Ref<SurfaceConnector>>& SurfaceConnectors() const { return surfaceConnectors_; }
    // Makes the surface connectors of the room's current surfaces (again).
    void CreateSurfaceConnectors();

    // Links every product's connectors again (the room has come to rest after its drop, so the
    // surfaces are where they stay); Update does it once after loading.
    void LinkProducts();
    // Asks the catalogue for the design's products while the room is still being built.
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Which loaded entry each product came from, so that write-back can keep what products do
    // not carry. Entries without a product were not delivered.
    struct Loaded {
        std::vector<Velto::Data::ProductOptionsData> entries;
        std::vector<Platform::Ref<Product>> products;  // by entry
        std::vector<bool> delivered;                    // by entry: a product was made for it
        std::vector<Velto::Data::ProductSaveData> structural;
        std::vector<Platform::Ref<Product>> structuralProducts;
        std::vector<bool> structuralDelivered;
    };
    void MatchStructural();
    void MatchDesign();
    void InstallHooks();

    std::shared_ptr<Velto::Data::ConfigurationData> config_;
    std::shared_ptr<Velto::Data::DesignData> design_;
    Loaded loaded;
    std::vector<Platform::Ref<SurfaceConnector>> surfaceConnectors_;
    bool loaded_ = false;
    bool hooks_ = false;
    bool linkPending_ = false;
    double loadedAt_ = 0.0;
    static constexpr double kLinkWaitSeconds = 3.0;
    uint64_t designLoad_ = 0;  // a newer LoadDesign makes an older one's completion stale
    DesignPrefetch prefetch_;
};

}  // namespace Velto
