/*
 * Builds the planner's two screens in code and registers a builder for both under their template
 * names. The room screen is one canvas with stretched layers for the toolbar, product menu,
 * filter, variation list and close-up, each filled by its own component. The placement component
 * goes on the template's own object last, because it takes pointers to the toolbar and the title
 * made before it. The toolbar's place is chosen from L::Wide() while building, so it is fixed from
 * then on.
 */
#include "planner/PlannerTemplates.h"

#include "planner/PlannerAreaSelection.h"
#include "planner/PlannerLook.h"
#include "planner/PlannerProductPlacement.h"
#include "planner/PlannerVariationMenu.h"
#include "planner/PlannerVariationSelection.h"
#include "planner/ProductFilter.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIBuild.h"

namespace Velto {

namespace {

using namespace Platform::UI;
namespace L = Velto::Planner::Look;

// Gives one part of the screen its own node. The zero size passed here does not matter, because
// Stretch makes the node fill the canvas.
Platform::SceneObject& Layer(Platform::SceneObject& canvas, const char* name) {
    auto& rt = Build::Node(canvas, name, {0.5f, 0.5f}, {0, 0}, {0, 0});
    rt.Stretch();
    return rt.Object();
}

UI::UI_PlannerProductPlacementButton& ToolbarButton(Platform::SceneObject& bar, const std::string& name,
                                                   const std::string& label, float x) {
    Button& b = L::ButtonAt(bar, name, label, {x, 20}, {250, 90}, Style::Secondary, Style::Ink, 32);
    // The placement button sits on the same object as the plain Button. It uses that Button for
    // selecting and the object's own Image as its highlight, so no extra graphic is needed.
    auto& button = b.Object().AddComponent<UI::UI_PlannerProductPlacementButton>();
    button.btnSelect = &b;
    button.highLight = b.Object().GetComponent<Image>();
    button.titleString = label;
    button.selectionColour = Style::Primary;
    return button;
}

}  // namespace

void BuildPlannerRoom(Platform::SceneObject& o) {
    Platform::SceneObject& canvas = Build::CanvasRoot(o.GetEngine(), "PlannerCanvas", 20);
    canvas.GetTransform().SetParent(&o.GetTransform());
    Platform::SceneObject& barLayer = Layer(canvas, "ToolbarLayer");
    Platform::SceneObject& menuLayer = Layer(canvas, "ProductMenuLayer");
    Platform::SceneObject& filterLayer = Layer(canvas, "FilterLayer");
    Platform::SceneObject& selectionLayer = Layer(canvas, "VariationSelectionLayer");
    Platform::SceneObject& closeUpLayer = Layer(canvas, "VariationMenuLayer");

    // The toolbar with the step's title above it: bottom left on a wide screen (the main menu's
    // row is at the top left, the panels at the right), under the menu on a phone.
    const bool wide = L::Wide();
    Image& bar = Build::Panel(barLayer, "PlannerToolbar", wide ? Platform::Vector2{0, 0} : Platform::Vector2{0.5f, 1},
                              {0, 0}, {560, 130}, Style::Surface, 34);
    // Pivot and anchor are the same corner or edge, so the position below is simply the distance
    // from there: up and right on a wide screen, down from the top on a phone.
    bar.Rect()->pivot = wide ? Platform::Vector2{0, 0} : Platform::Vector2{0.5f, 1};
    bar.Rect()->anchoredPosition = wide ? Platform::Vector2{L::Margin, L::Margin} : Platform::Vector2{0, -250};
    Image& titleBack = Build::Panel(barLayer, "TitleBack", wide ? Platform::Vector2{0, 0} : Platform::Vector2{0.5f, 1},
                                    {0, 0}, {560, 80}, Platform::Color(1, 1, 1, 0.85f), 26);
    titleBack.Rect()->pivot = wide ? Platform::Vector2{0, 0} : Platform::Vector2{0.5f, 1};
    // Wide: the bar is 130 high, so 146 leaves a gap of 16 above it. Phone: the title runs from
    // 160 to 240 below the top and the bar starts at 250.
    titleBack.Rect()->anchoredPosition =
        wide ? Platform::Vector2{L::Margin, L::Margin + 146} : Platform::Vector2{0, -160};
    Text& title = Build::Label(titleBack.Object(), "TxtSubTitle", "", 38, TextAnchor::MiddleCenter, Style::Ink);
    title.Rect()->Stretch(16, 0, 16, 0);
    title.bestFit = true;
    title.resizeTextMinSize = 22;
    title.resizeTextMaxSize = 38;
    title.wrap = false;
    auto& toolbar = barLayer.AddComponent<UI::PlannerToolbar>();
    toolbar.bar = &bar.Object();
    // Two buttons of 250 fill the bar of 560: 20 to 270 and 290 to 540, with 20 left at the sides
    // and between them.
    toolbar.btnProducts = &ToolbarButton(bar.Object(), "BtnProducts", "Producten", 20);
    toolbar.btnVariations = &ToolbarButton(bar.Object(), "BtnVariations", "Variaties", 290);
    // The chosen button shows the step; the title above the bar names the room.
    toolbar.txtSubTitle = nullptr;

    UI::ProductFilter::ProductFilter::Build(filterLayer);
    toolbar.variationSelection = &UI::PlannerVariationSelection::Build(selectionLayer);
    auto& menu = menuLayer.AddComponent<UI::ProductMenu>();
    menu.canvas = &menuLayer;
    UI::PlannerVariationMenu::Build(closeUpLayer);

    auto& placement = o.AddComponent<UI::UI_PlannerProductPlacement>();
    placement.plannerToolbar = &toolbar;
    placement.txtSubTitle = &title;
}

void RegisterPlannerTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("PlannerAreaSelection", [](Platform::SceneObject& o) {
        Platform::SceneObject& canvas = Build::CanvasRoot(o.GetEngine(), "PlannerAreaCanvas", 20);
        // The canvas hangs under the template's object, as in the room screen, but here the
        // component sits on the canvas itself.
        canvas.GetTransform().SetParent(&o.GetTransform());
        canvas.AddComponent<UI::UI_PlannerAreaSelection>();
    });
    t.Register("PlannerProductPlacement", [](Platform::SceneObject& o) { BuildPlannerRoom(o); });
}

}  // namespace Velto
