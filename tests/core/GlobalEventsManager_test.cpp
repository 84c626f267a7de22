#include "core/GlobalEventsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ChangeManager.h"
#include "core/Events.h"
#include "core/Reflect.h"
#include "platform/Log.h"

using namespace ArvoTools::GlobalEvents;

namespace {
// Test-only event classes, so tests never share listeners with each other.
class PingEvent : public GlobalEvent {
public:
    int value = 0;
};
class PongEvent : public GlobalEvent {};
class DerivedPingEvent : public PingEvent {};
class TapInput : public ArvoTools::Input::InputEvent {};

struct Registered {
    Registered() {
        RegisterApplicationEvents();
        auto& r = Platform::ClassRegistry::Instance();
        r.Register<PingEvent, void>("Tests.PingEvent", "ArvoTools.GlobalEvents.GlobalEvent");
        r.Register<PongEvent, void>("Tests.PongEvent", "ArvoTools.GlobalEvents.GlobalEvent");
        r.Register<DerivedPingEvent, void>("Tests.DerivedPingEvent", "Tests.PingEvent");
        r.Register<TapInput, void>("Tests.TapInput", "ArvoTools.Input.InputEvent");
    }
};
const Registered g_registered;

struct Listener {
    std::string name;
    std::vector<std::string>* log;
    void OnPing(PingEvent&) { log->push_back(name); }
    void OnPong(PongEvent&) { log->push_back(name + ".pong"); }
    void OnBase(GlobalEvent&) { log->push_back(name + ".base"); }
};
}  // namespace

TEST(GlobalEventsManager, DispatchIsByExactClass) {
    std::vector<std::string> log;
    Listener base{"L", &log};
    GlobalEventsManager::AddListener<GlobalEvent>(&base, &Listener::OnBase);
    Listener a{"A", &log};
    GlobalEventsManager::AddListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::Raise(Velto::LogOutEvent{});
    DerivedPingEvent derived;
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(derived);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(capture.Contains("Cannot raise event of type Tests.DerivedPingEvent: no delegates registered!"));
    GlobalEventsManager::RemoveListener<GlobalEvent>(&base, &Listener::OnBase);
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);
}

TEST(GlobalEventsManager, OrderFollowsRegistrationAfterRemoveAndReAdd) {
    std::vector<std::string> log;
    Listener a{"A", &log}, b{"B", &log};
    GlobalEventsManager::AddListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::AddListener<PingEvent>(&b, &Listener::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::AddListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "B", "A"}));
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::RemoveListener<PingEvent>(&b, &Listener::OnPing);
}

TEST(GlobalEventsManager, RaiseUsesTheChainAsItWasWhenItBegan) {
    std::vector<std::string> log;
    struct Self {
        std::vector<std::string>* log;
        Listener* later;
        void OnPing(PingEvent&) {
            log->push_back("self");
            GlobalEventsManager::RemoveListener<PingEvent>(this, &Self::OnPing);
            GlobalEventsManager::RemoveListener<PingEvent>(later, &Listener::OnPing);
            GlobalEventsManager::AddListener<PongEvent>(later, &Listener::OnPong);
            GlobalEventsManager::Raise(PongEvent{});  // delivered completely, right now
            log->push_back("self.after");
        }
    };
    Listener later{"later", &log};
    Self self{&log, &later};
    GlobalEventsManager::AddListener<PingEvent>(&self, &Self::OnPing);
    GlobalEventsManager::AddListener<PingEvent>(&later, &Listener::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    // The removed "later" still runs in this raise; the nested raise finished before "self" went on.
    EXPECT_EQ(log, (std::vector<std::string>{"self", "later.pong", "self.after", "later"}));
    log.clear();
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(capture.Contains("Cannot raise event of type Tests.PingEvent: no delegates registered!"));
    GlobalEventsManager::RemoveListener<PongEvent>(&later, &Listener::OnPong);
}

TEST(GlobalEventsManager, ListenerAddedDuringARaiseWaitsForTheNextOne) {
    std::vector<std::string> log;
    Listener added{"added", &log};
    struct Adder {
        Listener* added;
        std::vector<std::string>* log;
        void OnPing(PingEvent&) {
            log->push_back("adder");
            GlobalEventsManager::AddListener<PingEvent>(added, &Listener::OnPing);
        }
    } adder{&added, &log};
    GlobalEventsManager::AddListener<PingEvent>(&adder, &Adder::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
    GlobalEventsManager::RemoveListener<PingEvent>(&adder, &Adder::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "added"}));
    GlobalEventsManager::RemoveListener<PingEvent>(&added, &Listener::OnPing);
}

TEST(GlobalEventsManager, EqualCallbacksCountAsOneAndUnknownRemovalsAreHarmless) {
    std::vector<std::string> log;
    Listener a{"A", &log};
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);  // never added
    GlobalEventsManager::AddListener<PingEvent>(&a, &Listener::OnPing);
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PingEvent)), 1u);
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);
    GlobalEventsManager::RemoveListener<PingEvent>(&a, &Listener::OnPing);
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PingEvent)), 0u);
}

TEST(GlobalEventsManager, InputEventsWithoutListenersAreSilent) {
    Platform::ScopedLogCapture capture;
    TapInput tap;
    GlobalEventsManager::Raise(tap);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(GlobalEventsManager, ListenerErrorEndsTheRaiseAndReachesTheRaiser) {
    std::vector<std::string> log;
    auto thrower = GlobalEventsManager::AddListener<PingEvent>([](PingEvent&) { throw std::runtime_error("boom"); });
    Listener after{"after", &log};
    GlobalEventsManager::AddListener<PingEvent>(&after, &Listener::OnPing);
    EXPECT_THROW(GlobalEventsManager::Raise(PingEvent{}), std::runtime_error);
    EXPECT_TRUE(log.empty());
    GlobalEventsManager::RemoveListener<PingEvent>(thrower);
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
    GlobalEventsManager::RemoveListener<PingEvent>(&after, &Listener::OnPing);
}

TEST(GlobalEventsManager, RaiseByClassNameCreatesTheEvent) {
    int pings = 0;
    auto key = GlobalEventsManager::AddListener<PingEvent>([&](PingEvent& e) { pings += 1 + e.value; });
    GlobalEventsManager::Raise(std::string("Tests.PingEvent"));
    EXPECT_EQ(pings, 1);
    try {
        GlobalEventsManager::Raise(std::string("Tests.NoSuchEvent"));
        FAIL() << "expected an ArgumentException";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Tests.NoSuchEvent is not a valid class type.");
        EXPECT_EQ(e.ParamName, "classType");
    }
    GlobalEventsManager::RemoveListener<PingEvent>(key);
}

TEST(GlobalEventsManager, SubscriptionRemovesItselfWhenItGoes) {
    int pongs = 0;
    {
        auto sub = Subscription::To<PongEvent>([&](PongEvent&) { ++pongs; });
        GlobalEventsManager::Raise(PongEvent{});
    }
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(PongEvent{});
    EXPECT_EQ(pongs, 1);
    EXPECT_TRUE(capture.Contains("no delegates registered"));
}

TEST(SerializedType, EmptyNameResolvesToTheBaseObjectClassThatNobodyHears) {
    ArvoTools::SerializedType empty;
    EXPECT_EQ(empty.FullName(), "Platform.Object");
    ASSERT_NE(empty.Type(), nullptr);
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(empty.FullName());
    EXPECT_TRUE(capture.Contains("Cannot raise event of type Platform.Object: no delegates registered!"));
    ArvoTools::SerializedType logout("Velto.LogOutEvent");
    EXPECT_EQ(logout.ClassName(), "LogOutEvent");
    EXPECT_EQ(logout.ToString(), "Velto.LogOutEvent");
}

TEST(Reflect, ListsTheFamilyOfAClass) {
    auto names = ArvoTools::Reflection::Reflect::GetAlltypeStringsOf("Tests.PingEvent", true);
    EXPECT_EQ(names, (std::vector<std::string>{"PingEvent", "DerivedPingEvent"}));
    auto all = ArvoTools::Reflection::Reflect::GetAlltypeStringsOf("ArvoTools.GlobalEvents.GlobalEvent", false);
    EXPECT_NE(std::find(all.begin(), all.end(), "LogOutEvent"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "DerivedPingEvent"), all.end()) << "grandchildren count";
    EXPECT_EQ(std::find(all.begin(), all.end(), "TapInput"), all.end());
}

TEST(ChangeManager, RaisesOnEveryChangeOfTheList) {
    std::vector<std::pair<bool, int>> seen;
    auto sub = Subscription::To<ArvoTools::UnsavedChangesEvent>(
        [&](ArvoTools::UnsavedChangesEvent& e) { seen.emplace_back(e.HasUnsavedChanges, e.Count); });
    auto& m = ArvoTools::ChangeManager::Instance();
    m.ClearChanges();
    int a = 0, b = 0;
    EXPECT_TRUE(m.AddChange(&a));
    EXPECT_FALSE(m.AddChange(&a));
    EXPECT_TRUE(m.AddChange(&b));
    EXPECT_TRUE(m.HasUnsavedChanged());
    EXPECT_TRUE(m.RemoveChange(&a));
    EXPECT_FALSE(m.RemoveChange(&a));
    m.ClearChanges();
    m.ClearChanges();
    EXPECT_FALSE(m.HasUnsavedChanged());
    EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{
                        {false, 0}, {true, 1}, {true, 2}, {true, 1}, {false, 0}, {false, 0}}));
}

TEST(GlobalEventsManager, AListenerAddedTwiceIsHeardOnceAndOneRemovalEndsIt) {
    std::vector<std::string> log;
    auto a = std::make_unique<Listener>(Listener{"A", &log});
    GlobalEventsManager::AddListener<PingEvent>(a.get(), &Listener::OnPing);
    GlobalEventsManager::AddListener<PingEvent>(a.get(), &Listener::OnPing);
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"A"}));
    GlobalEventsManager::RemoveListener<PingEvent>(a.get(), &Listener::OnPing);
    a.reset();  // a listener left behind would now be called on freed memory
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(PingEvent{});
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PingEvent)), 0u);
    EXPECT_TRUE(capture.Contains("Cannot raise event of type Tests.PingEvent: no delegates registered!"));
}

TEST(GlobalEventsManager, OneKeyOnTwoClassesIsRemovedFromEach) {
    std::vector<std::string> log;
    auto key = CallbackKey::Token();
    auto owner = std::make_unique<Listener>(Listener{"K", &log});
    Listener* o = owner.get();
    GlobalEventsManager::AddListenerForType(typeid(PingEvent), key, [o](Platform::Object&) { o->log->push_back("ping"); });
    GlobalEventsManager::AddListenerForType(typeid(PongEvent), key, [o](Platform::Object&) { o->log->push_back("pong"); });
    GlobalEventsManager::RemoveListenerForType(typeid(PingEvent), key);
    GlobalEventsManager::RemoveListenerForType(typeid(PongEvent), key);
    owner.reset();
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PingEvent)), 0u);
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PongEvent)), 0u);
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(PingEvent{});
    GlobalEventsManager::Raise(PongEvent{});
    EXPECT_TRUE(log.empty());
}

TEST(GlobalEventsManager, RaiseByNameOfAClassThatNeedsArgumentsSaysSo) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"ArvoTools.GlobalEvents.FlowStateChangedEvent",
         "ArvoTools.GlobalEvents.FlowStateChangedEvent cannot be made without arguments."},
        {"SubAreaBuildEvent", "SubAreaBuildEvent cannot be made without arguments."},
        {"Tests.NoSuchEvent", "Tests.NoSuchEvent is not a valid class type."},
    };
    for (const Case& c : cases) {
        try {
            GlobalEventsManager::Raise(std::string(c.name));
            ADD_FAILURE() << c.name << ": expected an ArgumentException";
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.ParamName, "classType");
        }
    }
}

TEST(GlobalEventsManager, MemberSubscriptionsEndWithTheirOwner) {
    std::vector<std::string> log;
    struct Owner {
        std::vector<std::string>* log;
        std::vector<Subscription> subscriptions;
        void OnPing(PingEvent&) { log->push_back("ping"); }
        void OnPong(PongEvent&) { log->push_back("pong"); }
    };
    {
        auto owner = std::make_unique<Owner>(Owner{&log, {}});
        owner->subscriptions.push_back(Subscription::To(owner.get(), &Owner::OnPing));
        owner->subscriptions.push_back(Subscription::To(owner.get(), &Owner::OnPong));
        GlobalEventsManager::Raise(PingEvent{});
        GlobalEventsManager::Raise(PongEvent{});
    }
    Platform::ScopedLogCapture capture;
    GlobalEventsManager::Raise(PingEvent{});
    GlobalEventsManager::Raise(PongEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"ping", "pong"}));
    EXPECT_EQ(GlobalEventsManager::ListenerCount(typeid(PingEvent)), 0u);
}

// A class raised every frame with nobody listening writes its warning once, and every raise
// is counted; once its listeners change, the next unheard raise warns again.
TEST(GlobalEventsManager, AnEventNobodyHearsIsWarnedOnceAndCounted) {
    const std::string warning = "Cannot raise event of type Tests.PongEvent: no delegates registered!";
    std::vector<std::string> log;
    Listener listener{"l", &log};
    // A change of listeners starts the class afresh, whatever earlier tests raised.
    GlobalEventsManager::AddListener<PongEvent>(&listener, &Listener::OnPong);
    GlobalEventsManager::RemoveListener<PongEvent>(&listener, &Listener::OnPong);
    const GlobalEventsManager::Unheard before = GlobalEventsManager::UnheardEvents();
    Platform::ScopedLogCapture capture;
    for (int i = 0; i < 3; ++i) GlobalEventsManager::Raise(PongEvent{});
    EXPECT_EQ(capture.Count(warning), 1u);
    const GlobalEventsManager::Unheard after = GlobalEventsManager::UnheardEvents();
    EXPECT_EQ(after.raises - before.raises, 3u);
    EXPECT_EQ(after.classes, before.classes + 1);

    GlobalEventsManager::AddListener<PongEvent>(&listener, &Listener::OnPong);
    GlobalEventsManager::Raise(PongEvent{});
    GlobalEventsManager::RemoveListener<PongEvent>(&listener, &Listener::OnPong);
    GlobalEventsManager::Raise(PongEvent{});
    EXPECT_EQ(log, (std::vector<std::string>{"l.pong"}));
    EXPECT_EQ(capture.Count(warning), 2u);
}
