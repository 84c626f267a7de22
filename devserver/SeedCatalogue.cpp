// The demo catalogue: products of real kinds with generated models, textures, pictures,
// connectors, variation groups and prices. Model space: metres, y up, x centred, the product's
// back at z = -depth/2 and its front at z = +depth/2.
#include <functional>
#include <future>

#include "ImageGenerator.h"
#include "Internal.h"
#include "MeshGenerator.h"
#include "SeedData.h"

namespace Devserver {

namespace json = boost::json;

namespace {

// One option within a group. In material groups color and style drive the generated swatch and
// texture; in sub-product groups SeedCatalogue never reads them, because the linked product brings
// its own images. The name does more than label: VariationSave writes it as the variation's ID,
// Slug turns it into image file names, and Limitations matches on it, so renaming a choice changes
// all three.
struct Choice {
    std::string name;
    double extra;
    Rgb color;
    TextureStyle style;
    std::string productId;  // sub-product choices
};

// A variation group that several products can share by id. The order of choices matters:
// VariationsWith takes the first one as the default, so put the standard option in front. The
// table in Groups() fills these fields by position, so a new field belongs at the end or every row
// must be changed.
struct GroupDef {
    std::string id, name;
    bool subProduct = false;
    bool isNeeded = true;
    std::vector<Choice> choices;
};

// Built on the first call and kept for the life of the program. FindGroup hands out pointers into
// this vector and the worker threads in SeedCatalogue hold references to its elements, so it must
// stay const and must not be rebuilt or resized.
const std::vector<GroupDef>& Groups() {
    // Each group starts with its choice at extra price 0, which makes the default selection the
    // one without surcharge. The product ids in the sub-product groups have to equal ids in
    // Products(); nothing here checks that, so a renamed tap or handle must be changed in both
    // tables.
    static const std::vector<GroupDef> groups{
        {"vg-sanitair-kleur", "Kleur sanitair", false, true,
         {{"Glans wit", 0, {246, 246, 244}, TextureStyle::Plain, ""},
          {"Mat wit", 45, {232, 231, 226}, TextureStyle::Plain, ""},
          {"Mat zwart", 120, {42, 42, 44}, TextureStyle::Plain, ""}}},
        {"vg-badmeubel-front", "Front badmeubel", false, true,
         {{"Wit", 0, {240, 240, 238}, TextureStyle::Plain, ""},
          {"Eiken", 120, {176, 132, 86}, TextureStyle::Wood, ""},
          {"Betongrijs", 60, {150, 150, 146}, TextureStyle::Stone, ""}}},
        {"vg-keuken-front", "Front keuken", false, true,
         {{"Wit hoogglans", 0, {245, 245, 245}, TextureStyle::Plain, ""},
          {"Eiken", 250, {170, 126, 80}, TextureStyle::Wood, ""},
          {"Antraciet mat", 150, {62, 64, 68}, TextureStyle::Plain, ""}}},
        {"vg-werkblad", "Werkblad", false, true,
         {{"Beton grijs", 0, {140, 140, 138}, TextureStyle::Stone, ""},
          {"Marmer wit", 400, {236, 234, 230}, TextureStyle::Stone, ""},
          {"Eiken massief", 300, {168, 122, 76}, TextureStyle::Wood, ""}}},
        {"vg-kraan-afwerking", "Afwerking kraan", false, true,
         {{"Chroom", 0, {205, 208, 212}, TextureStyle::Metal, ""},
          {"Mat zwart", 60, {38, 38, 40}, TextureStyle::Metal, ""},
          {"Geborsteld RVS", 80, {176, 174, 168}, TextureStyle::Metal, ""}}},
        {"vg-tegel", "Tegelkleur", false, true,
         {{"Lichtgrijs", 0, {214, 214, 210}, TextureStyle::Tiles, ""},
          {"Antraciet", 10, {78, 80, 82}, TextureStyle::Tiles, ""},
          {"Zandsteen", 15, {206, 190, 160}, TextureStyle::Tiles, ""}}},
        {"vg-deur", "Deurkleur", false, true,
         {{"Wit", 0, {244, 244, 242}, TextureStyle::Plain, ""}, {"Eiken", 180, {172, 128, 82}, TextureStyle::Wood, ""}}},
        {"vg-wastafelkraan", "Wastafelkraan", true, true,
         {{"Wastafelkraan Basic", 0, {}, TextureStyle::Plain, "tap-basin-basic"},
          {"Wastafelkraan Design", 95, {}, TextureStyle::Plain, "tap-basin-design"}}},
        {"vg-fonteinkraan", "Fonteinkraan", true, true,
         {{"Fonteinkraan", 0, {}, TextureStyle::Plain, "tap-fountain"}}},
        {"vg-badkraan", "Badkraan", true, true,
         {{"Badkraan Thermostatisch", 0, {}, TextureStyle::Plain, "tap-bath"}}},
        {"vg-keukenkraan", "Keukenkraan", true, true,
         {{"Keukenkraan Basic", 0, {}, TextureStyle::Plain, "tap-kitchen-basic"},
          {"Keukenkraan Uittrekbaar", 135, {}, TextureStyle::Plain, "tap-kitchen-pullout"}}},
        {"vg-greep", "Greep", true, false,
         {{"Greep staaf 160 mm", 0, {}, TextureStyle::Plain, "handle-bar"},
          {"Knop rond", 0, {}, TextureStyle::Plain, "handle-knob"}}},
    };
    return groups;
}

// A linear scan, which is enough for a table this small. An unknown id gives nullptr, and the
// callers skip such a group without reporting it, so a typing error in a product's group list
// shows up as a missing variation group and not as a failure.
const GroupDef* FindGroup(std::string_view id) {
    for (const auto& g : Groups()) {
        if (g.id == id) return &g;
    }
    return nullptr;
}

// A point where a product joins another or the building. The id only has to be unique within its
// product, since ProductJson puts the product id in front of it. Position is in the product's
// model space, while subConnectors are offsets in the connector's own, possibly turned, frame.
struct ConnectorDef {
    std::string id, function, givesOrTakes;
    V3 position, rotation;
    double range = 0.05;
    std::vector<V3> subConnectors;
};

// A place on a main product where a sub-product's origin is put, with the turn it gets there. Taps
// and handles are modelled from their mounting point for this reason: the foot of a tap's body
// stands at its own origin.
struct SubLocation {
    V3 position, rotation;
};

// One catalogue entry as an aggregate. Products() fills it by position, and many neighbours have
// the same type (specular and gloss, metallic and glossiness, the three lists from subareas on),
// so swapped values compile without complaint. Add a field at the end, or every entry below
// shifts.
struct ProductDef {
    std::string id, name, category, type;  // type "main" or "sub"
    bool published = true;
    double w = 0, h = 0, d = 0;
    // Runs long after Products() has returned, on a worker thread and alongside the other
    // products' builders. A builder must therefore capture its sizes by value and touch nothing
    // but the MeshBuilder it is given.
    std::function<void(MeshBuilder&)> build;
    Rgb color;
    TextureStyle style = TextureStyle::Plain;
    // Used twice: as the level of the generated grey maps, and in ProductJson, where a value above
    // 100 switches on specularHighlights or glossyReflections.
    uint8_t specular = 40, gloss = 40;  // neutral maps for matte products
    std::vector<std::string> behavior;
    std::vector<ConnectorDef> connectors;
    std::vector<std::string> groups;       // ids of Groups()
    std::vector<SubLocation> subLocations;  // for the product's sub-product group
    // Decides whether materialProperties is written at all. When it is false, metallic and
    // glossiness are never read, and zeros in an entry only hold their place in the list.
    bool material = false;
    double metallic = 0, glossiness = 0.3;
    int price = 0;
    // Kept as text and also used for every choice of the product's variation groups: GroupJson
    // copies it into each choice's deliveryInDays, so a group has no delivery time of its own.
    std::string delivery = "14";
    std::vector<std::string> subareas, subCategory, style_;
    std::string description, supplier = "Tralvo Demo", supplierCode;
};

// Connectors that most wall-hung products share: a mechanical mounting point on the back with two
// sub-points (the screws), a water and a waste connector below it. The mount is turned so that
// its points face into the wall (their up along the product's back, -z), and the points lie
// beside it in its own frame: a placed product's screws then rest on the wall behind it.
std::vector<ConnectorDef> WallHung(double w, double h, double d, bool water, bool waste) {
    std::vector<ConnectorDef> c;
    // Heights scale with the product. For the compact wall toilet (0.36 x 0.40 x 0.53) the mount
    // lies at y 0.20 and z -0.265 with its screw points at x -0.108 and 0.108; the water connector
    // comes at y 0.10 and the waste at y 0.04.
    c.push_back({"mount", "mechanical", "takes", {0, h * 0.5, -d / 2}, {-90, 0, 0}, 0.05,
                 {{-w * 0.3, 0, 0}, {w * 0.3, 0, 0}}});
    if (water) c.push_back({"water", "water", "takes", {0, h * 0.25, -d / 2}, {0, 0, 0}, 0.1, {}});
    if (waste) c.push_back({"waste", "waste", "takes", {0, h * 0.1, -d / 2}, {0, 0, 0}, 0.1, {}});
    return c;
}

// The floor connector sits at the model's origin, so a model that uses it has to start at y = 0.
// With top set, the product also offers a giving point at its full height h; the entries that ask
// for it also carry the placementAllowed behaviour.
std::vector<ConnectorDef> FloorStanding(double h, double d, bool top) {
    std::vector<ConnectorDef> c;
    c.push_back({"floor", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}});
    if (top) c.push_back({"top", "mechanical", "gives", {0, h, 0}, {0, 0, 0}, 0.05, {}});
    (void)d;
    return c;
}

// Builds a cabinet in three depth layers: the corpus stops 2 cm short of d / 2, the front panels
// fill those 2 cm, and the plinth is set back behind them. The overall depth therefore stays
// exactly d. Hanging cabinets pass a plinth of 0, which lets the corpus start at y = 0.
void Cabinet(MeshBuilder& m, double w, double h, double d, double plinth, int drawers) {
    m.Group("corpus");
    m.Box({-w / 2, plinth, -d / 2}, {w / 2, h, d / 2 - 0.02});
    m.Group("plinth");
    m.Box({-w / 2 + 0.01, 0, -d / 2 + 0.02}, {w / 2 - 0.01, plinth, d / 2 - 0.06});
    m.Group("front");
    if (drawers <= 1) {
        // One panel covers the whole front, for a count of 1 and also for 0 or less, which keeps
        // the division in the other branch away from zero.
        m.BevelBox({-w / 2 + 0.002, plinth + 0.002, d / 2 - 0.02}, {w / 2 - 0.002, h - 0.002, d / 2}, 0.004);
    } else {
        // Height per drawer front, joint included. The 60 cm drawer cabinet gives (0.85 - 0.10) /
        // 3 = 0.25. Each panel then loses 2 mm at top and bottom: the first runs from 0.102 to
        // 0.348 and the second starts at 0.352, leaving a 4 mm joint.
        const double fh = (h - plinth) / drawers;
        for (int i = 0; i < drawers; ++i) {
            m.BevelBox({-w / 2 + 0.002, plinth + i * fh + 0.002, d / 2 - 0.02},
                       {w / 2 - 0.002, plinth + (i + 1) * fh - 0.002, d / 2}, 0.004);
        }
    }
}

// The body stands on the origin and the spout points to +z, away from the wall. The spout leaves 2
// cm below the top and then drops 3 cm: a height of 0.16 with reach 0.11 puts the outlet at y
// 0.11, z 0.11. The lever leans back to z -0.06 and rises above height, so the model is slightly
// taller than that value.
void Tap(MeshBuilder& m, double height, double reach, bool lever) {
    m.Group("body");
    m.Cylinder({0, 0, 0}, 0.024, height, 24);
    m.Group("spout");
    m.Tube({0, height - 0.02, 0}, {0, height - 0.02, reach}, 0.011, 16);
    m.Tube({0, height - 0.02, reach}, {0, height - 0.05, reach}, 0.011, 16);
    if (lever) {
        m.Group("lever");
        m.Tube({0, height, -0.005}, {0, height + 0.018, -0.06}, 0.006, 12);
    }
}

// The profile is drawn for half the width, and the ratio d / w stretches it in depth, so w must
// not be 0 and equal sides give a round bowl. It ends at radius 0.001, just short of the axis. A
// height of 0.15 puts the inner bottom 0.15 * 0.12 = 0.018 above y0.
void Bowl(MeshBuilder& m, double w, double d, double y0, double height, double rim) {
    // Oval basin: up the outside, over the rim, down the inside to a flat bottom.
    const double r = w / 2;
    m.Lathe({0, y0, 0},
            {{r * 0.55, 0}, {r * 0.85, height * 0.45}, {r, height}, {r - rim, height}, {r - rim - 0.01, height * 0.6},
             {r * 0.35, height * 0.15}, {0.001, height * 0.12}},
            36, 1.0, d / w);
}

// Writes out the whole catalogue as a list. The order of the add calls has effect: SeedCatalogue
// stores it as the sort column and derives the image seeds from it, so an entry inserted in the
// middle also gives all later products and the swatches other seeds. Append where that matters.
std::vector<ProductDef> Products() {
    std::vector<ProductDef> p;
    // Lets each entry be one braced list that initialises a ProductDef by position; taking it by
    // value and moving it avoids a second copy of the strings and lists.
    auto add = [&p](ProductDef def) { p.push_back(std::move(def)); };

    // --- Bathroom and toilet -------------------------------------------------------------------
    add({"toilet-wall-compact", "Wandcloset Compact", "Toilet", "main", true, 0.36, 0.40, 0.53,
         [](MeshBuilder& m) {
             m.Group("bowl");
             // The parts are stacked to add up to the stated height of 0.40: the bowl starts at
             // 0.02 and its rim ends at 0.02 + 0.36 = 0.38, where the seat begins, and the seat's
             // highest ring adds the last 0.02.
             m.Lathe({0, 0.02, 0.03}, {{0.10, 0}, {0.16, 0.2}, {0.18, 0.36}, {0.15, 0.36}, {0.13, 0.25}, {0.04, 0.16}, {0.001, 0.15}},
                     36, 1.0, 1.35);
             m.Group("back");
             // Starts at z -0.265, which is -0.53 / 2, so the model's back lies in the same plane
             // as the mount, water and waste connectors that WallHung puts there. Change the depth
             // in the entry and this box has to follow by hand.
             m.BevelBox({-0.17, 0.02, -0.265}, {0.17, 0.38, -0.12}, 0.02);
             m.Group("seat");
             m.Lathe({0, 0.38, 0.03}, {{0.17, 0}, {0.18, 0.015}, {0.13, 0.02}, {0.12, 0.005}}, 36, 1.0, 1.35);
         },
         {246, 246, 244}, TextureStyle::Plain, 200, 210, {"hanging"}, WallHung(0.36, 0.40, 0.53, true, true),
         {"vg-sanitair-kleur"}, {}, true, 0.05, 0.85, 329, "10", {"bathroom", "toilet"}, {"Wandcloset"}, {"modern"},
         "Randloos wandcloset met softclose-zitting, diepspoel.", "Tralvo Sanitair", "TS-WC-100"});
    add({"toilet-floor-classic", "Staand toilet Classic", "Toilet", "main", true, 0.38, 0.80, 0.66,
         [](MeshBuilder& m) {
             m.Group("bowl");
             // Centred 6 cm forward of the origin to leave room for the cistern, whose back at z
             // -0.33 is the product's back (0.66 / 2) and whose top at 0.8 is the stated height.
             m.Lathe({0, 0, 0.06}, {{0.12, 0}, {0.15, 0.2}, {0.18, 0.4}, {0.15, 0.4}, {0.13, 0.3}, {0.001, 0.2}}, 36, 1.0, 1.3);
             m.Group("cistern");
             m.BevelBox({-0.19, 0.4, -0.33}, {0.19, 0.8, -0.15}, 0.02);
             m.Group("seat");
             m.Lathe({0, 0.4, 0.06}, {{0.17, 0}, {0.18, 0.015}, {0.13, 0.02}, {0.12, 0.005}}, 36, 1.0, 1.3);
         },
         {246, 246, 244}, TextureStyle::Plain, 200, 210, {}, FloorStanding(0.8, 0.66, false), {"vg-sanitair-kleur"}, {},
         true, 0.05, 0.85, 259, "10", {"toilet", "bathroom"}, {"Staand closet"}, {"klassiek"},
         "Staand toilet met duoblok-reservoir en muuraansluiting.", "Tralvo Sanitair", "TS-WC-200"});
    // One entry per width. The id, name, supplier code and model follow from the number, but the
    // price is a choice between 60 and everything else, so a third width would get the price of
    // the 80 unless that expression is extended.
    for (int width : {60, 80}) {
        const double w = width / 100.0;
        add({"washbasin-cabinet-" + std::to_string(width), "Wastafelmeubel " + std::to_string(width) + " cm", "Washbasin",
             "main", true, w, 0.55, 0.46,
             [w](MeshBuilder& m) {
                 // The cabinet takes the lower 0.42 of the 0.55 total and the basin fills the
                 // rest. Both tap locations lie on the basin's top at y 0.55: one in the middle
                 // and one at a quarter of the width, x -0.15 for the 60. Having two makes
                 // GroupJson add a position profile.
                 Cabinet(m, w, 0.42, 0.46, 0.0, 2);
                 m.Group("basin");
                 m.Tray({-w / 2, 0.42, -0.23}, {w / 2, 0.55, 0.23}, 0.03, 0.11, 0.06);
             },
             {240, 240, 238}, TextureStyle::Plain, 150, 170, {"hanging"}, WallHung(w, 0.55, 0.46, true, true),
             {"vg-badmeubel-front", "vg-sanitair-kleur", "vg-wastafelkraan"},
             {{{0, 0.55, -0.17}, {0, 0, 0}}, {{-w * 0.25, 0.55, -0.17}, {0, 0, 0}}}, true, 0.02, 0.6,
             width == 60 ? 549 : 689, "21", {"bathroom"}, {"Badmeubel"}, {"modern"},
             "Zwevend badmeubel met twee softclose-laden en keramische wastafel.", "Tralvo Sanitair",
             "TS-BM-" + std::to_string(width)});
    }
    // The tap gets a single location, on the basin's top at y 0.14 and beside the centre at x 0.1,
    // so its group is written with a null profile.
    add({"fountain-mini", "Fontein Mini", "Washbasin", "main", true, 0.36, 0.14, 0.25,
         [](MeshBuilder& m) {
             m.Group("basin");
             m.Tray({-0.18, 0, -0.125}, {0.18, 0.14, 0.125}, 0.02, 0.1, 0.05);
         },
         {246, 246, 244}, TextureStyle::Plain, 200, 210, {"hanging"}, WallHung(0.36, 0.14, 0.25, true, true),
         {"vg-sanitair-kleur", "vg-fonteinkraan"}, {{{0.1, 0.14, -0.08}, {0, 0, 0}}}, true, 0.05, 0.85, 119, "10",
         {"toilet"}, {"Fontein"}, {"modern"}, "Compacte fontein voor het toilet, kraangat rechts.", "Tralvo Sanitair",
         "TS-FO-36"});
    for (auto [len, wid] : {std::pair{170, 75}, std::pair{180, 80}}) {
        // Sizes come in centimetres for the name and are turned into metres here. The tap location
        // follows from the depth, 3 cm in from the back edge: with 75 cm that is -0.375 + 0.03 =
        // -0.345.
        const double l = len / 100.0, wd = wid / 100.0;
        add({"bathtub-" + std::to_string(len), (len == 170 ? "Ligbad " : "Ligbad Duo ") + std::to_string(len) + "x" + std::to_string(wid),
             "Bathtub", "main", true, l, 0.6, wd,
             [l, wd](MeshBuilder& m) {
                 m.Group("tub");
                 m.Tray({-l / 2, 0, -wd / 2}, {l / 2, 0.6, wd / 2}, 0.06, 0.45, 0.18);
             },
             {246, 246, 244}, TextureStyle::Plain, 200, 210, {}, FloorStanding(0.6, wd, false),
             {"vg-sanitair-kleur", "vg-badkraan"}, {{{0, 0.6, -wd / 2 + 0.03}, {0, 0, 0}}}, true, 0.05, 0.85,
             len == 170 ? 449 : 629, "21", {"bathroom"}, {"Ligbad"}, {"modern"},
             "Acryl ligbad met afvoer in het midden, inclusief poten.", "Tralvo Sanitair", "TS-LB-" + std::to_string(len)});
    }
    // Only the length along x varies; the depth is fixed at 0.9, which the name repeats as x90.
    // The levels 60 and 80 stay below the threshold of 100, so this tray gets neither highlights
    // nor reflections.
    for (int len : {90, 120}) {
        const double l = len / 100.0;
        add({"shower-tray-" + std::to_string(len), "Douchebak " + std::to_string(len) + "x90", "ShowerTray", "main", true, l,
             0.05, 0.9,
             [l](MeshBuilder& m) {
                 m.Group("tray");
                 m.Tray({-l / 2, 0, -0.45}, {l / 2, 0.05, 0.45}, 0.03, 0.02, 0.03);
             },
             {236, 236, 234}, TextureStyle::Stone, 60, 80, {"placementAllowed"}, FloorStanding(0.05, 0.9, true),
             {"vg-sanitair-kleur"}, {}, true, 0.0, 0.35, len == 90 ? 229 : 319, "14", {"bathroom"}, {"Douchebak"},
             {"modern"}, "Vlakke douchebak van solid surface, antislip.", "Tralvo Sanitair", "TS-DB-" + std::to_string(len)});
    }
    add({"shower-screen-walkin", "Douchewand Walk-in 90", "ShowerScreen", "main", true, 0.9, 2.0, 0.04,
         [](MeshBuilder& m) {
             // Opening the pane with Glass instead of Group matters beyond the mesh: SeedCatalogue
             // asks HasGlass afterwards and then generates the texture that includes the glass
             // tint. The group that follows is ordinary again. The pane is 8 mm thick, from -0.004
             // to 0.004.
             m.Glass("glass");
             m.Box({-0.45, 0.0, -0.004}, {0.45, 2.0, 0.004});
             m.Group("profile");
             m.Box({-0.45, 0.0, -0.02}, {-0.43, 2.0, 0.02});
             m.Tube({-0.44, 1.95, 0}, {0.44, 1.95, 0}, 0.008, 12);
         },
         {200, 220, 225}, TextureStyle::Plain, 230, 240, {"hanging"}, WallHung(0.9, 2.0, 0.04, false, false), {}, {},
         true, 0.6, 0.95, 489, "28", {"bathroom"}, {"Douchewand"}, {"modern"},
         "Walk-in douchewand van 8 mm veiligheidsglas met stabilisatiestang.", "Tralvo Sanitair", "TS-DW-90"});
    // Asks WallHung for water but no waste. The thermostat's back at z -0.15 lies on the product's
    // back, and the shower head, 0.13 in radius around z 0.02, reaches exactly to the front at
    // 0.15.
    add({"shower-set-rain", "Regendoucheset Thermostatisch", "Tap", "main", true, 0.3, 1.2, 0.3,
         [](MeshBuilder& m) {
             m.Group("rail");
             m.Tube({0, 0, -0.13}, {0, 1.2, -0.13}, 0.012, 16);
             m.Group("head");
             m.Cylinder({0, 1.17, 0.02}, 0.13, 0.012, 32);
             m.Tube({0, 1.18, -0.13}, {0, 1.18, 0.02}, 0.01, 12);
             m.Group("thermostat");
             m.Box({-0.15, 0.0, -0.15}, {0.15, 0.06, -0.09});
         },
         {205, 208, 212}, TextureStyle::Metal, 230, 220, {"hanging"}, WallHung(0.3, 1.2, 0.3, true, false),
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 399, "14", {"bathroom"}, {"Douche"}, {"modern"},
         "Thermostatische regendouche met hoofddouche van 25 cm en handdouche.", "Tralvo Kranen", "TK-RD-25"});
    // A sub-product, offered through vg-wastafelkraan, which names it by id. It has a finish group
    // of its own, so a washbasin's choice of tap leads to a product with further choices. Its
    // connectors all lie at the origin, the point that a parent's tap location refers to.
    add({"tap-basin-basic", "Wastafelkraan Basic", "Tap", "sub", true, 0.05, 0.16, 0.14,
         [](MeshBuilder& m) { Tap(m, 0.16, 0.11, true); }, {205, 208, 212}, TextureStyle::Metal, 230, 220, {},
         {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}, {"water", "water", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 89, "7", {"bathroom"}, {"Wastafelkraan"}, {"modern"},
         "Eengreeps wastafelmengkraan met waterbesparende perlator.", "Tralvo Kranen", "TK-WK-10"});
    add({"tap-basin-design", "Wastafelkraan Design", "Tap", "sub", true, 0.05, 0.24, 0.17,
         [](MeshBuilder& m) { Tap(m, 0.24, 0.15, true); }, {205, 208, 212}, TextureStyle::Metal, 230, 220, {},
         {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}, {"water", "water", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 179, "7", {"bathroom"}, {"Wastafelkraan"}, {"design"},
         "Hoge designkraan met slanke uitloop.", "Tralvo Kranen", "TK-WK-20"});
    add({"tap-fountain", "Fonteinkraan", "Tap", "sub", true, 0.04, 0.14, 0.1,
         [](MeshBuilder& m) { Tap(m, 0.14, 0.08, false); }, {205, 208, 212}, TextureStyle::Metal, 230, 220, {},
         {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}}, {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9,
         69, "7", {"toilet"}, {"Fonteinkraan"}, {"modern"}, "Koudwaterkraan voor de fontein.", "Tralvo Kranen", "TK-FK-10"});
    add({"tap-bath", "Badkraan Thermostatisch", "Tap", "sub", true, 0.3, 0.12, 0.2,
         [](MeshBuilder& m) {
             m.Group("body");
             m.Tube({-0.15, 0.06, 0}, {0.15, 0.06, 0}, 0.025, 20);
             m.Group("spout");
             m.Tube({0, 0.06, 0}, {0, 0.06, 0.17}, 0.012, 16);
         },
         {205, 208, 212}, TextureStyle::Metal, 230, 220, {}, {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 219, "7", {"bathroom"}, {"Badkraan"}, {"modern"},
         "Thermostatische badkraan met omstel naar handdouche.", "Tralvo Kranen", "TK-BK-10"});
    add({"mirror-60", "Spiegel 60x70", "Mirror", "main", true, 0.6, 0.7, 0.02,
         [](MeshBuilder& m) {
             m.Group("mirror");
             m.BevelBox({-0.3, 0, -0.01}, {0.3, 0.7, 0.01}, 0.004);
         },
         {210, 225, 232}, TextureStyle::Plain, 255, 255, {"hanging"}, WallHung(0.6, 0.7, 0.02, false, false), {}, {}, true,
         1.0, 1.0, 79, "7", {"bathroom", "toilet"}, {"Spiegel"}, {"modern"}, "Spiegel met gepolijste rand.",
         "Tralvo Sanitair", "TS-SP-60"});
    // The 4 cm depth is shared by two parts: the mirror fills the back half, from -0.02 to 0, and
    // the light strip stands in front of it, from 0 to 0.02, so the two meet without overlapping.
    add({"mirror-led-80", "Spiegel LED 80x70", "Mirror", "main", true, 0.8, 0.7, 0.04,
         [](MeshBuilder& m) {
             m.Group("mirror");
             m.BevelBox({-0.4, 0, -0.02}, {0.4, 0.7, 0.0}, 0.004);
             m.Group("light");
             m.Box({-0.38, 0.66, 0.0}, {0.38, 0.68, 0.02});
         },
         {210, 225, 232}, TextureStyle::Plain, 255, 255, {"hanging"}, WallHung(0.8, 0.7, 0.04, false, false), {}, {}, true,
         1.0, 1.0, 189, "14", {"bathroom"}, {"Spiegel"}, {"modern"}, "Spiegel met dimbare LED-verlichting en anti-condens.",
         "Tralvo Sanitair", "TS-SP-80L"});
    add({"radiator-towel", "Designradiator 50x120", "Radiator", "main", true, 0.5, 1.2, 0.08,
         [](MeshBuilder& m) {
             m.Group("frame");
             m.Tube({-0.23, 0, 0}, {-0.23, 1.2, 0}, 0.015, 12);
             m.Tube({0.23, 0, 0}, {0.23, 1.2, 0}, 0.015, 12);
             m.Group("bars");
             // Twelve bars, 9.5 cm apart: the first at y 0.08 and the last at 0.08 + 11 * 0.095 =
             // 1.125, which stays under the 1.2 m uprights. Another bar would come out at 1.22,
             // above their ends.
             for (int i = 0; i < 12; ++i) m.Tube({-0.23, 0.08 + i * 0.095, 0}, {0.23, 0.08 + i * 0.095, 0}, 0.011, 10);
         },
         {238, 238, 238}, TextureStyle::Plain, 120, 140, {"hanging"}, WallHung(0.5, 1.2, 0.08, true, false), {}, {}, true,
         0.2, 0.6, 269, "21", {"bathroom"}, {"Radiator"}, {"modern"}, "Handdoekradiator, 620 W bij 75/65 °C.",
         "Tralvo Klimaat", "TKL-DR-50"});
    // An entry without material properties: the flag is false, so the two zeros after it are only
    // there to reach the price that follows in the positional list.
    add({"radiator-panel", "Paneelradiator 60x60", "Radiator", "main", true, 0.6, 0.6, 0.1,
         [](MeshBuilder& m) {
             m.Group("panel");
             m.BevelBox({-0.3, 0, -0.05}, {0.3, 0.6, 0.05}, 0.01);
         },
         {240, 240, 240}, TextureStyle::Plain, 80, 90, {"hanging"}, WallHung(0.6, 0.6, 0.1, true, false), {}, {}, false, 0,
         0, 159, "14", {"bathroom", "kitchen", "toilet"}, {"Radiator"}, {"basis"}, "Vlakke paneelradiator type 22.",
         "Tralvo Klimaat", "TKL-PR-60"});
    // Modelled as a patch of one square metre, which fits a price per m² and the scalable
    // behaviour. It has no connectors. The floor tile below is the same patch laid flat, with its
    // 1 cm thickness along y instead of z.
    add({"tile-wall-30x60", "Wandtegel 30x60", "Tiles", "main", true, 1.0, 1.0, 0.01,
         [](MeshBuilder& m) {
             m.Group("tiles");
             m.Box({-0.5, 0, -0.005}, {0.5, 1.0, 0.005});
         },
         {214, 214, 210}, TextureStyle::Tiles, 110, 150, {"structural", "scalable"}, {}, {"vg-tegel"}, {}, true, 0.05, 0.7,
         39, "14", {"bathroom", "toilet", "kitchen"}, {"Wandtegel"}, {"modern"},
         "Glazuurtegel 30x60 cm, prijs per m²; verwerkt in halfsteensverband.", "Tralvo Tegels", "TT-WT-3060"});
    add({"tile-floor-60x60", "Vloertegel 60x60", "Tiles", "main", true, 1.0, 0.01, 1.0,
         [](MeshBuilder& m) {
             m.Group("tiles");
             m.Box({-0.5, 0, -0.5}, {0.5, 0.01, 0.5});
         },
         {180, 178, 172}, TextureStyle::Tiles, 60, 70, {"structural", "scalable"}, {}, {"vg-tegel"}, {}, false, 0, 0, 49,
         "14", {"bathroom", "toilet", "kitchen"}, {"Vloertegel"}, {"modern"}, "Gerectificeerde keramische vloertegel, R10.",
         "Tralvo Tegels", "TT-VT-6060"});

    // --- Kitchen ------------------------------------------------------------------------------
    for (auto [width, drawers] : {std::pair{60, 1}, std::pair{40, 1}}) {
        const double w = width / 100.0;
        // Both widths pass a drawer count of 1, so Cabinet gives them a single door panel above a
        // 10 cm plinth. The handle location lies high on the door, at y 0.75, where the wall
        // cabinets have theirs near the lower edge.
        add({"kitchen-base-" + std::to_string(width), "Onderkast " + std::to_string(width) + " cm", "KitchenCabinet", "main",
             true, w, 0.85, 0.56, [w, drawers](MeshBuilder& m) { Cabinet(m, w, 0.85, 0.56, 0.1, drawers); },
             {245, 245, 245}, TextureStyle::Plain, 120, 140, {"placementAllowed"}, FloorStanding(0.85, 0.56, true),
             {"vg-keuken-front", "vg-greep"}, {{{0, 0.75, 0.29}, {0, 0, 0}}}, true, 0.05, 0.5, width == 60 ? 289 : 239, "28",
             {"kitchen"}, {"Onderkast"}, {"modern"}, "Onderkast met deur en legplank, softclose-scharnieren.",
             "Tralvo Keukens", "TKE-OK-" + std::to_string(width)});
    }
    // The three handle locations belong to the three drawer fronts that Cabinet works out: the
    // fronts end at 0.85, 0.60 and 0.35, and each handle lies 5 cm below, at 0.80, 0.55 and 0.30.
    // Change the height, plinth or count and these have to be recalculated.
    add({"kitchen-drawers-60", "Ladekast 60 cm", "KitchenCabinet", "main", true, 0.6, 0.85, 0.56,
         [](MeshBuilder& m) { Cabinet(m, 0.6, 0.85, 0.56, 0.1, 3); }, {245, 245, 245}, TextureStyle::Plain, 120, 140,
         {"placementAllowed"}, FloorStanding(0.85, 0.56, true), {"vg-keuken-front", "vg-greep"},
         {{{0, 0.8, 0.29}, {0, 0, 0}}, {{0, 0.55, 0.29}, {0, 0, 0}}, {{0, 0.3, 0.29}, {0, 0, 0}}}, true, 0.05, 0.5, 429,
         "28", {"kitchen"}, {"Onderkast"}, {"modern"}, "Onderkast met drie volledig uittrekbare laden.", "Tralvo Keukens",
         "TKE-LK-60"});
    // Hanging, so no plinth, and only the mechanical mount from WallHung. The handle sits 5 cm
    // above the bottom edge, within reach from below.
    for (int width : {60, 40}) {
        const double w = width / 100.0;
        add({"kitchen-wall-" + std::to_string(width), "Bovenkast " + std::to_string(width) + " cm", "KitchenCabinet", "main",
             true, w, 0.7, 0.35, [w](MeshBuilder& m) { Cabinet(m, w, 0.7, 0.35, 0.0, 1); }, {245, 245, 245},
             TextureStyle::Plain, 120, 140, {"hanging"}, WallHung(w, 0.7, 0.35, false, false),
             {"vg-keuken-front", "vg-greep"}, {{{0, 0.05, 0.18}, {0, 0, 0}}}, true, 0.05, 0.5, width == 60 ? 219 : 189,
             "28", {"kitchen"}, {"Bovenkast"}, {"modern"}, "Bovenkast met deur en twee legplanken.", "Tralvo Keukens",
             "TKE-BK-" + std::to_string(width)});
    }
    // The same wall cabinet with a glass door: the planner's replacement for the plain one.
    add({"kitchen-wall-60-glass", "Bovenkast 60 cm glas", "KitchenCabinet", "main", true, 0.6, 0.7, 0.35,
         [](MeshBuilder& m) { Cabinet(m, 0.6, 0.7, 0.35, 0.0, 1); }, {225, 232, 236}, TextureStyle::Plain, 120, 140,
         {"hanging"}, WallHung(0.6, 0.7, 0.35, false, false), {"vg-keuken-front", "vg-greep"},
         {{{0, 0.05, 0.18}, {0, 0, 0}}}, true, 0.05, 0.5, 259, "28", {"kitchen"}, {"Bovenkast"}, {"modern"},
         "Bovenkast met glazen deur en twee legplanken.", "Tralvo Keukens", "TKE-BK-60G"});
    // One metre long, for a price per running metre. It is the middle of a stack: base cabinets
    // give a point at their top, the underside here takes, and the upper face at y 0.04 gives
    // again for what stands on it.
    add({"countertop", "Werkblad", "Countertop", "main", true, 1.0, 0.04, 0.6,
         [](MeshBuilder& m) {
             m.Group("top");
             m.BevelBox({-0.5, 0, -0.3}, {0.5, 0.04, 0.3}, 0.003);
         },
         {140, 140, 138}, TextureStyle::Stone, 90, 120, {"scalable", "scalableX", "placementAllowed"},
         {{"bottom", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}}, {"top", "mechanical", "gives", {0, 0.04, 0}, {0, 0, 0}, 0.05, {}}},
         {"vg-werkblad"}, {}, true, 0.05, 0.55, 189, "21", {"kitchen"}, {"Werkblad"}, {"modern"},
         "Composiet werkblad 40 mm, prijs per strekkende meter, op maat gezaagd.", "Tralvo Keukens", "TKE-WB-40"});
    // The taking connector lies at the upper edge, y 0.2, and not at the bottom, so the basin
    // hangs down from the surface it joins. The waste point is at the lowest level, and the tap
    // location is on the rim at the back.
    add({"sink-steel-50", "Spoelbak RVS 50", "Sink", "main", true, 0.5, 0.2, 0.45,
         [](MeshBuilder& m) {
             m.Group("sink");
             m.Tray({-0.25, 0, -0.225}, {0.25, 0.2, 0.225}, 0.025, 0.18, 0.04);
         },
         {190, 190, 186}, TextureStyle::Metal, 220, 200, {"cutout"},
         {{"top", "mechanical", "takes", {0, 0.2, 0}, {0, 0, 0}, 0.05, {}}, {"waste", "waste", "takes", {0, 0, 0}, {0, 0, 0}, 0.1, {}}},
         {"vg-keukenkraan"}, {{{0, 0.2, -0.2}, {0, 0, 0}}}, true, 0.8, 0.7, 149, "14", {"kitchen"}, {"Spoelbak"},
         {"modern"}, "Inbouwspoelbak van roestvrij staal met korfplug.", "Tralvo Keukens", "TKE-SB-50"});
    add({"tap-kitchen-basic", "Keukenkraan Basic", "Tap", "sub", true, 0.06, 0.3, 0.22,
         [](MeshBuilder& m) { Tap(m, 0.3, 0.2, true); }, {205, 208, 212}, TextureStyle::Metal, 230, 220, {},
         {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}, {"water", "water", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 129, "7", {"kitchen"}, {"Keukenkraan"}, {"modern"},
         "Eengreeps keukenmengkraan met draaibare uitloop.", "Tralvo Kranen", "TK-KK-10"});
    add({"tap-kitchen-pullout", "Keukenkraan Uittrekbaar", "Tap", "sub", true, 0.06, 0.42, 0.24,
         [](MeshBuilder& m) { Tap(m, 0.42, 0.22, true); }, {205, 208, 212}, TextureStyle::Metal, 230, 220, {},
         {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.03, {}}, {"water", "water", "takes", {0, 0, 0}, {0, 0, 0}, 0.05, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.9, 259, "7", {"kitchen"}, {"Keukenkraan"}, {"design"},
         "Keukenkraan met uittrekbare handdouche en twee straalsoorten.", "Tralvo Kranen", "TK-KK-20"});
    add({"hob-induction", "Inductiekookplaat 4 zones", "Hob", "main", true, 0.6, 0.05, 0.52,
         [](MeshBuilder& m) {
             m.Group("glass");
             m.BevelBox({-0.3, 0, -0.26}, {0.3, 0.05, 0.26}, 0.004);
             m.Group("zones");
             // Each tuple is the zone's x, its z and its radius. The zones are discs 1 mm thick
             // laid on the glass at y 0.05, so they show above the plate without sharing its
             // surface.
             for (auto [x, z, r] : {std::tuple{-0.15, -0.12, 0.09}, std::tuple{0.15, -0.12, 0.07},
                                    std::tuple{-0.15, 0.12, 0.07}, std::tuple{0.15, 0.12, 0.1}}) {
                 m.Cylinder({x, 0.05, z}, r, 0.001, 32);
             }
         },
         {28, 28, 30}, TextureStyle::Plain, 240, 230, {"cutout"}, {{"top", "mechanical", "takes", {0, 0.05, 0}, {0, 0, 0}, 0.05, {}}},
         {}, {}, true, 0.3, 0.95, 549, "14", {"kitchen"}, {"Kookplaat"}, {"modern"},
         "Inductiekookplaat met vier zones, boosterfunctie en kinderslot.", "Tralvo Apparatuur", "TA-IK-60"});
    // The connector is at y 0.03, the top of the plate, and not at the full height of 0.08. That
    // leaves the burners above the worktop while the plate sinks into it; the induction hob
    // connects at 0.05, its glass surface.
    add({"hob-gas", "Gaskookplaat 4 pits", "Hob", "main", true, 0.6, 0.08, 0.52,
         [](MeshBuilder& m) {
             m.Group("plate");
             m.BevelBox({-0.3, 0, -0.26}, {0.3, 0.03, 0.26}, 0.004);
             m.Group("burners");
             for (auto [x, z] : {std::pair{-0.15, -0.12}, std::pair{0.15, -0.12}, std::pair{-0.15, 0.12}, std::pair{0.15, 0.12}}) {
                 m.Cylinder({x, 0.03, z}, 0.045, 0.03, 24);
             }
         },
         {60, 60, 62}, TextureStyle::Metal, 200, 180, {"cutout"}, {{"top", "mechanical", "takes", {0, 0.03, 0}, {0, 0, 0}, 0.05, {}}},
         {}, {}, true, 0.7, 0.7, 329, "14", {"kitchen"}, {"Kookplaat"}, {"klassiek"},
         "Gaskookplaat met vier branders en gietijzeren pannendragers.", "Tralvo Apparatuur", "TA-GK-60"});
    add({"hood-chimney", "Schouwkap 60 cm", "ExtractorHood", "main", true, 0.6, 0.9, 0.5,
         [](MeshBuilder& m) {
             m.Group("canopy");
             m.BevelBox({-0.3, 0, -0.25}, {0.3, 0.12, 0.25}, 0.01);
             m.Group("chimney");
             // Starts at y 0.12, where the canopy ends, and shares the canopy's back at z -0.25,
             // so that both parts touch the wall plane of the mount.
             m.Box({-0.13, 0.12, -0.25}, {0.13, 0.9, -0.02});
         },
         {192, 192, 188}, TextureStyle::Metal, 210, 190, {"hanging"}, WallHung(0.6, 0.9, 0.5, false, false), {}, {}, true,
         0.8, 0.7, 399, "21", {"kitchen"}, {"Afzuigkap"}, {"modern"}, "RVS schouwkap, 600 m³/u, LED-verlichting.",
         "Tralvo Apparatuur", "TA-SK-60"});
    add({"hood-flat", "Vlakscherm afzuigkap", "ExtractorHood", "main", true, 0.6, 0.18, 0.28,
         [](MeshBuilder& m) {
             m.Group("body");
             m.BevelBox({-0.3, 0, -0.14}, {0.3, 0.18, 0.14}, 0.008);
         },
         {192, 192, 188}, TextureStyle::Metal, 210, 190, {"hanging"}, WallHung(0.6, 0.18, 0.28, false, false), {}, {},
         true, 0.8, 0.7, 199, "21", {"kitchen"}, {"Afzuigkap"}, {"basis"},
         "Vlakscherm afzuigkap voor onder een bovenkast, 400 m³/u.", "Tralvo Apparatuur", "TA-VK-60"});
    add({"fridge-built-in", "Inbouwkoelkast 178 cm", "Fridge", "main", true, 0.6, 2.1, 0.56,
         [](MeshBuilder& m) {
             // Two panels over (2.1 - 0.1) / 2 = 1.0 m each, so the doors meet at y 1.1. The
             // handle locations lie on either side of that joint, at 1.2 and 0.9, and a quarter
             // turn about z sets the bar handle, which is modelled along x, upright.
             Cabinet(m, 0.6, 2.1, 0.56, 0.1, 2);
         },
         {245, 245, 245}, TextureStyle::Plain, 120, 140, {}, FloorStanding(2.1, 0.56, false), {"vg-keuken-front", "vg-greep"},
         {{{0.25, 1.2, 0.29}, {0, 0, 90}}, {{0.25, 0.9, 0.29}, {0, 0, 90}}}, true, 0.05, 0.5, 899, "28", {"kitchen"},
         {"Koelkast"}, {"modern"}, "Hoge kast met inbouw koel-vriescombinatie, energieklasse D.", "Tralvo Apparatuur",
         "TA-KV-178"});
    add({"fridge-freestanding", "Koel-vriescombinatie vrijstaand", "Fridge", "main", true, 0.6, 1.86, 0.66,
         [](MeshBuilder& m) {
             m.Group("body");
             // The body stops at z 0.31 to leave the last 2 cm of depth to the two doors, which
             // end at 0.33, half of 0.66. Between the doors, from y 0.68 to 0.70, the body stays
             // visible as a joint.
             m.BevelBox({-0.3, 0, -0.33}, {0.3, 1.86, 0.31}, 0.02);
             m.Group("doors");
             m.Box({-0.3, 0.02, 0.31}, {0.3, 0.68, 0.33});
             m.Box({-0.3, 0.7, 0.31}, {0.3, 1.84, 0.33});
         },
         {210, 210, 212}, TextureStyle::Metal, 180, 170, {}, FloorStanding(1.86, 0.66, false), {}, {}, true, 0.6, 0.6, 749,
         "14", {"kitchen"}, {"Koelkast"}, {"basis"}, "Vrijstaande koel-vriescombinatie met NoFrost.", "Tralvo Apparatuur",
         "TA-KV-186"});
    // The feet stand at x -0.08 and 0.08, the 160 mm between holes that the name states, while the
    // bar itself is 200 mm long. They start at z 0, the mount's plane, so the handle stands out 3
    // cm from the front it is placed on.
    add({"handle-bar", "Greep staaf 160 mm", "Handle", "sub", true, 0.2, 0.03, 0.035,
         [](MeshBuilder& m) {
             m.Group("bar");
             m.Tube({-0.1, 0, 0.03}, {0.1, 0, 0.03}, 0.006, 12);
             m.Group("feet");
             m.Tube({-0.08, 0, 0}, {-0.08, 0, 0.03}, 0.005, 10);
             m.Tube({0.08, 0, 0}, {0.08, 0, 0.03}, 0.005, 10);
         },
         {205, 208, 212}, TextureStyle::Metal, 230, 220, {}, {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.02, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.8, 12, "7", {"kitchen", "bathroom"}, {"Greep"}, {"modern"},
         "Staafgreep van massief RVS, boorafstand 160 mm.", "Tralvo Beslag", "TB-GS-160"});
    add({"handle-knob", "Knop rond", "Handle", "sub", true, 0.03, 0.03, 0.03,
         [](MeshBuilder& m) {
             m.Group("knob");
             m.Lathe({0, 0, 0}, {{0.001, 0}, {0.008, 0}, {0.006, 0.015}, {0.015, 0.022}, {0.014, 0.03}, {0.001, 0.031}}, 24);
         },
         {205, 208, 212}, TextureStyle::Metal, 230, 220, {}, {{"mount", "mechanical", "takes", {0, 0, 0}, {0, 0, 0}, 0.02, {}}},
         {"vg-kraan-afwerking"}, {}, true, 0.9, 0.8, 8, "7", {"kitchen", "bathroom"}, {"Greep"}, {"klassiek"},
         "Ronde meubelknop, Ø 30 mm.", "Tralvo Beslag", "TB-KR-30"});

    // --- Structural: doors and window frames --------------------------------------------------
    add({"door-interior", "Binnendeur 83x231", "Door", "main", true, 0.93, 2.36, 0.12,
         [](MeshBuilder& m) {
             m.Group("frame");
             m.Box({-0.465, 0, -0.06}, {-0.415, 2.36, 0.06});
             m.Box({0.415, 0, -0.06}, {0.465, 2.36, 0.06});
             m.Box({-0.465, 2.31, -0.06}, {0.465, 2.36, 0.06});
             m.Group("leaf");
             // The leaf leaves 2 mm of play to the frame at the sides (0.413 against 0.415) and at
             // the top (2.308 against 2.31), and 1 cm above the floor. Keep these gaps when
             // resizing, or leaf and frame run into each other.
             m.BevelBox({-0.413, 0.01, -0.02}, {0.413, 2.308, 0.02}, 0.004);
             m.Group("handle");
             m.Tube({0.33, 1.05, 0.02}, {0.33, 1.05, 0.07}, 0.008, 12);
             m.Tube({0.33, 1.05, 0.07}, {0.2, 1.05, 0.07}, 0.008, 12);
         },
         {244, 244, 242}, TextureStyle::Plain, 90, 110, {"structural"}, {}, {"vg-deur"}, {}, false, 0, 0, 359, "28",
         {"bathroom", "kitchen", "toilet"}, {"Binnendeur"}, {"modern"}, "Opdekdeur met stalen kozijn en RVS deurkruk.",
         "Tralvo Bouw", "TBW-BD-83"});
    // Two sizes from one builder. Price and supplier code are picked by comparing the width with
    // 0.9, so a further size needs its own case there.
    for (auto [w, h, id, name] : {std::tuple{1.0, 1.2, "window-frame-100", "Kozijn 100x120"},
                                  std::tuple{0.6, 0.6, "window-frame-60", "Kozijn 60x60"}}) {
        add({id, name, "WindowFrame", "main", true, w, h, 0.12,
             [w = w, h = h](MeshBuilder& m) {
                 m.Group("frame");
                 m.Box({-w / 2, 0, -0.06}, {-w / 2 + 0.06, h, 0.06});
                 m.Box({w / 2 - 0.06, 0, -0.06}, {w / 2, h, 0.06});
                 m.Box({-w / 2, 0, -0.06}, {w / 2, 0.06, 0.06});
                 m.Box({-w / 2, h - 0.06, -0.06}, {w / 2, h, 0.06});
                 m.Glass("glass");
                 // Fills the opening inside the 6 cm profiles exactly: the 1.0 x 1.2 frame holds a
                 // pane of 0.88 x 1.08, 1 cm thick. As with the shower screen, the glass group
                 // makes the texture carry a glass tint.
                 m.Box({-w / 2 + 0.06, 0.06, -0.005}, {w / 2 - 0.06, h - 0.06, 0.005});
             },
             {238, 238, 236}, TextureStyle::Plain, 120, 150, {"structural", "cutout"}, {}, {}, {}, true, 0.1, 0.7,
             w > 0.9 ? 649 : 429, "42", {"bathroom", "kitchen", "toilet"}, {"Kozijn"}, {"modern"},
             "Kunststof draaikiepkozijn met HR++ glas.", "Tralvo Bouw", w > 0.9 ? "TBW-KZ-100" : "TBW-KZ-60"});
    }

    // --- Test products for the product editor (unpublished) -----------------------------------
    add({"test-washbasin-round", "Testwastafel Rond", "Washbasin", "main", false, 0.45, 0.15, 0.45,
         [](MeshBuilder& m) {
             m.Group("basin");
             // This entry has published set to false. It is still built, stored and counted like
             // the others; only the published column of its row becomes 0. It has two tap
             // locations, so its tap group gets a position profile.
             Bowl(m, 0.45, 0.45, 0, 0.15, 0.02);
         },
         {246, 246, 244}, TextureStyle::Plain, 200, 210, {"placementAllowed"}, FloorStanding(0.15, 0.45, true),
         {"vg-sanitair-kleur", "vg-wastafelkraan"}, {{{0, 0.15, -0.19}, {0, 0, 0}}, {{0.12, 0.15, -0.17}, {0, 0, 0}}},
         true, 0.05, 0.85, 239, "21",
         {"bathroom"}, {"Opzetkom"}, {"design"}, "Ronde opzetkom, nog niet gepubliceerd.", "Tralvo Sanitair", "TS-OK-45"});
    add({"test-tall-cabinet", "Testkast Hoog", "KitchenCabinet", "main", false, 0.4, 1.7, 0.35,
         [](MeshBuilder& m) { Cabinet(m, 0.4, 1.7, 0.35, 0.0, 1); }, {240, 240, 238}, TextureStyle::Plain, 120, 140,
         {"hanging"}, WallHung(0.4, 1.7, 0.35, false, false), {"vg-badmeubel-front", "vg-greep"},
         {{{0.15, 0.9, 0.18}, {0, 0, 90}}}, true, 0.05, 0.5, 349, "28", {"bathroom"}, {"Kolomkast"}, {"modern"},
         "Hoge kolomkast, nog niet gepubliceerd.", "Tralvo Sanitair", "TS-KK-40"});
    return p;
}

// The table is made once, on first use, and then stays in place. FindProduct returns pointers into
// it and the worker tasks keep references to its elements until they finish, so callers may hold
// on to both.
const std::vector<ProductDef>& Catalogue() {
    static const std::vector<ProductDef> products = Products();
    return products;
}

// Makes a lower-case file name part: every run of other characters becomes one dash, with none at
// the start or end. "Wit hoogglans" gives "wit-hoogglans". Names that differ only in punctuation
// or case end up equal, so within a group they would share an image name; a name without letters
// or digits gives an empty result.
std::string Slug(std::string_view text) {
    std::string out;
    // Read as unsigned because isalnum and tolower are undefined for negative values, which a
    // plain char can hold for the bytes of a non-ASCII letter.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

json::object PosRotJson(V3 p, V3 r) { return {{"position", Vec3(p.x, p.y, p.z)}, {"rotation", Vec3(r.x, r.y, r.z)}}; }

// Writes a shared group as seen by one product: the choices come from the group, while delivery
// time and sub-product locations come from the product. The same group id can therefore have
// different JSON in two products.
json::object GroupJson(const GroupDef& g, const ProductDef& product) {
    json::object o;
    o["name"] = g.name;
    o["id"] = g.id;
    o["isNeeded"] = g.isNeeded;
    o["type"] = g.subProduct ? "sub-product" : "material";
    json::array choices;
    for (const auto& c : g.choices) {
        json::object choice;
        choice["name"] = c.name;
        choice["productId"] = c.productId;
        choice["deliveryInDays"] = product.delivery;
        choice["extraPrice"] = Number(c.extra);
        if (g.subProduct) {
            choice["description"] = "";
        } else {
            // Must stay equal to the base that SeedCatalogue builds for its swatches. The picture
            // name written here, such as vg-werkblad_marmer-wit_picture.png, is the key under
            // which the swatch goes into download_pictures.
            const std::string base = g.id + "_" + Slug(c.name);
            choice["texture"] = json::object{{"name", base + ".png"}};
            choice["picture"] = json::object{{"name", base + "_picture.png"}};
            choice["description"] = c.name + " (" + g.name + ")";
        }
        choices.push_back(std::move(choice));
    }
    // The key under which the choices are listed depends on the kind of group, so a reader has to
    // look at type first.
    o[g.subProduct ? "productOptions" : "textures"] = std::move(choices);
    if (g.subProduct) {
        json::array locations;
        // All sub-product groups of a product would get this same list. That fits the present
        // entries, which have at most one such group each; a second one would need locations of
        // its own.
        for (const auto& l : product.subLocations) locations.push_back(PosRotJson(l.position, l.rotation));
        o["locations"] = locations;
        // With more than one location the user can choose a profile: the first location alone, or
        // all of them. The three-drawer cabinet thus offers one handle or three. The order of
        // subLocations decides which one is the standard. With one or none there is nothing to
        // choose, and the profile is null.
        if (product.subLocations.size() > 1) {
            json::array options;
            options.push_back(json::object{{"name", "Standaard"}, {"connectionPointLocationIds", json::array{locations[0]}}});
            options.push_back(json::object{{"name", "Alle posities"}, {"connectionPointLocationIds", locations}});
            o["profile"] = json::object{{"name", "Positie"}, {"profileOptions", std::move(options)}};
        } else {
            o["profile"] = nullptr;
        }
    }
    return o;
}

// Depends only on the entry and the constant group table and changes nothing shared, which lets
// SeedCatalogue call it from many threads at once.
json::object ProductJson(const ProductDef& p) {
    json::object o;
    o["name"] = p.name;
    o["id"] = p.id;
    o["type"] = p.type;
    o["category"] = p.category;
    o["supplier"] = p.supplier;
    o["supplierProductName"] = p.supplierCode;
    o["deliveryInDays"] = p.delivery;
    o["boxSize"] = Vec3(p.w, p.h, p.d);
    o["subCategory"] = json::value_from(p.subCategory);
    o["subareas"] = json::value_from(p.subareas);
    o["style"] = json::value_from(p.style_);
    o["description"] = p.description;
    // Whole euros: the app reads the price as text in its own culture, and "329" reads alike in all.
    o["price"] = p.price;
    o["assemblyInstructions"] = "Monteren volgens de handleiding van " + p.supplier + ".";
    o["maintenanceInstructions"] = "Reinigen met een zachte doek en een mild reinigingsmiddel.";
    o["behavior"] = json::value_from(p.behavior);
    json::array connections;
    for (const auto& c : p.connectors) {
        json::object point = PosRotJson(c.position, c.rotation);
        // The key is left out when there are no sub-points, rather than written as an empty array.
        if (!c.subConnectors.empty()) {
            json::array subs;
            for (const auto& s : c.subConnectors) subs.push_back(Vec3(s.x, s.y, s.z));
            point["subConnectors"] = std::move(subs);
        }
        // The product's id in front makes connector ids unique across the catalogue, as in
        // toilet-wall-compact-mount, although nearly every wall-hung product has a connector
        // called mount.
        connections.push_back(json::object{{"id", p.id + "-" + c.id},
                                           {"function", c.function},
                                           {"connectionPoint", std::move(point)},
                                           {"connectionRange", Number(c.range)},
                                           {"givesOrTakes", c.givesOrTakes}});
    }
    o["connections"] = std::move(connections);
    json::array groups;
    for (const auto& gid : p.groups) {
        if (const GroupDef* g = FindGroup(gid)) groups.push_back(GroupJson(*g, p));
    }
    o["variationGroups"] = std::move(groups);
    // The two switches are derived from the grey map levels and not stored separately. The
    // countertop, with specular 90 and gloss 120, comes out with highlights off and reflections
    // on.
    if (p.material) {
        o["materialProperties"] = json::object{{"_Metallic", Number(p.metallic)},
                                               {"_Glossiness", Number(p.glossiness)},
                                               {"specularHighlights", p.specular > 100},
                                               {"glossyReflections", p.gloss > 100}};
    }
    return o;
}

// A choice has no id apart from its name, so the name fills both variationID and variationName.
// Saved selections refer to it, and a renamed choice no longer matches them.
json::object VariationSave(const GroupDef& g, const Choice& c) {
    return {{"variationGroupId", g.id},       {"variationGroupName", g.name}, {"variationID", c.name},
            {"variationName", c.name},        {"variationLocal", false},      {"variationProfile", nullptr}};
}

// Unpublished products are found as well; a caller that must leave them out has to check published
// itself. The pointer stays valid, as it points into the constant catalogue.
const ProductDef* FindProduct(std::string_view id) {
    for (const auto& p : Catalogue()) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

}  // namespace

namespace SeedData {

// Gives one saved selection per group, in the product's own order, with at most the named group
// differing from the default. For kitchen-base-60 with "Front keuken" and "Eiken" the result is
// Eiken for the front and the first handle for the optional group. An unknown product gives an
// empty array.
json::array VariationsWith(std::string_view productId, std::string_view groupName, std::string_view choiceName) {
    json::array out;
    const ProductDef* p = FindProduct(productId);
    if (!p) return out;
    for (const auto& gid : p->groups) {
        const GroupDef* g = FindGroup(gid);
        // The check for an empty list has to come before front() below, which is undefined on an
        // empty vector.
        if (!g || g->choices.empty()) continue;
        // Starts from the default and is replaced only on an exact match, so an unknown choice
        // name silently leaves the first choice in place.
        const Choice* chosen = &g->choices.front();
        if (g->name == groupName) {
            for (const auto& c : g->choices) {
                if (c.name == choiceName) chosen = &c;
            }
        }
        out.push_back(VariationSave(*g, *chosen));
    }
    return out;
}

json::array DefaultVariations(std::string_view productId) { return VariationsWith(productId, "", ""); }

// Lists each variation group once, in the order in which the products first mention it.
// kitchen-base-60 and kitchen-wall-60 share both their groups, so together they give two entries,
// not four. Entries in disabled have the form group name, slash, choice name, such as
// "Werkblad/Marmer wit"; one that matches nothing has no effect. Unknown products are skipped.
json::array Limitations(const std::vector<std::string>& productIds, const std::vector<std::string>& disabled) {
    json::array out;
    std::vector<std::string> seen;
    for (const auto& id : productIds) {
        const ProductDef* p = FindProduct(id);
        if (!p) continue;
        for (const auto& gid : p->groups) {
            const GroupDef* g = FindGroup(gid);
            // Groups are compared by name and not by id, because the name is what goes out as the
            // entry's id. Two groups with the same name would collapse into the first one.
            if (!g || std::find(seen.begin(), seen.end(), g->name) != seen.end()) continue;
            seen.push_back(g->name);
            json::array items;
            for (const auto& c : g->choices) {
                const bool off = std::find(disabled.begin(), disabled.end(), g->name + "/" + c.name) != disabled.end();
                items.push_back(json::object{{"name", c.name}, {"isEnabled", !off}, {"price", Number(c.extra)}});
            }
            // An optional group gets one more entry, enabled and free of charge whatever disabled
            // contains. Only vg-greep is optional at present.
            if (!g->isNeeded) items.push_back(json::object{{"name", ""}, {"isEnabled", true}, {"price", 0}});
            out.push_back(json::object{{"id", g->name}, {"items", std::move(items)}});
        }
    }
    return out;
}

// Counts unpublished products too, which makes it equal to the number of product rows
// SeedCatalogue inserts.
size_t ProductCount() { return Catalogue().size(); }

}  // namespace SeedData

// Works in two phases: tasks generate all files in memory, then this thread alone writes them, so
// the session is never used by two threads. It opens no transaction itself. On failure it returns
// false and writes the message, so error must point to a string; on success that string is left as
// it was.
bool SeedCatalogue(StoreSession& s, std::string* error) {
    // Models and images are made on all cores (they are independent and deterministic), then
    // stored in catalogue order.
    struct Files {
        std::string obj, texture, specular, gloss, picture, data;
    };
    const auto& catalogue = Catalogue();
    std::vector<std::future<Files>> made;
    uint32_t seed = 1;
    for (const auto& p : catalogue) {
        // The async policy makes each task start at once instead of waiting for get(). The entry
        // is captured by reference, which holds because the catalogue outlives the tasks, but seed
        // by value, since the loop raises it straight afterwards. An exception inside a task comes
        // out again at its get().
        made.push_back(std::async(std::launch::async, [&p, seed] {
            MeshBuilder mesh;
            p.build(mesh);
            Files f;
            f.obj = mesh.ToObj(p.name + " (" + p.id + "), generated by the Tralvo demo backend");
            // Glass shows as a light, see-through tint of its own.
            f.texture = mesh.HasGlass() ? Images::TextureWithGlass(p.style, p.color, 256, seed, {214, 232, 236}, 70)
                                        : Images::Texture(p.style, p.color, 256, seed);
            f.specular = Images::GreyMap(p.specular, p.style, 64, seed + 1);
            f.gloss = Images::GreyMap(p.gloss, p.style, 64, seed + 2);
            f.picture = Images::Picture(mesh, p.color, 256);
            f.data = Serialize(ProductJson(p));
            return f;
        }));
        // Each product uses three seeds, for the texture and the two grey maps: the first 1 to 3,
        // the second 4 to 6. Raise the step if a fourth seeded image is added, or neighbours will
        // share one.
        seed += 3;
    }
    struct Swatch {
        std::string groupId, name, base, picture, texture;
    };
    std::vector<std::future<Swatch>> swatches;
    for (const auto& g : Groups()) {
        // Choices of a sub-product group are products themselves and already have images from the
        // loop above.
        if (g.subProduct) continue;
        for (const auto& c : g.choices) {
            swatches.push_back(std::async(std::launch::async, [&g, &c, seed] {
                // The base repeats the naming of GroupJson, and the two must change together.
                // Swatch and texture take one seed each, hence the step of 2 below.
                return Swatch{g.id, c.name, g.id + "_" + Slug(c.name), Images::Swatch(c.color, c.style, 128, seed),
                              Images::Texture(c.style, c.color, 256, seed + 1)};
            }));
            seed += 2;
        }
    }
    int sort = 0;
    // Results are collected by index and not as they finish, so made[i] belongs to catalogue[i]
    // and the sort numbers are the same on every run. get() waits for its task and may be called
    // only once per future.
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const auto& p = catalogue[i];
        const Files f = made[i].get();
        // The parameters refer to the strings in f and p through views, so f has to stay alive
        // until Execute returns; keep it as a named local.
        s.Execute(
            "INSERT INTO products(id, sort, published, data, model, texture, specular, gloss, picture) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::string_view(p.id), int64_t{sort++}, int64_t{p.published ? 1 : 0}, std::string_view(f.data),
             std::string_view(f.obj), Blob{f.texture}, Blob{f.specular}, Blob{f.gloss}, Blob{f.picture}});
    }
    for (auto& future : swatches) {
        const Swatch w = future.get();
        // Every swatch is stored three times in total: picture and texture by group and choice
        // name, and the picture once more by file name, for lookups that only have the name from
        // the product's JSON.
        s.Execute("INSERT INTO variation_images(group_id, name, kind, bytes) VALUES(?, ?, 'picture', ?)",
                  {std::string_view(w.groupId), std::string_view(w.name), Blob{w.picture}});
        s.Execute("INSERT INTO variation_images(group_id, name, kind, bytes) VALUES(?, ?, 'texture', ?)",
                  {std::string_view(w.groupId), std::string_view(w.name), Blob{w.texture}});
        s.Execute("INSERT INTO download_pictures(name, bytes) VALUES(?, ?)",
                  {std::string_view(w.base + "_picture.png"), Blob{w.picture}});
    }
    // The single Execute calls are not checked one by one; the session's state is read once, after
    // the last insert, and its message is passed on with a prefix that names this step.
    if (!s.Ok()) *error = "catalogue seed failed: " + s.Error();
    return s.Ok();
}

}  // namespace Devserver
