// A sub-area's configuration: read the latest version, save a new one, add or delete designs.
#include <cmath>

#include "Internal.h"
#include "platform/Log.h"

namespace Devserver {

namespace json = boost::json;

namespace {

// One stored version as the handlers edit it in memory. The defaults also describe a sub-area
// without any version: the writers add 1 to version, so its first save becomes version 1.
struct Latest {
    int64_t version = 0;
    std::string selectedDesignId;
    json::array designs;
    int64_t savedAt = 0;
};

std::optional<Latest> LatestVersion(StoreSession& s, std::string_view subAreaId) {
    auto row = s.QueryOne(
        "SELECT version, selected_design_id, designs, saved_at FROM config_versions WHERE sub_area_id = ? "
        "ORDER BY version DESC LIMIT 1",
        {subAreaId});
    if (!row) return std::nullopt;
    Latest l;
    l.version = row->Int(0);
    l.selectedDesignId = row->Text(1);
    json::value designs = ParseStored(row->Text(2));
    // Stored text that is not an array leaves designs empty, while the version number is still
    // taken over, so numbering goes on from there.
    if (designs.is_array()) l.designs = std::move(designs.get_array());
    l.savedAt = row->Int(3);
    return l;
}

// Stores a new version and drops the oldest beyond the kept number. False, with the answer given,
// when the designs would not read back (too deep once nested in the stored document).
bool StoreVersion(ServerState& state, StoreSession& s, std::string_view subAreaId, int64_t version,
                  std::string_view selectedDesignId, const json::array& designs, const Caller& caller,
                  httplib::Response& res) {
    std::string text;
    // Does not commit: the insert and the pruning belong to the caller's session, and the caller
    // must still call Commit. After false the caller returns at once, as the answer is already
    // filled in.
    if (!StorableText(designs, &text)) {
        SendNotStorable(res);
        return false;
    }
    s.Execute(
        "INSERT INTO config_versions(sub_area_id, version, selected_design_id, designs, saved_by, saved_at) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        {subAreaId, version, selectedDesignId, std::string_view(text), std::string_view(caller.userId), state.Now()});
    PruneVersions(state, s, subAreaId);
    return true;
}

// An order on the whole location locks the sub-area, whatever its own status says.
bool IsLocked(const SubAreaRow& sa) { return sa.status == "Ordered" || sa.locationOrdered; }

// Positions of a product-list entry compared as the app writes them (4 decimals).
bool SamePosition(const json::value& a, const json::value& b) {
    if (!a.is_object() || !b.is_object()) return false;
    for (const char* axis : {"X", "Y", "Z"}) {
        const json::value* va = a.get_object().if_contains(axis);
        const json::value* vb = b.get_object().if_contains(axis);
        // All three axes must be present and numeric on both sides; a position lacking one matches
        // nothing, not even an identical copy.
        if (!va || !vb || !va->is_number() || !vb->is_number()) return false;
        // The margin lets the last of the four decimals differ by one: 1.2345 and 1.2346 are
        // 0.0001 apart and match, 1.2345 and 1.2347 are 0.0002 apart and do not.
        if (std::fabs(va->to_number<double>() - vb->to_number<double>()) > 1.5e-4) return false;
    }
    return true;
}

// The app's save body carries no "isOptional"; a place that the planner made optional stays
// optional across saves.
void KeepOptionalFlags(json::array& entries, const json::array& previous) {
    for (auto& entry : entries) {
        // Needs an object: the save handler has already refused lists with other entries. A flag
        // that the entry does carry is left as sent.
        auto& e = entry.get_object();
        if (e.contains("isOptional")) continue;
        const json::value* pos = e.if_contains("position");
        if (!pos) continue;
        for (const auto& old : previous) {
            if (!old.is_object()) continue;
            const json::value* oldPos = old.get_object().if_contains("position");
            if (oldPos && SamePosition(*pos, *oldPos)) {
                // The first old entry at the same position decides. The search stops there even if
                // that entry has no flag, in which case the new one gets none either.
                if (const json::value* opt = old.get_object().if_contains("isOptional")) e["isOptional"] = *opt;
                break;
            }
        }
    }
}

bool RefuseWhenLocked(const Caller& caller, const SubAreaRow& sa, httplib::Response& res) {
    // The lock comes first and holds for planners too. The editable flag is only looked at for
    // other callers, so a planner can still change a sub-area that its resident cannot.
    if (IsLocked(sa)) {
        SendError(res, 409, "De keuzes voor deze ruimte zijn al besteld en kunnen niet meer worden aangepast.");
        return true;
    }
    if (!caller.planner && !sa.editable) {
        SendError(res, 403, "Deze ruimte kan door u niet worden aangepast.");
        return true;
    }
    return false;
}

// Whether the caller may change this sub-area now; when not, the refusal (404, 409 or 403) is
// answered.
bool OpenForChange(StoreSession& s, const Caller& caller, const std::string& subAreaId, httplib::Response& res) {
    auto sa = FindSubArea(s, caller, subAreaId);
    if (!sa) {
        SendError(res, 404, "Deze ruimte bestaat niet.");
        return false;
    }
    return !RefuseWhenLocked(caller, *sa, res);
}

// Whether a stored design carries this "id".
bool IsDesign(const json::value& d, std::string_view designId) {
    const json::value* did = d.is_object() ? d.get_object().if_contains("id") : nullptr;
    // True implies that the value is an object with a string id, which lets the save handler take
    // get_object() of a match without another check.
    return did && did->is_string() && did->get_string() == designId;
}

}  // namespace

// Works for a sub-area that was never saved: version 0, no selected design and an empty design
// list. Nothing is written here; the first version is stored by a save.
json::object ConfigurationJson(StoreSession& s, const Caller& caller, const SubAreaRow& sa) {
    auto latest = LatestVersion(s, sa.id);
    json::object o;
    o["id"] = sa.configId;
    o["name"] = sa.configName;
    o["subAreaId"] = sa.id;
    // An ordered location overrides the sub-area's own status, in line with IsLocked.
    o["status"] = sa.locationOrdered ? std::string("Ordered") : sa.status;
    o["editorRights"] = sa.reference ? "Owner" : "Resident";
    o["choicesSubmitted"] = sa.locationOrdered;
    o["version"] = latest ? latest->version : 0;
    o["lastModified"] = IsoTime(latest ? latest->savedAt : 0);
    o["questions"] = QuestionsJson(s, caller, sa);
    json::object subArea = SubAreaJson(sa);
    if (!sa.floorType.empty()) subArea["floorType"] = sa.floorType;
    o["subArea"] = std::move(subArea);
    o["selectedDesignId"] = latest ? latest->selectedDesignId : std::string();
    // Moves the designs out of latest, so they cannot be read from it after this line.
    o["designs"] = latest ? std::move(latest->designs) : json::array();
    o["productDataList"] = json::array();
    o["containers"] = json::array();
    return o;
}

void AddConfigurationRoutes(ServerState& state, httplib::Server& server) {
    server.Get(R"(/configuration/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        json::object body;
        {
            StoreSession s(state.store, false);
            auto sa = FindSubArea(s, *caller, req.matches[1].str());
            if (!sa) {
                SendError(res, 404, "Deze ruimte bestaat niet.");
                return;
            }
            body = ConfigurationJson(s, *caller, *sa);
        }
        SendJson(res, body);
    });

    // Body: {"id": selected design, "productList": [...]} as the app writes it, and from a planner
    // "limitations" as well. A new version is stored in which that design has that list (and
    // those limits) and is selected; older versions stay.
    server.Post(R"(/configuration/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const std::string subAreaId = req.matches[1];
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        const auto& o = body.get_object();
        const json::value* id = o.if_contains("id");
        const json::value* list = o.if_contains("productList");
        if (!id || !id->is_string() || id->get_string().empty()) {
            SendError(res, 400, "Ongeldige configuratie: het ontwerp (\"id\") ontbreekt.");
            return;
        }
        if (!list || !list->is_array()) {
            SendError(res, 400, "Ongeldige configuratie: de productlijst (\"productList\") ontbreekt.");
            return;
        }
        // The whole list is checked before anything is stored, so one bad entry refuses the save.
        // KeepOptionalFlags relies on each entry being an object.
        for (const auto& entry : list->get_array()) {
            if (!entry.is_object() || !entry.get_object().contains("selected")) {
                SendError(res, 400, "Ongeldige configuratie: elk product in de lijst heeft een keuze (\"selected\") nodig.");
                return;
            }
        }
        const std::string designId(id->get_string());
        if (!AllowSave(state, *caller, res)) return;

        StoreSession s(state.store, true);
        // The lock is checked in the same session that stores the version, not in an earlier one.
        if (!OpenForChange(s, *caller, subAreaId, res)) return;
        auto latest = LatestVersion(s, subAreaId);
        // Without a stored version there are no designs, so the lookup below fails and the save
        // gets a 400. A planner has to add a design first.
        if (!latest) latest.emplace();
        json::object* design = nullptr;
        // The pointer leads into latest->designs, so the edits below change the copy that
        // StoreVersion writes. The stored versions themselves are not altered.
        for (auto& d : latest->designs)
            if (IsDesign(d, designId)) design = &d.get_object();
        if (!design) {
            SendError(res, 400, "Het gekozen ontwerp bestaat niet in deze ruimte.");
            return;
        }
        // Works on a copy, because the flags must be taken from the design's old list before the
        // new one replaces it.
        json::array entries = list->get_array();
        if (const json::value* old = design->if_contains("productList"); old && old->is_array()) {
            KeepOptionalFlags(entries, old->get_array());
        }
        (*design)["productList"] = std::move(entries);
        // A planner's save may carry the design's limits; a resident's never changes them.
        if (const json::value* limits = o.if_contains("limitations"); limits && caller->planner) {
            // This refusal comes after the product list was changed in memory, but before
            // StoreVersion, so nothing has been written.
            if (!limits->is_array()) {
                SendError(res, 400, "Ongeldige configuratie: de beperkingen (\"limitations\") moeten een lijst zijn.");
                return;
            }
            (*design)["limitations"] = *limits;
        }
        // Saving also selects the design. With version 7 stored this writes version 8;
        // latest->version itself stays 7, which is why the answer adds 1 again.
        if (!StoreVersion(state, s, subAreaId, latest->version + 1, designId, latest->designs, *caller, res)) return;
        if (!caller->planner) {
            s.Execute("UPDATE sub_areas SET saved_by_tenant = 1 WHERE id = ?", {std::string_view(subAreaId)});
        }
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        Platform::Log::Info("[devserver] configuration of " + subAreaId + " saved as version " +
                            std::to_string(latest->version + 1));
        SendJson(res, json::object{{"result", "saved"}, {"version", latest->version + 1}});
    });

    // Planners add a design (or replace the one with the same "id").
    server.Post(R"(/configuration/([^/]+)/design)", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        const std::string subAreaId = req.matches[1];
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        json::object design = std::move(body.get_object());
        // A missing list becomes an empty one, but a member of another type refuses the design, so
        // a stored design has all three as arrays.
        for (const char* list : {"structuralProducts", "productList", "limitations"}) {
            const json::value* v = design.if_contains(list);
            if (!v) {
                design[list] = json::array();
            } else if (!v->is_array()) {
                SendError(res, 400, std::string("Ongeldig ontwerp: \"") + list + "\" moet een lijst zijn.");
                return;
            }
        }
        const json::value* id = design.if_contains("id");
        // An id that is missing, empty or not a string is replaced by "design-" and the first 12
        // characters of a new token. From here on the id is a string, as get_string() below
        // requires.
        if (!id || !id->is_string() || id->get_string().empty()) design["id"] = "design-" + Security::NewToken().substr(0, 12);
        if (!design.contains("name")) design["name"] = "Nieuw ontwerp";
        const std::string designId(design["id"].get_string());
        if (!AllowSave(state, *caller, res)) return;

        StoreSession s(state.store, true);
        if (!OpenForChange(s, *caller, subAreaId, res)) return;
        auto latest = LatestVersion(s, subAreaId);
        if (!latest) latest.emplace();
        bool replaced = false;
        // A design with the same id is overwritten in its place, keeping the order. Nothing is
        // merged: a product list left out of the body is now empty.
        for (auto& d : latest->designs) {
            if (IsDesign(d, designId)) {
                d = design;
                replaced = true;
            }
        }
        if (!replaced) latest->designs.push_back(design);
        // An existing selection stays. Adding A to an empty sub-area stores version 1 with A
        // selected; adding B then stores version 2, still with A selected.
        const std::string selected = latest->selectedDesignId.empty() ? designId : latest->selectedDesignId;
        if (!StoreVersion(state, s, subAreaId, latest->version + 1, selected, latest->designs, *caller, res)) return;
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", design}, {"version", latest->version + 1}});
    });

    server.Delete(R"(/configuration/([^/]+)/design/([^/]+))", [&state](const httplib::Request& req,
                                                                      httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        const std::string subAreaId = req.matches[1];
        const std::string designId = req.matches[2];
        if (!AllowSave(state, *caller, res)) return;
        StoreSession s(state.store, true);
        if (!OpenForChange(s, *caller, subAreaId, res)) return;
        auto latest = LatestVersion(s, subAreaId);
        // The designs that remain are moved here, so latest->designs is not to be used after the
        // loop; the version and the selection in latest stay intact.
        json::array kept;
        bool found = false;
        if (latest) {
            for (auto& d : latest->designs) {
                if (IsDesign(d, designId)) {
                    found = true;
                } else {
                    kept.push_back(std::move(d));
                }
            }
        }
        // Also covers a sub-area without any version: found can only be true if latest holds a
        // value, so reading it below is allowed.
        if (!found) {
            SendError(res, 404, "Dit ontwerp bestaat niet.");
            return;
        }
        std::string selected = latest->selectedDesignId;
        // Deleting the selected design passes the selection to the first one left: from A, B, C
        // with A selected, deleting A selects B, while deleting C leaves A. If none is left the
        // selection is empty, and the next design added takes it.
        if (selected == designId) {
            selected.clear();
            if (!kept.empty() && kept[0].is_object()) {
                if (const json::value* id = kept[0].get_object().if_contains("id"); id && id->is_string()) {
                    selected = std::string(id->get_string());
                }
            }
        }
        // A deletion is stored as a new version too, so older versions go on holding the design
        // until they are pruned.
        if (!StoreVersion(state, s, subAreaId, latest->version + 1, selected, kept, *caller, res)) return;
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", "deleted"}, {"version", latest->version + 1}});
    });
}

}  // namespace Devserver
