#pragma once
// The blocking wait overlay ("laden...") and the small background-activity indicator, used
// while screens load or downloads run. The indicator stays up while any requester holds it;
// requesters are compared by identity.
#include <string>
#include <vector>

#include "core/SceneSingleton.h"

namespace Platform::UI {
class Text;
}

namespace Velto::UI {

class Loader : public ArvoTools::Util::SceneSingleton<Loader> {
public:
    Platform::SceneObject* window = nullptr;
    Platform::UI::Text* waitTxt = nullptr;
    Platform::SceneObject* backgroundLoader = nullptr;

    void Show(const std::string& waitMessage);
    void Hide();
    bool IsShowing() const { return _isShowing; }
    void UpdateText(const std::string& waitMessage);
    void ShowBackgroundLoader(const void* p_reference);
    void HideBackgroundLoader(const void* p_reference);
    size_t ActiveLoaderCount() const { return activeLoaders.size(); }

    void Update() override;

private:
    std::vector<const void*> activeLoaders;
    bool _isShowing = false;
    std::vector<Platform::SceneObject*> dots_;
    friend Loader& BuildLoader(Platform::Engine& engine);
};

// Builds the loader's canvas (under the messenger's) and returns the component.
Loader& BuildLoader(Platform::Engine& engine);

}  // namespace Velto::UI
