#pragma once
// The order preview's card: a rounded white card over a dimmed room with the title, one line per
// priced item (name, chosen variation, amount on the right) and the total in the accent blue.
// It redraws from TenantConfig's order preview whenever the screen's state changes; a product
// line's tap toggles that product's highlight.
//
//   UI_TenantOrderPreviewView::Build(canvas, config);
//
// Main thread only.
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}

namespace Velto::UI {

class TenantConfig;

class UI_TenantOrderPreviewView : public Platform::Component {
public:
    static constexpr float kLineHeight = 112;
    static UI_TenantOrderPreviewView& Build(Platform::SceneObject& canvas, TenantConfig& config);
    void Refresh();
    int LineCount() const { return lines_; }
    void OnDestroy() override;

private:
    Platform::Ref<TenantConfig> config_;
    Platform::Ref<Platform::SceneObject> root_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_;
    int lines_ = 0;
};

}  // namespace Velto::UI
