// The product catalogue: index, product records, their files, and the product editor's uploads.
#include "Internal.h"
#include "platform/Log.h"

namespace Devserver {

namespace json = boost::json;

namespace {

constexpr const char* kPng = "image/png";

// Parses each stored record and copies three of its fields into a short entry. With published
// false the list holds the test products alone, not all products.
json::array ProductIndex(StoreSession& s, bool published) {
    json::array out;
    for (const auto& row : s.Query("SELECT data FROM products WHERE published = ? ORDER BY sort",
                                   {int64_t{published ? 1 : 0}})) {
        json::value p = ParseStored(row.Text(0));
        if (!p.is_object()) continue;
        const auto& o = p.get_object();
        json::object entry;
        // All three keys are present in each entry: a record with only an id and a name gets "" as
        // its description.
        for (const char* key : {"name", "id", "description"}) {
            entry[key] = o.contains(key) ? o.at(key) : json::value("");
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// A product the caller may see: published ones for everybody, test products for planners who
// asked for them.
std::optional<SqlRow> VisibleProduct(StoreSession& s, const Caller& caller, std::string_view id,
                                     std::string_view columns, bool allowUnpublished) {
    // The columns text becomes part of the statement, so it must be a fixed column name from the
    // code; only the id is bound. As published comes first, callers find the requested column at
    // index 1.
    auto row = s.QueryOne(std::string("SELECT published, ") + std::string(columns) + " FROM products WHERE id = ?", {id});
    if (!row) return std::nullopt;
    // A hidden product gives the same empty result as a missing one, so both end in the same 404.
    // With published 0 the caller must be a planner and have asked for test products.
    if (row->Int(0) == 0 && !(caller.planner && allowUnpublished)) return std::nullopt;
    return row;
}

// Returns a pointer into the list, so a change through it changes the record being edited; it
// holds until the list grows or goes away. Entries without a string id are passed over, and of
// duplicates the first is returned.
json::object* FindById(json::array& list, std::string_view id) {
    for (auto& v : list) {
        if (!v.is_object()) continue;
        const json::value* vid = v.get_object().if_contains("id");
        if (vid && vid->is_string() && vid->get_string() == id) return &v.get_object();
    }
    return nullptr;
}

// Null stands for a missing member as well as for one that is not an array, so callers treat
// wrongly typed input as absent.
json::array* ArrayMember(json::object& o, std::string_view key) {
    json::value* v = o.if_contains(key);
    if (!v) return nullptr;
    return v->if_array();
}

// The handler runs after this function has returned and keeps column and contentType as bare
// pointers and state by reference. Pass string literals, and let state outlive the server.
void AddFileRoute(ServerState& state, httplib::Server& server, const std::string& suffix, const char* column,
                  const char* contentType) {
    server.Get("/product/([^/]+)/" + suffix, [&state, column, contentType](const httplib::Request& req,
                                                                           httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        std::optional<SqlRow> row;
        {
            // The session ends with this block, before the answer is filled in; row is declared
            // outside because it is still read after that.
            StoreSession s(state.store, false);
            // Files of test products are open to planners, who fetch them for the product editor.
            row = VisibleProduct(s, *caller, req.matches[1].str(), column, true);
        }
        if (!row) {
            SendError(res, 404, "Dit product bestaat niet.");
            return;
        }
        res.set_content(row->Text(1), contentType);
    });
}

}  // namespace

// The writing handlers keep a fixed order: caller and planner check, body check, AllowSave, write
// session, Commit. A body refused by the checks therefore opens no write session, and returning
// before Commit is how a change is abandoned.
void AddCatalogueRoutes(ServerState& state, httplib::Server& server) {
    server.Get("/publishedProducts", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        StoreSession s(state.store, false);
        SendJson(res, json::object{{"result", ProductIndex(s, true)}});
    });

    server.Get("/testProducts", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        StoreSession s(state.store, false);
        SendJson(res, json::object{{"result", ProductIndex(s, false)}});
    });

    server.Get("/product/([^/]+)", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        // Only the exact text "true" counts; a missing parameter reads as an empty string and
        // means false. For callers who are not planners the flag has no effect.
        const bool unpublished = req.get_param_value("unpublishAllowed") == "true";
        std::optional<SqlRow> row;
        {
            StoreSession s(state.store, false);
            row = VisibleProduct(s, *caller, req.matches[1].str(), "data", unpublished);
        }
        if (!row) {
            SendError(res, 404, "Dit product bestaat niet.");
            return;
        }
        // The stored record is our own compact JSON: wrapped as it is, not parsed again.
        res.set_content("{\"result\":" + row->Text(1) + "}", "application/json; charset=utf-8");
    });

    // For two of these the path and the column differ: specularTexture reads specular and
    // glossTexture reads gloss.
    AddFileRoute(state, server, "picture", "picture", kPng);
    AddFileRoute(state, server, "model", "model", "model/obj; charset=utf-8");
    AddFileRoute(state, server, "texture", "texture", kPng);
    AddFileRoute(state, server, "specularTexture", "specular", kPng);
    AddFileRoute(state, server, "glossTexture", "gloss", kPng);

    // Makes the handler for one kind of image, so both routes share a query. The inner lambda
    // copies only the kind pointer, which a string literal keeps valid.
    auto variationImage = [&state](const char* kind) {
        return [&state, kind](const httplib::Request& req, httplib::Response& res) {
            auto caller = Authenticate(state, req, res);
            if (!caller) return;
            StoreSession s(state.store, false);
            auto row = s.QueryOne("SELECT bytes FROM variation_images WHERE group_id = ? AND name = ? AND kind = ?",
                                  {std::string_view(req.matches[1].str()), std::string_view(req.matches[2].str()),
                                   std::string_view(kind)});
            if (!row) {
                SendError(res, 404, "Deze variant bestaat niet.");
                return;
            }
            res.set_content(row->Text(0), kPng);
        };
    };
    server.Get("/variation/([^/]+)/picture/([^/]+)", variationImage("picture"));
    server.Get("/variation/([^/]+)/texture/([^/]+)", variationImage("texture"));

    server.Get("/download/pictures/([^/]+)", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        StoreSession s(state.store, false);
        auto row = s.QueryOne("SELECT bytes FROM download_pictures WHERE name = ?",
                              {std::string_view(req.matches[1].str())});
        if (!row) {
            SendError(res, 404, "Deze afbeelding bestaat niet.");
            return;
        }
        res.set_content(row->Text(0), kPng);
    });

    // The product editor's save: connection points (by connector "id"), sub-product anchors (by
    // variation group "id"), material properties and the box size replace the stored ones.
    server.Post("/product/([^/]+)/storeProductEdits", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        const std::string productId = req.matches[1];
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        json::object& edit = body.get_object();
        // The body may leave out its id, but one that is present must be a string equal to the id
        // in the path; the number 7 is refused even for product "7".
        if (const json::value* id = edit.if_contains("id"); id && !(id->is_string() && id->get_string() == productId)) {
            SendError(res, 400, "Het \"id\" in de gegevens hoort niet bij dit product.");
            return;
        }
        if (!AllowSave(state, *caller, res)) return;
        StoreSession s(state.store, true);
        auto row = s.QueryOne("SELECT data FROM products WHERE id = ?", {std::string_view(productId)});
        if (!row) {
            SendError(res, 404, "Dit product bestaat niet.");
            return;
        }
        // The edit is merged into the parsed record, so fields that the editor does not send keep
        // their stored values.
        json::value stored = ParseStored(row->Text(0));
        if (!stored.is_object()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        json::object& product = stored.get_object();
        // Collects the ids of entries that could not be applied. They do not fail the save: the
        // rest is stored and the answer lists them.
        json::array ignored;
        if (json::array* connections = ArrayMember(edit, "connections")) {
            json::array* existing = ArrayMember(product, "connections");
            for (auto& c : *connections) {
                const json::value* cid = c.is_object() ? c.get_object().if_contains("id") : nullptr;
                const json::value* point = c.is_object() ? c.get_object().if_contains("connectionPoint") : nullptr;
                // Connectors already in the product are changed, none are added. If it has k1
                // alone, points sent for k1 and k9 update k1 and put "k9" in ignored; an entry
                // without an id puts null there.
                json::object* target = (cid && cid->is_string() && existing) ? FindById(*existing, cid->get_string())
                                                                              : nullptr;
                if (target && point && point->is_object()) {
                    (*target)["connectionPoint"] = *point;
                } else {
                    ignored.push_back(cid ? *cid : json::value(nullptr));
                }
            }
        }
        if (json::array* anchors = ArrayMember(edit, "productAnchors")) {
            json::array* groups = ArrayMember(product, "variationGroups");
            for (auto& a : *anchors) {
                const json::value* gid = a.is_object() ? a.get_object().if_contains("id") : nullptr;
                const json::value* list = a.is_object() ? a.get_object().if_contains("anchors") : nullptr;
                // The editor's "anchors" are stored under another name, the group's "locations",
                // and replace that list whole; an empty array clears it.
                json::object* group = (gid && gid->is_string() && groups) ? FindById(*groups, gid->get_string()) : nullptr;
                if (group && list && list->is_array()) {
                    (*group)["locations"] = *list;
                } else {
                    ignored.push_back(gid ? *gid : json::value(nullptr));
                }
            }
        }
        // Each of these is replaced as a whole object, not merged field by field. A value of
        // another type is skipped and not reported in ignored.
        for (const char* key : {"materialProperties", "boxSize"}) {
            if (const json::value* v = edit.if_contains(key); v && v->is_object()) product[key] = *v;
        }
        std::string text;
        if (!StorableText(product, &text)) {
            SendNotStorable(res);
            return;
        }
        s.Execute("UPDATE products SET data = ? WHERE id = ?", {std::string_view(text), std::string_view(productId)});
        // Logs the request body as it came, ignored entries included, in the session of the
        // update, so that both are committed together.
        s.Execute("INSERT INTO product_edits(product_id, at, user_id, body) VALUES(?, ?, ?, ?)",
                  {std::string_view(productId), state.Now(), std::string_view(caller->userId),
                   std::string_view(req.body)});
        // The edit log keeps the newest edits of each product, like the configuration versions.
        s.Execute(
            "DELETE FROM product_edits WHERE product_id = ? AND rowid NOT IN "
            "(SELECT rowid FROM product_edits WHERE product_id = ? ORDER BY at DESC, rowid DESC LIMIT ?)",
            {std::string_view(productId), std::string_view(productId), int64_t{std::max(1, state.options.keptVersions)}});
        // The update, the log entry and the trimming take effect together here, and success is
        // logged and answered only afterwards. The trimming raises keptVersions to at least 1, so
        // a setting of 0 still keeps one edit.
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        Platform::Log::Info("[devserver] product " + productId + " updated by the product editor");
        SendJson(res, json::object{{"result", product}, {"ignored", ignored}});
    });

    // A variation group's profiles, in every product that carries the group.
    server.Post("/variation/([^/]+)/updateProfileOptions", [&state](const httplib::Request& req,
                                                                   httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller || !RequirePlanner(*caller, res)) return;
        const std::string groupId = req.matches[1];
        json::value body;
        if (!ReadJsonBody(state, req, res, JsonKind::Object, &body)) return;
        const json::value* options = body.get_object().if_contains("profileOptions");
        if (!options || !options->is_array()) {
            SendError(res, 400, "Ongeldige gegevens: \"profileOptions\" moet een lijst zijn.");
            return;
        }
        if (!AllowSave(state, *caller, res)) return;
        StoreSession s(state.store, true);
        int updated = 0;
        // The group sits inside each product's JSON, so all products are read and parsed, test
        // products included; those without the group are not rewritten.
        for (const auto& row : s.Query("SELECT id, data FROM products")) {
            json::value p = ParseStored(row.Text(1));
            if (!p.is_object()) continue;
            json::array* groups = ArrayMember(p.get_object(), "variationGroups");
            json::object* group = groups ? FindById(*groups, groupId) : nullptr;
            if (!group) continue;
            json::value* profile = group->if_contains("profile");
            // A profile that is missing or not an object is replaced by a fresh one. The pointer
            // is looked up again because an insertion can move the group's members in memory.
            if (!profile || !profile->is_object()) {
                (*group)["profile"] = json::object{{"name", "Profiel"}, {"profileOptions", json::array()}};
                profile = group->if_contains("profile");
            }
            // Replaces the whole list; other members of an existing profile, such as its name,
            // stay.
            profile->get_object()["profileOptions"] = *options;
            std::string text;
            if (!StorableText(p, &text)) {
                SendNotStorable(res);  // nothing is committed: every product keeps its profile
                return;
            }
            s.Execute("UPDATE products SET data = ? WHERE id = ?", {std::string_view(text), std::string_view(row.Text(0))});
            ++updated;
        }
        if (updated == 0) {
            SendError(res, 404, "Deze variatiegroep bestaat niet.");
            return;
        }
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", "updated"}, {"products", updated}});
    });
}

}  // namespace Devserver
