/*
 * Builds small canvases by hand and asks which graphic a screen point hits, through RaycastTop and
 * IsPointerOverUI. UIScene sets the screen size and resets the event system, both shared between
 * tests, then Panel adds images in canvas units; the points asked about are in screen pixels, half
 * as large in number. The tests cover scaling, sibling order, switched-off graphics, groups, masks
 * and anchors. No frame is run: positions and hits are read straight after each change.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

using namespace Platform;
using namespace Platform::UI;

namespace {
// A 540 x 960 screen over a 1080 x 1920 reference: one canvas unit is half a pixel.
struct UIScene {
    ManualClock clock;
    Engine engine{clock};
    SceneObject* canvas = nullptr;
    UIScene() {
        Screen::SetSize(540, 960);
        canvas = &engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        EventSystem::Reset();
    }
    // Without a parent the panel goes under the canvas. With the anchor at {0, 0}, pos is the
    // rectangle's lower corner in canvas units and size its full extent.
    Image& Panel(const char* name, Vector2 pos, Vector2 size, Transform* parent = nullptr) {
        SceneObject& o = engine.CreateObject(name, parent ? parent : &canvas->GetTransform());
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchor({0, 0});
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o.AddComponent<Image>();
    }
};
std::string HitName(Vector2 p) {
    Graphic* g = RaycastTop(p);
    return g ? g->Object().Name() : "";
}
}  // namespace

TEST(UIHitTest, CanvasUnitsMapToScreenPixelsByTheScaleFactor) {
    UIScene s;
    Image& a = s.Panel("A", {100, 200}, {400, 100});
    EXPECT_FLOAT_EQ(s.canvas->GetComponent<Canvas>()->ScaleFactor(), 0.5f);
    Rect r = a.Rect()->ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 50);
    EXPECT_FLOAT_EQ(r.y, 100);
    EXPECT_FLOAT_EQ(r.width, 200);
    EXPECT_FLOAT_EQ(r.height, 50);
    // The panel covers x 50 to 250 and y 100 to 150 in pixels, so 40 falls left of it and 260
    // right.
    EXPECT_TRUE(IsPointerOverUI({60, 110}));
    EXPECT_FALSE(IsPointerOverUI({40, 110}));
    EXPECT_FALSE(IsPointerOverUI({260, 110}));
}

TEST(UIHitTest, LaterSiblingIsOnTopAndReorderingChangesTheHit) {
    UIScene s;
    Image& a = s.Panel("A", {0, 0}, {400, 400});
    s.Panel("B", {100, 100}, {400, 400});
    EXPECT_EQ(HitName({100, 100}), "B");
    // B starts at pixel 50, so {25, 25} lies on A alone.
    EXPECT_EQ(HitName({25, 25}), "A");
    a.GetTransform().SetAsLastSibling();
    EXPECT_EQ(HitName({100, 100}), "A");
}

TEST(UIHitTest, WhatDoesNotTakeThePointer) {
    struct Case {
        const char* name;
        void (*setup)(SceneObject& top);
    } cases[] = {
        {"inactive", [](SceneObject& o) { o.SetActive(false); }},
        {"no raycast target", [](SceneObject& o) { o.GetComponent<Image>()->raycastTarget = false; }},
        {"group not blocking",
         [](SceneObject& o) { o.AddComponent<CanvasGroup>().blocksRaycasts = false; }},
        {"disabled image", [](SceneObject& o) { o.GetComponent<Image>()->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        UIScene s;
        s.Panel("Under", {0, 0}, {400, 400});
        Image& top = s.Panel("Top", {0, 0}, {400, 400});
        c.setup(top.Object());
        EXPECT_EQ(HitName({50, 50}), "Under") << c.name;
    }
}

TEST(UIHitTest, GroupOnAParentAppliesToTheWholeSubtree) {
    UIScene s;
    Image& window = s.Panel("Window", {0, 0}, {800, 800});
    s.Panel("Child", {100, 100}, {200, 200}, &window.GetTransform());
    EXPECT_EQ(HitName({75, 75}), "Child");
    auto& group = window.Object().AddComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    EXPECT_FALSE(IsPointerOverUI({75, 75}));
    EXPECT_FALSE(IsPointerOverUI({50, 50}));
}

TEST(UIHitTest, MaskClipsChildrenOutsideIt) {
    UIScene s;
    Image& viewport = s.Panel("Viewport", {0, 0}, {200, 200});
    viewport.Object().AddComponent<RectMask>();
    // Takes the viewport itself out, so Row is the only panel that can answer. Row spans y 75 to
    // 175 in pixels and the mask ends at 100.
    viewport.raycastTarget = false;
    s.Panel("Row", {0, 150}, {200, 200}, &viewport.GetTransform());  // half outside
    EXPECT_EQ(HitName({50, 90}), "Row");   // inside the mask
    EXPECT_EQ(HitName({50, 120}), "");     // row continues, mask does not
}

TEST(UIHitTest, ChildAnchorsFollowTheParentRectangle) {
    UIScene s;
    Image& parent = s.Panel("Parent", {200, 200}, {600, 400});
    SceneObject& child = s.engine.CreateObject("Child", &parent.GetTransform());
    auto& rt = child.AddComponent<RectTransform>();
    // Left 10, bottom 20, right 30, top 40, as the sums below show: width loses 10 + 30, height 20
    // + 40.
    rt.Stretch(10, 20, 30, 40);
    child.AddComponent<Image>();
    Rect r = rt.ScreenRect();
    EXPECT_FLOAT_EQ(r.x, (200 + 10) * 0.5f);
    EXPECT_FLOAT_EQ(r.y, (200 + 20) * 0.5f);
    EXPECT_FLOAT_EQ(r.width, (600 - 40) * 0.5f);
    EXPECT_FLOAT_EQ(r.height, (400 - 60) * 0.5f);
    // Scaling the parent about its pivot (its centre here) shrinks the child towards it.
    parent.Rect()->pivot = {0.5f, 0.5f};
    // 200 + 600 / 2 and 200 + 400 / 2: the parent stays where it was when its pivot moves to the
    // centre.
    parent.Rect()->anchoredPosition = {500, 400};
    parent.GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    Rect p = parent.Rect()->ScreenRect();
    EXPECT_FLOAT_EQ(p.width, 150);
    EXPECT_FLOAT_EQ(p.x, (500 - 150) * 0.5f);
    Rect c = rt.ScreenRect();
    // The parent's scale of 0.5 and the canvas's 0.5 multiply to 0.25: 560 units become 140
    // pixels.
    EXPECT_FLOAT_EQ(c.width, (600 - 40) * 0.25f);
    EXPECT_FLOAT_EQ(c.x, p.x + 10 * 0.25f);
}
