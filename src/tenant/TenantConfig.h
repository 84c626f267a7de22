#pragma once
// The resident's configuration screen for one room. When it starts it builds the selected
// sub-area; once the design's products stand, every product that offers a choice gets a dot
// (a round marker over the 3D view). Tapping a dot, or the product itself, opens that product's
// choice panel: one row per variation group with at least two available options, and the
// replacement options when the planner allowed any. A tile choice changes the product at once,
// is listed as an unsaved change and the running total follows.
//
// Dots remember that they were opened ("Visited") in the preferences, per design and product
// position, so the mark outlives the app. Price tags (products with an extra price) and the
// order preview replace the dots while they are shown. A room that is not editable (ordered or
// view-only) gets no dots at all.
//
// Opened before a sub-area is selected (the command line's open-room run enters this state
// before the login) it logs "No subarea selected!" and waits: the room built next is taken over
// as it stands, not built a second time. The VR switch hides the dots for the head-mounted view
// and says "VR is niet beschikbaar op dit apparaat" where the device has none.
//
// The screen's drawing is left to views that read Dots(), Rows() and PriceTags() after
// Changed (TenantDotsView, TenantChoicePanel, TenantPriceTagsView, TenantRoomButtons,
// TenantOrderPreviewView); this class holds the rules. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/SceneSingleton.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Variation.h"
#include "input/InputEvents.h"
#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/Signal.h"
#include "tenant/TenantOptions.h"
#include "tenant/TenantProductInfo.h"
#include "tenant/TenantOrder.h"

namespace Velto {
class Product;
}

namespace Velto::UI {

// One dot: the product it marks and its look.
class UI_ProductTracker {
public:
    enum class TrackerType { Unvisited = 0, Visited = 1, Viewing = 2 };

    Platform::Ref<Velto::Product> Product;
    TrackerType currentType = TrackerType::Unvisited;
    bool isSelected = false;
    // A line joins the selected dot to the panel.
    bool HasLine() const { return isSelected; }
};

// One row of tiles: a variation group of the open product.
struct UI_TenantConfigVariationGroup {
    std::shared_ptr<Data::VariationGroup> VariationGroup;
    std::vector<std::shared_ptr<Data::VariationData>> items;  // the enabled variations, in order
    int selected = -1;                                        // index in items, -1: none
};

// One price tag over a product with an extra price.
struct UI_ProductPriceTag {
    Platform::Ref<Velto::Product> Product;
    float extraPrice = 0.0f;
};

class TenantConfig : public ArvoTools::Util::SceneSingleton<TenantConfig> {
public:
    using TrackerType = UI_ProductTracker::TrackerType;

    // The title's format.
    std::string stringTitle = "CONFIGUREER: {0}";
    // Scene objects that are active only while the room is editable.
    std::vector<Platform::Ref<Platform::SceneObject>> disableOnViewOnly;
    // The information overlay (scene data); none: the info buttons show nothing.
    Platform::Ref<UI_TenantProductVariationInfo> productVariationInfo;
    // Seconds between the design's products being ready and the dots.
    double dotDelaySeconds = 1.0;

    // Raised after every change of dots, panel, tags or title.
    Platform::Signal<> Changed;

    const std::string& Title() const { return title_; }
    bool Failed() const { return failed_; }
    bool IsEditable() const;

    // --- Dots ---
    const std::vector<std::shared_ptr<UI_ProductTracker>>& Dots() const { return dots; }
    UI_ProductTracker* SelectedDot() const { return selectedDot.get(); }
    // The dot of a product, or none.
    std::shared_ptr<UI_ProductTracker> DotOf(const Velto::Product* product) const;
    // Whether a product gets a dot: an active variation group of its own among the scene's
    // groups with two available options, or at least one replacement.
    static bool OffersChoice(const Velto::Product& product);
    void SpawnDots();
    void RemoveDots();
    void OnProductDotClicked(const std::shared_ptr<UI_ProductTracker>& p_dot);

    // The preferences key of a product's visited mark in the selected design.
    static std::string VisitedKey(const std::string& designName, const Platform::Vector3& worldPosition);
    bool IsVisited(const Velto::Product& product) const;

    // --- Panel ---
    bool IsShowingTenantChoices() const { return isShowingTenantChoices; }
    Velto::Product* PanelProduct() const;
    const std::vector<UI_TenantConfigVariationGroup>& Rows() const { return items_Variations; }
    // The open product's options: itself first, then its replacements; none without any.
    const std::optional<Data::ProductOptionsData>& ProductOptions() const { return productOptions_; }
    // The replacement list of the open panel, or none.
    UI_TenantProductOptionGroup* OptionGroup() const { return currentProductOptionGroup.get(); }
    // An entry of the replacement list: swaps the product (see UI_TenantProductOptionGroup).
    void SelectOption(size_t index);
    void CreateAllVariationGroupsForProduct(Velto::Product& product);
    // A tile of the open panel: the product changes, the change is listed, the total follows.
    void SelectTile(size_t row, size_t tile);
    void HideTenantChoiceWindow();
    void ShowProcuctVariationInfo(Data::VariationData& p_data);
    void ShowProductInfo(Data::ProductData* p_data);

    // --- Undo ---
    // Takes back the resident's last choice (a tile or a replacement), says what it undid
    // ("Ongedaan gemaakt: kleur Wastafelmeubel") and takes it off the unsaved changes. False
    // when there is nothing to undo or the product it concerns is gone.
    bool Undo();
    size_t UndoCount() const { return undo_.size(); }

    // --- Price tags, preview, blocking ---
    const std::vector<UI_ProductPriceTag>& PriceTags() const { return productPrices; }
    void ShowProductPrices(bool p_show);
    bool IsShowingOrderPreview() const { return showingPreview_; }
    UI_TenantOrderPreview& OrderPreview() { return orderPreview; }
    void ShowOrderPreview();
    void HideOrderPreview();
    void BlockTenantInput();
    bool IsShowingProductPrices() const { return showingPrices_; }

    // --- VR ---
    // Switches to whichever view is not active. Where the device has no head-mounted view (a
    // desktop) the resident is told "VR is niet beschikbaar op dit apparaat" and nothing changes.
    void VRButtonClicked();
    void SwapToVR();
    void SwapToNormal();
    bool IsInVR() const;
    static constexpr double kVRSettleSeconds = 3.5;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Open(bool build);
    void ConnectController();
    void Subscribe();
    void Unsubscribe();
    void OnSubAreaBuild(SubAreaBuildEvent& e);
    void OnBlueprintSelected(Velto::BlueprintSelectedEvent& e);
    void OnProductSelected(ProductSelectedEvent& e);
    void OnGlobalTap(ArvoTools::Input::TappedEventArgs& e);
    void OnVariationChanged(VariationChangedEvent& e);
    void ShowTenantChoices(Velto::Product& product);
    void RemoveRows();
    void RemovePriceTags();
    void SetIcon(UI_ProductTracker& dot, TrackerType type);
    void Notify() { Changed.Invoke(); }

    std::shared_ptr<Data::SubAreaData> subArea_;
    std::string title_;
    bool failed_ = false;
    bool awaitingRoom_ = false;
    bool subscribed_ = false;
    bool blocked_ = false;
    bool listeningToTaps_ = false;
    bool showingPreview_ = false;
    bool showingPrices_ = false;
    bool isShowingTenantChoices = false;
    Platform::Ref<Velto::Product> panelProduct_;
    std::vector<std::shared_ptr<UI_ProductTracker>> dots;
    std::shared_ptr<UI_ProductTracker> selectedDot;
    std::vector<UI_TenantConfigVariationGroup> items_Variations;
    std::optional<Data::ProductOptionsData> productOptions_;
    std::unique_ptr<UI_TenantProductOptionGroup> currentProductOptionGroup;
    struct UndoStep {
        bool replacement = false;
        std::string text;
        Platform::Ref<Velto::Product> product;  // the product the choice changed (or made)
        std::shared_ptr<Data::VariationGroup> group;
        std::shared_ptr<Data::VariationData> previous;
        const void* addedChange = nullptr;   // the unsaved-change entry this choice added
        std::string previousId;              // replacement: the product that stood there
        const void* removedChange = nullptr; // replacement: the removed product's entry
        Platform::Vector3 at{0.0f};           // replacement: the place
        // replacement: the replaced product's choices (group, variation), given back on undo
        std::vector<std::pair<std::string, std::string>> choices;
    };
    std::vector<std::pair<std::string, std::string>> restoreChoices_;
    std::vector<UndoStep> undo_;
    bool undoing_ = false;
    void OnProductSwapped(Velto::Product& made);
    std::vector<UI_ProductPriceTag> productPrices;
    UI_TenantOrderPreview orderPreview;
    Platform::Connection previewHidden_;
    Platform::Connection readyConnection_;
    Platform::Connection escapeKey_;  // Escape closes the order preview, else the choice panel
    Platform::WaitHandle dotWait_{};
    bool vrSwitching_ = false;
};

}  // namespace Velto::UI
