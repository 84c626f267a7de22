#pragma once
// The resident's choice panel: a rounded white card along the bottom of the screen with the open
// product's name, one row of tiles per variation group (picture, name, extra price; the chosen
// tile framed in the accent blue) and, when the product may be exchanged, the "Product Opties"
// row. It redraws itself from TenantConfig whenever the screen's state changes; a tapped tile
// is passed to TenantConfig::SelectTile.
//
//   auto& panel = UI_TenantChoicePanel::Build(canvas, config);   // hidden until a panel opens
//
// Main thread only.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
class Texture;
}  // namespace Platform
namespace Velto::Data {
class ProductData;
class VariationData;
class VariationGroup;
}  // namespace Velto::Data

namespace Velto::UI {

class TenantConfig;

class UI_TenantChoicePanel : public Platform::Component {
public:
    // Tile size and spacing in canvas units (reference 1080 x 1920).
    static constexpr float kTileWidth = 230;
    static constexpr float kTileHeight = 270;
    static constexpr float kTileGap = 24;
    static constexpr float kRowLabel = 64;
    static constexpr float kMargin = 36;
    static constexpr float kHeader = 130;
    static constexpr float kEdge = 24;
    static constexpr float kMinTileHeight = 200;
    static constexpr float kMinWideTileHeight = 120;
    // Where the main menu's row ends, in canvas units from the top left.
    static constexpr float kMenuRight = 1080;
    static constexpr float kMenuBottom = 270;

    static UI_TenantChoicePanel& Build(Platform::SceneObject& canvas, TenantConfig& config);

    // Rebuilds the card from the screen's state (hidden while no panel is open).
    void Refresh();
    int TileCount() const { return tiles_; }
    // The card's top edge in canvas units from the bottom (0 while hidden): where a dot's line ends.
    float TopEdge() const { return top_; }
    // Where the open dot's line ends, in canvas units from the lower-left corner: the middle of
    // the card's top edge in portrait, of its left edge in landscape. (0, 0) while hidden.
    Platform::Vector2 LineEnd() const { return lineEnd_; }

    void Update() override;
    void OnDestroy() override;

private:
    std::shared_ptr<Platform::Texture> PictureOf(Data::VariationGroup& group, Data::VariationData& v);

    Platform::Ref<TenantConfig> config_;
    Platform::Ref<Platform::SceneObject> card_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> tileClicks_;
    int tiles_ = 0;
    float top_ = 0;
    Platform::Vector2 lineEnd_{0, 0};
    // Sub-products whose pictures are on their way, and those the catalogue does not know
    // (told once each while the screen lives).
    std::vector<std::weak_ptr<Data::ProductData>> pending_;
    std::set<std::string> reported_;
};

}  // namespace Velto::UI
