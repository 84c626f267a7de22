#pragma once
// The product editor's model of one editing session (a scene singleton).
//
// It loads the test product chosen on the selection screen (EditorSelection), shows it
// (EditProduct) with one handle per connection point and per sub-product anchor (Connector),
// keeps the selection in step with the transform gizmo, and builds and uploads the edits:
//
//   POST "/product/{id}/storeProductEdits"           the connection points, anchors, material
//                                                     properties and box size (BuildProductEdits)
//   POST "/variation/{groupId}/updateProfileOptions"  per group with profiles (BuildProfileOptions)
//
// The handles live only in the scene until saved; a save that fails keeps them and says which
// post did not arrive. The profiles edited here are the product record's own (the groups of
// `Product()`), so the profile list and the save read the same data. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "core/SceneSingleton.h"
#include "data/Product.h"
#include "data/VariationGroupCollection.h"
#include "planner/editor/EditConnector.h"
#include "platform/Signal.h"

namespace Platform {
class Material;
}

class EditProduct;

// What the selection screen chose, for the editor state that follows.
struct EditorSelection {
    static inline std::optional<Velto::Data::ProductReference> SelectedReference;
    static inline std::shared_ptr<Velto::Data::ProductData> SelectedProduct;
};

class EditController : public ArvoTools::Util::SceneSingleton<EditController> {
public:
    using ProductPtr = std::shared_ptr<Velto::Data::ProductData>;
    using PostCallback = std::function<void(bool success, const std::string& text)>;

    // How the edits reach the backend; the default goes through the central manager.
    struct Uploader {
        std::function<void(const std::string& productId, const boost::json::object&, PostCallback)> productEdits;
        std::function<void(const std::string& groupId, const boost::json::object&, PostCallback)> profileOptions;
        // The test product with its files; the default asks the product catalogue.
        std::function<void(const std::string& id, std::function<void(bool, ProductPtr)>)> fetchTestProduct;
    };
    static Uploader DefaultUploader();
    Uploader uploader = DefaultUploader();

    // Editor data: the material of the displayed model.
    std::shared_ptr<Platform::Material> defaultMat;

    std::vector<Connector*> Connectors;  // connection points first (product order), then anchors
    VariationGroupCollection<Connector> VariationGroups;
    Connector* SelectedConnector = nullptr;
    EditProduct* GetEditProduct() const { return editProduct_; }
    const ProductPtr& Product() const { return product_; }

    Platform::Signal<const void*, Connector*> ConnectorSelectionChanged;
    Platform::Signal<const void*, Connector*> ConnectorChanged;
    Platform::Signal<const void*, Connector*> ConnectorRemoved;
    Platform::Signal<> ConnectorAddedToProfileGroup;
    Platform::Signal<> ProductReady;
    // After every upload, with its result (true only when every post was confirmed).
    Platform::Signal<bool> UploadFinished;

    // Subscribes to the gizmo and fetches the selected test product.
    void Initialise();
    // What happens when the product has arrived (also the entry for tests).
    void Load(ProductPtr data);
    void CreateEditProduct(const ProductPtr& data);
    void LoadConnectionData(const Velto::Data::ProductData& data);
    void LoadSubproductLocations(const Velto::Data::ProductData& data);
    Connector& AddExistingConnector(const Velto::Data::ConnectorData& data);
    Connector& AddExistingSubproductAnchor(const std::string& name, const std::string& id, Platform::Color color,
                                           const PosRot& location);
    // A new anchor of the group where the main camera's ray through the screen point meets
    // the model; null (and a log line) when it meets nothing.
    Connector* AddSubproductAnchor(const std::string& groupID, Platform::Vector2 screenPosition);
    void RemoveConnector(Connector* connector);
    void AddLocToProfile(Velto::Data::VariationProfile& profile, const std::string& uniqueID);
    void RemoveLocFromProfile(Connector* connector, Velto::Data::VariationProfile& profile);
    void SetSelectedConnector(const void* sender, Connector* connector);
    std::vector<std::string> GetUniqueVariationGroupNames() const;
    // The handle whose pose matches the location (position and rotation), or null.
    Connector* FindConnectorFor(const PosRot& location) const;
    Connector* FindConnectorByUniqueID(const std::string& uniqueID) const;

    // The two bodies of a save.
    boost::json::object BuildProductEdits() const;
    static boost::json::object BuildProfileOptions(const Velto::Data::VariationGroup& group);
    // Builds and posts the edits; false when an upload is still running or nothing is loaded.
    bool SaveConfig();
    bool Uploading() const { return pendingPosts_ > 0; }

    // Typed values are outside input: a number within these bounds, or nothing.
    static constexpr float kMaxPosition = 100.0f;    // metres from the product's origin
    static constexpr float kMaxRotation = 36000.0f;  // degrees
    static std::optional<float> ReadTypedNumber(const std::string& text, float limit);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnGizmoSelectionChanged();
    void OnGizmoSelectionDeleted(const std::vector<Platform::SceneObject*>& objects);
    void OnGizmoAltered(Platform::SceneObject& object);
    void Watch(Connector& c);
    void FinishPost(const std::string& what, bool ok, const std::string& text);

    ProductPtr product_;
    EditProduct* editProduct_ = nullptr;
    bool initialised_ = false;
    int pendingPosts_ = 0;
    std::vector<std::string> failures_;
    std::string uploadError_;
    std::vector<Platform::Connection> gizmoConnections_;
    std::vector<Platform::Connection> handleConnections_;
};
