/*
 * Tests the clock that learns how far the backend's time is from the machine's and converts times
 * between the two.
 */
#include "session/BackendClock.hpp"

#include <gtest/gtest.h>

#include <limits>

using session::BackendClock;

TEST(BackendClock, LearnsTheOffsetAndIgnoresJitter)
{
    constexpr double local = 1'800'000'000;
    struct Row {
        const char* name;
        double offset; // backend minus machine
        bool off;
    };
    const Row rows[] = {
        { "two hours behind (machine ahead)", -7200, true },
        { "one hour ahead (machine behind)", 3600, true },
        { "a few seconds", 3, false },
        { "five minutes exactly", 300, false },
        { "just over five minutes", 301, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BackendClock clock;
        EXPECT_FALSE(clock.known());
        // Backend time comes first, machine time second; the offset is their difference.
        clock.learn(local + row.offset, local);
        EXPECT_DOUBLE_EQ(clock.offset(), row.offset);
        EXPECT_DOUBLE_EQ(clock.toBackend(local), local + row.offset);
        EXPECT_DOUBLE_EQ(clock.toLocal(local + row.offset + 600), local + 600);
        // Off means more than 300 seconds either way: 300 is not, 301 is.
        EXPECT_EQ(clock.machineClockIsOff(), row.off);
        // A sample a second later (the answer's delay, second-resolution times) changes nothing;
        // a clock that was set meanwhile does.
        clock.learn(local + row.offset - 1, local);
        EXPECT_DOUBLE_EQ(clock.offset(), row.offset);
        clock.learn(local, local);
        // A zero-offset sample replaces the learned offset only when it differs by kJitter or
        // more, so small offsets stay.
        EXPECT_DOUBLE_EQ(clock.offset(), std::abs(row.offset) < BackendClock::kJitter ? row.offset : 0);
    }

    BackendClock clock;
    clock.assume(-7200);
    // Non-finite samples leave the assumed offset of -7200 untouched.
    clock.learn(std::numeric_limits<double>::quiet_NaN(), local);
    clock.learn(local, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(clock.offset(), -7200);
}
