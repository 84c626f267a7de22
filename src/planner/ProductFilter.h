#pragma once
// The planner's product filter: a grid of tiles, one per placeable product of the catalogue
// (sub-products are left out), narrowed by the name search, by the category the planning step
// allows (structural elements while the room layout is edited, everything else while the
// design is edited) and by the colour, category and price filters, and ordered by the sort
// order. A tapped tile shows its product in the details panel; "Toevoegen" adds the product to
// the room in drag mode (an unpacking box stands at the spawn position while the product is
// completed).
//
// The screen lives under the planner's canvas as long as its flow state; the grid panel opens
// with "Product toevoegen" and closes with "Sluiten" or after adding. A filter run narrows and
// lays out the grid at once, so the grid follows typing frame by frame.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "data/Product.h"
#include "planner/ProductFilterModel.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
class Texture;
}  // namespace Platform
namespace Platform::UI {
class Button;
class Dropdown;
class GridLayoutGroup;
class Image;
class InputField;
class RectTransform;
class Text;
class Toggle;
}  // namespace Platform::UI

namespace Velto::UI::ProductFilter {

using ProductPtr = std::shared_ptr<Data::ProductData>;

// The base of the filter widgets: holds one filter and raises OnDoFilter when it changed.
class UI_Filter : public Platform::Component {
public:
    Platform::Signal<IFilter*> OnDoFilter;
    int Index = 0;
    virtual IFilter* Filter() = 0;
};

// The name search: a text field with a clear button that shows a search or a clear icon.
class UI_NameFilter : public UI_Filter {
public:
    Platform::UI::InputField* ifFilter = nullptr;
    Platform::UI::Button* btnClear = nullptr;
    Platform::UI::Text* searchIcon = nullptr;
    Platform::UI::Text* clearIcon = nullptr;

    void Init();
    IFilter* Filter() override { return &filter_; }
    const StringFilter& Value() const { return filter_; }
    void OnTextChanged(const std::string& text);
    void Clear();
    void OnDestroy() override;

private:
    StringFilter filter_;
    std::vector<Platform::Connection> connections_;
};

// The colour families as toggles: several may be on (a product of any of them passes).
class UI_ColourFilter : public UI_Filter {
public:
    void Init(Platform::SceneObject& row);
    IFilter* Filter() override { return &filter_; }
    void SetFamily(int family, bool on);
    const std::vector<Platform::UI::Toggle*>& Toggles() const { return toggles_; }
    void OnDestroy() override;

private:
    ColourFilter filter_;
    std::vector<bool> on_;
    std::vector<Platform::UI::Toggle*> toggles_;
    std::vector<Platform::Connection> connections_;
};

// The catalogue's categories in a drop-down ("Alle categorieën" first).
class UI_EnumFilter : public UI_Filter {
public:
    Platform::UI::Dropdown* dropdown = nullptr;
    void Init(const std::vector<std::string>& categories);
    IFilter* Filter() override { return &filter_; }
    void Choose(int option);
    void OnDestroy() override;

private:
    EnumFilter filter_;
    Platform::Connection changed_;
};

// Price ranges in a drop-down ("Alle prijzen" first).
class UI_ValueFilter : public UI_Filter {
public:
    Platform::UI::Dropdown* dropdown = nullptr;
    static const std::vector<std::pair<std::string, ValueRange>>& Ranges();
    void Init();
    IFilter* Filter() override { return &filter_; }
    void Choose(int option);
    void OnDestroy() override;

private:
    ValueFilter filter_;
    Platform::Connection changed_;
};

class UI_SortOrder : public Platform::Component {
public:
    Platform::UI::Dropdown* ddOrder = nullptr;
    Platform::Signal<ProductFilterOrder> OnOrderChanged;
    void Init();
    void OnDestroy() override;

private:
    Platform::Connection changed_;
};

// One tile: picture, name and list price; the accent frame marks the chosen one.
class UI_ProductItem : public Platform::Component {
public:
    bool showPrice = true;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Image* imgColour = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    Platform::UI::Image* imgSelected = nullptr;
    Platform::UI::Text* txtCost = nullptr;
    ProductPtr Product;
    bool IsSelected = false;
    Platform::Signal<UI_ProductItem*> OnSelected;

    static constexpr float kWidth = 220, kHeight = 270;
    static UI_ProductItem& Build(Platform::SceneObject& parent, ProductPtr product, bool showPrice);
    void Select();
    void Deselect();
    void SetPicture(std::shared_ptr<Platform::Texture> picture);
    void OnDestroy() override;

private:
    Platform::Connection click_;
    std::shared_ptr<Platform::Texture> picture_;  // held while the tile shows it
};

// The chosen product's details with the confirm button.
class UI_SelectedProduct : public Platform::Component {
public:
    bool showPrice = true;
    Platform::UI::Text* txtName = nullptr;
    Platform::UI::Text* txtDescription = nullptr;
    Platform::UI::Text* txtPrice = nullptr;
    Platform::UI::Image* imgPicture = nullptr;
    Platform::UI::Button* btnSelect = nullptr;
    ProductPtr SelectedProduct;
    Platform::Signal<ProductPtr> OnProductSelected;

    void Init();
    void SetProduct(ProductPtr product);
    void OnDestroy() override;

private:
    Platform::Connection click_;
    std::shared_ptr<Platform::Texture> picture_;
};

class ProductFilter : public ArvoTools::Util::SceneSingleton<ProductFilter> {
public:
    Platform::UI::Button* btnAddProduct = nullptr;
    Platform::UI::Button* btnCloseFilter = nullptr;
    Platform::SceneObject* gridPanel = nullptr;
    Platform::UI::RectTransform* rootItems = nullptr;
    UI_NameFilter* nameFilter = nullptr;
    std::vector<UI_Filter*> filters;
    UI_SortOrder* sortOrder = nullptr;
    UI_SelectedProduct* selectedProduct = nullptr;
    bool showPrice = true;

    void Start() override;
    void OnDestroy() override;

    // Fills the grid from the catalogue (now, or when it is ready).
    void Fill();
    void DoFilter();
    void ShowFilter();  // opens the grid panel
    void HideFilter();  // closes it
    bool IsFilterShowing() const { return isFilterShowing; }
    // Hidden while the variation menu is open or on request; shown again after.
    void TempHide();
    void TempShow();
    bool IsShowing() const;

    void OnItemSelected(UI_ProductItem* item);
    // Adds the product to the room (the details panel's confirm).
    void AddProduct(ProductPtr product);
    void SetCategory(const std::string& category, bool exclude);
    void SetOrder(ProductFilterOrder order);

    const std::vector<UI_ProductItem*>& Items() const { return items; }
    // The names of the tiles in the grid, in grid order.
    std::vector<std::string> VisibleNames() const;
    UI_ProductItem* SelectedItem() const { return selectedItem; }
    const CategoryFilter& Category() const { return categoryFilter; }

    // The screen for the planner canvas's layer `layer`.
    static ProductFilter& Build(Platform::SceneObject& layer);

private:
    void OnSubAreaBuild(SubAreaBuildEvent& e);
    void OnPlacementFilter(ProductPlacementFilterEvent& e);
    void OnSaveMenuChanged(SaveMenuChangedEvent& e);
    void FillNow();

    std::vector<UI_ProductItem*> items;
    std::vector<FilterEntry> entries_;
    std::vector<std::string> categories_;
    UI_ProductItem* selectedItem = nullptr;
    CategoryFilter categoryFilter;
    ProductFilterOrder order_ = ProductFilterOrder::Name;
    bool isFilterShowing = false;
    bool tempHidden_ = false;
    bool editable_ = true;
    bool filled_ = false;
    Platform::Ref<Platform::SceneObject> nullBoxInstance;
    Platform::WaitHandle pendingShow_{};  // the add button's delayed return after the save menu
    std::vector<Platform::Connection> connections_;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions_;
};

}  // namespace Velto::UI::ProductFilter
