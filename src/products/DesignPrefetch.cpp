/*
 * Walks the selected design's product ids, asks the catalogue for each record and keeps what comes
 * back. Start counts the requests; each answer stores the record with its meshes, textures and a
 * ready material, and may ask for sub-products in turn. When the count falls to zero, Finished
 * hands the materials over for warm-up. The callbacks depend on a life token that Release
 * replaces, so answers arriving after that are dropped.
 */
#include "products/DesignPrefetch.h"

#include "catalogue/ProductCatalogue.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Material.h"
#include "platform/render/ShaderWarmUp.h"
#include "products/Product.h"

namespace Velto {

namespace VD = Velto::Data;

DesignPrefetch::~DesignPrefetch() { Release(); }

std::vector<std::string> DesignPrefetch::DesignProductIDs(VD::ConfigurationData& config) {
    std::vector<std::string> ids;
    auto design = config.SelectedDesign();
    if (!design) return ids;
    std::set<std::string> seen;
    // The set filters repeats while the vector keeps list order: A, B, A, "null" gives A, B.
    auto add = [&](const std::string& id) {
        if (id.empty() || id == "null" || !seen.insert(id).second) return;
        ids.push_back(id);
    };
    for (const auto& s : design->StructuralProducts) add(s.ID);
    for (const auto& entry : design->ProductList) add(entry.SelectedProduct.ID);
    return ids;
}

std::vector<std::string> DesignPrefetch::SubProductIDs(const VD::ProductData& record,
                                                       const std::vector<VD::VariationSaveData>& saved) {
    std::vector<std::string> ids;
    for (const auto& group : record.VariationGroups()) {
        if (!group || group->Type != VD::VariationType::subProduct) continue;
        std::shared_ptr<VD::VariationData> chosen;
        // A saved name that matches none of the group's variations leaves chosen empty, so the
        // current choice below applies.
        for (const auto& s : saved)
            if (s.VariationGroupName == group->Name && s.VariationName)
                for (const auto& v : group->Variations)
                    if (v && v->Name == *s.VariationName) chosen = v;
        if (!chosen) chosen = group->CurrentVariation();
        if (!chosen || chosen->Name == VD::VariationData::GetNullVariation()->Name || chosen->SubProductID.empty())
            continue;
        ids.push_back(chosen->SubProductID);
    }
    return ids;
}

void DesignPrefetch::Start(Platform::Engine& engine, const std::shared_ptr<VD::ConfigurationData>& config) {
    engine_ = &engine;
    if (!config) return;
    auto design = config->SelectedDesign();
    if (!design) return;
    // emplace keeps the first entry for an id, so a product listed twice is prefetched with the
    // choices of its first listing.
    std::map<std::string, std::vector<VD::VariationSaveData>> savedChoices;
    for (const auto& s : design->StructuralProducts) savedChoices.emplace(s.ID, s.SelectedVariations);
    for (const auto& entry : design->ProductList)
        savedChoices.emplace(entry.SelectedProduct.ID, entry.AsProductSaveData().SelectedVariations);
    // Counted as one request until every id is asked: answers that come at once must not end it.
    ++outstanding_;
    for (const std::string& id : DesignProductIDs(*config)) Request(id, savedChoices[id]);
    // Takes back the extra count. It reaches zero here when nothing was asked or everything
    // answered at once.
    if (--outstanding_ == 0) Finished();
}

void DesignPrefetch::Request(const std::string& id, const std::vector<VD::VariationSaveData>& saved) {
    // The insert marks the id before the catalogue is called, so an answer that leads back to the
    // same id cannot ask again.
    if (stopped_ || !asked_.insert(id).second) return;
    requested_.push_back(id);
    ++outstanding_;
    // Held weakly: once Release or the destructor replaces the token, the lock fails before this
    // object is touched.
    std::weak_ptr<int> alive = alive_;
    ProductCatalogue::Instance().FindProductByID(
        id, [this, alive, saved](bool ok, ProductCatalogue::ProductPtr record) {
            if (!alive.lock()) return;
            Answered(ok, record, saved);
        });
}

void DesignPrefetch::Answered(bool ok, const std::shared_ptr<VD::ProductData>& record,
                              const std::vector<VD::VariationSaveData>& saved) {
    if (ok && record) {
        records_.push_back(record);
        // The record lends its files only while its callbacks run: held here, they are still
        // there when the room's own request for the product comes.
        if (const auto& g = record->Geometry) {
            if (g->Mesh)
                for (const auto& m : *g->Mesh) meshes_.push_back(m);
            for (const auto& t : {g->Texture, g->SpecularTexture(), g->GlossTexture()})
                if (t) textures_.push_back(t);
        }
        if (record->HasPicture()) textures_.push_back(record->Picture());
        // Made now, while the record holds its textures.
        materials_.push_back(Product::ModelMaterialFor(*record, nullptr));
        // Asked before this answer is counted off, so the count cannot reach zero between a
        // product and its sub-products. The empty list makes nested groups use their current
        // choice.
        for (const std::string& sub : SubProductIDs(*record, saved)) Request(sub, {});
    }
    // Nothing is reported for a failure: the room's own request reports it.
    --outstanding_;
    if (outstanding_ == 0) Finished();
}

void DesignPrefetch::Finished() {
    // With no materials warmed_ stays false, so a later Start can still lead to a warm-up.
    if (warmed_ || !engine_ || materials_.empty()) return;
    warmed_ = true;
    if (warmUp) warmUp(*engine_, materials_);
    else Platform::ShaderWarmUp::Of(*engine_).AddMaterials(materials_);
    materials_.clear();
    if (!holdFiles) {
        records_.clear();
        meshes_.clear();
        textures_.clear();
    }
}

void DesignPrefetch::StopAsking() { stopped_ = true; }

void DesignPrefetch::Release() {
    // Dropping the old token expires the weak copies in pending callbacks. Their answers will not
    // be counted, hence the reset below. asked_ is kept, so released ids are not requested again.
    alive_ = std::make_shared<int>(0);
    outstanding_ = 0;
    records_.clear();
    materials_.clear();
    meshes_.clear();
    textures_.clear();
}

}  // namespace Velto
