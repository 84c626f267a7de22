/*
 * Lets the resident pick one of two floor finishes for the selected sub-area and fades the card
 * that offers them. The builder function makes the buttons and hands them to the picker, whose
 * click handlers only flip a flag or store a choice. Update then does the visible work each frame:
 * it shows or hides the open button and moves the card's alpha towards the flag. Texture sets come
 * from the SubAreaBuilder, at start and again after each build event.
 */
#include "tenant/FloorSelection.h"

#include <algorithm>

#include "core/ChangeManager.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UIBuild.h"
#include "session/CentralManager.h"

namespace Velto::UI {

using namespace Platform::UI;

namespace {
// The unsaved change of the floor (one entry however often it changes).
const char kFloorChange = 0;
}  // namespace

void UI_FloorSelection::SetTextureSets(const TextureSet& bathroomAndToilet, const TextureSet& kitchen) {
    bathroomItem.textureset = bathroomAndToilet;
    kitchenItem.textureset = kitchen;
}

// The card starts transparent and lets clicks through, matching showing == false.
void UI_FloorSelection::Start() {
    subscriptions_.push_back(ArvoTools::GlobalEvents::Subscription::To(this, &UI_FloorSelection::OnSubAreaBuild));
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance())
        SetTextureSets(builder->bathroomToiletFloorTexture, builder->kitchenFloorTexture);
    if (canvas) {
        canvas->alpha = 0;
        canvas->blocksRaycasts = false;
    }
}

// Dropping the subscriptions and click connections here ends the callbacks along with the picker.
void UI_FloorSelection::OnDestroy() {
    subscriptions_.clear();
    clicks_.clear();
}

// Clicks are taken or ignored from this moment on, while the alpha catches up in Update. A card
// that is fading out therefore can't be clicked any more.
void UI_FloorSelection::Toggle() {
    showing = !showing;
    if (canvas) canvas->blocksRaycasts = showing;
}

void UI_FloorSelection::Close() {
    showing = false;
    if (canvas) canvas->blocksRaycasts = false;
}

// Without a canvas there is no fade, so the flag alone decides between 0 and 1.
float UI_FloorSelection::Opacity() const { return canvas ? canvas->alpha : (showing ? 1.0f : 0.0f); }

void UI_FloorSelection::Update() {
    // The button shows only while a room that can still be changed is open.
    CentralManager* manager = CentralManager::Instance();
    const auto& area = manager ? manager->SelectedSubArea() : nullptr;
    const bool editable = area && area->IsEditable && area->ConfigurationData;
    // SetActive is called only when the state differs, not on every frame.
    if (OpenTextureSelectionBtn && OpenTextureSelectionBtn->Object().ActiveSelf() != editable)
        OpenTextureSelectionBtn->Object().SetActive(editable);
    // Also undoes a Toggle made while no editable room is selected, at the next Update.
    if (!editable && showing) Close();
    if (!canvas) return;
    const float target = showing ? 1.0f : 0.0f;
    // The share of the whole fade that this frame covers: 0.1 s of 0.5 s is a step of 0.2. From
    // alpha 0.9 that would reach 1.1, so min and max stop it at the target.
    const float step = static_cast<float>(Object().GetEngine().DeltaTime()) / kFadeSeconds;
    if (canvas->alpha < target) canvas->alpha = std::min(target, canvas->alpha + step);
    else if (canvas->alpha > target) canvas->alpha = std::max(target, canvas->alpha - step);
}

void UI_FloorSelection::OnSubAreaBuild(SubAreaBuildEvent&) {
    if (showing) Close();
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance())
        SetTextureSets(builder->bathroomToiletFloorTexture, builder->kitchenFloorTexture);
}

// Tests the room again instead of relying on the button being hidden, since a caller can get here
// without the button. When it returns false, nothing has been changed.
bool UI_FloorSelection::Choose(const UI_FloorItem& item) {
    CentralManager* manager = CentralManager::Instance();
    const auto& area = manager ? manager->SelectedSubArea() : nullptr;
    if (!area || !area->IsEditable || !area->ConfigurationData) return false;
    // The name goes into both the configuration and the sub-area record, so the two agree on the
    // chosen floor.
    area->ConfigurationData->SelectedFloorTexture = item.name;
    area->SelectedFloorTexture = item.name;
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) builder->SwapFloorTexture(item.textureset);
    // The constant's address is the key of the change; its value is not used. Choosing several
    // times passes the same key.
    ArvoTools::ChangeManager::Instance().AddChange(&kFloorChange);
    return true;
}

void BuildFloorSelection(Platform::SceneObject& root) {
    Platform::SceneObject& canvasRoot = Build::CanvasRoot(root.GetEngine(), "FloorCanvas", 25);
    canvasRoot.GetTransform().SetParent(&root.GetTransform());
    auto& picker = root.AddComponent<UI_FloorSelection>();
    // Bottom right, clear of the choice panel and of the main menu's row at the top.
    Button& open = Build::MakeButton(canvasRoot, "BtnFloorSelection", "Vloer", {1, 0}, {-48, 48}, {220, 112});
    open.targetGraphic->Rect()->pivot = {1, 0};
    // The open button reaches from 48 to 160 above the bottom edge, so a card starting at 184
    // leaves a gap of 24.
    Image& card = Build::Panel(canvasRoot, "FloorCard", {1, 0}, {-48, 184}, {460, 330}, Style::Surface, 36);
    card.Rect()->pivot = {1, 0};
    auto& group = card.Object().AddComponent<CanvasGroup>();
    Text& title = Build::Label(card.Object(), "FloorTitle", "Vloerafwerking", 40, TextAnchor::MiddleLeft);
    title.Rect()->Stretch(36, 240, 36, 20);
    title.wrap = false;
    // The handlers hold this reference and test it on each click, so a click after the picker is
    // gone does nothing.
    auto self = picker.MakeRef<UI_FloorSelection>();
    UI_FloorItem* items[] = {&picker.kitchenItem, &picker.bathroomItem};
    for (int i = 0; i < 2; ++i) {
        UI_FloorItem* item = items[i];
        // Items are 92 high and 104 apart, which leaves 12 between them. The second starts 214
        // below the card's top and ends at 306, inside the height of 330.
        Button& b = Build::MakeButton(card.Object(), "Floor-" + item->name, item->caption, {0.5f, 1},
                                      {0, -110.0f - i * 104.0f}, {388, 92}, Style::Secondary, Style::Ink);
        b.targetGraphic->Rect()->pivot = {0.5f, 1};
        item->button = &b;
        // The handler captures this flag rather than the item pointer, because the items are
        // members of the picker and may only be reached through the checked reference.
        const bool kitchen = i == 0;
        picker.clicks_.push_back(b.onClick.Add([self, kitchen] {
            if (UI_FloorSelection* p = self.Get()) p->Choose(kitchen ? p->kitchenItem : p->bathroomItem);
        }));
    }
    picker.clicks_.push_back(open.onClick.Add([self] {
        if (UI_FloorSelection* p = self.Get()) p->Toggle();
    }));
    picker.OpenTextureSelectionBtn = &open;
    picker.canvas = &group;
}

}  // namespace Velto::UI
