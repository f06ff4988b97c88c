#include "base/Task.hpp"
#include "base/Lifetime.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using base::Deferred;
using base::Task;

namespace {

Task<int> add(Deferred<int> left, Deferred<int> right)
{
    int a = co_await left;
    int b = co_await right;
    co_return a + b;
}

Task<void> collect(Task<int> inner, std::shared_ptr<std::vector<int>> out)
{
    int value = co_await inner;
    out->push_back(value);
}

Task<int> immediate(int value) { co_return value; }

Task<void> throwing()
{
    throw std::runtime_error("boom");
    co_return;
}

Task<void> catching(std::shared_ptr<std::string> out)
{
    try {
        co_await throwing();
    } catch (const std::exception& error) {
        *out = error.what();
    }
}

// An object that starts work and may be destroyed while that work waits.
class Owner {
public:
    explicit Owner(std::shared_ptr<int> touched)
        : m_touched(std::move(touched))
    {
    }
    Task<void> work(Deferred<int> answer)
    {
        auto alive = m_lifetime.token();
        int value = co_await answer;
        if (!alive)
            co_return;
        m_result = value; // would be a use after free if the owner were gone
        ++*m_touched;
    }

private:
    base::Lifetime m_lifetime;
    std::shared_ptr<int> m_touched;
    int m_result = 0;
};

} // namespace

TEST(Task, RunsLazilyAndResumesWhenAnswersAreReleased)
{
    Deferred<int> left, right;
    auto out = std::make_shared<std::vector<int>>();
    Task<int> sum = add(left, right);
    EXPECT_FALSE(left.awaited()); // nothing runs before the task is awaited
    base::spawn(collect(std::move(sum), out));
    EXPECT_TRUE(left.awaited());
    right.resolve(2); // released out of order: still waits for the left one
    EXPECT_TRUE(out->empty());
    left.resolve(40);
    EXPECT_EQ(*out, (std::vector<int> { 42 }));
}

TEST(Task, StartedNowRunsBesideTheCallerWhetherOrNotItsResultIsAwaited)
{
    Deferred<int> left, right;
    auto out = std::make_shared<std::vector<int>>();
    Deferred<int> sum = base::startNow(add(left, right));
    EXPECT_TRUE(left.awaited()); // running before anyone awaits the result
    left.resolve(40);
    right.resolve(2);
    EXPECT_TRUE(sum.resolved());
    base::spawn(collect([](Deferred<int> result) -> Task<int> { co_return co_await result; }(sum), out));
    EXPECT_EQ(*out, (std::vector<int> { 42 }));

    // A result nobody awaits: the task still ends, and its frame with it (LeakSanitizer).
    Deferred<int> never;
    base::startNow(add(never, never));
    never.resolve(1);
}

TEST(Task, CompletesSynchronouslyWhenNothingWaits)
{
    auto out = std::make_shared<std::vector<int>>();
    base::spawn(collect(immediate(7), out));
    EXPECT_EQ(*out, (std::vector<int> { 7 }));
}

TEST(Task, ExceptionsReachTheAwaitingTask)
{
    auto message = std::make_shared<std::string>();
    base::spawn(catching(message));
    EXPECT_EQ(*message, "boom");
}

TEST(Task, DeferredResumesEveryWaiterAndIgnoresASecondResolve)
{
    Deferred<int> shared;
    auto out = std::make_shared<std::vector<int>>();
    auto wait = [](Deferred<int> d, std::shared_ptr<std::vector<int>> o, int tag) -> Task<void> {
        int v = co_await d;
        o->push_back(v * 10 + tag);
    };
    base::spawn(wait(shared, out, 1));
    base::spawn(wait(shared, out, 2));
    shared.resolve(5);
    shared.resolve(6);
    EXPECT_EQ(*out, (std::vector<int> { 51, 52 }));
}

TEST(Task, OwnerDestroyedWhileItsTaskWaitsIsNeverTouched)
{
    auto touched = std::make_shared<int>(0);
    Deferred<int> first, second;
    auto owner = std::make_unique<Owner>(touched);
    base::spawn(owner->work(first));
    base::spawn(owner->work(second));
    first.resolve(1);
    EXPECT_EQ(*touched, 1);
    owner.reset(); // the second task is still waiting
    second.resolve(2); // resumes, sees its owner gone and returns: ASan would catch a touch
    EXPECT_EQ(*touched, 1);
}
