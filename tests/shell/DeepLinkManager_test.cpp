// Deep links: what qualifies as a link, and the routine's steps and waits, which always log
// the current user out first, and never log the token.
#include "shell/DeepLinkManager.h"

#include <gtest/gtest.h>

#include "ShellScene.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/render/LinkEvents.h"

#include <SDL.h>

using namespace ShellTest;

// Each link goes through Parse, which gives back an empty optional for a refused link and puts the
// reason in its second argument. Values are percent-decoded: ab%2Bc%2F%3D becomes ab+c/=. The
// characters refused in a token are tested in encoded form, %0D%0A and %20, so the check has to
// look at the decoded text.
TEST(DeepLinkParse, TakesTheTokenAndTheEnvironmentOrRefusesTheLink) {
    // token and environment are compared only when ok is true; for refused links they stay empty
    // and play no part.
    struct Case {
        const char* what;
        std::string link;
        bool ok;
        std::string token, environment;
    } cases[] = {
        {"both", "tralvo://login?a=abc123&e=Lokaal", true, "abc123", "Lokaal"},
        {"order and other parameters", "tralvo://x?utm=1&e=Lokaal&a=t0k", true, "t0k", "Lokaal"},
        {"encoded characters", "tralvo://login?a=ab%2Bc%2F%3D&e=Acceptatie%20omgeving", true, "ab+c/=", "Acceptatie omgeving"},
        {"a fragment is not part of the value", "tralvo://login?a=tok&e=Lokaal#x", true, "tok", "Lokaal"},
        {"no query", "tralvo://login", false, "", ""},
        {"no token", "tralvo://login?e=Lokaal", false, "", ""},
        {"no environment", "tralvo://login?a=tok", false, "", ""},
        {"an empty token", "tralvo://login?a=&e=Lokaal", false, "", ""},
        {"the token twice", "tralvo://login?a=one&a=two&e=Lokaal", false, "", ""},
        {"the environment twice", "tralvo://login?a=one&e=Lokaal&e=Test", false, "", ""},
        {"a broken escape", "tralvo://login?a=ab%2&e=Lokaal", false, "", ""},
        {"a line break in the token", "tralvo://login?a=ab%0D%0AX-Evil:%201&e=Lokaal", false, "", ""},
        {"a space in the token", "tralvo://login?a=a%20b&e=Lokaal", false, "", ""},
        {"a link of 100 KB", "tralvo://login?a=" + std::string(100 * 1024, 'x') + "&e=Lokaal", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        auto p = DeepLinkManager::Parse(c.link, why);
        // This must be an ASSERT: a link that wrongly parses or fails to parse ends the test here,
        // and the values below are read only from an optional that holds something.
        ASSERT_EQ(p.has_value(), c.ok) << c.what << ": " << why;
        if (!p) {
            EXPECT_FALSE(why.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(p->token, c.token) << c.what;
        EXPECT_EQ(p->environment, c.environment) << c.what;
    }
}

namespace {

// The log capture is a member, so it is already running when the constructor body adds the
// manager. The recorders are set before the first frame, and s.raised therefore holds the events
// in the order they came.
struct LinkScene : Scene {
    DeepLinkManager* links = nullptr;
    Platform::ScopedLogCapture log;
    LinkScene() {
        links = &engine->CreateObject("DeepLinkManager").AddComponent<DeepLinkManager>();
        Record<Velto::LogOutEvent>("logout");
        Record<Velto::TenantLoggedInEvent>("tenant");
        Frame();
    }
};

}  // namespace

// The runs add up to 0.15, 0.25 and 0.45 s after the link. They fall before the environment step
// at 0.2 s, between it and the token step at about 0.3 s, and after both. Changing a wait in the
// routine means changing these numbers too.
TEST(DeepLinkRoutine, LogsOutWaitsSelectsTheEnvironmentAndLogsInWithTheToken) {
    LinkScene s;
    s.answers->Answer(Method::Get, "/refreshSession", {200, "{}"});
    auto old = std::make_shared<Velto::Data::User>();
    old->ID = "someone-else";
    old->Token = "old";
    s.manager->SetCurrentUser(old);
    // An endpoint that belongs to neither step, so that the switch to the one of Lokaal can be
    // seen.
    WebRequester::SetEndpoint("http://elsewhere.test");

    // The token carries an encoded plus sign; the user and the authorization header below must
    // both have it decoded, as secret+token.
    s.links->LinkActivated("tralvo://login?a=secret%2Btoken&e=Lokaal");
    EXPECT_EQ(s.raised, std::vector<std::string>{"logout"}) << "the log-out comes first, at once";
    s.Run(0.15);
    EXPECT_EQ(WebRequester::Endpoint(), "http://elsewhere.test") << "the environment only after 0.2 s";
    s.Run(0.1);
    EXPECT_EQ(WebRequester::Endpoint(), "http://127.0.0.1:47800");
    // Either no user at all or one with another token will do at this moment; only the link's
    // token would be too early.
    EXPECT_TRUE(!s.manager->CurrentUser() || s.manager->CurrentUser()->Token != "secret+token") << "the token only 0.1 s later";
    s.Run(0.2);
    ASSERT_EQ(s.manager->CurrentUser()->Token, "secret+token");
    EXPECT_EQ(s.raised, (std::vector<std::string>{"logout", "tenant"}));
    ASSERT_EQ(s.Sent("/refreshSession"), 1u);
    for (const auto& r : s.answers->Requests())
        if (r.target == "/refreshSession") EXPECT_EQ(r.Header("authorization"), "secret+token");
    // The word searched for is the part that the encoded and the decoded token share, so one
    // search finds both forms.
    EXPECT_FALSE(s.log.Contains("secret"));
}

// Three of these links lack a parameter or repeat one, which Parse refuses. The one with Nergens
// has both parameters and fails on the name of the environment.
TEST(DeepLinkRoutine, ALinkThatFailsStillLogsOutFirstAndGoesNoFurther) {
    const char* links[] = {"tralvo://login?a=tok", "tralvo://login?a=tok&e=Nergens", "tralvo://login?a=secret&a=x&e=Lokaal",
                           "tralvo://login"};
    for (const char* link : links) {
        LinkScene s;
        s.links->LinkActivated(link);
        // Well past the 0.3 s of waits, so a request that is missing was not merely still to come.
        s.Run(1.0);
        EXPECT_EQ(s.raised, std::vector<std::string>{"logout"}) << link;
        EXPECT_EQ(s.Sent("/refreshSession"), 0u) << link;
        EXPECT_FALSE(s.manager->HasUser()) << link;
        EXPECT_FALSE(s.log.Contains("secret"));
    }
}

TEST(DeepLinkRoutine, ATokenTheBackendRefusesEndsWithAMessageInsteadOfASession) {
    LinkScene s;
    s.answers->Answer(Method::Get, "/refreshSession", {401, R"({"error":{"message":"Sessie verlopen"}})"});
    s.links->LinkActivated("tralvo://login?a=expired&e=Lokaal");
    s.Run(1.0);
    EXPECT_EQ(s.Count("tenant"), 0u);
    // One log-out when the link arrives and a second when the backend refuses the token.
    EXPECT_EQ(s.Count("logout"), 2u);
    const auto headers = s.MessageHeaders();
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Inloggen is niet gelukt"), headers.end());
}

// The second link comes at 0.1 s, while the first still waits for its environment step at 0.2 s.
// If the first went on as well, the tenant event would be raised twice.
TEST(DeepLinkRoutine, ANewerLinkReplacesOneStillWaiting) {
    LinkScene s;
    s.answers->Answer(Method::Get, "/refreshSession", {200, "{}"});
    s.links->LinkActivated("tralvo://login?a=first&e=Lokaal");
    s.Run(0.1);
    s.links->LinkActivated("tralvo://login?a=second&e=Lokaal");
    s.Run(1.0);
    EXPECT_EQ(s.manager->CurrentUser()->Token, "second");
    EXPECT_EQ(s.Count("tenant"), 1u);
}

// A plain Scene, because LinkScene would already have made the manager. Deliver is called on the
// class with no component present, and the link has to be kept until one starts.
TEST(DeepLinkRoutine, ALinkDeliveredBeforeTheManagerStartsIsKept) {
    Scene s;
    DeepLinkManager::Deliver("tralvo://login?a=early&e=Lokaal");
    s.answers->Answer(Method::Get, "/refreshSession", {200, "{}"});
    s.engine->CreateObject("DeepLinkManager").AddComponent<DeepLinkManager>();
    s.Run(1.0);
    ASSERT_TRUE(s.manager->HasUser());
    EXPECT_EQ(s.manager->CurrentUser()->Token, "early");
}

TEST(DeepLinkRoutine, ALinkDroppedOnTheWindowIsDeliveredLikeTheCommandLinesLink) {
    LinkScene s;  // the scene registers the shell, which takes the window's links
    s.answers->Answer(Method::Get, "/refreshSession", {200, "{}"});
    SDL_Event dropped{};
    dropped.type = SDL_DROPFILE;
    // SDL passes the dropped name in memory of its own allocator, which the receiver releases with
    // SDL_free, so a literal cannot be used. The line break at the end falls in the environment's
    // value, and the login must succeed all the same.
    dropped.drop.file = SDL_strdup("tralvo://login?a=dropped-token&e=Lokaal\n");
    ASSERT_TRUE(Platform::LinkEvents::HandleSdlEvent(dropped));
    // No frame has run since the event, so the log-out has to happen inside the call that handles
    // it.
    EXPECT_EQ(s.raised, std::vector<std::string>{"logout"}) << "the routine began";
    s.Run(0.5);
    ASSERT_TRUE(s.manager->CurrentUser());
    EXPECT_EQ(s.manager->CurrentUser()->Token, "dropped-token");
    EXPECT_EQ(s.raised, (std::vector<std::string>{"logout", "tenant"}));
    EXPECT_FALSE(s.log.Contains("dropped-token")) << "the token is never logged";
}
