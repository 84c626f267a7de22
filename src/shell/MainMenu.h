#pragma once
// The main menu: the row of round buttons while a user works in a dwelling — the user button
// (log out), the address button (back to the dwelling), the sub-area button, the design button
// (a new arrangement for a resident, another design for a planner), the save button (save,
// order) and the cost button with the running total. Every way out of the room first asks
// whether unsaved changes should be saved ("JA" / "NEE" / "ANNULEREN").
//
// A save that the backend did not confirm never lets the waiting action go on as if it had
// worked: the changes stay, the resident is told and chooses to try again ("JA"), to go on
// without saving ("NEE"; the choices stay kept on this device and are offered after the next
// login) or to stay ("ANNULEREN").
//
// One object of the dwelling's flow states; it hides when the flow leaves them and is
// destroyed after its hide animation. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "data/Configuration.h"
#include "platform/Signal.h"
#include "ui/UIScreen.h"

namespace ArvoTools::Flow {
class FlowStateComponent;
}
namespace Platform::UI {
class Button;
class CanvasGroup;
class Text;
}  // namespace Platform::UI

namespace Velto::UI {

class UI_MainMenuButton;
class UI_MainMenuStackButton;

class UI_MainMenu : public UIScreen {
public:
    std::string plannerDesignEditState = "PlannerDesign";
    std::string plannerVresEditState = "PlannerVresEdit";
    std::string tenantConfigState = "TenantConfig";
    std::string tenantBluePrintSelectState = "TenantBlueprintSelect";
    std::string plannerLocationSelectionState = "PlannerAreaSelection";
    std::string tenantLocationSelectionState = "TenantLocationSelection";
    std::string eventOnLogOut = "Velto.LogOutEvent";
    // Back to the dwelling: a resident's and a planner's way there.
    std::string selectLocationEvent = "Velto.TenantLoggedInEvent";
    std::string plannerSelectLocationEvent = "Velto.PlannerLoggedInEvent";

    Platform::UI::CanvasGroup* canvasGroup = nullptr;
    UI_MainMenuButton* btnUser = nullptr;
    UI_MainMenuButton* btnAddress = nullptr;
    UI_MainMenuStackButton* btnSubarea = nullptr;
    UI_MainMenuStackButton* btnDesign = nullptr;
    UI_MainMenuStackButton* btnSaveConfig = nullptr;
    Platform::UI::Button* btnCost = nullptr;
    Platform::UI::Text* txtCost = nullptr;
    ArvoTools::Flow::FlowStateComponent* fsComp = nullptr;

    void Start() override;
    void OnDestroy() override;
    void OnHideDone() override;

    void Init();
    void LogOut();
    // Calls back with true when the question was shown and answered so that the action goes
    // on, false at once when no question was needed. "ANNULEREN" calls nothing.
    void NeedsToSave(std::function<void(bool)> callback, const std::string& title, const std::string& body);
    // Saves the room (with screenshots for a resident); the callback hears true only when the
    // backend confirmed it, or when the user chose to go on without saving after a failure.
    void HandleTenantSave(int index, std::function<void(bool)> callback);
    void ChangeDesign(std::shared_ptr<Data::DesignData> design);
    void SetupTenantConfig(std::shared_ptr<Data::DesignData> design);
    void SetupDesign(std::shared_ptr<Data::DesignData> design);
    void SetupSaveButton();
    void SetupDesignButton();

    // The button handlers.
    void OnUserExpanded();
    void OnUserOption();
    void OnAddressExpanded();
    void OnAddressOption();
    void OnSubareaExpanded();
    void OnSubareaOption(const std::any& data);
    void OnDesignExpanded();
    void OnDesignOption(const std::any& data);
    void OnSaveExpanded();
    void OnSaveCollapsed();
    void OnSaveOption(const std::any& data);

    void OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e);
    void OnTotalPriceChanged(TotalPriceChangedEvent& e);
    void OnQuestionAnswered(QuestionAnsweredEvent& e);
    void OnLocationDataReceived(TenantLocationDataReceivedEvent& e);

    // The resident's total as the dwelling overview knows it; 0 without that screen.
    static inline std::function<float()> locationTotalPrice;

private:
    bool IsTenant() const;
    void SetCostShown(bool shown);
    void Raise(const std::string& eventClass);
    void ShowSaveFailed(std::function<void(bool)> callback);
    void FoldOthers(std::initializer_list<class MainMenuPanel*> panels);

    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
    std::vector<Platform::Connection> connections_;
    bool initialised_ = false;
    bool onLocationOverview_ = false;  // the flow is at the dwelling overview
};

// Builds the menu on `root` (template "MainMenu").
void BuildMainMenu(Platform::SceneObject& root);

}  // namespace Velto::UI
