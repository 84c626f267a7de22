/*
 * Turns catalogue JSON into product records and index entries, and answers lookups on a record's
 * variation groups. ProductData::FromJson drives the reading: it hands connections, groups and the
 * material block to their own parsers and gathers the failures of connections, material and box
 * size into one corrupt-data report, while the record itself is still returned. Pictures take a
 * separate path: Picture() gives what the record's slot holds, or else asks the one requester
 * shared by all records, whose answer lands in that slot. SetPictureRequester has to run before
 * Picture() can fetch anything.
 */
#include "data/Product.h"

#include "data/CorruptData.h"
#include "platform/Log.h"

namespace Velto::Data {
namespace {

namespace bj = boost::json;

// The static inside the function is built on first use, so a requester can be installed whatever
// the initialisation order of other static objects. Until then it is empty, which Picture() tests
// for.
ProductData::PictureRequester& PictureRequesterSlot() {
    static ProductData::PictureRequester requester;
    return requester;
}

// Gives nullptr both for a missing member and for one that is no array, so callers cannot tell the
// two apart.
const bj::array* ArrayMember(const bj::value& token, std::string_view key) {
    const auto* member = Json::Member(token, key);
    return member ? member->if_array() : nullptr;
}

// A present vector member that does not read is an error; a missing one is not.
Platform::Vector3 ReadOptionalVector(const bj::value* token, std::string_view key, bool& withoutErrors) {
    Platform::Vector3 v(0.0f);
    const auto* member = Json::Member(token, key);
    if (member && !VeltoExtensions::TryReadVector3(member, v)) withoutErrors = false;
    return v;
}

}  // namespace

// ---- ConnectionGeometry ----

ConnectionGeometry ConnectionGeometry::Parse(const bj::value* token, bool& withoutErrors) {
    ConnectionGeometry geometry;
    if (Json::IsMissing(token)) return geometry;
    // Unlike a missing token, a present one of another type counts as an error, though both yield
    // the zero pose.
    if (!token->is_object()) {
        withoutErrors = false;
        return geometry;
    }
    geometry.Position = ReadOptionalVector(token, "position", withoutErrors);
    geometry.Rotation = ReadOptionalVector(token, "rotation", withoutErrors);
    if (const auto* subConnectors = ArrayMember(*token, "subConnectors")) {
        for (const auto& element : *subConnectors) {
            Platform::Vector3 v;
            if (VeltoExtensions::TryReadVector3(&element, v))
                geometry.SubConnectors.push_back(v);
            else
                withoutErrors = false;
        }
    }
    return geometry;
}

bj::object ConnectionGeometry::ToJson() const {
    bj::object o;
    o["position"] = VeltoExtensions::Vector3ToJson(Position);
    o["rotation"] = VeltoExtensions::Vector3ToJson(Rotation);
    if (!SubConnectors.empty()) {
        bj::array subs;
        for (const auto& v : SubConnectors) subs.push_back(VeltoExtensions::Vector3ToJson(v));
        o["subConnectors"] = std::move(subs);
    }
    return o;
}

// ---- ConnectorData ----

std::optional<ConnectorData> ConnectorData::Parse(const bj::value& token, bool& withoutErrors) {
    auto function = FunctionFromName(Json::StringOr(Json::Member(token, "function")));
    auto range = Json::Float(Json::Member(token, "connectionRange"));
    auto givesOrTakes = GivesOrTakesFromName(Json::StringOr(Json::Member(token, "givesOrTakes")));
    // Tested before the connection point is parsed, so a refused connector leaves withoutErrors
    // untouched. The caller has to record the refusal itself, as ProductData::FromJson does.
    if (!function || !range || !givesOrTakes) return std::nullopt;
    ConnectorData connector;
    connector.Function = *function;
    connector.ConnectionPoint = ConnectionGeometry::Parse(Json::Member(token, "connectionPoint"), withoutErrors);
    connector.ConnectionRange = *range;
    connector.GivesOrTakes = *givesOrTakes;
    connector.ID = Json::String(Json::Member(token, "id"));
    return connector;
}

// ID and ConnectionType are not written, so a connector that is written and read back loses both.
bj::object ConnectorData::ToJson() const {
    bj::object o;
    o["function"] = std::string(ToString(Function));
    o["connectionPoint"] = ConnectionPoint.ToJson();
    o["connectionRange"] = Json::FormatFloat(ConnectionRange);
    o["givesOrTakes"] = std::string(ToString(GivesOrTakes));
    return o;
}

bj::object ConnectorData::ToJsonPosRot(int index) const {
    bj::object o;
    // The index goes out as text: 3 becomes "3".
    o["index"] = std::to_string(index);
    o["connectionPoint"] = ConnectionPoint.ToJson();
    return o;
}

// Both sides need the same function and connection type but a different GivesOrTakes; distance and
// range play no part. Parse leaves ConnectionType empty, so two freshly parsed connectors agree on
// it. The test is symmetric in a and b.
bool ConnectorData::FitTogether(const ConnectorData& a, const ConnectorData& b) {
    return a.Function == b.Function && a.ConnectionType == b.ConnectionType && a.GivesOrTakes != b.GivesOrTakes;
}

// ---- MaterialPropertyData ----

const std::vector<std::string> MaterialPropertyData::PropertyList{"_Glossiness", "_Metallic", "_SpecularHighlights",
                                                                  "_GlossyReflections"};

std::optional<MaterialPropertyData> MaterialPropertyData::Parse(const bj::value& token, const std::string& /*name*/,
                                                                bool& withoutErrors) {
    const auto* glossy = Json::Member(token, "glossyReflections");
    if (!glossy) return std::nullopt;
    auto glossyReflections = Json::Bool(glossy);
    auto metallic = Json::Float(Json::Member(token, "_Metallic"));
    auto glossiness = Json::Float(Json::Member(token, "_Glossiness"));
    auto specular = Json::Bool(Json::Member(token, "specularHighlights"));
    // This tests whether each value was read, not what it is: a metallic of 0 or a specular
    // setting of false passes. One unreadable value drops the whole block, so no record mixes read
    // settings with defaults.
    if (!glossyReflections || !metallic || !glossiness || !specular) {
        withoutErrors = false;
        return std::nullopt;
    }
    MaterialPropertyData data;
    data._ReflectionStrength = *metallic;
    data._SmoothnessStrength = *glossiness;
    data._SpecularHighlights = *specular;
    data._GlossyReflections = *glossyReflections;
    return data;
}

// ---- ProductData ----

void ProductData::SetVariationGroups(std::vector<std::shared_ptr<VariationGroup>> groups) {
    // The list must hold no null pointers, because the lookups below dereference each group
    // without a test.
    variationGroups_ = std::move(groups);
    Platform::Log::Debug("changed " + Name);
}

std::shared_ptr<Platform::Texture> ProductData::Picture() {
    if (picture_->image) return picture_->image;
    // Nothing here remembers a pending request, so each call without a stored picture asks again
    // and the requester can see the same id repeatedly.
    if (const auto& requester = PictureRequesterSlot()) {
        // The completion holds the slot weakly: a pending request does not keep it alive, and a
        // late answer finds nothing to fill once the last owner is gone. Plain copies of a record
        // share the slot, so one answer serves them all.
        std::weak_ptr<PictureSlot> slot = picture_;
        requester(ID, [slot](std::shared_ptr<Platform::Texture> image) {
            if (auto alive = slot.lock()) alive->image = std::move(image);
        });
    }
    // Read again because the requester may run the completion before it returns; the picture is
    // then available in this same call.
    return picture_->image;
}

void ProductData::SetPictureRequester(PictureRequester requester) { PictureRequesterSlot() = std::move(requester); }

std::string ProductData::ParseOptionalStringValue(const bj::value* token) { return Json::StringOr(token); }

Platform::Decimal ProductData::ParseOptionalDecimalValue(const bj::value* token) {
    if (Json::IsMissing(token)) return Platform::Decimal::FromInt(-1);
    // Prices are read in one fixed culture, whatever the device's language: "." is the
    // decimal separator and "," groups thousands, as in the backend's JSON. A JSON number
    // is taken through its shortest decimal text, so 12.95 stays exactly 12.95.
    std::optional<Platform::Decimal> price;
    if (token->is_string()) price = Json::ParsePriceText(std::string_view(token->get_string()));
    else if (token->is_int64()) price = Platform::Decimal::FromInt(token->get_int64());
    else if (token->is_uint64() || token->is_double()) price = Platform::Decimal::Parse(Json::WriteCompact(*token));
    // A boolean, array or object matches none of the branches above and ends here with the same
    // warning as an unreadable text.
    if (!price) {
        Platform::Log::Warning("[ProductData.ParseOptionalDecimalValue] unreadable price " + Json::WriteCompact(*token) +
                               "; no price");
        return Platform::Decimal::FromInt(-1);
    }
    return *price;
}

std::vector<std::string> ProductData::ParseOptionalStringListValue(const bj::value* token) {
    std::vector<std::string> list;
    const auto* array = token ? token->if_array() : nullptr;
    if (!array) return list;
    // No element is dropped, so the list has as many entries as the array and keeps its order.
    for (const auto& element : *array) list.push_back(Json::StringOr(&element));
    return list;
}

ParseResult<ProductData> ProductData::Parse(std::string_view text) {
    return Json::ParseRecordText(text, "ProductData.Parse", FromJson);
}

ParseResult<ProductData> ProductData::FromJson(const bj::value& json) {
    if (!json.is_object()) return Json::Refuse<ProductData>("ProductData.Parse", "product is no JSON object");
    ProductData data;
    data.Name = Json::StringOr(Json::Member(json, "name"));
    data.ID = Json::StringOr(Json::Member(json, "id"));
    data.Category = Json::StringOr(Json::Member(json, "category"));
    data.Supplier = Json::StringOr(Json::Member(json, "supplier"));
    data.SupplierProductName = Json::StringOr(Json::Member(json, "supplierProductName"));
    data.DeliveryInDays = Json::StringOr(Json::Member(json, "deliveryInDays"));

    Platform::Vector3 box;
    bool boxOk = VeltoExtensions::TryReadVector3(Json::Member(json, "boxSize"), box);
    // The middle component is dropped: a box of (0.6, 0.85, 0.5) is stored as (0.6, 0, 0.5).
    data.BoxSize = Platform::Vector3(box.x, 0.0f, box.z);

    auto type = Json::String(Json::Member(json, "type"));
    // Only the exact text "main" makes a main product; a missing type or "Main" gives sub.
    data.SubType = (type && *type == "main") ? ProductSubType::main : ProductSubType::sub;
    data.SubCategories = ParseOptionalStringListValue(Json::Member(json, "subCategory"));
    data.SubAreas = ParseOptionalStringListValue(Json::Member(json, "subareas"));
    data.Styles = ParseOptionalStringListValue(Json::Member(json, "style"));
    data.Description = ParseOptionalStringValue(Json::Member(json, "description"));
    data.Price = ParseOptionalDecimalValue(Json::Member(json, "price"));
    data.AssemblyInstructions = ParseOptionalStringValue(Json::Member(json, "assemblyInstructions"));
    data.MaintenanceInstructions = ParseOptionalStringValue(Json::Member(json, "maintenanceInstructions"));

    if (const auto* behavior = ArrayMember(json, "behavior"))
        for (const auto& tag : *behavior) data.BehaviorTags += Json::StringOr(&tag);

    // This flag is only ever lowered, so a good connector after a bad one cannot hide the earlier
    // failure.
    bool dataOk = true;
    if (const auto* connections = ArrayMember(json, "connections")) {
        data.Connectors.reserve(connections->size());
        for (const auto& element : *connections) {
            // There are two ways to fail. A connector whose connection point is corrupt is still
            // returned and kept, with Parse clearing dataOk; a refused one leaves the flag alone,
            // so the else branch clears it.
            if (auto connector = ConnectorData::Parse(element, dataOk)) {
                data.Connectors.push_back(std::move(*connector));
            } else {
                dataOk = false;
                Platform::Log::Warning("[ProductData.Parse] connector of '" + data.Name +
                                       "' without valid function, connectionRange or givesOrTakes left out");
            }
        }
    }

    if (const auto* groups = ArrayMember(json, "variationGroups")) {
        data.variationGroups_.reserve(groups->size());
        // Groups that come back null are left out without marking the product corrupt, which keeps
        // the list free of null pointers for the lookups.
        for (const auto& element : *groups)
            if (auto group = VariationGroup::Parse(element)) data.variationGroups_.push_back(std::move(group));
    }

    if (const auto* material = Json::Member(json, "materialProperties"); !Json::IsMissing(material)) {
        // A separate flag is needed because dataOk may already be false from a connector; testing
        // that one would log a material warning for a good block.
        bool materialOk = true;
        data.MaterialPropertyData = Velto::Data::MaterialPropertyData::Parse(*material, data.Name, materialOk);
        if (!materialOk) {
            dataOk = false;
            Platform::Log::Warning("[ProductData.Parse] materialProperties of '" + data.Name + "' incomplete; left out");
        }
    }

    // Sent at most once per product, however many parts were bad.
    if (!boxOk || !dataOk) ReportCorruptData(kCorruptDataHeader, CorruptRecordText("Product", data.Name));
    return ParseResult<ProductData>::Success(std::move(data));
}

ProductData ProductData::CreateEmptyData() {
    ProductData data;
    data.SubType = ProductSubType::main;
    data.Name = kNullVariationName;
    return data;
}

ProductData ProductData::Clone() {
    ProductData copy = *this;
    copy.variationGroups_.clear();
    // The member-wise copy still shares the original's slot. Without a new one, SetPicture on the
    // clone would change the original too.
    copy.picture_ = std::make_shared<PictureSlot>();
    // Picture() runs on the source, so cloning a record without a picture can start a request,
    // which is why Clone is not const. A later answer fills the source's slot only; the clone asks
    // for itself when its own Picture() is called.
    copy.picture_->image = Picture();
    return copy;
}

bool ProductData::HasVariationGroup(std::string_view name) const { return GetVariationGroupByName(name) != nullptr; }

// The out parameter is overwritten in either case: on a miss, whatever it held before is replaced
// by null.
bool ProductData::HasVariationGroup(std::string_view name, std::shared_ptr<VariationGroup>& group) const {
    group = GetVariationGroupByName(name);
    return group != nullptr;
}

// The comparison is exact and case-sensitive, and with duplicate names the first group wins.
std::shared_ptr<VariationGroup> ProductData::GetVariationGroupByName(std::string_view name) const {
    for (const auto& g : variationGroups_)
        if (g->Name == name) return g;
    return nullptr;
}

std::shared_ptr<VariationGroup> ProductData::GetVariationGroupByID(std::string_view id) const {
    for (const auto& g : variationGroups_)
        if (g->ID == id) return g;
    return nullptr;
}

// With groups A and B, "B" gives 1, while "A" and an unknown "C" both give 0. Callers that must
// tell these apart need HasVariationGroup first; with no groups at all, 0 is not a valid index.
int ProductData::GetVariationGroupIndexByName(std::string_view name) const {
    for (size_t i = 0; i < variationGroups_.size(); ++i)
        if (variationGroups_[i]->Name == name) return static_cast<int>(i);
    return 0;
}

bool ProductData::HasVariationProfile() const {
    for (const auto& g : variationGroups_)
        if (!g->Profiles.empty()) return true;
    return false;
}

bool ProductData::HasActiveVariationGroups(const std::vector<std::shared_ptr<VariationGroup>>& sceneGroups) const {
    for (const auto& own : variationGroups_) {
        for (const auto& scene : sceneGroups) {
            // Null scene entries are tolerated here, but null groups of the product are not. Say
            // the product has A and B, and the scene has A with one option, a second A with two,
            // and B with two. The first A fails and ends the inner loop, so the second A is not
            // looked at; B then gives true.
            if (scene && scene->Name == own->Name) {
                if (scene->HasTwoAvailableOptions()) return true;
                break;  // only the first scene group of that name counts
            }
        }
    }
    return false;
}

// ---- ProductReference ----

ProductReference ProductReference::FromJson(const bj::value& json) {
    // Does not check that json is an object; Parse and ParseList both do so before calling.
    ProductReference r;
    r.Name = Json::StringOr(Json::Member(json, "name"));
    r.ID = Json::StringOr(Json::Member(json, "id"));
    r.Description = Json::StringOr(Json::Member(json, "description"));
    return r;
}

ParseResult<ProductReference> ProductReference::Parse(std::string_view text) {
    std::string error;
    // Declared before json so that it is destroyed after it, since the parsed values live in this
    // memory. The returned reference holds its own strings and does not depend on it.
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseText(text, error, &scratch);
    if (!json || !json->is_object())
        return Json::Refuse<ProductReference>("ProductReference.Parse",
                                              json ? "product reference is no JSON object" : error);
    return ParseResult<ProductReference>::Success(FromJson(*json));
}

ParseResult<std::vector<ProductReference>> ProductReference::ParseList(std::string_view text) {
    using Result = ParseResult<std::vector<ProductReference>>;
    std::string error;
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = Json::ParseText(text, error, &scratch);
    const bj::array* result = json ? ArrayMember(*json, "result") : nullptr;
    // A response without the array is refused as a whole, whereas a bad entry further down is only
    // skipped. The list can therefore be shorter than the array, and an empty array succeeds with
    // an empty list.
    if (!result)
        return Json::Refuse<std::vector<ProductReference>>("ProductReference.ParseList",
                                                            json ? "no \"result\" array" : error);
    std::vector<ProductReference> list;
    list.reserve(result->size());
    for (const auto& element : *result) {
        if (element.is_object()) list.push_back(FromJson(element));
        else Platform::Log::Warning("[ProductReference.ParseList] entry is no object; left out");
    }
    return Result::Success(std::move(list));
}

}  // namespace Velto::Data
