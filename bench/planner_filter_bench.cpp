// The planner's product filter with 500 products: one letter typed into the search to the
// narrowed grid laid out and its draw list built (what the next frame shows), without the GPU.
//
// BM_TypeLetter   the search text grows by one letter ("b", "bo", ... "bovenkast"), then shrinks
//                 back, one step per iteration; each step: the text field's change, the filter
//                 run over the 500 tiles, the layout rebuild and the 2D draw list of every
//                 canvas (counters: tiles shown, quads drawn)
// BM_FilterRunOnly the filter model alone over 500 records (name, colour and price filters on)
// Goal: a typed letter to the laid-out grid under 16 ms, so the grid follows typing frame by frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/ProductCatalogue.h"
#include "data/Product.h"
#include "data/Variation.h"
#include "planner/ProductFilter.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Screen.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/UIBatch.h"
#include "platform/ui/UIBuild.h"

using namespace Platform;
namespace VD = Velto::Data;
namespace PF = Velto::UI::ProductFilter;

namespace {

const char* kKinds[] = {"Bovenkast", "Onderkast", "Ladekast", "Wastafelmeubel", "Spiegel", "Douchebak", "Kraan",
                        "Werkblad", "Radiator", "Tegel"};
const char* kColours[] = {"Wit hoogglans", "Mat zwart", "Antraciet", "Eiken", "Chroom", "Zandsteen", "Betongrijs"};

VD::ProductData Record(int i) {
    VD::ProductData p;
    p.ID = "p" + std::to_string(i);
    p.Name = std::string(kKinds[i % 10]) + " " + std::to_string(30 + (i * 7) % 90) + " cm " + std::to_string(i);
    p.Category = kKinds[i % 10];
    p.SubType = VD::ProductSubType::main;
    p.Price = Decimal::FromDouble(49 + (i * 37) % 900);
    p.BehaviorTags = i % 17 == 0 ? "structural" : "";
    auto group = std::make_shared<VD::VariationGroup>();
    group->Name = "Kleur " + std::to_string(i % 5);
    group->Type = VD::VariationType::material;
    for (int c = 0; c < 3; ++c) {
        auto v = std::make_shared<VD::VariationData>();
        v->Name = kColours[(i + c) % 7];
        group->Variations.push_back(v);
    }
    p.VariationGroups().push_back(group);
    p.SetPicture(Texture::Create(4, 4, p.ID + " picture"));
    return p;
}

struct Scene {
    ManualClock clock;
    std::unique_ptr<Engine> engine;
    PF::ProductFilter* filter = nullptr;

    Scene() {
        Screen::SetSize(1280, 800);
        engine = std::make_unique<Engine>(clock);
        Velto::ProductCatalogue::ResetInstance();
        for (int i = 0; i < 500; ++i) Velto::ProductCatalogue::Instance().AddProductMetaData(Record(i));
        Velto::ProductCatalogue::Instance().InvokeReady();
        SceneObject& canvas = UI::Build::CanvasRoot(*engine, "PlannerCanvas", 20);
        auto& layer = UI::Build::Node(canvas, "FilterLayer", {0.5f, 0.5f}, {0, 0}, {0, 0});
        layer.Stretch();
        filter = &PF::ProductFilter::Build(layer.Object());
        Frame();
        filter->ShowFilter();
        Frame();
    }
    ~Scene() {
        engine.reset();
        Velto::ProductCatalogue::ResetInstance();
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
    }
};

void BM_TypeLetter(benchmark::State& state) {
    Scene scene;
    const std::string word = "bovenkast";
    std::vector<std::string> steps;
    for (size_t n = 1; n <= word.size(); ++n) steps.push_back(word.substr(0, n));
    for (size_t n = word.size(); n-- > 1;) steps.push_back(word.substr(0, n));
    steps.push_back("");
    size_t step = 0;
    UI::UIBatch batch;
    size_t shown = 0;
    for (auto _ : state) {
        scene.filter->nameFilter->ifFilter->SetText(steps[step++ % steps.size()]);
        UI::RebuildLayouts();
        batch.Clear();
        UI::BuildUIBatch(batch);
        shown = scene.filter->VisibleNames().size();
        benchmark::DoNotOptimize(batch.QuadCount());
    }
    state.counters["tiles_shown_last"] = static_cast<double>(shown);
    state.counters["quads_last"] = static_cast<double>(batch.QuadCount());
}
BENCHMARK(BM_TypeLetter)->Unit(benchmark::kMillisecond);

void BM_FilterRunOnly(benchmark::State& state) {
    std::vector<VD::ProductData> records;
    for (int i = 0; i < 500; ++i) records.push_back(Record(i));
    std::vector<const VD::ProductData*> pointers;
    for (const auto& r : records) pointers.push_back(&r);
    const auto entries = PF::MakeEntries(pointers);
    const auto categories = PF::CategoriesOf(pointers);
    PF::StringFilter name(std::string("kast"));
    PF::ColourFilter colour(std::vector<Color>{PF::ColourFamilies()[3].swatch});
    PF::ValueFilter price(PF::ValueRange{100, 600});
    PF::CategoryFilter category{true, "structural", true};
    size_t kept = 0;
    for (auto _ : state) {
        kept = PF::FilterProducts(entries, category, {&name, &colour, &price}, PF::ProductFilterOrder::Value_Up,
                                  categories)
                   .size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FilterRunOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
