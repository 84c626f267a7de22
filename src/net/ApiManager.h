#pragma once
// The typed face of the backend: one operation per endpoint. Each builds its path (ids and
// names percent-encoded as single path segments) and body, sends it through the
// WebRequester or, for pictures and textures, through the DownloadManager and its cache,
// parses the answer into the records and calls back with a success flag, the result and an
// error text (empty on success). It keeps no state; the central manager owns one and passes
// the session token. Callbacks run on the main thread, in completion order.
#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Account.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Product.h"
#include "platform/http/HttpClient.h"
#include "platform/Math.h"
#include "platform/Texture.h"

namespace Velto::Data {

// A picture: the whole of a texture, pivot in the centre.
struct PictureSprite {
    std::shared_ptr<Platform::Texture> texture;
    Platform::Vector2 rectPosition{0.0f, 0.0f};
    Platform::Vector2 rectSize{0.0f, 0.0f};  // pixels
    Platform::Vector2 pivot{0.5f, 0.5f};
};

class ApiManager {
public:
    using Bytes = Platform::Http::Bytes;

    using PostCallback = std::function<void(bool success, const std::string& error)>;
    using LoginCallback = std::function<void(bool success, std::optional<User> user, const std::string& error)>;
    using LocationCallback = std::function<void(bool success, std::vector<Location> locations, const std::string& error)>;
    using ConfigurationCallback =
        std::function<void(bool success, std::optional<ConfigurationData> configuration, const std::string& error)>;
    using ProductIndexCallback = std::function<void(bool success, std::optional<std::vector<ProductReference>> index,
                                                    const std::string& error)>;
    using ProductCallback = std::function<void(bool success, std::optional<ProductData> product, const std::string& error)>;
    using TextureCallback =
        std::function<void(bool success, std::shared_ptr<Platform::Texture> texture, const std::string& error)>;
    using PictureCallback =
        std::function<void(bool success, std::shared_ptr<PictureSprite> picture, const std::string& error)>;
    using ReferenceAreasCallback =
        std::function<void(bool success, std::optional<std::vector<SubAreaData>> areas, const std::string& error)>;
    using TextualQuestionsCallback = std::function<void(bool success, const std::string& response)>;
    using RefreshSessionCallback = std::function<void(bool success)>;
    // The version document; an empty object when the request failed or the body is no object.
    using VersionCallback = std::function<void(bool success, const boost::json::object& versionInfo)>;
    using TextCallback = std::function<void(bool success, const std::string& response)>;

    static inline const std::string noCatalogueText = "No catalogue, please try again later.";

    // Planner login; sends nothing and never calls back when the e-mail is empty or the callback missing.
    void Login(const std::string& email, const std::string& password, LoginCallback callback);
    // Resident login; likewise when the zip code, house number or PIN is empty (the addition may be).
    void Login(const std::string& zipCode, const std::string& houseNumber, const std::string& houseNumberAddition,
               const std::string& pin, LoginCallback callback);
    // Ends the session of the token on the backend (POST "/logout"); nothing waits for the answer.
    void Logout(const std::string& token);

    void PostTerms(const std::string& token, PostCallback callback);
    void GetTextualQuestions(const std::string& token, TextualQuestionsCallback callback);
    void PostTextualQuestions(const std::string& token, const std::string& json, TextualQuestionsCallback callback);
    void GetLocations(const std::string& token, LocationCallback callback);
    void GetReferenceAreas(const std::string& token, ReferenceAreasCallback callback);
    void GetLatestConfiguration(const std::string& token, const std::string& id, bool debug,
                                ConfigurationCallback callback);
    void PostConfiguration(const std::string& configID, const boost::json::object& config, const std::string& token,
                           PostCallback callback);
    void OrderLocationAsTenant(const std::string& locationID, const std::string& token, PostCallback callback);
    void PostScreenshots(const std::string& subareaID, const std::string& sideName, const Bytes& bytes,
                         const std::string& token, PostCallback callback);
    void GetProductCatalogueIndex(const std::string& token, ProductIndexCallback callback);
    void GetProductMetaData(const std::string& token, const std::string& productID, ProductCallback callback);
    void GetProductPicture(const std::string& token, const std::string& productID, PictureCallback callback);
    void GetVariationTexture(const std::string& token, const std::string& id, const std::string& variationName,
                             TextureCallback callback);
    void GetUnPublishedProducts(const std::string& token, ProductIndexCallback callback);
    void GetTestProduct(const std::string& token, const std::string& productID, ProductCallback callback);
    void UpdateProduct(const std::string& id, const std::string& token, const boost::json::object& json,
                       TextCallback callback);
    // The callback (optional) hears whether the backend took the profiles.
    void UpdateVariationGroupProfile(const std::string& id, const std::string& token, const boost::json::object& json,
                                     TextCallback callback = {});
    void GetCompatibleVersion(VersionCallback callback);
    void RefreshSession(const std::string& token, RefreshSessionCallback callback);
    // The same, also handing over the token the backend renewed the session under ("id" of the
    // answer; empty when it sent none): the token sent stops working once it answered.
    using RenewedSessionCallback = std::function<void(bool success, const std::string& renewedToken)>;
    void RefreshSessionToken(const std::string& token, RenewedSessionCallback callback);

    // Served by the backend; no flow calls them.
    void PostDesign(const std::string& configID, const std::string& designJson, const std::string& token,
                    PostCallback callback);
    void DeleteDesign(const std::string& configID, const std::string& designID, const std::string& token,
                      PostCallback callback);

    // The picture rule: when width or height is 256 or more, the longer side becomes 256 and
    // the other is divided by (longer / 256), every division truncating (1000 x 500 -> 256 x 166).
    static void PictureSize(int width, int height, int& newWidth, int& newHeight);
    // Decodes picture bytes into a texture named productID + "_thumb", shrunk by PictureSize.
    static std::shared_ptr<PictureSprite> MakePicture(const std::string& productID, const Bytes& bytes);
};

}  // namespace Velto::Data
