#pragma once
// Asks the catalogue for what a room's configuration will load, while the room is still being
// built: the records, models and textures of the selected design's structural products and
// products, and of the sub-products their saved (or current) choices mount. The room asks for
// its design only when its drop has ended; by then the files are read and decoded, and held
// here, so the products it makes get them at once. Nothing is made in the room: the products
// are still made by the room's own loading, which asks the catalogue as before (a request for a
// product still being fetched joins it) and reports what it cannot find as before; a product
// that fails here is only left out of the warm-up.
//
// When every record has answered, the models' materials are handed to the shader warm-up
// (platform/render/ShaderWarmUp.h), so that the first frame with the products does not wait for
// the driver.
//
// Owned by the room object (SubArea); Release() lets go of the files once the room's products
// hold them. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/Configuration.h"
#include "data/Product.h"

namespace Platform {
class Engine;
class Material;
class Mesh;
class Texture;
}  // namespace Platform

namespace Velto {

class DesignPrefetch {
public:
    DesignPrefetch() = default;
    ~DesignPrefetch();
    DesignPrefetch(const DesignPrefetch&) = delete;
    DesignPrefetch& operator=(const DesignPrefetch&) = delete;

    // Starts the requests for the configuration's selected design (nothing without one); each
    // product id is asked for once per prefetch. A second Start asks only for ids not asked yet.
    void Start(Platform::Engine& engine, const std::shared_ptr<Data::ConfigurationData>& config);
    // Asks for nothing more (answers still come and are held). A request makes the catalogue
    // reset the record's choices to be switched on by the design's limitations, so none may go
    // out once the room's own loading has begun.
    void StopAsking();
    // Drops the held files and records; answers still to come are ignored.
    void Release();

    // The ids asked for, in the order asked.
    const std::vector<std::string>& Requested() const { return requested_; }
    // Requests that have not answered yet.
    size_t Outstanding() const { return outstanding_; }
    size_t HeldRecords() const { return records_.size(); }

    // False: the files are let go as soon as the materials have gone to the warm-up (a warm-up
    // ahead of time, when it is not known which room will be opened).
    bool holdFiles = true;
    // Where the materials go when every request has answered; the shader warm-up of the engine
    // unless replaced (tests).
    std::function<void(Platform::Engine&, const std::vector<std::shared_ptr<Platform::Material>>&)> warmUp;

    // The ids a configuration's selected design loads: structural products, then the design's
    // selected products, in list order, each once ("null" entries are no product).
    static std::vector<std::string> DesignProductIDs(Data::ConfigurationData& config);
    // The sub-products a record's sub-product groups mount with the saved choices (or, for a
    // group the save does not name, the group's current choice).
    static std::vector<std::string> SubProductIDs(const Data::ProductData& record,
                                                  const std::vector<Data::VariationSaveData>& saved);

private:
    void Request(const std::string& id, const std::vector<Data::VariationSaveData>& saved);
    void Answered(bool ok, const std::shared_ptr<Data::ProductData>& record,
                  const std::vector<Data::VariationSaveData>& saved);
    void Finished();

    Platform::Engine* engine_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::set<std::string> asked_;
    std::vector<std::string> requested_;
    size_t outstanding_ = 0;
    bool warmed_ = false;
    bool stopped_ = false;
    std::vector<std::shared_ptr<Data::ProductData>> records_;
    std::vector<std::shared_ptr<Platform::Material>> materials_;
    std::vector<std::shared_ptr<Platform::Mesh>> meshes_;
    std::vector<std::shared_ptr<Platform::Texture>> textures_;
};

}  // namespace Velto
