/*
 * Replaces the global collaborators of the product code (catalogue downloader, notice sink,
 * session hooks, texture source) with lambdas that record requests or read the fixture's members.
 * The free functions build plain data; a test puts records in the catalogue, has the controller or
 * a room load them, then passes time with Settle, which answers queued downloads before each
 * frame. The clock is manual, so time moves only when Frame is called. The lambdas capture the
 * fixture, so TearDown has to take them out again before it is destroyed.
 */
#pragma once
// A scene with a product controller over a catalogue filled by hand: records with a cube model
// and their textures already attached, so completing them asks the download cache only for
// material variation pictures, which a fake cache answers a frame later. Messages to the user
// are recorded; the session (design, user type) is set by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/ProductCatalogue.h"
#include "core/UserNotice.h"
#include "data/Configuration.h"
#include "data/Product.h"
#include "data/Variation.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/image/ImageEncoding.h"
#include "platform/render/MeshRenderer.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "products/ProductsTemplates.h"
#include "platform/Storage.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"

namespace ProductsTest {

namespace VD = Velto::Data;
using Platform::Vector3;

// Scales first and shifts second, so center is in metres and not multiplied by size. With a height
// of 0.8 and a centre at 0.4, a vertex at y -0.5 lands on 0 and one at 0.5 lands on 0.8.
inline std::shared_ptr<Platform::Mesh> BoxMesh(const Vector3& size, const Vector3& center) {
    // Works on a copy, because the primitive may be used by others and must keep its own vertices.
    auto mesh = std::make_shared<Platform::Mesh>(*Platform::Primitives::CubeMesh());
    std::vector<Vector3> vertices = mesh->GetVertices();
    for (auto& v : vertices) v = v * size + center;
    mesh->SetVertices(vertices);
    mesh->RecalculateBounds();
    return mesh;
}

// A main product of 0.6 x 0.8 x 0.5 m standing on the floor, complete but for its groups'
// pictures.
inline VD::ProductData Record(const std::string& id, const std::string& tags = "",
                              VD::ProductSubType type = VD::ProductSubType::main) {
    VD::ProductData p;
    p.ID = id;
    p.Name = "Product " + id;
    p.SubType = type;
    p.BehaviorTags = tags;
    // The height is 0 here; the 0.8 m is carried by the mesh alone.
    p.BoxSize = Vector3(0.6f, 0.0f, 0.5f);
    p.Geometry->Mesh = std::vector<std::shared_ptr<Platform::Mesh>>{
        BoxMesh(Vector3(0.6f, 0.8f, 0.5f), Vector3(0.0f, 0.4f, 0.0f))};
    p.Geometry->Texture = Platform::Texture::Create(2, 2, id + " texture");
    p.Geometry->SetSpecularTexture(nullptr);
    p.Geometry->SetGlossTexture(nullptr);
    p.SetPicture(Platform::Texture::Create(2, 2, id + " picture"));
    return p;
}

// Sets no ID on the choice, so tests look choices up by name.
inline std::shared_ptr<VD::VariationData> Choice(const std::string& name, const std::string& subProductId = "",
                                                 bool enabled = true, float appPrice = 0.0f) {
    auto v = std::make_shared<VD::VariationData>();
    v->Name = name;
    v->SubProductID = subProductId;
    v->IsEnabled = enabled;
    v->AppPrice = appPrice;
    return v;
}

// The ID is derived from the name: "Front" becomes "id-Front", which is the variationGroupId a
// saved configuration must carry to point at this group.
inline std::shared_ptr<VD::VariationGroup> Group(const std::string& name, VD::VariationType type,
                                                 std::vector<std::shared_ptr<VD::VariationData>> choices,
                                                 std::vector<PosRot> locations = {}, bool local = false) {
    auto g = std::make_shared<VD::VariationGroup>();
    g->Name = name;
    g->ID = "id-" + name;
    g->Type = type;
    g->Variations = std::move(choices);
    g->Locations = std::move(locations);
    g->IsLocal = local;
    return g;
}

// A 2 x 3 m bathroom of 2.6 m, in mm as the backend sends it, with the configuration to load.
inline std::shared_ptr<VD::SubAreaData> Room2x3(std::shared_ptr<VD::ConfigurationData> config) {
    auto data = std::make_shared<VD::SubAreaData>();
    data->ID = "sa-1";
    data->Type = VD::SubAreaType::Bathroom;
    data->HasAreaPoints = true;
    // The corners run round the room as x and z pairs, so 2000 and 3000 here must agree with the x
    // and z of Dimensions below.
    data->AreaPoints = {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}};
    data->AreaHeight = 2600;
    data->Dimensions = Vector3(2000, 2600, 3000);
    data->ConfigurationData = std::move(config);
    return data;
}

inline PosRot At(Vector3 position, Vector3 rotation = Vector3(0.0f)) {
    PosRot p;
    p.Position = position;
    p.Rotation = rotation;
    return p;
}

inline VD::ProductSaveData Save(const std::string& id, Vector3 position, Vector3 rotation = Vector3(0.0f),
                                float extraPrice = 0.0f) {
    VD::ProductSaveData s;
    s.ID = id;
    s.Position = position;
    s.Rotation = rotation;
    s.Scale = Vector3(1.0f);
    s.ExtraPrice = extraPrice;
    return s;
}

class ProductsFixture : public ::testing::Test {
protected:
    // The parts of a download request that are needed to answer it later; the callback stays here
    // until AnswerDownloads calls it.
    struct Pending {
        std::string command;
        DownloadManager::DownloadType type;
        DownloadManager::DeliveryCallback result;
    };

    // The order matters: the engine comes first because objects are created in it, and the fakes
    // are installed before the controller is added, so it meets them from its first moment.
    void SetUp() override {
        engine = std::make_unique<Platform::Engine>(clock);
        // The catalogue is a singleton, so records of an earlier test would still be found without
        // this.
        Velto::ProductCatalogue::ResetInstance();
        // The request is queued and the callback is not run inside the call, so code under test
        // has to cope with a result that comes later.
        Velto::ProductCatalogue::Instance().SetDownloader(
            [this](const std::string& command, const std::string&, bool, const std::string&,
                   DownloadManager::DownloadType type, DownloadManager::Kind, bool,
                   DownloadManager::DeliveryCallback result, const std::string&,
                   bool) { pending.push_back({command, type, std::move(result)}); });
        Velto::UserNotice::Sink sink;
        // One string per message, as header|message|button. The callback that comes with the
        // message is dropped and never run.
        sink.message = [this](const std::string& header, const std::string& message, std::function<void()>,
                              const std::string& button) { messages.push_back(header + "|" + message + "|" + button); };
        sink.loading = [this](Velto::UserNotice::LoadingAction action, const std::string& text, const void*) {
            loading.push_back(action == Velto::UserNotice::LoadingAction::Show ? "show " + text : "hide");
        };
        Velto::UserNotice::Install(sink);
        Velto::Session::Hooks hooks;
        // The hooks read the members when they are called, so a test can change the design or user
        // type halfway and the next call sees it.
        hooks.selectedDesign = [this] { return design; };
        hooks.userType = [this]() -> std::optional<VD::AccountType> { return userType; };
        hooks.currentSubArea = [this] { return subArea; };
        Velto::Session::Install(hooks);
        // Unlike the downloads, this source completes before it returns. The request is noted as
        // groupId/name first.
        Velto::Product::SetTextureSource(
            [this](const std::string& groupId, const std::string& name, Velto::Product::TextureCompletion done) {
                textureRequests.push_back(groupId + "/" + name);
                done(Platform::Texture::Create(2, 2, name));
            });
        auto& object = engine->CreateObject("ProductController");
        // The engine's object owns the controller; this pointer is valid until TearDown resets the
        // engine.
        controller = &object.AddComponent<Velto::ProductController>();
        readyConnection = controller->DesignProductsReady.Add([this] { ++readyCount; });
        Frame();
    }

    // Disconnects while the controller still exists, then destroys the scene while the fakes are
    // still installed, so components that call them during destruction find them. The fakes go
    // last.
    void TearDown() override {
        readyConnection.Disconnect();
        engine.reset();
        Velto::ProductCatalogue::ResetInstance();
        Velto::UserNotice::Uninstall();
        Velto::Session::Install({});
        Velto::Product::SetTextureSource({});
    }

    // A sub-area builder in the scene, with the room's and the products' templates as the app
    // registers them and the packaged room textures.
    Velto::SubAreaBuilder& AddSubAreaBuilder() {
        // Assets directory, empty texture cache and templates are all in place before the builder
        // component is created below.
        Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        Velto::RoomTextures::ClearCache();
        Velto::RegisterRoomTemplates();
        Velto::RegisterProductsTemplates();
        return engine->CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
    }
    void Frame() {
        // Time advances before the frame runs, so the frame sees a step of 0.02 s, or 50 frames
        // per second.
        clock.Advance(0.02);
        engine->RunFrame();
    }
    // Answers every queued download (a small PNG), then lets a frame pass.
    void AnswerDownloads() {
        // Takes the queue away before answering, because a callback may ask for more downloads and
        // push into pending during the loop. Those wait for the next call. No frame is run here;
        // the caller does that.
        auto batch = std::move(pending);
        pending.clear();
        for (auto& p : batch) {
            // 2 x 2 pixels of 4 channels make the 16 bytes, each set to 200.
            std::vector<uint8_t> rgba(16, 200);
            const std::vector<uint8_t> png = Platform::ImageEncoding::EncodePng(2, 2, 4, rgba.data());
            DownloadManager::Decoded decoded;
            decoded.texture = Platform::Texture::Create(2, 2, p.command);
            const std::string message;
            // The delivery points at png and decoded, which live for one pass of this loop, so a
            // callback must take what it needs before it returns.
            DownloadManager::Delivery delivery{true, message, p.command, p.type, nullptr, &png, &decoded, true};
            p.result(delivery);
        }
    }
    // Downloads answered and time passed until the appear animations have ended.
    void Settle(int frames = 60) {
        // Answers before each frame, so a request made in one frame is answered ahead of the next.
        // The default of 60 frames is 1.2 s of clock time.
        for (int i = 0; i < frames; ++i) {
            AnswerDownloads();
            Frame();
        }
    }
    void AddToCatalogue(VD::ProductData record) { Velto::ProductCatalogue::Instance().AddProductMetaData(std::move(record)); }

    // Initialises a product directly, without going through the controller or the catalogue.
    // Without a save it starts from the record alone.
    Velto::Product& MakeProduct(const VD::ProductData& record, Vector3 position = Vector3(0.0f),
                                std::optional<VD::ProductSaveData> save = std::nullopt) {
        auto& object = engine->CreateObject(record.Name);
        // The position is set before the component is added, so the product is never seen at the
        // origin.
        object.GetTransform().SetPosition(position);
        auto& product = object.AddComponent<Velto::Product>();
        product.Initialise(record, Platform::Material::Create(), save, false);
        return product;
    }

    // Declared before the engine that is built on it, so it is destroyed after the engine.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    Velto::ProductController* controller = nullptr;
    std::vector<Pending> pending;
    std::vector<std::string> messages;
    std::vector<std::string> loading;
    std::vector<std::string> textureRequests;
    // Null until a test sets it, and so is subArea; the session hooks then hand out null.
    std::shared_ptr<VD::DesignData> design;
    std::shared_ptr<VD::SubAreaData> subArea;
    std::optional<VD::AccountType> userType = VD::AccountType::TENANT;
    int readyCount = 0;
    Platform::Connection readyConnection;
};

}  // namespace ProductsTest
