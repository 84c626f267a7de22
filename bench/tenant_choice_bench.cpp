// The resident's tap to the changed product, warm cache (records complete in memory, textures
// answered at once), without rendering:
//
// BM_ColourChange     a tile of the choice panel chosen: the product's colour has changed when
//                     SelectTile returns (counter: frames until changed, expected 0)
// BM_Replacement      an entry of the product options chosen: frames run until the new product
//                     stands in the room (counter: frames)
// Goals: a colour change in the next frame; a replacement within 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "catalogue/ProductCatalogue.h"
#include "core/ChangeManager.h"
#include "data/Configuration.h"
#include "data/Location.h"
#include "net/DownloadManager.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/image/ImageEncoding.h"
#include "platform/render/MeshRenderer.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "tenant/TenantConfig.h"

using namespace Platform;
namespace VD = Velto::Data;

namespace {

// Builds a product wholly in memory, so no file or network is needed. With `colours` set it gets
// one variation group of two entries; without it the group list gets nothing added here, as for
// the replacement product.
VD::ProductData Record(const std::string& id, bool colours) {
    VD::ProductData p;
    p.ID = id;
    p.Name = "Product " + id;
    p.BoxSize = Vector3(0.6f, 0.0f, 0.5f);
    // A copy of the shared cube, so that each record has a mesh object of its own.
    auto mesh = std::make_shared<Mesh>(*Primitives::CubeMesh());
    p.Geometry->Mesh = std::vector<std::shared_ptr<Mesh>>{mesh};
    p.Geometry->Texture = Texture::Create(2, 2, id + " texture");
    p.Geometry->SetSpecularTexture(nullptr);
    p.Geometry->SetGlossTexture(nullptr);
    p.SetPicture(Texture::Create(2, 2, id + " picture"));
    if (colours) {
        auto g = std::make_shared<VD::VariationGroup>();
        g->Name = "Kleur";
        g->ID = "kleur";
        // The order matters: BM_ColourChange expects tile 0 to give "Wit" and tile 1 to give
        // "Zwart".
        for (const char* n : {"Wit", "Zwart"}) {
            auto v = std::make_shared<VD::VariationData>();
            v->Name = n;
            g->Variations.push_back(v);
        }
        p.VariationGroups().push_back(g);
    }
    return p;
}

// One product standing in a running engine, with its options panel asked for. The engine holds on
// to `clock`, so the clock is declared first and outlives it. The hooks and the downloader are
// process-wide and some capture `this`, so only one Room may exist at a time and it must stay
// where it was built.
struct Room {
    ManualClock clock;
    std::unique_ptr<Engine> engine;
    Velto::ProductController* controller = nullptr;
    Velto::UI::TenantConfig* config = nullptr;
    std::shared_ptr<VD::DesignData> design = std::make_shared<VD::DesignData>();
    std::shared_ptr<VD::SubAreaData> subArea = std::make_shared<VD::SubAreaData>();

    Room() {
        engine = std::make_unique<Engine>(clock);
        Velto::ProductCatalogue::ResetInstance();
        auto& catalogue = Velto::ProductCatalogue::Instance();
        // Answers inside the call itself, so waiting for a download costs no frames. `message`,
        // `png` and `decoded` are locals that the delivery points to or takes along; the pointers
        // hold only until `result` returns.
        catalogue.SetDownloader([](const std::string& command, const std::string&, bool, const std::string&,
                                   DownloadManager::DownloadType type, DownloadManager::Kind, bool,
                                   DownloadManager::DeliveryCallback result, const std::string&, bool) {
            // 2 x 2 pixels of 4 channels make the 16 bytes.
            std::vector<uint8_t> rgba(16, 200);
            const std::vector<uint8_t> png = ImageEncoding::EncodePng(2, 2, 4, rgba.data());
            DownloadManager::Decoded decoded;
            decoded.texture = Texture::Create(2, 2, command);
            const std::string message;
            DownloadManager::Delivery delivery{true, message, command, type, nullptr, &png, &decoded, true};
            result(delivery);
        });
        catalogue.AddProductMetaData(Record("cab", true));
        catalogue.AddProductMetaData(Record("cab-xl", false));
        Velto::Session::Hooks hooks;
        hooks.selectedDesign = [this] { return design; };
        hooks.currentSubArea = [this] { return subArea; };
        hooks.userType = []() -> std::optional<VD::AccountType> { return VD::AccountType::TENANT; };
        Velto::Session::Install(hooks);
        Velto::Product::SetTextureSource([](const std::string&, const std::string& name,
                                            Velto::Product::TextureCompletion done) { done(Texture::Create(2, 2, name)); });
        design->LimitationJson = boost::json::parse(
                                     R"([{"id":"Kleur","items":[{"name":"Wit","isEnabled":true},{"name":"Zwart","isEnabled":true}]}])")
                                     .as_array();
        controller = &engine->CreateObject("ProductController").AddComponent<Velto::ProductController>();
        config = &engine->CreateObject("TenantConfig").AddComponent<Velto::UI::TenantConfig>();
        Frame();
        // The id and position repeat those of the saved product below; change them together, or
        // the option is registered for a product that is not there.
        controller->AddProductReplacement(Velto::ProductUniqueID("cab", Vector3(1, 0, 0)),
                                          Velto::ProductController::ProductOption("cab-xl", 100.0f));
        VD::ProductSaveData save;
        save.ID = "cab";
        save.Position = Vector3(1, 0, 0);
        save.Scale = Vector3(1.0f);
        // The limits are applied in the completion callback, because they are set on the groups of
        // the products that the load creates.
        controller->LoadProductList({save}, [this] {
            for (auto* p : controller->Products())
                for (auto& g : p->Data()->VariationGroups())
                    for (const auto& l : design->LimitationJson) g->ParseEnabledStates(l, false);
        }, false);
        // 120 steps of 1/60 s let 2 s of simulated time pass without real waiting, before the
        // first dot is used.
        for (int i = 0; i < 120; ++i) Frame();
        config->OnProductDotClicked(config->Dots().at(0));
    }
    // The engine goes first, while the hooks and sources its objects may use are still in place.
    // Then the process-wide state is emptied, since the library may call a benchmark function
    // several times and each call builds a new Room.
    ~Room() {
        engine.reset();
        Velto::ProductCatalogue::ResetInstance();
        Velto::Session::Install({});
        Velto::Product::SetTextureSource({});
        ArvoTools::ChangeManager::Instance().ClearChanges();
    }
    // The clock moves by a fixed step before the frame runs, so simulated time does not depend on
    // how fast the machine is.
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
    }
};

void BM_ColourChange(benchmark::State& state) {
    Room room;
    // Tiles alternate 1, 0, 1, so each choice differs from the one before it and there is a real
    // change to measure.
    size_t tile = 1;
    double frames = 0;
    for (auto _ : state) {
        room.config->SelectTile(0, tile);
        auto* p = room.config->PanelProduct();
        const std::string want = tile == 1 ? "Zwart" : "Wit";
        int n = 0;
        // Checked before any frame runs, so a change made within SelectTile counts as 0. The limit
        // of 100 ends the wait if the colour never comes.
        while (p->Data()->VariationGroups()[0]->CurrentVariation()->Name != want && n < 100) {
            room.Frame();
            ++n;
        }
        frames += n;
        // This frame is inside the timed loop but not in the counter: the reported time is the
        // selection plus at least one frame.
        room.Frame();
        tile = 1 - tile;
    }
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ColourChange)->Unit(benchmark::kMicrosecond);

void BM_Replacement(benchmark::State& state) {
    Room room;
    size_t entry = 1;
    double frames = 0;
    for (auto _ : state) {
        room.config->SelectOption(entry);
        int n = 0;
        // The group is fetched anew on each pass, and a null one ends the wait as well. At 1/60 s
        // a frame, the 100 ms goal equals 6 frames and the limit of 600 equals 10 s of simulated
        // time.
        while (room.config->OptionGroup() && room.config->OptionGroup()->IsSwapping() && n < 600) {
            room.Frame();
            ++n;
        }
        frames += n;
        entry = 1 - entry;
    }
    // The mean per iteration; the reported time is what the machine spent on those frames, not the
    // simulated time they cover.
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Replacement)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
