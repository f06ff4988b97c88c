// A value or an error, for failures that are expected (the shape of C++23's std::expected,
// which this toolchain's C++20 library lacks).
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Wraps an error so Expected's constructors tell it apart from a value, even when T and E are the
// same type.
template <typename E> struct Unexpected {
    E error;
};

// The argument is decayed, so unexpected("text") holds a const char* and a reference argument
// yields a copy of its value.
template <typename E> Unexpected<std::decay_t<E>> unexpected(E&& error) { return { std::forward<E>(error) }; }

template <typename T, typename E> class [[nodiscard]] Expected {
public:
    // Implicit, so a function returning Expected can return a plain T.
    Expected(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {
    }
    // Takes any Unexpected<G> whose error converts to E, for example an Unexpected<const char*>
    // into a std::string error.
    template <typename G>
    Expected(Unexpected<G> failure)
        : m_data(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Checked only by assert; in a build without asserts, std::get throws std::bad_variant_access
    // when the error is held.
    T& value() &
    {
        assert(has_value());
        return std::get<0>(m_data);
    }
    const T& value() const&
    {
        assert(has_value());
        return std::get<0>(m_data);
    }
    T&& value() &&
    {
        assert(has_value());
        return std::get<0>(std::move(m_data));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const&
    {
        assert(!has_value());
        return std::get<1>(m_data);
    }
    E&& error() &&
    {
        assert(!has_value());
        return std::get<1>(std::move(m_data));
    }

private:
    // Index 0 holds the value and index 1 the error; has_value reads only the index.
    std::variant<T, E> m_data;
};

template <typename E> class [[nodiscard]] Expected<void, E> {
public:
    // A default-built one is a success, with m_error default-constructed, so E needs a default
    // constructor.
    Expected() = default;
    template <typename G>
    Expected(Unexpected<G> failure)
        : m_error(std::move(failure.error))
        , m_failed(true)
    {
    }

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const&
    {
        assert(m_failed);
        return m_error;
    }

private:
    E m_error {};
    bool m_failed = false;
};

} // namespace base
