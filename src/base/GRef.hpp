// An owning handle to a GObject, with the ownership transfer spelled out at the call site.
#pragma once

#include <glib-object.h>
#include <utility>

namespace base {

template <typename T> class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) { }

    // Takes over a reference the caller owns (a "transfer full" return value).
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own to an object it is lent ("transfer none").
    static GRef retain(T* object)
    {
        GRef ref;
        ref.m_object = object ? static_cast<T*>(g_object_ref(object)) : nullptr;
        return ref;
    }

    GRef(const GRef& other)
        : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr)
    {
    }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRef() { reset(); }

    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }
    // Gives up ownership: the caller now holds the reference.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object; }
    bool operator==(const GRef& other) const { return m_object == other.m_object; }

private:
    T* m_object = nullptr;
};

} // namespace base
