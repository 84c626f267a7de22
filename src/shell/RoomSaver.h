#pragma once
// Saving the room that is open, for the main menu and for whoever else saves: the room writes
// its products back into the configuration, a resident's room is photographed from five sides
// (ScreenshotManager), and the central manager posts the configuration. The answer says
// whether the backend has it:
//   - confirmed: the unsaved changes are cleared and the kept copy (KeptSaves) removed;
//   - not confirmed (no network, an error, a refusal): the unsaved changes stay, the kept copy
//     stays on the device, and the caller hears false: nothing that waited for the save may go
//     on as if it had worked.
// A resident's configuration is kept on the device before anything is sent, so closing the app
// during the upload loses nothing; after the next login of the same resident in the same
// environment, kept saves are offered again ("U heeft keuzes die nog niet zijn opgeslagen")
// until the backend confirms them.
//
// One save at a time: a save asked for while one runs is run once more after it (with the
// room as it is then), and every caller hears the answer of the save that included its
// changes. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "shell/KeptSaves.h"

namespace Velto {

class RoomSaver : public ArvoTools::Util::SceneSingleton<RoomSaver> {
public:
    using Done = std::function<void(bool saved)>;

    // How the room is photographed; the default asks the scene's ScreenshotManager.
    std::function<void(std::function<void()> then)> takeScreenshots;
    // How the room writes its products back into the configuration; the default asks the room
    // that the sub-area builder built.
    std::function<void()> writeBack;
    // The environment the session talks to (for the kept saves' keys).
    std::string environment;

    void Start() override;
    void OnDestroy() override;

    // Saves the selected sub-area's configuration (the selected design). `withScreenshots`:
    // a resident's save photographs the room first.
    void Save(bool withScreenshots, Done done);
    bool IsSaving() const { return saving_; }

    // The kept saves of the logged-in resident, offered one after another.
    void OfferKeptSaves();
    // Sends one kept save as it was kept; `done` hears whether the backend has it now.
    void SendKept(const Shell::KeptSave& save, Done done);

private:
    void Run();
    void Post();
    void Finish(bool ok);
    bool KeepCurrent();
    void OfferNext(std::vector<Shell::KeptSave> saves);
    std::string Owner() const;
    void OnEnviromentChanged(EnviromentChangedEvent& e);
    void OnTenantLoggedIn(TenantLoggedInEvent& e);

    bool saving_ = false;
    bool runAgain_ = false;
    bool againWithScreenshots_ = false;
    bool withScreenshots_ = false;
    std::vector<Done> waiting_;  // callers of the save that runs now
    std::vector<Done> next_;     // callers of the save that runs after it
    std::string keptOwner_, keptSubArea_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

}  // namespace Velto
