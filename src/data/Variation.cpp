/*
 * Reads a product's variation groups and their choices from JSON, keeps track of the current
 * choice, and exchanges the limitation form that enables and prices choices. Group parsing builds
 * the choices, appends the "Geen" choice to an optional group and selects the first one.
 * Limitation data is applied afterwards, matched to existing choices by name, and never adds a
 * choice. Descriptions of sub-products come from one lookup shared by all choices, which has to be
 * installed before it can answer anything; until then the texts stay empty and are asked for again
 * on later reads.
 */
#include "data/Variation.h"

#include "data/CorruptData.h"
#include "data/Json.h"
#include "platform/Log.h"

namespace Velto::Data {
namespace {

namespace bj = boost::json;

// A function-local static is built on first use, so installing the lookup does not depend on the
// order in which source files initialise their globals.
VariationData::DescriptionLookup& DescriptionLookupSlot() {
    static VariationData::DescriptionLookup lookup;
    return lookup;
}

// A missing member and one of another kind both give nullptr, so callers treat either as a list
// with nothing in it.
const bj::array* ArrayMember(const bj::value& token, std::string_view key) {
    const auto* member = Json::Member(token, key);
    return member ? member->if_array() : nullptr;
}

}  // namespace

// ---- VariationData ----

const std::string& VariationData::Description() {
    if ((!description_ || description_->empty()) && DescriptionLookupSlot()) {
        if (auto found = DescriptionLookupSlot()(SubProductID)) description_ = std::move(*found);
    }
    if (!description_) description_.emplace();
    return *description_;
}

void VariationData::SetDescriptionLookup(DescriptionLookup lookup) { DescriptionLookupSlot() = std::move(lookup); }

// The numeric extra price is the one member an object must have. A material without a texture or
// picture is still a valid choice: it returns early with its description unset, which leaves
// Description() to try the lookup.
std::optional<VariationData> VariationData::Parse(const bj::value& token, VariationType type) {
    if (!token.is_object()) return std::nullopt;
    auto extraPrice = Json::Float(Json::Member(token, "extraPrice"));
    if (!extraPrice) return std::nullopt;
    VariationData data;
    data.Name = Json::StringOr(Json::Member(token, "name"));
    data.SubProductID = Json::StringOr(Json::Member(token, "productId"));
    data.Availability = Json::StringOr(Json::Member(token, "deliveryInDays"));
    data.ExtraPrice = *extraPrice;
    if (type == VariationType::material) {
        const auto* texture = Json::Member(token, "texture");
        if (Json::IsMissing(texture)) return data;
        data.TextureName = Json::StringOr(Json::Member(texture, "name"));
        const auto* picture = Json::Member(token, "picture");
        if (Json::IsMissing(picture)) return data;
        data.PictureName = Json::StringOr(Json::Member(picture, "name"));
        auto description = Json::String(Json::Member(token, "description"));
        // The placeholder is not empty, so Description() returns it and does not ask the lookup.
        data.description_ = description ? std::move(*description) : std::string(kNoDescriptionText);
    } else if (Json::Member(token, "description")) {
        // The catalogue's text wins over the element's own.
        const auto& lookup = DescriptionLookupSlot();
        // The lookup may not be installed yet or may not know the product; the empty text stored
        // then makes Description() ask again.
        std::optional<std::string> found = lookup ? lookup(data.SubProductID) : std::nullopt;
        data.description_ = found ? std::move(*found) : std::string();
    }
    return data;
}

// Makes a new object per call, so each optional group enables and prices its own "Geen".
std::shared_ptr<VariationData> VariationData::GetNullVariation() {
    auto data = std::make_shared<VariationData>();
    data->Name = kNullVariationName;
    return data;
}

void VariationData::ParseEnabledState(const bj::value& item) {
    auto itemName = Json::String(Json::Member(item, "name"));
    bool nameMatches = itemName && *itemName == Name;
    // An item without a name, or with an empty one, addresses the "Geen" choice. Such an item only
    // switches the choice on or off; its price is read only when the name itself matches.
    bool nullMatches = (!itemName || itemName->empty()) && IsNullVariation();
    if (!nameMatches && !nullMatches) return;
    auto enabled = Json::Bool(Json::Member(item, "isEnabled"));
    if (!enabled) {
        Platform::Log::Warning("[VariationData.ParseEnabledState] limitation item of '" + Name +
                               "' has no boolean isEnabled; ignored");
        return;
    }
    IsEnabled = *enabled;
    if (nameMatches) {
        if (auto price = Json::Float(Json::Member(item, "price"))) AppPrice = *price;
    }
}

// Writes the keys ParseEnabledState reads. "Geen" goes out under its name, so on reading back it
// matches by name and its price is applied too.
bj::object VariationData::ToLimitationJson() const {
    bj::object o;
    o["name"] = Name;
    o["isEnabled"] = IsEnabled;
    o["price"] = Json::FloatValue(AppPrice);
    return o;
}

bj::object VariationData::ToJson(const VariationData& data) {
    bj::object o;
    o["name"] = data.Name;
    o["subProductID"] = data.SubProductID;
    o["availability"] = data.Availability;
    o["extraPrice"] = Json::FormatFloat(data.ExtraPrice);
    o["supplierID"] = data.SubProductID;
    return o;
}

// ---- VariationGroup ----

std::shared_ptr<VariationData> VariationGroup::CurrentVariation() {
    // Nothing is stored while the group has no choices, so a choice added later can still become
    // the current one.
    if (!current_ && !Variations.empty()) current_ = Variations.front();
    return current_;
}

// Compares pointers, not names: a copy of a choice set as current gives -1. An unset current
// choice also gives -1, since this const method does not select the first one.
int VariationGroup::CurrentVariationIndex() const {
    for (size_t i = 0; i < Variations.size(); ++i)
        if (current_ && Variations[i] == current_) return static_cast<int>(i);
    return -1;
}

// Faults have two grades. broken() drops the group and reports at once; the corrupt flag keeps the
// group and reports once at the end, however many elements were bad. A profile without a name
// returns before that final report, so that case gives one message too.
std::shared_ptr<VariationGroup> VariationGroup::Parse(const bj::value& token) {
    std::string name = Json::StringOr(Json::Member(token, "name"));
    auto broken = [&](const std::string& why) {
        Platform::Log::Warning("[VariationGroup.Parse] group '" + name + "' left out: " + why);
        ReportCorruptData(kCorruptDataHeader, CorruptRecordText("VariationGroup", name));
        return std::shared_ptr<VariationGroup>();
    };
    if (!token.is_object()) return broken("not an object");
    auto isNeeded = Json::Bool(Json::Member(token, "isNeeded"));
    if (!isNeeded) return broken("no boolean isNeeded");
    auto type = Json::String(Json::Member(token, "type"));
    if (!type) return broken("no type");

    auto group = std::make_shared<VariationGroup>();
    group->Name = name;
    group->ID = Json::StringOr(Json::Member(token, "id"));
    group->IsOptional = !*isNeeded;
    bool corrupt = false;
    auto addChoices = [&](std::string_view key, VariationType choiceType) {
        if (const auto* choices = ArrayMember(token, key)) {
            for (const auto& element : *choices) {
                if (auto choice = VariationData::Parse(element, choiceType))
                    group->Variations.push_back(std::make_shared<VariationData>(std::move(*choice)));
                else
                    corrupt = true;
            }
        }
    };

    // Any type text other than "sub-product" is read as a material group.
    if (*type == "sub-product") {
        group->Type = VariationType::subProduct;
        addChoices("productOptions", VariationType::subProduct);
        if (const auto* locations = ArrayMember(token, "locations")) {
            for (const auto& element : *locations) {
                bool ok = true;
                // The location is kept even when it did not parse, so the later ones keep their
                // index.
                group->Locations.push_back(PosRot::Parse(element, ok));
                corrupt = corrupt || !ok;
            }
        }
        const auto* profile = Json::Member(token, "profile");
        // An empty string means no profile, just like a missing member. Another non-object is
        // logged and ignored, and the group stays.
        bool profileEmpty = Json::IsMissing(profile) || (profile->is_string() && profile->get_string().empty());
        if (!profileEmpty) {
            if (!profile->is_object()) {
                Platform::Log::Warning("[VariationGroup.Parse] profile of '" + name + "' is no object; ignored");
            } else {
                auto profileName = Json::String(Json::Member(*profile, "name"));
                if (!profileName) return broken("profile without name");
                group->ProfileGroupName = std::move(*profileName);
                if (const auto* options = ArrayMember(*profile, "profileOptions")) {
                    for (const auto& option : *options) {
                        auto optionName = Json::String(Json::Member(option, "name"));
                        if (!optionName) continue;
                        VariationProfile p;
                        p.Name = std::move(*optionName);
                        if (const auto* ids = ArrayMember(option, "connectionPointLocationIds")) {
                            for (const auto& id : *ids) {
                                // The result flag is dropped on purpose here: a bad entry in a
                                // profile option does not mark the group as corrupt.
                                bool ignored = true;
                                p.Locations.push_back(PosRot::Parse(id, ignored));
                            }
                        }
                        group->Profiles.push_back(std::move(p));
                    }
                }
            }
        }
    } else {
        group->Type = VariationType::material;
        addChoices("textures", VariationType::material);
    }

    // "Geen" has to be added last, because TrySetCurrentVariation takes the last choice for an
    // empty name. An optional group with Oak and Pine becomes Oak, Pine, Geen and starts on Oak;
    // without other choices it starts on Geen.
    if (group->IsOptional) group->Variations.push_back(VariationData::GetNullVariation());
    if (!group->Variations.empty()) group->current_ = group->Variations.front();
    if (corrupt) ReportCorruptData(kCorruptDataHeader, CorruptRecordText("VariationGroup", group->Name));
    return group;
}

bool VariationGroup::TrySetCurrentVariation(std::string_view name) {
    if (name.empty()) {
        if (Variations.empty()) {
            Platform::Log::Warning("[VariationGroup.TrySetCurrentVariation] group '" + Name + "' has no choices");
            return false;
        }
        current_ = Variations.back();
        return true;
    }
    for (const auto& v : Variations) {
        if (v->Name == name) {
            current_ = v;
            return true;
        }
    }
    // A second pass, so a matching name anywhere in the list wins over a product id earlier in it.
    // Without a match the current choice is left unchanged.
    for (const auto& v : Variations) {
        if (!v->SubProductID.empty() && v->SubProductID == name) {
            current_ = v;
            return true;
        }
    }
    return false;
}

// In a sub-product group an empty name matches the first choice without a product id, which can be
// "Geen".
int VariationGroup::GetVariationIndex(std::string_view name) const {
    for (size_t i = 0; i < Variations.size(); ++i) {
        const auto& v = *Variations[i];
        if ((Type == VariationType::subProduct ? v.SubProductID : v.Name) == name) return static_cast<int>(i);
    }
    return -1;
}

// "Geen" counts as an option. Choices start disabled, so a freshly parsed group answers false
// until limitation data enables two.
bool VariationGroup::HasTwoAvailableOptions() const {
    int enabled = 0;
    for (const auto& v : Variations)
        if (v->IsEnabled && ++enabled >= 2) return true;
    return false;
}

void VariationGroup::ParseEnabledStates(const bj::value& token, bool /*debug*/) {
    auto id = Json::String(Json::Member(token, "id"));
    // The form's "id" holds the group's Name, not its ID; ToLimitationJson writes it the same way.
    if (!id || *id != Name) return;
    const auto* items = ArrayMember(token, "items");
    if (!items) return;
    // Choices without a matching item keep their state, and of several matching items the last
    // valid one decides.
    for (const auto& variation : Variations)
        for (const auto& item : *items) variation->ParseEnabledState(item);
}

bj::object VariationGroup::ToLimitationJson() const {
    bj::array items;
    for (const auto& v : Variations) items.push_back(v->ToLimitationJson());
    bj::object o;
    o["id"] = Name;
    o["items"] = std::move(items);
    return o;
}

bj::object VariationGroup::ToJson(const VariationGroup& group) {
    bj::object o;
    o["name"] = group.Name;
    o["type"] = std::string(ToString(group.Type));
    // Reads current_ directly, so an unset choice is written as null instead of selecting the
    // first.
    o["defaultVariation"] = group.current_ ? bj::value(group.current_->Name) : bj::value(nullptr);
    bj::array data;
    for (const auto& v : group.Variations) {
        bj::object entry;
        // Each choice is wrapped in its own one-key object inside an array, which keeps the order
        // and lets two choices share a name.
        entry[v->Name] = VariationData::ToJson(*v);
        data.push_back(std::move(entry));
    }
    o["variantionData"] = std::move(data);
    bj::array locations;
    for (const auto& l : group.Locations) locations.push_back(PosRot::ToJson(l));
    o["locations"] = std::move(locations);
    bj::array options;
    for (const auto& p : group.Profiles) {
        bj::array ids;
        for (const auto& l : p.Locations) ids.push_back(bj::value(l.ID));
        bj::object option;
        option["name"] = p.Name;
        option["locations"] = std::move(ids);
        options.push_back(std::move(option));
    }
    bj::object profile;
    profile["name"] = group.ProfileGroupName ? bj::value(*group.ProfileGroupName) : bj::value(nullptr);
    profile["profileOptions"] = std::move(options);
    o["profile"] = std::move(profile);
    return o;
}

}  // namespace Velto::Data
