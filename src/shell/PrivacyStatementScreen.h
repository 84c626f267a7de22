#pragma once
// The privacy statement: read-only from the login form's link (only "Sluiten"), or in accept
// mode after a first login ("Akkoord" / "Annuleren"), when the answer goes to the callback.
// Each Show makes a new screen from the template "PrivacyStatementScreen"; the screen exists
// only while it is shown. The text is a packaged resource (ui/text/PrivacyStatement.txt).
#include <functional>
#include <vector>

#include "platform/Signal.h"

#include "platform/Component.h"

namespace Platform {
class SceneObject;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Platform

using PrivacyStatementCallback = std::function<void(bool isYes)>;

class PrivacyStatementScreen : public Platform::Component {
public:
    Platform::UI::Button* btnAccept = nullptr;
    Platform::UI::Button* btnCancel = nullptr;
    Platform::UI::Button* btnClose = nullptr;
    Platform::UI::Text* txtBody = nullptr;

    // The screen shown last, or null when none is shown.
    static PrivacyStatementScreen* Instance() { return _instance; }
    static void Show(bool isReadOnly, PrivacyStatementCallback callback);
    void Hide();
    void OnDestroy() override;

private:
    void Setup(bool isReadOnly);
    void Answer(bool isYes);

    std::vector<Platform::Connection> connections_;
    static PrivacyStatementScreen* _instance;
    PrivacyStatementCallback cachedCallback;
};

namespace Velto::UI {
// Builds the screen on `root` (template "PrivacyStatementScreen").
void BuildPrivacyStatementScreen(Platform::SceneObject& root);
}  // namespace Velto::UI
