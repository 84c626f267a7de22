#pragma once
// The choice of a room's design (floor-plan variant) before the room opens: each design of the
// room is built in 3D as a preview when chosen, with its name and price in a row of entries;
// OK opens the room with the chosen design, cancel goes back to the dwelling overview. A room
// with one design (or whose design was chosen before) skips the choice and opens at once.
//
// Lifecycle: one object of the flow state "TenantBlueprintSelect". Start asks for the room's
// latest configuration; OK reacts only once the previewed design's products stand (the product
// controller's DesignProductsReady). The room builder and the product controller are made when
// the scene has none, and outlive the state, so the room stays built for the room's screen.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Configuration.h"
#include "data/Location.h"
#include "platform/Component.h"
#include "platform/Signal.h"

namespace Velto::UI {

class UI_TenantBlueprintSelectionItem {
public:
    std::string titleField;
    std::string priceField;
    bool selectedImg = false;
    float bgImgOpacity = 0.5f;
    std::shared_ptr<Data::DesignData> DesignData;

    Platform::Signal<UI_TenantBlueprintSelectionItem&, std::shared_ptr<Data::DesignData>> Clicked;

    void Init(std::shared_ptr<Data::DesignData> design);
    void SetSelected(bool selected);
    void Click() { Clicked.Invoke(*this, DesignData); }
};

class TenantBlueprintSelectionScreen : public Platform::Component {
public:
    // How the latest configuration is asked for; the default goes through the central manager.
    static inline std::function<void(const std::string& subAreaId,
                                     std::function<void(std::shared_ptr<Data::ConfigurationData>)>)>
        getLatestConfiguration;

    std::vector<std::unique_ptr<UI_TenantBlueprintSelectionItem>> items;
    bool okInteractable = true;
    Platform::Signal<> Changed;

    // A configuration that has not arrived by then is given up: the resident is told and goes
    // back to the overview.
    static constexpr double kTimeoutSeconds = 20.0;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void ChooseEntry(size_t index);
    void OkClicked();
    void CancelClicked();
    bool Waiting() const { return waiting_; }
    UI_TenantBlueprintSelectionItem* Chosen() const;

private:
    void OnConfiguration(std::shared_ptr<Data::ConfigurationData> config);
    void Preview(UI_TenantBlueprintSelectionItem& item);
    void EnsureRoomBuilder();

    std::shared_ptr<Data::SubAreaData> subArea_;
    std::optional<std::string> selectedIdBefore_;  // the design id the room had when it opened
    bool waiting_ = false;
    double requestedAt_ = 0;
    Platform::Connection ready_;
    std::vector<Platform::Connection> connections_;
};

}  // namespace Velto::UI
