#pragma once
// The product filter's model: the filter kinds a filter widget holds, and the one filter run
// that narrows and orders the grid from the catalogue's own data. Pure functions over the
// product records, so the grid, the tests and the benchmark share them.
//
//   auto kept = FilterProducts(records, category, {&nameFilter, &colourFilter}, ProductFilterOrder::Name);
//
// What each kind narrows by:
//   Name      the product name contains the value (any letter case)
//   Colour    one of the product's material choices is of that colour family (ColourFamilies())
//   AlphaEnum the product's category is that entry of the catalogue's categories
//   Value     the list price lies within the range (euros); products without a price drop out
// A filter with several values keeps a product that matches any of them.
#include <memory>
#include <string>
#include <vector>

#include "data/Product.h"
#include "platform/Math.h"

namespace Velto::UI::ProductFilter {

enum class FilterType { Name = 0, AlphaEnum = 1, Value = 2, Colour = 3, Category = 4 };

class IFilter {
public:
    virtual ~IFilter() = default;
    virtual FilterType Type() const = 0;
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool HasMultipleValues() const = 0;
    virtual void SetHasMultipleValues(bool multiple) = 0;
};

template <typename T, FilterType Kind>
class Filter : public IFilter {
public:
    Filter() = default;
    explicit Filter(T value) : Value(std::move(value)), active_(true) {}
    explicit Filter(std::vector<T> values) : Values(std::move(values)), active_(true), multiple_(true) {}

    FilterType Type() const override { return Kind; }
    bool Active() const override { return active_; }
    void SetActive(bool active) override { active_ = active; }
    bool HasMultipleValues() const override { return multiple_; }
    void SetHasMultipleValues(bool multiple) override { multiple_ = multiple; }

    T Value{};
    std::vector<T> Values;

    // The values to test: the list when there are several, else the one value.
    std::vector<T> Wanted() const { return multiple_ ? Values : std::vector<T>{Value}; }

private:
    bool active_ = false;
    bool multiple_ = false;
};

struct ValueRange {
    int MinValue = 0;
    int MaxValue = 0;
};

class StringFilter : public Filter<std::string, FilterType::Name> {
public:
    using Filter::Filter;
};
class ColourFilter : public Filter<Platform::Color, FilterType::Colour> {
public:
    using Filter::Filter;
};
// The value is an index into CategoriesOf(catalogue).
class EnumFilter : public Filter<int, FilterType::AlphaEnum> {
public:
    using Filter::Filter;
};
class ValueFilter : public Filter<ValueRange, FilterType::Value> {
public:
    using Filter::Filter;
};

enum class ProductFilterOrder { Name = 0, Colour = 1, Value_Up = 2, Value_Down = 3, AlphaEnum = 4 };
const std::vector<std::string>& OrderNames();

// A named colour family with the swatch it is shown with.
struct ColourFamily {
    std::string name;
    Platform::Color swatch;
};
const std::vector<ColourFamily>& ColourFamilies();
// The family of a material choice, from the Dutch colour words of its name ("Antraciet mat" is
// grey, "Eiken" wood), else from its picture's average colour; -1 when neither tells.
int ColourFamilyOf(const Data::VariationData& variation);
// The families the product's material choices are in, in family order, each once.
std::vector<int> ColourFamiliesOf(const Data::ProductData& product);
// The nearest family to a colour.
int NearestFamily(const Platform::Color& colour);

// The distinct categories of the records, sorted by name.
std::vector<std::string> CategoriesOf(const std::vector<const Data::ProductData*>& records);

// The planning step's category filter: the product's behaviour tags contain the value (any
// letter case), or, when excluding, do not.
struct CategoryFilter {
    bool active = false;
    std::string value;
    bool exclude = false;
};

// Precomputed per record once (lower-cased name and tags, colour families, price), so that a
// run per typed letter only compares.
struct FilterEntry {
    const Data::ProductData* record = nullptr;
    std::string lowerName;
    std::string lowerTags;
    std::string category;
    std::vector<int> families;
    bool hasPrice = false;
    double price = 0;
};
std::vector<FilterEntry> MakeEntries(const std::vector<const Data::ProductData*>& records);

// Indices into `entries` of the products that pass the category filter and every active
// filter, in the given order (ties keep the catalogue order). `categories` is what the
// EnumFilter's index points into.
std::vector<size_t> FilterProducts(const std::vector<FilterEntry>& entries, const CategoryFilter& category,
                                   const std::vector<const IFilter*>& filters, ProductFilterOrder order,
                                   const std::vector<std::string>& categories);

std::string Lower(std::string_view text);

}  // namespace Velto::UI::ProductFilter
