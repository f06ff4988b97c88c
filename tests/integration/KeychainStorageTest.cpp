/*
 * Integration tests for KeychainStorage against a real keyring reached over the session bus. The
 * fixture holds a storage for the default service and one for another service, and builds a key
 * from the test name and process id. Helpers await each asynchronous call and report failures
 * through gtest, and TearDown removes the key from both services. The tests cover overwriting,
 * missing keys, isolation between services, byte-exact round trips and destroying a storage while
 * a call is pending.
 */
#include "session/KeychainStorage.hpp"
#include "support/core/DesktopRequirement.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/SecretItems.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

using session::KeychainStorage;
using testsupport::awaitDone;
using testsupport::awaitTask;

namespace {

class KeychainStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a session bus address no keyring can be reached, so the test is skipped.
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_WITHOUT_DESKTOP("needs a session bus with an unlocked keyring (run through scripts/test.sh)");
        // Test processes run in parallel against one keyring: keys of their own.
        key = std::string("test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-"
            + std::to_string(getpid());
    }
    void TearDown() override
    {
        // The key stays empty when SetUp skipped before building it, and then there is nothing to
        // remove.
        if (!key.empty()) {
            remove(storage);
            remove(other);
        }
    }

    // Whether removing the key succeeded (a missing item counts as success).
    bool remove(KeychainStorage& from)
    {
        // Getting no answer and a failed removal both count as false.
        auto removed = awaitTask(from.removeItem(key));
        return removed && *removed;
    }

    // How many items carry this service and account.
    int itemCount(const std::string& service)
    {
        GError* error = nullptr;
        // Searches through libsecret directly rather than through KeychainStorage, so the count
        // shows what the keyring really holds; SECRET_SEARCH_ALL returns every match, so a
        // duplicate would be counted.
        GList* items = secret_password_search_sync(testsupport::attributesOnlySchema(), SECRET_SEARCH_ALL, nullptr,
            &error, "service", service.c_str(), "account", key.c_str(), nullptr);
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        const int count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        return count;
    }

    std::optional<std::string> retrieve(KeychainStorage& from)
    {
        auto result = awaitTask(from.retrieveItem(key));
        EXPECT_TRUE(result && *result) << (result && !*result ? result->error().message : "no answer");
        // Gives nullopt both on failure and when the item is absent; the expectation above is what
        // tells the two apart.
        return result && *result ? result->value() : std::nullopt;
    }

    bool store(KeychainStorage& into, const std::string& value)
    {
        auto result = awaitTask(into.storeItem(key, value));
        EXPECT_TRUE(result && *result) << (result && !*result ? result->error().message : "no answer");
        return result && *result;
    }

    KeychainStorage storage;
    // A second service name, used to check that one storage never reads or removes another's
    // items.
    KeychainStorage other { "cz.veltan.Hub.auth.other" };
    std::string key;
};

} // namespace

TEST_F(KeychainStorageTest, UsesTheApplicationServiceName) { EXPECT_EQ(storage.service(), "cz.veltan.Hub.auth"); }

TEST_F(KeychainStorageTest, StoringTwiceLeavesOneItemWithTheSecondValue)
{
    ASSERT_TRUE(store(storage, "first"));
    ASSERT_TRUE(store(storage, "second"));
    // One item shows the second store replaced the first instead of adding beside it.
    EXPECT_EQ(itemCount(storage.service()), 1);
    EXPECT_EQ(retrieve(storage), "second");
}

TEST_F(KeychainStorageTest, MissingKeyIsNoneAndRemovingItIsHarmless)
{
    EXPECT_EQ(retrieve(storage), std::nullopt);
    EXPECT_TRUE(remove(storage));
    EXPECT_EQ(retrieve(storage), std::nullopt);

    ASSERT_TRUE(store(storage, "value"));
    EXPECT_TRUE(remove(storage));
    EXPECT_EQ(retrieve(storage), std::nullopt);
    EXPECT_EQ(itemCount(storage.service()), 0);
}

TEST_F(KeychainStorageTest, AnotherServicesItemIsNeverTouched)
{
    ASSERT_TRUE(store(other, "other service"));
    EXPECT_EQ(retrieve(storage), std::nullopt);

    ASSERT_TRUE(store(storage, "ours"));
    ASSERT_TRUE(store(storage, "ours again"));
    EXPECT_EQ(retrieve(other), "other service");
    EXPECT_EQ(itemCount(other.service()), 1);

    EXPECT_TRUE(remove(storage));
    EXPECT_EQ(retrieve(other), "other service");
    EXPECT_EQ(retrieve(storage), std::nullopt);
}

TEST_F(KeychainStorageTest, ValuesRoundTripByteForByte)
{
    std::string everyByte;
    // Every byte value from 0 to 255, including NUL and bytes that are not valid UTF-8 on their
    // own.
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    // The explicit length 10 keeps the embedded NUL, which the plain C-string constructor would
    // stop at; the list also holds a 64 KiB value and an empty one.
    const std::string values[] = {
        std::string("nul\0inside", 10),
        everyByte,
        "Příliš žluťoučký kůň úpěl ďábelské ódy",
        std::string(64 * 1024, 'x'),
        "",
        "{\"access_token\":\"a.b.c\"}",
    };
    for (const auto& value : values) {
        // The size is traced instead of the value, so a failing case can be told apart without
        // printing raw bytes.
        SCOPED_TRACE(value.size());
        ASSERT_TRUE(store(storage, value));
        EXPECT_EQ(retrieve(storage), value);
    }
}

TEST_F(KeychainStorageTest, StorageDestroyedMidCallEndsTheCall)
{
    auto doomed = std::make_unique<KeychainStorage>();
    auto out
        = std::make_shared<std::optional<base::Expected<std::optional<std::string>, session::SecretStorageError>>>();
    // The call is started detached and the storage is destroyed at once; the result is held
    // through a shared pointer, and the test passes only if the call still ends with some result
    // instead of hanging.
    base::spawn(testsupport::detail::keepResult(doomed->retrieveItem(key), out));
    doomed.reset();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return out->has_value(); }));
}
