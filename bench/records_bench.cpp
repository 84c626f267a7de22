// Reading a catalogue of 500 product records (about 20 KB of JSON each) into ProductData,
// beside nlohmann/json merely parsing the same texts into its DOM, and Boost.JSON's parser
// alone for reference. Counters: records per second and the peak heap held while the
// whole catalogue is read and kept (as the catalogue keeps it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "data/Product.h"

// ---- heap accounting: bytes in use and their peak, for the memory counters ----
namespace {
// Total and peak usable bytes of the blocks handed out by the operators below. Both atomics are
// constant-initialised, so allocations made before main already count correctly.
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

// A request for zero bytes becomes one byte, because malloc(0) may return null and operator new
// must not.
void* Counted(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // The block's real size is counted, which can exceed the size asked for. Uncounted can then
    // ask for the same figure, with no header stored. The atomic += returns the new total, this
    // block included.
    long long now = g_inUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    // A failed exchange reloads peak with the stored value, so the loop ends once this total is
    // stored or another thread has recorded one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Uncounted(void* p) {
    if (!p) return;
    // The size has to be read before free, while the block still belongs to the caller.
    g_inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

// These replace the global operators for the whole program, so the benchmark library's own
// allocations count too; direct malloc calls do not. New and delete must be replaced together, or
// the total would drift.
void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

constexpr int kProducts = 500;

// Gives a JSON number with four decimals, from -scale/2 up to just under 1.5 * scale. For scale 2,
// a draw of 15000 gives 1.5 * 2 - 1 = "2.0000".
std::string Num(std::mt19937& r, int scale) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(r() % 20000) / 10000.0 * scale - scale / 2.0);
    return buf;
}

// Takes three draws from the shared generator, so adding or removing a call changes every number
// generated after it.
std::string Vec(std::mt19937& r, int scale) {
    return "{\"X\":" + Num(r, scale) + ",\"Y\":" + Num(r, scale) + ",\"Z\":" + Num(r, scale) + "}";
}

// One product as the backend sends it: commercial data, connection points, material groups
// with textures and pictures, sub-product groups with mounting locations and profiles.
std::string MakeProduct(int index, std::mt19937& r) {
    const char* functions[] = {"gas", "mechanical", "electrical", "ventilation", "water", "waste"};
    std::string id = "prod-" + std::to_string(100000 + index);
    // The text is joined without escaping, so inserted strings must hold no quotes or backslashes.
    // Index 7 gives the id "prod-100007" and the price "207.95", a string and not a number.
    std::string p = "{\"id\":\"" + id + "\",\"name\":\"Badkamermeubel Serie " + std::to_string(index) +
                    "\",\"type\":\"main\",\"category\":\"Badkamermeubels\","
                    "\"subCategory\":[\"Wastafelmeubel\",\"Hangend\",\"Greeploos\"],\"subareas\":[\"bathroom\",\"toilet\"],"
                    "\"style\":[\"Modern\",\"Landelijk\"],\"supplier\":\"Sanitair Groep BV\",\"supplierProductName\":\"SG-" +
                    std::to_string(index) + "-WIT\",\"deliveryInDays\":\"14\",\"price\":\"" + std::to_string(200 + index) +
                    ".95\",\"description\":\"Wastafelmeubel met twee laden, softclose geleiders en een keramische "
                    "wastafel. Geschikt voor wandmontage met verborgen ophangbeugels.\","
                    "\"assemblyInstructions\":\"Bevestig de ophangbeugels op 82 cm hoogte en hang het meubel op.\","
                    "\"maintenanceInstructions\":\"Reinigen met een vochtige doek, geen schuurmiddelen.\","
                    "\"behavior\":[\"hanging\",\"scalableX\",\"placementAllowed\"],\"boxSize\":" + Vec(r, 2) +
                    ",\"materialProperties\":{\"_Metallic\":0.1,\"_Glossiness\":0.65,\"specularHighlights\":true,"
                    "\"glossyReflections\":false},\"connections\":[";
    for (int c = 0; c < 16; ++c) {
        // The comma goes before every element but the first, since JSON allows none after the
        // last. The loops below do the same.
        if (c) p += ",";
        // Connection 7 gets "mechanical" (7 % 6 = 1) and "gives" (7 is odd). Positions use scale
        // 2, rotations scale 360.
        p += "{\"id\":\"c-" + std::to_string(c) + "\",\"function\":\"" + functions[c % 6] +
             "\",\"givesOrTakes\":\"" + (c % 2 ? "gives" : "takes") + "\",\"connectionRange\":0.05,"
             "\"connectionPoint\":{\"position\":" + Vec(r, 2) + ",\"rotation\":" + Vec(r, 360) +
             ",\"subConnectors\":[" + Vec(r, 2) + "," + Vec(r, 2) + "]}}";
    }
    p += "],\"variationGroups\":[";
    const char* materialGroups[] = {"Kleur front", "Kleur korpus", "Greep afwerking"};
    for (int g = 0; g < 3; ++g) {
        if (g) p += ",";
        p += "{\"id\":\"vg-m" + std::to_string(g) + "\",\"name\":\"" + materialGroups[g] +
             "\",\"type\":\"material\",\"isNeeded\":" + (g == 2 ? "false" : "true") + ",\"textures\":[";
        for (int t = 0; t < 16; ++t) {
            if (t) p += ",";
            std::string n = std::string(materialGroups[g]) + " variant " + std::to_string(t);
            // The price is a bare number made by joining text: t = 3 gives 75.5, and t = 0 gives
            // 0.5, still valid JSON. The delivery time stays a quoted string, here "10".
            p += "{\"name\":\"" + n + "\",\"deliveryInDays\":\"" + std::to_string(7 + t) + "\",\"extraPrice\":" +
                 std::to_string(t * 25) + ".5,\"texture\":{\"name\":\"tex_" + std::to_string(g) + "_" +
                 std::to_string(t) + ".jpg\"},\"picture\":{\"name\":\"pic_" + std::to_string(g) + "_" +
                 std::to_string(t) + ".jpg\"},\"description\":\"Afwerking " + n + ", mat gelakt.\"}";
        }
        p += "]}";
    }
    const char* subGroups[] = {"Kraan", "Wastafel"};
    for (int g = 0; g < 2; ++g) {
        // The comma is unconditional because these groups continue the array that the material
        // groups began; it relies on at least one of those having been written.
        p += ",{\"id\":\"vg-s" + std::to_string(g) + "\",\"name\":\"" + subGroups[g] +
             "\",\"type\":\"sub-product\",\"isNeeded\":false,\"productOptions\":[";
        for (int o = 0; o < 8; ++o) {
            if (o) p += ",";
            // g * 10 + o keeps the ids distinct while a group has at most ten options: group 1,
            // option 3 is "prod-sub-13".
            p += "{\"name\":\"" + std::string(subGroups[g]) + " " + std::to_string(o) + "\",\"productId\":\"prod-sub-" +
                 std::to_string(g * 10 + o) + "\",\"deliveryInDays\":\"10\",\"extraPrice\":" + std::to_string(o * 40) + "}";
        }
        p += "],\"locations\":[";
        for (int l = 0; l < 6; ++l) {
            if (l) p += ",";
            p += "{\"id\":\"loc-" + std::to_string(l) + "\",\"position\":" + Vec(r, 2) + ",\"rotation\":" + Vec(r, 360) + "}";
        }
        p += "],\"profile\":{\"name\":\"Positie\",\"profileOptions\":[";
        for (int o = 0; o < 3; ++o) {
            if (o) p += ",";
            // Profile o names location "loc-o" from the list above, so there must be no more
            // profiles than locations. Its position and rotation are fresh draws, not copies of
            // that location's.
            p += "{\"name\":\"Profiel " + std::to_string(o) + "\",\"connectionPointLocationIds\":[{\"id\":\"loc-" +
                 std::to_string(o) + "\",\"position\":" + Vec(r, 2) + ",\"rotation\":" + Vec(r, 360) + "}]}";
        }
        p += "]}}";
    }
    p += "]}";
    return p;
}

// Built once, on the first call, from a fixed seed, so all the parsers read identical texts.
const std::vector<std::string>& Catalogue() {
    static const std::vector<std::string> texts = [] {
        std::mt19937 r(500);
        std::vector<std::string> out;
        for (int i = 0; i < kProducts; ++i) out.push_back(MakeProduct(i, r));
        return out;
    }();
    return texts;
}

size_t CatalogueBytes() {
    size_t total = 0;
    for (const auto& t : Catalogue()) total += t.size();
    return total;
}

// parseAll must return an object that owns all the parsed records; that keeps the whole catalogue
// on the heap while the peak is taken.
template <class ParseAll>
void Run(benchmark::State& state, ParseAll parseAll) {
    // Fetched before the loop, so that building the texts falls outside both the timing and the
    // heap baseline.
    const auto& texts = Catalogue();
    long long peak = 0;
    for (auto _ : state) {
        long long base = g_inUse.load();
        // The peak restarts at the current level; otherwise an earlier, higher one would carry
        // over. With 12 MB in use before a pass and a peak of 40 MB, the pass counts as 28 MB.
        g_peak = base;
        // The result is destroyed at the end of each pass, so the time includes freeing it and the
        // next baseline does not contain it.
        auto kept = parseAll(texts);
        benchmark::DoNotOptimize(kept);
        peak = std::max(peak, g_peak.load() - base);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(texts.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(CatalogueBytes()));
    // The library multiplies this by the iterations and divides by the time: 500 records at 50 ms
    // a pass give 10,000 per second.
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(texts.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["avg_record_KB"] = static_cast<double>(CatalogueBytes()) / texts.size() / 1024.0;
}

void BM_ProductDataParse(benchmark::State& state) {
    Run(state, [](const std::vector<std::string>& texts) {
        std::vector<Velto::Data::ProductData> products;
        // Reserving keeps vector growth, with its moves and briefly doubled storage, out of the
        // figures. The other two parsers do the same.
        products.reserve(texts.size());
        for (const auto& t : texts) {
            auto result = Velto::Data::ProductData::Parse(t);
            // A rejected record stops the program, since figures for a partly read catalogue could
            // not be compared.
            if (!result.Ok()) std::abort();
            products.push_back(std::move(result).Value());
        }
        return products;
    });
}

void BM_NlohmannDomParse(benchmark::State& state) {
    Run(state, [](const std::vector<std::string>& texts) {
        std::vector<nlohmann::json> doms;
        doms.reserve(texts.size());
        // parse throws on malformed text, so no pass can quietly skip a record.
        for (const auto& t : texts) doms.push_back(nlohmann::json::parse(t));
        return doms;
    });
}

void BM_BoostJsonParseOnly(benchmark::State& state) {
    Run(state, [](const std::vector<std::string>& texts) {
        std::vector<boost::json::value> values;
        values.reserve(texts.size());
        for (const auto& t : texts) values.push_back(boost::json::parse(t));
        return values;
    });
}

}  // namespace

BENCHMARK(BM_ProductDataParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostJsonParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
