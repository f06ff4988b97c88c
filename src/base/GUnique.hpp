// Unique ownership of GLib memory and boxed values, each freed with its own function.
#pragma once

#include <glib.h>
#include <memory>

namespace base {

template <typename T> struct GDeleter {
    void operator()(T* pointer) const { g_free(pointer); }
};
template <> struct GDeleter<GError> {
    void operator()(GError* error) const { g_error_free(error); }
};
template <> struct GDeleter<GBytes> {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
template <> struct GDeleter<GVariant> {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
template <> struct GDeleter<GKeyFile> {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
template <> struct GDeleter<GUri> {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
template <> struct GDeleter<gchar*> {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

template <typename T> using GUnique = std::unique_ptr<T, GDeleter<T>>;

// Owns a GError filled in by a C call: `GErrorOut error; f(…, error.out());`.
class GErrorOut {
public:
    GError** out() { return &m_error; }
    GError* get() const { return m_error; }
    explicit operator bool() const { return m_error; }
    ~GErrorOut()
    {
        if (m_error)
            g_error_free(m_error);
    }

private:
    GError* m_error = nullptr;
};

} // namespace base
