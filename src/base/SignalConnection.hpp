// A GObject signal handler that is disconnected when this object goes away, and connectSignal,
// the one way the code connects to GObject signals.
#pragma once

#include <functional>
#include <glib-object.h>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// Safe in either destruction order: when the instance is finalized first, a weak pointer
// clears the handle and the destructor touches nothing.
class SignalConnection {
public:
    SignalConnection() = default;
    // `destroyData`, when given, frees `data` once the handler is gone (disconnected here or
    // with the instance).
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
        GConnectFlags flags = GConnectFlags(0), GClosureNotify destroyData = nullptr)
        : m_instance(G_OBJECT(instance))
        , m_id(g_signal_connect_data(instance, signal, callback, data, destroyData, flags))
    {
        g_object_add_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect()
    {
        if (!m_instance)
            return;
        g_object_remove_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
        if (g_signal_handler_is_connected(m_instance, m_id))
            g_signal_handler_disconnect(m_instance, m_id);
        m_instance = nullptr;
        m_id = 0;
    }
    bool connected() const { return m_instance && g_signal_handler_is_connected(m_instance, m_id); }

private:
    void take(SignalConnection& other)
    {
        m_instance = nullptr;
        m_id = std::exchange(other.m_id, 0);
        if (other.m_instance) {
            GObject* instance = other.m_instance;
            g_object_remove_weak_pointer(instance, reinterpret_cast<gpointer*>(&other.m_instance));
            other.m_instance = nullptr;
            m_instance = instance;
            g_object_add_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
        }
    }

    GObject* m_instance = nullptr;
    gulong m_id = 0;
};

namespace detail {
    // The handler's signature: `void(Args...)` from a list of argument types, or a whole
    // function type `R(Args...)` for a signal that returns a value.
    template <typename... Args> struct SignalSignature {
        using type = void(Args...);
    };
    template <typename R, typename... Args> struct SignalSignature<R(Args...)> {
        using type = R(Args...);
    };

    template <typename Signature> struct SignalThunk;
    template <typename R, typename... Args> struct SignalThunk<R(Args...)> {
        using Callback = std::function<R(Args...)>;
        static R call(gpointer, Args... args, gpointer data) { return (*static_cast<Callback*>(data))(args...); }
        static void destroy(gpointer data, GClosure*) { delete static_cast<Callback*>(data); }
    };

    template <typename... Args> using SignalCallback = std::function<typename SignalSignature<Args...>::type>;
} // namespace detail

// Connects `callback` to `signal` of `instance` until the returned connection goes. `Args`
// are the signal's argument types between the instance and the user data, for a signal that
// returns nothing; for one that returns a value, `Args` is the whole signature between them:
//
//     connectSignal<const char*>(dialog, "response", [](const char* id) { ... });
//     connectSignal<gboolean()>(window, "close-request", [] { return GDK_EVENT_PROPAGATE; });
//
// The callable is freed with the handler.
template <typename... Args>
[[nodiscard]] SignalConnection connectSignal(
    gpointer instance, const char* signal, std::type_identity_t<detail::SignalCallback<Args...>> callback)
{
    using Thunk = detail::SignalThunk<typename detail::SignalSignature<Args...>::type>;
    return SignalConnection(instance, signal, G_CALLBACK(&Thunk::call),
        new typename Thunk::Callback(std::move(callback)), GConnectFlags(0), &Thunk::destroy);
}

// Connects `callback` for as long as `instance` lives, the connection kept on the instance:
// for handlers whose state is the instance's own (a one-shot dialog and its answer), where no
// other object lives exactly as long and could hold the connection.
template <typename... Args>
void connectSignalForInstanceLifetime(
    gpointer instance, const char* signal, std::type_identity_t<detail::SignalCallback<Args...>> callback)
{
    auto* connection = new SignalConnection(connectSignal<Args...>(instance, signal, std::move(callback)));
    // By the time the instance frees its data the connection's weak pointer is cleared, so
    // deleting it touches nothing.
    g_object_set_data_full(
        G_OBJECT(instance), (std::string("veltan-signal-") + signal).c_str(), connection,
        +[](gpointer data) { delete static_cast<SignalConnection*>(data); });
}

} // namespace base
