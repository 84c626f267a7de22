#include "data/CorruptData.h"

#include "DataTestSupport.h"
#include "platform/Log.h"

using namespace Velto::Data;

TEST(CorruptDataReport, GoesToTheScenesMessengerAsOneButtonMessage) {
    DataTest::MessengerScene scene;
    Platform::ScopedLogCapture log;
    ReportCorruptData("Foutmelding", "tekst");
    auto messages = scene.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].header, "Foutmelding");
    EXPECT_EQ(messages[0].message, "tekst");
    EXPECT_EQ(messages[0].button, "OK");
    EXPECT_FALSE(messages[0].hasCallback);
    EXPECT_FALSE(log.Contains("tekst"));
}

TEST(CorruptDataReport, WithoutMessengerTheMessageIsLogged) {
    Platform::ScopedLogCapture log;
    ReportCorruptData("Foutmelding", "zonder messenger");
    EXPECT_EQ(log.Count("Foutmelding: zonder messenger"), 1u);
}
