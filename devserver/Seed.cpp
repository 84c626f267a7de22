// The demo housing project "De Kaden": dwellings on one street, each with a bathroom (L-shaped floor
// plan), a kitchen and a narrow toilet (floor plans too), a reference dwelling for planners, two
// designs per room, the project's questions with priced answers, and the accounts of the seed
// settings. Floor plans are millimetres, centred on the origin; product poses are metres in the
// room's space (floor-plan x and y become scene x and z).
#include <algorithm>
#include <future>
#include <initializer_list>

#include "Internal.h"
#include "MeshGenerator.h"
#include "SeedData.h"
#include "platform/Log.h"

namespace Devserver {

namespace json = boost::json;

namespace {

// An alternative for the product in a place. The price is the difference from the selected product
// and may be negative: swapping washbasin-cabinet-60 for the 80 costs 140, and the comfort design
// offers the reverse for -140.
struct Replacement {
    std::string id;
    double extraPrice;
};

// One product in a design, in metres from the plan's drawn corner. The constructor lets the design
// tables below list places as short positional braces, so changing the order of its parameters
// changes the meaning of each table row.
struct Place {
    Place(std::string id, V3 pos, double rotY = 0, V3 scale = {1, 1, 1}, std::vector<Replacement> repl = {},
          bool isOptional = false, double extra = 0, std::string group = "", std::string choice = "")
        : productId(std::move(id)), position(pos), rotationY(rotY), size(scale), replacements(std::move(repl)),
          optional(isOptional), extraPrice(extra), variationGroup(std::move(group)), variationChoice(std::move(choice)) {}
    std::string productId;
    V3 position;
    // Degrees around the vertical axis, following the wall the product belongs to: 0 at the back
    // wall (z = 0), 90 at the left wall (x = 0), -90 at the right wall and 180 at a wall facing
    // the back one.
    double rotationY;
    V3 size;
    std::vector<Replacement> replacements;
    bool optional;
    double extraPrice;
    std::string variationGroup, variationChoice;  // a choice other than each group's first
};

// Shared by the selected product and its replacements, so that both have the same fields and one
// can take the other's place.
json::object Option(const std::string& id, double extraPrice, V3 size, json::array variations) {
    return {{"id", id}, {"extraPrice", Number(extraPrice)}, {"size", Vec3(size.x, size.y, size.z)},
            {"variations", std::move(variations)}};
}

// Turns a place into an entry of the design's product list. The chosen variation applies to the
// selected product only; replacements start from their own default variations but take over the
// place's size.
json::object Entry(const Place& p) {
    json::object o;
    o["position"] = Vec3(p.position.x, p.position.y, p.position.z);
    o["rotation"] = Vec3(0, p.rotationY, 0);
    o["size"] = Vec3(p.size.x, p.size.y, p.size.z);
    o["isOptional"] = p.optional;
    o["selected"] = Option(p.productId, p.extraPrice, p.size,
                           SeedData::VariationsWith(p.productId, p.variationGroup, p.variationChoice));
    // Stays empty at this level; the variations are held in "selected" and in each replacement.
    o["variations"] = json::array();
    json::array replacements;
    for (const auto& r : p.replacements) {
        replacements.push_back(Option(r.id, r.extraPrice, p.size, SeedData::DefaultVariations(r.id)));
    }
    o["replacements"] = std::move(replacements);
    return o;
}

// Fixed parts of the room, such as tiles, doors and windows. They have no price, option or
// replacements, so the product id stands directly in the entry, and of each default variation only
// the group name and the id are kept.
json::object Structural(const std::string& productId, V3 position, double rotationY, V3 size) {
    json::array variations;
    for (const auto& v : SeedData::DefaultVariations(productId)) {
        variations.push_back(json::object{{"variationGroupName", v.at("variationGroupName")},
                                          {"variationID", v.at("variationID")}});
    }
    return {{"productId", productId},
            {"position", Vec3(position.x, position.y, position.z)},
            {"rotation", Vec3(0, rotationY, 0)},
            {"size", Vec3(size.x, size.y, size.z)},
            {"variations", std::move(variations)}};
}

// Builds one complete design. `disabled` names the variations this design does not offer, written
// as group name, slash, choice name, as in "Front keuken/Wit hoogglans".
json::object Design(const std::string& id, const std::string& name, double price, json::array structural,
                    const std::vector<Place>& places, const std::vector<std::string>& disabled = {}) {
    json::array list;
    std::vector<std::string> ids;
    for (const auto& p : places) {
        list.push_back(Entry(p));
        ids.push_back(p.productId);
        // Replacements count too, because a resident may switch to them and the limitations have
        // to cover them. An id used by several places is added once for each of them.
        for (const auto& r : p.replacements) ids.push_back(r.id);
    }
    return {{"name", name},
            {"id", id},
            {"price", Number(price)},
            {"structuralProducts", std::move(structural)},
            {"productList", std::move(list)},
            {"limitations", SeedData::Limitations(ids, disabled)}};
}

// A floor plan drawn from its corner (millimetres, x to the right, y into the room), stored with
// its bounding box centred on the origin: the room is built where its numbers say, and the app
// lights it, probes it and turns the camera around (0, y, 0), so a plan around the origin stands in
// the middle of the view.
struct Plan {
    json::value dimensions;
    // MoveIntoPlan subtracts this from the product poses, so it must come from the same corners as
    // `dimensions`.
    V3 centre;  // the bounding box's centre in the drawn numbers, in metres (x, 0, y)
};

// Finds the bounding box, takes its middle and subtracts that from each corner. The bathroom's box
// of 2800 by 2400 gives the middle (1400, 1200), so its corner (0, 0) is stored as (-1400, -1200)
// and the centre is (1.4, 0, 1.2) metres.
Plan CentredPlan(std::initializer_list<std::pair<int, int>> corners) {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The first corner sets all four limits; starting from the zeros instead would stretch the box
    // of a plan that does not touch the axes.
    bool first = true;
    for (auto [x, y] : corners) {
        minX = first ? x : std::min(minX, x), maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y), maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    // Whole millimetres: an odd sum loses half a millimetre. Points and centre use the same
    // rounded value, so room and products still line up.
    const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    json::array points;
    for (auto [x, y] : corners) points.push_back(json::object{{"X", x - cx}, {"Y", y - cy}});
    // The height is in millimetres like the points. Dividing by 1000.0 keeps the fraction; with
    // whole numbers 1400 / 1000 would be 1.
    return {json::object{{"H", 2600}, {"points", std::move(points)}}, V3{cx / 1000.0, 0, cy / 1000.0}};
}

// Bathroom: an L of 2.8 x 1.5 m with a 1.2 x 0.9 m wing for the shower.
Plan BathroomPlan() {
    return CentredPlan({{0, 0}, {2800, 0}, {2800, 2400}, {1600, 2400}, {1600, 1500}, {0, 1500}});
}

// 3.6 m wide and 2.6 m deep, with a corner of 0.4 by 0.3 m cut out at the front left. The centre
// is (1.8, 0, 1.3).
Plan KitchenPlan() {
    return CentredPlan({{0, 0}, {3600, 0}, {3600, 2600}, {400, 2600}, {400, 2300}, {0, 2300}});
}

// A narrow toilet: 0.9 m wide and 1.5 m deep, the door in the front wall (y = 1500), with the
// boxed-in soil stack in the back corner beside the toilet.
Plan ToiletPlan() {
    return CentredPlan({{0, 0}, {750, 0}, {750, 250}, {900, 250}, {900, 1500}, {0, 1500}});
}

// The designs below place products from the plan's corner, as the plans are drawn; this moves every
// pose into the stored plan's frame.
void MoveIntoPlan(json::array& designs, V3 centre) {
    // Shifts X and Z only, since the plan says nothing about height. In the bathroom the door at
    // (2.8, 0, 0.75) moves to (1.4, 0, -0.45), which is on the stored plan's right wall at x =
    // 1400 mm.
    auto move = [centre](json::value& entry) {
        json::object& position = entry.as_object().at("position").as_object();
        for (auto [key, offset] : {std::pair{"X", centre.x}, std::pair{"Z", centre.z}}) {
            json::value& v = position.at(key);
            v = Number(v.to_number<double>() - offset);
        }
    };
    // Fixed parts and products have to move together or they would no longer fit each other. Run
    // this once per set of designs: a second run would shift them again.
    for (json::value& design : designs) {
        for (json::value& entry : design.as_object().at("structuralProducts").as_array()) move(entry);
        for (json::value& entry : design.as_object().at("productList").as_array()) move(entry);
    }
}

// `prefix` is the room's id, which keeps design ids apart between dwellings. SeedDwelling selects
// the first design of the array as the starting choice, so the order matters. Positions count from
// the corner of BathroomPlan and have to change along with it.
json::array BathroomDesigns(const std::string& prefix) {
    // A function rather than one array, because Design takes the array over and each design needs
    // its own.
    auto structural = [] {
        json::array s;
        // Placed at the middle of the plan with the full extent of its bounding box as size, 2.8
        // by 2.4. The wall tiles below use 2.6 for the height, equal to the plan's H of 2600 mm.
        s.push_back(Structural("tile-floor-60x60", {1.4, 0, 1.2}, 0, {2.8, 1, 2.4}));
        s.push_back(Structural("tile-wall-30x60", {1.4, 0, 0}, 0, {2.8, 2.6, 1}));
        s.push_back(Structural("door-interior", {2.8, 0, 0.75}, -90, {1, 1, 1}));
        s.push_back(Structural("window-frame-60", {0, 1.4, 0.35}, 90, {1, 1, 1}));
        return s;
    };
    json::array designs;
    // The shower stands in the wing, which runs from 1.6 to 2.8 in x and from 1.5 to 2.4 in z. The
    // tray's middle at (2.35, 1.95) is 0.45 from the right wall and from both ends in z; the
    // screen at x = 1.9 is 0.45 to its other side. The mirror and the screen are the optional
    // products here.
    designs.push_back(Design(
        prefix + "-basis", "Basis", 0, structural(),
        {{"washbasin-cabinet-60", {0.6, 0.35, 0}, 0, {1, 1, 1}, {{"washbasin-cabinet-80", 140}}},
         {"toilet-wall-compact", {1.6, 0, 0}, 0, {1, 1, 1}, {{"toilet-floor-classic", -50}}},
         {"mirror-60", {0.6, 1.2, 0}, 0, {1, 1, 1}, {{"mirror-led-80", 110}}, true},
         {"radiator-towel", {0, 0.3, 1.0}, 90, {1, 1, 1}, {{"radiator-panel", -90}}},
         {"shower-tray-90", {2.35, 0, 1.95}, 0, {1, 1, 1}, {}},
         {"shower-screen-walkin", {1.9, 0, 1.95}, 90, {1, 1, 1}, {}, true},
         {"shower-set-rain", {2.35, 0.9, 2.4}, 180, {1, 1, 1}, {}}},
        {"Kleur sanitair/Mat zwart"}));
    // The bath takes up the back wall, so the toilet moves to the wall at z = 1.5 that closes the
    // long part of the L, turned by 180. The shower tray is in the middle of the wing: halfway
    // between 1.6 and 2.8 is 2.2, halfway between 1.5 and 2.4 is 1.95.
    designs.push_back(Design(
        prefix + "-comfort", "Comfort met ligbad", 1850, structural(),
        {{"washbasin-cabinet-80", {0.5, 0.35, 0}, 0, {1, 1, 1}, {{"washbasin-cabinet-60", -140}}, false, 0,
          "Front badmeubel", "Eiken"},
         {"bathtub-170", {1.95, 0, 0.375}, 0, {1, 1, 1}, {{"bathtub-180", 180}}},
         {"toilet-wall-compact", {0.25, 0, 1.5}, 180, {1, 1, 1}, {}},
         {"mirror-led-80", {0.5, 1.2, 0}, 0, {1, 1, 1}, {{"mirror-60", -110}}},
         {"radiator-towel", {0, 0.3, 0.9}, 90, {1, 1, 1}, {}},
         {"shower-tray-120", {2.2, 0, 1.95}, 0, {1, 1, 1}, {}},
         {"shower-set-rain", {2.2, 0.9, 2.4}, 180, {1, 1, 1}, {}}}));
    return designs;
}

json::array KitchenDesigns(const std::string& prefix) {
    auto structural = [] {
        json::array s;
        s.push_back(Structural("tile-floor-60x60", {1.8, 0, 1.3}, 0, {3.6, 1, 2.6}));
        s.push_back(Structural("door-interior", {3.6, 0, 1.8}, -90, {1, 1, 1}));
        // In the left-hand wall, clear of the wall cabinets, so that the view from the far side looks
        // into the kitchen past no frame.
        s.push_back(Structural("window-frame-100", {0, 1.0, 1.9}, 90, {1, 1, 1}));
        return s;
    };
    // Both kitchens share one layout and differ only in worktop and fronts, so a product moved
    // here moves in both.
    auto layout = [](bool luxe) {
        // The base units stand 0.6 apart at 0.3, 0.9, 1.5 and 2.1, with the narrower one at 2.6.
        // The worktop is centred at 1.4 with a width of 2.8, so it runs from 0 to 2.8 and ends
        // before the fridge at 3.2. Sink, hob and hood repeat the x of the unit below them, so
        // they have to move along with it.
        std::vector<Place> p{
            {"kitchen-base-60", {0.3, 0, 0}, 0, {1, 1, 1}, {{"kitchen-drawers-60", 140}}},
            {"kitchen-base-60", {0.9, 0, 0}, 0, {1, 1, 1}, {}},
            {"kitchen-drawers-60", {1.5, 0, 0}, 0, {1, 1, 1}, {{"kitchen-base-60", -140}}},
            {"kitchen-base-60", {2.1, 0, 0}, 0, {1, 1, 1}, {{"kitchen-drawers-60", 140}}},
            {"kitchen-base-40", {2.6, 0, 0}, 0, {1, 1, 1}, {}},
            {"countertop", {1.4, 0.85, 0}, 0, {2.8, 1, 1}, {}, false, 0, "Werkblad", luxe ? "Marmer wit" : ""},
            {"sink-steel-50", {0.9, 0.69, 0.06}, 0, {1, 1, 1}, {}},
            {"hob-induction", {2.1, 0.85, 0.04}, 0, {1, 1, 1}, {{"hob-gas", -120}}},
            {"kitchen-wall-60", {0.3, 1.45, 0}, 0, {1, 1, 1}, {}, true},
            {"kitchen-wall-60", {0.9, 1.45, 0}, 0, {1, 1, 1}, {}, true},
            {"kitchen-wall-40", {2.6, 1.45, 0}, 0, {1, 1, 1}, {}, true},
            {"hood-chimney", {2.1, 1.55, 0}, 0, {1, 1, 1}, {{"hood-flat", -200}}},
            {"fridge-built-in", {3.2, 0, 0}, 0, {1, 1, 1}, {{"fridge-freestanding", -150}}},
        };
        if (luxe) {
            for (auto& place : p) {
                // True for ids that start with "kitchen-". The worktop must not match: a place
                // holds a single group and choice, so setting the front here would overwrite its
                // marble.
                if (place.productId.rfind("kitchen-", 0) == 0) {
                    place.variationGroup = "Front keuken";
                    place.variationChoice = "Eiken";
                }
            }
        }
        return p;
    };
    json::array designs;
    designs.push_back(Design(prefix + "-basis", "Basis", 0, structural(), layout(false)));
    // The luxe design rules out the white gloss front that its oak fronts replace; the basic one
    // rules nothing out.
    designs.push_back(Design(prefix + "-luxe", "Luxe eiken", 2450, structural(), layout(true),
                             {"Front keuken/Wit hoogglans"}));
    return designs;
}

json::array ToiletDesigns(const std::string& prefix) {
    auto structural = [] {
        json::array s;
        s.push_back(Structural("tile-floor-60x60", {0.45, 0, 0.75}, 0, {0.9, 1, 1.5}));
        s.push_back(Structural("tile-wall-30x60", {0.45, 0, 0}, 0, {0.9, 1.2, 1}));
        s.push_back(Structural("door-interior", {0.45, 0, 1.5}, 180, {1, 1, 1}));
        return s;
    };
    json::array designs;
    designs.push_back(Design(prefix + "-basis", "Basis", 0, structural(),
                             {{"toilet-wall-compact", {0.45, 0, 0}, 0, {1, 1, 1}, {{"toilet-floor-classic", -50}}},
                              {"fountain-mini", {0, 0.8, 0.9}, 90, {1, 1, 1}, {}},
                              {"mirror-60", {0, 1.2, 0.9}, 90, {1, 1, 1}, {}, true}}));
    // Swaps selected product and replacement compared with the basic design, so the price
    // difference changes sign from -50 to 50.
    designs.push_back(Design(prefix + "-klassiek", "Klassiek", 0, structural(),
                             {{"toilet-floor-classic", {0.45, 0, 0}, 0, {1, 1, 1}, {{"toilet-wall-compact", 50}}},
                              {"fountain-mini", {0, 0.8, 0.9}, 90, {1, 1, 1}, {}}}));
    return designs;
}

// The suffix is added to the room's id to form the question id, so it has to be unique within a
// room type. Prices stay text, so that "395.50" is stored exactly as written.
struct QuestionDef {
    std::string suffix, question;
    std::vector<std::pair<std::string, std::string>> answers;  // text, price with a decimal point
};

// The lists are static, so the returned reference stays valid. A type other than bathroom or
// kitchen gets the toilet's list. The first answer to each question is the one without extra cost,
// and SeedDwelling relies on that position when it ticks answers.
const std::vector<QuestionDef>& QuestionsFor(const std::string& type) {
    static const std::vector<QuestionDef> bathroom{
        {"floor-heating", "Wilt u vloerverwarming in de badkamer?",
         {{"Nee, geen vloerverwarming", "0.00"}, {"Ja, elektrische vloerverwarming", "650.00"},
          {"Ja, aangesloten op de cv-installatie", "1250.00"}}},
        {"socket", "Wilt u een extra dubbele wandcontactdoos naast de wastafel?",
         {{"Nee", "0.00"}, {"Ja", "145.00"}}},
    };
    static const std::vector<QuestionDef> kitchen{
        {"cooking", "Welke aansluiting wilt u voor de kookplaat?",
         {{"Perilex-aansluiting voor inductie", "0.00"}, {"Gasaansluiting", "185.00"}}},
        {"dishwasher", "Wilt u een aansluiting voor een vaatwasser?", {{"Nee", "0.00"}, {"Ja", "225.00"}}},
        {"boiler", "Wilt u een kokendwaterkraan met close-in boiler?",
         {{"Nee", "0.00"}, {"Ja, met voorbereiding en groep in de meterkast", "395.50"}}},
    };
    static const std::vector<QuestionDef> toilet{
        {"hot-water", "Wilt u warm water bij de fontein?", {{"Nee", "0.00"}, {"Ja", "395.00"}}},
    };
    if (type == "bathroom") return bathroom;
    if (type == "kitchen") return kitchen;
    return toilet;
}

struct Dwelling {
    std::string id, street, number, addition, zip, endDate;
    bool reference = false;
    bool ordered = false;
    bool nearlyDone = false;
    // Null for the reference dwelling, which then gets no user. Otherwise it points into the seed
    // settings, which must outlive this object.
    const DemoDwellingLogin* login = nullptr;
    std::string pinHash;
};

// Writes a dwelling with all that hangs below it, parents before children: location, tenant,
// rooms, designs, questions, answers. Ids grow from the dwelling's id, so "loc-12a" gives
// "user-loc-12a", "loc-12a-bathroom" and "loc-12a-bathroom-socket". It does not commit; SeedStore
// does that for all dwellings together.
bool SeedDwelling(StoreSession& s, const ServerState& state, const Dwelling& d, int sort, std::string* error) {
    s.Execute(
        "INSERT INTO locations(id, sort, is_reference, type, street, house_number, addition, zip_code, city, country, "
        "tenant_end_date, ordered_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 'Amsterdam', 'Nederland', ?, ?)",
        {std::string_view(d.id), int64_t{sort}, int64_t{d.reference ? 1 : 0},
         std::string_view(d.reference ? "reference" : "dwelling"), std::string_view(d.street),
         std::string_view(d.number), std::string_view(d.addition), std::string_view(d.zip), std::string_view(d.endDate),
         d.ordered ? SqlParam{state.Now()} : SqlParam{nullptr}});
    struct Room {
        std::string type, name;
        Plan plan;
    };
    const std::vector<Room> rooms{{"bathroom", "Badkamer", BathroomPlan()},
                                  {"kitchen", "Keuken", KitchenPlan()},
                                  {"toilet", "Toilet", ToiletPlan()}};
    std::string userId;
    if (d.login) {
        userId = "user-" + d.id;
        const std::string& hash = d.pinHash;
        // An empty hash means that hashing failed. Stopping here keeps a tenant without a usable
        // PIN out of the store.
        if (hash.empty()) {
            *error = "cannot hash a PIN";
            return false;
        }
        s.Execute("INSERT INTO users(id, kind, email, location_id, secret_hash, terms_accepted) VALUES(?, 'TENANT', NULL, ?, ?, 0)",
                  {std::string_view(userId), std::string_view(d.id), std::string_view(hash)});
    }
    int roomSort = 0;
    for (const auto& room : rooms) {
        const std::string subAreaId = d.id + "-" + room.type;
        // An ordered dwelling has all its rooms saved. A nearly finished one has all but the
        // kitchen, which also gets no selected design below, so that one choice is left to make.
        const bool saved = d.ordered || (d.nearlyDone && room.type != "kitchen");
        const std::string address = d.reference ? std::string("referentiewoning") : d.street + " " + d.number + d.addition;
        s.Execute(
            "INSERT INTO sub_areas(id, location_id, sort, type, dimensions, editable, status, saved_by_tenant, config_id, "
            "config_name, floor_type) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
            {std::string_view(subAreaId), std::string_view(d.id), int64_t{roomSort++}, std::string_view(room.type),
             std::string_view(Serialize(room.plan.dimensions)), int64_t{d.ordered ? 0 : 1},
             std::string_view(d.ordered ? "Ordered" : "InDesign"), int64_t{saved ? 1 : 0},
             std::string_view("cfg-" + subAreaId), std::string_view(room.name + " " + address)});
        json::array designs = room.type == "bathroom" ? BathroomDesigns(subAreaId)
                              : room.type == "kitchen" ? KitchenDesigns(subAreaId)
                                                       : ToiletDesigns(subAreaId);
        // Has to happen before the designs are serialized below, as the stored text must already
        // be in the centred frame of the room's dimensions.
        MoveIntoPlan(designs, room.plan.centre);
        const std::string selected =
            d.nearlyDone && room.type == "kitchen" ? std::string() : std::string(designs[0].at("id").get_string());
        s.Execute(
            "INSERT INTO config_versions(sub_area_id, version, selected_design_id, designs, saved_by, saved_at) "
            "VALUES(?, 1, ?, ?, 'seed', ?)",
            {std::string_view(subAreaId), std::string_view(selected), std::string_view(Serialize(designs)),
             state.Now()});
        // The reference dwelling has no tenant to answer, so it gets rooms and designs but no
        // questions.
        if (d.reference) continue;
        int qSort = 0;
        for (const auto& q : QuestionsFor(room.type)) {
            const std::string questionId = subAreaId + "-" + q.suffix;
            json::array answers;
            for (const auto& [text, price] : q.answers) answers.push_back(json::object{{"answer", text}, {"price", price}});
            s.Execute("INSERT INTO questions(id, sub_area_id, sort, question, answers) VALUES(?, ?, ?, ?, ?)",
                      {std::string_view(questionId), std::string_view(subAreaId), int64_t{qSort++},
                       std::string_view(q.question), std::string_view(Serialize(answers))});
            // A nearly finished dwelling leaves the bathroom questions open, while the room left
            // unsaved is the kitchen.
            const bool answered = d.ordered || (d.nearlyDone && room.type != "bathroom");
            if (answered && !userId.empty()) {
                json::array checked;
                // Ticks the first answer: three answers give [true,false,false]. There is one tick
                // per answer, the length that POST /questions also demands.
                for (size_t i = 0; i < q.answers.size(); ++i) checked.push_back(i == 0);
                s.Execute("INSERT INTO answers(user_id, question_id, checked, updated_at) VALUES(?, ?, ?, ?)",
                          {std::string_view(userId), std::string_view(questionId),
                           std::string_view(Serialize(checked)), state.Now()});
            }
        }
    }
    return s.Ok();
}

}  // namespace

// Fills a new database in one write session that is committed only after every step has succeeded;
// each failure returns before the commit.
bool SeedStore(ServerState& state, std::string* error) {
    StoreSession s(state.store, true);
    if (!s.Ok()) {
        *error = "cannot write the new database: " + s.Error();
        return false;
    }
    const auto& seed = state.options.seed;
    // argon2id is slow by design: the hashes are made side by side.
    auto hash = [&state](const std::string& secret) {
        // launch::async starts a thread at once instead of waiting for get(). The secret is copied
        // for that thread, while `state` is shared by reference. That holds on an early return
        // too, because the destructor of such a future waits for its thread.
        return std::async(std::launch::async, [&state, secret] {
            std::string h;
            // A failure travels as an empty string, which the code collecting the hash checks for.
            if (!Security::HashSecret(secret, state.options.pwhashOpsLimit, state.options.pwhashMemLimit, &h)) h.clear();
            return h;
        });
    };
    std::vector<std::future<std::string>> pinHashes;
    for (const auto& login : seed.dwellings) pinHashes.push_back(hash(login.pin));
    // Started together with the PIN hashes but collected only after the dwellings are written, so
    // it runs alongside that work.
    auto plannerHash = hash(seed.plannerPassword);
    int sort = 0;
    for (size_t i = 0; i < seed.dwellings.size(); ++i) {
        const auto& login = seed.dwellings[i];
        Dwelling d;
        // House number and addition alone form the id, in lower case: 12 with addition A becomes
        // "loc-12a". The zip code is not part of it, so two dwellings in the settings must differ
        // in number or addition.
        d.id = "loc-" + login.houseNumber + login.houseNumberAddition;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& c : d.id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        d.street = "Kadestraat";
        d.number = login.houseNumber;
        d.addition = login.houseNumberAddition;
        d.zip = login.zipCode;
        d.endDate = "1 maart 2027";
        // The settings name these dwellings by their index in the list; an index outside it, such
        // as -1, selects none. If both settings name the same dwelling, ordered wins.
        d.ordered = static_cast<int>(i) == seed.orderedDwelling;
        d.nearlyDone = !d.ordered && static_cast<int>(i) == seed.nearlyDoneDwelling;
        d.login = &login;
        // Waits until this hash is ready. A future gives its value only once, so it is taken here
        // and kept in the dwelling.
        d.pinHash = pinHashes[i].get();
        if (!SeedDwelling(s, state, d, sort++, error)) return false;
    }
    // Gets the last sort number, yet the planner's list shows it first because that query orders
    // by is_reference before sort.
    Dwelling reference;
    reference.id = "loc-reference";
    reference.street = "Referentiewoning type A";
    reference.number = "0";
    reference.zip = "1011AB";
    reference.endDate = "onbekend";
    reference.reference = true;
    if (!SeedDwelling(s, state, reference, sort++, error)) return false;

    const std::string planner = plannerHash.get();
    if (planner.empty()) {
        *error = "cannot hash the planner password";
        return false;
    }
    std::string email = seed.plannerEmail;
    // Stored in lower case whatever the spelling in the settings, so a lookup has to compare with
    // the lower-case form.
    for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.Execute("INSERT INTO users(id, kind, email, location_id, secret_hash, terms_accepted) VALUES('user-planner', 'PLANNER', ?, NULL, ?, 1)",
              {std::string_view(email), std::string_view(planner)});
    if (!SeedCatalogue(s, error)) return false;
    // Written in the same session as the data, so the mark is committed together with a complete
    // seed.
    s.Execute("INSERT INTO meta(key, value) VALUES('seeded', ?)", {std::string_view(std::to_string(state.Now()))});
    if (!s.Commit()) {
        *error = "seed failed: " + s.Error();
        return false;
    }
    return true;
}

}  // namespace Devserver
