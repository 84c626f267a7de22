/*
 * Turns method calls into backend requests and the answers into typed records. Each request method
 * moves the caller's callback into a lambda that outlives the call; no lambda captures the manager
 * itself, only values. JSON answers come back through the WebRequester and are parsed in that
 * lambda, while pictures and textures come through the DownloadManager and are decoded by
 * ImageConverter where needed. The operations differ in what a success flag promises: for some of
 * them the record can still be missing, so a caller checks the result as well as the flag.
 */
#include "net/ApiManager.h"

#include "core/UserNotice.h"

#include <boost/json.hpp>

#include <span>

#include "loaders/ImageConverter.h"
#include "loaders/TextureUtils.h"
#include "data/Json.h"
#include "net/DownloadManager.h"
#include "net/TransferLimits.h"
#include "net/UrlPath.h"
#include "net/WebRequester.h"
#include "platform/Log.h"

namespace Velto::Data {

namespace {

namespace bj = boost::json;
using Velto::Net::EncodePathSegment;

// A record list from the "result" array; nothing when the body has none.
std::optional<std::vector<ProductReference>> ReadIndex(const std::string& body, std::string& error) {
    auto parsed = ProductReference::ParseList(body);
    if (!parsed) {
        // Reaches the caller through the reference: GetUnPublishedProducts passes it on,
        // GetProductCatalogueIndex puts its own fixed text in its place.
        error = parsed.Error();
        return std::nullopt;
    }
    return std::move(parsed).Value();
}

// The product record in a body's "result" member; nothing when the body or the record is unreadable.
std::optional<ProductData> ReadProduct(const std::string& body) {
    // The parser's reason stays in this function; callers learn only that there is no product.
    std::string error;
    // Three things must hold in turn: the body is JSON, it has a "result" member, and that member
    // parses as a product. The member is written back to text because ProductData::Parse is fed
    // text here, not a JSON value.
    if (auto json = Json::ParseText(body, error))
        if (const bj::value* result = Json::Member(*json, "result"))
            if (auto parsed = ProductData::Parse(Json::WriteCompact(*result))) return std::move(parsed).Value();
    return std::nullopt;
}

// Shared ending of both logins, calling back exactly once on each path. It does not test the
// callback, which holds because both Login overloads return early when it is missing.
void HandleLogin(bool ok, const std::string& text, const std::string& email, const ApiManager::LoginCallback& callback) {
    if (!ok) {
        callback(false, std::nullopt, text);
        return;
    }
    auto user = User::Parse(text);
    if (!user) {
        callback(false, std::nullopt, user.Error());
        return;
    }
    User u = std::move(user).Value();
    // Set from what was typed at the login, not from the answer. After a resident login this field
    // holds the zip code.
    u.Email = email;
    callback(true, std::move(u), "");
}

}  // namespace

void ApiManager::Login(const std::string& email, const std::string& password, LoginCallback callback) {
    // An empty password is not caught here; it is sent and left to the backend to judge.
    if (email.empty() || !callback) return;
    bj::object body;
    body["password"] = password;
    body["email"] = email;
    // The e-mail is captured by copy, since the caller's string may be gone when the answer
    // arrives.
    WebRequester::SendPostRequest("/login", Json::WriteIndented(body), "",
                                  [email, callback = std::move(callback)](bool ok, const std::string& text) {
                                      HandleLogin(ok, text, email, callback);
                                  });
}

void ApiManager::Login(const std::string& zipCode, const std::string& houseNumber,
                       const std::string& houseNumberAddition, const std::string& pin, LoginCallback callback) {
    // The addition is left out of this test and is sent even when empty, so the body has the same
    // four members each time.
    if (zipCode.empty() || houseNumber.empty() || pin.empty() || !callback) return;
    bj::object body;
    body["zipCode"] = zipCode;
    body["houseNumber"] = houseNumber;
    body["houseNumberAddition"] = houseNumberAddition;
    // The PIN travels under the same key as the planner's password.
    body["password"] = pin;
    WebRequester::SendPostRequest("/loginResident", Json::WriteIndented(body), "",
                                  [zipCode, callback = std::move(callback)](bool ok, const std::string& text) {
                                      HandleLogin(ok, text, zipCode, callback);
                                  });
}

// The body is empty, so the token is the only thing that tells the backend who accepts. The
// answer's text is passed on after a success too; a caller goes by the flag, not by whether the
// text is empty.
void ApiManager::PostTerms(const std::string& token, PostCallback callback) {
    WebRequester::SendPostRequest("/acceptTerms", std::string(), token,
                                  [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, text);
                                  });
}

// The body is handed over as received, without parsing. On failure the same parameter carries the
// error text.
void ApiManager::GetTextualQuestions(const std::string& token, TextualQuestionsCallback callback) {
    WebRequester::SendGetRequest("/questions", token,
                                 WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
                                     if (callback) callback(ok, text);
                                 }));
}

// The JSON is sent exactly as given, so building a valid document is up to the caller.
void ApiManager::PostTextualQuestions(const std::string& token, const std::string& json,
                                      TextualQuestionsCallback callback) {
    WebRequester::SendPostRequest("/questions", json, token,
                                  [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, text);
                                  });
}

// The whole answer is parsed as one Location and a list is put around it: a success delivers
// exactly one entry, a failure an empty list.
void ApiManager::GetLocations(const std::string& token, LocationCallback callback) {
    WebRequester::SendGetRequest(
        "/locations", token, WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            if (!ok) {
                callback(false, {}, text);
                return;
            }
            auto location = Location::Parse(text);
            if (!location) {
                callback(false, {}, location.Error());
                return;
            }
            std::vector<Location> list;
            list.push_back(std::move(location).Value());
            callback(true, std::move(list), "");
        }));
}

// An unreadable answer counts as a failure although the request itself succeeded, and then the
// parser's error is the text. The areas are set only together with success.
void ApiManager::GetReferenceAreas(const std::string& token, ReferenceAreasCallback callback) {
    WebRequester::SendGetRequest(
        "/referenceSubAreas", token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            if (!ok) {
                callback(false, std::nullopt, text);
                return;
            }
            auto areas = SubAreaData::ParseList(text);
            if (!areas) {
                callback(false, std::nullopt, areas.Error());
                return;
            }
            callback(true, std::move(areas).Value(), "");
        }));
}

void ApiManager::GetLatestConfiguration(const std::string& token, const std::string& id, bool debug,
                                        ConfigurationCallback callback) {
    (void)debug;  // kept for the callers; it changes nothing
    // Encoding the id keeps characters in it from changing the path: "a/b" is sent as "a%2Fb" and
    // stays one segment.
    WebRequester::SendGetRequest(
        "/configuration/" + EncodePathSegment(id), token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            if (!ok) {
                callback(false, std::nullopt, text);
                return;
            }
            auto config = ConfigurationData::Parse(text, false);
            // Turning a parse error into a failure means that a caller who sees success has a
            // configuration.
            if (!config) {
                callback(false, std::nullopt, config.Error());
                return;
            }
            callback(true, std::move(config).Value(), "");
        }));
}

// The answer's text is passed on only after a failure; a success gives an empty string, unlike
// PostTerms, which forwards the text either way.
void ApiManager::PostConfiguration(const std::string& configID, const bj::object& config, const std::string& token,
                                   PostCallback callback) {
    WebRequester::SendPostRequest("/configuration/" + EncodePathSegment(configID), Json::WriteCompact(config), token,
                                  [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, ok ? std::string() : text);
                                  });
}

// No choices are sent along: the body is empty, and the location in the path and the token are the
// whole message.
void ApiManager::OrderLocationAsTenant(const std::string& locationID, const std::string& token, PostCallback callback) {
    WebRequester::SendPostRequest("/locations/" + EncodePathSegment(locationID) + "/setFinalChoices", std::string(),
                                  token, [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, ok ? std::string() : text);
                                  });
}

// The image bytes are the entire body, with nothing wrapped around them. Which subarea and side
// they show is said only in the path.
void ApiManager::PostScreenshots(const std::string& subareaID, const std::string& sideName, const Bytes& bytes,
                                 const std::string& token, PostCallback callback) {
    WebRequester::SendPostRequest(
        "/locations/" + EncodePathSegment(subareaID) + "/send3DImages/" + EncodePathSegment(sideName), bytes, token,
        [callback = std::move(callback)](bool ok, const std::string& text) {
            if (callback) callback(ok, ok ? std::string() : text);
        });
}

// A failed request, an unreadable body and an empty list all end alike, as a failure with
// noCatalogueText, so a caller cannot tell them apart. A success therefore means at least one
// product.
void ApiManager::GetProductCatalogueIndex(const std::string& token, ProductIndexCallback callback) {
    WebRequester::SendGetRequest(
        "/publishedProducts", token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            std::string error;
            std::optional<std::vector<ProductReference>> index;
            // Skipped after a failed request, so that an error text is not parsed as a list.
            if (ok) index = ReadIndex(text, error);
            if (ok && index && !index->empty())
                callback(true, std::move(index), "");
            else
                callback(false, std::nullopt, noCatalogueText);
        }));
}

void ApiManager::GetProductMetaData(const std::string& token, const std::string& productID, ProductCallback callback) {
    WebRequester::SendGetRequest(
        "/product/" + EncodePathSegment(productID), token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            if (!ok) {
                // A failed request hands over a default-constructed record, not an empty optional.
                // Testing the optional alone would take this for a product, so the flag comes
                // first.
                callback(false, ProductData{}, text);
                return;
            }
            std::optional<ProductData> product = ReadProduct(text);
            if (!product) {
                // The notice does not end the call: the callback below still runs, with success
                // and an empty optional. A caller must test the product before using it.
                UserNotice::ShowJsonError("could not parse product data", text);
            }
            callback(true, std::move(product), "");
        }));
}

void ApiManager::PictureSize(int width, int height, int& newWidth, int& newHeight) {
    newWidth = width;
    newHeight = height;
    // Both outputs already hold the input size, so a small picture leaves here unchanged. Past
    // this line the longer side is at least 256, which keeps the divisors below from being 0.
    if (width < 256 && height < 256) return;
    if (height < width) {
        newWidth = 256;
        // A very flat picture can reach 0 here: 1000 x 2 gives 1000 / 256 = 3 and 2 / 3 = 0. The
        // resampling in TextureUtils makes such a side 1.
        newHeight = height / (width / 256);
    } else {
        newHeight = 256;
        // A portrait of 300 x 900 gives 900 / 256 = 3 and 300 / 3 = 100, so 100 x 256. A square
        // skips the division: 512 x 512 becomes 256 x 256.
        newWidth = width < height ? width / (height / 256) : 256;
    }
}

// Returns null when the bytes do not decode. Belongs on the main thread, because the resampling
// does, and it blocks until the shrinking is done.
std::shared_ptr<PictureSprite> ApiManager::MakePicture(const std::string& productID, const Bytes& bytes) {
    auto texture = ImageConverter::ParseTexture(productID, std::span<const uint8_t>(bytes.data(), bytes.size()));
    if (!texture) return nullptr;
    texture->SetName(productID + "_thumb");
    int w = 0, h = 0;
    PictureSize(texture->GetWidth(), texture->GetHeight(), w, h);
    // A picture whose computed size equals its own, such as 256 x 100, is not resampled.
    if (w != texture->GetWidth() || h != texture->GetHeight()) TextureUtils::Bilinear(*texture, w, h);
    auto sprite = std::make_shared<PictureSprite>();
    // The size is read back from the texture, not taken from w and h, since a side computed as 0
    // has become 1 by now. It must also be read before the move below, which leaves the local
    // pointer empty.
    sprite->rectSize = Platform::Vector2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
    sprite->texture = std::move(texture);
    return sprite;
}

// Decoding and shrinking happen in the completion callback through MakePicture, whereas
// GetVariationTexture prefers an image that was decoded beforehand.
void ApiManager::GetProductPicture(const std::string& token, const std::string& productID, PictureCallback callback) {
    DownloadManager::Instance().Download(
        "/product/" + EncodePathSegment(productID) + "/picture", "0", true, token, DownloadManager::DownloadType::BYTE,
        false,
        [productID, callback = std::move(callback)](bool ok, const std::string& message, const std::string&,
                                                     DownloadManager::DownloadType, const std::string*,
                                                     const Bytes* bytes) {
            std::shared_ptr<PictureSprite> picture;
            // The picture stays null when there are no bytes or they do not decode, yet the flag
            // passed on is still that of the download. A caller must check the pointer even on
            // success.
            if (ok && bytes) picture = MakePicture(productID, *bytes);
            if (callback) callback(ok, std::move(picture), ok ? std::string() : message);
        },
        "GetProductPicture", false);
}

void ApiManager::GetVariationTexture(const std::string& token, const std::string& id, const std::string& variationName,
                                     TextureCallback callback) {
    // Kept in a variable because the same path is both requested and used to choose the transfer
    // kind.
    const std::string command = "/variation/" + EncodePathSegment(id) + "/texture/" + EncodePathSegment(variationName);
    // The download manager has decoded the image off the main thread already: that picture is
    // used (requests of the same texture at once share it); the bytes are decoded here only
    // when it has none.
    DownloadManager::Instance().Download(
        command, "0", true, token, DownloadManager::DownloadType::BYTE, Velto::Net::TransferKindForCommand(command), true,
        [id, callback = std::move(callback)](const DownloadManager::Delivery& d) {
            std::shared_ptr<Platform::Texture> texture;
            if (d.success && d.decoded && d.decoded->texture) {
                texture = d.decoded->texture;
                // This renames the shared texture itself, so its other holders see the new name
                // too.
                texture->SetName(id + "_texture");
            } else if (d.success && d.bytes) {
                // A failed decode leaves the texture null while the flag stays true, so the
                // pointer needs its own check.
                texture = ImageConverter::ParseTexture(id, std::span<const uint8_t>(d.bytes->data(), d.bytes->size()));
            }
            if (callback) callback(d.success, std::move(texture), d.success ? std::string() : d.message);
        },
        "GetVariationTexture", true);
}

// Unlike the published catalogue, an empty list is a success here, and request and parse errors
// reach the caller in their own words.
void ApiManager::GetUnPublishedProducts(const std::string& token, ProductIndexCallback callback) {
    WebRequester::SendGetRequest(
        "/testProducts", token, WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            if (!ok) {
                callback(false, std::nullopt, text);
                return;
            }
            std::string error;
            auto index = ReadIndex(text, error);
            if (!index) {
                callback(false, std::nullopt, error);
                return;
            }
            callback(true, std::move(index), "");
        }));
}

void ApiManager::GetTestProduct(const std::string& token, const std::string& productID, ProductCallback callback) {
    // The query is added after the id is encoded, so its question mark remains a separator instead
    // of becoming part of the id.
    WebRequester::SendGetRequest(
        "/product/" + EncodePathSegment(productID) + "?unpublishAllowed=true", token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            // Stands before the tests below, so the text is logged for failed requests and for
            // calls without a callback as well.
            Platform::Log::Debug("testProduct: " + text);
            if (!callback) return;
            if (!ok) {
                callback(false, ProductData{}, text);
                return;
            }
            std::optional<ProductData> product = ReadProduct(text);
            // An unreadable record arrives as success with an empty optional and, unlike in
            // GetProductMetaData, without a notice to the user.
            callback(true, std::move(product), "");
        }));
}

// The text goes to the callback after success and failure alike; the flag says whether it is an
// answer or an error.
void ApiManager::UpdateProduct(const std::string& id, const std::string& token, const bj::object& json,
                               TextCallback callback) {
    WebRequester::SendPostRequest("/product/" + EncodePathSegment(id) + "/storeProductEdits", Json::WriteCompact(json),
                                  token, [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, text);
                                  });
}

// The callback defaults to an empty function, and calling an empty std::function throws, so the
// test inside the lambda is needed.
void ApiManager::UpdateVariationGroupProfile(const std::string& id, const std::string& token, const bj::object& json,
                                             TextCallback callback) {
    WebRequester::SendPostRequest("/variation/" + EncodePathSegment(id) + "/updateProfileOptions",
                                  Json::WriteCompact(json), token,
                                  [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, text);
                                  });
}

void ApiManager::GetCompatibleVersion(VersionCallback callback) {
    WebRequester::SendGetRequest(
        "/versionInfo", "", WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            std::string error;
            std::optional<bj::value> json;
            if (ok) json = Json::ParseText(text, error);
            // An array or a bare number is valid JSON too, but get_object below requires an
            // object, so those count as a failure.
            if (!ok || !json || !json->is_object()) {
                Platform::Log::Warning("[ApiManager.GetCompatibleVersion] no version document: " + (ok ? error : text));
                callback(false, bj::object());
                return;
            }
            callback(true, json->get_object());
        }));
}

void ApiManager::Logout(const std::string& token) {
    // Without a token there is no session to name, so nothing is sent.
    if (token.empty()) return;
    // The lambda captures nothing, so it does not matter whether the caller still exists when the
    // answer comes. A failure is only logged.
    WebRequester::SendPostRequest("/logout", "", token, [](bool ok, const std::string& text) {
        if (!ok) Platform::Log::Info("[ApiManager.Logout] the backend did not confirm the log-out: " + text);
    });
}

// Passes on the flag alone and ignores the body. RefreshSessionToken calls the same endpoint and
// also reads the renewed id.
void ApiManager::RefreshSession(const std::string& token, RefreshSessionCallback callback) {
    WebRequester::SendGetRequest("/refreshSession", token,
                                 WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string&) {
                                     if (callback) callback(ok);
                                 }));
}

void ApiManager::RefreshSessionToken(const std::string& token, RenewedSessionCallback callback) {
    WebRequester::SendGetRequest(
        "/refreshSession", token,
        WebRequester::TextCallback([callback = std::move(callback)](bool ok, const std::string& text) {
            if (!callback) return;
            std::string renewed;
            if (ok) {
                std::string error;
                std::optional<bj::value> json = Json::ParseText(text, error);
                // Becomes null when the body is not JSON, is not an object or has no "id".
                // Otherwise it points into json, which must stay alive while it is used.
                const bj::value* id = json && json->is_object() ? json->get_object().if_contains("id") : nullptr;
                if (id && id->is_string()) renewed = std::string(id->get_string());
            }
            // Success can come with an empty token, for instance when the id is a number instead
            // of a string, so a caller must test the token before storing it.
            callback(ok, renewed);
        }));
}

// The design is sent as given, without a check that it is valid JSON.
void ApiManager::PostDesign(const std::string& configID, const std::string& designJson, const std::string& token,
                            PostCallback callback) {
    WebRequester::SendPostRequest("/configuration/" + EncodePathSegment(configID) + "/design", designJson, token,
                                  [callback = std::move(callback)](bool ok, const std::string& text) {
                                      if (callback) callback(ok, text);
                                  });
}

// The two ids are encoded separately, so the slashes between the path's parts stay separators.
void ApiManager::DeleteDesign(const std::string& configID, const std::string& designID, const std::string& token,
                              PostCallback callback) {
    WebRequester::SendDeleteRequest(
        "/configuration/" + EncodePathSegment(configID) + "/design/" + EncodePathSegment(designID), token,
        [callback = std::move(callback)](bool ok, const std::string& text) {
            if (callback) callback(ok, text);
        });
}

}  // namespace Velto::Data
