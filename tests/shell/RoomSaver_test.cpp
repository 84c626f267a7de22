// Saving a room: a save the backend does not confirm keeps the unsaved changes and a copy on
// the device (without the session token), the copy is offered again after the next login of
// the same resident, and two saves in quick succession never interleave.
#include "shell/RoomSaver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ShellScene.h"
#include "core/ChangeManager.h"
#include "data/Configuration.h"
#include "platform/SceneObject.h"
#include "platform/ui/UIQuery.h"
#include "shell/KeptSaves.h"

using namespace ShellTest;
using Velto::RoomSaver;
using Velto::Shell::KeptSave;
using Velto::Shell::KeptSaves;

namespace {

// Calls RoomSaver directly and follows a save from its first step to its outcome. A save writes
// back, takes screenshots and posts the configuration, and then hands true or false to the
// callback. The tests compare that answer with the change list and with the files KeptSaves leaves
// on the device. Those files outlast a scene only when the test asks for it, which is how a
// restart of the app is played out. Logging in and announcing the login are separate steps, and
// the offer to send a kept save follows the announcement.
const char* const kConfigTarget = "/configuration/sa-bath";

struct SaveScene : Scene {
    RoomSaver* saver = nullptr;
    std::vector<std::string> steps;
    explicit SaveScene(bool keepData = false) : Scene(1080, 1920, keepData) {
        saver = &engine->CreateObject("RoomSaver").AddComponent<RoomSaver>();
        // Both steps are logged under their own names, so a test can check their order and how
        // many saves ran.
        saver->writeBack = [this] { steps.push_back("write back"); };
        saver->takeScreenshots = [this](std::function<void()> then) {
            steps.push_back("screenshots");
            then();
        };
        Frame();
        ArvoTools::ChangeManager::Instance().ClearChanges();
    }
    ~SaveScene() { ArvoTools::ChangeManager::Instance().ClearChanges(); }
    // Sets the user and selects a room with a design, but raises no login event. Tests that want
    // the kept save offered raise TenantLoggedInEvent themselves. It returns void because gtest's
    // ASSERT macros need that, and a failing one leaves only this function, not the test.
    void LogIn(const std::string& id = "resident-7") {
        auto user = std::make_shared<Velto::Data::User>();
        user->ID = id;
        // A recognisable text, so that a search through a kept file would find it if it were
        // written there.
        user->Token = "tok-secret-123";
        user->Type = Velto::Data::AccountType::TENANT;
        manager->SetCurrentUser(user);
        auto area = std::make_shared<Velto::Data::SubAreaData>();
        area->ID = "sa-bath";
        auto config = Velto::Data::ConfigurationData::Parse(ReadFixture("data/configuration.json"));
        ASSERT_TRUE(config.Ok()) << config.Error();
        area->ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>(std::move(config).Value());
        manager->SetSelectedSubArea(area);
        ASSERT_NE(manager->SelectedDesign(), nullptr);
    }
    std::vector<std::string> KeptFiles() const {
        std::vector<std::string> out;
        // With an error code, a directory that does not exist gives an empty list instead of an
        // exception. That is the case when nothing was ever kept.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(KeptSaves::Directory(), ec))
            out.push_back(std::filesystem::path(e.path()).filename().string());
        return out;
    }
};

}  // namespace

TEST(RoomSave, AConfirmedSaveClearsTheChangesAndLeavesNothingKept) {
    SaveScene s;
    s.LogIn();
    s.answers->Answer(Method::Post, kConfigTarget, {200, "{}"});
    int change = 0;
    // There has to be a change first, otherwise the empty list after the save would prove nothing.
    ArvoTools::ChangeManager::Instance().AddChange(&change);
    std::vector<bool> answers;
    s.saver->Save(true, [&](bool ok) { answers.push_back(ok); });
    s.Run(0.2);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(s.steps, (std::vector<std::string>{"write back", "screenshots"}));
    EXPECT_FALSE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged());
    EXPECT_TRUE(s.KeptFiles().empty());
    EXPECT_EQ(s.Sent(kConfigTarget), 1u);
}

TEST(RoomSave, AFailedSaveKeepsTheChangesAndACopyWithoutTheToken) {
    // Three ways to go unconfirmed: the server fails, the server refuses the configuration, or no
    // answer comes at all, given as status 0 with a connect failure. All three have to end the
    // same way.
    struct Case {
        const char* what;
        Platform::Http::MemoryTransport::Reply reply;
    } cases[] = {
        {"a 500", {500, R"({"error":{"message":"Interne fout"}})"}},
        {"a refusal", {400, R"({"error":{"message":"Ongeldige configuratie"}})"}},
        {"no network", {0, "", "", Platform::Http::Failure::Connect}},
    };
    for (const Case& c : cases) {
        SaveScene s;
        s.LogIn();
        s.answers->Answer(Method::Post, kConfigTarget, c.reply);
        int change = 0;
        ArvoTools::ChangeManager::Instance().AddChange(&change);
        std::vector<bool> answers;
        s.saver->Save(true, [&](bool ok) { answers.push_back(ok); });
        s.Run(0.2);
        EXPECT_EQ(answers, std::vector<bool>{false}) << c.what;
        EXPECT_TRUE(ArvoTools::ChangeManager::Instance().HasUnsavedChanged()) << c.what;
        // An ASSERT and not an EXPECT, because front() below must not be called on an empty list.
        ASSERT_EQ(s.KeptFiles().size(), 1u) << c.what;
        std::ifstream in(KeptSaves::Directory() + "/" + s.KeptFiles().front());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("tok-secret"), std::string::npos) << c.what;
        EXPECT_NE(text.find("\"resident-7\""), std::string::npos) << c.what;
        EXPECT_EQ(s.KeptFiles().front().find("sa-bath"), std::string::npos) << "no backend id in a file name";
        // The variable change is declared after the scene and so is destroyed before it. The list
        // has to let go of its address here, as the scene's destructor would be too late.
        ArvoTools::ChangeManager::Instance().ClearChanges();
    }
}

TEST(RoomSave, TheKeptSaveIsOfferedAfterTheNextLoginAndSentAsKept) {
    std::string sentFirst;
    {
        SaveScene s;
        // Leaves the kept file on the device when this scene ends. The scene below is built with
        // true so that it finds the file again.
        s.keepDataAfter = true;
        s.LogIn();
        s.answers->Answer(Method::Post, kConfigTarget, {0, "", "", Platform::Http::Failure::Connect});
        // No callback is given; the outcome is read from the kept file instead.
        s.saver->Save(true, {});
        s.Run(0.2);
        sentFirst = s.Body(kConfigTarget);
        ASSERT_EQ(s.KeptFiles().size(), 1u);
    }
    // The app starts again on the same device; the backend is back.
    SaveScene s(true);
    ASSERT_EQ(s.KeptFiles().size(), 1u);
    s.answers->Answer(Method::Post, kConfigTarget, {200, "{}"});
    // Another resident comes first, while the file is known to be there. The missing dialog then
    // shows that the owner is compared, not that there was nothing to offer.
    s.LogIn("someone-else");
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::TenantLoggedInEvent{});
    s.Run(1.0);
    EXPECT_FALSE(s.messenger->IsDialogShown()) << "another resident is not offered it";

    s.LogIn("resident-7");
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::TenantLoggedInEvent{});
    s.Run(1.0);
    ASSERT_TRUE(s.messenger->IsDialogShown());
    EXPECT_EQ(s.messenger->dialogHeader->text, "Niet opgeslagen keuzes");
    EXPECT_NE(s.messenger->dialogBody->text.find("U heeft keuzes die nog niet zijn opgeslagen"), std::string::npos);
    ASSERT_TRUE(Platform::UI::TapText("Opslaan"));
    s.Run(0.3);
    // The new scene counts its own requests, so the failed post of the first scene is not
    // included.
    ASSERT_EQ(s.Sent(kConfigTarget), 1u);
    EXPECT_EQ(s.Body(kConfigTarget), sentFirst) << "the configuration as it was kept";
    EXPECT_TRUE(s.KeptFiles().empty()) << "confirmed: no longer kept";
    // The kept copy holds no token, so the one sent has to come from the resident who is logged in
    // now.
    EXPECT_EQ(s.answers->Requests().back().Header("authorization"), "tok-secret-123");
}

TEST(RoomSave, LaterKeepsItForTheNextLogin) {
    SaveScene s;
    s.LogIn();
    s.answers->Answer(Method::Post, kConfigTarget, {503, "{}"});
    s.saver->Save(false, {});
    s.Run(0.2);
    // The same resident is still set, so raising the event alone is enough to stand for the next
    // login.
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::TenantLoggedInEvent{});
    s.Run(1.0);
    ASSERT_TRUE(Platform::UI::TapText("Later"));
    s.Run(0.3);
    EXPECT_EQ(s.KeptFiles().size(), 1u);
    EXPECT_EQ(s.Sent(kConfigTarget), 1u) << "only the first attempt";
}

TEST(RoomSave, TwoSavesInQuickSuccessionRunOneAfterTheOther) {
    SaveScene s;
    s.LogIn();
    s.answers->Answer(Method::Post, kConfigTarget, {200, "{}"});
    // Replies are held back until Release, which keeps the first save under way while the second
    // is asked for.
    s.answers->Hold(true);
    std::vector<std::string> answers;
    s.saver->Save(true, [&](bool ok) { answers.push_back(std::string("first ") + (ok ? "ok" : "failed")); });
    s.saver->Save(true, [&](bool ok) { answers.push_back(std::string("second ") + (ok ? "ok" : "failed")); });
    s.Run(0.1);
    EXPECT_EQ(s.Sent(kConfigTarget), 1u) << "the second waits for the first";
    s.answers->Release();
    s.Run(0.1);
    EXPECT_EQ(answers, std::vector<std::string>{"first ok"});
    // The end of the first save starts the second, whose own reply is held again. That is why a
    // second Release is needed before it can answer.
    EXPECT_EQ(s.Sent(kConfigTarget), 2u);
    s.answers->Release();
    s.Run(0.1);
    EXPECT_EQ(answers, (std::vector<std::string>{"first ok", "second ok"}));
    EXPECT_EQ(s.steps, (std::vector<std::string>{"write back", "screenshots", "write back", "screenshots"}));
    EXPECT_FALSE(s.saver->IsSaving());
}

// Nobody is logged in and no room is selected. The callback gets false during the call itself, as
// no Run comes before the check.
TEST(RoomSave, NothingToSaveIsAFailureNotASilence) {
    SaveScene s;
    std::vector<bool> answers;
    s.saver->Save(true, [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(KeptSavesFiles, BrokenOrForeignFilesAreNotOffered) {
    Scene s;
    KeptSave good{"r1", "Lokaal", "sa-1", "Badkamer", 10, boost::json::object{{"id", "c"}}};
    ASSERT_TRUE(KeptSaves::Keep(good));
    // Two files are put beside the kept one by hand. One is not JSON; the other is valid JSON with
    // the right owner and environment, which is still not enough to be offered.
    const std::string dir = KeptSaves::Directory();
    { std::ofstream(dir + "/save-broken.json") << "{not json"; }
    { std::ofstream(dir + "/save-copied.json") << R"({"owner":"r1","environment":"Lokaal","subAreaID":"sa-2","configuration":{}})"; }
    // The same room kept for another owner. It must not replace the copy of r1, nor turn up among
    // that resident's saves.
    KeptSave other{"r2", "Lokaal", "sa-1", "Keuken", 5, boost::json::object{}};
    ASSERT_TRUE(KeptSaves::Keep(other));
    // Four files are in the directory by now, and only the one kept for r1 through Keep comes
    // back.
    auto mine = KeptSaves::For("r1", "Lokaal");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].subAreaID, "sa-1");
    EXPECT_EQ(mine[0].subAreaName, "Badkamer");
    // The environment has to match too, so a save kept for one is not offered in another.
    EXPECT_TRUE(KeptSaves::For("r1", "Elders").empty());
    KeptSaves::Forget("r1", "Lokaal", "sa-1");
    EXPECT_TRUE(KeptSaves::For("r1", "Lokaal").empty());
    // Forget goes by owner, environment and room together, so the copy r2 has of the same room
    // stays.
    EXPECT_EQ(KeptSaves::For("r2", "Lokaal").size(), 1u);
}
