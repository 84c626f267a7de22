/*
 * Plays a tenant swapping one product for another through the option list beside it. The Swap
 * fixture puts product "a" in the room, opens its panel from its dot, and turns the list and the
 * room into plain strings that are easy to compare. A choice is worked out over later frames, so
 * the tests select an option, let the frames settle and then compare room, dot, prices and
 * replacement list. The panel and the controller must agree afterwards, also when a second choice,
 * a closed panel or an undo comes in between.
 */
#include "tenant/TenantOptions.h"

#include <gtest/gtest.h>

#include "TenantFixture.h"

using namespace TenantTest;
using Option = Velto::ProductController::ProductOption;

namespace {

class Swap : public Tenant {
protected:
    // "a" at (1, 0, 2) turned 90 degrees, with "b" (140) and "c" (60) as its replacements; its
    // panel open.
    void OpenA(std::vector<Option> replacements = {Option("b", 140.0f), Option("c", 60.0f)}) {
        AddToCatalogue(WithGroup("a", "Kleur", 2));
        // A test may have registered its own "b" before calling this, such as the one with a
        // colour group; that record has to stay.
        if (!Velto::ProductCatalogue::Instance().FindProductMetaDataByID("b")) AddToCatalogue(Record("b"));
        AddToCatalogue(Record("c"));
        // Replacements are keyed by product id and position together, so kAt here must equal the
        // position in the Save below.
        for (const Option& o : replacements) controller->AddProductReplacement(ProductUniqueID("a", kAt), o);
        OpenScreen();
        LoadRoom({Save("a", kAt, Vector3(0, 90, 0), 25.0f)});
        ASSERT_EQ(config->Dots().size(), 1u);
        config->OnProductDotClicked(config->Dots()[0]);
        ASSERT_NE(config->OptionGroup(), nullptr);
    }
    // One string per row, with " *" behind the selected one, such as "Product a €25,00 *".
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (const auto& i : config->OptionGroup()->Items())
            out.push_back(i.txtTitle + " " + i.txtPrice + (i.IsSelected ? " *" : ""));
        return out;
    }
    static std::vector<std::string> Ids(const std::vector<Option>& options) {
        std::vector<std::string> out;
        for (const auto& o : options) out.push_back(o.ID);
        return out;
    }
    // A product without a record reads "null", so an empty place still shows up in the list.
    std::vector<std::string> RoomIds() const {
        std::vector<std::string> out;
        for (Product* p : controller->DesignProducts()) out.push_back(p->Data() ? p->Data()->ID : "null");
        return out;
    }
    const Vector3 kAt{1.0f, 0.0f, 2.0f};
};

}  // namespace

TEST_F(Swap, TheListIsTheProductThenItsReplacementsWithTheirPrices) {
    OpenA();
    EXPECT_EQ(config->OptionGroup()->txtName, "Product Opties");
    // The 25 comes from the saved product, the 140 and 60 from the options given to OpenA.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Product a €25,00 *", "Product b €140,00", "Product c €60,00"}));
    config->SelectOption(0);  // the product that stands there: nothing happens
    Settle(5);
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"a"}));
}

TEST_F(Swap, AToBAndBackRestoresThePoseAndOffersTheOthersThenTheReplacedOne) {
    OpenA();
    Product* a = ProductWithId("a");
    // Copied before the swap, because the product that comes back is looked up anew.
    const Platform::Quaternion rotation = a->GetTransform().Rotation();

    config->SelectOption(1);
    Settle();
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"b"}));
    Product* b = ProductWithId("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(config->PanelProduct(), b);
    EXPECT_EQ(config->SelectedDot()->Product.Get(), b) << "the dot follows the new product";
    // The chosen option leaves the list and the replaced product joins at the end: {b, c} becomes
    // {c, a}.
    EXPECT_EQ(Ids(controller->GetProductReplacements(*b)), (std::vector<std::string>{"c", "a"}));
    EXPECT_FLOAT_EQ(b->ExtraPrice(), 140.0f);
    // The 25 of "a" goes out with it, so the total is 140 and not 165.
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 140.0f);
    EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
    EXPECT_EQ(Entries()[1], "Product b €140,00 *");

    // The panel keeps its rows where they were, so row 0 is still "a" although the controller now
    // lists it last.
    config->SelectOption(0);
    Settle();
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"a"}));
    Product* back = ProductWithId("a");
    EXPECT_NEAR(glm::distance(back->GetTransform().Position(), kAt), 0.0f, 1e-4f);
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(back->GetTransform().Rotation(), rotation)), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(back->ExtraPrice(), 25.0f);
    EXPECT_EQ(Ids(controller->GetProductReplacements(*back)), (std::vector<std::string>{"c", "b"}));
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 25.0f);
}

TEST_F(Swap, GeenLeavesAnEmptyPlaceOfTheSameBoxSize) {
    // The id "null" offers no product at all; its row reads "Geen".
    OpenA({Option("null", 0.0f)});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Product a €25,00 *", "Geen €0,00"}));
    const Vector3 box = ProductWithId("a")->GetBoxSize();
    config->SelectOption(1);
    Settle();
    ASSERT_EQ(controller->DesignProducts().size(), 1u);
    Product* empty = controller->DesignProducts()[0];
    EXPECT_TRUE(!empty->Data() || empty->Data()->ID.empty()) << "no product record";
    EXPECT_NEAR(glm::distance(empty->GetBoxSize(), box), 0.0f, 1e-4f);
    // The only way back is "a"; the "null" that was chosen is no longer offered.
    EXPECT_EQ(Ids(controller->GetProductReplacements(*empty)), (std::vector<std::string>{"a"}));
}

TEST_F(Swap, AChoiceWhileASwapIsBeingMadeIsIgnored) {
    // "b" has colours of its own whose textures arrive when the test says so.
    AddToCatalogue(WithGroup("b", "Front", 2));
    // Completions for the textures of "b" wait here, which keeps the swap unfinished for as long
    // as the test wants.
    std::vector<Product::TextureCompletion> held;
    Product::SetTextureSource([&held](const std::string& group, const std::string& name, Product::TextureCompletion done) {
        if (group == "id-Front") held.push_back(std::move(done));
        else done(Platform::Texture::Create(2, 2, name));
    });
    OpenA();
    config->SelectOption(1);
    Settle(3);
    ASSERT_TRUE(config->OptionGroup()->IsSwapping());
    // Row 2 is "c". Both clicks must leave the selection on row 1 and start no second swap.
    config->SelectOption(2);
    config->SelectOption(2);
    EXPECT_EQ(config->OptionGroup()->Selected(), 1);
    for (int round = 0; round < 5; ++round) {
        // Taken out before the calls, since a completion may ask for another texture and so add to
        // held during the loop.
        auto batch = std::move(held);
        held.clear();
        for (auto& done : batch) done(Platform::Texture::Create(2, 2, "t"));
        Settle(5);
    }
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"b"})) << "one product in the place";
    EXPECT_FALSE(config->OptionGroup()->IsSwapping());
}

TEST_F(Swap, ClosingThePanelDuringASwapLeavesOneProductAndNoPanel) {
    OpenA();
    config->SelectOption(1);
    // The tap comes before any frame has passed, so the panel closes while the choice is still
    // being carried out; the swap to "b" must finish all the same.
    TapNothing();
    Settle();
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(config->IsShowingTenantChoices());
    EXPECT_EQ(config->OptionGroup(), nullptr);
}

// ---- Undo ----

TEST_F(Swap, UndoTakesBackChoicesOneByOneAndLeavesNothingUnsaved) {
    std::vector<std::string> notes;
    Velto::UserNotice::Sink sink;
    sink.notification = [&notes](const std::string& text) { notes.push_back(text); };
    sink.message = [this](const std::string& h, const std::string& m, std::function<void()>, const std::string& b) {
        messages.push_back(h + "|" + m + "|" + b);
    };
    Velto::UserNotice::Install(sink);
    OpenA();
    // The starting point: opening the room counts as no change, so the last check measures the
    // choices and their undo only.
    ASSERT_FALSE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
    config->SelectTile(0, 1);  // "Zwart" on a
    config->SelectOption(1);   // a -> b
    Settle();
    ASSERT_EQ(RoomIds(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(config->UndoCount(), 2u);
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 140.0f);

    // The latest choice goes first, which is the swap; the colour is still chosen after it.
    EXPECT_TRUE(config->Undo());
    Settle();
    EXPECT_EQ(RoomIds(), (std::vector<std::string>{"a"}));
    Product* a = ProductWithId("a");
    EXPECT_NEAR(glm::distance(a->GetTransform().Position(), kAt), 0.0f, 1e-4f);
    // a is back as it was replaced: with its colour.
    EXPECT_EQ(a->Data()->VariationGroups()[0]->CurrentVariation()->Name, "Zwart");
    EXPECT_FLOAT_EQ(controller->TotalPrice(), 25.0f);

    // The colour is undone on the product that stands there, so the pointer to "a" is still the
    // right one to read.
    EXPECT_TRUE(config->Undo());
    EXPECT_EQ(a->Data()->VariationGroups()[0]->CurrentVariation()->Name, "Wit");
    EXPECT_FALSE(config->Undo()) << "nothing left to undo";
    EXPECT_EQ(notes, (std::vector<std::string>{"Ongedaan gemaakt: vervanging Product a",
                                                "Ongedaan gemaakt: kleur Product a"}));
    EXPECT_FALSE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged())
        << ArvoTools::ChangeManager::Instance().Count() << " changes left";
}
