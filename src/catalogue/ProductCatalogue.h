#pragma once
// The one store of product records for the whole process, and the place that completes a
// record with its files before handing it out.
//
// Usage:
//   ProductCatalogue::Instance().FindProductByID(id, [](bool ok, ProductCatalogue::ProductPtr p) {...});
// The central manager fills the catalogue after a login (AddProductMetaData per product, then
// InvokeReady) and installs the session hooks through which the catalogue asks for records it
// does not hold and for the session token. Completing a product downloads, through the
// download cache, whatever it still lacks: picture, model, texture, specular and gloss
// textures and the pictures of its material variations; the download cache reads and decodes
// them on its background threads, and they are attached here to the record. The record keeps
// its variation pictures; its model, textures and picture it keeps only until the callbacks
// have run: whoever shows them holds them (a product in the room, a tile), and when
// nothing does they are freed, to be decoded again from the cache at the next request. So a
// large catalogue costs memory in proportion to what is shown, not to its size. Each result goes to the slot of the file it was requested as,
// never by the text of its path. A model that does not read fails the product; a texture or
// picture that does not decode leaves the product complete without it (one log line).
//
// Requests for a product whose downloads are running join that product's container and are
// answered, in call order, when its last file has arrived. Each download reports to the
// container that asked for it, so two products that share a file (a variation group used by
// both) both complete.
//
// Not a scene object: created on first use, survives scene changes. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Product.h"
#include "net/DownloadManager.h"
#include "platform/Signal.h"

namespace Velto {

class ProductCatalogue {
public:
    using ProductPtr = std::shared_ptr<Data::ProductData>;
    using ProductCallback = std::function<void(bool success, ProductPtr product)>;
    using Bytes = DownloadManager::Bytes;

    class ProductDownloadContainer;

    // Which file of the product a download is: decides where its result goes.
    enum class FileKind { Picture, Model, Texture, SpecularTexture, GlossTexture, VariationPicture };

    // One requested file of one product.
    class ProductDownloadParams {
    public:
        FileKind Kind = FileKind::Picture;
        // The key a picture result is matched by: the product's ID for product files, the
        // variation's Name (test products: its PictureName) for variation pictures.
        std::string ProductID;
        std::string Command;
        std::string Token;
        bool CacheDownload = true;
        std::string Version;
        DownloadManager::DownloadType Type = DownloadManager::DownloadType::BYTE;
        ProductDownloadContainer* Container = nullptr;  // the owner
        bool Answered = false;                          // its result has been recorded
    };

    // The downloads of one product and who waits for it.
    class ProductDownloadContainer {
    public:
        ProductPtr Data;
        std::vector<std::shared_ptr<ProductDownloadParams>> Downloads;
        std::vector<bool> Finished;
        std::vector<ProductCallback> Callbacks;
        bool TestProduct = false;

        bool IsFinished() const { return Finished.size() >= Downloads.size(); }
        void AddDownload(std::shared_ptr<ProductDownloadParams> params);
        // Calls every waiting callback in the order they were added.
        void Callback(bool success, const ProductPtr& data) const;
    };

    // What the catalogue needs from the session; installed by the central manager.
    struct SessionHooks {
        using RecordCallback = std::function<void(std::optional<Data::ProductData>)>;
        // The product's record, not stored in the catalogue; nothing when it cannot be had.
        std::function<void(const std::string& id, RecordCallback)> getProductMetaData;
        // The same with unpublished products allowed.
        std::function<void(const std::string& id, RecordCallback)> getTestProduct;
        std::function<std::string()> token;
    };

    // The download cache's entry point, replaceable so tests can answer by hand. Results carry
    // the body decoded on the cache's background threads.
    using Downloader = std::function<void(const std::string& command, const std::string& version, bool cacheDownload,
                                          const std::string& token, DownloadManager::DownloadType type,
                                          DownloadManager::Kind kind, bool priority,
                                          DownloadManager::DeliveryCallback result, const std::string& calledBy,
                                          bool blockInput)>;

    // Where the time and bytes of completing products went (benchmarks, the headless run).
    struct Stats {
        uint64_t filesRequested = 0;
        uint64_t filesFromCache = 0;  // answered from the local cache
        uint64_t bytesFromNetwork = 0;
        uint64_t bytesFromCache = 0;
        double modelSeconds = 0;    // reading OBJ text
        double textureSeconds = 0;  // decoding images
    };

    static ProductCatalogue& Instance();
    // A fresh, empty catalogue (tests; nothing may be downloading).
    static void ResetInstance();

    const std::vector<ProductPtr>& Catalogue() const { return catalogue; }
    Platform::Signal<> Ready;
    bool IsReady() const { return isReady; }
    void InvokeReady();

    // Appends the product unless one with the same ID is already held (the first stays).
    void AddProductMetaData(Data::ProductData product);
    ProductPtr FindProductMetaDataByID(const std::string& id) const;
    void FindProductByID(const std::string& id, ProductCallback callback);
    void DownloadProduct(const std::string& id, ProductPtr data, ProductCallback callback);
    void FindTestProduct(const std::string& id, ProductCallback callback);
    // A result for the first active container that requested this command.
    void DownloadCallback(bool success, const std::string& message, const std::string& command,
                          DownloadManager::DownloadType type, const std::string* text, const Bytes* bytes);
    ProductDownloadParams* FindDownload(const std::string& command) const;
    const std::vector<std::shared_ptr<ProductDownloadContainer>>& ActiveDownloads() const { return activeDownloads; }

    void SetMeshForProduct(const std::string& id, std::vector<std::shared_ptr<Platform::Mesh>> meshes);
    void SetTextureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> texture);
    void SetSpecularTextureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> texture);
    void SetPictureForProduct(const std::string& id, std::shared_ptr<Platform::Texture> picture);
    // FindProductByID for the first product (development aid).
    void DebugDownload(ProductCallback callback);

    // Forgets every product and the ready state: another user's catalogue is coming. Running
    // containers still answer their callbacks, with records no longer in the catalogue.
    void Clear();

    void SetSessionHooks(SessionHooks hooks) { session = std::move(hooks); }
    void SetDownloader(Downloader fn) { downloader = std::move(fn); }
    // The same for a source that answers with raw bodies, which are then read on this thread.
    using RawDownloader = std::function<void(const std::string& command, const std::string& version, bool cacheDownload,
                                             const std::string& token, DownloadManager::DownloadType type,
                                             bool priority, DownloadManager::DownloadResult result,
                                             const std::string& calledBy, bool blockInput)>;
    void SetDownloader(RawDownloader fn);
    const Stats& GetStats() const { return stats; }
    void ResetStats() { stats = {}; }

private:
    void StartDownloads(const std::shared_ptr<ProductDownloadContainer>& container, const std::string& calledBy);
    void HandleResult(const std::shared_ptr<ProductDownloadParams>& params, const DownloadManager::Delivery& result);
    // Applies one successful result to the record; false when the product cannot do without it.
    bool Attach(ProductDownloadParams& params, Data::ProductData& product, const DownloadManager::Decoded& decoded);
    std::shared_ptr<ProductDownloadContainer> FindContainer(const std::string& productId) const;
    ProductPtr FindInCatalogue(const std::string& id) const;

    // Textures and the picture are decoded for whoever asks for the product and are not kept
    // by the record afterwards: whoever shows them holds them, and a later request gets them
    // back from here while they live, or decodes them again from the cache.
    struct HeldFiles {
        std::weak_ptr<Platform::Texture> texture, specular, gloss, picture;
        bool hasSpecular = false, hasGloss = false;
        bool hasMesh = false;
        std::vector<std::weak_ptr<Platform::Mesh>> meshes;
    };
    void ReleaseFiles(Data::ProductData& product);
    void ReattachFiles(Data::ProductData& product);

    std::vector<ProductPtr> catalogue;
    std::map<std::string, HeldFiles> heldFiles;
    bool isReady = false;
    std::vector<std::shared_ptr<ProductDownloadContainer>> activeDownloads;
    // Containers of a previous user's catalogue: they still answer their callbacks, but no new
    // request joins them and no result is matched to them by command.
    std::vector<std::shared_ptr<ProductDownloadContainer>> detachedDownloads;
    SessionHooks session;
    Downloader downloader;
    Stats stats;
};

}  // namespace Velto
