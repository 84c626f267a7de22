#pragma once
// A planner's room for the planner's screens: the products fixture with a planner logged in, a
// bare Messenger (prompts and messages stay in its queues, answered by the test), the planner
// floor's templates, a landscape screen and a canvas to build the screens on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductsFixture.h"
#include "core/ChangeManager.h"
#include "core/GlobalEventsManager.h"
#include "platform/Screen.h"
#include "platform/Templates.h"
#include "platform/ui/UIBuild.h"
#include "products/ProductsTemplates.h"
#include "ui/Messenger.h"

namespace PlannerTest {

using namespace ProductsTest;
using Velto::Product;
using GEM = ArvoTools::GlobalEvents::GlobalEventsManager;

class PlannerFixture : public ProductsFixture {
protected:
    void SetUp() override {
        ProductsFixture::SetUp();
        userType = VD::AccountType::PLANNER;
        Platform::Screen::SetSize(1280, 720);
        Velto::RegisterProductsTemplates();
        messenger = &engine->CreateObject("Messenger").AddComponent<Messenger>();
        canvas = &Platform::UI::Build::CanvasRoot(*engine, "PlannerCanvas", 20);
        subArea = std::make_shared<VD::SubAreaData>();
        subArea->Description = "Keuken";
        subArea->SpawnPos = Vector3(1.5f, 0.0f, 1.0f);
        design = std::make_shared<VD::DesignData>();
        Frame();
    }
    void TearDown() override {
        ArvoTools::ChangeManager::Instance().ClearChanges();
        ProductsFixture::TearDown();
    }
    // The prompt waiting last, answered; fails the test when there is none.
    void Answer(bool ok, const std::string& text, const std::string& expectedHeader = {}) {
        ASSERT_FALSE(messenger->InputQueue().empty()) << "no prompt is waiting";
        const InputObject input = messenger->InputQueue().back();
        if (!expectedHeader.empty()) {
            EXPECT_EQ(input.Header, expectedHeader);
        }
        input.Callback(ok, text);
    }
    size_t Prompts() const { return messenger->InputQueue().size(); }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : messenger->MessageQueue()) out.push_back(m.Header + "|" + m.Message);
        return out;
    }
    Platform::SceneObject& Layer(const std::string& name) {
        auto& rt = Platform::UI::Build::Node(*canvas, name, {0.5f, 0.5f}, {0, 0}, {0, 0});
        rt.Stretch();
        return rt.Object();
    }
    // A record with a name, tags, a category, a list price and material choices.
    VD::ProductData Named(const std::string& id, const std::string& name, const std::string& tags = "",
                          const std::string& category = "", double price = -1,
                          std::vector<std::string> colours = {}) {
        VD::ProductData r = Record(id, tags);
        r.Name = name;
        r.Category = category;
        r.Price = Platform::Decimal::FromDouble(price);
        if (!colours.empty()) {
            std::vector<std::shared_ptr<VD::VariationData>> choices;
            for (const auto& c : colours) choices.push_back(Choice(c));
            r.VariationGroups().push_back(Group("Kleur " + id, VD::VariationType::material, choices));
        }
        return r;
    }

    Messenger* messenger = nullptr;
    Platform::SceneObject* canvas = nullptr;
};

}  // namespace PlannerTest
