#pragma once
// The dwelling overview a resident sees after logging in: the address, one tile per room that
// can be furnished (bathroom, kitchen, toilet) with its status and the price of its choices,
// the project's questions per area, and the order status with the button that sends the final
// choices after the disclaimer.
//
// Lifecycle: one object of the flow state "TenantLocationSelection"; it shows when the state is
// entered, hides when it ends and is destroyed after the hide animation. Start asks the
// backend for the dwelling, every room's latest configuration and the questions; Update decides
// the order status every frame and sends answer uploads (at most one at a time, all answers
// of one frame in one upload). Main thread only.
//
// Failures: a configuration that does not arrive within kConfigurationTimeoutSeconds (or fails)
// leaves the rest usable and offers to try again; an answer upload that fails is told once and
// sent again with the next change or the next opening (the unsent answers are kept on this
// device until the backend confirms them); an order the backend did not confirm is told, and
// nothing is shown as ordered.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Questions.h"
#include "platform/Engine.h"
#include "platform/Signal.h"
#include "products/DesignPrefetch.h"
#include "tenant/TenantOrder.h"
#include "tenant/TenantQuestions.h"
#include "tenant/TenantSubAreaItem.h"
#include "ui/UIScreen.h"

namespace ArvoTools::Flow {
class FlowStateComponent;
}

namespace Velto::UI {

class UI_TenantLocationSelection : public UIScreen {
public:
    // What the overview asks of the backend; the default goes through the central manager.
    struct Backend {
        std::function<void(std::function<void(const std::vector<Data::Location>&)>)> getLocations;
        std::function<void(const std::string& subAreaId, std::function<void(std::shared_ptr<Data::ConfigurationData>)>)>
            getLatestConfiguration;
        std::function<void(std::function<void(const std::string& response)>)> getQuestions;
        // ok is false when the backend did not confirm the answers.
        std::function<void(const std::string& json, std::function<void(bool ok)>)> postQuestions;
        std::function<void(const std::string& locationId, std::function<void(bool ok)>)> orderLocation;
    };
    static Backend CentralManagerBackend();
    // Tests replace it; empty members fall back to the central manager.
    static inline Backend backend;

    static constexpr double kConfigurationTimeoutSeconds = 20.0;
    // The feedback form opened after ordering (a setting).
    static inline std::string feedbackFormUrl = "https://www.tralvo.nl/feedback";
    // Where the answers not yet confirmed by the backend are kept, per dwelling.
    static std::string UnsentAnswersKey(const std::string& locationId);

    // The global event raised when a tile is chosen (moves the flow on to the room).
    std::string _subscribeEvent = "TenantAreaSelectedEvent";

    std::string txtAddress;
    std::vector<std::unique_ptr<UI_TenantSubAreaItem>> subAreaItems;
    std::vector<std::unique_ptr<UI_TenantQuestionGroup>> questionGroups;
    UI_TenantOrderItem orderItem;
    UI_TenantOrderDisclaimer orderDisclaimer;
    bool goTenantQuestions = false;  // the question area is shown
    bool questionLoader = false;     // its busy indicator
    int callbackCount = 0;
    int subareaCount = 0;
    int orderedCount = 0;
    int subareaDataCount = 0;
    double questionStartTime = 0;
    bool allowedToSendQuestions = true;

    // Redraws the view (set by the view).
    Platform::Signal<> Changed;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnHideDone() override;

    // --- What a finger does ---
    void SelectTile(size_t index);
    void AnswerQuestion(size_t group, size_t question, size_t choice);
    void OrderClicked();
    void DisclaimerOk() { orderDisclaimer.OkClicked(); }
    void DisclaimerCancel() { orderDisclaimer.CancelClicked(); }

    // --- State ---
    const std::shared_ptr<Data::Location>& CurrentLocation() const { return location_; }
    const std::vector<std::shared_ptr<Data::SubAreaData>>& SubAreas() const { return subAreas_; }
    // The amount to be invoiced: every tile's price and every group's answers, exact cents.
    Platform::Decimal TotalPrice() const;
    bool UploadRunning() const { return !allowedToSendQuestions; }
    bool UploadPending() const { return uploadPending_; }
    bool OrderRunning() const { return orderRunning_; }
    // The overview on screen now, or none (the main menu's cost button reads its total).
    static UI_TenantLocationSelection* Current();
    static float CurrentTotal();

    // Queues one upload of every answer (what an answered question does).
    void RequestUpload();
    // The order status of this frame (Update calls it).
    void UpdateOrderStatus();
    // Asks again for the configurations that did not arrive.
    void RetryConfigurations();
    // The question answered last, once (the view brings the one after it into sight).
    bool TakeAnswered(size_t& group, size_t& question);

private:
    friend class UI_TenantLocationSelectionView;
    Backend Resolved() const;
    void OnLocations(const std::vector<Data::Location>& locations);
    void RequestConfiguration(size_t index);
    void OnConfiguration(size_t index, uint64_t generation, std::shared_ptr<Data::ConfigurationData> config);
    void LoadQuestions();
    void OnQuestions(const std::string& response);
    void SendAnswers();
    void OnAnswersSent(bool ok);
    void KeepUnsentAnswers();
    void ApplyUnsentAnswers(std::vector<Data::TextualQuestionsData::SubAreaQuestions>& groups) const;
    void Order();
    void OnOrdered(bool ok);
    void CheckAlreadySent();
    void TellConfigurationsMissing();
    void Tell(const std::string& header, const std::string& text, std::function<void()> then = {});
    void Notify() { Changed.Invoke(); }
    std::string AnswersBody() const;

    std::shared_ptr<Data::Location> location_;
    std::vector<std::shared_ptr<Data::SubAreaData>> subAreas_;
    // Per sub-area: 0 waiting, 1 arrived, 2 failed; the generation ignores answers of a request
    // that was asked again.
    std::vector<int> configState_;
    std::vector<uint64_t> configGeneration_;
    double configRequestedAt_ = 0;
    bool configTimeoutTold_ = false;
    bool questionsArrived_ = false;
    bool uploadPending_ = false;
    bool uploadFailedTold_ = false;
    bool orderRunning_ = false;
    bool disclaimerListening_ = false;
    bool answered_ = false;
    size_t answeredGroup_ = 0, answeredQuestion_ = 0;
    ArvoTools::Flow::FlowStateComponent* fsComp_ = nullptr;
    std::vector<Platform::Connection> connections_;
    std::vector<Platform::Connection> groupConnections_;
    std::vector<Platform::Connection> tileConnections_;
    // The looks of each room on a tile, prepared for the GL driver while the overview shows
    // (the design's products asked for ahead, the files let go once their materials are drawn).
    std::vector<std::unique_ptr<DesignPrefetch>> warmUps_;
    Platform::Connection disclaimerOk_;
};

}  // namespace Velto::UI
