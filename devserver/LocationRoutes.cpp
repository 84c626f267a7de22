// Dwellings, reference sub-areas, orders and room screenshots.
#include <array>

#include "Internal.h"

namespace Devserver {

namespace json = boost::json;

namespace {

constexpr std::array<std::string_view, 5> kSides{"front", "back", "right", "left", "top"};

// The match is exact and case-sensitive: "Front" is refused.
bool IsSide(std::string_view side) {
    for (auto s : kSides) {
        if (s == side) return true;
    }
    return false;
}

// Reads only the ids here and loads each row through FindSubArea, so the access rule for the
// caller lives in one place. A sub-area the caller may not reach is left out without an error, and
// the list can be empty.
std::vector<SubAreaRow> SubAreasOf(StoreSession& s, const Caller& caller, std::string_view locationId) {
    std::vector<SubAreaRow> out;
    for (const auto& row : s.Query("SELECT id FROM sub_areas WHERE location_id = ? ORDER BY sort", {locationId})) {
        if (auto sa = FindSubArea(s, caller, row.Text(0))) out.push_back(std::move(*sa));
    }
    return out;
}

}  // namespace

// The numbers passed to Text are positions in kLocationColumns, so a column added or moved there
// must be followed here.
json::object LocationJson(StoreSession& s, const Caller& caller, const SqlRow& l) {
    json::object o;
    o["id"] = l.Text(0);
    o["type"] = l.Text(1);
    o["street"] = l.Text(2);
    // The app shows "street houseNumber"; the addition belongs to the number there.
    o["houseNumber"] = l.Text(3) + l.Text(4);
    // Also sent separately: number 12 with addition A gives houseNumber "12A" and
    // houseNumberAddition "A", so a client that joins the two would show "12AA".
    o["houseNumberAddition"] = l.Text(4);
    o["zipCode"] = l.Text(5);
    o["city"] = l.Text(6);
    o["country"] = l.Text(7);
    json::object project;
    project["projectName"] = "Nieuwbouw De Kaden";
    project["tenantEndDate"] = l.Text(8);
    o["projectData"] = std::move(project);
    json::array subAreas;
    for (const auto& sa : SubAreasOf(s, caller, l.Text(0))) subAreas.push_back(SubAreaJson(sa));
    o["subAreas"] = std::move(subAreas);
    return o;
}

// Ends in a space so that callers can append their WHERE clause directly.
const char* const kLocationColumns =
    "SELECT id, type, street, house_number, addition, zip_code, city, country, tenant_end_date FROM locations ";

json::object SubAreaJson(const SubAreaRow& row) {
    json::object o;
    o["id"] = row.id;
    o["type"] = row.type;
    o["status"] = row.status;
    // An order on the dwelling closes its sub-areas, even one whose own flag is still set.
    o["editable"] = row.editable && !row.locationOrdered;
    o["isSavedByTenant"] = row.savedByTenant;
    // The column holds JSON text; parsing it puts a nested value in the answer rather than a
    // quoted string.
    o["dimensions"] = ParseStored(row.dimensions);
    return o;
}

// Registers handlers that keep a reference to `state`, which must therefore outlive the server.
// Each handler begins with Authenticate, which has already written the answer when it returns
// nothing, so a bare return is enough there.
void AddLocationRoutes(ServerState& state, httplib::Server& server) {
    // One location object: a resident's own dwelling; for a planner the reference dwelling, whose
    // sub-areas are the ones to prepare designs in.
    server.Get("/locations", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        // Handlers that only read open the session with false; the two that write pass true and
        // end with Commit.
        StoreSession s(state.store, false);
        // A resident's id comes from the session, not from the request, so there is no way to ask
        // for another dwelling here. A planner gets the reference dwelling that sorts first.
        auto row = caller->planner
                       ? s.QueryOne(std::string(kLocationColumns) + "WHERE is_reference = 1 ORDER BY sort LIMIT 1")
                       : s.QueryOne(std::string(kLocationColumns) + "WHERE id = ?",
                                    {std::string_view(caller->locationId)});
        if (!row) {
            SendError(res, 404, "Er is geen woning aan uw account gekoppeld.");
            return;
        }
        SendJson(res, LocationJson(s, *caller, *row));
    });

    server.Get("/referenceSubAreas", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        // RequirePlanner runs only when there is a caller, so just one of the two helpers writes
        // an answer.
        if (!caller || !RequirePlanner(*caller, res)) return;
        StoreSession s(state.store, false);
        json::array result;
        // Goes through all reference dwellings, where "/locations" shows a planner just the first,
        // and puts their sub-areas in one flat list.
        for (const auto& l : s.Query("SELECT id FROM locations WHERE is_reference = 1 ORDER BY sort")) {
            for (const auto& sa : SubAreasOf(s, *caller, l.Text(0))) result.push_back(SubAreaJson(sa));
        }
        SendJson(res, json::object{{"result", std::move(result)}});
    });

    server.Post(R"(/locations/([^/]+)/setFinalChoices)", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const std::string locationId = req.matches[1];
        if (caller->planner) {
            SendError(res, 403, "Alleen de bewoner kan de keuzes van een woning bestellen.");
            return;
        }
        // Another resident's dwelling gets the same 404 and text as one that does not exist, so
        // the answer does not reveal which ids are in use.
        if (locationId != caller->locationId) {
            SendError(res, 404, "Deze woning bestaat niet.");
            return;
        }
        // The check of ordered_at and both updates share this session, and one Commit ends it.
        StoreSession s(state.store, true);
        auto row = s.QueryOne("SELECT ordered_at FROM locations WHERE id = ?", {std::string_view(locationId)});
        if (!row) {
            SendError(res, 404, "Deze woning bestaat niet.");
            return;
        }
        // A null ordered_at means not yet ordered. Repeating the request gives 409 and leaves the
        // first order time as it was.
        if (!row->IsNull(0)) {
            SendError(res, 409, "Uw keuzes voor deze woning zijn al verzonden.");
            return;
        }
        const int64_t now = state.Now();
        // Both tables have to change together: SubAreaJson looks at the dwelling's order and at
        // the sub-area's own flag, and the screenshot route below refuses on either the status or
        // the order.
        s.Execute("UPDATE locations SET ordered_at = ? WHERE id = ?", {now, std::string_view(locationId)});
        s.Execute("UPDATE sub_areas SET status = 'Ordered', editable = 0 WHERE location_id = ?",
                  {std::string_view(locationId)});
        // Success is reported only after the commit, so a client never sees "ordered" for an order
        // that was not kept.
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", "ordered"}, {"locationId", locationId}});
    });

    // The path names the sub-area, though it starts with "/locations/".
    server.Post(R"(/locations/([^/]+)/send3DImages/([^/]+))", [&state](const httplib::Request& req,
                                                                       httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const std::string subAreaId = req.matches[1];
        const std::string side = req.matches[2];
        if (!IsSide(side)) {
            SendError(res, 400, "Onbekende kant van de ruimte: kies front, back, right, left of top.");
            return;
        }
        // FindSubAreaFor has written the 404 itself when it returns nothing.
        auto subArea = FindSubAreaFor(state, *caller, subAreaId, res);
        if (!subArea) return;
        // Either sign is enough to refuse: the sub-area's own status or an order on its dwelling.
        if (subArea->status == "Ordered" || subArea->locationOrdered) {
            SendError(res, 409, "De keuzes voor deze ruimte zijn al besteld en kunnen niet meer worden aangepast.");
            return;
        }
        std::string_view bytes;
        std::string part;  // get_file_value hands out a copy: keep it alive while `bytes` looks at it
        if (req.has_file("data")) {
            part = req.get_file_value("data").content;
            bytes = part;
        } else if (!req.is_multipart_form_data()) {
            bytes = req.body;  // a raw JPEG body is taken as well
        } else {
            // Taking the body here would store the multipart envelope, with its boundaries and
            // headers, instead of an image.
            SendError(res, 400, "Het formulierdeel \"data\" met de afbeelding ontbreekt.");
            return;
        }
        // The limit is inclusive: an image of exactly maxScreenshotBytes passes.
        if (bytes.size() > state.options.maxScreenshotBytes) {
            SendError(res, 413, "De afbeelding is te groot.");
            return;
        }
        // A JPEG starts with FF D8, and the next marker begins with FF. Only these bytes are
        // looked at; the image is not decoded. The length test must come first because of the
        // indexing, and the casts are needed because a signed char holding FF would compare as -1.
        if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
            static_cast<unsigned char>(bytes[1]) != 0xD8 || static_cast<unsigned char>(bytes[2]) != 0xFF) {
            SendError(res, 415, "Alleen JPEG-afbeeldingen worden geaccepteerd.");
            return;
        }
        StoreSession s(state.store, true);
        // There is one row per sub-area and side: sending "front" twice leaves a single row with
        // the newer bytes and time.
        s.Execute(
            "INSERT INTO screenshots(sub_area_id, side, bytes, updated_at) VALUES(?, ?, ?, ?) "
            "ON CONFLICT(sub_area_id, side) DO UPDATE SET bytes = excluded.bytes, updated_at = excluded.updated_at",
            {std::string_view(subAreaId), std::string_view(side), Blob{bytes}, state.Now()});
        if (!s.Commit()) {
            SendError(res, 500, "Er ging iets mis op de server.");
            return;
        }
        SendJson(res, json::object{{"result", "stored"}, {"side", side}, {"bytes", bytes.size()}});
    });

    // Reading a stored screenshot back (the order preview of a web portal would use it).
    server.Get(R"(/locations/([^/]+)/3DImages/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        auto caller = Authenticate(state, req, res);
        if (!caller) return;
        const std::string subAreaId = req.matches[1];
        const std::string side = req.matches[2];
        // Called only for its access check and its 404; the row itself is not needed. The side is
        // not compared with kSides, as a value without a stored row ends in the 404 below.
        if (!FindSubAreaFor(state, *caller, subAreaId, res)) return;
        StoreSession s(state.store, false);
        auto row = s.QueryOne("SELECT bytes FROM screenshots WHERE sub_area_id = ? AND side = ?",
                              {std::string_view(subAreaId), std::string_view(side)});
        if (!row) {
            SendError(res, 404, "Er is geen afbeelding van deze kant opgeslagen.");
            return;
        }
        // The type can be fixed because the upload route refuses bytes that do not start like a
        // JPEG.
        res.set_content(row->Text(0), "image/jpeg");
    });
}

}  // namespace Devserver
