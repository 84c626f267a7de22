/*
 * Turns product records into entries prepared for searching, then narrows and orders them by
 * index. MakeEntries does the costly part ahead of time: it lower-cases the texts and has
 * ColourFamiliesOf and ColourFamilyOf sort the material choices into colour families.
 * FilterProducts works on those entries: Matches tests one filter against one entry, and the
 * indices that pass are stable-sorted. A family travels as an index into ColourFamilies(), so that
 * list, the numbers in kWords and the families of an entry must keep the same order.
 */
#include "planner/ProductFilterModel.h"

#include <algorithm>
#include <cctype>

#include "data/Variation.h"
#include "platform/Texture.h"

namespace Velto::UI::ProductFilter {

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 127 can be. It works byte by byte, so both sides of a comparison have to pass
// through here to agree.
std::string Lower(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The position is the value of ProductFilterOrder: index 2, "Prijs oplopend", is Value_Up.
// Reordering one means reordering the other.
const std::vector<std::string>& OrderNames() {
    static const std::vector<std::string> names{"Naam", "Kleur", "Prijs oplopend", "Prijs aflopend", "Categorie"};
    return names;
}

// The swatch is also the point NearestFamily measures from, so changing one shifts which pictures
// and picked colours fall into that family.
const std::vector<ColourFamily>& ColourFamilies() {
    static const std::vector<ColourFamily> families{
        {"Wit", {0.96f, 0.96f, 0.95f, 1}},      {"Zwart", {0.15f, 0.15f, 0.16f, 1}},
        {"Grijs", {0.55f, 0.56f, 0.57f, 1}},    {"Hout", {0.66f, 0.49f, 0.31f, 1}},
        {"Metaal", {0.78f, 0.79f, 0.80f, 1}},   {"Beige", {0.82f, 0.75f, 0.62f, 1}},
        {"Kleur", {0.30f, 0.50f, 0.75f, 1}},
    };
    return families;
}

namespace {

// Dutch words of material names and their family (index into ColourFamilies()).
struct Word {
    // Must be lower case, since it is searched for in a lower-cased name.
    const char* word;
    int family;
};
constexpr Word kWords[] = {
    {"wit", 0},       {"white", 0},    {"zwart", 1},    {"black", 1},  {"antraciet", 2}, {"grijs", 2},
    {"beton", 2},     {"grey", 2},     {"gray", 2},     {"eiken", 3},  {"hout", 3},      {"noten", 3},
    {"walnoot", 3},   {"wood", 3},     {"chroom", 4},   {"rvs", 4},    {"staal", 4},     {"messing", 4},
    {"koper", 4},     {"zand", 5},     {"beige", 5},    {"creme", 5},  {"taupe", 5},     {"blauw", 6},
    {"groen", 6},     {"rood", 6},     {"geel", 6},
};

// The squared distance is enough to compare with, so no root is taken. Alpha does not count.
float Distance2(const Platform::Color& a, const Platform::Color& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

// A colour equal to a swatch has distance 0 and so gets that swatch's own family. On a tie the
// lower index stays, because the test is strictly smaller.
int NearestFamily(const Platform::Color& colour) {
    const auto& f = ColourFamilies();
    int best = 0;
    for (int i = 1; i < static_cast<int>(f.size()); ++i)
        if (Distance2(colour, f[i].swatch) < Distance2(colour, f[best].swatch)) best = i;
    return best;
}

// The name goes before the picture. "Eiken zwart" has "eiken" at 0 and "zwart" at 6, so it is
// family 3 (Hout), whatever order the words have in kWords.
int ColourFamilyOf(const Data::VariationData& variation) {
    if (variation.IsNullVariation()) return -1;
    const std::string name = Lower(variation.Name);
    // The first colour word in the name decides ("Mat wit" is white, "Wit hoogglans" too).
    size_t bestAt = std::string::npos;
    int family = -1;
    for (const Word& w : kWords) {
        const size_t at = name.find(w.word);
        if (at != std::string::npos && at < bestAt) {
            bestAt = at;
            family = w.family;
        }
    }
    if (family >= 0) return family;
    // Picture goes before Texture; the variation keeps owning whichever is used.
    const Platform::Texture* picture = variation.Picture ? variation.Picture.get() : variation.Texture.get();
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return -1;
    const auto& pixels = picture->GetPixels();
    if (pixels.empty()) return -1;
    // A sparse average is enough to tell a family.
    const size_t step = std::max<size_t>(1, pixels.size() / 256);
    double r = 0, g = 0, b = 0;
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); i += step, ++n) {
        r += pixels[i].r;
        g += pixels[i].g;
        b += pixels[i].b;
    }
    if (n == 0) return -1;
    // Dividing by 255 brings the average into the 0 to 1 range of the swatches.
    return NearestFamily(Platform::Color(static_cast<float>(r / n / 255.0), static_cast<float>(g / n / 255.0),
                                         static_cast<float>(b / n / 255.0), 1.0f));
}

// One flag per family gives each family once and in ascending order, whatever the order of the
// variations. The colour order in FilterProducts relies on this when it takes the front one.
std::vector<int> ColourFamiliesOf(const Data::ProductData& product) {
    std::vector<bool> seen(ColourFamilies().size(), false);
    for (const auto& group : product.VariationGroups()) {
        if (!group || group->Type != Data::VariationType::material) continue;
        for (const auto& v : group->Variations) {
            if (!v) continue;
            const int f = ColourFamilyOf(*v);
            // -1 means no family could be told and must not be used as an index.
            if (f >= 0) seen[f] = true;
        }
    }
    std::vector<int> out;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i]) out.push_back(static_cast<int>(i));
    return out;
}

// Duplicates are compared letter for letter but the sort ignores case, so "Tafels" and "tafels"
// stay two entries, side by side.
std::vector<std::string> CategoriesOf(const std::vector<const Data::ProductData*>& records) {
    std::vector<std::string> out;
    for (const auto* r : records)
        if (r && !r->Category.empty() && std::find(out.begin(), out.end(), r->Category) == out.end())
            out.push_back(r->Category);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return out;
}

// A null record still gets an entry, so that index i means the same product in records and in the
// result. FilterProducts skips it by its null record.
std::vector<FilterEntry> MakeEntries(const std::vector<const Data::ProductData*>& records) {
    std::vector<FilterEntry> out;
    out.reserve(records.size());
    for (const auto* r : records) {
        FilterEntry e;
        e.record = r;
        if (r) {
            e.lowerName = Lower(r->Name);
            e.lowerTags = Lower(r->BehaviorTags);
            e.category = r->Category;
            e.families = ColourFamiliesOf(*r);
            const double price = r->Price.ToDouble();
            // A negative price counts as no price; 0 is a real price.
            e.hasPrice = price >= 0;
            e.price = price;
        }
        out.push_back(std::move(e));
    }
    return out;
}

namespace {

// The casts rely on Type() naming the actual class, so a filter has to be one of the four classes
// derived in the header. The caller has already checked Active(). A filter switched to several
// values with an empty list matches nothing, because its loop never runs.
bool Matches(const FilterEntry& e, const IFilter& f, const std::vector<std::string>& categories) {
    switch (f.Type()) {
    case FilterType::Name: {
        const auto& s = static_cast<const StringFilter&>(f);
        // An empty search text is found at position 0 of any name, so it keeps every product.
        for (const auto& v : s.Wanted())
            if (e.lowerName.find(Lower(v)) != std::string::npos) return true;
        return false;
    }
    case FilterType::Colour: {
        const auto& c = static_cast<const ColourFilter&>(f);
        for (const auto& v : c.Wanted()) {
            // The picked colour is first reduced to its family, so two shades with the same
            // nearest swatch select the same products.
            const int family = NearestFamily(v);
            if (std::find(e.families.begin(), e.families.end(), family) != e.families.end()) return true;
        }
        return false;
    }
    case FilterType::AlphaEnum: {
        const auto& en = static_cast<const EnumFilter&>(f);
        for (int v : en.Wanted())
            if (v >= 0 && v < static_cast<int>(categories.size()) && categories[v] == e.category) return true;
        return false;
    }
    case FilterType::Value: {
        const auto& vf = static_cast<const ValueFilter&>(f);
        if (!e.hasPrice) return false;
        // Both ends belong to the range: 100 to 200 keeps 200.00 and drops 200.50.
        for (const auto& r : vf.Wanted())
            if (e.price >= r.MinValue && e.price <= r.MaxValue) return true;
        return false;
    }
    // Narrowing by category goes through the CategoryFilter argument of FilterProducts, so this
    // kind lets the entry pass.
    case FilterType::Category:
        return true;
    }
    return true;
}

}  // namespace

std::vector<size_t> FilterProducts(const std::vector<FilterEntry>& entries, const CategoryFilter& category,
                                   const std::vector<const IFilter*>& filters, ProductFilterOrder order,
                                   const std::vector<std::string>& categories) {
    // Lower-cased once here, because lowerTags is already lower case.
    const std::string wanted = Lower(category.value);
    std::vector<size_t> kept;
    kept.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const FilterEntry& e = entries[i];
        if (!e.record) continue;
        if (category.active) {
            const bool has = e.lowerTags.find(wanted) != std::string::npos;
            // Drops the entry when the tag is found while excluding, or not found while not
            // excluding. An empty value is found in any tags.
            if (has == category.exclude) continue;
        }
        bool ok = true;
        for (const IFilter* f : filters)
            if (f && f->Active() && !Matches(e, *f, categories)) {
                ok = false;
                break;
            }
        if (ok) kept.push_back(i);
    }
    auto byName = [&entries](size_t a, size_t b) { return entries[a].lowerName < entries[b].lowerName; };
    switch (order) {
    case ProductFilterOrder::Name:
        std::stable_sort(kept.begin(), kept.end(), byName);
        break;
    case ProductFilterOrder::Colour:
        // By the first colour family; products without material choices last.
        std::stable_sort(kept.begin(), kept.end(), [&entries](size_t a, size_t b) {
            // 1000 lies above the highest family index, which is 6, so entries without a family
            // sort last.
            const int fa = entries[a].families.empty() ? 1000 : entries[a].families.front();
            const int fb = entries[b].families.empty() ? 1000 : entries[b].families.front();
            return fa < fb;
        });
        break;
    case ProductFilterOrder::Value_Up:
    case ProductFilterOrder::Value_Down: {
        const bool up = order == ProductFilterOrder::Value_Up;
        // Products without a price come last either way.
        std::stable_sort(kept.begin(), kept.end(), [&entries, up](size_t a, size_t b) {
            const FilterEntry& x = entries[a];
            const FilterEntry& y = entries[b];
            // Decided before the direction is looked at, which keeps products without a price at
            // the end for both orders.
            if (x.hasPrice != y.hasPrice) return x.hasPrice;
            return up ? x.price < y.price : x.price > y.price;
        });
        break;
    }
    case ProductFilterOrder::AlphaEnum:
        std::stable_sort(kept.begin(), kept.end(), [&entries](size_t a, size_t b) {
            const std::string ca = Lower(entries[a].category), cb = Lower(entries[b].category);
            if (ca != cb) return ca < cb;
            return entries[a].lowerName < entries[b].lowerName;
        });
        break;
    }
    return kept;
}

}  // namespace Velto::UI::ProductFilter
