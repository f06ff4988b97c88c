/*
 * Checks that an OperationDeadline gives out its own cancellable, which is cancelled when its wait
 * runs out or when the owner cancellable is cancelled, and never cancels the owner. StalledRead
 * starts an asynchronous read that only cancellation can end. Each test pumps the main loop until
 * the read's callback or the deadline's expired() reports, so the test returns only after the
 * outcome it checks has happened.
 */
#include "session/OperationDeadline.hpp"
#include "base/GRef.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A read from a pipe nobody writes to: an operation that never completes by itself.
struct StalledRead {
    StalledRead()
    {
        // The write end stays open and unused, so the read finds no end of file and waits until
        // something cancels it.
        EXPECT_EQ(pipe(fds), 0);
        // TRUE gives the read end to the stream, which closes it; the destructor closes only the
        // write end by hand.
        stream = base::GRef<GInputStream>::adopt(g_unix_input_stream_new(fds[0], TRUE));
    }
    ~StalledRead() { close(fds[1]); }

    void start(GCancellable* cancellable)
    {
        // The callback gets this as user data, so the StalledRead must outlive the read; each test
        // pumps until finished is set before it ends.
        g_input_stream_read_bytes_async(
            stream.get(), 16, G_PRIORITY_DEFAULT, cancellable,
            +[](GObject* source, GAsyncResult* result, gpointer self) {
                auto* read = static_cast<StalledRead*>(self);
                GError* error = nullptr;
                GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
                if (bytes)
                    g_bytes_unref(bytes);
                // g_error_matches is false for a null error, so a read that returned bytes counts
                // as not cancelled.
                read->cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                read->finished = true;
                g_clear_error(&error);
            },
            this);
    }

    int fds[2] = { -1, -1 };
    base::GRef<GInputStream> stream;
    bool finished = false;
    bool cancelled = false;
};

} // namespace

TEST(OperationDeadline, EndsAnOperationThatRunsOutOfTime)
{
    auto owner = base::GRef<GCancellable>::adopt(g_cancellable_new());
    StalledRead read;
    session::OperationDeadline deadline(owner.get(), 50);
    read.start(deadline.cancellable());
    // Only the 50 ms deadline can end the read, so finished means the deadline fired.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return read.finished; }));
    EXPECT_TRUE(read.cancelled);
    EXPECT_TRUE(deadline.expired());
    // Expiry cancels the deadline's own cancellable only; the owner stays live for other work.
    EXPECT_FALSE(g_cancellable_is_cancelled(owner.get()));
}

TEST(OperationDeadline, ARestartedWaitRunsFromTheRestart)
{
    auto owner = base::GRef<GCancellable>::adopt(g_cancellable_new());
    session::OperationDeadline restarted(owner.get(), 50);
    session::OperationDeadline unchanged(owner.get(), 100);
    // The restart counts 2000 from now, not from construction, so the 100 ms deadline made after
    // it must expire first.
    restarted.restart(2000);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return unchanged.expired(); }));
    EXPECT_FALSE(restarted.expired());
    EXPECT_TRUE(testsupport::pumpUntil([&] { return restarted.expired(); }));
    EXPECT_TRUE(g_cancellable_is_cancelled(restarted.cancellable()));
}

TEST(OperationDeadline, EndsAnOperationWhenItsOwnerGoes)
{
    auto owner = base::GRef<GCancellable>::adopt(g_cancellable_new());
    StalledRead read;
    session::OperationDeadline deadline(owner.get(), 60000);
    read.start(deadline.cancellable());
    // Cancelling the owner reaches the read through the deadline's cancellable, while expired()
    // stays false because no time ran out.
    g_cancellable_cancel(owner.get());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return read.finished; }));
    EXPECT_TRUE(read.cancelled);
    EXPECT_FALSE(deadline.expired());

    // An owner already gone cancels at once.
    session::OperationDeadline late(owner.get(), 60000);
    // The owner was cancelled before this deadline was made, and construction already takes that
    // state over.
    EXPECT_TRUE(g_cancellable_is_cancelled(late.cancellable()));
}
