#pragma once
// The products of the current room: one ProductController per scene creates them from a saved
// design (structural products first, then the design's products), creates the products a
// planner picks, removes them, keeps the selection, keeps the replacement options per placed
// product (by ProductUniqueID), collects the variation groups shared in the room and totals the
// price.
//
//   auto* pc = ProductController::Instance();
//   pc->LoadStructuralProductList(design->StructuralProducts, [&] {
//       pc->LoadProductList(saves, [&] { ... }, false);   // DesignProductsReady follows
//   });
//
// Ownership: products are children of productRoot (the controller's object unless set) and
// belong to the controller; Products() lists the live ones in creation order. Loading is
// asynchronous (the catalogue completes records through the download cache); a list counts
// every product once, failures included, and finishes when all have reported. Answers that come
// back after the controller or their product is gone are dropped.
//
// Lifecycle: OnEnable subscribes to the tap input, FlowStateChangedEvent and the two variation
// events and installs the room's "remove all products" hook; OnDisable undoes both. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Events.h"
#include "core/SceneSingleton.h"
#include "data/Account.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "data/Product.h"
#include "data/ProductUniqueID.h"
#include "input/InputEvents.h"
#include "platform/Decimal.h"
#include "platform/Math.h"
#include "platform/Signal.h"

namespace Platform {
class Material;
class Transform;
}  // namespace Platform

namespace Velto {

class Product;

// What the products need of the session, read through hooks so that logic tests can set them.
// The defaults ask the central manager (its selected sub-area's design, its user's type).
namespace Session {
std::shared_ptr<Data::DesignData> SelectedDesign();
std::shared_ptr<Data::SubAreaData> CurrentSubArea();
std::optional<Data::AccountType> UserType();
bool IsPlanner();
bool IsTenant();
struct Hooks {
    std::function<std::shared_ptr<Data::DesignData>()> selectedDesign;
    std::function<std::shared_ptr<Data::SubAreaData>()> currentSubArea;
    std::function<std::optional<Data::AccountType>()> userType;
};
// Replaces the hooks (empty members fall back to the central manager); returns the previous ones.
Hooks Install(Hooks hooks);
}  // namespace Session

// The identity of a placed product, built from a product or any object with a text form. The
// one rounding rule (one decimal, half away from zero in the record's formatter) is that of
// ProductUniqueID's own constructor, so every identity in the app agrees.
ProductUniqueID MakeUniqueID(const Product* product);
ProductUniqueID MakeUniqueID(const Product* product, const Platform::Vector3& position);

class ProductController : public ArvoTools::Util::SceneSingleton<ProductController> {
public:
    using ProductOption = Data::ProductOptionsData::ProductOption;
    using ProductCallback = std::function<void(Product*)>;
    using VariationGroupPtr = std::shared_ptr<Data::VariationGroup>;
    enum class SelectionModeType { SINGLE = 0, MULTI = 1 };

    // Editor data.
    Platform::Transform* productRoot = nullptr;
    std::shared_ptr<Platform::Material> defaultMat;

    SelectionModeType SelectionMode = SelectionModeType::SINGLE;
    std::vector<VariationGroupPtr> SceneVariationGroups;
    std::vector<VariationGroupPtr> AllVariationGroups;
    // Raised when the design's products are in place (once per completed design list).
    Platform::Signal<> DesignProductsReady;
    // Raised whenever the list of products changes.
    Platform::Signal<> ProductsChanged;

    ProductController();
    ~ProductController() override;

    // --- Products ---
    std::vector<Product*> Products() const;
    std::vector<Product*> StructuralProducts() const;
    std::vector<Product*> DesignProducts() const;
    bool IsSpawningProducts() const { return _isSpawningProducts; }

    // --- Selection ---
    const std::vector<Product*>& SelectedProducts() const { return selectedProducts_; }
    Product* SelectedProduct() const { return selectedProducts_.empty() ? nullptr : selectedProducts_.front(); }
    void SetSelectedProduct(Product* product);
    void AddSelectedProduct(Product* product);
    void AddProductsToSelection(const std::vector<Product*>& products);
    void RemoveProductFromSelection(Product* product);
    void RemoveProductsFromSelection(const std::vector<Product*>& products);
    void ClearSelectedProducts(Product* unused = nullptr);

    // --- Loading and creating ---
    void LoadStructuralProductList(const std::vector<Data::ProductSaveData>& list, std::function<void()> callback);
    void LoadProductList(const std::vector<Data::ProductSaveData>& list, std::function<void()> callback,
                         bool stillNeedToProcessLimitation);
    void CreateSavedProduct(const Data::ProductSaveData& save, bool isSpawning, bool animate, ProductCallback callback,
                            bool immediateFaceCheck);
    void CreateEmptyProduct(const Data::ProductSaveData& save, bool animate, ProductCallback callback);
    Product* CreateProduct(const Data::ProductData& record);

    // --- Removing ---
    void RemoveProduct(Product* product, bool recordChange);
    void RemoveProducts(const std::vector<Product*>& products, bool recordChange);
    void RemoveAllProducts();

    // --- Sizes (input dialogs) ---
    void ShowScaleScreen(Product* product);
    void ScaleXPopUp(Product* product);
    void ScaleXYPopUp(Product* product);
    // Millimetres typed into a size dialog; text that is not a number gives 600.
    static float ParseMillimetres(const std::string& text);
    static int ParseWholeMillimetres(const std::string& text);

    // --- Replacements ---
    void AddProductReplacement(const ProductUniqueID& id, const ProductOption& option);
    void AddProductReplacement(const Product& product, const ProductOption& option);
    std::vector<ProductOption> GetProductReplacements(const ProductUniqueID& id) const;
    std::vector<ProductOption> GetProductReplacements(const Product& product) const;
    // Replaces the options of the product's identity (its choices followed a variation change).
    void SetProductReplacements(const Product& product, const std::vector<ProductOption>& options);
    // Takes the options with this product id ("null": the empty place) off the identity; true
    // when one was there. A planner who switches a replacement off takes it from the residents.
    bool RemoveProductReplacement(const ProductUniqueID& id, const std::string& optionId);
    bool TryUpdateProductUniqueID(const Product& product, const Platform::Vector3& lastPosition);
    std::vector<std::shared_ptr<Data::ProductData>> GetPossibleProductReplacements(const Product& product) const;

    // --- Variation groups and prices ---
    void UpdateVariationGroups();
    std::vector<VariationGroupPtr> GetVariationGroupsInScene() const;
    std::vector<VariationGroupPtr> GetAllVariationGroups(const Product* product, bool setLimitation) const;
    VariationGroupPtr FindVariationWithName(const std::string& name, const Product* product) const;
    // The running total in whole cents: design price + the current choices of the room's shared
    // groups + the extra prices of the products that are not structural, each taken to the
    // cent before it is added (see Cents), so the sum is exact. The event carries it as euros.
    void UpdateTotalPrice();
    float TotalPrice() const { return static_cast<float>(totalPrice_.ToDouble()); }
    const Platform::Decimal& TotalPriceCents() const { return totalPrice_; }
    // An amount in single-precision euros to whole cents (scale 2), rounded half away from zero
    // on the float's shortest decimal text (149.95f is 149.9499... in binary but meant as
    // 149.95). Not-a-number, infinities and amounts beyond kMaxAmount count as 0.
    static constexpr float kMaxAmount = 1.0e12f;
    static Platform::Decimal Cents(float euros);
    // The exact sum of two amounts (the larger scale is kept).
    static Platform::Decimal Add(const Platform::Decimal& a, const Platform::Decimal& b);

    // --- Display ---
    void HideProducts();
    void PlaySpawnAnimation();

    // What the room object installs so that an enabled-state change writes the room back.
    std::function<void()> writeBackConfiguration;

    // A product or sub-product the catalogue could not deliver: the message once per id per
    // loaded list (the rest of the room loads on).
    static void ReportMissing(const std::string& text, const std::string& id);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct ListLoad;
    Platform::Transform& Root();
    void AppendProduct(Product& product);
    void ListenToProducts(bool listen);
    void OnProductsChanged();
    void StartList(const std::vector<Data::ProductSaveData>& list, bool structural, std::function<void()> callback);
    void ApplySavedChoices(Product& product, const Data::ProductSaveData& save);
    void OnGlobalTap(ArvoTools::Input::TappedEventArgs& e);
    void OnFlowStateChanged(ArvoTools::GlobalEvents::FlowStateChangedEvent& e);
    void OnVariationChanged(VariationChangedEvent& e);
    void OnVariationEnabledChanged(VariationEnabledChangedEvent& e);
    void SetStructuralInteractable(bool interactable);
    static bool InVresEdit();

    std::vector<Platform::Ref<Product>> _products;
    std::unordered_map<ProductUniqueID, std::vector<ProductOption>> replacementData;
    // Identities in the order they were added (the map has none); may repeat.
    std::vector<ProductUniqueID> replacementOrder_;
    std::vector<Product*> selectedProducts_;
    bool _isSpawningProducts = false;
    bool followProducts_ = true;
    bool subscribed_ = false;
    Platform::Decimal totalPrice_{0, 2};
    uint64_t loadGeneration_ = 0;
    static inline std::set<std::string> reportedMissing_;
};

}  // namespace Velto
