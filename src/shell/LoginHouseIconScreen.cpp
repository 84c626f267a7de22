/*
 * Shows a badge with a house icon during the login and area-selection states and draws that icon
 * in code. BuildLoginHouseIconScreen lays out the canvas, the flow-state component, the badge and
 * the screen component; Start then ties the screen to the flow. Flow changes choose between two
 * animator triggers, while deactivation starts a hide whose end destroys the root.
 * MakeHouseIconTexture is independent of the screen and works out its pixels from simple shapes.
 */
#include "shell/LoginHouseIconScreen.h"

#include <algorithm>
#include <cmath>

#include "core/Flow.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/UIBuild.h"
#include "shell/ShellLook.h"

namespace Velto::UI {

using ArvoTools::GlobalEvents::GlobalEventsManager;

void LoginHouseIconScreen::Start() {
    UIScreen::Start();
    // The builder sets fsComponent itself; the search among the parents serves a screen that was
    // set up without it.
    if (!fsComponent) fsComponent = Object().GetComponentInParent<ArvoTools::Flow::FlowStateComponent>();
    if (fsComponent) {
        // The hide animation has to finish first, so destruction is left to the deactivation
        // handler and OnHideDone below.
        fsComponent->SetDestroyOnDeactivation(false);
        connections_.push_back(fsComponent->OnActivation.Add([this](const std::string& state) {
            // An area-selection state does not replay the show animation: the animator is enabled
            // if needed and gets its trigger directly. Other states fall through to Show.
            if (IsAreaSelect(state)) {
                if (Platform::Animator* a = GetAnimator(); a && !a->Enabled()) a->SetEnabled(true);
                if (Platform::Animator* a = GetAnimator()) {
                    // The opposite trigger is reset first, so that the two are not pending
                    // together and the animator cannot swing back later.
                    a->ResetTrigger("tologin");
                    a->SetTrigger("toareaselect");
                }
                return;
            }
            Show(0);
        }));
        connections_.push_back(fsComponent->OnDeactivation.Add([this] {
            // A visible or moving screen is destroyed from OnHideDone once the hide ends. One that
            // is already hidden has no hide to wait for, so its root goes at once.
            if (IsShowing() || IsAnimating()) {
                Hide(0);
            } else {
                DestroyRoot();
            }
        }));
    }
    subscriptions_.push_back(
        ArvoTools::GlobalEvents::Subscription::To(this, &LoginHouseIconScreen::OnFlowStateChanged));
    if (freezeCamera) {
        // A reset also holds the camera at home until it is unfrozen.
        GlobalEventsManager::Raise(RequestResetCameraEvent{});
        GlobalEventsManager::Raise(RequestFreezeCameraEvent{});
        // Remembers that this screen asked for the freeze, so that OnDestroy releases the camera
        // only in that case.
        froze_ = true;
    }
}

// States other than the login and the two area selections leave the triggers as they are; leaving
// the screen is handled by the deactivation callback.
void LoginHouseIconScreen::OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e) {
    Platform::Animator* a = GetAnimator();
    if (!a) return;
    if (e.FlowState == stateLogin) {
        a->ResetTrigger("toareaselect");
        a->SetTrigger("tologin");
    } else if (IsAreaSelect(e.FlowState)) {
        a->ResetTrigger("tologin");
        a->SetTrigger("toareaselect");
    }
}

void LoginHouseIconScreen::OnHideDone() {
    // Both flags are read before the base class runs, so nothing it does to them can change the
    // decision. A temporary hide keeps the screen.
    const bool destroys = destroyOnHidden && !tempHide;
    UIScreen::OnHideDone();
    if (destroys) DestroyRoot();
}

// Takes the parent when it carries the flow-state component, so that the canvas root does not stay
// behind empty; otherwise just this object goes.
void LoginHouseIconScreen::DestroyRoot() {
    Platform::Transform* parent = Object().GetTransform().Parent();
    Object().GetEngine().Destroy(parent && parent->Object().GetComponent<ArvoTools::Flow::FlowStateComponent>()
                                     ? parent->Object()
                                     : Object());
}

void LoginHouseIconScreen::OnDestroy() {
    subscriptions_.clear();
    if (froze_) GlobalEventsManager::Raise(RequestUnfreezeCameraEvent{});
    // Cleared so that a second call would not raise another unfreeze.
    froze_ = false;
}

// Tests a grid of 4 x 4 samples per pixel against the shapes. The share inside the rounded square
// becomes the alpha, and the share of those inside the house mixes the blue towards white. A size
// outside 16 to 1024 is clamped, so the texture can differ from the size asked for.
std::shared_ptr<Platform::Texture> MakeHouseIconTexture(int size) {
    size = std::clamp(size, 16, 1024);
    auto tex = Platform::Texture::Create(size, size, "HouseIcon");
    Platform::PixelBuffer px(static_cast<size_t>(size) * static_cast<size_t>(size));
    const Platform::Color blue = Platform::UI::Style::Primary;
    // Shapes in unit coordinates (0..1, y up): a rounded square, the roof (a thick chevron),
    // the body and a door cut out of it.
    auto inRoundedSquare = [](float x, float y) {
        const float r = 0.22f;
        // Measures how far the point lies outside an inner square of half-width 0.28, then
        // compares that with the corner radius. The corner (0, 0) gives dx = dy = 0.22, and 0.0968
        // is more than 0.0484, so it is outside.
        float dx = std::max(std::abs(x - 0.5f) - (0.5f - r), 0.0f), dy = std::max(std::abs(y - 0.5f) - (0.5f - r), 0.0f);
        return dx * dx + dy * dy <= r * r;
    };
    auto inHouse = [](float x, float y) {
        // The roof line peaks at 0.80 in the middle and drops 0.62 per unit sideways, to about
        // 0.577 at the eaves, 0.36 from the centre. The roof is the band 0.085 high just below
        // that line.
        const float roofY = 0.80f - 0.62f * std::abs(x - 0.5f);
        const bool roof = std::abs(x - 0.5f) <= 0.36f && y <= roofY && y >= roofY - 0.085f;
        const bool outer = x >= 0.30f && x <= 0.70f && y >= 0.22f && y <= 0.60f && y <= roofY;
        // Taking this area out of the body leaves walls and a floor 0.07 thick. The door is then
        // added as a solid shape in the same white, standing in the hollow.
        const bool inner = x >= 0.37f && x <= 0.63f && y >= 0.29f;
        const bool door = x >= 0.455f && x <= 0.545f && y >= 0.22f && y <= 0.40f;
        return roof || (outer && !inner) || door;
    };
    const int ss = 4;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            int square = 0, house = 0;
            for (int sj = 0; sj < ss; ++sj)
                for (int si = 0; si < ss; ++si) {
                    // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and
                    // 0.875 of a pixel, so none lies on a pixel border.
                    float x = (static_cast<float>(i) + (static_cast<float>(si) + 0.5f) / ss) / static_cast<float>(size);
                    float y = (static_cast<float>(j) + (static_cast<float>(sj) + 0.5f) / ss) / static_cast<float>(size);
                    if (inRoundedSquare(x, y)) {
                        ++square;
                        if (inHouse(x, y)) ++house;
                    }
                }
            const float a = static_cast<float>(square) / (ss * ss);
            // Dividing by the samples inside the square, not by 16, keeps the colour of edge
            // pixels independent of their transparency. With 8 samples in the square and 4 of them
            // in the house, alpha is 128 and the colour is half white. The test avoids dividing by
            // zero outside the square.
            const float w = square ? static_cast<float>(house) / static_cast<float>(square) : 0.0f;
            // Mixes a channel with white by w: 0.2 with w = 0.5 becomes 0.6, stored as 153.
            auto ch = [&](float c) { return static_cast<uint8_t>(std::lround(255.0f * (c * (1 - w) + w))); };
            px[static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i)] = {
                ch(blue.r), ch(blue.g), ch(blue.b), static_cast<uint8_t>(std::lround(255.0f * a))};
        }
    tex->SetPixels(std::move(px));
    return tex;
}

void BuildLoginHouseIconScreen(Platform::SceneObject& root) {
    using namespace Platform::UI;
    Shell::MakeCanvas(root, 19);
    root.AddComponent<ArvoTools::Flow::FlowStateComponent>();
    const bool wide = Shell::Wide();
    Platform::SceneObject& screen = Build::ScreenRoot(root, "LoginHouseIcon", "houseicon");
    // A brand badge: the icon with the app's name and what it is for.
    RectTransform& badge = wide ? Build::Node(screen, "HouseBadge", {1, 1}, {-90, -70}, {640, 170})
                                : Build::Node(screen, "HouseBadge", {0.5f, 1}, {0, -150}, {900, 420});
    badge.pivot = wide ? Platform::Vector2{1, 1} : Platform::Vector2{0.5f, 1};
    const float iconSize = wide ? 150 : 230;
    Image& icon = wide ? Build::Panel(badge.Object(), "HouseIcon", {0, 0.5f}, {0, 0}, {iconSize, iconSize}, Style::Surface, 0)
                       : Build::Panel(badge.Object(), "HouseIcon", {0.5f, 1}, {0, 0}, {iconSize, iconSize}, Style::Surface, 0);
    icon.Rect()->pivot = wide ? Platform::Vector2{0, 0.5f} : Platform::Vector2{0.5f, 1};
    icon.sprite = MakeHouseIconTexture(256);
    icon.raycastTarget = false;
    Text& name = Build::Label(badge.Object(), "AppName", "Tralvo", wide ? 64 : 76,
                              wide ? TextAnchor::LowerLeft : TextAnchor::UpperCenter, Style::Ink);
    Text& line = Build::Label(badge.Object(), "AppLine", "Richt uw nieuwe woning in", 32,
                              wide ? TextAnchor::UpperLeft : TextAnchor::UpperCenter, Style::MutedInk);
    // The text keeps clear of the icon: 150 + 32 = 182 from its side in the wide layout, and 230 +
    // 24 = 254 and 230 + 120 = 350 below the top in the narrow one. A change of icon size moves
    // the text along.
    if (wide) {
        name.Rect()->Stretch(iconSize + 32, 85, 0, 0);
        line.Rect()->Stretch(iconSize + 32, 0, 0, 95);
    } else {
        name.Rect()->Stretch(0, 0, 0, iconSize + 24);
        line.Rect()->Stretch(0, 0, 0, iconSize + 120);
    }
    name.wrap = line.wrap = false;
    auto& s = screen.AddComponent<LoginHouseIconScreen>();
    s.fsComponent = root.GetComponent<ArvoTools::Flow::FlowStateComponent>();
    s.freezeCamera = false;  // the login backdrop is meant to be turned
}

}  // namespace Velto::UI
