/*
 * Drives the widgets the way a user would, through taps, drags, wheel turns, typed text and keys
 * sent to EventSystem, and checks the state, layout and quads that follow. Scene sets up a canvas
 * whose units are pixels and resets the event system and on-screen keyboard, which are shared
 * between tests. Input acts at once, while gliding, caret blinking and text sliding need frames,
 * which Scene::Frames runs at 1/60 s each. RebuildLayouts() is called where a test reads sizes
 * before a frame has run, and drawing is examined as the quads that BuildUIBatch collects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIBatch.h"
#include "platform/ui/UIBuild.h"
#include "platform/ui/UIQuery.h"

using namespace Platform;
using namespace Platform::UI;

namespace {
// 1080 x 1920 screen: canvas units are pixels.
struct Scene {
    ManualClock clock;
    Engine engine{clock};
    SceneObject* canvas;
    Scene() {
        Screen::SetSize(1080, 1920);
        canvas = &Build::CanvasRoot(engine, "Canvas", 0);
        EventSystem::Reset();
        Keyboard::Close();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
    }
};
// Read at the moment of the call, so a point taken before a widget moves may no longer lie on it.
Vector2 Centre(Component& c) { return c.Object().GetComponent<RectTransform>()->ScreenRect().Center(); }
}  // namespace

// --- Text ---

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    // Each rejected byte gives one replacement character: the surrogate's three bytes give three,
    // the cut-off pair gives two. In the second case the literal is split because \xFFb would be
    // read as one hex escape.
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"€ë ï", U"€ë ï"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xE2\x82", U"\uFFFD\uFFFD"},          // cut short
        {"", U""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(EncodeUtf8(U"Prijs: €1.250,- ë"), "Prijs: €1.250,- ë");
}

TEST(TextLayout, WrapsAtSpacesAndBreaksWordsLongerThanTheLine) {
    Scene s;
    Text& t = Build::Label(*s.canvas, "T", "", 40);
    t.text = "Weet je zeker dat je wilt opslaan";
    // A width of 0 turns wrapping off, which gives the full width to derive the narrower one from.
    Text::Layout one = t.ComputeLayout(0, 40);
    ASSERT_EQ(one.lines.size(), 1u);
    float full = one.Width();
    Text::Layout wrapped = t.ComputeLayout(full * 0.55f, 40);
    EXPECT_EQ(wrapped.lines.size(), 2u);
    for (const auto& l : wrapped.lines) EXPECT_LE(l.width, full * 0.55f + 0.01f);
    // No line starts or ends with the space it broke at.
    for (const auto& l : wrapped.lines) {
        EXPECT_NE(wrapped.codepoints[l.begin], U' ');
        EXPECT_NE(wrapped.codepoints[l.end - 1], U' ');
    }
    t.text = std::string(300, 'x');
    Text::Layout longWord = t.ComputeLayout(200, 40);
    EXPECT_GT(longWord.lines.size(), 5u);
    size_t total = 0;
    // end is exclusive, and with no spaces to drop the lengths must add up to all 300 letters.
    for (const auto& l : longWord.lines) total += l.end - l.begin;
    EXPECT_EQ(total, 300u) << "nothing lost when a word is broken";
}

TEST(TextLayout, BestFitShrinksUntilTheTextFits) {
    Scene s;
    Text& t = Build::Label(*s.canvas, "T", "kort", 40);
    t.Rect()->Stretch();
    // Anchors that meet in one point make sizeDelta the actual size, 400 x 100.
    t.Rect()->SetAnchor({0.5f, 0.5f});
    t.Rect()->sizeDelta = {400, 100};
    t.bestFit = true;
    t.resizeTextMinSize = 10;
    t.resizeTextMaxSize = 40;
    // The short text fits at the maximum, so the size stays at 40 and does not grow to fill the
    // box.
    EXPECT_EQ(t.FittedSize(), 40);
    t.text = "Een veel langere tekst die niet op twee regels van deze breedte past";
    float fitted = t.FittedSize();
    EXPECT_LT(fitted, 40);
    EXPECT_GE(fitted, 10);
    // The fitted size is the largest that works: it keeps within 100 high and one step more goes
    // over.
    EXPECT_LE(t.ComputeLayout(400, fitted).Height(), 100.01f);
    EXPECT_GT(t.ComputeLayout(400, fitted + 1).Height(), 100.0f);
}

TEST(TextDrawing, AnyStringDrawsWithoutCrashingAndDrawsGlyphs) {
    Scene s;
    Text& t = Build::Label(*s.canvas, "T", "", 40);
    t.Rect()->SetAnchor({0.5f, 0.5f});
    t.Rect()->sizeDelta = {600, 300};
    UIBatch batch;
    // Empty text, 6000 letters in a 600 wide box, broken UTF-8, accented letters and newlines
    // alone. The label is the only widget, so a quad of another mode would mean something besides
    // glyphs was drawn.
    for (const std::string& text : {std::string(), std::string(6000, 'w'), std::string("caf\xC3\xA9 \xFF\xFE\xE2\x82"),
                                    std::string("€ ë ï Ëë"), std::string("\n\n\n")}) {
        t.text = text;
        BuildUIBatch(batch);
        for (const auto& q : batch.Quads()) EXPECT_EQ(q.mode, QuadMode::Glyph);
    }
    t.text = "€ë";
    // The batch is reused; the count of exactly 2, one per character, shows that each build
    // replaces the former content.
    BuildUIBatch(batch);
    EXPECT_EQ(batch.QuadCount(), 2u);
}

// --- Buttons, groups ---

TEST(Buttons, ClickNeedsTheReleaseOverTheSameButton) {
    Scene s;
    int clicks = 0;
    Button& b = Build::MakeButton(*s.canvas, "B", "OK", {0.5f, 0.5f}, {0, 0}, {400, 120});
    auto onClickConnection = b.onClick.Add([&] { ++clicks; });
    Vector2 c = Centre(b);
    EventSystem::Tap(c);
    EXPECT_EQ(clicks, 1);
    EventSystem::PointerDown(c);
    // The button reaches 200 to each side of its centre, so the release lies 100 outside.
    EventSystem::PointerUp({c.x + 300, c.y});  // slid off
    EXPECT_EQ(clicks, 1);
    b.Object().GetComponent<Image>()->Object().AddComponent<CanvasGroup>().interactable = false;
    EventSystem::Tap(c);
    EXPECT_FALSE(b.Press());
    EXPECT_EQ(clicks, 1);
}

TEST(Toggles, OneOnInAGroupUnlessSwitchingOffIsAllowed) {
    Scene s;
    auto& groupObj = Build::Node(*s.canvas, "Group", {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& group = groupObj.Object().AddComponent<ToggleGroup>();
    std::vector<Toggle*> t;
    for (int i = 0; i < 3; ++i) {
        // 200 apart and 100 high, so the toggles do not overlap and each tap reaches one.
        auto& rt = Build::Node(*s.canvas, "T" + std::to_string(i), {0.5f, 0.5f}, {0, 200.0f * i}, {300, 100});
        rt.Object().AddComponent<Image>();
        t.push_back(&rt.Object().AddComponent<Toggle>());
        t.back()->SetGroup(&group);
    }
    std::vector<std::string> changes;
    std::vector<Platform::Connection> connections;
    // i is captured by value because each handler outlives its turn of the loop. The handlers are
    // added after the toggles join the group, so joining leaves no entries.
    for (int i = 0; i < 3; ++i) connections.push_back(t[i]->onValueChanged.Add([&, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); }));
    EventSystem::Tap(Centre(*t[0]));
    EventSystem::Tap(Centre(*t[2]));
    EventSystem::Tap(Centre(*t[2]));  // the only one on stays on
    // The old toggle reports off before the new one reports on, and the third tap reports nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+"}));
    EXPECT_TRUE(t[2]->IsOn());
    group.allowSwitchOff = true;
    EventSystem::Tap(Centre(*t[2]));
    EXPECT_FALSE(group.AnyOn());
}

// --- Text field ---

TEST(TextFields, TypingEditingAndSelection) {
    Scene s;
    InputField& f = Build::Field(*s.canvas, "Veld", "Naam");
    std::vector<std::string> changes;
    auto onValueChangedConnection = f.onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    EXPECT_TRUE(f.placeholder->Object().ActiveSelf());
    EventSystem::Tap(Centre(f));
    ASSERT_TRUE(f.IsFocused());
    EXPECT_TRUE(Keyboard::IsVisible());
    EventSystem::TextInput("Bad");
    EventSystem::TextInput("kamer");
    EXPECT_FALSE(f.placeholder->Object().ActiveSelf());
    EventSystem::KeyPress(Key::Left);
    // The caret stood after the final 'r'; Left put it before that letter, so Backspace takes the
    // 'e'.
    EventSystem::KeyPress(Key::Backspace);  // removes the 'e'
    EXPECT_EQ(f.GetText(), "Badkamr");
    EventSystem::KeyPress(Key::SelectAll);
    EXPECT_EQ(f.SelectedText(), "Badkamr");
    EventSystem::TextInput("Toilet €");
    EXPECT_EQ(f.GetText(), "Toilet €");
    // Typed text replaced the whole selection. The caret counts code points: the euro sign is
    // three bytes long, but the position is 8 and not 10.
    EXPECT_EQ(f.CaretPosition(), 8u);
    // Moving the caret and selecting report no change; replacing the selection reports one, not a
    // deletion and an insertion.
    EXPECT_EQ(changes, (std::vector<std::string>{"Bad", "Badkamer", "Badkamr", "Toilet €"}));
    // A tap elsewhere takes the focus and closes the keyboard.
    std::string ended;
    auto onEndEditConnection = f.onEndEdit.Add([&](const std::string& t) { ended = t; });
    EventSystem::Tap({5, 5});
    EXPECT_FALSE(f.IsFocused());
    EXPECT_FALSE(Keyboard::IsVisible());
    EXPECT_EQ(ended, "Toilet €");
}

TEST(TextFields, ContentTypeAndLimitFilterTypedText) {
    struct Case {
        ContentType type;
        // 0 means no limit.
        int limit;
        const char* typed;
        const char* kept;
    } cases[] = {
        {ContentType::IntegerNumber, 0, "-12a3.4", "-1234"},
        {ContentType::DecimalNumber, 0, "1,5.5x", "1,55"},
        {ContentType::Standard, 4, "abcdef", "abcd"},
        {ContentType::Standard, 0, "tab\there", "tabhere"},
    };
    for (const Case& c : cases) {
        Scene s;
        InputField& f = Build::Field(*s.canvas, "Veld", "");
        f.contentType = c.type;
        f.characterLimit = c.limit;
        f.ActivateInputField();
        // One code point per call, so the filter judges each against the text so far: in "1,5.5x"
        // the comma stays and the later dot is dropped as a second separator.
        for (char32_t cp : DecodeUtf8(c.typed)) EventSystem::TextInput(EncodeUtf8(std::u32string(1, cp)));
        EXPECT_EQ(f.GetText(), c.kept) << c.typed;
    }
}

// --- Scroll lists and layout ---

// A 600 x 800 list of twenty 100-high rows 10 apart (2,190 high), in the middle of the canvas.
struct RowList {
    Image* view = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    int clicked = -1;
    std::vector<Platform::Connection> connections;

    explicit RowList(SceneObject& canvas) {
        view = &Build::Panel(canvas, "View", {0.5f, 0.5f}, {0, 0}, {600, 800}, Style::Surface, 0);
        view->Object().AddComponent<RectMask>();
        scroll = &view->Object().AddComponent<ScrollRect>();
        // Anchor and pivot at the top left make the content hang from the top of the view:
        // anchoredPosition.y is 0 at the start and grows as the list moves on. The height of 0 is
        // filled in by fitContent.
        content = &Build::Node(view->Object(), "Content", {0, 1}, {0, 0}, {600, 0});
        content->pivot = {0, 1};
        auto& list = content->Object().AddComponent<VerticalLayoutGroup>();
        list.fitContent = true;
        list.spacing = 10;
        for (int i = 0; i < 20; ++i) {
            Button& b = Build::MakeButton(content->Object(), "Rij", "Rij " + std::to_string(i), {0, 1}, {0, 0}, {600, 100});
            // Captures this, so a RowList has to stay where it was built.
            connections.push_back(b.onClick.Add([this, i] { clicked = i; }));
        }
        scroll->content = content;
        // Lays the rows out now, so the content's height is known before the first frame runs.
        RebuildLayouts();
    }
};

TEST(ScrollLists, DragScrollsGlidesAndStopsAtTheEnd) {
    Scene s;
    RowList rows(*s.canvas);
    Image& view = *rows.view;
    ScrollRect& scroll = *rows.scroll;
    RectTransform& content = *rows.content;
    int& clicked = rows.clicked;
    EXPECT_FLOAT_EQ(content.Size().y, 20 * 100 + 19 * 10);
    Vector2 c = Centre(view);
    EventSystem::PointerDown(c);
    // Ten moves of 30, one per frame, cover 300 in all and leave the list with a speed to glide
    // on.
    for (int i = 1; i <= 10; ++i) {
        EventSystem::PointerMove({c.x, c.y + 30.0f * i});
        s.Frames(1);
    }
    EventSystem::PointerUp({c.x, c.y + 300});
    EXPECT_EQ(clicked, -1) << "a drag does not click the row under the finger";
    float afterDrag = content.anchoredPosition.y;
    EXPECT_NEAR(afterDrag, 300, 1);
    s.Frames(20);
    EXPECT_GT(content.anchoredPosition.y, afterDrag + 50) << "inertia";
    s.Frames(600);
    EXPECT_FLOAT_EQ(scroll.Velocity().y, 0);
    // A long fling stops at the end.
    EventSystem::PointerDown(c);
    for (int i = 1; i <= 10; ++i) {
        EventSystem::PointerMove({c.x, c.y + 300.0f * i});
        s.Frames(1);
    }
    EventSystem::PointerUp({c.x, c.y + 3000});
    s.Frames(120);
    // The content is 2190 high and the view 800, so 1390 is as far as it goes; the normalized
    // position counts down to 0 there.
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 2190 - 800);
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0);
    // Rows scrolled out of the viewport do not take taps.
    EventSystem::Tap({c.x, c.y + 390});
    // The tap is 10 below the top of the view, 1400 into the content; rows come every 110, so it
    // lands on row 12, which covers 1320 to 1420. The rows before it are scrolled out.
    EXPECT_GE(clicked, 12);
}

TEST(ScrollLists, TheWheelOverAListScrollsItWithinItsEndsAndNowhereElse) {
    Scene s;
    RowList rows(*s.canvas);
    const Vector2 c = Centre(*rows.view);
    const float step = rows.scroll->wheelStep;
    EXPECT_TRUE(EventSystem::Scroll(c, -2)) << "over a row, the list takes it";
    EXPECT_FLOAT_EQ(rows.content->anchoredPosition.y, 2 * step) << "turned down: further down the list";
    EXPECT_TRUE(EventSystem::Scroll(c, 1));
    EXPECT_FLOAT_EQ(rows.content->anchoredPosition.y, step);
    EventSystem::Scroll(c, 5);
    EXPECT_FLOAT_EQ(rows.content->anchoredPosition.y, 0) << "stops at the top";
    EventSystem::Scroll(c, -100);
    EXPECT_FLOAT_EQ(rows.content->anchoredPosition.y, 2190 - 800) << "stops at the end";
    // Beside the list (and over rows scrolled out of it) nothing takes the wheel.
    EXPECT_FALSE(EventSystem::Scroll({c.x, c.y + 500}, 1));
    // The view reaches 300 to each side and 400 up and down, so both points lie outside it.
    EXPECT_FALSE(EventSystem::Scroll({c.x + 400, c.y}, 1));
    EXPECT_FLOAT_EQ(rows.content->anchoredPosition.y, 2190 - 800);
    EXPECT_EQ(rows.clicked, -1) << "the wheel clicks nothing";
}

TEST(LayoutGroups, RowsColumnsAndGrids) {
    Scene s;
    RectTransform& row = Build::Node(*s.canvas, "Row", {0, 0}, {0, 0}, {1000, 100});
    auto& h = row.Object().AddComponent<HorizontalLayoutGroup>();
    h.spacing = 20;
    h.padding.left = 10;
    h.padding.right = 30;
    h.childForceExpandMain = true;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 3; ++i) cells.push_back(&Build::Node(row.Object(), "C", {0, 0}, {0, 0}, {50, 100}));
    cells[1]->Object().SetActive(false);  // inactive children take no place
    RebuildLayouts();
    // 1000 less the padding of 10 and 30 and one gap of 20 leaves 940, shared by the two active
    // cells. The third cell then starts at 10 + 470 + 20 = 500.
    EXPECT_FLOAT_EQ(cells[0]->sizeDelta.x, 470);
    EXPECT_FLOAT_EQ(cells[0]->ScreenRect().x, 10);
    EXPECT_FLOAT_EQ(cells[2]->ScreenRect().x, 500);

    RectTransform& grid = Build::Node(*s.canvas, "Grid", {0, 1}, {0, 0}, {650, 0});
    grid.pivot = {0, 1};
    auto& g = grid.Object().AddComponent<GridLayoutGroup>();
    g.cellSize = {200, 150};
    g.cellSpacing = {10, 20};
    g.fitContent = true;
    std::vector<RectTransform*> items;
    for (int i = 0; i < 7; ++i) items.push_back(&Build::Node(grid.Object(), "I", {0, 0}, {0, 0}, {1, 1}));
    RebuildLayouts();
    // Three cells and two gaps take 620 of the 650; a fourth column would need 830. Seven items
    // therefore fill three rows.
    EXPECT_FLOAT_EQ(grid.Size().y, 3 * 150 + 2 * 20);  // 3 columns fit 650
    Rect topLeft = items[0]->ScreenRect(), fourth = items[3]->ScreenRect();
    EXPECT_FLOAT_EQ(fourth.x, topLeft.x);
    // One row down is a cell of 150 and a gap of 20; y grows upwards on the screen.
    EXPECT_FLOAT_EQ(fourth.y, topLeft.y - 170);
}

TEST(Dropdowns, TapOpensTheListAndAnOptionChoosesAndCloses) {
    Scene s;
    Image& back = Build::Panel(*s.canvas, "Keuze", {0.5f, 0.5f}, {0, 300}, {500, 110}, Style::FieldBack, 20);
    auto& d = back.Object().AddComponent<Dropdown>();
    d.captionText = &Build::Label(back.Object(), "Caption", "", 40);
    d.options = {"Badkamer", "Keuken", "Toilet"};
    d.RefreshShownValue();
    int chosen = -1;
    auto onValueChangedConnection = d.onValueChanged.Add([&](int v) { chosen = v; });
    EXPECT_EQ(d.captionText->text, "Badkamer");
    EventSystem::Tap(Centre(d));
    ASSERT_TRUE(d.IsExpanded());
    ASSERT_TRUE(TapText("Toilet"));
    EXPECT_EQ(chosen, 2);
    EXPECT_FALSE(d.IsExpanded());
    EXPECT_EQ(d.captionText->text, "Toilet");
    s.Frames(1);
    EventSystem::Tap(Centre(d));
    EventSystem::Tap({5, 5});  // outside closes without a choice
    EXPECT_FALSE(d.IsExpanded());
    EXPECT_EQ(chosen, 2);
}

// --- Batching ---

TEST(UIBatching, TwoHundredWidgetsShareOneBatchAndMasksSplitIt) {
    Scene s;
    // Five columns 200 apart and twenty rows 90 apart keep the 180 x 80 buttons clear of one
    // another.
    for (int i = 0; i < 100; ++i)
        Build::MakeButton(*s.canvas, "B", "Knop " + std::to_string(i), {0.5f, 0.5f},
                          {static_cast<float>(i % 5) * 200 - 400, static_cast<float>(i / 5) * 90 - 900}, {180, 80});
    UIBatch batch;
    BuildUIBatch(batch);
    EXPECT_EQ(batch.Batches().size(), 1u);
    // A background each, plus at least five glyphs: the four letters of Knop and one digit, with
    // the space adding none.
    EXPECT_GE(batch.QuadCount(), 100u + 100u * 5u);
    Image& masked = Build::Panel(*s.canvas, "Masked", {0.5f, 0.5f}, {0, 0}, {100, 100}, Style::Primary, 0);
    masked.Object().AddComponent<RectMask>();
    Build::Label(masked.Object(), "L", "abc", 30);
    BuildUIBatch(batch);
    // The mask starts a batch of its own, and it comes after the unclipped one.
    ASSERT_EQ(batch.Batches().size(), 2u);
    EXPECT_TRUE(batch.Batches()[1].clipped);
}

TEST(UIBatching, CanvasGroupAlphaFadesItsSubtreeAndZeroDrawsNothing) {
    Scene s;
    Image& panel = Build::Panel(*s.canvas, "P", {0.5f, 0.5f}, {0, 0}, {100, 100}, {1, 0, 0, 1}, 0);
    auto& group = panel.Object().AddComponent<CanvasGroup>();
    group.alpha = 0.5f;
    UIBatch batch;
    BuildUIBatch(batch);
    ASSERT_EQ(batch.QuadCount(), 1u);
    EXPECT_NEAR(batch.Quads()[0].color.a, 0.5f, 0.01f);
    group.alpha = 0;
    BuildUIBatch(batch);
    EXPECT_EQ(batch.QuadCount(), 0u);
    EXPECT_TRUE(IsPointerOverUI(Centre(panel))) << "alpha does not change what takes the pointer";
}

TEST(TextFields, ButtonTappedWhileAFieldHasFocusClicksEvenWhenLosingFocusMovesIt) {
    Scene s;
    Image& window = Build::Panel(*s.canvas, "Venster", {0.5f, 0.5f}, {0, 0}, {800, 600}, Style::Surface);
    InputField& f = Build::Field(window.Object(), "Veld", "");
    Button& ok = Build::MakeButton(window.Object(), "OK", "OK", {0.5f, 0}, {0, 40}, {300, 120});
    // Lift the window while the field has the focus, as the keyboard lift does.
    auto onSelectConnection = f.onSelect.Add([&] { window.Rect()->anchoredPosition = {0, 200}; });
    auto onDeselectConnection = f.onDeselect.Add([&] { window.Rect()->anchoredPosition = {0, 0}; });
    int clicks = 0;
    auto onClickConnection = ok.onClick.Add([&] { ++clicks; });
    f.ActivateInputField();
    // The point is taken while the window is lifted. Pressing takes the focus from the field,
    // which drops the window by 200, while the button reaches only 60 above and below its centre.
    // The release is therefore no longer over the button, and the click must count all the same.
    EventSystem::Tap(Centre(ok));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(f.IsFocused());
}

TEST(Fonts, GlyphsLandInTheAtlasAlsoAfterItFilledUp) {
    auto font = Font::Load(Font::DefaultPath());
    ASSERT_TRUE(font);
    // Share of the glyph's atlas rectangle that has ink, in percent.
    auto coverageAt = [&](const Glyph& g) {
        int x0 = static_cast<int>(g.u0 * 1024), y0 = static_cast<int>(g.v0 * 1024);
        int covered = 0;
        for (int y = y0; y < y0 + g.height; ++y)
            for (int x = x0; x < x0 + g.width; ++x) covered += font->Atlas()->GetPixel(x, y).a > 128;
        // The max(1, ...) avoids a division by zero for a glyph without pixels, such as the space.
        return covered * 100 / std::max(1, g.width * g.height);
    };
    // Large sizes of many letters overflow one 1024 x 1024 atlas several times.
    for (int size = 60; size <= 250; size += 10)
        for (char32_t c : std::u32string(U"ABCDEFGHIJKLMNOPQRSTUVWXYZ€ëï")) font->GetGlyph(c, size);
    const Glyph& g = font->GetGlyph(U'W', 125);  // a size not seen before the atlas filled
    ASSERT_GT(g.width, 0);
    EXPECT_GT(coverageAt(g), 10);
    const Glyph& e = font->GetGlyph(U'€', 41);
    EXPECT_GT(e.width, 0);
    EXPECT_GT(coverageAt(e), 3);
    EXPECT_EQ(font->GetGlyph(U' ', 40).width, 0);
    EXPECT_GT(font->GetGlyph(U' ', 40).advance, 5);
}

TEST(Fonts, MissingFontFileIsNamed) {
    ScopedLogCapture log;
    EXPECT_EQ(Font::Load("/nonexistent/Font.ttf"), nullptr);
    EXPECT_TRUE(log.Contains("Font file missing or unreadable: /nonexistent/Font.ttf"));
}

TEST(TextFields, LongTextSlidesSoThatTheCaretStaysInView) {
    Scene s;
    InputField& f = Build::Field(*s.canvas, "Veld", "", {0.5f, 0.5f}, {0, 0}, {400, 120});
    f.ActivateInputField();
    EventSystem::TextInput(std::string(80, 'm'));
    s.Frames(1);
    Rect field = f.Object().GetComponent<RectTransform>()->ScreenRect();
    Affine2 a = f.textComponent->Rect()->LocalToScreen();
    // The caret position is local to the text, which itself slides, so it has to go through the
    // text's current transform before it can be compared with the field.
    float caretX = a.Apply(f.textComponent->CaretPosition(f.CaretPosition())).x;
    EXPECT_GT(caretX, field.x);
    EXPECT_LE(caretX, field.x + field.width);
    EventSystem::KeyPress(Key::Home);
    s.Frames(1);
    a = f.textComponent->Rect()->LocalToScreen();
    EXPECT_NEAR(a.Apply(f.textComponent->CaretPosition(0)).x, field.x + 32, 0.5f) << "back at the start";
}

TEST(TextFields, PinAndPasswordFieldsNeverShowTheirText) {
    struct Case {
        ContentType type;
        const char* typed;
        const char* kept;
    } cases[] = {{ContentType::Pin, "12a34", "1234"}, {ContentType::Password, "geheim €1", "geheim €1"}};
    for (const Case& c : cases) {
        Scene s;
        InputField& f = Build::Field(*s.canvas, "Veld", "Pincode");
        f.contentType = c.type;
        f.ActivateInputField();
        for (char32_t cp : DecodeUtf8(c.typed)) EventSystem::TextInput(EncodeUtf8(std::u32string(1, cp)));
        EXPECT_EQ(f.GetText(), c.kept);
        for (const std::string& shown : VisibleTexts()) EXPECT_EQ(shown.find(c.kept), std::string::npos) << shown;
        // One bullet per code point and not per byte: "geheim €1" gives 9, although it is 11 bytes
        // long.
        EXPECT_EQ(DecodeUtf8(f.textComponent->text), std::u32string(DecodeUtf8(c.kept).size(), U'\u2022'));
        EventSystem::KeyPress(Key::SelectAll);
        // Select all gives no text either, so the selection does not reveal what the bullets stand
        // for.
        EXPECT_EQ(f.SelectedText(), "");
    }
}

// A focused field's caret blinks every half second without any input: a resting frame loop must
// wake for each blink (an engine wait) and may rest in between; an unfocused field asks nothing.
TEST(TextFields, AFocusedCaretWakesARestingLoopAtEachBlinkAndOnlyThen) {
    Scene s;
    InputField& f = Build::Field(*s.canvas, "Veld", "Naam");
    s.Frames(3);
    ASSERT_TRUE(s.engine.IsIdle());
    // Infinity stands for no wait pending.
    EXPECT_EQ(s.engine.SecondsUntilNextWait(), std::numeric_limits<double>::infinity());
    f.ActivateInputField();
    // Over two seconds, run only the frames a resting loop would run: rest until the next wait.
    int frames = 0;
    std::vector<double> blinks;
    // The frame limit ends the loop if engine time stops advancing or the loop never rests.
    while (s.engine.Time() < 2.0 && frames < 400) {
        if (s.engine.IsIdle()) {
            const double wait = s.engine.SecondsUntilNextWait();
            ASSERT_LE(wait, 0.5 + 1e-6) << "the caret would stop blinking";
            // Jumps straight to the wait's due time, as a sleeping loop would.
            s.clock.Advance(wait);
            blinks.push_back(s.engine.Time() + wait);
        } else {
            s.clock.Advance(1.0 / 60.0);
        }
        s.engine.RunFrame();
        ++frames;
    }
    EXPECT_GE(blinks.size(), 3u);
    // Two seconds at 1/60 s would be 120 frames, so under 60 means that at least half of them were
    // skipped.
    EXPECT_LT(frames, 60) << "the loop ran every frame instead of resting between blinks";
    // Each wake lands just past a half second, where the caret turns on or off.
    for (double t : blinks) EXPECT_LT(std::fmod(t, 0.5), 0.01) << t;
    // Unfocused: no more waits once the pending one has run.
    f.DeactivateInputField();
    // 40 frames last 0.67 s, longer than a half-second blink, so a wait still pending has come due
    // by then.
    s.Frames(40);
    EXPECT_EQ(s.engine.SecondsUntilNextWait(), std::numeric_limits<double>::infinity());
}
