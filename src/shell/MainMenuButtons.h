#pragma once
// The main menu's round buttons and their option panels.
//
// A button is a circle (btnSelect) with a caption, and beside it an option panel: the object
// that carries this component and its animator ("screen": show and hide clips). Tapping the
// circle unfolds or folds the panel. An unfolded panel folds by itself hideDelay (3 s) after
// its show animation ended unless it was folded meanwhile; scrolling a stack button's option
// list starts the 3 s again. UI_MainMenuButton has one option (btnOption), which notifies and
// folds; UI_MainMenuStackButton has a list of options made from MainMenuStackButtonOption
// entries, whose selection notifies with the option's data and leaves the panel as it is.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "platform/Signal.h"
#include "ui/AnimatedComponent.h"

namespace Platform {
class SceneObject;
class Texture;
namespace UI {
class Button;
class CanvasGroup;
class Image;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace UI
}  // namespace Platform

namespace Velto::UI {

class MainMenuStackButtonOption {
public:
    MainMenuStackButtonOption(std::string title, std::any data, std::shared_ptr<Platform::Texture> icon, bool interactable)
        : Title(std::move(title)), Data(std::move(data)), Icon(std::move(icon)), Interactable(interactable) {}
    std::string Title;
    std::any Data;
    std::shared_ptr<Platform::Texture> Icon;
    bool Interactable = true;
};

class UI_MainMenuStackItem : public Platform::Component {
public:
    std::string Title;
    std::any Data;
    Platform::Signal<UI_MainMenuStackItem*> OnSelected;
    Platform::UI::Button* button = nullptr;
    Platform::UI::Text* txtTitle = nullptr;
    Platform::UI::Image* imgIcon = nullptr;

    void Init(const MainMenuStackButtonOption& option);

private:
    Platform::Connection clicked_;
};

// What both kinds share: the panel's show and hide with the automatic fold.
class MainMenuPanel : public ArvoTools::UI::AnimatedComponent {
public:
    Platform::Signal<> OnExpanded;
    Platform::UI::Button* btnSelect = nullptr;
    Platform::UI::CanvasGroup* canvasGroup = nullptr;
    Platform::UI::Text* txtTitle = nullptr;
    float hideDelay = 3.0f;
    bool isWaitingHide = false;

    bool Interactable() const;
    void SetInteractable(bool on);
    // Unfolded (showing or unfolding).
    bool IsOpen() const { return open_; }
    // The whole button in the menu: circle, caption and panel.
    Platform::SceneObject& ButtonRoot() const;
    void SetButtonShown(bool shown);
    bool IsButtonShown() const;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Show(float delay) override;
    void Hide(float delay) override;
    void OnShowDone() override;
    void OnHideDone() override;
    // (Re)starts the automatic fold.
    void RestartHideTimer();

protected:
    virtual void OnFolded() {}
    std::vector<Platform::Connection> connections_;

private:
    bool open_ = false;
    unsigned hideGeneration_ = 0;
};

class UI_MainMenuButton : public MainMenuPanel {
public:
    Platform::Signal<> OnOptionSelected;
    Platform::UI::Button* btnOption = nullptr;

    void Start() override;
    void SetText(const std::string& text);
};

class UI_MainMenuStackButton : public MainMenuPanel {
public:
    Platform::Signal<> Collapsed;
    Platform::Signal<const std::any&> OnOptionSelected;
    Platform::UI::Text* imgIcon = nullptr;  // the circle's glyph
    Platform::UI::ScrollRect* scrollRect = nullptr;
    Platform::UI::RectTransform* rootOptions = nullptr;
    std::vector<UI_MainMenuStackItem*> items;

    void Start() override;
    void Hide(float delay) override;
    void SetTextAndIcon(const std::string& text, const std::string& glyph);
    void SetOptions(const std::vector<MainMenuStackButtonOption>& options);

private:
    std::vector<Platform::Connection> itemConnections_;
};

}  // namespace Velto::UI
