#pragma once
// Shared by the record tests: fixture files and a recording user-notice sink that the tests
// read to see which corrupt-data messages were sent, and when.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/UserNotice.h"

namespace DataTest {

inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TRALVO_FIXTURES_DIR) + "/data/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline boost::json::value ParseJson(const std::string& text) { return boost::json::parse(text); }

struct QueuedMessage {
    std::string header;
    std::string message;
    std::string button;
    bool hasCallback;
};

// Records what the records send to the user-notice sink, for as long as the object lives.
class RecordedNotices {
public:
    RecordedNotices() {
        Velto::UserNotice::Sink sink;
        sink.message = [this](const std::string& header, const std::string& message, std::function<void()> callback,
                              const std::string& button) {
            messages_.push_back({header, message, button, static_cast<bool>(callback)});
        };
        Velto::UserNotice::Install(std::move(sink));
    }
    ~RecordedNotices() { Velto::UserNotice::Uninstall(); }
    RecordedNotices(const RecordedNotices&) = delete;
    RecordedNotices& operator=(const RecordedNotices&) = delete;

    const std::vector<QueuedMessage>& Messages() const { return messages_; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages_) out.push_back(m.message);
        return out;
    }
    // Every message is a "Foutmelding" with "OK" and no callback.
    void ExpectAllCorruptDataForm() const {
        for (const auto& m : Messages()) {
            EXPECT_EQ(m.header, "Foutmelding");
            EXPECT_EQ(m.button, "OK");
            EXPECT_FALSE(m.hasCallback);
        }
    }

private:
    std::vector<QueuedMessage> messages_;
};

inline std::string ProductText(const std::string& name) {
    return "LET OP! De data van Product: " + name + " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}
inline std::string GroupText(const std::string& name) {
    return "LET OP! De data van VariationGroup: " + name +
           " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}

}  // namespace DataTest
