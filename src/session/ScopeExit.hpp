// Runs a step when a scope ends, however it ends: the store's flows mark what runs (a
// sign-out, a reconnection, a renewal) and must unmark it on every return path.
#pragma once

#include <functional>
#include <utility>

namespace session {

class ScopeExit {
public:
    ScopeExit() = default;
    explicit ScopeExit(std::function<void()> step)
        : m_step(std::move(step))
    {
    }
    ScopeExit(ScopeExit&& other) noexcept
        : m_step(std::exchange(other.m_step, nullptr))
    {
    }
    ScopeExit& operator=(ScopeExit&& other) noexcept
    {
        if (this != &other) {
            run();
            m_step = std::exchange(other.m_step, nullptr);
        }
        return *this;
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { run(); }

    // Runs the step now instead of at the end of the scope.
    void run()
    {
        if (auto step = std::exchange(m_step, nullptr))
            step();
    }

private:
    std::function<void()> m_step;
};

} // namespace session
