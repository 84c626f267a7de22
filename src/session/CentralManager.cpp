/*
 * Holds the signed-in user and the current selection, and hands the session token to the backend
 * requests made for that user. A login stores the user and raises UserChanged; OnUserChanged then
 * clears products of another owner and, after a delay, starts a catalogue fill that asks for the
 * index and then for one record per entry. Answers arrive later, so callbacks that touch this
 * component first test a reference to it, and fill answers are also matched against
 * fillGeneration_. Start must have subscribed to UserChanged before a login can set off that fill,
 * and Awake installs the hooks through which the catalogue and product records call back into the
 * session; OnDestroy removes both. The code also compares the app version with the backend's
 * version document and renews the session on a timer and on resume.
 */
#include "session/CentralManager.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "catalogue/ProductCatalogue.h"
#include "core/Versioning.h"
#include "net/NetworkNotices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "ui/Messenger.h"

namespace Velto {

namespace {

namespace bj = boost::json;
using Data::AccountType;

// Shared by both outcomes of CheckVersionDocument: the message for an unsupported version and the
// dialog for an outdated one.
const char* const kUpdateTitle = "Download laatste versie app";
const char* const kUnsupportedText =
    " Uw huidige versie van de Tralvo app wordt niet meer door ons ondersteund. Ga verder om de laatste versie van "
    "de app te downloaden.";
const char* const kOutdatedText =
    "U heeft een oude versie van de Tralvo app geïnstalleerd. Het kan zijn dat deze versie niet optimaal "
    "functioneert. Wilt u de laatste versie van de app downloaden?";

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A whole, non-negative number and nothing else.
std::optional<int> WholeNumber(std::string_view text) {
    // from_chars skips no spaces and takes no plus sign, but it does accept a minus, hence the
    // test for value < 0. Comparing end with the end of the text rejects trailing characters: "12"
    // gives 12, while "12b" stops at the b and gives nullopt. A number too large for int comes
    // back through ec.
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// A member's text; an absent or null member, or an empty text, counts as missing. A member
// of another kind is kept as its JSON text, so it fails as "not three numbers".
std::string VersionText(const bj::object& document, std::string_view key) {
    // The empty result and the odd result lead to different messages in IsAppOlderThan: an absent
    // member gives "" and is reported as missing, while a JSON number 3 gives "3", which has one
    // part instead of three and is reported as a wrong response.
    const bj::value* v = document.if_contains(key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return std::string(v->get_string());
    return bj::serialize(*v);
}

// Who owns a catalogue: the account id, or for a deep-link session (which has no id) its token.
// The token itself is never kept here: a key of it must not outlive the session's log-out.
std::string OwnerKey(const Data::User& user) {
    // The prefixes keep the two kinds of key apart, so an account id can't equal a token key. The
    // key is compared with catalogueOwner_ to decide whether the products on hand may stay.
    return user.ID.empty() ? "token#" + std::to_string(std::hash<std::string>{}(user.Token)) : "id:" + user.ID;
}

// Overwritten before it is released, so the freed memory does not hold it either.
void WipeToken(Data::User& user) {
    // The fill has to come first: after clear() the range from begin to end is empty and nothing
    // would be overwritten.
    std::fill(user.Token.begin(), user.Token.end(), '\0');
    user.Token.clear();
    user.Token.shrink_to_fit();
}

}  // namespace

// Gives the three selection events a listener that does nothing. The connections are stored in
// placeholders_, so they are held as long as this object holds that list.
CentralManager::CentralManager() {
    placeholders_.push_back(OnLocationChanged.Add([](LocationPtr) {}));
    placeholders_.push_back(OnSubAreaChanged.Add([](SubAreaPtr) {}));
    placeholders_.push_back(DesignChanged.Add([](DesignPtr) {}));
}

// --- Helpers ---

const std::string& CentralManager::Token() const {
    // A reference is returned, so the empty case needs a string that outlives the call, hence the
    // static. The reference points into the current user object: WipeToken and a renewal change
    // what it shows, so copy the text if it has to survive either.
    static const std::string none;
    return _currentUser ? _currentUser->Token : none;
}

// The refresh timer runs on the wall clock: engine time is capped per frame, so it falls behind
// after a stall or a stay in the background, and the refresh would come late.
double CentralManager::Now() const {
    // Without an engine the time stands at 0.0, so differences between two readings are zero as
    // well.
    Platform::Engine* engine = Platform::Engine::Current();
    return engine ? engine->GetClock().Now() : 0.0;
}

// Falls back to the log when there is no messenger, so an error that arrives without a user
// interface still leaves a trace.
void CentralManager::ShowJsonError(const std::string& title, const std::string& error) const {
    if (Messenger* messenger = Messenger::Instance())
        messenger->AddJsonErrorMessage(title, error);
    else
        Platform::Log::Warning("[CentralManager] " + title + ": " + error);
}

// Without a messenger the text goes to the log and the action is dropped, so nothing that must
// happen in any case may depend on the action alone.
void CentralManager::ShowMessage(const std::string& title, const std::string& text, std::function<void()> action,
                                 const std::string& button) const {
    if (Messenger* messenger = Messenger::Instance())
        messenger->AddMessage(title, text, std::move(action), button);
    else
        Platform::Log::Warning("[CentralManager] " + title + ": " + text);
}

// openUrl is optional; when it isn't set, the address is logged instead of opened.
void CentralManager::OpenStorePage() const {
    if (openUrl)
        openUrl(storePageUrl);
    else
        Platform::Log::Info("[CentralManager] open " + storePageUrl);
}

// --- Session and selection ---

void CentralManager::SetCurrentUser(UserPtr user) {
    // Null is ignored, so this method can't clear the user; LogOut relies on wiping the token
    // instead. The comparison is by object, not by account: logging in again to the same account
    // creates a new object and does raise UserChanged. The field is set before the event, so
    // listeners that read the current user see the new one.
    if (!user || user == _currentUser) return;
    _currentUser = std::move(user);
    UserChanged.Invoke(_currentUser);
}

// The event goes out before the field changes, the reverse of SetSelectedSubArea: a listener that
// reads the current location during the call still finds the previous one and must take the new
// one from its argument.
void CentralManager::SetSelectedLocation(LocationPtr location) {
    if (location != _currentLocation) OnLocationChanged.Invoke(location);
    _currentLocation = std::move(location);
}

// The field changes first, so listeners that call SelectedDesign during the event get the design
// of the new sub-area.
void CentralManager::SetSelectedSubArea(SubAreaPtr subarea) {
    if (subarea == _subarea) return;
    _subarea = std::move(subarea);
    OnSubAreaChanged.Invoke(_subarea);
}

// The design isn't stored here but read from the configuration of the selected sub-area, so it
// changes along with the sub-area. Null when there is no sub-area or it has no configuration.
CentralManager::DesignPtr CentralManager::SelectedDesign() const {
    if (!_subarea || !_subarea->ConfigurationData) return nullptr;
    return _subarea->ConfigurationData->SelectedDesign();
}

// Does nothing, and raises no event, without a sub-area that has a configuration. The id is
// written only for a design that has one; for null or a design without an id this method leaves
// the id alone. Choosing the design already selected raises no event.
void CentralManager::SetSelectedDesign(DesignPtr design) {
    if (!_subarea || !_subarea->ConfigurationData) return;
    Data::ConfigurationData& config = *_subarea->ConfigurationData;
    if (config.SelectedDesign() == design) return;
    config.SetSelectedDesign(design);
    if (design && design->ID) config.SetSelectedDesignID(*design->ID);
    DesignChanged.Invoke(design);
}

// The common end of both LogIn overloads. A success that carries no user counts as a failure: the
// callback then gets false and a null user. The account type comes from the overload used, not
// from the answer, and is set before SetCurrentUser so that UserChanged listeners can rely on it.
void CentralManager::OnLoggedIn(const std::optional<Data::User>& user, AccountType type,
                                const LoginCallback& callback, bool success, const std::string& error) {
    UserPtr logged;
    if (success && user) {
        logged = std::make_shared<Data::User>(*user);
        logged->Type = type;
        SetCurrentUser(logged);
        // OnUserChanged also restarts the timer, but it runs only once Start has subscribed to
        // UserChanged; a login before that gets its timer from this line.
        timer.Start(Now());
    }
    if (callback) callback(success && logged, logged, error);
}

// The planner's route. The address is sent in lower case, the password unchanged. If the component
// is gone when the answer comes, the answer is dropped and the callback isn't called.
void CentralManager::LogIn(const std::string& email, const std::string& password, LoginCallback callback) {
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.Login(Lower(email), password,
                     [this, alive, callback = std::move(callback)](bool ok, std::optional<Data::User> user,
                                                                   const std::string& error) {
                         if (!alive) return;
                         OnLoggedIn(user, AccountType::PLANNER, callback, ok, error);
                     });
}

// The tenant's route, identified by address and pin. The postcode is sent in upper case, so
// "1234ab" goes out as "1234AB"; the other fields go out as given.
void CentralManager::LogIn(const std::string& houseNumber, const std::string& houseNumberAddition,
                           const std::string& postcode, const std::string& pin, LoginCallback callback) {
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.Login(Upper(postcode), houseNumber, houseNumberAddition, pin,
                     [this, alive, callback = std::move(callback)](bool ok, std::optional<Data::User> user,
                                                                   const std::string& error) {
                         if (!alive) return;
                         OnLoggedIn(user, AccountType::TENANT, callback, ok, error);
                     });
}

// Makes no request: the user object is built from the token alone and has no id, which is why
// OwnerKey falls back to the token. As the object is new, SetCurrentUser raises UserChanged, and
// OnUserChanged restarts the refresh timer once Start has subscribed.
void CentralManager::DeepLinkLogin(const std::string& token) {
    auto user = std::make_shared<Data::User>();
    user->Token = token;
    user->Type = AccountType::TENANT;
    SetCurrentUser(std::move(user));
}

// The backend call must precede the wipe, because it needs the token. UserChanged isn't raised
// here, so the catalogue and its owner key stay as they are; the next login compares keys in
// OnUserChanged, keeping the products for the same owner and clearing them for another.
void CentralManager::LogOut() {
    apiManager.Logout(Token());  // the backend ends the session first
    // Then it leaves the process: the user object stays (HasUser) until the next login
    // replaces it, but no longer holds the token nor opens the backend.
    if (_currentUser) WipeToken(*_currentUser);
    SetCurrentUser(nullptr);  // ignored: the user object stays until the next login
    SetSelectedLocation(nullptr);
    SetSelectedProject(nullptr);
    SetSelectedSubArea(nullptr);
}

void CentralManager::RefreshSession(SuccessCallback callback) {
    if (!HasUser()) {
        if (callback) callback(false);
        return;
    }
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    // Held weakly so that a pending request doesn't keep a replaced user, and its token, in
    // memory.
    std::weak_ptr<Data::User> user = _currentUser;
    apiManager.RefreshSessionToken(Token(), [alive, user, callback = std::move(callback)](bool ok,
                                                                                        const std::string& renewed) {
        // An answer for a user who has since been replaced must not overwrite the new user's
        // token, hence the comparison with the current user further down. An empty renewed token
        // leaves the old one in place, yet the callback still reports ok.
        if (!alive) return;
        // The backend renews the session under a new token; the old one no longer opens it.
        if (auto u = user.lock(); ok && u && !renewed.empty() && u == alive->_currentUser) {
            WipeToken(*u);
            u->Token = renewed;
        }
        if (callback) callback(ok);
    });
}

// Without a user the callback runs at once, before this method returns; otherwise it runs when the
// backend answers. Callers have to cope with both orders.
void CentralManager::AcceptTerms(TermsCallback callback) {
    if (!HasUser()) {
        if (callback) callback(false, "No user logged in");
        return;
    }
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.PostTerms(Token(), [alive, callback = std::move(callback)](bool ok, const std::string& text) {
        if (alive && callback) callback(ok, text);
    });
}

// Runs for a new user object, including a repeated login to the same account. In that case the
// owner key is equal, so the products stay visible while the delayed fill fetches them again.
void CentralManager::OnUserChanged(UserPtr user) {
    timer.Restart(Now());
    // Answers of a fill for the previous user are dropped from now on, and another user's
    // products leave the catalogue at once rather than when the new fill starts.
    ++fillGeneration_;
    if (user && OwnerKey(*user) != catalogueOwner_) {
        ProductCatalogue::Instance().Clear();
        catalogueOwner_ = OwnerKey(*user);
        fillState_ = FillState::Idle;
    }
    // The qualified name is needed: plain Token() in this class is the session token, not the
    // component's token that WaitSeconds takes. Two logins in quick succession schedule two fills;
    // the later one raises fillGeneration_ again and so replaces the earlier. Without an engine no
    // fill is scheduled.
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    Platform::Engine* engine = Platform::Engine::Current();
    if (!engine) return;
    engine->WaitSeconds(Platform::Component::Token(), kCatalogueDelaySeconds, [this, alive] {
        if (alive) PopulateProductCatalogue({});
    });
}

// --- Backend wrappers ---

void CentralManager::GetLocations(std::function<void(const std::vector<Data::Location>&)> callback) {
    // Without a user the method returns and the callback isn't called, so a caller must not wait
    // for it. Several wrappers below do the same.
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetLocations(Token(), [this, alive, callback = std::move(callback)](
                                         bool ok, std::vector<Data::Location> list, const std::string& error) {
        if (!alive) return;
        if (ok) {
            // The callback gets a reference to the stored list, so it has to copy what it wants to
            // keep past the next fetch. On failure it gets an empty list, while _locations keeps
            // the last good one.
            _locations = std::move(list);
            if (callback) callback(_locations);
            return;
        }
        ShowJsonError("error", error);
        if (callback) callback({});
    });
}

void CentralManager::GetReferenceAreas(
    std::function<void(const std::optional<std::vector<Data::SubAreaData>>&)> callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetReferenceAreas(
        Token(), [this, alive, callback = std::move(callback)](
                     bool ok, std::optional<std::vector<Data::SubAreaData>> areas, const std::string& error) {
            if (!alive) return;
            // An ok answer without a list is treated as a failure. ReferenceAreas then keeps its
            // earlier content, and the reset makes sure the callback gets nullopt even if a failed
            // answer carried a list. An empty list in an ok answer is a valid result.
            if (ok && areas) {
                ReferenceAreas = *areas;
            } else {
                ShowJsonError("Error", error);
                areas.reset();
            }
            if (callback) callback(areas);
        });
}

void CentralManager::GetLatestConfiguration(const std::string& configID, bool debug,
                                            std::function<void(std::shared_ptr<Data::ConfigurationData>)> callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetLatestConfiguration(
        Token(), configID, debug,
        [this, alive, callback = std::move(callback)](bool ok, std::optional<Data::ConfigurationData> config,
                                                      const std::string& error) {
            if (!alive) return;
            // Stays null unless the answer is ok and carries a configuration, so the callback can
            // tell failure by testing the pointer.
            std::shared_ptr<Data::ConfigurationData> result;
            if (ok && config)
                result = std::make_shared<Data::ConfigurationData>(std::move(*config));
            else
                ShowJsonError("Error", error);
            if (callback) callback(std::move(result));
        });
}

// Planners are turned away without a callback. For others the ok flag is ignored and the text is
// passed on as received, so the callback has to judge for itself whether it is usable.
void CentralManager::GetTextualQuestions(std::function<void(const std::string& response)> callback) {
    if (!HasUser() || _currentUser->Type == AccountType::PLANNER) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetTextualQuestions(Token(), [alive, callback = std::move(callback)](bool, const std::string& text) {
        if (alive && callback) callback(text);
    });
}

// The callback runs after a failure too, once the error has been shown. It carries no result, so
// it means that the request has ended, not that the answers were stored.
void CentralManager::PostTextualQuestions(const std::string& json, std::function<void()> callback) {
    if (!HasUser() || _currentUser->Type == AccountType::PLANNER) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.PostTextualQuestions(Token(), json,
                                    [this, alive, callback = std::move(callback)](bool ok, const std::string& text) {
                                        if (!alive) return;
                                        if (!ok) ShowJsonError("Error", "Kon de textuele vragen niet opslaan! " + text);
                                        if (callback) callback();
                                    });
}

// A failure shows no message here; the callback's flag is the one sign of it.
void CentralManager::OrderLocation(const std::string& locationID, SuccessCallback callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.OrderLocationAsTenant(locationID, Token(),
                                     [alive, callback = std::move(callback)](bool ok, const std::string&) {
                                         if (alive && callback) callback(ok);
                                     });
}

void CentralManager::PostScreenshot(const std::string& subareaID, const std::string& sideName, const Bytes& bytes,
                                    SuccessCallback callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.PostScreenshots(subareaID, sideName, bytes, Token(),
                               [this, alive, callback = std::move(callback)](bool ok, const std::string& error) {
                                   if (!alive) return;
                                   if (!ok) ShowJsonError("Error", error);
                                   if (callback) callback(ok);
                               });
}

// The two early exits differ: without a user the callback isn't called, while without anything to
// save it gets false at once.
void CentralManager::SaveCurrentConfiguration(bool choicesSubmitted, SuccessCallback callback) {
    if (!HasUser()) return;
    std::optional<bj::object> body;
    if (_subarea && _subarea->ConfigurationData) body = _subarea->ConfigurationData->ToJson(choicesSubmitted);
    // A planner's save carries the design's limits (which choices residents have and at what
    // price) as well; without them the planner's choices would be lost with every save.
    if (body && _currentUser && _currentUser->Type == AccountType::PLANNER)
        if (auto design = _subarea->ConfigurationData->SelectedDesign()) (*body)["limitations"] = design->LimitationJson;
    // A body exists only if there is a sub-area with a configuration, so past this test _subarea
    // can be dereferenced without another check. Its id is read now, so changing the selection
    // while the request runs doesn't redirect the save.
    if (!body) {
        // Nothing selected to save: a failure, not a silent success.
        Platform::Log::Warning("[CentralManager.SaveCurrentConfiguration] no sub-area with a design to save");
        if (callback) callback(false);
        return;
    }
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.PostConfiguration(_subarea->ID, *body, Token(),
                                 [this, alive, callback = std::move(callback)](bool ok, const std::string& error) {
                                     if (!alive) return;
                                     if (ok) {
                                         if (Messenger* messenger = Messenger::Instance())
                                             messenger->AddNotification("Succesvol opgeslagen!");
                                     } else {
                                         ShowJsonError("Error", error);
                                     }
                                     if (callback) callback(ok);
                                 });
}

// Without a selected design it returns without calling the callback, unlike
// SaveCurrentConfiguration, which reports false when it has no body. The choices are sent as not
// submitted.
void CentralManager::SaveCurrentDesign(SuccessCallback callback) {
    if (!SelectedDesign()) return;
    SaveCurrentConfiguration(false, std::move(callback));
}

// The callback gets nullopt both for a failed request and for a record that doesn't parse; the log
// tells them apart. With storeInCatalogue set, the product is added before the callback runs, so
// the callback can already look it up. The fill and the catalogue hook pass false and handle the
// record themselves.
void CentralManager::GetProductMetaData(const std::string& productID, bool storeInCatalogue,
                                        std::function<void(std::optional<Data::ProductData>)> callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetProductMetaData(
        Token(), productID,
        [alive, productID, storeInCatalogue, callback = std::move(callback)](
            bool ok, std::optional<Data::ProductData> product, const std::string& error) {
            if (!alive) return;
            // A failed request carries no record, whatever the API layer filled in.
            if (!ok) {
                Platform::Log::Warning("[CentralManager.GetProductMetaData] product " + productID + ": " + error);
                product.reset();
            } else if (!product) {
                Platform::Log::Warning("[CentralManager.GetProductMetaData] product " + productID +
                                       ": the record does not parse");
            }
            if (product && storeInCatalogue) ProductCatalogue::Instance().AddProductMetaData(*product);
            if (callback) callback(std::move(product));
        });
}

// The callback also runs after a failure, with whatever picture the answer held, possibly null, so
// it must test the pointer before using it.
void CentralManager::GetProductPicture(const std::string& productID,
                                       std::function<void(std::shared_ptr<Data::PictureSprite>)> callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetProductPicture(
        Token(), productID,
        [this, alive, productID, callback = std::move(callback)](
            bool ok, std::shared_ptr<Data::PictureSprite> picture, const std::string&) {
            if (!alive) return;
            if (ok && picture)
                ProductCatalogue::Instance().SetPictureForProduct(productID, picture->texture);
            else
                ShowMessage("Foutmelding", " Kan de icon voor het product met het id " + productID + " niet vinden");
            if (callback) callback(std::move(picture));
        });
}

void CentralManager::GetVariationTexture(const std::string& groupID, const std::string& variationName,
                                         std::function<void(std::shared_ptr<Platform::Texture>)> callback) {
    if (!HasUser()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetVariationTexture(
        Token(), groupID, variationName,
        [this, alive, variationName, callback = std::move(callback)](
            bool ok, std::shared_ptr<Platform::Texture> texture, const std::string&) {
            if (!alive) return;
            // A failed download ends with the message and the callback isn't called, so a callback
            // that does run has a texture.
            if (!ok || !texture) {
                ShowMessage("Foutmelding", "Kan de variatieTexture niet downloaden voor " + variationName);
                return;
            }
            if (callback) callback(std::move(texture));
        });
}

// This method and the four after it pass the callback straight to apiManager: they don't test for
// a user and show no message. The hook in Awake therefore tests HasUser itself before it calls
// GetTestProduct.
void CentralManager::GetTestProducts(Data::ApiManager::ProductIndexCallback callback) {
    apiManager.GetUnPublishedProducts(Token(), std::move(callback));
}

void CentralManager::GetTestProduct(const std::string& id, Data::ApiManager::ProductCallback callback) {
    apiManager.GetTestProduct(Token(), id, std::move(callback));
}

void CentralManager::UpdateProduct(const std::string& id, const bj::object& json,
                                   Data::ApiManager::TextCallback callback) {
    apiManager.UpdateProduct(id, Token(), json, std::move(callback));
}

void CentralManager::UpdateVariationGroupProfile(const std::string& id, const bj::object& json,
                                                 Data::ApiManager::TextCallback callback) {
    apiManager.UpdateVariationGroupProfile(id, Token(), json, std::move(callback));
}

void CentralManager::GetCompatibleVersion(Data::ApiManager::VersionCallback callback) {
    apiManager.GetCompatibleVersion(std::move(callback));
}

// --- Catalogue population ---

void CentralManager::PopulateProductCatalogue(std::function<void()> callback) {
    if (!HasUser()) return;
    // Taking a new number turns any fill still running into an old one: its answers no longer
    // match fillGeneration_ and can't store products or change the state.
    const uint64_t fill = ++fillGeneration_;
    ProductCatalogue& catalogue = ProductCatalogue::Instance();
    const std::string owner = OwnerKey(*_currentUser);
    // OnUserChanged has usually set the owner already. The test is repeated because this method
    // can also run without that event, and the owner's key can have changed in between.
    if (owner != catalogueOwner_) {
        catalogue.Clear();
        catalogueOwner_ = owner;
    }
    fillState_ = FillState::Running;
    missingRecords_ = 0;

    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    apiManager.GetProductCatalogueIndex(Token(), [this, alive, fill, callback = std::move(callback)](
                                                     bool ok, std::optional<std::vector<Data::ProductReference>> index,
                                                     const std::string& error) {
        // A fill that was replaced before its index arrived ends here without its callback. A
        // failed index also ends without it; that outcome shows in fillState_.
        if (!alive || fill != fillGeneration_) return;
        if (!ok || !index) {
            fillState_ = FillState::Failed;
            ShowJsonError("error", error);
            return;
        }
        // An empty index has to be finished here: with no records requested, no answer would come
        // to complete the count below.
        if (index->empty()) {
            fillState_ = FillState::Done;
            ProductCatalogue::Instance().InvokeReady();
            if (callback) callback();
            return;
        }
        // Every answer counts, failures included; the last one finishes the fill. Records are
        // stored here rather than by GetProductMetaData, so that answers of a fill that a new
        // login replaced never reach the new user's catalogue.
        auto answered = std::make_shared<size_t>(0);
        // The counters are shared pointers because the lambda is copied for each entry and the
        // copies must add to the same count. The total is fixed before the loop, so an early
        // answer can't finish the fill too soon. With three entries of which one fails, answered
        // goes 1, 2, 3 and the third answer reports 1 missing of 3.
        auto missing = std::make_shared<size_t>(0);
        const size_t total = index->size();
        for (const Data::ProductReference& entry : *index) {
            GetProductMetaData(entry.ID, false,
                               [this, alive, fill, answered, missing, total, callback](std::optional<Data::ProductData> product) {
                                   if (!alive) return;
                                   // An outdated fill keeps counting so that its callback still
                                   // runs after the last answer, but it stores nothing and leaves
                                   // fillState_, missingRecords_ and the ready notification to the
                                   // fill that replaced it.
                                   const bool current = fill == fillGeneration_;
                                   if (product && current) ProductCatalogue::Instance().AddProductMetaData(*product);
                                   if (!product) ++*missing;
                                   if (++*answered != total) return;
                                   if (current) {
                                       missingRecords_ = *missing;
                                       fillState_ = FillState::Done;
                                       // Told, not hidden: a catalogue short of products looks complete.
                                       Net::Notices::CatalogueIncomplete(*missing, total);
                                       ProductCatalogue::Instance().InvokeReady();
                                   }
                                   if (callback) callback();
                               });
        }
    });
}

// --- Versions ---

std::optional<bool> CentralManager::IsAppOlderThan(const std::string& versionText) const {
    // Three outcomes: true for older, false for equal or newer, nullopt when the text can't be
    // used, in which case a message has already been shown.
    if (versionText.empty()) {
        ShowMessage("Foutmelding", "geen minimum versie beschikbaar");
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = versionText;
    // The last part has no dot after it: find gives npos, substr takes the whole rest and the loop
    // ends. Empty parts are kept, so "1..2" gives three parts and fails on the middle one, and
    // "1.2.3." gives four and fails on the count.
    for (;;) {
        const size_t dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    std::optional<int> a, b, c;
    if (parts.size() == 3) {
        a = WholeNumber(parts[0]);
        b = WholeNumber(parts[1]);
        c = WholeNumber(parts[2]);
    }
    if (!a || !b || !c) {
        ShowMessage("Foutmelding", "Geen juiste backend response");
        return std::nullopt;
    }
    // The built-in version stands in when there is no Versioning instance.
    const std::string app = Versioning::Instance() ? Versioning::Instance()->version : Versioning::kBuiltInVersion;
    const int M = Versioning::VersionPart(app, 0);
    const int m = Versioning::VersionPart(app, 1);
    const int build = Versioning::VersionPart(app, 2);
    // Parts are compared as numbers, and a later part counts only if the earlier ones are equal.
    // App 2.9.5 against 2.10.0: 2 equals 2, then 9 < 10 gives true, whereas comparing text would
    // put "2.9" after "2.10". Equal versions give false.
    if (M != *a) return M < *a;
    if (m != *b) return m < *b;
    return build < *c;
}

// The minimum is checked first and ends the check, so a user on an unsupported version isn't also
// offered the optional update. An unusable version counts as not older, so it doesn't force an
// update. App 2.3.0 with minimum 2.0.0 and latest 2.4.0 passes the first test and gets the dialog
// from the second.
void CentralManager::CheckVersionDocument(const bj::object& versionInfo) {
    if (IsAppOlderThan(VersionText(versionInfo, "minimumSupportedVersion")).value_or(false)) {
        ShowMessage(kUpdateTitle, kUnsupportedText, [this, alive = MakeRef<CentralManager>()] {
            if (alive) OpenStorePage();
        }, "Download");
        return;
    }
    if (!IsAppOlderThan(VersionText(versionInfo, "latestVersion")).value_or(false)) return;
    // Runs for either button; "Later" arrives as false and changes nothing, so the offer returns
    // at the next check.
    auto answer = [this, alive = MakeRef<CentralManager>()](bool download) {
        if (download && alive) OpenStorePage();
    };
    if (Messenger* messenger = Messenger::Instance())
        messenger->AddDialog(kUpdateTitle, kOutdatedText, answer, "Download", "Later");
    else
        Platform::Log::Warning(std::string("[CentralManager] ") + kUpdateTitle + ": " + kOutdatedText);
}

// --- Lifecycle ---

void CentralManager::Awake() {
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    ProductCatalogue::SessionHooks hooks;
    // Without a user the catalogue is told at once that there is no record, so no product
    // request waits for an answer that will never come.
    hooks.getProductMetaData = [this, alive](const std::string& id, ProductCatalogue::SessionHooks::RecordCallback done) {
        if (!alive || !HasUser()) {
            done(std::nullopt);
            return;
        }
        GetProductMetaData(id, false, std::move(done));
    };
    hooks.getTestProduct = [this, alive](const std::string& id, ProductCatalogue::SessionHooks::RecordCallback done) {
        if (!alive || !HasUser()) {
            done(std::nullopt);
            return;
        }
        // A product delivered with a failed answer is discarded, so the catalogue gets either a
        // record from a successful answer or nullopt.
        GetTestProduct(id, [done](bool ok, std::optional<Data::ProductData> product, const std::string&) {
            done(ok ? std::move(product) : std::nullopt);
        });
    };
    // Looks the token up at the time of the call, so the catalogue gets the renewed one after
    // RefreshSession and an empty one after LogOut.
    hooks.token = [this, alive]() -> std::string { return alive ? Token() : std::string(); };
    ProductCatalogue::Instance().SetSessionHooks(std::move(hooks));

    // A record asked for its missing picture fetches it through the session (nothing without a user).
    Data::ProductData::SetPictureRequester(
        [this, alive](const std::string& productId, Data::ProductData::PictureCompletion done) {
            // done runs only when there is a texture. Without one the requester gets no answer, so
            // it must not count on one.
            if (!alive) return;
            GetProductPicture(productId, [done = std::move(done)](std::shared_ptr<Data::PictureSprite> picture) {
                if (picture && picture->texture) done(picture->texture);
            });
        });
}

void CentralManager::Start() {
    // This lambda uses the component without testing a reference; it relies on OnDestroy
    // disconnecting the handler.
    userChangedHandler_ = UserChanged.Add([this](UserPtr user) { OnUserChanged(std::move(user)); });
    Platform::Engine* engine = Platform::Engine::Current();
    if (!engine) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    engine->WaitSeconds(Platform::Component::Token(), kVersionCheckDelaySeconds, [this, alive] {
        if (!alive) return;
        GetCompatibleVersion([this, alive](bool ok, const bj::object& versionInfo) {
            // A document that is missing or no JSON object ends the check without a message.
            if (alive && ok) CheckVersionDocument(versionInfo);
        });
    });
}

void CentralManager::FixedUpdate() {
    // The timer is reset as soon as the request is sent, not when the answer comes; otherwise the
    // following steps would find the time still exceeded and send more requests.
    if (timer.Elapsed(Now()) > kSessionRefreshSeconds) {
        // Once per login: only the next login starts the timer again.
        RefreshSession({});
        timer.Reset();
    }
}

// Acts only when the width or height differs from the saved one. The size is saved even if
// applyResolution isn't set, so a handler assigned later is first called at the next change of
// size.
void CentralManager::Update() {
    const int width = Platform::Screen::Width();
    const int height = Platform::Screen::Height();
    if (width == savedScreenRes[0] && height == savedScreenRes[1]) return;
    if (applyResolution) applyResolution(width, height);
    savedScreenRes[0] = width;
    savedScreenRes[1] = height;
}

void CentralManager::OnApplicationPause(bool paused) {
    // Acts on resume, not on pause. The token test matters after LogOut: the user object is still
    // there but its token is empty, and without the test a refresh would fail and tell a
    // logged-out user that the session had expired.
    if (paused || !HasUser() || Token().empty()) return;
    Platform::Ref<CentralManager> alive = MakeRef<CentralManager>();
    RefreshSession([this, alive](bool ok) {
        if (ok || !alive) return;
        ShowMessage("Sessie verlopen", "Uw sessie is verlopen.Log opnieuw in om door te kunnen gaan",
                    [this, alive] {
                        if (!alive) return;
                        // When sessionExpiredLogOut is set, it replaces LogOut rather than adding
                        // to it, so the function assigned there has to end the session itself.
                        if (sessionExpiredLogOut)
                            sessionExpiredLogOut();
                        else
                            LogOut();
                    });
    });
}

// The hooks and the picture requester are held outside this component and refer to it, so they are
// replaced by empty ones here.
void CentralManager::OnDestroy() {
    userChangedHandler_.Disconnect();
    ProductCatalogue::Instance().SetSessionHooks({});
    Data::ProductData::SetPictureRequester({});
}

}  // namespace Velto
