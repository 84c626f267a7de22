/*
 * Shows the card on which the user picks a dwelling and a room, and makes that pick the
 * application's selection. Start launches two fetches, dwellings and reference areas; Fetched
 * counts them off, merges the results and has Rebuild draw the card. The buttons carry indices
 * into locations_, from which Choose copies the pick before it asks the central manager for the
 * room's configuration. Only once that has arrived are location and room selected and an event
 * raised. Callbacks of the fetches hold a Platform::Ref and stop when it no longer yields the
 * screen.
 */
#include "planner/PlannerAreaSelection.h"

#include <boost/json.hpp>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "data/Configuration.h"
#include "net/WebRequester.h"
#include "planner/PlannerLook.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "session/CentralManager.h"
#include "ui/Loader.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;
namespace L = Velto::Planner::Look;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

// No value means the body is not an object with a "result" array, and makes Start fall back on the
// central manager's list. An empty array is a proper answer: it gives an empty list and no
// fallback.
std::optional<std::vector<Data::Location>> UI_PlannerAreaSelection::ParseLocations(const std::string& body) {
    boost::system::error_code ec;
    boost::json::parse_options options;
    // Limits how deeply the answer may be nested; Boost.JSON's own default is 32 levels. A deeper
    // body sets ec and is treated as unreadable.
    options.max_depth = 64;
    boost::json::value v = boost::json::parse(body, ec, {}, options);
    if (ec || !v.is_object()) return std::nullopt;
    const auto* result = v.as_object().if_contains("result");
    if (!result || !result->is_array()) return std::nullopt;
    std::vector<Data::Location> out;
    for (const auto& entry : result->as_array()) {
        // An entry that does not read costs only itself: it is logged and left out, and the other
        // dwellings are still shown.
        auto location = Data::Location::FromJson(entry);
        if (location) out.push_back(std::move(location).Value());
        else Platform::Log::Warning("[PlannerAreaSelection] a dwelling does not read: " + location.Error());
    }
    return out;
}

// Collects the areas that none of the dwellings contains, compared by ID, in one extra dwelling at
// the front. With rooms A and B in the list and reference areas B and C, just C goes into it; if
// nothing is missing, the list stays as it is. Rebuild recognises this dwelling by its Type.
void UI_PlannerAreaSelection::AddReferenceAreas(std::vector<Data::Location>& locations,
                                                const std::vector<Data::SubAreaData>& areas) {
    std::vector<Data::SubAreaData> missing;
    for (const auto& area : areas) {
        bool found = false;
        for (const auto& l : locations)
            for (const auto& s : l.SubAreas)
                if (s.ID == area.ID) found = true;
        if (!found) missing.push_back(area);
    }
    if (missing.empty()) return;
    Data::Location reference;
    reference.ID = "reference";
    reference.Type = "reference";
    reference.Address.Street = "Referentiewoning";
    reference.Address.HouseNumber = std::string();
    reference.SubAreas = std::move(missing);
    locations.insert(locations.begin(), std::move(reference));
}

void UI_PlannerAreaSelection::Start() {
    CentralManager* manager = CentralManager::Instance();
    // Without a user nothing is fetched; the card is drawn at once from whatever locations_ holds,
    // which may be the text for an empty list.
    if (!manager || !manager->HasUser()) {
        Rebuild();
        return;
    }
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Show("laden...");
    Platform::Ref<UI_PlannerAreaSelection> self = MakeRef<UI_PlannerAreaSelection>();
    // Set before the first send, because a requester without an endpoint answers before the send
    // returns. The 2 stands for the two fetches below, and each has to reach Fetched once whether
    // it succeeds or not; a third fetch must raise this number.
    pending_ = 2;
    WebRequester::SendGetRequest(
        "/plannerLocations", manager->CurrentUser() ? manager->CurrentUser()->Token : std::string(), WebRequester::TextCallback([self](bool ok, const std::string& body) {
            UI_PlannerAreaSelection* screen = self.Get();
            if (!screen) return;
            // A failed request and an unreadable body are treated alike: both lead to the
            // fallback, which then makes the Fetched call for this branch.
            auto parsed = ok ? ParseLocations(body) : std::nullopt;
            if (parsed) {
                screen->locations_ = std::move(*parsed);
                screen->Fetched();
                return;
            }
            Platform::Log::Info("[PlannerAreaSelection] no dwelling list; the planner's own dwelling instead");
            if (CentralManager* m = CentralManager::Instance())
                m->GetLocations([self](const std::vector<Data::Location>& list) {
                    // The screen is looked up again, since it may have gone between the first
                    // answer and this one.
                    if (UI_PlannerAreaSelection* s = self.Get()) {
                        s->locations_ = list;
                        s->Fetched();
                    }
                });
        }));
    manager->GetReferenceAreas([self](const std::optional<std::vector<Data::SubAreaData>>& areas) {
        UI_PlannerAreaSelection* screen = self.Get();
        if (!screen) return;
        // Without an answer the reference areas stay as they were, but the fetch still counts as
        // finished; otherwise the loader would never be hidden.
        if (areas) screen->referenceAreas_ = *areas;
        screen->Fetched();
    });
}

void UI_PlannerAreaSelection::Fetched() {
    // The answers may come in either order. The first one only lowers the count; merging has to
    // wait for the second, because the comparison needs both lists.
    if (--pending_ > 0) return;
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Hide();
    AddReferenceAreas(locations_, referenceAreas_);
    Rebuild();
}

// The click handlers capture a plain this, unlike the fetch callbacks, so their handles are not
// kept past the end of the screen.
void UI_PlannerAreaSelection::OnDestroy() { clicks_.clear(); }

// Takes the list as given: no reference dwelling is added and nothing is fetched.
void UI_PlannerAreaSelection::SetLocations(std::vector<Data::Location> locations) {
    locations_ = std::move(locations);
    Rebuild();
}

void UI_PlannerAreaSelection::Rebuild() {
    // The old handles belong to buttons on the card that is about to be destroyed, so they go
    // first; the loop below fills the list anew.
    clicks_.clear();
    if (Platform::SceneObject* old = card_.Get()) {
        // Hidden first, so that the old card is out of sight next to the new one regardless of
        // when Destroy takes effect.
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    const bool wide = L::Wide();
    const Vector2 canvas = L::CanvasSize(Object());
    // On a wide canvas of 1920 the card is 1400, as 1920 - 320 is more than that; on a narrow
    // canvas of 1080 it is 1032.
    const float w = wide ? std::min(1400.0f, canvas.x - 2 * 160) : canvas.x - 48;
    const float h = wide ? canvas.y - 260 : canvas.y - 420;
    Image& card = Build::Panel(Object(), "AreaSelection", {0.5f, 0.5f}, {0, wide ? -60.0f : -80.0f}, {w, h},
                               Style::Surface, Style::Radius);
    card_ = card.Object().MakeRef();
    const float m = 48;
    L::TextAt(card.Object(), "Title", "Kies een woning en een ruimte", 52, {m, 32}, {w - 2 * m, 72});
    L::TextAt(card.Object(), "Hint",
              "Een ruimte opent de opstelling; Indeling opent de vaste elementen van de ruimte.", 28, {m, 104},
              {w - 2 * m, 44}, TextAnchor::MiddleLeft, Style::MutedInk);
    Image& viewport = L::PanelAt(card.Object(), "Viewport", {m, 170}, {w - 2 * m, h - 170 - m}, Style::Surface, 0);
    viewport.Object().AddComponent<RectMask>();
    auto& scroll = viewport.Object().AddComponent<ScrollRect>();
    RectTransform& content = Build::Node(viewport.Object(), "Dwellings", {0, 1}, {0, 0}, {w - 2 * m, 10});
    content.pivot = {0, 1};
    auto& layout = content.Object().AddComponent<VerticalLayoutGroup>();
    layout.spacing = 18;
    layout.fitContent = true;
    scroll.content = &content;
    if (locations_.empty()) {
        L::TextAt(content.Object(), "Empty", "Er zijn geen woningen gevonden.", 34, {0, 0}, {w - 2 * m, 80},
                  TextAnchor::MiddleLeft, Style::MutedInk);
        return;
    }
    const float rowW = w - 2 * m;
    // A narrow row is divided among three rooms: a card of 1032 gives rowW 936 and roomW of about
    // 289, and the third button then ends near 906.
    const float roomW = wide ? 250 : (rowW - 40) / 3 - 10;
    for (size_t li = 0; li < locations_.size(); ++li) {
        Data::Location& l = locations_[li];
        const bool reference = l.Type == "reference";
        Image& row = Build::Panel(content.Object(), "Dwelling " + l.ID, {0, 1}, {0, 0}, {rowW, wide ? 200.0f : 320.0f},
                                  reference ? Planner::Look::AccentSoft : Style::FieldBack, 28);
        std::string title = reference ? "Referentiewoning" : l.Address.ShortAddressString();
        // The reference dwelling has no real house number ("0"): its street names its type.
        std::string sub = reference ? l.Address.Street : l.Address.ZipCode + " " + l.Address.City;
        // On a wide card the text leaves room for three buttons: with rowW 1304 it is 1304 - 798 -
        // 40 = 466 wide and ends at 494, before the first of three rooms at 506.
        Text& address =
            L::TextAt(row.Object(), "Address", title, 38, {28, 20}, {wide ? rowW - 3 * (roomW + 16) - 40 : rowW - 56, 56});
        // A long address may shrink from 38 down to 24 instead of wrapping, because the place line
        // starts right below it.
        address.bestFit = true;
        address.resizeTextMinSize = 24;
        address.resizeTextMaxSize = 38;
        address.wrap = false;
        L::TextAt(row.Object(), "Place", sub, 28, {28, 80}, {wide ? rowW - 3 * (roomW + 16) - 40 : rowW - 56, 44},
                  TextAnchor::MiddleLeft, Style::MutedInk);
        for (size_t si = 0; si < l.SubAreas.size(); ++si) {
            const Data::SubAreaData& s = l.SubAreas[si];
            // Wide rows are filled against the right edge: with rowW 1304 and three rooms, x is
            // 506, 772 and 1038. Narrow rows start from the left, below the address. The row
            // heights of 200 and 320 fit both buttons, which end at 188 and 308.
            const float x = wide ? rowW - (l.SubAreas.size() - si) * (roomW + 16) : 20 + si * (roomW + 10);
            const float y = wide ? 20 : 140;
            Button& room = L::ButtonAt(row.Object(), "Room " + s.ID, s.DisplayName(), {x, y}, {roomW, 100},
                                       s.IsEditable ? Style::Primary : Style::Secondary,
                                       s.IsEditable ? Style::Surface : Style::Ink, 32);
            // The handler keeps indices and no references, so it holds nothing that dangles when
            // locations_ is replaced; Choose checks them against the list of that moment.
            clicks_.push_back(room.onClick.Add([this, li, si] { Choose(li, si, false); }));
            Button& vres = L::ButtonAt(row.Object(), "Layout " + s.ID, "Indeling", {x, y + 112}, {roomW, 56},
                                       Style::Secondary, Style::Ink, 26);
            // The layout button is made for each room but is active only for an editable one.
            vres.Object().SetActive(s.IsEditable);
            clicks_.push_back(vres.onClick.Add([this, li, si] { Choose(li, si, true); }));
        }
    }
}

void UI_PlannerAreaSelection::Choose(size_t location, size_t subArea, bool layout) {
    // busy_ admits one choice at a time: further clicks are ignored until the configuration has
    // been answered, so two answers cannot compete for the selection.
    if (busy_ || location >= locations_.size() || subArea >= locations_[location].SubAreas.size()) return;
    CentralManager* manager = CentralManager::Instance();
    if (!manager) return;
    busy_ = true;
    // Copies, because locations_ may be replaced while the request is running. The shared pointers
    // keep them alive in the callback and are then passed on as the selection.
    auto chosenLocation = std::make_shared<Data::Location>(locations_[location]);
    auto chosen = std::make_shared<Data::SubAreaData>(locations_[location].SubAreas[subArea]);
    if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Show("laden...");
    Platform::Ref<UI_PlannerAreaSelection> self = MakeRef<UI_PlannerAreaSelection>();
    manager->GetLatestConfiguration(chosen->ID, false,
                                    [self, chosenLocation, chosen, layout](std::shared_ptr<Data::ConfigurationData> c) {
                                        // Comes before the check of the screen: the loader is not
                                        // part of it and has to disappear even if the screen is
                                        // gone by now.
                                        if (Velto::UI::Loader* loader = Velto::UI::Loader::Instance()) loader->Hide();
                                        UI_PlannerAreaSelection* screen = self.Get();
                                        if (!screen) return;
                                        // Released before the result is looked at, so that after a
                                        // failure another room, or the same one, can be chosen.
                                        screen->busy_ = false;
                                        // A room without a configuration stays closed; the
                                        // central manager has shown why.
                                        if (!c) return;
                                        // The configuration is attached to the room before the
                                        // room is selected, and the events follow last, so a
                                        // listener finds location, room and configuration in
                                        // place.
                                        chosen->ConfigurationData = std::move(c);
                                        CentralManager* m = CentralManager::Instance();
                                        if (!m) return;
                                        m->SetSelectedLocation(chosenLocation);
                                        m->SetSelectedSubArea(chosen);
                                        if (layout) GEM::Raise(EnterVresEditEvent{});
                                        else GEM::Raise(SubAreaSelectedEvent{});
                                    });
}

}  // namespace Velto::UI
