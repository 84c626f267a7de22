/*
 * Keeps the menu's buttons in step with the flow state, the user and the chosen room, and turns
 * taps on them into saves, room or design changes, flow events and the logout. Start subscribes to
 * the events and waits for a user if there is none; Init then wires the panels once, and each flow
 * state shows or hides its buttons. Choices that would leave the current work pass through
 * NeedsToSave, which runs the actual move as a callback once unsaved changes are dealt with.
 * Answers can arrive after the menu is gone, so the delayed callbacks check the object's life
 * token before they touch it.
 */
#include "shell/MainMenu.h"

#include "core/ChangeManager.h"
#include "core/Flow.h"
#include "core/Formatter.h"
#include "core/SettingsManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "products/SubArea.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "shell/MainMenuButtons.h"
#include "shell/RoomSaver.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;

namespace {
const char* const kChangedTitle = "Gewijzigde keuzes";
const char* const kChangedBody = "Wilt u de gewijzigde keuzes opslaan?";
}  // namespace

// Switches the button's parent, its slot, so that the slot disappears with the button; only a
// button without a parent is switched itself.
void UI_MainMenu::SetCostShown(bool shown) {
    if (!btnCost) return;
    Platform::Transform* slot = btnCost->Object().GetTransform().Parent();
    (slot ? slot->Object() : btnCost->Object()).SetActive(shown);
}

// False also when there is no manager or no user, so the callers then take the planner's path.
bool UI_MainMenu::IsTenant() const {
    CentralManager* m = CentralManager::Instance();
    return m && m->CurrentUser() && m->CurrentUser()->Type == Data::AccountType::TENANT;
}

// For events raised by class name: an exception is logged here and does not reach the button
// handler, so the steps after it, such as the Hide in LogOut, still run. The typed events in this
// file are raised directly and have no such guard.
void UI_MainMenu::Raise(const std::string& eventClass) {
    try {
        GlobalEventsManager::Raise(eventClass);
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("[MainMenu] ") + e.what());
    }
}

void UI_MainMenu::Start() {
    UIScreen::Start();
    if (!fsComp) fsComp = Object().GetComponentInParent<ArvoTools::Flow::FlowStateComponent>();
    if (fsComp) {
        // The flow state must not destroy the menu at once on deactivation: the menu hides first,
        // and OnHideDone removes the state's object when that has ended.
        fsComp->SetDestroyOnDeactivation(false);
        connections_.push_back(fsComp->OnDeactivation.Add([this] { Hide(0); }));
    }
    subscriptions_.push_back(Subscription::To(this, &UI_MainMenu::OnFlowStateChanged));
    subscriptions_.push_back(Subscription::To(this, &UI_MainMenu::OnTotalPriceChanged));
    subscriptions_.push_back(Subscription::To(this, &UI_MainMenu::OnQuestionAnswered));
    subscriptions_.push_back(Subscription::To(this, &UI_MainMenu::OnLocationDataReceived));
    // Invisible until Init calls Show, so nobody sees the buttons before a user is known.
    if (canvasGroup) canvasGroup->alpha = 0;
    if (btnCost) connections_.push_back(btnCost->onClick.Add([] {}));  // no visible effect
    // Escape folds the menu's open panels (a planner's user options, the save options, the room
    // and design lists), as a tap on their button would.
    connections_.push_back(Platform::UI::EventSystem::AddKeyHandler(
        Platform::UI::EventSystem::kKeyOrderPanel, [this](Platform::UI::Key key) {
            // The handler reports a key as used only when it closed a panel. Escape with
            // everything folded returns false, as any other key does.
            if (key != Platform::UI::Key::Escape) return false;
            bool folded = false;
            for (MainMenuPanel* p : std::initializer_list<MainMenuPanel*>{btnUser, btnAddress, btnSubarea, btnDesign,
                                                                          btnSaveConfig})
                if (p && p->IsOpen()) {
                    p->Hide(0);
                    folded = true;
                }
            return folded;
        }));
    if (CentralManager* m = CentralManager::Instance()) {
        // A room chosen while the room's state is already current (a developer run, a planner's
        // choice): set the buttons up for it once the choice has been stored.
        auto refresh = [this] {
            // The work runs at the end of the frame, when this menu may be gone. The token has to
            // be tested before initialised_, which is read through this. The flow state is looked
            // up only then as well, since it can change within the frame.
            auto alive = std::weak_ptr<Platform::LifeToken>(Token());
            Object().GetEngine().WaitEndOfFrame(Token(), [this, alive] {
                if (alive.expired() || !alive.lock()->alive || !initialised_) return;
                ArvoTools::Flow::FlowController* flow = ArvoTools::Flow::FlowController::Instance();
                CentralManager* manager = CentralManager::Instance();
                if (flow && manager && flow->CurrentStateName() == tenantConfigState)
                    SetupTenantConfig(manager->SelectedDesign());
            });
        };
        // The new room or design is not passed on: the refresh asks the manager for the selected
        // design when it runs, so several changes in one frame all end with the latest choice.
        connections_.push_back(m->OnSubAreaChanged.Add([refresh](CentralManager::SubAreaPtr) { refresh(); }));
        connections_.push_back(m->DesignChanged.Add([refresh](CentralManager::DesignPtr) { refresh(); }));
        if (m->HasUser()) {
            Init();
        } else {
            // A state entered before the login (a developer run): set up once someone is in.
            connections_.push_back(m->UserChanged.Add([this](CentralManager::UserPtr user) {
                // A change to no user is ignored, and so are later logins, because the wiring is
                // needed only once.
                if (!user || initialised_) return;
                // Init has to come before the setup, because it hides the panels and the cost. A
                // state event that came in before the login would otherwise leave its buttons
                // hidden, so the setup is done again here.
                Init();
                ArvoTools::Flow::FlowController* flow = ArvoTools::Flow::FlowController::Instance();
                if (flow && flow->CurrentStateName() == tenantConfigState) {
                    CentralManager* manager = CentralManager::Instance();
                    SetupTenantConfig(manager ? manager->SelectedDesign() : nullptr);
                }
            }));
        }
    }
}

// The subscriptions were made with this object as receiver, so they must end with it.
void UI_MainMenu::OnDestroy() { subscriptions_.clear(); }

void UI_MainMenu::OnHideDone() {
    // Both flags are read before the base class runs, so the decision rests on their values at the
    // moment the hide ended. A temporary hide keeps everything; a final one destroys the parent
    // too when that carries the flow state component, as Start has taken this task from the flow
    // state.
    const bool destroys = destroyOnHidden && !tempHide;
    UIScreen::OnHideDone();
    if (destroys)
        if (Platform::Transform* parent = Object().GetTransform().Parent();
            parent && parent->Object().GetComponent<ArvoTools::Flow::FlowStateComponent>())
            Object().GetEngine().Destroy(parent->Object());
}

// The guard matters because a second pass would connect every handler again, and one tap would
// then act twice.
void UI_MainMenu::Init() {
    if (initialised_) return;
    initialised_ = true;
    if (btnUser) {
        connections_.push_back(btnUser->OnExpanded.Add([this] { OnUserExpanded(); }));
        connections_.push_back(btnUser->OnOptionSelected.Add([this] { OnUserOption(); }));
    }
    if (btnAddress) {
        connections_.push_back(btnAddress->OnExpanded.Add([this] { OnAddressExpanded(); }));
        connections_.push_back(btnAddress->OnOptionSelected.Add([this] { OnAddressOption(); }));
    }
    if (btnSubarea) {
        connections_.push_back(btnSubarea->OnExpanded.Add([this] { OnSubareaExpanded(); }));
        connections_.push_back(btnSubarea->OnOptionSelected.Add([this](const std::any& d) { OnSubareaOption(d); }));
    }
    if (btnDesign) {
        connections_.push_back(btnDesign->OnExpanded.Add([this] { OnDesignExpanded(); }));
        connections_.push_back(btnDesign->OnOptionSelected.Add([this](const std::any& d) { OnDesignOption(d); }));
    }
    if (btnSaveConfig) {
        connections_.push_back(btnSaveConfig->OnExpanded.Add([this] { OnSaveExpanded(); }));
        connections_.push_back(btnSaveConfig->Collapsed.Add([this] { OnSaveCollapsed(); }));
        connections_.push_back(btnSaveConfig->OnOptionSelected.Add([this](const std::any& d) { OnSaveOption(d); }));
    }
    // The user button is left out, so logging out is possible in each state; the others wait for a
    // flow state that needs them.
    for (MainMenuPanel* p : std::initializer_list<MainMenuPanel*>{btnAddress, btnSubarea, btnDesign, btnSaveConfig})
        if (p) p->SetButtonShown(false);
    if (btnCost) SetCostShown(false);
    // A resident gets no option list here: OnUserExpanded goes straight to the logout, and the
    // label says so.
    if (btnUser && IsTenant()) btnUser->SetText("Uitloggen");
    Show(0);
}

// --- Flow and prices ---

void UI_MainMenu::OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e) {
    // Set anew on each state change, so room prices reach the cost text again once the overview is
    // left. States not named below leave the buttons as they were.
    onLocationOverview_ = e.FlowState == tenantLocationSelectionState;
    if (e.FlowState == tenantBluePrintSelectState) {
        // The address button is not touched here, unlike in the location overview below, which
        // hides it as well.
        for (MainMenuPanel* p : std::initializer_list<MainMenuPanel*>{btnSaveConfig, btnSubarea, btnDesign})
            if (p) p->SetButtonShown(false);
    } else if (e.FlowState == tenantConfigState) {
        CentralManager* m = CentralManager::Instance();
        SetupTenantConfig(m ? m->SelectedDesign() : nullptr);
    } else if (e.FlowState == tenantLocationSelectionState) {
        for (MainMenuPanel* p :
             std::initializer_list<MainMenuPanel*>{btnAddress, btnSaveConfig, btnSubarea, btnDesign})
            if (p) p->SetButtonShown(false);
    } else if (e.FlowState == plannerDesignEditState) {
        // The planner's design step: the same buttons as a resident's room, without the cost.
        CentralManager* m = CentralManager::Instance();
        SetupDesign(m ? m->SelectedDesign() : nullptr);
        if (btnAddress) btnAddress->SetButtonShown(true);
    }
}

// The save button is set up separately because SetupDesign returns early without a design, and a
// room may be editable before one is chosen. With a design it is simply set up twice with the same
// result.
void UI_MainMenu::SetupTenantConfig(std::shared_ptr<Data::DesignData> design) {
    SetupSaveButton();
    SetupDesign(design);
    if (btnAddress) btnAddress->SetButtonShown(true);
    if (btnCost) SetCostShown(true);
}

void UI_MainMenu::SetupDesign(std::shared_ptr<Data::DesignData> design) {
    if (!design) {
        Platform::Log::Info("[MainMenu.SetupDesign] design is null");
        return;
    }
    SetupDesignButton();
    SetupSaveButton();
}

void UI_MainMenu::SetupSaveButton() {
    if (!btnSaveConfig) return;
    CentralManager* m = CentralManager::Instance();
    // The conditional yields a temporary shared pointer, which the reference keeps alive to the
    // end of the function, so the room cannot vanish while its fields are read.
    const auto& area = m ? m->SelectedSubArea() : nullptr;
    if (!area || !area->IsEditable) {
        btnSaveConfig->SetButtonShown(false);
        return;
    }
    std::vector<MainMenuStackButtonOption> options;
    if (IsTenant()) options.emplace_back("Bestellen", std::any(1), nullptr, true);
    options.emplace_back("Bewaren", std::any(0), nullptr, true);
    btnSaveConfig->SetOptions(options);
    btnSaveConfig->SetButtonShown(true);
}

void UI_MainMenu::SetupDesignButton() {
    if (!btnDesign) return;
    CentralManager* m = CentralManager::Instance();
    const auto& area = m ? m->SelectedSubArea() : nullptr;
    const auto config = area ? area->ConfigurationData : nullptr;
    // Designs can be switched only while the choices are open. A room with three designs shows the
    // button, and hides it once ChoicesSubmitted is set; a room without designs never shows it.
    const bool show = config && !config->Designs.empty() && !config->ChoicesSubmitted;
    btnDesign->SetButtonShown(show);
    btnDesign->SetInteractable(show);
    if (!show) return;
    std::vector<MainMenuStackButtonOption> options;
    // Each option carries the design's shared pointer, which OnDesignOption takes out again by
    // exactly that type. Change both together, or the cast gives null and a tap does nothing.
    for (const auto& d : config->Designs)
        if (d) options.emplace_back(d->Name(), std::any(d), nullptr, true);
    btnDesign->SetOptions(options);
}

void UI_MainMenu::OnTotalPriceChanged(TotalPriceChangedEvent& e) {
    // On the dwelling overview the button holds the dwelling's total; a room's price that comes
    // in late (a product of the room just left finishing its loading) is not that.
    if (onLocationOverview_) return;
    if (txtCost) txtCost->text = ArvoTools::Util::Formatter::ToDutchCurrencyString(e.TotalPrice);
}

// Writes the dwelling's total directly, past the overview check in OnTotalPriceChanged. Without a
// locationTotalPrice function the amount shown is 0.
void UI_MainMenu::OnLocationDataReceived(TenantLocationDataReceivedEvent&) {
    if (!btnCost) return;
    SetCostShown(true);
    const float total = locationTotalPrice ? locationTotalPrice() : 0.0f;
    if (txtCost) txtCost->text = ArvoTools::Util::Formatter::ToDutchCurrencyString(total);
}

void UI_MainMenu::OnQuestionAnswered(QuestionAnsweredEvent& e) {
    if (!btnCost) return;
    // An answer can change the total, so it is asked for again as a whole; the event's content
    // plays no part.
    TenantLocationDataReceivedEvent same;
    OnLocationDataReceived(same);
    (void)e;
}

// --- Saving ---

void UI_MainMenu::NeedsToSave(std::function<void(bool)> callback, const std::string& title, const std::string& body) {
    // The callback's value tells whether the user has been asked. False means there was nothing to
    // ask, so the action goes on at once; true means the question was answered, by saving or by
    // going on without. Most callers ignore it, but OnUserOption uses it to avoid a second
    // question.
    if (!SubAreaBuilder::Instance() || !ArvoTools::ChangeManager::Instance().HasUnsavedChanged()) {
        if (callback) callback(false);
        return;
    }
    Messenger* messenger = Messenger::Instance();
    if (!messenger) {
        if (callback) callback(false);
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    messenger->AddDialog3Buttons(title, body, [this, alive, callback](bool save) {
        if (alive.expired() || !alive.lock()->alive) return;
        if (!save) {
            if (callback) callback(true);
            return;
        }
        // The waiting action runs only after the save has reported back, so a room is not left
        // while its choices are still being written.
        HandleTenantSave(0, [callback](bool ok) {
            if (ok && callback) callback(true);
        });
    });
}

// The callback only ever receives true: the save succeeded, or the user chose to go on without it.
// In the other cases it is not called, and the waiting action does not happen. The index has no
// effect.
void UI_MainMenu::HandleTenantSave(int /*index*/, std::function<void(bool)> callback) {
    CentralManager* m = CentralManager::Instance();
    if (!m || !m->HasSubArea()) return;
    const bool tenant = IsTenant();
    if (tenant) m->SelectedSubArea()->HasTenantSaved = true;
    RoomSaver* saver = RoomSaver::Instance();
    if (!saver) {
        Platform::Log::Error("[MainMenu.HandleTenantSave] the scene has no room saver");
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    saver->Save(tenant, [this, alive, callback](bool ok) {
        if (alive.expired() || !alive.lock()->alive) return;
        if (ok) {
            if (callback) callback(true);
            return;
        }
        // Only an action that waits needs the choice; a plain save has been told by the
        // central manager's message already.
        if (callback) ShowSaveFailed(callback);
    });
}

// JA starts the same save with the same callback, so another failure brings this dialog back. NEE
// reports true although nothing was saved, which lets the waiting action go on.
void UI_MainMenu::ShowSaveFailed(std::function<void(bool)> callback) {
    Messenger* messenger = Messenger::Instance();
    if (!messenger) return;
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    messenger->AddDialog3Buttons(
        "Opslaan is niet gelukt",
        "Uw keuzes zijn niet opgeslagen. Ze blijven op dit apparaat bewaard. JA: opnieuw proberen. NEE: verder "
        "zonder op te slaan. ANNULEREN: hier blijven.",
        [this, alive, callback](bool retry) {
            if (alive.expired() || !alive.lock()->alive) return;
            if (retry) HandleTenantSave(0, callback);
            else if (callback) callback(true);
        });
}

void UI_MainMenu::ChangeDesign(std::shared_ptr<Data::DesignData> design) {
    CentralManager* m = CentralManager::Instance();
    if (!m || !design) return;
    // The manager is told first, so code that asks it for the selected design during the load gets
    // the new one. The load is skipped when the builder's current room is not a SubArea.
    m->SetSelectedDesign(design);
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance())
        if (auto* room = dynamic_cast<SubArea*>(builder->CurrentSubArea())) room->LoadDesign(design);
    SetupDesign(design);
}

// The stored login goes first and the manager logs out before the event is raised, so listeners
// run when both are done. Hiding comes last.
void UI_MainMenu::LogOut() {
    SettingsManager::Instance().ClearLoginData();
    if (CentralManager* m = CentralManager::Instance()) m->LogOut();
    Raise(eventOnLogOut);
    Hide(0);
}

// --- Buttons ---

void UI_MainMenu::FoldOthers(std::initializer_list<MainMenuPanel*> panels) {
    for (MainMenuPanel* p : panels)
        if (p && p->IsOpen()) p->Hide(0);
}

// For a resident the button is a plain one: the panel folds again and the option runs at once. A
// planner gets the open panel.
void UI_MainMenu::OnUserExpanded() {
    if (IsTenant()) {
        btnUser->Hide(0);
        OnUserOption();
    }
}

void UI_MainMenu::OnUserOption() {
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    NeedsToSave(
        [this, alive](bool shown) {
            if (alive.expired() || !alive.lock()->alive) return;
            // Someone who has just answered the save question is not asked again, and a planner is
            // never asked to confirm. Only a resident without unsaved changes gets the dialog
            // below.
            if (shown) {
                LogOut();
                return;
            }
            if (!IsTenant()) {
                LogOut();  // a planner's way out
                return;
            }
            CentralManager* m = CentralManager::Instance();
            // Decides the wording only. With three rooms of which two are submitted, the longer
            // text says that the choices can be continued later; a location without rooms gets
            // that text too.
            bool allSubmitted = m && m->SelectedLocation() && !m->SelectedLocation()->SubAreas.empty();
            if (allSubmitted)
                for (const auto& a : m->SelectedLocation()->SubAreas)
                    if (!a.ConfigurationData || !a.ConfigurationData->ChoicesSubmitted) allSubmitted = false;
            Messenger* messenger = Messenger::Instance();
            if (!messenger) return;
            messenger->AddDialog("Uitloggen",
                                 allSubmitted ? "Weet u zeker dat u wilt uitloggen?"
                                              : "Weet u zeker dat u wilt uitloggen? U kunt op een ander moment verder "
                                                "gaan met het maken van keuzes",
                                 [this, alive](bool yes) {
                                     if (alive.expired() || !alive.lock()->alive) return;
                                     if (yes) LogOut();
                                 },
                                 "JA", "NEE");
        },
        kChangedTitle, kChangedBody);
}

void UI_MainMenu::OnAddressExpanded() {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    if (IsTenant()) {
        btnAddress->Hide(0);
        OnAddressOption();
    }
}

void UI_MainMenu::OnAddressOption() {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    // The value is ignored, since both mean that the way is free; the event then depends on the
    // account's type.
    NeedsToSave(
        [this, alive](bool) {
            if (alive.expired() || !alive.lock()->alive) return;
            Raise(IsTenant() ? selectLocationEvent : plannerSelectLocationEvent);
        },
        kChangedTitle, kChangedBody);
}

void UI_MainMenu::OnSubareaExpanded() {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    // Folds the other lists so that two do not stand open together; the button's own panel is left
    // out, as it has just opened.
    FoldOthers({btnUser, btnAddress, btnDesign});
}

void UI_MainMenu::OnSubareaOption(const std::any& data) {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    if (btnSubarea) btnSubarea->Hide(0);
    // The pointer form of any_cast gives null for another type and does not throw. The room is
    // copied into chosen because the answer may come long after data has gone.
    const auto* area = std::any_cast<std::shared_ptr<Data::SubAreaData>>(&data);
    if (!area || !*area) return;
    auto chosen = *area;
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    NeedsToSave(
        [alive, chosen](bool) {
            if (alive.expired() || !alive.lock()->alive) return;
            // The room is stored before the event, so listeners that ask the manager already find
            // the new one.
            if (CentralManager* m = CentralManager::Instance()) m->SetSelectedSubArea(chosen);
            GlobalEventsManager::Raise(SubAreaSelectedEvent{});
        },
        kChangedTitle, kChangedBody);
}

void UI_MainMenu::OnDesignExpanded() {
    // For a resident, opening this list means choosing a design anew. Once the save question is
    // settled, the panel folds and the room is announced again through SubAreaSelectedEvent.
    // FoldOthers below does not wait for the answer.
    if (IsTenant()) {
        auto alive = std::weak_ptr<Platform::LifeToken>(Token());
        NeedsToSave(
            [this, alive](bool) {
                if (alive.expired() || !alive.lock()->alive) return;
                if (btnDesign) btnDesign->Hide(0);
                CentralManager* m = CentralManager::Instance();
                if (m && m->HasSubArea() && m->SelectedSubArea()->ConfigurationData)
                    m->SelectedSubArea()->ConfigurationData->SetSelectedDesignID("");
                GlobalEventsManager::Raise(SubAreaSelectedEvent{});
            },
            "Nieuwe opstelling",
            "U gaat nu opnieuw een opstelling kiezen. Wilt u de wijzigingen van de huidige opstelling opslaan voordat "
            "u verder gaat?");
    }
    FoldOthers({btnUser, btnAddress, btnSubarea});
}

void UI_MainMenu::OnDesignOption(const std::any& data) {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    GlobalEventsManager::Raise(BlueprintSelectedEvent{});
    if (btnDesign) btnDesign->Hide(0);
    const auto* design = std::any_cast<std::shared_ptr<Data::DesignData>>(&data);
    if (!design || !*design) return;
    auto chosen = *design;
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    // Loading comes after the question, because ChangeDesign replaces the design whose changes may
    // still have to be saved.
    NeedsToSave(
        [this, alive, chosen](bool) {
            if (alive.expired() || !alive.lock()->alive) return;
            ChangeDesign(chosen);
        },
        kChangedTitle, kChangedBody);
}

void UI_MainMenu::OnSaveExpanded() {
    // A resident's tap saves at once. The callback is empty, so a failure does not open the retry
    // dialog of ShowSaveFailed.
    if (IsTenant()) HandleTenantSave(0, {});
}

void UI_MainMenu::OnSaveCollapsed() {
    SaveMenuChangedEvent e;
    e.IsActive = false;
    GlobalEventsManager::Raise(e);
}

void UI_MainMenu::OnSaveOption(const std::any&) {
    GlobalEventsManager::Raise(RequestHideProductMenuEvent{});
    ArvoTools::Flow::FlowController* flow = ArvoTools::Flow::FlowController::Instance();
    // Without a flow controller the state is empty and matches none below; the tap then only folds
    // the panel, as it does in states where no room is edited.
    const std::string state = flow ? flow->CurrentStateName() : std::string();
    if (state == tenantConfigState) HandleTenantSave(0, {});
    else if (state == plannerDesignEditState || state == plannerVresEditState) HandleTenantSave(0, {});
    if (btnSaveConfig) btnSaveConfig->Hide(0);
}

}  // namespace Velto::UI
