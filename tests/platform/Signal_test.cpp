/*
 * Checks how callbacks live on a Signal through the Connection that Add returns. The Connection
 * owns the registration: destroying, disconnecting or overwriting it removes the callback, and
 * moving it passes the registration on. The later tests change the signal from inside its own
 * callbacks, where the order of events matters most.
 */
#include "platform/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Platform::Connection;
using Platform::Signal;

namespace {

TEST(Signal, AConnectionRemovesItsCallbackWhenItGoes) {
    Signal<int> changed;
    std::vector<std::string> log;
    Connection kept = changed.Add([&](int v) { log.push_back("kept " + std::to_string(v)); });
    {
        Connection scoped = changed.Add([&](int v) { log.push_back("scoped " + std::to_string(v)); });
        changed.Invoke(1);
    }
    changed.Invoke(2);
    Connection moved = std::move(kept);  // the callback follows the handle
    EXPECT_FALSE(kept.Connected());
    EXPECT_TRUE(moved.Connected());
    changed.Invoke(3);
    moved.Disconnect();
    changed.Invoke(4);
    EXPECT_EQ(log, (std::vector<std::string>{"kept 1", "scoped 1", "kept 2", "kept 3"}));
    EXPECT_TRUE(changed.Empty());
}

TEST(Signal, AssigningAConnectionDropsTheOneItHeld) {
    Signal<> clicked;
    int first = 0, second = 0;
    Connection c = clicked.Add([&] { ++first; });
    // The old registration is released by the assignment, so one callback is left, not two.
    c = clicked.Add([&] { ++second; });
    clicked.Invoke();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(clicked.Count(), 1u);
}

TEST(Signal, InvokeSeesTheCallbacksAsTheyWereAndSkipsOnesRemovedMeanwhile) {
    Signal<> s;
    std::vector<std::string> log;
    // Declared before a, whose callback captures both by reference and uses them once Invoke runs.
    Connection b;
    Connection added;
    Connection a = s.Add([&] {
        log.push_back("a");
        b.Disconnect();
        if (!added.Connected()) added = s.Add([&] { log.push_back("added"); });
    });
    b = s.Add([&] { log.push_back("b"); });
    s.Invoke();
    s.Invoke();
    // In the first pass a removes b before its turn and adds a callback that has to wait. The
    // second pass runs a and then the added one.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "added"}));
}

TEST(Signal, ACallbackMayDestroyTheSignalAndAConnectionMayOutliveIt) {
    // Run under the address sanitizer: a use of the freed signal would be reported.
    auto owner = std::make_unique<Signal<>>();
    std::vector<std::string> log;
    Connection first = owner->Add([&] {
        log.push_back("first");
        owner.reset();
    });
    Connection second = owner->Add([&] { log.push_back("second"); });
    // The first callback frees the signal while Invoke is still running, so Invoke must not touch
    // it afterwards or go on to the second.
    owner->Invoke();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(first.Connected());
    first.Disconnect();  // harmless
}

}  // namespace
