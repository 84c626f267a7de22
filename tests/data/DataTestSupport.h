#pragma once
// Shared by the record tests: fixture files and a scene with a Messenger whose queue the
// tests read to see which corrupt-data messages were queued, and when.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Engine.h"
#include "ui/Messenger.h"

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

// A scene that holds one Messenger, for as long as the object lives.
class MessengerScene {
public:
    MessengerScene() : engine_(std::make_unique<Platform::Engine>(clock_)) {
        messenger_ = &engine_->CreateObject("Messenger").AddComponent<Messenger>();
    }
    std::vector<QueuedMessage> Messages() const {
        std::vector<QueuedMessage> out;
        for (const auto& m : messenger_->MessageQueue())
            out.push_back({m.Header, m.Message, m.BtnTxt, static_cast<bool>(m.Callback)});
        return out;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : messenger_->MessageQueue()) out.push_back(m.Message);
        return out;
    }
    // Every queued message is a "Foutmelding" with "OK" and no callback.
    void ExpectAllCorruptDataForm() const {
        for (const auto& m : Messages()) {
            EXPECT_EQ(m.header, "Foutmelding");
            EXPECT_EQ(m.button, "OK");
            EXPECT_FALSE(m.hasCallback);
        }
    }

private:
    Platform::ManualClock clock_;
    std::unique_ptr<Platform::Engine> engine_;
    Messenger* messenger_ = nullptr;
};

inline std::string ProductText(const std::string& name) {
    return "LET OP! De data van Product: " + name + " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}
inline std::string GroupText(const std::string& name) {
    return "LET OP! De data van VariationGroup: " + name +
           " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}

}  // namespace DataTest
