// Lets a coroutine tell, after each wait, whether the object that started it still exists.
#pragma once

#include <memory>

namespace base {

// A copyable witness of a `Lifetime`: true while the owner lives.
class LifetimeToken {
public:
    LifetimeToken() = default;
    explicit operator bool() const { return m_alive && *m_alive; }

private:
    friend class Lifetime;
    explicit LifetimeToken(std::shared_ptr<const bool> alive)
        : m_alive(std::move(alive))
    {
    }
    std::shared_ptr<const bool> m_alive;
};

// Held as a member by an object that starts tasks. A task copies a token before its first
// wait and returns without touching its owner when the token has gone false.
class Lifetime {
public:
    Lifetime()
        : m_alive(std::make_shared<bool>(true))
    {
    }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { *m_alive = false; }

    LifetimeToken token() const { return LifetimeToken(m_alive); }

private:
    std::shared_ptr<bool> m_alive;
};

} // namespace base
