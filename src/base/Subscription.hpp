// A scoped observer registration: disconnects when it is destroyed or reassigned.
#pragma once

#include <sigc++/connection.h>

namespace base {

class Subscription {
public:
    Subscription() = default;
    Subscription(sigc::connection connection)
        : m_connection(std::move(connection))
    {
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : m_connection(std::move(other.m_connection))
    {
        // Empties the source whatever the move left in it, so the moved-from object's destructor
        // cannot disconnect the handler this object now owns.
        other.m_connection = {};
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            // Ends the registration held so far before taking over the other's, so reassigning a
            // subscription never leaves the old callback connected.
            reset();
            m_connection = std::move(other.m_connection);
            other.m_connection = {};
        }
        return *this;
    }
    ~Subscription() { reset(); }

    // Also runs for default-constructed and moved-from objects, whose empty connection makes
    // disconnect do nothing.
    void reset() { m_connection.disconnect(); }
    bool connected() const { return m_connection.connected(); }

private:
    sigc::connection m_connection;
};

} // namespace base
