/*
 * Finds products by ID and completes their records with model, textures and pictures. A request
 * takes the record from the catalogue or asks the session for it, queues the missing files in one
 * container, and answers the waiting callbacks when that container is finished. Each result comes
 * back through HandleResult, which uses Attach to put the file on the record. After a successful
 * ordinary request the record lets go of its files and keeps weak references, so the next request
 * can pick up what is still in use. Callbacks may run before the asking method returns, and they
 * may ask for products again.
 */
#include "catalogue/ProductCatalogue.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "net/UrlPath.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Texture.h"

namespace Velto {

namespace {

using Data::ProductData;
using Type = DownloadManager::DownloadType;

// A function static, so the slot exists from its first use, and Instance and ResetInstance work on
// the same pointer.
std::unique_ptr<ProductCatalogue>& Slot() {
    static std::unique_ptr<ProductCatalogue> instance;
    return instance;
}

// "17 (Wastafel)": how log lines name a product.
std::string Describe(const ProductData& product) { return product.ID + " (" + product.Name + ")"; }

// Who is alive: results that arrive after ResetInstance() find their catalogue gone.
std::shared_ptr<int>& AliveToken() {
    // The number is never read. Callbacks keep a weak copy and test whether the token still has an
    // owner, so replacing the token is enough to cut them off.
    static std::shared_ptr<int> token = std::make_shared<int>(0);
    return token;
}

using FileKind = ProductCatalogue::FileKind;

// How the download cache checks and decodes each file.
DownloadManager::Kind TransferKindOf(FileKind kind) {
    switch (kind) {
    case FileKind::Model: return DownloadManager::Kind::Model;
    case FileKind::Texture:
    case FileKind::SpecularTexture:
    case FileKind::GlossTexture: return DownloadManager::Kind::Texture;
    case FileKind::Picture:
    case FileKind::VariationPicture: return DownloadManager::Kind::Picture;
    }
    // Reached only by a value outside the enum, since each named kind returns above.
    return DownloadManager::Kind::Record;
}

// Queues one file of a product on its container.
void AddDownload(ProductCatalogue::ProductDownloadContainer& container, FileKind kind, std::string key,
                 std::string command, const std::string& token, std::string version, Type type) {
    auto params = std::make_shared<ProductCatalogue::ProductDownloadParams>();
    params->Kind = kind;
    // The key is the product's ID for its own files, but for a variation picture it is the
    // variation's Name or PictureName. Attach uses it to find the variation again.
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
    // Geometry must be set on the record, as it is used without a check. A bare record with ID 17
    // queues five files, from /product/17/picture to /product/17/glossTexture.
    const std::string productPath = "/product/" + Net::EncodePathSegment(data.ID);
    const Data::ProductGeometry& geometry = *data.Geometry;
    // The picture is asked for under the fixed version "0", the other files under the record's
    // Version. A new Version therefore changes the requests for model and textures, not the one
    // for the picture.
    if (!data.HasPicture())
        AddDownload(container, FileKind::Picture, data.ID, productPath + "/picture", token, "0", Type::BYTE);
    // The model is the one file that travels as text (STRING), the rest are bytes.
    if (!geometry.HasMesh())
        AddDownload(container, FileKind::Model, data.ID, productPath + "/model", token, data.Version, Type::STRING);
    if (alwaysTexture || !geometry.HasTexture())
        AddDownload(container, FileKind::Texture, data.ID, productPath + "/texture", token, data.Version, Type::BYTE);
    if (!geometry.HasSpecularTexture())
        AddDownload(container, FileKind::SpecularTexture, data.ID, productPath + "/specularTexture", token,
                    data.Version, Type::BYTE);
    if (!geometry.HasGlossTexture())
        AddDownload(container, FileKind::GlossTexture, data.ID, productPath + "/glossTexture", token, data.Version,
                    Type::BYTE);
}

}  // namespace

// --- Containers ---

void ProductCatalogue::ProductDownloadContainer::AddDownload(std::shared_ptr<ProductDownloadParams> params) {
    // The container owns its downloads, so the way back is a plain pointer; a shared one would
    // make a cycle that never frees either. HandleResult compares this pointer with the containers
    // in its lists before it uses one.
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
    // After ResetInstance the next call builds an empty catalogue and enrols it for teardown
    // again.
    auto& slot = Slot();
    if (!slot) {
        slot = std::make_unique<ProductCatalogue>();
        // A sub-product choice without a description of its own shows its product's.
        Data::VariationData::SetDescriptionLookup([](const std::string& productId) -> std::optional<std::string> {
            // Instance() is looked up at each call instead of being captured, so the lookup does
            // not point at a catalogue that has been reset.
            if (ProductPtr product = Instance().FindProductMetaDataByID(productId)) return product->Description;
            return std::nullopt;
        });
        Platform::Process::Enrol("ProductCatalogue", &ProductCatalogue::ResetInstance);
    }
    return *slot;
}

// Results still under way hold weak copies of the old token. Replacing it makes those expire, and
// their callbacks return before they touch the deleted catalogue. The callers waiting on them get
// no answer.
void ProductCatalogue::ResetInstance() {
    Slot().reset();
    AliveToken() = std::make_shared<int>(0);
}

// The flag goes up before the event, so a handler that looks at isReady already finds it true.
void ProductCatalogue::InvokeReady() {
    isReady = true;
    if (!Ready.Empty()) Ready.Invoke();
}

// Downloads under way are moved aside, not dropped: HandleResult also searches detachedDownloads,
// so their callers are still answered. FindContainer looks only at the active list, so a request
// made after Clear starts its own container even for the same product. Forgetting heldFiles means
// that request takes nothing over from earlier releases.
void ProductCatalogue::Clear() {
    catalogue.clear();
    heldFiles.clear();
    isReady = false;
    for (auto& container : activeDownloads) detachedDownloads.push_back(std::move(container));
    activeDownloads.clear();
}

void ProductCatalogue::AddProductMetaData(ProductData product) {
    // The first record with an ID wins; a later one with the same ID is dropped without a message,
    // and the stored record is not updated.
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
    // Finds running work by the ID inside the record, not by the ID that was asked for, so joining
    // depends on the two being equal.
    for (const auto& container : activeDownloads)
        if (container->Data->ID == productId) return container;
    return nullptr;
}

// The pointer belongs to the container and lasts no longer than it does. Downloads set aside by
// Clear are not found here.
ProductCatalogue::ProductDownloadParams* ProductCatalogue::FindDownload(const std::string& command) const {
    for (const auto& container : activeDownloads)
        for (const auto& params : container->Downloads)
            if (params->Command == command) return params.get();
    return nullptr;
}

// --- Finding and completing products ---

void ProductCatalogue::FindProductByID(const std::string& id, ProductCallback callback) {
    // Works on the catalogue's own shared record, so the files attached and the choices switched
    // off are seen by whoever holds that record.
    if (ProductPtr product = FindInCatalogue(id)) {
        DownloadProduct(id, std::move(product), std::move(callback));
        return;
    }
    if (!session.getProductMetaData) {
        Platform::Log::Warning("[ProductCatalogue.FindProductByID] no session to ask for product " + id);
        if (callback) callback(false, nullptr);
        return;
    }
    // The session may answer after the catalogue is gone. The captured `this` may be used only
    // once the token has proved to be alive.
    std::weak_ptr<int> alive = AliveToken();
    session.getProductMetaData(id, [this, alive, id, callback](std::optional<ProductData> record) {
        if (!alive.lock()) return;
        if (!record) {
            if (callback) callback(false, nullptr);
            return;
        }
        // The fetched record is not added to the catalogue, so a later request for this ID asks
        // the session again.
        DownloadProduct(id, std::make_shared<ProductData>(std::move(*record)), callback);
    });
}

void ProductCatalogue::DownloadProduct(const std::string& id, ProductPtr data, ProductCallback callback) {
    if (!data) {
        if (callback) callback(false, nullptr);
        return;
    }
    // A second request for a product still loading joins the first one. It is answered with the
    // first request's record, and the `data` passed in here is not used.
    if (auto running = FindContainer(id)) {
        running->Callbacks.push_back(std::move(callback));
        return;
    }

    auto container = std::make_shared<ProductDownloadContainer>();
    container->Data = data;
    // Files that something still shows need no download.
    ReattachFiles(*data);

    // The design's limitation data switches the allowed choices on again later.
    for (const auto& group : data->VariationGroups()) {
        // This comes before the test for an empty download list, so a product that needs no file
        // also comes back with its choices switched off.
        if (!group) continue;
        if (auto current = group->CurrentVariation()) current->IsEnabled = false;
        for (const auto& variation : group->Variations)
            if (variation) variation->IsEnabled = false;
    }

    const std::string token = session.token ? session.token() : std::string();
    AddProductFileDownloads(*container, *data, token, false);
    for (const auto& group : data->VariationGroups()) {
        // Only material groups have pictures to fetch. They are queued whether or not the
        // variation already has one, so a record holding its own five files and offering three
        // materials still queues three downloads.
        if (!group || group->Type != Data::VariationType::material) continue;
        for (const auto& variation : group->Variations)
            if (variation)
                AddDownload(*container, FileKind::VariationPicture, variation->Name,
                            "/variation/" + Net::EncodePathSegment(group->ID) + "/picture/" +
                                Net::EncodePathSegment(variation->Name),
                            token, "0", Type::BYTE);
    }

    // Nothing to fetch: the callback runs before this method returns. ReleaseFiles comes after it,
    // because the record holds the files just reattached only until then.
    if (container->Downloads.empty()) {
        if (callback) callback(true, data);
        ReleaseFiles(*data);
        return;
    }
    // The container must be in the list before the downloads start. HandleResult looks it up
    // there, and a result that arrives at once would otherwise find no container and be dropped.
    container->Callbacks.push_back(std::move(callback));
    activeDownloads.push_back(container);
    StartDownloads(container, "DownloadProduct");
}

// Always asks the session, even for a product in the catalogue, and neither reattaches held files
// nor switches choices off. The texture is queued in any case, so the container has at least one
// download and needs no test for an empty list.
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
        // Tested when the record arrives, not when it was asked for, since another request may
        // have started meanwhile. The caller then gets the running container's record and this one
        // is dropped.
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
            // Test pictures are fetched and keyed by PictureName, where DownloadProduct uses Name.
            // Attach tells the two apart by the start of the path.
            for (const auto& variation : group->Variations)
                if (variation)
                    AddDownload(*container, FileKind::VariationPicture, variation->PictureName,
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
        ++stats.filesRequested;
        // Weak, so a pending result does not keep a finished download alive.
        std::weak_ptr<ProductDownloadParams> weakParams = params;
        DownloadManager::DeliveryCallback result = [this, alive, weakParams](const DownloadManager::Delivery& d) {
            if (!alive.lock()) return;
            auto p = weakParams.lock();
            if (!p) return;
            // A delivery carries text or bytes; the size counts towards the totals only when the
            // download succeeded.
            const uint64_t size = d.text ? d.text->size() : (d.bytes ? d.bytes->size() : 0);
            if (d.fromCache) ++stats.filesFromCache;
            if (d.success) (d.fromCache ? stats.bytesFromCache : stats.bytesFromNetwork) += size;
            HandleResult(p, d);
        };
        const std::string by = calledBy == "DownloadProduct"
                                   ? (params->Type == Type::STRING ? "DownloadProduct string" : "DownloadProduct byte")
                                   : calledBy;
        const DownloadManager::Kind kind = TransferKindOf(params->Kind);
        // A downloader set with SetDownloader takes the place of the shared DownloadManager for
        // the whole request.
        if (downloader)
            downloader(params->Command, params->Version, params->CacheDownload, params->Token, params->Type, kind, true,
                       std::move(result), by, true);
        else
            DownloadManager::Instance().Download(params->Command, params->Version, params->CacheDownload,
                                                 params->Token, params->Type, kind, true, std::move(result), by, true);
        // A result delivered during the call may have run a callback that reset the catalogue.
        // `this` would then be gone, so the loop stops before it touches a member again.
        if (!alive.lock()) return;
    }
}

// An empty function goes back to the DownloadManager. Any other is wrapped, because it delivers
// raw bodies while HandleResult works on decoded ones.
void ProductCatalogue::SetDownloader(RawDownloader fn) {
    if (!fn) {
        downloader = nullptr;
        return;
    }
    downloader = [fn = std::move(fn)](const std::string& command, const std::string& version, bool cacheDownload,
                                      const std::string& token, DownloadManager::DownloadType type,
                                      DownloadManager::Kind kind, bool priority,
                                      DownloadManager::DeliveryCallback result, const std::string& calledBy,
                                      bool blockInput) {
        fn(command, version, cacheDownload, token, type, priority,
           [kind, result = std::move(result)](bool success, const std::string& message, const std::string& cmd,
                                              DownloadManager::DownloadType t, const std::string* text,
                                              const Bytes* bytes) {
               // Lives only for this call, and the delivery merely points at it, so the receiver
               // must take what it needs before it returns. The last field marks the delivery as
               // not from the cache, so its bytes count as network traffic.
               DownloadManager::Decoded decoded;
               if (success) decoded = DownloadManager::Check(kind, text, bytes);
               if (result)
                   result(DownloadManager::Delivery{success, message, cmd, t, text, bytes,
                                                    success ? &decoded : nullptr, false});
           },
           calledBy, blockInput);
    };
}

// --- Results ---

void ProductCatalogue::DownloadCallback(bool success, const std::string& message, const std::string& command,
                                        DownloadManager::DownloadType type, const std::string* text,
                                        const Bytes* bytes) {
    // The first download of this command still waiting for its answer; a command requested by
    // two containers is answered once per request, so each container gets one of them.
    for (const auto& container : activeDownloads)
        for (const auto& params : container->Downloads)
            if (params->Command == command && !params->Answered) {
                // This entry point hands over raw bodies: they are read here.
                DownloadManager::Decoded decoded;
                if (success) decoded = DownloadManager::Check(TransferKindOf(params->Kind), text, bytes);
                const DownloadManager::Delivery d{success, message, command, type, text, bytes,
                                                  success ? &decoded : nullptr, false};
                HandleResult(params, d);
                // Leave at once: HandleResult may have taken the container out of the list these
                // loops are walking.
                return;
            }
}

void ProductCatalogue::HandleResult(const std::shared_ptr<ProductDownloadParams>& params,
                                    const DownloadManager::Delivery& result) {
    // A second answer to the same download is ignored; it would add another entry to Finished and
    // upset the count that ends the container.
    if (params->Answered) return;
    params->Answered = true;

    // A shared copy, which keeps the container alive after it is erased from its list and while
    // its callbacks run. `owner` remembers which of the two lists to erase it from.
    std::shared_ptr<ProductDownloadContainer> container;
    std::vector<std::shared_ptr<ProductDownloadContainer>>* owner = nullptr;
    for (auto* list : {&activeDownloads, &detachedDownloads})
        for (const auto& c : *list)
            if (c.get() == params->Container) {
                container = c;
                owner = list;
            }
    if (!container) return;

    bool ok = result.success;
    if (result.success) {
        // Declared out here because `decoded` may point at it until Attach has run.
        DownloadManager::Decoded local;
        const DownloadManager::Decoded* decoded = result.decoded;
        if (!decoded) {
            // A source that did not decode the body (it never happens with the download cache).
            local = DownloadManager::Check(TransferKindOf(params->Kind), result.text, result.bytes);
            decoded = &local;
        }
        (params->Kind == FileKind::Model ? stats.modelSeconds : stats.textureSeconds) += decoded->seconds;
        ok = Attach(*params, *container->Data, *decoded);
    } else {
        Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(*container->Data) + ": " +
                               params->Command + " failed: " + result.message);
    }
    // One entry for each answered file, good or bad, so a failure does not end the wait for the
    // others.
    container->Finished.push_back(ok);
    if (!container->IsFinished()) return;

    // Out of the list before the callbacks run, so a callback that asks for the product
    // again starts a new set of downloads instead of joining this finished one.
    owner->erase(std::remove(owner->begin(), owner->end(), container), owner->end());
    // One failed file fails the request: with four of five good, the callbacks get false and a
    // null product. The four stay on the record, as ReleaseFiles is skipped, so another request
    // for the same record queues only the missing one of these.
    const bool all = std::all_of(container->Finished.begin(), container->Finished.end(), [](bool b) { return b; });
    container->Callback(all, all ? container->Data : nullptr);
    // The product editor keeps working on its test product: that one keeps its files.
    if (all && !container->TestProduct) ReleaseFiles(*container->Data);
}

// Empties the record but remembers its files weakly, so they are freed once nothing else uses them
// and can be found by ReattachFiles until then.
void ProductCatalogue::ReleaseFiles(ProductData& product) {
    const auto& old = product.Geometry;
    if (!old) return;
    HeldFiles& held = heldFiles[product.ID];
    held.texture = old->Texture;
    held.hasSpecular = old->HasSpecularTexture();
    held.specular = old->SpecularTexture();
    held.hasGloss = old->HasGlossTexture();
    held.gloss = old->GlossTexture();
    held.picture = product.HasPicture() ? product.Picture() : nullptr;
    // A new geometry object: products made from the record share the old one and keep it,
    // with its textures, for as long as they live.
    held.hasMesh = old->HasMesh();
    // The entry may be left from an earlier release of the same product; without this its old
    // parts would be counted with the new ones.
    held.meshes.clear();
    if (old->Mesh)
        for (const auto& mesh : *old->Mesh) held.meshes.push_back(mesh);
    auto fresh = std::make_shared<Data::ProductGeometry>();
    fresh->CollisionsMesh = old->CollisionsMesh;
    // `old` is a reference to this very pointer, so everything needed from the old geometry has to
    // be read before this assignment. The collision mesh is carried over because it is not among
    // the files that are fetched again.
    product.Geometry = std::move(fresh);
    product.SetPicture(nullptr);
}

// Fills gaps only: a file already on the record is kept, and one that has expired stays missing,
// so that AddProductFileDownloads queues it.
void ProductCatalogue::ReattachFiles(ProductData& product) {
    auto it = heldFiles.find(product.ID);
    if (it == heldFiles.end() || !product.Geometry) return;
    const HeldFiles& held = it->second;
    Data::ProductGeometry& geometry = *product.Geometry;
    // Without the hasMesh test a product released without a model would pass the size comparison
    // below, 0 against 0, and be given an empty mesh list.
    if (!geometry.HasMesh() && held.hasMesh) {
        std::vector<std::shared_ptr<Platform::Mesh>> meshes;
        for (const auto& weak : held.meshes)
            if (auto mesh = weak.lock()) meshes.push_back(std::move(mesh));
        // Only the whole model: a part that is gone means reading it again.
        if (meshes.size() == held.meshes.size()) geometry.Mesh = std::move(meshes);
    }
    if (!geometry.HasTexture())
        if (auto t = held.texture.lock()) geometry.Texture = std::move(t);
    if (!geometry.HasSpecularTexture() && held.hasSpecular)
        if (auto t = held.specular.lock()) geometry.SetSpecularTexture(std::move(t));
    if (!geometry.HasGlossTexture() && held.hasGloss)
        if (auto t = held.gloss.lock()) geometry.SetGlossTexture(std::move(t));
    if (!product.HasPicture())
        if (auto t = held.picture.lock()) product.SetPicture(std::move(t));
}

// Puts one decoded file on the record and says whether the download counts as good. Only a model
// that does not decode returns false and so fails the whole product; images that do not decode
// leave a gap and return true.
bool ProductCatalogue::Attach(ProductDownloadParams& params, ProductData& product,
                              const DownloadManager::Decoded& decoded) {
    // An image that does not decode: the download's success decides, so the product goes on
    // without this file, and the cache has dropped its copy so a corrected file is fetched.
    auto image = [&](const char* what, const std::string& name) -> std::shared_ptr<Platform::Texture> {
        if (!decoded.texture) {
            Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(product) + ": the " +
                                   what + " " + params.Command + " does not decode; the product goes without it");
            return nullptr;
        }
        decoded.texture->SetName(name);
        return decoded.texture;
    };
    switch (params.Kind) {
    case FileKind::VariationPicture: {
        const bool byPictureName = params.Command.starts_with("/download/pictures/");
        std::shared_ptr<Data::VariationData> match;
        // The first pass compares names. The second, for test products only, compares picture
        // names and runs only if the first found nothing. With key "oak.png" and a variation named
        // "Oak" whose PictureName is "oak.png", the first pass finds nothing and the second one
        // matches.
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
        if (!match) {
            Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(product) +
                                   ": no variation named " + params.ProductID + " for " + params.Command);
            // A picture without a variation to go to is logged, but does not fail the product.
            return true;
        }
        if (decoded.texture) {
            decoded.texture->SetName(product.Name);
            match->Picture = decoded.texture;
        } else {
            Platform::Log::Warning("tex for " + match->Name + " is null");
        }
        return true;
    }
    case FileKind::Model:
        // Nothing is assigned on failure, so the record still lacks its model and a later request
        // queues it again.
        if (!decoded.Ok()) {
            Platform::Log::Warning("[ProductCatalogue.DownloadProduct] product " + Describe(product) + ": " +
                                   decoded.error);
            return false;
        }
        product.Geometry->Mesh = decoded.meshes;
        return true;
    case FileKind::Texture:
        if (auto texture = image("texture", product.Name + "_texture")) product.Geometry->Texture = std::move(texture);
        return true;
    case FileKind::SpecularTexture:
        if (auto texture = image("specular texture", product.Name + "_specular"))
            product.Geometry->SetSpecularTexture(std::move(texture));
        return true;
    case FileKind::GlossTexture:
        if (auto texture = image("gloss texture", product.Name + "_gloss"))
            product.Geometry->SetGlossTexture(std::move(texture));
        return true;
    case FileKind::Picture:
        // A picture that does not decode leaves the product without one; the download counts.
        if (decoded.texture) {
            decoded.texture->SetName(product.Name + "_texture");
            product.SetPicture(decoded.texture);
        }
        return true;
    }
    return true;
}

// --- Direct assignment ---

void ProductCatalogue::SetMeshForProduct(const std::string& id, std::vector<std::shared_ptr<Platform::Mesh>> meshes) {
    // Reaches only products in the catalogue. A mesh set here keeps DownloadProduct from fetching
    // the model, and it goes onto the current geometry object, which the next ReleaseFiles
    // replaces, keeping weak references to its parts.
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
    // The picture sits on the product itself, not on its geometry, so ReleaseFiles has to clear it
    // separately.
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
    // Takes the ordinary route with the first product added, so it also joins a running download
    // or reuses held files.
    FindProductByID(catalogue.front()->ID, std::move(callback));
}

}  // namespace Velto
