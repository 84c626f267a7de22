#include "catalogue/ProductCatalogue.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "loaders/ImageConverter.h"
#include "loaders/MeshParser.h"
#include "net/UrlPath.h"
#include "platform/Log.h"
#include "platform/Texture.h"

namespace Velto {

namespace {

using Data::ProductData;
using Type = DownloadManager::DownloadType;

std::unique_ptr<ProductCatalogue>& Slot() {
    static std::unique_ptr<ProductCatalogue> instance;
    return instance;
}

bool Contains(const std::string& text, std::string_view fragment) { return text.find(fragment) != std::string::npos; }

// "17 (Wastafel)": how log lines name a product.
std::string Describe(const ProductData& product) { return product.ID + " (" + product.Name + ")"; }

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Who is alive: results that arrive after ResetInstance() find their catalogue gone.
std::shared_ptr<int>& AliveToken() {
    static std::shared_ptr<int> token = std::make_shared<int>(0);
    return token;
}

// Queues one file of a product on its container.
void AddDownload(ProductCatalogue::ProductDownloadContainer& container, std::string key, std::string command,
                 const std::string& token, std::string version, Type type) {
    auto params = std::make_shared<ProductCatalogue::ProductDownloadParams>();
    params->ProductID = std::move(key);
    params->Command = std::move(command);
    params->Token = token;
    params->CacheDownload = true;
    params->Version = std::move(version);
    params->Type = type;
    container.AddDownload(std::move(params));
}

// Queues the product's own files it does not hold yet: picture, model and textures. A test
// product fetches its texture even when it has one.
void AddProductFileDownloads(ProductCatalogue::ProductDownloadContainer& container, const ProductData& data,
                             const std::string& token, bool alwaysTexture) {
    const std::string productPath = "/product/" + Net::EncodePathSegment(data.ID);
    const Data::ProductGeometry& geometry = *data.Geometry;
    if (!data.HasPicture()) AddDownload(container, data.ID, productPath + "/picture", token, "0", Type::BYTE);
    if (!geometry.HasMesh())
        AddDownload(container, data.ID, productPath + "/model", token, data.Version, Type::STRING);
    if (alwaysTexture || !geometry.HasTexture())
        AddDownload(container, data.ID, productPath + "/texture", token, data.Version, Type::BYTE);
    if (!geometry.HasSpecularTexture())
        AddDownload(container, data.ID, productPath + "/specularTexture", token, data.Version, Type::BYTE);
    if (!geometry.HasGlossTexture())
        AddDownload(container, data.ID, productPath + "/glossTexture", token, data.Version, Type::BYTE);
}

}  // namespace

// --- Containers ---

void ProductCatalogue::ProductDownloadContainer::AddDownload(std::shared_ptr<ProductDownloadParams> params) {
    params->Container = this;
    Downloads.push_back(std::move(params));
}

void ProductCatalogue::ProductDownloadContainer::Callback(bool success, const ProductPtr& data) const {
    // A copy: a callback may ask for the product again, which must not touch this list.
    const std::vector<ProductCallback> waiting = Callbacks;
    for (const ProductCallback& callback : waiting)
        if (callback) callback(success, data);
}

// --- The instance ---

ProductCatalogue& ProductCatalogue::Instance() {
    auto& slot = Slot();
    if (!slot) {
        slot = std::make_unique<ProductCatalogue>();
        // A sub-product choice without a description of its own shows its product's.
        Data::VariationData::SetDescriptionLookup([](const std::string& productId) -> std::optional<std::string> {
            if (ProductPtr product = Instance().FindProductMetaDataByID(productId)) return product->Description;
            return std::nullopt;
        });
    }
    return *slot;
}

void ProductCatalogue::ResetInstance() {
    Slot().reset();
    AliveToken() = std::make_shared<int>(0);
}

void ProductCatalogue::InvokeReady() {
    isReady = true;
    if (!Ready.Empty()) Ready.Invoke();
}

void ProductCatalogue::Clear() {
    catalogue.clear();
    isReady = false;
    for (auto& container : activeDownloads) detachedDownloads.push_back(std::move(container));
    activeDownloads.clear();
}

void ProductCatalogue::AddProductMetaData(ProductData product) {
    if (FindInCatalogue(product.ID)) return;
    catalogue.push_back(std::make_shared<ProductData>(std::move(product)));
}

ProductCatalogue::ProductPtr ProductCatalogue::FindInCatalogue(const std::string& id) const {
    for (const ProductPtr& product : catalogue)
        if (product->ID == id) return product;
    return nullptr;
}

ProductCatalogue::ProductPtr ProductCatalogue::FindProductMetaDataByID(const std::string& id) const {
    return FindInCatalogue(id);
}

std::shared_ptr<ProductCatalogue::ProductDownloadContainer> ProductCatalogue::FindContainer(
    const std::string& productId) const {
    for (const auto& container : activeDownloads)
        if (container->Data->ID == productId) return container;
    return nullptr;
}

ProductCatalogue::ProductDownloadParams* ProductCatalogue::FindDownload(const std::string& command) const {
    for (const auto& container : activeDownloads)
        for (const auto& params : container->Downloads)
            if (params->Command == command) return params.get();
    return nullptr;
}

// --- Finding and completing products ---

void ProductCatalogue::FindProductByID(const std::string& id, ProductCallback callback) {
    if (ProductPtr product = FindInCatalogue(id)) {
        DownloadProduct(id, std::move(product), std::move(callback));
        return;
    }
    if (!session.getProductMetaData) {
        Platform::Log::Warning("[ProductCatalogue.FindProductByID] no session to ask for product " + id);
        if (callback) callback(false, nullptr);
        return;
    }
    std::weak_ptr<int> alive = AliveToken();
    session.getProductMetaData(id, [this, alive, id, callback](std::optional<ProductData> record) {
        if (!alive.lock()) return;
        if (!record) {
            if (callback) callback(false, nullptr);
            return;
        }
        DownloadProduct(id, std::make_shared<ProductData>(std::move(*record)), callback);
    });
}

void ProductCatalogue::DownloadProduct(const std::string& id, ProductPtr data, ProductCallback callback) {
    if (!data) {
        if (callback) callback(false, nullptr);
        return;
    }
    if (auto running = FindContainer(id)) {
        running->Callbacks.push_back(std::move(callback));
        return;
    }

    auto container = std::make_shared<ProductDownloadContainer>();
    container->Data = data;

    // The design's limitation data switches the allowed choices on again later.
    for (const auto& group : data->VariationGroups()) {
        if (!group) continue;
        if (auto current = group->CurrentVariation()) current->IsEnabled = false;
        for (const auto& variation : group->Variations)
            if (variation) variation->IsEnabled = false;
    }

    const std::string token = session.token ? session.token() : std::string();
    AddProductFileDownloads(*container, *data, token, false);
    for (const auto& group : data->VariationGroups()) {
        if (!group || group->Type != Data::VariationType::material) continue;
        for (const auto& variation : group->Variations)
            if (variation)
                AddDownload(*container, variation->Name,
                            "/variation/" + Net::EncodePathSegment(group->ID) + "/picture/" +
                                Net::EncodePathSegment(variation->Name),
                            token, "0", Type::BYTE);
    }

    if (container->Downloads.empty()) {
        if (callback) callback(true, data);
        return;
    }
    container->Callbacks.push_back(std::move(callback));
    activeDownloads.push_back(container);
    StartDownloads(container, "DownloadProduct");
}

void ProductCatalogue::FindTestProduct(const std::string& id, ProductCallback callback) {
    if (!session.getTestProduct) {
        Platform::Log::Warning("[ProductCatalogue.FindTestProduct] no session to ask for test product " + id);
        if (callback) callback(false, nullptr);
        return;
    }
    std::weak_ptr<int> alive = AliveToken();
    session.getTestProduct(id, [this, alive, id, callback](std::optional<ProductData> record) {
        if (!alive.lock()) return;
        if (!record) {
            if (callback) callback(false, nullptr);
            return;
        }
        if (auto running = FindContainer(id)) {
            running->Callbacks.push_back(callback);
            return;
        }
        auto data = std::make_shared<ProductData>(std::move(*record));
        auto container = std::make_shared<ProductDownloadContainer>();
        container->Data = data;
        container->TestProduct = true;
        const std::string token = session.token ? session.token() : std::string();
        AddProductFileDownloads(*container, *data, token, true);
        for (const auto& group : data->VariationGroups()) {
            if (!group || group->Type != Data::VariationType::material) continue;
            for (const auto& variation : group->Variations)
                if (variation)
                    AddDownload(*container, variation->PictureName,
                                "/download/pictures/" + Net::EncodePathSegment(variation->PictureName), token, "0",
                                Type::BYTE);
        }
        container->Callbacks.push_back(callback);
        activeDownloads.push_back(container);
        StartDownloads(container, "findTestProduct");
    });
}

void ProductCatalogue::StartDownloads(const std::shared_ptr<ProductDownloadContainer>& container,
                                      const std::string& calledBy) {
    std::weak_ptr<int> alive = AliveToken();
    // A copy of the list: with no endpoint set, a result can arrive before Download returns.
    const auto downloads = container->Downloads;
    for (const auto& params : downloads) {
        const bool fromCache =
            !downloader && DownloadManager::Instance().HasCachedVersion(params->Command, params->Version);
        ++stats.filesRequested;
        if (fromCache) ++stats.filesFromCache;
        std::weak_ptr<ProductDownloadParams> weakParams = params;
        DownloadManager::DownloadResult result = [this, alive, weakParams, fromCache](
                                                     bool success, const std::string& message, const std::string&,
                                                     DownloadManager::DownloadType, const std::string* text,
                                                     const Bytes* bytes) {
            if (!alive.lock()) return;
            auto p = weakParams.lock();
            if (!p) return;
            const uint64_t size = text ? text->size() : (bytes ? bytes->size() : 0);
            if (success) (fromCache ? stats.bytesFromCache : stats.bytesFromNetwork) += size;
            HandleResult(p, success, message, text, bytes);
        };
        const std::string by = calledBy == "DownloadProduct"
                                   ? (params->Type == Type::STRING ? "DownloadProduct string" : "DownloadProduct byte")
                                   : calledBy;
        if (downloader)
            downloader(params->Command, params->Version, params->CacheDownload, params->Token, params->Type, true,
                       std::move(result), by, true);
        else
            DownloadManager::Instance().Download(params->Command, params->Version, params->CacheDownload,
                                                 params->Token, params->Type, true, std::move(result), by, true);
        if (!alive.lock()) return;
    }
}

// --- Results ---

void ProductCatalogue::DownloadCallback(bool success, const std::string& message, const std::string& command,
                                        DownloadManager::DownloadType, const std::string* text, const Bytes* bytes) {
    // The first download of this command still waiting for its answer; a command requested by
    // two containers is answered once per request, so each container gets one of them.
    for (const auto& container : activeDownloads)
        for (const auto& params : container->Downloads)
            if (params->Command == command && !params->Answered) {
                HandleResult(params, success, message, text, bytes);
                return;
            }
}

void ProductCatalogue::HandleResult(const std::shared_ptr<ProductDownloadParams>& params, bool success,
                                    const std::string& message, const std::string* text, const Bytes* bytes) {
    if (params->Answered) return;
    params->Answered = true;

    std::shared_ptr<ProductDownloadContainer> container;
    std::vector<std::shared_ptr<ProductDownloadContainer>>* owner = nullptr;
    for (auto* list : {&activeDownloads, &detachedDownloads})
        for (const auto& c : *list)
            if (c.get() == params->Container) {
                container = c;
                owner = list;
            }
    if (!container) return;

    bool ok = success;
    if (success) {
        ok = Attach(*params, *container->Data, text, bytes);
    } else {
        Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(*container->Data) + ": " +
                               params->Command + " failed: " + message);
    }
    container->Finished.push_back(ok);
    if (!container->IsFinished()) return;

    // Out of the list before the callbacks run, so a callback that asks for the product
    // again starts a new set of downloads instead of joining this finished one.
    owner->erase(std::remove(owner->begin(), owner->end(), container), owner->end());
    const bool all = std::all_of(container->Finished.begin(), container->Finished.end(), [](bool b) { return b; });
    container->Callback(all, all ? container->Data : nullptr);
}

std::shared_ptr<Platform::Texture> ProductCatalogue::Decode(const std::string& name, const Bytes* bytes) {
    if (!bytes) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    auto texture = ImageConverter::ParseTexture(name, std::span<const uint8_t>(bytes->data(), bytes->size()));
    stats.textureSeconds += SecondsSince(start);
    return texture;
}

bool ProductCatalogue::Attach(ProductDownloadParams& params, ProductData& product, const std::string* text,
                              const Bytes* bytes) {
    const std::string& command = params.Command;
    if (Contains(command, "/picture")) {
        const bool byPictureName = command.starts_with("/download/pictures/");
        std::shared_ptr<Data::VariationData> match;
        for (int pass = 0; pass < (byPictureName ? 2 : 1) && !match; ++pass)
            for (const auto& group : product.VariationGroups()) {
                if (!group) continue;
                for (const auto& variation : group->Variations)
                    if (variation && (pass == 0 ? variation->Name : variation->PictureName) == params.ProductID) {
                        match = variation;
                        break;
                    }
                if (match) break;
            }
        if (match) {
            if (auto texture = Decode(product.Name, bytes)) {
                texture->SetName(product.Name);
                match->Picture = std::move(texture);
            } else {
                Platform::Log::Warning("tex for " + match->Name + " is null");
            }
            return true;
        }
    }
    if (Contains(command, "/model")) {
        const auto start = std::chrono::steady_clock::now();
        GeometryHelper::ParseMeshResult parsed = GeometryHelper::ParseMesh(text ? *text : std::string(), 1.0f);
        stats.modelSeconds += SecondsSince(start);
        if (!parsed.Ok()) {
            Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(product) +
                                   ": the model does not read: " + parsed.error);
            return false;
        }
        product.Geometry->Mesh = std::move(parsed.meshes);
        return true;
    }
    auto decodeRequired = [&](const std::string& suffix, const char* what) -> std::shared_ptr<Platform::Texture> {
        auto texture = Decode(product.Name, bytes);
        if (!texture) {
            Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(product) + ": the " +
                                   what + " does not decode");
            return nullptr;
        }
        texture->SetName(product.Name + suffix);
        return texture;
    };
    if (Contains(command, "/texture")) {
        auto texture = decodeRequired("_texture", "texture");
        if (!texture) return false;
        product.Geometry->Texture = std::move(texture);
        return true;
    }
    if (Contains(command, "/specularTexture")) {
        auto texture = decodeRequired("_specular", "specular texture");
        if (!texture) return false;
        product.Geometry->SetSpecularTexture(std::move(texture));
        return true;
    }
    if (Contains(command, "/glossTexture")) {
        auto texture = decodeRequired("_gloss", "gloss texture");
        if (!texture) return false;
        product.Geometry->SetGlossTexture(std::move(texture));
        return true;
    }
    if (Contains(command, "picture")) {
        // A picture that does not decode leaves the product without one; the download counts.
        if (auto texture = Decode(product.Name, bytes)) product.SetPicture(std::move(texture));
        return true;
    }
    Platform::Log::Warning("Couldn't determine download type..");
    return true;
}

// --- Direct assignment ---

void ProductCatalogue::SetMeshForProduct(const std::string& id, std::vector<std::shared_ptr<Platform::Mesh>> meshes) {
    if (ProductPtr product = FindInCatalogue(id))
        product->Geometry->Mesh = std::move(meshes);
    else
        Platform::Log::Warning("Mesh assign: couldn't find product!");
}

void ProductCatalogue::SetTextureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> texture) {
    if (ProductPtr product = FindInCatalogue(id))
        product->Geometry->Texture = std::move(texture);
    else
        Platform::Log::Warning("Tex assign: couldn't find product!");
}

void ProductCatalogue::SetSpecularTextureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> texture) {
    if (ProductPtr product = FindInCatalogue(id))
        product->Geometry->SetSpecularTexture(std::move(texture));
    else
        Platform::Log::Warning("Tex assign: couldn't find product!");
}

void ProductCatalogue::SetPictureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> picture) {
    if (ProductPtr product = FindInCatalogue(id))
        product->SetPicture(std::move(picture));
    else
        Platform::Log::Warning("Picture assign: couln't find ProductData");
}

void ProductCatalogue::DebugDownload(ProductCallback callback) {
    if (catalogue.empty()) {
        if (callback) callback(false, nullptr);
        return;
    }
    FindProductByID(catalogue.front()->ID, std::move(callback));
}

}  // namespace Velto
