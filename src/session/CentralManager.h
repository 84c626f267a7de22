#pragma once
// The driver of the session: who is logged in and what is selected, the session token for
// every backend call, the version check at start-up, keeping the session alive and filling
// the product catalogue after each login.
//
// Usage: one CentralManager in the start scene; screens reach it through
// CentralManager::Instance() and call its operations, which answer through callbacks on the
// main thread. Operations that need a user do nothing without one (no request, no callback)
// unless noted. Backend failures reach the user through the Messenger in Dutch.
//
// Lifecycle: Awake installs the catalogue's session hooks; Start subscribes to UserChanged
// and schedules the version check (0.5 s); every physics step checks the refresh timer, every
// frame the screen size; returning from the background refreshes the session. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SceneSingleton.h"
#include "data/Account.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Product.h"
#include "net/ApiManager.h"
#include "platform/Signal.h"

namespace Velto {

// Time since a moment, on the engine's clock (frame time), so tests can step it.
class Stopwatch {
public:
    void Restart(double now) {
        running_ = true;
        startedAt_ = now;
    }
    void Start(double now) {
        if (!running_) Restart(now);
    }
    void Reset() { running_ = false; }
    bool IsRunning() const { return running_; }
    double Elapsed(double now) const { return running_ ? now - startedAt_ : 0.0; }

private:
    bool running_ = false;
    double startedAt_ = 0.0;
};

class CentralManager : public ArvoTools::Util::SceneSingleton<CentralManager> {
public:
    using UserPtr = std::shared_ptr<Data::User>;
    using LocationPtr = std::shared_ptr<Data::Location>;
    using SubAreaPtr = std::shared_ptr<Data::SubAreaData>;
    using DesignPtr = std::shared_ptr<Data::DesignData>;
    using ProjectPtr = std::shared_ptr<Data::Project>;
    using ProductPtr = std::shared_ptr<Data::ProductData>;
    using Bytes = Data::ApiManager::Bytes;

    using LoginCallback = std::function<void(bool success, UserPtr user, const std::string& error)>;
    using SuccessCallback = std::function<void(bool success)>;
    using TermsCallback = std::function<void(bool success, const std::string& response)>;

    enum class FillState { Idle, Running, Done, Failed };

    static constexpr double kVersionCheckDelaySeconds = 0.5;
    static constexpr double kCatalogueDelaySeconds = 0.1;
    static constexpr double kSessionRefreshSeconds = 20 * 60;

    // Change notifications; each starts with one do-nothing subscriber.
    Platform::Signal<LocationPtr> OnLocationChanged;
    Platform::Signal<SubAreaPtr> OnSubAreaChanged;
    Platform::Signal<DesignPtr> DesignChanged;

    Data::ApiManager apiManager;
    // Called with the new user whenever a different user is set (not a global event).
    Platform::Signal<UserPtr> UserChanged;

    std::vector<Data::Project> Projects;  // never filled
    std::vector<Data::SubAreaData> ReferenceAreas;
    // The product editor's choice and the product it edits.
    std::optional<Data::ProductReference> selectedRef;
    ProductPtr selecedProd;
    Stopwatch timer;
    int savedScreenRes[2] = {0, 0};

    // Settings of the scene.
    std::string storePageUrl = "https://play.google.com/store/apps/details?id=nl.tralvo.app";
    // How an external address is opened (the platform's browser or store); logs by default.
    std::function<void(const std::string& url)> openUrl;
    // What the session-expired message's "OK" runs: the main menu's log-out. Without one, the
    // manager's own LogOut.
    std::function<void()> sessionExpiredLogOut;
    // How a new screen size is applied as the windowed resolution.
    std::function<void(int width, int height)> applyResolution;

    CentralManager();

    // --- Session and selection ---
    const UserPtr& CurrentUser() const { return _currentUser; }
    // Ignores none and the same user; otherwise stores it and calls UserChanged.
    void SetCurrentUser(UserPtr user);
    bool HasUser() const { return _currentUser != nullptr; }
    const LocationPtr& SelectedLocation() const { return _currentLocation; }
    void SetSelectedLocation(LocationPtr location);
    bool HasLocation() const { return _currentLocation != nullptr; }
    const std::vector<Data::Location>& Locations() const { return _locations; }
    bool HasSubArea() const { return _subarea != nullptr; }
    const SubAreaPtr& SelectedSubArea() const { return _subarea; }
    void SetSelectedSubArea(SubAreaPtr subarea);
    // The selected sub-area's configuration's selected design, or none.
    DesignPtr SelectedDesign() const;
    void SetSelectedDesign(DesignPtr design);
    const ProjectPtr& SelectedProject() const { return _selectedProject; }
    void SetSelectedProject(ProjectPtr project) { _selectedProject = std::move(project); }

    // Planner login.
    void LogIn(const std::string& email, const std::string& password, LoginCallback callback);
    // Resident login.
    void LogIn(const std::string& houseNumber, const std::string& houseNumberAddition, const std::string& postcode,
               const std::string& pin, LoginCallback callback);
    // A resident session from a deep link's token, sent unchanged on later requests.
    void DeepLinkLogin(const std::string& token);
    // Clears the selection and the session token (wiped in the user object, which every holder
    // shares); the user object stays until the next login replaces it.
    void LogOut();
    void RefreshSession(SuccessCallback callback);
    void AcceptTerms(TermsCallback callback);

    // --- Backend wrappers ---
    void GetLocations(std::function<void(const std::vector<Data::Location>&)> callback);
    void GetReferenceAreas(std::function<void(const std::optional<std::vector<Data::SubAreaData>>&)> callback);
    void GetLatestConfiguration(const std::string& configID, bool debug,
                                std::function<void(std::shared_ptr<Data::ConfigurationData>)> callback);
    void GetTextualQuestions(std::function<void(const std::string& response)> callback);
    void PostTextualQuestions(const std::string& json, std::function<void()> callback);
    void OrderLocation(const std::string& locationID, SuccessCallback callback);
    void PostScreenshot(const std::string& subareaID, const std::string& sideName, const Bytes& bytes,
                        SuccessCallback callback);
    void SaveCurrentConfiguration(bool choicesSubmitted, SuccessCallback callback);
    void SaveCurrentDesign(SuccessCallback callback);
    void GetProductMetaData(const std::string& productID, bool storeInCatalogue,
                            std::function<void(std::optional<Data::ProductData>)> callback);
    void GetProductPicture(const std::string& productID,
                           std::function<void(std::shared_ptr<Data::PictureSprite>)> callback);
    void GetVariationTexture(const std::string& groupID, const std::string& variationName,
                             std::function<void(std::shared_ptr<Platform::Texture>)> callback);
    void GetTestProducts(Data::ApiManager::ProductIndexCallback callback);
    void GetTestProduct(const std::string& id, Data::ApiManager::ProductCallback callback);
    void UpdateProduct(const std::string& id, const boost::json::object& json, Data::ApiManager::TextCallback callback);
    void UpdateVariationGroupProfile(const std::string& id, const boost::json::object& json,
                                     Data::ApiManager::TextCallback callback = {});
    void GetCompatibleVersion(Data::ApiManager::VersionCallback callback);
    // Every published product's record into the catalogue; the callback runs once all have answered.
    void PopulateProductCatalogue(std::function<void()> callback);
    FillState CatalogueFillState() const { return fillState_; }
    // Product records the last finished fill asked for and could not get (a failed request or
    // an unreadable record); the user has been told.
    size_t MissingCatalogueRecords() const { return missingRecords_; }

    // --- Versions ---
    // Whether the app (major, minor, build) is older than the version text. Nothing, with the
    // user's message, when the text is missing or not three whole numbers.
    std::optional<bool> IsAppOlderThan(const std::string& versionText) const;
    // The version document's two checks (the start-up check calls it when the document arrives).
    void CheckVersionDocument(const boost::json::object& versionInfo);

    // --- Lifecycle ---
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void OnUserChanged(UserPtr user);
    const std::string& Token() const;
    double Now() const;
    void ShowJsonError(const std::string& title, const std::string& error) const;
    void ShowMessage(const std::string& title, const std::string& text, std::function<void()> action = {},
                     const std::string& button = "OK") const;
    void OpenStorePage() const;
    void OnLoggedIn(const std::optional<Data::User>& user, Data::AccountType type, const LoginCallback& callback,
                    bool success, const std::string& error);

    UserPtr _currentUser;
    LocationPtr _currentLocation;
    std::vector<Data::Location> _locations;
    SubAreaPtr _subarea;
    ProjectPtr _selectedProject;

    Platform::Connection userChangedHandler_;
    std::vector<Platform::Connection> placeholders_;  // the do-nothing subscribers
    // Which user's products the catalogue holds: the user id, or the token of a deep link.
    std::string catalogueOwner_;
    uint64_t fillGeneration_ = 0;
    FillState fillState_ = FillState::Idle;
    size_t missingRecords_ = 0;
};

}  // namespace Velto
