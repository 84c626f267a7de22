/*
 * Saves the selected sub-area one run at a time and offers a resident's unconfirmed saves again
 * after login. A run goes from Save through Run, which updates the configuration, keeps a local
 * copy and may photograph the room, to Post and then Finish, which answers the callers. Requests
 * that arrive meanwhile gather in next_ for one follow-up run. Kept saves take a separate path,
 * OfferNext and SendKept, which does not touch the saving_ state. Asynchronous callbacks test the
 * life token before they use the object.
 */
#include "shell/RoomSaver.h"

#include <chrono>

#include "core/ChangeManager.h"
#include "core/SettingsFile.h"
#include "net/WebRequesterSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "products/SubArea.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "shell/ScreenshotManager.h"
#include "ui/Messenger.h"

namespace Velto {

using ArvoTools::GlobalEvents::Subscription;

namespace {
double Now() {
    using namespace std::chrono;
    // Wall-clock time, because savedAt is stored on the device and must still mean something after
    // a restart, which a steady clock does not promise.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

void RoomSaver::Start() {
    // An environment set beforehand wins over the settings' default; a later change event replaces
    // either.
    if (environment.empty()) {
        if (const WebRequesterSetting* s = ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance().Default())
            environment = s->Name();
    }
    subscriptions_.push_back(Subscription::To(this, &RoomSaver::OnEnviromentChanged));
    subscriptions_.push_back(Subscription::To(this, &RoomSaver::OnTenantLoggedIn));
}

void RoomSaver::OnDestroy() { subscriptions_.clear(); }

void RoomSaver::OnEnviromentChanged(EnviromentChangedEvent& e) { environment = e.enviromentName; }

void RoomSaver::OnTenantLoggedIn(TenantLoggedInEvent&) {
    // After the flow's own reaction to the login, so that the question shows over its screen.
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    Object().GetEngine().WaitSeconds(Token(), 0.5, [this, alive] {
        // The wait can outlast this object, so both the token's existence and its alive flag are
        // tested before this is used.
        if (alive.expired() || !alive.lock()->alive) return;
        OfferKeptSaves();
    });
}

std::string RoomSaver::Owner() const {
    CentralManager* m = CentralManager::Instance();
    const auto& user = m ? m->CurrentUser() : nullptr;
    // With no manager, no user or another account type the owner is empty, and then nothing is
    // kept or offered.
    if (!user || user->Type != Data::AccountType::TENANT) return {};
    return user->ID;  // empty for a deep-link session, whose resident the app does not know
}

void RoomSaver::Save(bool withScreenshots, Done done) {
    if (saving_) {
        // All requests made during a run share one follow-up. If Save(false) and Save(true) arrive
        // while one runs, a single run with screenshots answers both.
        runAgain_ = true;
        againWithScreenshots_ = againWithScreenshots_ || withScreenshots;
        next_.push_back(std::move(done));
        return;
    }
    saving_ = true;
    withScreenshots_ = withScreenshots;
    waiting_.push_back(std::move(done));
    Run();
}

void RoomSaver::Run() {
    CentralManager* m = CentralManager::Instance();
    if (!m || !m->HasSubArea() || !m->SelectedSubArea()->ConfigurationData || !m->SelectedDesign()) {
        Platform::Log::Warning("[RoomSaver.Save] no sub-area with a design to save");
        Finish(false);
        return;
    }
    // The write-back comes first because the kept copy and the post both take their content from
    // the configuration.
    if (writeBack) {
        writeBack();
    } else if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) {
        if (auto* room = dynamic_cast<SubArea*>(builder->CurrentSubArea())) room->UpdateCurrentConfigurationData();
    }
    KeepCurrent();  // before anything is sent: closing the app during the upload loses nothing
    if (!withScreenshots_) {
        Post();
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    auto then = [this, alive] {
        if (alive.expired() || !alive.lock()->alive) return;
        Post();
    };
    if (takeScreenshots) {
        takeScreenshots(then);
    } else if (ScreenshotManager* shots = ScreenshotManager::Instance()) {
        shots->TakeRoomScreenShots(then);
    } else {
        then();
    }
}

bool RoomSaver::KeepCurrent() {
    // Cleared first, so that Finish cannot remove a copy left by an earlier save when this run
    // keeps none.
    keptOwner_.clear();
    keptSubArea_.clear();
    CentralManager* m = CentralManager::Instance();
    const std::string owner = Owner();
    if (!m || owner.empty() || !m->HasSubArea()) return false;
    const auto& area = m->SelectedSubArea();
    std::optional<boost::json::object> body = area->ConfigurationData ? area->ConfigurationData->ToJson(false) : std::nullopt;
    if (!body) return false;
    Shell::KeptSave save;
    save.owner = owner;
    save.environment = environment;
    save.subAreaID = area->ID;
    save.subAreaName = area->DisplayName();
    save.savedAt = Now();
    save.configuration = std::move(*body);
    if (!Shell::KeptSaves::Keep(save)) return false;
    // Set only once the copy is really stored; Finish uses these keys to remove it after a
    // confirmed save.
    keptOwner_ = owner;
    keptSubArea_ = area->ID;
    return true;
}

void RoomSaver::Post() {
    CentralManager* m = CentralManager::Instance();
    // Tested again, since the selection can change while the screenshots are taken.
    if (!m || !m->SelectedDesign()) {
        Finish(false);
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    m->SaveCurrentDesign([this, alive](bool ok) {
        if (alive.expired() || !alive.lock()->alive) return;
        Finish(ok);
    });
}

void RoomSaver::Finish(bool ok) {
    if (ok) {
        if (!keptOwner_.empty()) Shell::KeptSaves::Forget(keptOwner_, environment, keptSubArea_);
        // Only what this save carried is saved; changes made meanwhile are saved by the next run.
        if (!runAgain_) ArvoTools::ChangeManager::Instance().ClearChanges();
    } else {
        Platform::Log::Warning("[RoomSaver.Save] the backend did not confirm the save; the changes stay");
    }
    // The callers move to a local because a callback may call Save again and change the member
    // lists.
    std::vector<Done> callers = std::move(waiting_);
    waiting_.clear();
    if (runAgain_) {
        // saving_ stays true here, so a Save made from a callback below joins next_ and sets
        // runAgain_ for yet another run. The waiting list and flags must be in place before the
        // callbacks run.
        runAgain_ = false;
        withScreenshots_ = againWithScreenshots_;
        againWithScreenshots_ = false;
        waiting_ = std::move(next_);
        next_.clear();
        for (Done& d : callers)
            if (d) d(ok);
        Run();
        return;
    }
    // Cleared before the callbacks, so a Save made from one of them starts at once instead of
    // queueing behind a run that has ended.
    saving_ = false;
    for (Done& d : callers)
        if (d) d(ok);
}

void RoomSaver::OfferKeptSaves() {
    const std::string owner = Owner();
    if (owner.empty()) return;
    OfferNext(Shell::KeptSaves::For(owner, environment));
}

void RoomSaver::OfferNext(std::vector<Shell::KeptSave> saves) {
    if (saves.empty()) return;
    Messenger* messenger = Messenger::Instance();
    if (!messenger) return;
    // Takes one save off the list and passes the rest on with the answer: of two saves, the second
    // is asked about only after the first is declined or its sending has ended.
    Shell::KeptSave save = std::move(saves.front());
    saves.erase(saves.begin());
    const std::string room = save.subAreaName.empty() ? std::string("een ruimte") : save.subAreaName;
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    messenger->AddDialog(
        "Niet opgeslagen keuzes",
        "U heeft keuzes die nog niet zijn opgeslagen (" + room +
            "). Wilt u ze nu alsnog opslaan? Kiest u \"Later\", dan vragen we het de volgende keer opnieuw.",
        [this, alive, save, saves](bool send) {
            if (alive.expired() || !alive.lock()->alive) return;
            if (!send) {
                OfferNext(saves);
                return;
            }
            // The result is ignored on purpose of order: a failed send leaves its copy kept, and
            // the next save is still offered.
            SendKept(save, [this, alive, saves](bool) {
                if (alive.expired() || !alive.lock()->alive) return;
                OfferNext(saves);
            });
        },
        "Opslaan", "Later");
}

void RoomSaver::SendKept(const Shell::KeptSave& save, Done done) {
    CentralManager* m = CentralManager::Instance();
    // The user may have changed while the dialog was open; a kept save goes out only under the
    // account that made it.
    if (!m || !m->CurrentUser() || m->CurrentUser()->ID != save.owner) {
        if (done) done(false);
        return;
    }
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    // Captured at sending, so the removal uses this key even if the environment changes before the
    // answer.
    const std::string env = environment;
    m->apiManager.PostConfiguration(
        save.subAreaID, save.configuration, m->CurrentUser()->Token,
        [alive, save, env, done](bool ok, const std::string& error) {
            if (alive.expired() || !alive.lock()->alive) return;
            if (ok) {
                Shell::KeptSaves::Forget(save.owner, env, save.subAreaID);
                if (Messenger* messenger = Messenger::Instance()) messenger->AddNotification("Succesvol opgeslagen!");
            } else if (Messenger* messenger = Messenger::Instance()) {
                messenger->AddJsonErrorMessage("Opslaan is niet gelukt", error);
            }
            if (done) done(ok);
        });
}

}  // namespace Velto
