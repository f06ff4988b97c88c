#include "base/Observable.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using base::Notify;
using base::Observable;

TEST(Observable, NotifiesOnlyWhenTheValueChangesUnlessDeclaredAlways)
{
    Observable<int> changes(0);
    Observable<int> every(0, Notify::Always);
    std::vector<int> seenChanges, seenEvery;
    auto a = changes.observe([&](int v) { seenChanges.push_back(v); });
    auto b = every.observe([&](int v) { seenEvery.push_back(v); });
    for (int v : { 0, 1, 1, 2 }) {
        changes.set(v);
        every.set(v);
    }
    EXPECT_EQ(seenChanges, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(seenEvery, (std::vector<int> { 0, 1, 1, 2 }));
    EXPECT_EQ(changes.get(), 2);
}

TEST(Observable, WritesMadeDuringNotificationReachEveryObserverInOrder)
{
    Observable<int> value(0);
    std::vector<std::string> log;
    // The first observer reacts to 1 by writing 2 and then 3; the second observer must still
    // see 1 before 2 before 3, never a later value first.
    auto first = value.observe([&](int v) {
        log.push_back("a" + std::to_string(v));
        if (v == 1) {
            value.set(2);
            value.set(2); // equal to the queued value: dropped
            value.set(3);
        }
    });
    auto second = value.observe([&](int v) { log.push_back("b" + std::to_string(v)); });
    value.set(1);
    EXPECT_EQ(log, (std::vector<std::string> { "a1", "b1", "a2", "b2", "a3", "b3" }));
    EXPECT_EQ(value.get(), 3);
}

TEST(Observable, SubscriptionEndsWithItsHolder)
{
    Observable<int> value(0);
    int calls = 0;
    {
        auto holder = std::make_unique<base::Subscription>(value.observe([&](int) { ++calls; }));
        value.set(1);
        holder.reset();
        value.set(2);
    }
    base::Subscription moved;
    {
        auto original = value.observe([&](int) { ++calls; });
        moved = std::move(original);
    } // the moved-from subscription dies here without ending the registration
    value.set(3);
    moved.reset();
    value.set(4);
    EXPECT_EQ(calls, 2);
}

TEST(Observable, ObserverMayEndItsOwnSubscriptionWhileNotified)
{
    Observable<int> value(0);
    base::Subscription self;
    int calls = 0;
    self = value.observe([&](int) {
        ++calls;
        self.reset();
    });
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(Observable, ObserveNowDeliversTheCurrentValueFirstThenChanges)
{
    Observable<int> value(7);
    std::vector<int> seen;
    auto subscription = value.observeNow([&](int v) { seen.push_back(v); });
    value.set(7);
    value.set(8);
    EXPECT_EQ(seen, (std::vector<int> { 7, 8 }));
}
