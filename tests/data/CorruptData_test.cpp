/*
 * Checks the two routes of a corrupt-data report: the installed user-notice sink, or the log when
 * no sink is installed.
 */
#include "data/CorruptData.h"

#include "DataTestSupport.h"
#include "platform/Log.h"

using namespace Velto::Data;

TEST(CorruptDataReport, GoesToTheUserNoticeSinkAsOneButtonMessage) {
    DataTest::RecordedNotices scene;
    Platform::ScopedLogCapture log;
    ReportCorruptData("Foutmelding", "tekst");
    auto messages = scene.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].header, "Foutmelding");
    EXPECT_EQ(messages[0].message, "tekst");
    EXPECT_EQ(messages[0].button, "OK");
    EXPECT_FALSE(messages[0].hasCallback);
    // The two routes exclude each other: a text handed to the sink must not be logged as well.
    EXPECT_FALSE(log.Contains("tekst"));
}

TEST(CorruptDataReport, WithoutASinkTheMessageIsLogged) {
    Platform::ScopedLogCapture log;
    ReportCorruptData("Foutmelding", "zonder sink");
    EXPECT_EQ(log.Count("Foutmelding: zonder sink"), 1u);
}
