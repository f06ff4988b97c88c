// Runs a task on the main loop until it completes, for tests of asynchronous adapters.
#pragma once

#include "base/Task.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <memory>
#include <optional>

namespace testsupport {

namespace detail {
    template <typename T> base::Task<void> keepResult(base::Task<T> task, std::shared_ptr<std::optional<T>> out)
    {
        auto value = co_await task;
        out->emplace(std::move(value));
    }
    inline base::Task<void> markDone(base::Task<void> task, std::shared_ptr<bool> done)
    {
        co_await task;
        *done = true;
    }
} // namespace detail

// Starts `task` and pumps the main loop until it completes or `timeoutMs` passes; none
// when it did not complete in time.
template <typename T> std::optional<T> awaitTask(base::Task<T> task, int timeoutMs = 30000)
{
    auto out = std::make_shared<std::optional<T>>();
    base::spawn(detail::keepResult(std::move(task), out));
    pumpUntil([&] { return out->has_value(); }, timeoutMs);
    return std::move(*out);
}

// The same for a task without a result; returns whether it completed.
inline bool awaitDone(base::Task<void> task, int timeoutMs = 30000)
{
    auto done = std::make_shared<bool>(false);
    base::spawn(detail::markDone(std::move(task), done));
    pumpUntil([&] { return *done; }, timeoutMs);
    return *done;
}

} // namespace testsupport
