// Links from the window's drop events: only the app's scheme is a link, the text is trimmed,
// and the dropped string is handed over once.
#include "platform/render/LinkEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;

// Each row pairs a text with the link expected from it, and an empty link means the text is none.
// The scheme matches in capitals too, but the result keeps the case as dropped. A shared beginning
// is not enough ("tralvox:"), and neither is the scheme with nothing after it.
TEST(LinkEvents, OnlyTextsOfTheAppsSchemeAreLinks) {
    struct Case {
        const char* what;
        std::string text, link;
    } cases[] = {
        {"a login link", "tralvo://login?a=t&e=Lokaal", "tralvo://login?a=t&e=Lokaal"},
        {"the scheme in capitals", "TRALVO://login?a=t&e=Lokaal", "TRALVO://login?a=t&e=Lokaal"},
        {"a dropped line with its line break", "  tralvo://login?a=t&e=Lokaal\r\n", "tralvo://login?a=t&e=Lokaal"},
        {"a file path", "/home/bewoner/Downloads/plattegrond.pdf", ""},
        {"a web address", "https://example.test/?a=t&e=Lokaal", ""},
        {"a scheme with a longer name", "tralvox://login?a=t&e=Lokaal", ""},
        {"the scheme alone", "tralvo:", ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkEvents::LinkFromText(c.text), c.link) << c.what;
}

// The handler's result says whether the drop held a link, not whether somebody received it, so the
// third link still gives true after the receiver is gone.
TEST(LinkEvents, ADroppedLinkReachesTheReceiverAndOtherDropsDoNot) {
    std::vector<std::string> received;
    LinkEvents::SetReceiver([&](const std::string& link) { received.push_back(link); });
    auto drop = [](Uint32 type, const char* text) {
        SDL_Event e{};
        e.type = type;
        e.drop.file = SDL_strdup(text);  // freed by the handler, as SDL expects of the app
        return LinkEvents::HandleSdlEvent(e);
    };
    EXPECT_TRUE(drop(SDL_DROPFILE, "tralvo://login?a=one&e=Lokaal"));
    EXPECT_TRUE(drop(SDL_DROPTEXT, "tralvo://login?a=two&e=Lokaal\n"));
    EXPECT_FALSE(drop(SDL_DROPFILE, "/tmp/tekening.png"));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(LinkEvents::HandleSdlEvent(motion));
    EXPECT_EQ(received, (std::vector<std::string>{"tralvo://login?a=one&e=Lokaal", "tralvo://login?a=two&e=Lokaal"}));
    // The receiver holds a reference to the local vector, so it has to be cleared before the test
    // ends, or a later drop would write to a dead object.
    LinkEvents::SetReceiver({});
    EXPECT_TRUE(drop(SDL_DROPFILE, "tralvo://login?a=three&e=Lokaal")) << "still a link, with nobody to take it";
    EXPECT_EQ(received.size(), 2u);
}
