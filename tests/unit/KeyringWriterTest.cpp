#include "session/KeyringWriter.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/MemoryRemovalMark.hpp"
#include "support/core/MemorySecretStorage.hpp"
#include "support/core/SessionPrinters.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using session::BackendSession;
using session::KeyringWriter;

namespace {

const std::string kKey = "sb-test-auth-token";

BackendSession makeSession(const std::string& label)
{
    BackendSession session;
    session.accessToken = "access-" + label;
    session.refreshToken = "refresh-" + label;
    session.expiresIn = 3600;
    session.expiresAt = 1797112121;
    session.userId = "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d";
    session.createdAt = 1704067200;
    return session;
}

base::Task<void> markSettled(base::Task<bool> settled, std::shared_ptr<std::optional<bool>> out)
{
    const bool live = co_await settled;
    *out = live;
}

class KeyringWriterTest : public testing::Test {
protected:
    void SetUp() override { makeWriter(); }
    void TearDown() override
    {
        writer.reset();
        storage.releaseAll();
    }
    void makeWriter()
    {
        writer = std::make_unique<KeyringWriter>(storage, mark, kKey, [this](bool behind, bool unsaved) {
            stops.push_back(std::string(behind ? "behind" : "up to date") + (unsaved ? ", session unsaved" : ""));
        });
    }
    std::optional<BackendSession> stored() const
    {
        auto it = storage.items.find(kKey);
        if (it == storage.items.end())
            return std::nullopt;
        return session::parseStoredSession(it->second);
    }
    std::shared_ptr<std::optional<bool>> settled()
    {
        auto out = std::make_shared<std::optional<bool>>();
        base::spawn(markSettled(writer->settled(), out));
        return out;
    }

    testsupport::MemorySecretStorage storage;
    std::shared_ptr<bool> owed = std::make_shared<bool>(false);
    testsupport::MemoryRemovalMark mark { owed };
    std::vector<std::string> stops;
    std::unique_ptr<KeyringWriter> writer;
};

} // namespace

TEST_F(KeyringWriterTest, WritesLandInTheOrderTheyWereWantedAndOvertakenOnesAreSkipped)
{
    storage.holdAnswers = true;
    writer->want(makeSession("A1"));
    writer->want(makeSession("A2"));
    writer->want(makeSession("A3"));
    writer->want(std::nullopt);
    auto done = settled();
    EXPECT_EQ(storage.calls, std::vector<std::string> { "store " + kKey });
    storage.releaseAll();
    // A2 and A3 were overtaken while A1 was written; only the last state follows.
    EXPECT_EQ(storage.calls, (std::vector<std::string> { "store " + kKey, "remove " + kKey }));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(writer->behind());
    EXPECT_EQ(*done, true);
    EXPECT_EQ(stops, std::vector<std::string> { "up to date" });
}

TEST_F(KeyringWriterTest, AFailedWriteWaitsForARetryAndOwesARemoval)
{
    struct Case {
        const char* name;
        std::optional<BackendSession> wanted;
        std::string stop;
        bool removalOwed;
    };
    const Case cases[] = {
        { "a session the keyring refuses", makeSession("A1"), "behind, session unsaved", false },
        { "a removal the keyring refuses", std::nullopt, "behind", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage = {};
        storage.items[kKey] = session::serializeStoredSession(makeSession("A0"));
        *owed = false;
        stops.clear();
        makeWriter();
        storage.failure = "The collection is locked";
        storage.removeFailure = "The collection is locked";
        writer->want(c.wanted);
        EXPECT_TRUE(writer->behind());
        EXPECT_EQ(stops, std::vector<std::string> { c.stop });
        EXPECT_EQ(writer->removalOwed(), c.removalOwed);
        EXPECT_EQ(stored(), makeSession("A0"));

        // Still locked: nothing changes.
        writer->retry();
        EXPECT_TRUE(writer->behind());

        storage.failure.reset();
        storage.removeFailure.reset();
        writer->retry();
        EXPECT_FALSE(writer->behind());
        EXPECT_FALSE(writer->removalOwed());
        EXPECT_EQ(stored(), c.wanted);
        EXPECT_EQ(stops.back(), "up to date");
        // Nothing more to write: a retry does nothing.
        const auto calls = storage.calls.size();
        writer->retry();
        EXPECT_EQ(storage.calls.size(), calls);
    }
}

TEST_F(KeyringWriterTest, WhatTheStorageAlreadyHoldsIsNotWrittenAgain)
{
    struct Case {
        const char* name;
        // Whether a write is still under way, or failed and waits, when the stored session is adopted.
        bool writing;
        bool failed;
        bool written;
    };
    const Case cases[] = {
        { "idle and up to date: recorded only", false, false, false },
        { "a write under way: written after it", true, false, true },
        { "a failed write waits: written instead", false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage = {};
        stops.clear();
        makeWriter();
        if (c.failed) {
            storage.failure = "locked";
            writer->want(makeSession("A0"));
            storage.failure.reset();
        }
        storage.holdAnswers = c.writing;
        if (c.writing)
            writer->want(makeSession("A0"));
        storage.calls.clear();
        writer->adoptStored(makeSession("A1"));
        storage.holdAnswers = false;
        storage.releaseAll();
        EXPECT_EQ(storage.calls.size(), c.written ? 1u : 0u);
        EXPECT_FALSE(writer->behind());
        if (c.written) {
            EXPECT_EQ(stored(), makeSession("A1"));
        }
    }
}

TEST_F(KeyringWriterTest, AWriterThatGoesReleasesItsWaitersWithFalse)
{
    storage.holdAnswers = true;
    writer->want(makeSession("A1"));
    auto done = settled();
    EXPECT_FALSE(done->has_value());
    writer.reset();
    EXPECT_EQ(*done, false);
    storage.releaseAll(); // the write's answer arrives after its writer went: nothing is touched
    EXPECT_TRUE(stops.empty());
}
