/*
 * Runs the tenant's overview of a dwelling: it loads the dwelling, then a configuration per room
 * and the textual questions, and lets the resident order the lot. Requests go through replaceable
 * backend hooks and may answer in any order, so counters and a state per room decide when
 * everything is in. Update is the motor: it sends changed answers, watches the loading timeout and
 * recomputes the order status. Answers are kept on the device until the backend confirms them. An
 * order passes from the button through the disclaimer to the backend, and success locks everything
 * locally.
 */
#include "tenant/TenantLocationSelection.h"

#include <boost/json.hpp>

#include <algorithm>

#include "core/Events.h"
#include "core/Flow.h"
#include "core/GlobalEventsManager.h"
#include "core/UserNotice.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/SceneObject.h"
#include "platform/render/ShaderWarmUp.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "tenant/TenantPrices.h"
#include "ui/Loader.h"
#include "ui/Messenger.h"

namespace Velto::UI {

using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

namespace {

// The screen that CurrentTotal reads. A screen clears it only while it still points to itself, so
// closing an old overview does not unregister a newer one.
UI_TenantLocationSelection* current_ = nullptr;

// Only these room types can become a tile, and only they count in subareaCount and orderedCount.
bool IsTileType(Data::SubAreaType t) {
    return t == Data::SubAreaType::Bathroom || t == Data::SubAreaType::Kitchen || t == Data::SubAreaType::Toilet;
}

// Anything but an explicit boolean true counts as locked: no object, no such key or a value of
// another type.
bool AreaEditAllowed(const Data::TenantQuestion& q) {
    const auto* o = q.AreaJson().if_object();
    const auto* flag = o ? o->if_contains("editAllowed") : nullptr;
    return flag && flag->is_bool() && flag->get_bool();
}

void ShowLoader(bool show) {
    if (Loader* loader = Loader::Instance()) {
        if (show) loader->Show("laden...");
        else loader->Hide();
        return;
    }
    UserNotice::Loading(show ? UserNotice::LoadingAction::Show : UserNotice::LoadingAction::Hide, "laden...");
}

}  // namespace

// ---- The backend ----

UI_TenantLocationSelection::Backend UI_TenantLocationSelection::CentralManagerBackend() {
    // The default hooks look the manager up when they are called, not when they are made. Without
    // a manager they return without calling done.
    Backend b;
    b.getLocations = [](std::function<void(const std::vector<Data::Location>&)> done) {
        if (CentralManager* m = CentralManager::Instance()) m->GetLocations(std::move(done));
    };
    b.getLatestConfiguration = [](const std::string& id, std::function<void(std::shared_ptr<Data::ConfigurationData>)> done) {
        if (CentralManager* m = CentralManager::Instance()) m->GetLatestConfiguration(id, false, std::move(done));
    };
    b.getQuestions = [](std::function<void(const std::string&)> done) {
        if (CentralManager* m = CentralManager::Instance()) m->GetTextualQuestions(std::move(done));
    };
    // Straight to the backend API: the overview tells a failed upload once, and needs to know
    // whether the answers were confirmed (the manager's wrapper tells every failure and does
    // not say).
    b.postQuestions = [](const std::string& json, std::function<void(bool)> done) {
        CentralManager* m = CentralManager::Instance();
        // Nothing is posted without a signed-in user or for a planner account.
        if (!m || !m->HasUser() || m->CurrentUser()->Type == Data::AccountType::PLANNER) return;
        // The answer is passed on only while the manager still exists.
        Platform::Ref<CentralManager> alive = m->MakeRef<CentralManager>();
        m->apiManager.PostTextualQuestions(m->CurrentUser()->Token, json,
                                           [alive, done = std::move(done)](bool ok, const std::string& response) {
                                               if (!ok) Platform::Log::Warning("[TenantLocationSelection.PostQuestions] " + response);
                                               if (alive && done) done(ok);
                                           });
    };
    b.orderLocation = [](const std::string& id, std::function<void(bool)> done) {
        if (CentralManager* m = CentralManager::Instance()) m->OrderLocation(id, std::move(done));
    };
    return b;
}

UI_TenantLocationSelection::Backend UI_TenantLocationSelection::Resolved() const {
    // Starts from the defaults and replaces just the hooks that were set, so a caller can override
    // a single request. It is built anew for each request, so a hook set later counts from the
    // next one.
    Backend b = CentralManagerBackend();
    if (backend.getLocations) b.getLocations = backend.getLocations;
    if (backend.getLatestConfiguration) b.getLatestConfiguration = backend.getLatestConfiguration;
    if (backend.getQuestions) b.getQuestions = backend.getQuestions;
    if (backend.postQuestions) b.postQuestions = backend.postQuestions;
    if (backend.orderLocation) b.orderLocation = backend.orderLocation;
    return b;
}

// One key per dwelling, so that answers kept for one are not applied to another.
std::string UI_TenantLocationSelection::UnsentAnswersKey(const std::string& locationId) {
    return "tenant.unsentAnswers." + locationId;
}

UI_TenantLocationSelection* UI_TenantLocationSelection::Current() { return current_; }

float UI_TenantLocationSelection::CurrentTotal() {
    if (!current_) return 0.0f;
    return static_cast<float>(current_->TotalPrice().ToDouble());
}

// ---- Lifecycle ----

void UI_TenantLocationSelection::Start() {
    UIScreen::Start();
    current_ = this;
    if (!fsComp_) fsComp_ = Object().GetComponentInParent<ArvoTools::Flow::FlowStateComponent>();
    if (fsComp_) {
        // The flow state must not destroy the object itself: OnHideDone does that once the screen
        // has been hidden, and it can be held back with tempHide.
        fsComp_->SetDestroyOnDeactivation(false);
        connections_.push_back(fsComp_->OnActivation.Add([this](const std::string&) { Show(0); }));
        connections_.push_back(fsComp_->OnDeactivation.Add([this] {
            if (current_ == this) current_ = nullptr;
            if (IsShowing() || IsAnimating()) Hide(0);
            else OnHideDone();
        }));
    }
    if (!fsComp_) Show(0);  // with a flow state, its activation shows the screen
    goTenantQuestions = false;
    Platform::Ref<UI_TenantLocationSelection> me = MakeRef<UI_TenantLocationSelection>();
    orderItem.selectedLocation = [me]() -> std::shared_ptr<Data::Location> {
        UI_TenantLocationSelection* s = me.Get();
        return s ? s->location_ : nullptr;
    };
    connections_.push_back(orderItem.OrderLocation.Add([this] { OrderClicked(); }));
    disclaimerOk_ = orderDisclaimer.OnOkClicked.Add([this] {
        // OK counts only between OrderClicked, which sets the flag, and the first OK or Cancel,
        // which clears it.
        if (disclaimerListening_) Order();
    });
    connections_.push_back(orderDisclaimer.OnCancelClicked.Add([this] {
        disclaimerListening_ = false;
        Notify();
    }));
    ShowLoader(true);
    // The timeout in Update is measured from here while the dwelling is awaited; OnLocations
    // starts it again for the rooms.
    configRequestedAt_ = Object().GetEngine().Time();
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    Resolved().getLocations([self](const std::vector<Data::Location>& locations) {
        if (UI_TenantLocationSelection* s = self.Get()) s->OnLocations(locations);
    });
    Notify();
}

void UI_TenantLocationSelection::OnDestroy() {
    if (current_ == this) current_ = nullptr;
    // Many of these handlers capture this directly, so they must not outlive the screen.
    connections_.clear();
    groupConnections_.clear();
    tileConnections_.clear();
    disclaimerOk_.Disconnect();
}

void UI_TenantLocationSelection::OnHideDone() {
    // tempHide spares the screen for one hide only: it is read here and reset on the next line, so
    // the following hide destroys again if destroyOnHidden is set.
    const bool destroys = destroyOnHidden && !tempHide;
    tempHide = false;
    if (!destroys) return;
    // The whole template object goes (canvas and view with it): the one with the flow state.
    Platform::SceneObject* root = &Object();
    for (Platform::Transform* t = &Object().GetTransform(); t; t = t->Parent())
        if (t->Object().GetComponent<ArvoTools::Flow::FlowStateComponent>()) {
            root = &t->Object();
            break;
        }
    Object().GetEngine().Destroy(*root);
}

// ---- The dwelling and its rooms ----

void UI_TenantLocationSelection::OnLocations(const std::vector<Data::Location>& locations) {
    CentralManager* manager = CentralManager::Instance();
    // Only the first dwelling is used. With an empty list location_ stays as it was; if it is
    // still null, Update goes on waiting until the timeout offers a retry, which asks for the
    // dwellings again.
    if (!locations.empty()) {
        auto location = std::make_shared<Data::Location>(locations.front());
        // The already-sent message is shown once per session, across openings of the overview.
        if (manager && manager->SelectedLocation() && manager->SelectedLocation()->ID == location->ID)
            location->OrderedMessageShown = manager->SelectedLocation()->OrderedMessageShown;
        location_ = location;
        if (manager) manager->SetSelectedLocation(location);
        txtAddress = location->Address.ShortAddressString();
        if (location->SubAreas.empty())
            Tell("Geen Keuzes mogelijk",
                 "Op dit moment kunt u geen keuzes maken voor uw huis. Heeft u hierover vragen, neem dan contact op "
                 "met de werkvoorbereider.");
        subAreas_.clear();
        // These are copies of the dwelling's rooms in the same order. One index therefore serves
        // subAreas_, location_->SubAreas, configState_ and configGeneration_.
        for (const auto& sa : location->SubAreas) subAreas_.push_back(std::make_shared<Data::SubAreaData>(sa));
        // States per room: 0 is awaiting an answer, 1 has arrived, 2 has failed.
        configState_.assign(subAreas_.size(), 0);
        configGeneration_.assign(subAreas_.size(), 0);
        configRequestedAt_ = Object().GetEngine().Time();
        for (size_t i = 0; i < subAreas_.size(); ++i) RequestConfiguration(i);
        LoadQuestions();
    }
    ShowLoader(false);
    Notify();
}

void UI_TenantLocationSelection::RequestConfiguration(size_t index) {
    // Numbers the requests per room, so that an overtaken answer can be told apart. The first
    // request carries 1 and a retry 2; if the answer to 1 then still comes in, OnConfiguration
    // drops it.
    const uint64_t generation = ++configGeneration_[index];
    configState_[index] = 0;
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    Resolved().getLatestConfiguration(subAreas_[index]->ID,
                                      [self, index, generation](std::shared_ptr<Data::ConfigurationData> config) {
                                          if (UI_TenantLocationSelection* s = self.Get())
                                              s->OnConfiguration(index, generation, std::move(config));
                                      });
}

void UI_TenantLocationSelection::OnConfiguration(size_t index, uint64_t generation,
                                                 std::shared_ptr<Data::ConfigurationData> config) {
    // Accepts one good answer per room, which keeps the counters below right: a second one would
    // count the room twice and add a second tile.
    if (index >= subAreas_.size() || configGeneration_[index] != generation || configState_[index] == 1) return;
    if (!config) {
        // The central manager has told the backend's error; the rest of the overview stays.
        configState_[index] = 2;
        // Waits until no room is still pending, so that several failures lead to one dialog.
        if (std::none_of(configState_.begin(), configState_.end(), [](int s) { return s == 0; }))
            TellConfigurationsMissing();
        Notify();
        return;
    }
    configState_[index] = 1;
    // Counts rooms with a configuration, of whatever type; CheckAlreadySent compares it with the
    // number of rooms in the dwelling.
    ++callbackCount;
    const std::shared_ptr<Data::SubAreaData>& subArea = subAreas_[index];
    subArea->ConfigurationData = config;
    // The dwelling holds its own copy of the room, so both get the configuration.
    if (location_ && index < location_->SubAreas.size()) location_->SubAreas[index].ConfigurationData = config;
    // A room of a tile type without a design with products gets no tile, yet it still counts in
    // subareaCount and, when submitted, in orderedCount.
    if (IsTileType(subArea->Type)) {
        if (subArea->HasDesignWithProducts()) {
            auto item = std::make_unique<UI_TenantSubAreaItem>();
            item->Init(subArea);
            tileConnections_.push_back(item->OnSelected.Add([this](UI_TenantSubAreaItem& chosen) {
                // The room asks for its own products from here on (see DesignPrefetch::StopAsking),
                // and its looks go before the other rooms'.
                warmUps_.clear();
                Platform::ShaderWarmUp::Of(Object().GetEngine()).Cancel();
                if (CentralManager* m = CentralManager::Instance()) m->SetSelectedSubArea(chosen.SubArea);
                // An exception from a listener ends here in the log instead of travelling up
                // through the click.
                try {
                    GEM::Raise(_subscribeEvent);
                } catch (const std::exception& e) {
                    Platform::Log::Error(std::string("[TenantLocationSelection] ") + e.what());
                }
            }));
            subAreaItems.push_back(std::move(item));
            SubAreaBuilder* builder = SubAreaBuilder::Instance();
            if (builder) builder->WarmUpSurfaces(subArea->Type);
            // Not while a room from before still stands: asking the catalogue for a product resets
            // the choices of its record, which that room's products share. Its looks are prepared
            // by then anyway.
            if (!builder || !builder->CurrentSubArea()) {
                auto warmUp = std::make_unique<DesignPrefetch>();
                warmUp->holdFiles = false;
                warmUp->Start(Object().GetEngine(), config);
                warmUps_.push_back(std::move(warmUp));
            }
            // Tiles keep the dwelling's order of rooms, whatever order the answers came in.
            auto position = [this](const UI_TenantSubAreaItem& t) {
                // Finds the room by pointer, so a tile must hold the same shared object as
                // subAreas_. If the rooms are kitchen, toilet, bathroom and the toilet answers
                // before the kitchen, the sort puts the kitchen tile back in front.
                return std::find(subAreas_.begin(), subAreas_.end(), t.SubArea) - subAreas_.begin();
            };
            std::stable_sort(subAreaItems.begin(), subAreaItems.end(),
                             [&](const auto& a, const auto& b) { return position(*a) < position(*b); });
            GEM::Raise(TenantLocationDataReceivedEvent{});
        }
        ++subareaCount;
        if (config->ChoicesSubmitted) ++orderedCount;
    }
    ++subareaDataCount;
    // The answers may come in either order: the check runs when the last of them arrives.
    CheckAlreadySent();
    // Covers the case where an earlier room failed and the last answer is a good one; the failure
    // branch above ran while rooms were still pending and kept quiet.
    if (std::none_of(configState_.begin(), configState_.end(), [](int s) { return s == 0; }) &&
        std::any_of(configState_.begin(), configState_.end(), [](int s) { return s == 2; }))
        TellConfigurationsMissing();
    Notify();
}

void UI_TenantLocationSelection::TellConfigurationsMissing() {
    // Shown once per round of loading, whether a failure or the timeout comes first. "Later"
    // leaves the flag set, so Update does not ask again each frame; RetryConfigurations clears it.
    if (configTimeoutTold_) return;
    configTimeoutTold_ = true;
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    const std::string header = "Niet alles geladen";
    const std::string text = "Niet alle ruimtes van uw woning konden worden geladen. Wilt u het opnieuw proberen?";
    if (Messenger* m = Messenger::Instance()) {
        m->AddDialog(header, text, [self](bool again) {
            if (UI_TenantLocationSelection* s = self.Get(); s && again) s->RetryConfigurations();
        }, "Opnieuw", "Later");
    } else {
        UserNotice::ShowMessage(header, text);
    }
}

void UI_TenantLocationSelection::RetryConfigurations() {
    // The flag and the clock are both reset, or Update would either stay silent about a second
    // timeout or report one at once.
    configTimeoutTold_ = false;
    configRequestedAt_ = Object().GetEngine().Time();
    // Without a dwelling there are no rooms to ask for, so loading starts from the beginning and
    // OnLocations requests the rest.
    if (!location_) {
        ShowLoader(true);
        Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
        Resolved().getLocations([self](const std::vector<Data::Location>& locations) {
            if (UI_TenantLocationSelection* s = self.Get()) s->OnLocations(locations);
        });
        return;
    }
    for (size_t i = 0; i < subAreas_.size(); ++i)
        if (configState_[i] != 1) RequestConfiguration(i);
    if (!questionsArrived_) LoadQuestions();
}

void UI_TenantLocationSelection::CheckAlreadySent() {
    // Called after each configuration and after the questions, as either may be last; it tells
    // nothing until both are complete.
    if (!location_ || location_->OrderedMessageShown || !questionsArrived_) return;
    for (const auto& g : questionGroups)
        if (!g->IsOrdered()) return;
    // All rooms must have answered, and all tile type rooms must be submitted. With three rooms of
    // which two are of a tile type, callbackCount must be 3 and orderedCount 2.
    if (callbackCount != static_cast<int>(location_->SubAreas.size()) || orderedCount != subareaCount) return;
    location_->OrderedMessageShown = true;
    Tell("Keuzes zijn al verzonden",
         "U heeft uw keuzes naar ons verzonden. U kunt uw keuzes in deze app bekijken, maar niet aanpassen.");
}

void UI_TenantLocationSelection::SelectTile(size_t index) {
    if (index < subAreaItems.size()) subAreaItems[index]->Click();
}

// ---- Questions ----

void UI_TenantLocationSelection::LoadQuestions() {
    questionStartTime = Object().GetEngine().Time();
    goTenantQuestions = true;
    questionLoader = true;
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    Resolved().getQuestions([self](const std::string& response) {
        if (UI_TenantLocationSelection* s = self.Get()) s->OnQuestions(response);
    });
}

void UI_TenantLocationSelection::OnQuestions(const std::string& response) {
    // A retry can leave two requests under way; the first answer wins, so a later one cannot
    // overwrite what the resident has ticked since.
    if (questionsArrived_) return;
    questionsArrived_ = true;
    auto parsed = Data::TextualQuestionsData::Parse(response);
    std::vector<Data::TextualQuestionsData::SubAreaQuestions> groups;
    // A response that cannot be parsed is logged and then handled like one without questions.
    if (parsed.Ok()) groups = std::move(*parsed);
    else Platform::Log::Warning("[TenantLocationSelection.OnQuestions] no questions: " + parsed.Error());
    // Looked up before ApplyUnsentAnswers, which deletes the key when its content is unreadable.
    const bool hadUnsent = Platform::Preferences::Instance().HasKey(UnsentAnswersKey(location_ ? location_->ID : ""));
    // Put into the raw data before the groups are made, so that each group starts with the
    // resident's own ticks.
    ApplyUnsentAnswers(groups);
    if (groups.empty()) goTenantQuestions = false;
    questionGroups.clear();
    groupConnections_.clear();
    for (auto& g : groups) {
        auto group = std::make_unique<UI_TenantQuestionGroup>();
        group->Init(std::move(g));
        groupConnections_.push_back(group->OnQuestionAnswered.Add([this] { RequestUpload(); }));
        questionGroups.push_back(std::move(group));
    }
    CheckAlreadySent();
    GEM::Raise(TenantLocationDataReceivedEvent{});
    questionLoader = false;
    // Answers a failed upload left on this device go to the backend now.
    if (hadUnsent && !questionGroups.empty()) RequestUpload();
    Notify();
}

void UI_TenantLocationSelection::AnswerQuestion(size_t group, size_t question, size_t choice) {
    // Group and question are checked here; the choice goes to Toggle as given.
    if (group >= questionGroups.size() || question >= questionGroups[group]->questions.size()) return;
    questionGroups[group]->questions[question].Toggle(choice);
    // Remembers only the latest answer until TakeAnswered collects it: two answers in between
    // yield just the second.
    answered_ = true;
    answeredGroup_ = group;
    answeredQuestion_ = question;
    Notify();
}

// Hands out an answer once. Both references are left untouched when it returns false.
bool UI_TenantLocationSelection::TakeAnswered(size_t& group, size_t& question) {
    if (!answered_) return false;
    answered_ = false;
    group = answeredGroup_;
    question = answeredQuestion_;
    return true;
}

void UI_TenantLocationSelection::RequestUpload() {
    // Only marks the upload; Update sends it when no other is running. Changes made during an
    // upload thus merge into one following upload. The answers are stored on the device straight
    // away, so they survive a failure.
    uploadPending_ = true;
    KeepUnsentAnswers();
}

// Contains all groups, not just the changed question, so a later successful upload also delivers
// what an earlier one failed to.
std::string UI_TenantLocationSelection::AnswersBody() const {
    std::vector<Data::TextualQuestionsData::SubAreaQuestions> groups;
    for (const auto& g : questionGroups) groups.push_back(g->Group);
    return Data::TextualQuestionsData::WriteAnswersBody(groups);
}

void UI_TenantLocationSelection::SendAnswers() {
    // Both flags change before the post. An answer given during the upload can then set
    // uploadPending_ again, and a hook that answers immediately has its release of
    // allowedToSendQuestions preserved.
    uploadPending_ = false;
    allowedToSendQuestions = false;
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    Resolved().postQuestions(AnswersBody(), [self](bool ok) {
        if (UI_TenantLocationSelection* s = self.Get()) s->OnAnswersSent(ok);
    });
    // Raised when the answers are sent off, not when the backend has confirmed them.
    GEM::Raise(QuestionAnsweredEvent{});
}

void UI_TenantLocationSelection::OnAnswersSent(bool ok) {
    allowedToSendQuestions = true;
    if (ok) {
        uploadFailedTold_ = false;
        // With newer answers waiting, the stored copy holds those already and must stay until
        // their own upload succeeds.
        if (!uploadPending_ && location_) Platform::Preferences::Instance().DeleteKey(UnsentAnswersKey(location_->ID));
        return;
    }
    // A series of failures is told once; a success resets this. uploadPending_ is not set again
    // here, so the next attempt follows the resident's next change and not the next frame.
    if (uploadFailedTold_) return;
    uploadFailedTold_ = true;
    Tell("Antwoorden niet verzonden",
         "Uw antwoorden zijn nog niet bij ons aangekomen. Ze blijven op dit apparaat bewaard en worden opnieuw "
         "verzonden bij uw volgende wijziging.");
}

// The ticks of every question as {"question id": [true, false, ...]}.
void UI_TenantLocationSelection::KeepUnsentAnswers() {
    if (!location_) return;
    boost::json::object ticks;
    for (const auto& g : questionGroups)
        for (const auto& q : g->Group.Questions) {
            // The ticks stand in the order of the choices, without an id of their own, which is
            // why ApplyUnsentAnswers compares the number of choices.
            boost::json::array a;
            for (const auto& c : q.Choices) a.push_back(c.Answer);
            ticks[q.id] = std::move(a);
        }
    Platform::Preferences::Instance().SetString(UnsentAnswersKey(location_->ID), boost::json::serialize(ticks));
}

void UI_TenantLocationSelection::ApplyUnsentAnswers(std::vector<Data::TextualQuestionsData::SubAreaQuestions>& groups) const {
    if (!location_) return;
    const std::string key = UnsentAnswersKey(location_->ID);
    auto& prefs = Platform::Preferences::Instance();
    if (!prefs.HasKey(key)) return;
    std::error_code ec;
    boost::json::value stored = boost::json::parse(prefs.GetString(key), ec);
    // Unreadable content is removed, so the backend's answers apply and the warning does not
    // return at the next opening.
    if (ec || !stored.is_object()) {
        Platform::Log::Warning("[TenantLocationSelection] unreadable unsent answers dropped");
        prefs.DeleteKey(key);
        return;
    }
    for (auto& g : groups)
        for (auto& q : g.Questions) {
            // What the backend locked (sent choices) stays as the backend has it.
            if (!AreaEditAllowed(q)) continue;
            const auto* ticks = stored.get_object().if_contains(q.id);
            // A different number of choices means the question has changed since, and positions no
            // longer match: two stored ticks are not applied to a question with three choices.
            if (!ticks || !ticks->is_array() || ticks->get_array().size() != q.Choices.size()) continue;
            for (size_t i = 0; i < q.Choices.size(); ++i) {
                const auto& t = ticks->get_array()[i];
                // An entry that is not a boolean leaves the backend's answer for that choice.
                if (t.is_bool()) q.Choices[i].Answer = t.get_bool();
            }
        }
}

// ---- Order status and ordering ----

void UI_TenantLocationSelection::Update() {
    if (uploadPending_ && allowedToSendQuestions) SendAnswers();
    const double now = Object().GetEngine().Time();
    // True while the dwelling is missing or a room is pending; failed rooms do not count, as
    // OnConfiguration reports those.
    const bool waiting = !location_ || std::any_of(configState_.begin(), configState_.end(), [](int s) { return s == 0; });
    if (waiting && !configTimeoutTold_ && now - configRequestedAt_ > kConfigurationTimeoutSeconds) {
        // The timeout cancels no request: an answer that comes in later is still accepted, unless
        // a retry has overtaken it.
        ShowLoader(false);
        TellConfigurationsMissing();
    }
    UpdateOrderStatus();
}

void UI_TenantLocationSelection::UpdateOrderStatus() {
    // Both start true and are refuted by the first tile or group that does not comply. One unsaved
    // room is enough to lose ready, one unsubmitted room to lose ordered.
    bool ready = true, ordered = true;
    for (const auto& t : subAreaItems) {
        const auto& config = t->Configuration;
        if (!t->SubArea || !t->SubArea->HasTenantSaved || !config || config->EditorRight != Data::AccountType::TENANT)
            ready = false;
        if (!config || !config->ChoicesSubmitted) ordered = false;
    }
    for (const auto& g : questionGroups) {
        if (!g->IsReadyForOrder()) ready = false;
        if (!g->IsOrdered()) ordered = false;
    }
    // Not ready while a room or the questions are still missing: the order sends the whole
    // dwelling, so the resident must have seen all of it.
    const bool complete = location_ && questionsArrived_ &&
                          std::all_of(configState_.begin(), configState_.end(), [](int s) { return s == 1; });
    const auto before = orderItem.state;
    const std::string text = orderItem.textField;
    // With no tiles and no groups ordered would still be true, hence the check that there is at
    // least one. Already ordered takes precedence over ready.
    if (ordered && (!subAreaItems.empty() || !questionGroups.empty())) orderItem.AlreadyOrdered();
    else if (ready && complete) orderItem.SetSubmitDeadline();
    else orderItem.SetReadyForOrder();
    // This runs each frame, so listeners are told only when the state or its text really changed.
    if (orderItem.state != before || orderItem.textField != text) Notify();
}

void UI_TenantLocationSelection::OrderClicked() {
    if (orderRunning_ || !location_) return;
    // One editable room is enough to go on; after a successful order none is left, so the button
    // then does nothing.
    const bool anyEditable =
        std::any_of(subAreas_.begin(), subAreas_.end(), [](const auto& sa) { return sa && sa->IsEditable; });
    if (!anyEditable) return;
    // Sends nothing yet: it shows the price and starts listening for the OK that calls Order.
    orderDisclaimer.Show(TotalPrice());
    disclaimerListening_ = true;
    Notify();
}

// Adds the selected design of each tile and the amount of each question group. The sum stays
// decimal; only CurrentTotal turns it into a float.
Platform::Decimal UI_TenantLocationSelection::TotalPrice() const {
    Platform::Decimal total(0, 2);
    for (const auto& t : subAreaItems) total = TenantPrices::Add(total, t->SelectedDesignCents);
    for (const auto& g : questionGroups) total = TenantPrices::Add(total, g->GetGroupCents());
    return total;
}

void UI_TenantLocationSelection::Order() {
    if (!location_ || orderRunning_) return;
    ShowLoader(true);
    disclaimerListening_ = false;  // a second OK sends nothing
    orderDisclaimer.Hide();
    // Set before the request, since a hook may answer immediately and OnOrdered would then clear
    // the flag too early.
    orderRunning_ = true;
    Platform::Ref<UI_TenantLocationSelection> self = MakeRef<UI_TenantLocationSelection>();
    Resolved().orderLocation(location_->ID, [self](bool ok) {
        if (UI_TenantLocationSelection* s = self.Get()) s->OnOrdered(ok);
    });
    Notify();
}

void UI_TenantLocationSelection::OnOrdered(bool ok) {
    ShowLoader(false);
    // Cleared for both outcomes, so that the resident can try again after a failure.
    orderRunning_ = false;
    if (!ok) {
        // Nothing changes: the choices stay unsent and the order button stays.
        Tell("Bestellen mislukt",
             "Uw keuzes zijn niet verzonden. Controleer uw internetverbinding en probeer het opnieuw.");
        Notify();
        return;
    }
    for (auto& t : subAreaItems) t->MarkSubmitted();
    // The rooms exist twice, here and in the dwelling, and both copies must be locked:
    // OrderClicked looks at these, while the manager was given the dwelling.
    for (auto& sa : subAreas_) sa->IsEditable = false;
    if (location_)
        for (auto& sa : location_->SubAreas) sa.IsEditable = false;
    for (auto& g : questionGroups) g->BlockQuestions();
    if (location_) Platform::Preferences::Instance().DeleteKey(UnsentAnswersKey(location_->ID));
    // Drops an upload that was still waiting, so that Update does not post answers after the order
    // has gone through.
    uploadPending_ = false;
    // The invitation for feedback is passed along as the follow-up of this message, so it is not
    // queued here beside it. It looks the messenger up again, as it runs later.
    Tell("Keuze ontvangen", "Bedankt, we hebben uw keuze succesvol ontvangen", [] {
        Messenger* m = Messenger::Instance();
        if (!m) return;
        m->AddDialog("Feedback", "Laat ons weten wat u vindt van deze app!", [](bool yes) {
            if (!yes) return;
            CentralManager* cm = CentralManager::Instance();
            if (cm && cm->openUrl) cm->openUrl(feedbackFormUrl);
            else Platform::Log::Info("[TenantLocationSelection] open " + feedbackFormUrl);
        }, "Ja, is goed", "Nee, liever niet");
    });
    // Recomputed directly, so that listeners see the new order state together with the locked
    // rooms.
    UpdateOrderStatus();
    Notify();
}

// Uses the messenger when there is one and the general notice otherwise; the follow-up is handed
// to whichever shows the message.
void UI_TenantLocationSelection::Tell(const std::string& header, const std::string& text, std::function<void()> then) {
    if (Messenger* m = Messenger::Instance()) m->AddMessage(header, text, std::move(then), "OK");
    else UserNotice::ShowMessage(header, text, std::move(then));
}

}  // namespace Velto::UI
