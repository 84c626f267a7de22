// What the user is told in Dutch when the device is full, and how often.
#include "net/NetworkNotices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "core/UserNotice.h"

namespace {

// The notice is latched: once DeviceFull has told the sink, further calls stay silent until the ok
// callback handed to that sink has run. Five calls in the loop therefore give one entry, and the
// call after the press gives the second.
TEST(NetworkNoticesTest, DeviceFullIsShownOnceUntilItsOkIsPressed) {
    Velto::Net::Notices::Reset();
    std::vector<std::string> shown;
    std::vector<std::function<void()>> buttons;
    Velto::UserNotice::Sink sink;
    sink.message = [&](const std::string& header, const std::string& message, std::function<void()> ok,
                       const std::string&) {
        shown.push_back(header + " | " + message);
        buttons.push_back(std::move(ok));
    };
    // The installed callback holds references to shown and buttons, so the Uninstall below has to
    // run before these locals go out of scope.
    Velto::UserNotice::Install(std::move(sink));
    for (int i = 0; i < 5; ++i) Velto::Net::Notices::DeviceFull();  // a burst of failed writes
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Foutmelding | " + Velto::Net::Notices::deviceFullText);
    ASSERT_TRUE(buttons[0]);
    buttons[0]();  // the user pressed OK
    Velto::Net::Notices::DeviceFull();
    EXPECT_EQ(shown.size(), 2u) << "a later failure is told again";
    // A used-up quota (EDQUOT) counts as a full device just like ENOSPC; a permission error does
    // not.
    EXPECT_TRUE(Velto::Net::Notices::IsDeviceFull(ENOSPC));
    EXPECT_TRUE(Velto::Net::Notices::IsDeviceFull(EDQUOT));
    EXPECT_FALSE(Velto::Net::Notices::IsDeviceFull(EACCES));
    Velto::UserNotice::Uninstall();
    Velto::Net::Notices::Reset();
}

// The verb follows the missing count: 1 gives the singular "ontbreekt", 40 the plural "ontbreken".
TEST(NetworkNoticesTest, CatalogueTextNamesTheMissingAndTheTotal) {
    EXPECT_EQ(Velto::Net::Notices::CatalogueIncompleteText(1, 40),
              "De catalogus kon niet volledig worden geladen: 1 van de 40 producten ontbreekt. "
              "Controleer de verbinding en probeer het later opnieuw.");
    EXPECT_NE(Velto::Net::Notices::CatalogueIncompleteText(40, 40).find("40 van de 40 producten ontbreken"),
              std::string::npos);
}

}  // namespace
