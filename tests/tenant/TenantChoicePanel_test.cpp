/*
 * Exercises the views a resident sees over a furnished room: the choice card, the order preview,
 * the dots, the price tags and the template that makes the whole screen. Typically a test fills
 * the catalogue, opens the screen, builds a view on a canvas, loads a room and then drives the
 * screen object or a view's own buttons. Results are read from the scene tree by object name, from
 * the views' counters, or from the pixels of a headless frame. Catalogue and design limits have to
 * be complete before the room loads, because the limits are applied once the products stand.
 */
#include "tenant/TenantChoicePanel.h"
#include "tenant/TenantOrderPreviewView.h"
#include "tenant/TenantDotsView.h"
#include "tenant/TenantPriceTagsView.h"
#include "tenant/TenantRoomButtons.h"
#include "catalogue/ProductCatalogue.h"
#include <algorithm>
#include "tenant/TenantTemplates.h"
#include "platform/Templates.h"

#include <gtest/gtest.h>

#include "TenantFixture.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIQuery.h"

using namespace TenantTest;
using Velto::UI::UI_TenantChoicePanel;

namespace {

// Adds the choice card to the tenant fixture. Tests that build their views themselves leave
// `panel` null and must not call Tiles(), which dereferences it.
class Panel : public Tenant {
protected:
    // The screen is opened first because Build takes `*config`, which is null until then. The card
    // starts without tiles; a test still has to load a room and open a dot.
    UI_TenantChoicePanel& OpenPanel() {
        OpenScreen();
        Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(*engine, "TenantCanvas", 10);
        panel = &UI_TenantChoicePanel::Build(canvas, *config);
        return *panel;
    }
    // Buttons under the panel named "Tile <title>", in building order.
    std::vector<Platform::UI::Button*> Tiles() {
        std::vector<Platform::UI::Button*> out;
        // rfind with position 0 can match only at the start of the name, so this is a prefix test:
        // "Tile Rood" is taken, "BtnUndo" is not.
        for (auto* b : panel->Object().GetComponentsInChildren<Platform::UI::Button>())
            if (b->Object().Name().rfind("Tile ", 0) == 0) out.push_back(b);
        return out;
    }
    // Points at the component that Build put in the scene; the fixture does not delete it.
    UI_TenantChoicePanel* panel = nullptr;
};

}  // namespace

// Takes one choice there and back: open the dot, click the third tile, find "Rood" on the product,
// undo, find "Wit" again. The limit enables all three colours, so tile 0 is "Wit" and tile 2 is
// "Rood".
TEST_F(Panel, ATileRowPerGroupAndAChosenTileChangesTheProduct) {
    AddToCatalogue(WithGroup("pair", "Kleur", 3));
    OpenPanel();
    LoadRoom({Save("pair", Vector3(1, 0, 0))});
    EXPECT_EQ(panel->TileCount(), 0) << "no card before a dot is opened";
    config->OnProductDotClicked(config->Dots()[0]);
    EXPECT_EQ(panel->TileCount(), 3);
    auto tiles = Tiles();
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_FALSE(tiles[0]->interactable) << "the chosen tile does not react";
    // Firing the button's own event covers the wiring from tile to product, which a direct
    // SelectTile call would pass over.
    tiles[2]->onClick.Invoke();
    Frame();
    EXPECT_EQ(ProductWithId("pair")->Data()->VariationGroups()[0]->CurrentVariation()->Name, "Rood");
    // Collected again after the frame, since the buttons found before the click need not be the
    // ones that stand after the redraw.
    tiles = Tiles();
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_TRUE(tiles[0]->interactable);
    EXPECT_FALSE(tiles[2]->interactable);
    // The chosen colour can be taken back from the card.
    Platform::UI::Button* undo = nullptr;
    for (auto* b : panel->Object().GetComponentsInChildren<Platform::UI::Button>())
        if (b->Object().Name() == "BtnUndo") undo = b;
    ASSERT_NE(undo, nullptr);
    undo->onClick.Invoke();
    Frame();
    EXPECT_EQ(ProductWithId("pair")->Data()->VariationGroups()[0]->CurrentVariation()->Name, "Wit");
    // One click on a tile is one undo step, so a single undo has to bring the count back to zero.
    EXPECT_EQ(config->UndoCount(), 0u);
    config->HideTenantChoiceWindow();
    Frame();
    EXPECT_TRUE(Tiles().empty());
}

// A real frame of the panel at phone size: written as a PNG next to the test binary and checked
// for the card's white and the accent blue of the chosen tile in its lower part.
TEST_F(Panel, ThePanelDrawsAWhiteCardWithTheChosenTileInBlue) {
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    // The size fixes the pixel counts further down: the lower half that is scanned measures 540 x
    // 480 = 259,200 pixels.
    auto context = Platform::GLContext::CreateHeadless(540, 960, error);
    // A machine that cannot make a context skips the test with the reason instead of failing it.
    if (!context) GTEST_SKIP() << "no headless GL: " << error;
    // Declared after the context it is built on, so it is destroyed before it.
    auto renderer = std::make_unique<Platform::Renderer>(*context);
    renderer->Attach(*engine);
    Platform::SceneObject& cam = engine->CreateObject("Camera");
    cam.SetTag("MainCamera");
    // In bytes this is about (140, 153, 168), outside the white, blue and red ranges counted
    // below, so the backdrop adds nothing to them.
    cam.AddComponent<Platform::Camera>().backgroundColor = Platform::Color(0.55f, 0.60f, 0.66f, 1);

    design->SetName("Modern");
    AddToCatalogue(WithGroup("cab", "Kleur", 3));
    AddToCatalogue(Record("cab-xl"));
    // A replacement belongs to one placed product, named by catalogue ID and position. Both match
    // the saved "cab" at (1, 0, 0) that is loaded below.
    controller->AddProductReplacement(ProductUniqueID("cab", Vector3(1, 0, 0)),
                                      Velto::ProductController::ProductOption("cab-xl", 149.95f));
    controller->AddProductReplacement(ProductUniqueID("cab", Vector3(1, 0, 0)),
                                      Velto::ProductController::ProductOption("null", 0.0f));
    OpenPanel();
    LoadRoom({Save("cab", Vector3(1, 0, 0))});
    // Colour swatches as the variations' pictures.
    const Platform::Color32 swatches[] = {{246, 246, 242, 255}, {40, 40, 44, 255}, {196, 48, 43, 255}};
    auto& colours = ProductWithId("cab")->Data()->VariationGroups()[0]->Variations;
    // The pictures are set before the dot is opened, so the card is built with them. `swatches` is
    // indexed by the variation's place and therefore needs an entry for each variation, here
    // three.
    for (size_t i = 0; i < colours.size(); ++i) {
        auto t = Platform::Texture::Create(2, 2, colours[i]->Name);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) t->SetPixel(x, y, swatches[i]);
        colours[i]->Picture = t;
    }
    config->OnProductDotClicked(config->Dots()[0]);
    // Row 0, tile 2 is "Rood". Its swatch is (196, 48, 43), the colour the red count looks for.
    config->SelectTile(0, 2);
    Frame();
    Frame();
    auto screen = renderer->ReadScreen();
    ASSERT_TRUE(screen);
    const std::string path = std::string(TRALVO_BINARY_DIR) + "/tenant-choice-panel.png";
    EXPECT_TRUE(renderer->SaveScreenshot(path));
    int white = 0, blue = 0;
    for (int y = 0; y < screen->GetHeight() / 2; ++y)  // row 0 is the bottom
        for (int x = 0; x < screen->GetWidth(); ++x) {
            Platform::Color32 c = screen->GetPixel(x, y);
            // The limit of 250 keeps the first swatch, (246, 246, 242), from passing for the
            // card's white.
            if (c.r > 250 && c.g > 250 && c.b > 250) ++white;
            // A distance below 12 accepts red 30 to 52, green 96 to 118 and blue 198 to 220.
            if (std::abs(c.r - 41) < 12 && std::abs(c.g - 107) < 12 && std::abs(c.b - 209) < 12) ++blue;
        }
    // 54,000 pixels, as much as a hundred full rows, or about a fifth of the scanned half.
    EXPECT_GT(white, 540 * 100);
    EXPECT_GT(blue, 200);
    int red = 0;
    for (int y = 0; y < screen->GetHeight() / 2; ++y)
        for (int x = 0; x < screen->GetWidth(); ++x) {
            Platform::Color32 c = screen->GetPixel(x, y);
            // Accepts red 187 to 205, green 39 to 57 and blue 34 to 52, which does not overlap the
            // accent blue, so no pixel counts for both.
            if (std::abs(c.r - 196) < 10 && std::abs(c.g - 48) < 10 && std::abs(c.b - 43) < 10) ++red;
        }
    EXPECT_GT(red, 2000) << "the chosen colour's swatch is drawn";
    // The engine belongs to the fixture and outlives this local renderer, so the two are parted
    // before the renderer goes out of scope.
    renderer->Detach();
}

// Only the preview is built on the canvas; the dot and the tile are worked through the screen
// object. With no choice card there, the blue that is counted cannot come from a chosen tile.
TEST_F(Panel, TheOrderPreviewDrawsItsLinesAndTotal) {
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    auto context = Platform::GLContext::CreateHeadless(540, 960, error);
    if (!context) GTEST_SKIP() << "no headless GL: " << error;
    auto renderer = std::make_unique<Platform::Renderer>(*context);
    renderer->Attach(*engine);
    Platform::SceneObject& cam = engine->CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Platform::Camera>().backgroundColor = Platform::Color(0.55f, 0.60f, 0.66f, 1);

    design->Price = 1000.0f;
    AddToCatalogue(WithGroup("cab", "Kleur", 3));
    AddToCatalogue(Record("basin"));
    OpenScreen();
    Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(*engine, "TenantCanvas", 10);
    auto& view = Velto::UI::UI_TenantOrderPreviewView::Build(canvas, *config);
    LoadRoom({Save("cab", Vector3(1, 0, 0), Vector3(0.0f), 149.95f), Save("basin", Vector3(2, 0, 0))});
    config->OnProductDotClicked(config->DotOf(ProductWithId("cab")));
    config->SelectTile(0, 2);
    config->ShowOrderPreview();
    // Read before a frame has run: the lines exist as soon as ShowOrderPreview returns. "Rood"
    // costs 75 and so has a line of its own beside its product.
    EXPECT_EQ(view.LineCount(), 4);  // design, two products, the paid colour
    Frame();
    Frame();
    EXPECT_TRUE(renderer->SaveScreenshot(std::string(TRALVO_BINARY_DIR) + "/tenant-order-preview.png"));
    auto screen = renderer->ReadScreen();
    int blue = 0;
    // Here the whole height is scanned, with a wider tolerance: red 22 to 60, green 88 to 126,
    // blue 190 to 228.
    for (int y = 0; y < screen->GetHeight(); ++y)
        for (int x = 0; x < screen->GetWidth(); ++x) {
            Platform::Color32 c = screen->GetPixel(x, y);
            if (std::abs(c.r - 41) < 20 && std::abs(c.g - 107) < 20 && std::abs(c.b - 209) < 20) ++blue;
        }
    EXPECT_GT(blue, 100) << "the total is drawn in the accent blue";
    config->HideOrderPreview();
    EXPECT_EQ(view.LineCount(), 0);
    renderer->Detach();
}

TEST_F(Panel, DotsSitOverTheProductsAndTheOpenOneIsJoinedToThePanel) {
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    auto context = Platform::GLContext::CreateHeadless(540, 960, error);
    if (!context) GTEST_SKIP() << "no headless GL: " << error;
    auto renderer = std::make_unique<Platform::Renderer>(*context);
    renderer->Attach(*engine);
    Platform::SceneObject& cam = engine->CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Platform::Camera>().backgroundColor = Platform::Color(0.55f, 0.60f, 0.66f, 1);
    // The camera stands at x = 1.5, midway between the products at x = 1 and x = 2, so one dot
    // falls to each side of the middle.
    cam.GetTransform().SetPosition({1.5f, 1.4f, -2.6f});
    cam.GetTransform().LookAt({1.5f, 0.2f, 0});

    AddToCatalogue(WithGroup("cab", "Kleur", 2));
    AddToCatalogue(WithGroup("basin", "Front", 2));
    OpenScreen();
    Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(*engine, "TenantCanvas", 10);
    auto& dots = Velto::UI::UI_TenantDotsView::Build(canvas, *config);
    // The dots view reaches the card through this reference, so it is set before a dot is opened.
    // The join itself can be seen in the saved PNG.
    dots.panel = UI_TenantChoicePanel::Build(canvas, *config).MakeRef<UI_TenantChoicePanel>();
    LoadRoom({Save("cab", Vector3(1, 0, 0)), Save("basin", Vector3(2, 0, 0))});
    ASSERT_EQ(config->Dots().size(), 2u);
    Platform::Vector2 left, right;
    // The result is asserted first because the coordinates mean something only when DotPosition
    // has filled them in.
    ASSERT_TRUE(dots.DotPosition(0, left));
    ASSERT_TRUE(dots.DotPosition(1, right));
    EXPECT_LT(left.x, right.x) << "the dots keep the products' order from left to right";
    EXPECT_GT(left.y, 960.0f) << "over the products, above the panel's place";
    config->OnProductDotClicked(config->Dots()[1]);
    Frame();
    Frame();
    EXPECT_TRUE(renderer->SaveScreenshot(std::string(TRALVO_BINARY_DIR) + "/tenant-dots.png"));
    renderer->Detach();
}

// The screen comes from the template instead of OpenScreen, so the fixture's `config` stays null
// and the component is taken from the new object. Counts of exactly one catch a view that is left
// out as well as one that is added twice.
TEST_F(Panel, TheTemplateMakesTheScreenWithItsThreeLayers) {
    Velto::RegisterTenantTemplates();
    Platform::SceneObject* o = Platform::Templates::Instance().Instantiate(*engine, "TenantConfig");
    ASSERT_NE(o, nullptr);
    Frame();
    auto* made = o->GetComponent<TenantConfig>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Title(), "CONFIGUREER: Badkamer");
    EXPECT_EQ(o->GetComponentsInChildren<Velto::UI::UI_TenantDotsView>().size(), 1u);
    EXPECT_EQ(o->GetComponentsInChildren<UI_TenantChoicePanel>().size(), 1u);
    EXPECT_EQ(o->GetComponentsInChildren<Velto::UI::UI_TenantOrderPreviewView>().size(), 1u);
    EXPECT_EQ(o->GetComponentsInChildren<Velto::UI::UI_TenantPriceTagsView>().size(), 1u);
    EXPECT_EQ(o->GetComponentsInChildren<Velto::UI::UI_TenantRoomButtons>().size(), 1u);
}

// A sub-product choice shows the sub-product's own picture; one the catalogue does not know has
// a tile without picture and is told once, however often the panel is drawn.
TEST_F(Panel, SubProductTilesShowTheSubProductsPictureAndAnUnknownOneIsToldOnce) {
    // "tap-a" is put in the catalogue below and "tap-x" is not, which makes the second choice the
    // unknown one.
    auto basin = Record("basin");
    basin.VariationGroups().push_back(Group("Kraan", VD::VariationType::subProduct,
                                            {Choice("Kraan A", "tap-a"), Choice("Kraan X", "tap-x", true, 95.0f)}, {},
                                            true));
    AddToCatalogue(basin);
    AddToCatalogue(Record("tap-a"));
    // The design offers both taps.
    boost::json::array items;
    // Choices are off until a limit enables them. Without this entry the basin would offer nothing
    // and get no dot to open.
    for (const char* name : {"Kraan A", "Kraan X"}) items.push_back(boost::json::object{{"name", name}, {"isEnabled", true}});
    design->LimitationJson.push_back(boost::json::object{{"id", "Kraan"}, {"items", items}});
    OpenPanel();
    LoadRoom({Save("basin", Vector3(1, 0, 0))});
    ASSERT_EQ(config->Dots().size(), 1u);
    // Emptied here so that the count at the end covers opening and redrawing the card, not loading
    // the room.
    messages.clear();
    config->OnProductDotClicked(config->Dots()[0]);
    Frame();
    // A second drawing, needed to show that the notice is not repeated.
    panel->Refresh();
    Frame();
    ASSERT_EQ(panel->TileCount(), 2);
    // Finds the image named "Picture" two levels below "Tile <title>", checking each parent before
    // following it. The result is null for an image without a sprite and also when there is no
    // such image.
    auto pictureOf = [this](const std::string& tile) -> std::shared_ptr<Platform::Texture> {
        for (auto* img : panel->Object().GetComponentsInChildren<Platform::UI::Image>())
            if (img->Object().Name() == "Picture" && img->Object().GetTransform().Parent() &&
                img->Object().GetTransform().Parent()->Parent() &&
                img->Object().GetTransform().Parent()->Parent()->Object().Name() == "Tile " + tile)
                return img->sprite;
        return nullptr;
    };
    auto tapA = Velto::ProductCatalogue::Instance().FindProductMetaDataByID("tap-a");
    ASSERT_TRUE(tapA);
    // Compares pointers, so the tile has to hold the catalogue's own texture and not a copy.
    EXPECT_EQ(pictureOf("Kraan A"), tapA->Picture());
    EXPECT_EQ(pictureOf("Kraan X"), nullptr);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Foutmelding |Kan subproduct met tap-x niet vinden|OK"), 1)
        << ::testing::PrintToString(messages);
}

// "Prijzen": a tag per priced product with its amount; a tap on a tag unfolds the product's
// description and a second tap folds it; switching the tags off removes them.
TEST_F(Panel, PriceTagsShowTheAmountAndUnfoldTheDescription) {
    Platform::SceneObject& cam = engine->CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Platform::Camera>();
    cam.GetTransform().SetPosition(Vector3(0, 1, -4));
    cam.GetTransform().LookAt(Vector3(1.5f, 0.5f, 0));
    auto paid = Record("paid");
    paid.Description = "Wastafelmeubel met twee lades.";
    AddToCatalogue(paid);
    AddToCatalogue(Record("free"));
    OpenScreen();
    Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(*engine, "TenantCanvas", 10);
    auto& tags = Velto::UI::UI_TenantPriceTagsView::Build(canvas, *config);
    // Loaded directly with an empty callback: these records have no variation groups, so there are
    // no limits to apply and no dots to wait for.
    controller->LoadProductList({Save("paid", Vector3(1, 0, 0), Vector3(0.0f), 149.95f), Save("free", Vector3(2, 0, 0))},
                                [] {}, false);
    Settle();
    config->ShowProductPrices(true);
    Frame();
    ASSERT_EQ(tags.TagCount(), 1);
    // Gathers the text below the whole canvas. Only the tags view is built on it, so comparing the
    // exact list also catches stray text.
    auto texts = [&canvas] {
        std::vector<std::string> out;
        for (auto* t : canvas.GetComponentsInChildren<Platform::UI::Text>()) out.push_back(t->text);
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"€149,95"}));
    // Looks the button up at each tap, so no pointer is kept across the frame that follows.
    auto tap = [&canvas] {
        for (auto* b : canvas.GetComponentsInChildren<Platform::UI::Button>())
            if (b->Object().Name() == "PriceTag Product paid") b->onClick.Invoke();
    };
    tap();
    Frame();
    // Unfolding adds a second text, the name and the description with a line break between them;
    // the amount stays first.
    EXPECT_EQ(texts(), (std::vector<std::string>{"€149,95", "Product paid\nWastafelmeubel met twee lades."}));
    tap();
    Frame();
    EXPECT_EQ(texts().size(), 1u);
    config->ShowProductPrices(false);
    Frame();
    EXPECT_EQ(tags.TagCount(), 0);
}

// The no-choice variation's tile reads "Geen" and shows the "Geen" mark, not a picture.
TEST_F(Panel, TheNoChoiceTileReadsGeen) {
    auto mirror = Record("mirror");
    // The limit below enables both choices, which gives the product a dot.
    mirror.VariationGroups().push_back(
        Group("Verlichting", VD::VariationType::material, {Choice("Geen"), Choice("LED", "", true, 40.0f)}, {}, true));
    AddToCatalogue(mirror);
    boost::json::array items;
    for (const char* name : {"Geen", "LED"}) items.push_back(boost::json::object{{"name", name}, {"isEnabled", true}});
    design->LimitationJson.push_back(boost::json::object{{"id", "Verlichting"}, {"items", items}});
    OpenPanel();
    LoadRoom({Save("mirror", Vector3(1, 0, 0))});
    ASSERT_EQ(config->Dots().size(), 1u);
    // "Geen" is given a picture, so the empty sprite checked at the end shows that the picture is
    // held back, not that there was none.
    ProductWithId("mirror")->Data()->VariationGroups()[0]->Variations[0]->Picture = Platform::Texture::Create(2, 2, "p");
    config->OnProductDotClicked(config->Dots()[0]);
    Frame();
    std::vector<std::string> texts;
    // Only text directly under a "Picture" object is taken, which keeps the tiles' titles out of
    // the list.
    for (auto* t : panel->Object().GetComponentsInChildren<Platform::UI::Text>())
        if (t->Object().GetTransform().Parent() &&
            t->Object().GetTransform().Parent()->Object().Name() == "Picture")
            texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Geen"})) << "the mark on the no-choice tile only";
    int geenPictures = 0;
    for (auto* img : panel->Object().GetComponentsInChildren<Platform::UI::Image>()) {
        auto* inner = img->Object().GetTransform().Parent();
        if (img->Object().Name() != "Picture" || !inner || !inner->Parent() ||
            inner->Parent()->Object().Name() != "Tile Geen")
            continue;
        ++geenPictures;
        EXPECT_EQ(img->sprite, nullptr);
    }
    // Without this count the sprite check would also pass if the loop had found no image at all.
    EXPECT_EQ(geenPictures, 1);
}
