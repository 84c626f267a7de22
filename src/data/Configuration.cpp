/*
 * Turns a room's configuration JSON into records and writes the chosen design's product list back.
 * ConfigurationData::FromJson reads the outer record and passes each design to DesignData::Parse,
 * which passes its entries to ProductOptionsData::Parse and so on down to the variation choices.
 * Product list parts that cannot be read go to the design's Unread list with their place and
 * member name, and ProductListJson puts them back when writing. Broken entries travel upward as
 * flags, so one message covers the whole room.
 */
#include "data/Configuration.h"

#include <cctype>

#include "data/CorruptData.h"
#include "platform/Log.h"

namespace Velto::Data {
namespace {

namespace bj = boost::json;

constexpr const char* kBrokenRoomText =
    "Oeps! Er is iets mis met deze ruimte! Neem contact op met de werkvoorbereider. Ben jij de werkvoorbereider? "
    "Controleer of alle producten in alle varianten geplaatst zijn in de ruimte.";

// Null both for a missing member and for one that is no array, so callers need a single test. The
// pointer refers into token and lives no longer than it.
const bj::array* ArrayMember(const bj::value& token, std::string_view key) {
    const auto* member = Json::Member(token, key);
    return member ? member->if_array() : nullptr;
}

// An absent text is written as JSON null; the key stays in the object.
bj::value OptionalText(const std::optional<std::string>& text) {
    return text ? bj::value(*text) : bj::value(nullptr);
}

bj::array VariationsToJson(const std::vector<VariationSaveData>& variations) {
    bj::array array;
    for (const auto& v : variations) array.push_back(v.ToJson());
    return array;
}

// A choice reads when it is an object whose texts are texts (or numbers, booleans, null) and
// whose "variationLocal" is a boolean when given; anything else would be written back altered.
bool ChoiceReads(const bj::value& element) {
    if (!element.is_object()) return false;
    for (const char* key : {"variationGroupId", "variationGroupName", "variationID", "variationName", "variationProfile"}) {
        const auto* member = Json::Member(element, key);
        if (!Json::IsMissing(member) && !Json::String(member)) return false;
    }
    const auto* local = Json::Member(element, "variationLocal");
    return Json::IsMissing(local) || Json::Bool(local).has_value();
}

// The readable choices; the others go to unread (when given) as they came.
std::vector<VariationSaveData> ReadFullVariations(const bj::value* token, std::vector<bj::value>* unread,
                                                  bool& allRead) {
    std::vector<VariationSaveData> list;
    if (const auto* array = token ? token->if_array() : nullptr) {
        for (const auto& element : *array) {
            if (ChoiceReads(element)) {
                list.push_back(VariationSaveData::Parse(element));
            } else {
                allRead = false;
                if (unread) unread->push_back(bj::value(element, bj::storage_ptr()));
            }
        }
    }
    return list;
}

// A copy on the default heap: parsed values may live in the parse's scratch storage, which
// is gone when the parse is done.
bj::value KeepCopy(const bj::value& value) { return bj::value(value, bj::storage_ptr()); }

// The key that ties a kept piece to its entry. Parsing and writing must build it the same way, or
// the pieces no longer find their entry. Positions that agree to one decimal share a key.
std::string PlaceText(const Platform::Vector3& position) { return Json::FormatVectorOneDecimal(position); }

}  // namespace

// ---- VariationSaveData ----

VariationSaveData VariationSaveData::Parse(const bj::value& token) {
    VariationSaveData v;
    v.VariationGroupID = Json::String(Json::Member(token, "variationGroupId"));
    v.VariationGroupName = Json::StringOr(Json::Member(token, "variationGroupName"));
    v.VariationID = Json::String(Json::Member(token, "variationID"));
    // A missing name becomes the text "null", so it is written back as that text and not as a JSON
    // null.
    v.VariationName = Json::String(Json::Member(token, "variationName")).value_or("null");
    v.IsLocal = Json::Bool(Json::Member(token, "variationLocal")).value_or(false);
    v.SelectedProfileName = Json::String(Json::Member(token, "variationProfile"));
    return v;
}

// Structural products give their group under "variationGroupName"; that text is stored as the
// group ID. The name, profile and local flag keep their defaults.
VariationSaveData VariationSaveData::ParseStructural(const bj::value& token) {
    VariationSaveData v;
    v.VariationGroupID = Json::String(Json::Member(token, "variationGroupName"));
    v.VariationID = Json::String(Json::Member(token, "variationID"));
    return v;
}

bj::object VariationSaveData::ToJson() const {
    bj::object o;
    o["variationGroupId"] = OptionalText(VariationGroupID);
    o["variationGroupName"] = VariationGroupName;
    o["variationID"] = OptionalText(VariationID);
    o["variationName"] = OptionalText(VariationName);
    o["variationLocal"] = IsLocal;
    o["variationProfile"] = OptionalText(SelectedProfileName);
    return o;
}

// ---- ProductSaveData ----

std::optional<ProductSaveData> ProductSaveData::Parse(const bj::value& token) {
    if (!token.is_object()) {
        Platform::Log::Warning("[ProductSaveData.Parse] structural product is no object; left out");
        return std::nullopt;
    }
    ProductSaveData p;
    p.ID = Json::StringOr(Json::Member(token, "productId"));
    // Tells the user but does not stop the parse: the product stays in the room with whatever the
    // vector holds. It reads p.ID when called, so the ID must be set first.
    auto corrupt = [&](const char* what) {
        ReportCorruptData(kCorruptDataHeader, std::string("LET OP! De data [") + what + "] van ProductSave: " + p.ID +
                                                  " is corrupt. Gedrag in de app kan afwijken van de verwachting");
    };
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "position"), p.Position)) corrupt("position");
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "rotation"), p.Rotation)) corrupt("rotation");
    // Unlike position and rotation, an unreadable size is not reported.
    VeltoExtensions::TryReadVector3(Json::Member(token, "size"), p.Scale);
    if (const auto* variations = ArrayMember(token, "variations")) {
        for (const auto& element : *variations) p.SelectedVariations.push_back(VariationSaveData::ParseStructural(element));
    } else {
        Platform::Log::Warning("[ProductSaveData.Parse] structural product " + p.ID + " has no variations array");
    }
    return p;
}

bj::object ProductSaveData::ToJson() const {
    bj::object o;
    o["position"] = VeltoExtensions::Vector3ToJson(Position);
    o["rotation"] = VeltoExtensions::Vector3ToJson(Rotation);
    o["size"] = VeltoExtensions::Vector3ToJson(Scale);
    o["productId"] = ID;
    o["extraPrice"] = Json::FloatValue(ExtraPrice);
    o["variations"] = VariationsToJson(SelectedVariations);
    return o;
}

// ---- ProductOptionsData ----

std::optional<ProductOptionsData::ProductOption> ProductOptionsData::ProductOption::Parse(
    const bj::value& token, std::vector<bj::value>* unreadChoices) {
    if (!token.is_object()) return std::nullopt;
    auto extraPrice = Json::Float(Json::Member(token, "extraPrice"));
    if (!extraPrice) return std::nullopt;
    ProductOption option;
    auto id = Json::String(Json::Member(token, "id"));
    // A missing or empty ID becomes the text "null", which GetReplacementDataFromPosition tests
    // for.
    option.ID = (id && !id->empty()) ? std::move(*id) : std::string("null");
    option.ExtraPrice = *extraPrice;
    VeltoExtensions::TryReadVector3(Json::Member(token, "size"), option.Scale);
    bool allRead = true;
    option.Variations = ReadFullVariations(Json::Member(token, "variations"), unreadChoices, allRead);
    // With nowhere to put unreadable choices, the whole option is refused. The caller can then
    // keep its original JSON in one piece, instead of writing back an option with a choice
    // missing.
    if (!allRead && !unreadChoices) return std::nullopt;
    return option;
}

bj::object ProductOptionsData::ProductOption::ToJson() const {
    bj::object o;
    o["id"] = ID;
    o["extraPrice"] = Json::FloatValue(ExtraPrice);
    o["size"] = VeltoExtensions::Vector3ToJson(Scale);
    o["variations"] = VariationsToJson(Variations);
    return o;
}

// Reads one place in the room: the selected product and its replacements. Returns nothing when the
// place cannot be used at all, and lowers withoutErrors when it can be used but a part was
// unreadable. Like allRead, the flag must start at true.
std::optional<ProductOptionsData> ProductOptionsData::Parse(const bj::value& token, bool& withoutErrors,
                                                            std::vector<KeptJson>* kept) {
    if (!token.is_object()) return std::nullopt;
    ProductOptionsData entry;
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "position"), entry.Position)) withoutErrors = false;
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "rotation"), entry.Rotation)) withoutErrors = false;
    if (!VeltoExtensions::TryReadVector3(Json::Member(token, "size"), entry.Scale)) withoutErrors = false;
    // A value that is no boolean counts as false and does not mark the entry as broken.
    if (const auto* optional = Json::Member(token, "isOptional"); !Json::IsMissing(optional))
        entry.IsOptional = Json::Bool(optional).value_or(false);

    // Taken from the position as read, which ToJson writes back, so an unmoved entry gives the
    // same text when it is written.
    const std::string place = PlaceText(entry.Position);
    // Moves the values into kept under this place and member name. With no kept list they are
    // dropped; either way the source list ends up empty.
    auto keep = [&](const char* member, std::vector<bj::value>& values) {
        if (kept)
            for (auto& v : values) kept->push_back({place, member, std::move(v)});
        values.clear();
    };
    const auto* selectedToken = Json::Member(token, "selected");
    // Held locally until the entry is known to be usable. If the entry is refused, the caller
    // keeps its whole JSON, and pieces already handed over would be written twice.
    std::vector<bj::value> unreadSelected;
    auto selected = selectedToken ? ProductOption::Parse(*selectedToken, &unreadSelected) : std::nullopt;
    const auto* replacements = ArrayMember(token, "replacements");
    // A missing or non-array "replacements" refuses the entry; an empty array is accepted.
    if (!selected || !replacements) return std::nullopt;
    entry.SelectedProduct = std::move(*selected);
    if (!unreadSelected.empty()) {
        withoutErrors = false;
        Platform::Log::Warning("[ProductOptionsData.Parse] unreadable variation choice of " + entry.SelectedProduct.ID +
                               " kept as it came");
        keep("selected.variations", unreadSelected);
    }

    // Choices inside "selected" win over the entry's own list for the same group.
    std::vector<bj::value> unreadOwn;
    bool ownRead = true;
    auto own = ReadFullVariations(Json::Member(token, "variations"), &unreadOwn, ownRead);
    if (!ownRead) {
        withoutErrors = false;
        Platform::Log::Warning("[ProductOptionsData.Parse] unreadable variation choice of " + entry.SelectedProduct.ID +
                               " kept as it came");
        keep("variations", unreadOwn);
    }
    // Adds the entry's own choices for groups that have none yet. If "selected" has group A and
    // the own list has A and B, only B is added. Added choices count at once, so the first of two
    // own choices for one group stays. Choices without a group ID count as one group.
    for (auto& extra : own) {
        bool present = false;
        for (const auto& own : entry.SelectedProduct.Variations)
            present = present || own.VariationGroupID == extra.VariationGroupID;
        if (!present) entry.SelectedProduct.Variations.push_back(std::move(extra));
    }
    for (const auto& element : *replacements) {
        // Called without a list for unreadable choices, so one bad choice turns down the whole
        // replacement, which is then kept whole below.
        if (auto option = ProductOption::Parse(element)) {
            entry.Replacements.push_back(std::move(*option));
        } else {
            withoutErrors = false;
            Platform::Log::Warning("[ProductOptionsData.Parse] unreadable replacement of " + entry.SelectedProduct.ID +
                                   " left out of the room and kept as it came");
            if (kept) kept->push_back({place, "replacements", KeepCopy(element)});
        }
    }
    return entry;
}

bj::object ProductOptionsData::ToJson() const {
    bj::array replacements;
    for (const auto& r : Replacements) replacements.push_back(r.ToJson());
    bj::object o;
    o["position"] = VeltoExtensions::Vector3ToJson(Position);
    o["rotation"] = VeltoExtensions::Vector3ToJson(Rotation);
    o["size"] = VeltoExtensions::Vector3ToJson(Scale);
    o["selected"] = SelectedProduct.ToJson();
    // The merged choices are written twice, inside "selected" and as the entry's own list. Parse
    // joins them again by group, so reading the result back gives no duplicates.
    o["variations"] = VariationsToJson(SelectedProduct.Variations);
    o["replacements"] = std::move(replacements);
    return o;
}

// Flattens the place and its selected product into one record. Position, rotation and scale come
// from the place, not from the selected product's own size.
ProductSaveData ProductOptionsData::AsProductSaveData() const {
    ProductSaveData save;
    save.ID = SelectedProduct.ID;
    save.ExtraPrice = SelectedProduct.ExtraPrice;
    save.Position = Position;
    save.Rotation = Rotation;
    save.Scale = Scale;
    save.IsOptional = IsOptional;
    save.SelectedVariations = SelectedProduct.Variations;
    return save;
}

// ---- DesignData ----

DesignData DesignData::Parse(const bj::value& token, bool* anyBrokenOut) {
    DesignData design;
    design.name_ = Json::StringOr(Json::Member(token, "name"));
    design.ID = Json::String(Json::Member(token, "id"));
    if (const auto* limitations = ArrayMember(token, "limitations")) design.LimitationJson = *limitations;
    if (const auto* price = Json::Member(token, "price"); !Json::IsMissing(price)) {
        // An empty text counts as no price and passes without a warning; other unreadable prices
        // are logged and leave the default.
        bool empty = price->is_string() && price->get_string().empty();
        if (!empty) {
            if (auto value = Json::Float(price)) design.Price = *value;
            else Platform::Log::Warning("[DesignData.Parse] unreadable price " + Json::WriteCompact(*price) + "; 0");
        }
    }
    if (const auto* structural = ArrayMember(token, "structuralProducts")) {
        for (const auto& element : *structural)
            if (auto product = ProductSaveData::Parse(element)) design.StructuralProducts.push_back(std::move(*product));
    }
    bool anyBroken = false;
    if (const auto* list = ArrayMember(token, "productList")) {
        design.ProductList.reserve(list->size());
        for (const auto& element : *list) {
            bool withoutErrors = true;
            auto entry = ProductOptionsData::Parse(element, withoutErrors, &design.Unread);
            if (!entry) {
                withoutErrors = false;
                Platform::Log::Warning(Json::StringOr(Json::Member(Json::Member(element, "selected"), "id"), "null") +
                                       " is broken: left out of the room and kept as it came");
                // The empty place marks a whole entry rather than a piece of one; ProductListJson
                // relies on that difference. The copy is needed because element may live in the
                // parse's scratch storage.
                design.Unread.push_back({std::string(), "productList", KeepCopy(element)});
            } else if (!withoutErrors) {
                Platform::Log::Warning(entry->SelectedProduct.ID + " is broken");
            }
            anyBroken = anyBroken || !withoutErrors;
            if (entry) design.ProductList.push_back(std::move(*entry));
        }
    }
    // Adds to the caller's flag and does not overwrite it, so a sound design cannot hide a broken
    // one read before it.
    if (anyBrokenOut) *anyBrokenOut = *anyBrokenOut || anyBroken;
    else if (anyBroken) ReportCorruptData(kCorruptDataHeader, kBrokenRoomText);
    return design;
}

// Writes the readable entries first, each with its kept pieces, then the entries that were kept
// whole. A replacement that could not be read thus returns to its own place's "replacements"
// array, behind the readable ones, and a broken entry moves to the end of the list.
bj::array DesignData::ProductListJson() const {
    // Each kept piece is written at most once: when two entries share a place text, the first one
    // that can take it gets it.
    std::vector<bool> used(Unread.size(), false);
    bj::array list;
    for (const auto& entry : ProductList) {
        bj::object o = entry.ToJson();
        const std::string place = PlaceText(entry.Position);
        for (size_t i = 0; i < Unread.size(); ++i) {
            const KeptJson& k = Unread[i];
            if (used[i] || k.place.empty() || k.place != place) continue;
            bj::value* target = nullptr;
            // "selected.variations" is a path, not a key, so it needs its own step into the nested
            // object. The other member names are keys of the entry itself.
            if (k.member == "selected.variations") target = o["selected"].as_object().if_contains("variations");
            else target = o.if_contains(k.member);
            if (!target || !target->is_array()) continue;
            target->as_array().push_back(k.json);
            used[i] = true;
        }
        list.push_back(std::move(o));
    }
    for (size_t i = 0; i < Unread.size(); ++i) {
        if (Unread[i].place.empty()) {
            list.push_back(Unread[i].json);
        } else if (!used[i]) {
            // Its place was emptied in the room: the entry it belonged to is gone.
            Platform::Log::Warning("[DesignData.ProductListJson] unread " + Unread[i].member + " at " + Unread[i].place +
                                   " has no product there any more; not written");
        }
    }
    return list;
}

// Finds the first entry whose selected product has this ID; replacements are not searched. The
// pointer refers into ProductList and is lost when that vector grows or is reordered.
ProductOptionsData* DesignData::FindProductOptions(const ProductData& product) {
    for (auto& entry : ProductList)
        if (entry.SelectedProduct.ID == product.ID) return &entry;
    return nullptr;
}

// Finds the choices for a product at a position. Nothing means no match, while an empty list means
// a match without choices.
std::optional<std::vector<VariationSaveData>> DesignData::GetReplacementDataFromPosition(
    const Platform::Vector3& position, std::string_view id) const {
    for (const auto& entry : ProductList) {
        // A place without replacements is passed over, even when its selected product has the
        // wanted ID.
        if (entry.Position != position || entry.Replacements.empty()) continue;
        for (const auto& replacement : entry.Replacements) {
            // The selected product is tested before the replacements. With "A" selected and "B"
            // and "C" as replacements, asking for "C" passes over "B" and returns C's choices.
            // When the selected ID is "null" and it has choices, those are returned whatever ID
            // was asked for.
            if (entry.SelectedProduct.ID == id) return entry.SelectedProduct.Variations;
            if (entry.SelectedProduct.ID == "null" && !entry.SelectedProduct.Variations.empty())
                return entry.SelectedProduct.Variations;
            if (replacement.ID == id) return replacement.Variations;
        }
    }
    return std::nullopt;
}

// ---- ConfigurationData ----

std::shared_ptr<DesignData> ConfigurationData::SelectedDesign() {
    // Falls back to the first design and remembers it, so later calls return the same one even if
    // Designs changes order. Null when there are no designs.
    if (!selectedDesign_ && !Designs.empty()) selectedDesign_ = Designs.front();
    return selectedDesign_;
}

ParseResult<ConfigurationData> ConfigurationData::Parse(std::string_view text, bool debug) {
    return Json::ParseRecordText(text, "ConfigurationData.Parse",
                                 [debug](const bj::value& json) { return FromJson(json, debug); });
}

ParseResult<ConfigurationData> ConfigurationData::FromJson(const bj::value& json, bool /*debug*/) {
    if (!json.is_object())
        return Json::Refuse<ConfigurationData>("ConfigurationData.Parse", "configuration is no JSON object");
    ConfigurationData config;
    config.ID = Json::StringOr(Json::Member(json, "id"));
    config.Name = Json::StringOr(Json::Member(json, "name"));
    config.SubAreaID = Json::StringOr(Json::Member(json, "subAreaId"));
    auto status = Json::String(Json::Member(json, "status"));
    // Other or missing texts leave Status at its default; the same holds for the editor rights
    // below.
    if (status == "Ordered") config.Status = ConfigurationStatus::Ordered;
    else if (status == "Finished") config.Status = ConfigurationStatus::Assembled;
    auto rights = Json::String(Json::Member(json, "editorRights"));
    if (rights == "Resident") config.EditorRight = AccountType::TENANT;
    else if (rights == "Owner") config.EditorRight = AccountType::PLANNER;
    if (auto submitted = Json::Bool(Json::Member(json, "choicesSubmitted"))) config.ChoicesSubmitted = *submitted;
    else Platform::Log::Warning("[ConfigurationData.Parse] no readable choicesSubmitted in " + config.ID + "; false");
    if (const auto* questions = ArrayMember(json, "questions")) {
        for (const auto& element : *questions)
            if (auto question = TenantQuestion::Parse(element)) config.Questions.push_back(std::move(*question));
    }
    config.SelectedFloorTexture = Json::String(Json::Member(Json::Member(json, "subArea"), "floorType"));
    config.SelectedDesignID = Json::String(Json::Member(json, "selectedDesignId"));
    // The room's message about broken entries comes once, however many designs hold some.
    bool anyBroken = false;
    if (const auto* designs = ArrayMember(json, "designs")) {
        for (const auto& element : *designs) {
            if (!element.is_object()) {
                Platform::Log::Warning("[ConfigurationData.Parse] design is no object; left out");
                continue;
            }
            // Every design reports into the same flag, which keeps the designs from each sending
            // their own message.
            config.Designs.push_back(std::make_shared<DesignData>(DesignData::Parse(element, &anyBroken)));
        }
    }
    if (anyBroken) ReportCorruptData(kCorruptDataHeader, kBrokenRoomText);
    for (const auto& design : config.Designs) {
        // The first test matters because two absent IDs compare equal: without it, a design with
        // no ID would be chosen when no selection was stored. If nothing matches, selectedDesign_
        // stays null and SelectedDesign falls back to the first design.
        if (config.SelectedDesignID && design->ID == config.SelectedDesignID) {
            config.selectedDesign_ = design;
            break;
        }
    }
    return ParseResult<ConfigurationData>::Success(std::move(config));
}

std::optional<bj::object> ConfigurationData::ToJson(bool /*choicesSubmitted*/) const {
    // Makes the same choice as SelectedDesign but, being const, does not store it. Nothing is
    // returned when the configuration has no design.
    auto design = selectedDesign_ ? selectedDesign_ : (Designs.empty() ? nullptr : Designs.front());
    if (!design) return std::nullopt;
    bj::object o;
    // The ID written is the design's, not the configuration's.
    o["id"] = OptionalText(design->ID);
    o["productList"] = design->ProductListJson();
    return o;
}

}  // namespace Velto::Data
