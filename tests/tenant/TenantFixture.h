#pragma once
// A product room with a resident's configuration screen over it: the products fixture plus a
// selected sub-area ("Badkamer"), a design ("Modern") whose limits switch the choices on, and
// preferences in a data directory of the test's own.
#include <boost/json.hpp>

#include <filesystem>
#include <unistd.h>

#include "ProductsFixture.h"
#include "core/ChangeManager.h"
#include "core/GlobalEventsManager.h"
#include "data/Location.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"
#include "tenant/TenantConfig.h"

namespace TenantTest {

using namespace ProductsTest;
using Velto::Product;
using Velto::ProductUniqueID;
using Velto::UI::TenantConfig;
using Velto::UI::UI_ProductTracker;
using Type = UI_ProductTracker::TrackerType;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

class Tenant : public ProductsFixture {
protected:
    void SetUp() override {
        ProductsFixture::SetUp();
        dir = std::filesystem::temp_directory_path() / ("tralvo-tenant-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Platform::Storage::SetDataDirectory(dir.string());
        Platform::Preferences::Reset();
        subArea = std::make_shared<VD::SubAreaData>();
        subArea->Description = "Badkamer";
        design = std::make_shared<VD::DesignData>();
        design->SetName("Modern");
    }
    void TearDown() override {
        ArvoTools::ChangeManager::Instance().ClearChanges();
        ProductsFixture::TearDown();
        Platform::Preferences::Reset();
        std::filesystem::remove_all(dir);
    }

    TenantConfig& OpenScreen() {
        auto& object = engine->CreateObject("TenantConfig");
        config = &object.AddComponent<TenantConfig>();
        Frame();
        return *config;
    }
    // Loads the design's products and lets the dot delay pass.
    void LoadRoom(const std::vector<VD::ProductSaveData>& saves) {
        controller->LoadProductList(saves, [this] { ApplyLimits(); }, false);
        Settle();
        for (int i = 0; i < 60; ++i) Frame();  // 1.2 s
    }
    Product* ProductWithId(const std::string& id) {
        for (Product* p : controller->Products())
            if (p->Data() && p->Data()->ID == id) return p;
        return nullptr;
    }
    std::vector<std::string> DotIds() const {
        std::vector<std::string> out;
        for (const auto& d : config->Dots()) out.push_back(d->Product ? d->Product->Data()->ID : "?");
        return out;
    }
    void TapNothing() {
        ArvoTools::Input::TappedEventArgs tap(ArvoTools::Input::InputButton::PRIMARY, {});
        GEM::Raise(tap);
    }
    void TapProduct(Product* p) {
        controller->SetSelectedProduct(p);
        GEM::Raise(ProductSelectedEvent{});
    }

    // A product with one group of three choices ("Rood" costs 75) of which the design's limits
    // enable the first `enabled` (the catalogue hands records out with every choice off; the
    // room switches on what the design allows). The first limit of a group name holds.
    VD::ProductData WithGroup(const std::string& id, const std::string& group, int enabled) {
        auto r = Record(id);
        r.VariationGroups().push_back(Group(group, VD::VariationType::material,
                                            {Choice("Wit"), Choice("Zwart"), Choice("Rood", "", true, 75.0f)}));
        for (const auto& l : design->LimitationJson)
            if (l.as_object().at("id").as_string() == group) return r;
        boost::json::array items;
        const char* names[] = {"Wit", "Zwart", "Rood"};
        for (int i = 0; i < 3; ++i) {
            boost::json::object item;
            item["name"] = names[i];
            item["isEnabled"] = i < enabled;
            if (i == 2) item["price"] = 75.0;
            items.push_back(item);
        }
        boost::json::object limit;
        limit["id"] = group;
        limit["items"] = items;
        design->LimitationJson.push_back(limit);
        return r;
    }
    // What the room object does once the design's products stand.
    void ApplyLimits() {
        for (Product* p : controller->Products())
            for (auto& g : p->Data()->VariationGroups())
                for (const auto& l : design->LimitationJson) g->ParseEnabledStates(l, false);
    }

    std::filesystem::path dir;
    TenantConfig* config = nullptr;
};


}  // namespace TenantTest
