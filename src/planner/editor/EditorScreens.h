#pragma once
// The product editor's screens, in the Messenger's look on a desktop canvas:
//   UI_ProductEditorSelect   the list of test products, refresh and open (needs a mouse)
//   UI_ProductEditor         property view (typed pose), material view, connector list,
//                            variation profile list, context menus, save, preview and exit
//   UI_ProductEditorPreview  the product in a test room, and the way back
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/Product.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}
namespace Platform::UI {
class Button;
class Image;
class InputField;
class Text;
class Toggle;
}  // namespace Platform::UI

class Connector;
class EditController;

// Whether the device has a mouse; the editor is refused without one. The app may replace it
// (a touch-only device answers false).
struct EditorDevice {
    static inline std::function<bool()> HasMouse = [] { return true; };
};

namespace Velto::UI {

// The canvas every editor screen draws on: reference 1920 x 1080, for desktop windows.
Platform::SceneObject& EditorCanvas(Platform::SceneObject& owner, const std::string& name, int sortingOrder);

class UI_ProductEditorSelect : public Platform::Component {
public:
    static UI_ProductEditorSelect& Build(Platform::SceneObject& owner);
    void Refresh();
    void Select(size_t index);
    void Load();
    const std::vector<Velto::Data::ProductReference>& Products() const { return products_; }
    void Start() override;

private:
    void Rebuild();
    std::vector<Velto::Data::ProductReference> products_;
    std::optional<size_t> selected_;
    Platform::SceneObject* list_ = nullptr;
    Platform::UI::Text* status_ = nullptr;
    Platform::UI::Button* load_ = nullptr;
    std::vector<Platform::Connection> connections_;
    std::vector<Platform::Connection> rowClicks_;
    uint64_t generation_ = 0;
};

class UI_ProductEditor : public Platform::Component {
public:
    static UI_ProductEditor& Build(Platform::SceneObject& owner);

    // The six pose fields (X, Y, Z, RX, RY, RZ).
    Platform::UI::InputField* fields[6] = {};
    Platform::UI::Text* header = nullptr;
    Platform::UI::Toggle* glossyToggle = nullptr;
    Platform::UI::Toggle* specularToggle = nullptr;
    Platform::UI::Text* smoothnessValue = nullptr;
    Platform::UI::Text* reflectionValue = nullptr;
    Platform::SceneObject* canvas = nullptr;
    Platform::SceneObject* connectorList = nullptr;
    Platform::SceneObject* profileList = nullptr;

    // What the property view does with a typed value (field 0..5): false when it is refused.
    bool ApplyTypedValue(int field, const std::string& text);
    void RefreshFields();
    void RebuildConnectorList();
    void RebuildProfileList();
    // The context menu of a right click.
    void OpenContextMenu(Platform::Vector2 screenPosition, int hitType, Platform::SceneObject* hit);
    // Labels of the connector list in order ("Connections", names, "SubProducts", ...).
    std::vector<std::string> ConnectorListLabels() const;
    std::vector<std::string> ProfileListLabels() const;

    void Start() override;
    void OnDestroy() override;

private:
    void Bind(EditController& controller);
    void MaterialChanged();
    std::vector<Platform::Connection> connections_;
    std::vector<Platform::Connection> listClicks_;
    std::vector<Platform::Connection> profileClicks_;
    std::vector<std::pair<Connector*, Platform::UI::Image*>> listBorders_;
    Platform::Connection keys_;
    bool bound_ = false;
};

class UI_ProductEditorPreview : public Platform::Component {
public:
    static UI_ProductEditorPreview& Build(Platform::SceneObject& owner);
    void Start() override;
    void Back();

private:
    std::vector<Platform::Connection> connections_;
    // What the preview made, taken away again when it ends.
    Platform::Ref<Platform::SceneObject> builder_, controller_;
};

}  // namespace Velto::UI
