// The dwelling overview: which rooms get a tile, the tiles' states, colours and prices, the
// message that the choices were already sent, the order status, ordering (and a failed
// order), answer uploads (coalesced, retried, kept across a restart) and a configuration
// that never arrives.
#include "tenant/TenantLocationSelection.h"

#include <gtest/gtest.h>

#include "OverviewFixture.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/ShaderWarmUp.h"
#include "room/RoomTemplates.h"
#include "room/SubAreaBuilder.h"

using namespace TenantTest;
using State = UI_TenantSubAreaItem::State;
using Room_ = VD::SubAreaType;

namespace {

// Name, price as text, and whether the choice is ticked. Neither is ticked, so a question built
// from this starts out unanswered.
const std::vector<std::tuple<std::string, std::string, bool>> kYesNo{{"Nee", "0.00", false}, {"Ja", "145.00", false}};

}  // namespace

// ---- Which rooms get a tile ----

TEST_F(Overview, ALivingRoomIsLoadedButGetsNoTile) {
    // The living room stands between the two others on purpose: it holds index 1 among the rooms,
    // while the tiles number on without it.
    Room("bath", Room_::Bathroom, {});
    Room("living", Room_::LivingRoom, {});
    Room("wc", Room_::Toilet, {});
    int received = 0;
    // Subscribed before Open, because the events are already raised while the overview opens.
    auto sub = ArvoTools::GlobalEvents::Subscription::To<TenantLocationDataReceivedEvent>(
        [&](TenantLocationDataReceivedEvent&) { ++received; });
    Open();
    EXPECT_EQ(TileNames(), (std::vector<std::string>{"BADKAMER", "TOILET"}));
    EXPECT_EQ(configRequests, (std::vector<std::string>{"bath", "living", "wc"}));
    ASSERT_EQ(overview->SubAreas().size(), 3u);
    EXPECT_NE(overview->SubAreas()[1]->ConfigurationData, nullptr) << "the living room's configuration is kept";
    // Three configurations came in, but the living room is left out of subareaCount, which is why
    // that one is 2.
    EXPECT_EQ(overview->callbackCount, 3);
    EXPECT_EQ(overview->subareaCount, 2);
    EXPECT_EQ(overview->subareaDataCount, 3);
    EXPECT_EQ(received, 2 + 1) << "one per tile and one when the questions are in";
    EXPECT_EQ(overview->txtAddress, "Kadestraat 14");
}

// While the overview shows, each tile's design products are asked for ahead, their models'
// materials go to the shader warm-up and their files are let go; the tap on a tile drops what
// is still queued, so that the opened room's own looks go first.
TEST_F(Overview, TheTilesProductsArePreparedAheadAndTheTapDropsWhatIsLeft) {
    AddToCatalogue(Record("p1"));
    // A weak pointer watches the texture without keeping it alive, so expired() tells when the
    // last real holder has let go.
    std::weak_ptr<Platform::Texture> texture = Velto::ProductCatalogue::Instance().FindProductMetaDataByID("p1")->Geometry->Texture;
    Room("bath", Room_::Bathroom, {});
    Open();
    Platform::ShaderWarmUp& warmUp = Platform::ShaderWarmUp::Of(*engine);
    EXPECT_EQ(warmUp.Pending(), 1u) << "the one product's material";
    EXPECT_FALSE(texture.expired()) << "held by the queued material only";
    // The tap empties the warm-up queue, and with it goes the material that still held the
    // texture.
    overview->SelectTile(0);
    EXPECT_EQ(warmUp.Pending(), 0u);
    Frame();
    EXPECT_TRUE(texture.expired());
}

// Back on the overview from a room: that room's products share their records with the
// catalogue, whose requests reset the records' choices, so nothing is asked for ahead.
TEST_F(Overview, NothingIsAskedForAheadWhileARoomFromBeforeStands) {
    Platform::Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    Velto::RegisterRoomTemplates();
    AddToCatalogue(Record("p1"));
    // A renderer that draws nothing but answers, so that the queue is kept to be looked at.
    Platform::Camera::SetImmediateRenderer([](Platform::Camera&) {});
    // The builder makes a bathroom that stays the current room, which is the situation of a tenant
    // coming back to the overview.
    auto& builder = engine->CreateObject("SubAreaBuilder").AddComponent<Velto::SubAreaBuilder>();
    auto before = std::make_shared<VD::SubAreaData>();
    before->ID = "sa-before";
    before->Type = Room_::Bathroom;
    before->Dimensions = Vector3(2000, 2600, 3000);
    builder.BuildSubArea(before);
    ASSERT_NE(builder.CurrentSubArea(), nullptr);
    Platform::ShaderWarmUp& warmUp = Platform::ShaderWarmUp::Of(*engine);
    // Drops whatever building that room may have queued, so that the keys read below were queued
    // after this point.
    warmUp.Cancel();
    Room("bath", Room_::Bathroom, {});
    Open();
    // The renderer is set through a static call and does not belong to this test's objects, so it
    // is taken out again once the overview is open.
    Platform::Camera::SetImmediateRenderer({});
    // The room type's surfaces only (walls and ceiling, the floors, the thickness pieces), none
    // of the product's looks, which alone reflect.
    const std::set<std::string> keys = warmUp.PendingKeys();
    // Without this check an empty queue would let the loop below pass without looking at a single
    // key.
    EXPECT_FALSE(keys.empty());
    for (const std::string& key : keys) EXPECT_EQ(key.find("ECHO_MC_REFLECT_ON"), std::string::npos) << key;
}

TEST_F(Overview, TilesKeepTheDwellingsOrderWhateverOrderTheAnswersComeIn) {
    Room("bath", Room_::Bathroom, {});
    Room("kitchen", Room_::Kitchen, {});
    // The bathroom's answer is kept in held, so the kitchen's comes in first although the bathroom
    // is first in the dwelling.
    holdConfigs = {"bath"};
    Open();
    ASSERT_EQ(held.size(), 1u);
    // The late answer must put its tile in front of the kitchen's, not behind it.
    held[0]();
    EXPECT_EQ(TileNames(), (std::vector<std::string>{"BADKAMER", "KEUKEN"}));
}

TEST_F(Overview, ALocationWithoutRoomsSaysSo) {
    VD::Location l;
    l.ID = "loc-1";
    // The dwelling exists but has no rooms, so no configuration can arrive and the message has to
    // come from the location itself.
    locations.push_back(l);
    Open();
    EXPECT_EQ(MessagesWith("Geen Keuzes mogelijk"), 1);
    EXPECT_TRUE(overview->subAreaItems.empty());
}

// A room without a design with products gets no tile but still counts for the check whether
// the dwelling's choices were already sent.
struct SentCase {
    const char* name;
    bool bathroomSubmitted;
    bool questionsSubmitted;
    // How often the message must have been shown, both after the first opening and after the
    // second.
    int messages;
};

// Runs the Overview fixture once for each SentCase, with a bathroom whose design is empty and a
// kitchen that was sent.
class AlreadySent : public Overview, public ::testing::WithParamInterface<SentCase> {};

TEST_P(AlreadySent, ABathroomWithoutProductsCountsForTheCheck) {
    const SentCase& c = GetParam();
    StoredRoom empty;
    // The design has a name but an empty product list, which is what keeps the bathroom from
    // getting a tile.
    empty.designs = {{"d1", "Leeg", 0, {}}};
    empty.submitted = c.bathroomSubmitted;
    // Both rooms have status "Ordered" in all cases. The case with an unsent bathroom still
    // expects no message, so the check goes by the submitted flag and not by the status.
    empty.status = "Ordered";
    StoredRoom kitchen;
    kitchen.submitted = true;
    kitchen.status = "Ordered";
    Room("bath", Room_::Bathroom, empty);
    Room("kitchen", Room_::Kitchen, kitchen);
    // The last value says whether the question was submitted; the choice itself is ticked in all
    // cases.
    questions = QuestionsBody({{"q1", "kitchen", "kitchen", {{"Nee", "0.00", true}}, false, c.questionsSubmitted}});
    Open();
    EXPECT_EQ(TileNames(), (std::vector<std::string>{"KEUKEN"}));
    // Two rooms count although only the kitchen has a tile. Counting tiles here would announce the
    // dwelling as sent while the bathroom is not.
    EXPECT_EQ(overview->subareaCount, 2);
    EXPECT_EQ(MessagesWith("Keuzes zijn al verzonden"), c.messages);
    // Once per session: opening the overview again does not repeat it.
    Close();
    Open();
    EXPECT_EQ(MessagesWith("Keuzes zijn al verzonden"), c.messages);
}

// The message needs both flags: with either the bathroom or the questions unsent the expected
// count is 0.
INSTANTIATE_TEST_SUITE_P(Cases, AlreadySent,
                         ::testing::Values(SentCase{"AllSent", true, true, 1},
                                           SentCase{"BathroomWithoutTileNotSent", false, true, 0},
                                           SentCase{"QuestionsNotSent", true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overview, TheSentCheckWaitsForTheLastConfigurationWhenTheQuestionsCameFirst) {
    StoredRoom sent;
    sent.submitted = true;
    sent.status = "Ordered";
    Room("bath", Room_::Bathroom, sent);
    holdConfigs = {"bath"};
    // The questions are answered and submitted, so the held bathroom is all that the check still
    // waits for.
    questions = QuestionsBody({{"q1", "bath", "bathroom", {{"Nee", "0.00", true}}, false, true}});
    Open();
    EXPECT_EQ(MessagesWith("Keuzes zijn al verzonden"), 0);
    // The last configuration has to run the check itself, as no other answer follows that could do
    // it.
    held[0]();
    EXPECT_EQ(MessagesWith("Keuzes zijn al verzonden"), 1);
}

// ---- Tile states and colours ----

struct TileCase {
    const char* name;
    const char* status;
    const char* rights;
    bool submitted;
    // Decides between yellow and red for a room that was not submitted.
    bool savedByTenant;
    State state;
    const char* text;
    // Whether a tap opens the room. A room that is read-only does open, to be looked at; a blocked
    // one does not.
    bool reacts;
    Platform::Color colour;
};

class TileStates : public Overview, public ::testing::WithParamInterface<TileCase> {};

TEST_P(TileStates, StateTextButtonAndColourFollowTheConfiguration) {
    const TileCase& c = GetParam();
    StoredRoom stored;
    stored.status = c.status;
    stored.editorRights = c.rights;
    stored.submitted = c.submitted;
    Room("bath", Room_::Bathroom, stored, c.savedByTenant);
    std::string selected;
    // Only notes that the event was raised; an empty string afterwards means that the tap did
    // nothing.
    auto sub = ArvoTools::GlobalEvents::Subscription::To<TenantAreaSelectedEvent>(
        [&](TenantAreaSelectedEvent&) { selected = "chosen"; });
    Open();
    ASSERT_EQ(overview->subAreaItems.size(), 1u);
    const UI_TenantSubAreaItem& tile = *overview->subAreaItems[0];
    EXPECT_EQ(tile.state, c.state);
    EXPECT_EQ(tile.txtStatus, c.text);
    EXPECT_EQ(tile.btnSelectInteractable, c.reacts);
    EXPECT_EQ(tile.FinishedImg, c.colour);
    EXPECT_EQ(tile.txtButtonColor, c.reacts ? UI_TenantSubAreaItem::kWhite : tile.textDisabledColor);
    // A blocked tile leaves its room editable, because there the button is what holds the tenant
    // back. Only the read-only state clears the flag.
    EXPECT_EQ(overview->SubAreas()[0]->IsEditable, c.state != State::ReadOnly);
    overview->SelectTile(0);
    EXPECT_EQ(selected, c.reacts ? "chosen" : "") << "a blocked tile does not open its room";
}

// State and colour are decided apart. Submitted, "Ordered" or "Finished" gives read-only, whatever
// the rights; otherwise "Owner" blocks and "Resident" opens. Submitted is green, else saved by the
// tenant is yellow, else red. So "Ordered" with "Owner", saved but not submitted, is read-only and
// yellow.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileStates,
    ::testing::Values(
        TileCase{"Open", "InDesign", "Resident", false, false, State::Open, "Maak uw keuze", true, UI_TenantSubAreaItem::kRed},
        TileCase{"OpenSaved", "InDesign", "Resident", false, true, State::Open, "Maak uw keuze", true,
                 UI_TenantSubAreaItem::kYellow},
        TileCase{"PlannerStillWorking", "InDesign", "Owner", false, false, State::Blocked, "Keuzes nog niet beschikbaar",
                 false, UI_TenantSubAreaItem::kRed},
        TileCase{"Submitted", "InDesign", "Resident", true, true, State::ReadOnly, "U heeft uw keuze gemaakt", true,
                 UI_TenantSubAreaItem::kGreen},
        TileCase{"Ordered", "Ordered", "Owner", false, true, State::ReadOnly, "U heeft uw keuze gemaakt", true,
                 UI_TenantSubAreaItem::kYellow},
        TileCase{"Finished", "Finished", "Resident", true, true, State::ReadOnly, "U heeft uw keuze gemaakt", true,
                 UI_TenantSubAreaItem::kGreen}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Tile prices ----

TEST_F(Overview, AVariationGroupIsPricedOncePerDesign) {
    StoredRoom stored;
    // The same group occurs twice with two prices for "Eiken". The 120.50 of the first object
    // counts and the 999 of the second must not show in the total.
    const std::string limits =
        R"([{"id":"Front keuken","items":[{"name":"Wit"},{"name":"Eiken","price":120.5}]},)"
        R"( {"id":"Front keuken","items":[{"name":"Eiken","price":999}]}])";
    // Both products have "Eiken" in the same group. Charging it for each of them would give
    // 2706.25, and counting the empty place's 40 would give 2625.75.
    stored.designs = {{"d1", "Luxe", 2450, {Entry("a", 10, {{"Front keuken", "Eiken"}}), Entry("b", 5.25, {{"Front keuken", "Eiken"}}),
                                          Entry("null", 40)},
                     limits}};
    Room("kitchen", Room_::Kitchen, stored);
    Open();
    ASSERT_EQ(overview->subAreaItems.size(), 1u);
    // 2450 + 10 + 5.25 + 120.50 once; the empty place ("null") adds nothing.
    EXPECT_EQ(overview->subAreaItems[0]->txtPrice, "Gekozen opties: €2.585,75");
    // The plain number is checked beside the text because the label holds only the formatted
    // amount.
    EXPECT_FLOAT_EQ(overview->subAreaItems[0]->SelectedDesignPrice, 2585.75f);
}

TEST(TileVariationPrice, TheFirstPricedItemOfTheGroupsObjectsGivesThePrice) {
    const auto limits = boost::json::parse(
                            R"([{"id":"Kleur","items":[{"name":"Wit"},{"name":"Rood","price":75},{"name":"Blauw","price":20}]},
                                {"id":"Greep","items":[{"name":"Rood","price":5}]},
                                {"id":"Kleur","items":[{"name":"Zwart","price":30}]}])")
                            .as_array();
    struct Case {
        const char* group;
        const char* name;
        float price;
    };
    // A name is looked for in all objects of its group: "Zwart" is missing from the first "Kleur"
    // but gives 30 from the second. A name found without a price costs 0, like "Wit". A name found
    // nowhere in the group, like "Geen", falls back on the first priced item, 75. An unknown group
    // costs 0.
    for (const Case& c : {Case{"Kleur", "Rood", 75}, Case{"Kleur", "Zwart", 30}, Case{"Kleur", "Geen", 75},
                          Case{"Kleur", "Wit", 0}, Case{"Greep", "Rood", 5}, Case{"Poot", "Rood", 0}}) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.name);
        EXPECT_FLOAT_EQ(UI_TenantSubAreaItem::VariationPrice(limits, c.group, c.name), c.price);
    }
    // With no limits at all there is nothing to fall back on, so the price is 0.
    EXPECT_FLOAT_EQ(UI_TenantSubAreaItem::VariationPrice({}, "Kleur", "Rood"), 0.0f);
}

TEST(TilePrice, WithoutAConfigurationTheTileShowsNothingChosen) {
    UI_TenantSubAreaItem tile;
    auto sa = std::make_shared<VD::SubAreaData>();
    sa->Type = VD::SubAreaType::Toilet;
    // The room has a type but no configuration: the name comes from the type, and the price must
    // read as zero instead of staying blank.
    tile.Init(sa);
    EXPECT_EQ(tile.txtPrice, "Gekozen opties: €0,00");
    EXPECT_EQ(tile.txtName, "TOILET");
}

// ---- Answer uploads ----

class Answers : public Overview {
protected:
    // All three questions belong to one room and so form one group; the tests reach them as group
    // 0, questions 0 to 2.
    void OpenWithQuestions() {
        Room("bath", Room_::Bathroom, {});
        questions = QuestionsBody({{"q1", "bath", "bathroom", kYesNo}, {"q2", "bath", "bathroom", kYesNo},
                                   {"q3", "bath", "bathroom", kYesNo}});
        Open();
        ASSERT_EQ(overview->questionGroups.size(), 1u);
    }
};

TEST_F(Answers, ThreeAnswersInOneFrameSendOneUpload) {
    OpenWithQuestions();
    int answered = 0;
    auto sub = ArvoTools::GlobalEvents::Subscription::To<Velto::QuestionAnsweredEvent>(
        [&](Velto::QuestionAnsweredEvent&) { ++answered; });
    // The arguments are group, question and choice, so this ticks "Ja" on q1.
    overview->AnswerQuestion(0, 0, 1);
    overview->AnswerQuestion(0, 1, 0);
    overview->AnswerQuestion(0, 2, 1);
    EXPECT_TRUE(posts.empty()) << "sent on the next frame";
    Frame();
    // A second frame passes before the count, to show that the upload is not repeated while it
    // waits for its answer.
    Frame();
    ASSERT_EQ(posts.size(), 1u);
    // One digit per choice, "Nee" before "Ja": "q1:01" is a yes and "q2:10" a no.
    EXPECT_EQ(Ticks(posts[0]), (std::vector<std::string>{"q1:01", "q2:10", "q3:01"}));
    // The event follows the upload's rhythm: once for the three answers together.
    EXPECT_EQ(answered, 1);
}

TEST_F(Answers, AnAnswerDuringAnUploadIsSentAfterItIsConfirmed) {
    OpenWithQuestions();
    overview->AnswerQuestion(0, 0, 1);
    Frame();
    ASSERT_EQ(posts.size(), 1u);
    // Given while the first upload is still open. It is replaced by the next line, so only the
    // "Nee" may ever be sent.
    overview->AnswerQuestion(0, 1, 1);
    overview->AnswerQuestion(0, 1, 0);  // moved on within the same upload
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(posts.size(), 1u) << "nothing while the first is unconfirmed";
    // The confirmation releases what was held back, and the next frame sends it.
    postDone[0](true);
    Frame();
    ASSERT_EQ(posts.size(), 2u);
    // Each upload carries the full set of answers, not the difference: q1 is in it again and q3 is
    // there without a tick.
    EXPECT_EQ(Ticks(posts[1]), (std::vector<std::string>{"q1:01", "q2:10", "q3:00"}));
    postDone[1](true);
    // After the last confirmation nothing is left to send, so these frames must add no third
    // upload.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(posts.size(), 2u);
}

TEST_F(Answers, AFailedUploadIsToldOnceAndTheAnswersSurviveARestart) {
    OpenWithQuestions();
    overview->AnswerQuestion(0, 0, 1);
    Frame();
    // The upload fails, but the answer is kept and goes along with the next change.
    postDone[0](false);
    overview->AnswerQuestion(0, 1, 1);
    Frame();
    ASSERT_EQ(posts.size(), 2u) << "the next change sends everything again";
    postDone[1](false);
    // Two uploads failed in a row; the tenant is told of the first only.
    EXPECT_EQ(MessagesWith("Antwoorden niet verzonden"), 1);
    // The app closes; the backend still has none of the answers. The next opening shows the
    // backend's answers plus the unsent ones, and sends them.
    Close();
    // Together with Close this stands for the restart: what the next opening finds must come from
    // the stored preferences and not from objects still in memory.
    Platform::Preferences::Reset();
    Open();
    ASSERT_EQ(overview->questionGroups.size(), 1u);
    const auto& q = overview->questionGroups[0]->Group.Questions;
    // The backend's questions have no ticks, so these two can only come from the answers that were
    // kept.
    EXPECT_TRUE(q[0].Choices[1].Answer);
    EXPECT_TRUE(q[1].Choices[1].Answer);
    // The kept answers are sent on the first frame, without the tenant having to answer anything.
    Frame();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(Ticks(posts[2]), (std::vector<std::string>{"q1:01", "q2:01", "q3:00"}));
    postDone[2](true);
    // The key carries the dwelling's id and goes once the upload is confirmed; otherwise old
    // answers would be laid over the backend's again at each opening.
    EXPECT_FALSE(Platform::Preferences::Instance().HasKey(UI_TenantLocationSelection::UnsentAnswersKey("loc-1")));
}

// ---- Order status and ordering ----

class Ordering : public Overview {
protected:
    // A bathroom of 1850 with a product of 140, a toilet, and one question whose "Ja" costs 145.
    // With answered false that question stays open, which is enough to keep the order from being
    // possible.
    void OpenReady(bool answered = true) {
        StoredRoom bath;
        bath.designs = {{"d1", "Comfort", 1850, {Entry("p1", 140)}}};
        Room("bath", Room_::Bathroom, bath);
        Room("wc", Room_::Toilet, {});
        questions = QuestionsBody({{"q1", "bath", "bathroom", {{"Nee", "0.00", false}, {"Ja", "145.00", answered}}}});
        Open();
    }
};

TEST_F(Ordering, TheStatusAsksForEveryChoiceFirst) {
    OpenReady(false);
    // In this state the tenant still has choices to make, so there is no button yet.
    EXPECT_EQ(overview->orderItem.state, Velto::UI::UI_TenantOrderItem::State::ReadyForOrder);
    EXPECT_FALSE(overview->orderItem.orderBtnShown);
    overview->AnswerQuestion(0, 0, 1);
    // The status is brought up to date on the next frame. The upload of the answer has not been
    // confirmed at that point, and the status does not wait for it.
    Frame();
    EXPECT_EQ(overview->orderItem.state, Velto::UI::UI_TenantOrderItem::State::SubmitDeadline);
    EXPECT_TRUE(overview->orderItem.orderBtnShown);
    EXPECT_NE(overview->orderItem.textField.find("doe dit voor 1 maart 2027"), std::string::npos);
}

TEST_F(Ordering, NotReadyWhileARoomIsMissing) {
    // The question is answered here, so the toilet's missing configuration is the only thing that
    // keeps the order back.
    holdConfigs = {"wc"};
    OpenReady();
    Frame();
    EXPECT_EQ(overview->orderItem.state, Velto::UI::UI_TenantOrderItem::State::ReadyForOrder);
    held[0]();
    Frame();
    EXPECT_EQ(overview->orderItem.state, Velto::UI::UI_TenantOrderItem::State::SubmitDeadline);
}

TEST_F(Ordering, AConfirmedOrderShowsTheRoomsAndQuestionsAsSent) {
    OpenReady();
    overview->OrderClicked();
    ASSERT_TRUE(overview->orderDisclaimer.IsShown());
    // 1850 + 140 for the bathroom, 0 for the toilet, 145 for the answer.
    EXPECT_NE(overview->orderDisclaimer.contentTxt.find("een factuur van €2.135,00."), std::string::npos)
        << overview->orderDisclaimer.contentTxt;
    overview->DisclaimerOk();
    overview->DisclaimerOk();  // a second OK sends nothing
    // The order is sent for the dwelling as a whole: one id, not one for each room.
    EXPECT_EQ(orders, (std::vector<std::string>{"loc-1"}));
    EXPECT_FALSE(overview->orderDisclaimer.IsShown());
    // Until this confirmation the order is only on its way; the rooms, the questions and the
    // status turn to sent after it.
    orderDone(true);
    Frame();
    for (const auto& t : overview->subAreaItems) {
        EXPECT_EQ(t->txtStatus, "U heeft uw keuze gemaakt");
        EXPECT_EQ(t->FinishedImg, UI_TenantSubAreaItem::kGreen);
        EXPECT_EQ(t->state, State::ReadOnly);
    }
    EXPECT_TRUE(overview->questionGroups[0]->IsOrdered());
    EXPECT_EQ(overview->questionGroups[0]->questionsReadyImg, Velto::UI_TenantQuestionGroup::kGreen);
    EXPECT_EQ(overview->orderItem.textField, "Wij hebben uw keuzes ontvangen. Bedankt!");
    EXPECT_EQ(overview->orderItem.readyImg, Velto::UI::UI_TenantOrderItem::kGreen);
    EXPECT_EQ(MessagesWith("Keuze ontvangen"), 1);
    // Nothing can be answered or ordered any more.
    overview->AnswerQuestion(0, 0, 0);
    Frame();
    // The answer came after the order, so it must not start an upload.
    EXPECT_TRUE(posts.empty());
    overview->OrderClicked();
    EXPECT_FALSE(overview->orderDisclaimer.IsShown());
}

TEST_F(Ordering, AFailedOrderIsToldAndLeavesEverythingToOrderAgain) {
    OpenReady();
    overview->OrderClicked();
    overview->DisclaimerOk();
    // The backend refuses, so nothing may be left marked as sent.
    orderDone(false);
    Frame();
    EXPECT_EQ(MessagesWith("Bestellen mislukt"), 1);
    for (const auto& t : overview->subAreaItems) {
        EXPECT_EQ(t->state, State::Open);
        // The flag on the configuration is checked as well as the tile, since the tile's state is
        // derived from it.
        EXPECT_FALSE(t->Configuration->ChoicesSubmitted);
    }
    EXPECT_FALSE(overview->questionGroups[0]->IsOrdered());
    EXPECT_EQ(overview->orderItem.state, Velto::UI::UI_TenantOrderItem::State::SubmitDeadline);
    EXPECT_TRUE(overview->orderItem.orderBtnShown);
    overview->OrderClicked();
    overview->DisclaimerOk();
    // A failed order must also lift the guard that lets a second OK do nothing, or the tenant
    // could not try again.
    EXPECT_EQ(orders.size(), 2u);
}

TEST_F(Ordering, CancelOnTheDisclaimerSendsNothing) {
    OpenReady();
    overview->OrderClicked();
    overview->DisclaimerCancel();
    EXPECT_FALSE(overview->orderDisclaimer.IsShown());
    // With the disclaimer cancelled there is no order waiting for an OK, so this one must send
    // nothing.
    overview->DisclaimerOk();
    EXPECT_TRUE(orders.empty());
}

// ---- A configuration that never arrives ----

TEST_F(Overview, AConfigurationThatNeverArrivesIsToldAfterTheTimeOutAndAskedAgain) {
    Room("bath", Room_::Bathroom, {});
    Room("kitchen", Room_::Kitchen, {});
    // The kitchen's request is made but its answer is kept in held, as if the backend never
    // replied.
    holdConfigs = {"kitchen"};
    Open();
    EXPECT_EQ(overview->subAreaItems.size(), 1u) << "the rest is usable";
    // Counts the timeout in frames of 0.02 seconds, plus five to be past the limit: 10 seconds
    // would make 505 frames. The message must still be there only once after those extra frames.
    const int steps = static_cast<int>(UI_TenantLocationSelection::kConfigurationTimeoutSeconds / 0.02) + 5;
    for (int i = 0; i < steps; ++i) Frame();
    EXPECT_EQ(MessagesWith("Niet alles geladen"), 1);
    // Lets the repeated request be answered at once; the first one stays in held for the end of
    // the test.
    holdConfigs.clear();
    overview->RetryConfigurations();
    // Only the room without an answer is asked again: the bathroom stays at one request, the
    // kitchen gets its second.
    EXPECT_EQ(configRequests, (std::vector<std::string>{"bath", "kitchen", "kitchen"}));
    EXPECT_EQ(TileNames(), (std::vector<std::string>{"BADKAMER", "KEUKEN"}));
    // The first, late answer is no second tile.
    held[0]();
    // Both requests for the kitchen have now been answered, and the second answer to arrive must
    // find the tile already there.
    EXPECT_EQ(overview->subAreaItems.size(), 2u);
}
