// Connects a C++ callable to a GObject signal, guarded by the owner's lifetime.
#pragma once

#include "base/Lifetime.hpp"

#include <functional>
#include <glib-object.h>
#include <type_traits>

namespace ui {

// Calls `callback` with the signal's arguments after the instance (which it drops) while
// `alive` holds; the callable is freed with the handler. `Args` are the signal's argument
// types between the instance and the user data, and the signal must return nothing.
template <typename... Args>
gulong connectSignal(gpointer instance, const char* signal, base::LifetimeToken alive,
    std::type_identity_t<std::function<void(Args...)>> callback)
{
    struct Holder {
        base::LifetimeToken alive;
        std::function<void(Args...)> callback;
    };
    auto handler = +[](gpointer, Args... args, gpointer data) {
        auto* holder = static_cast<Holder*>(data);
        if (holder->alive)
            holder->callback(args...);
    };
    auto free = +[](gpointer data, GClosure*) { delete static_cast<Holder*>(data); };
    return g_signal_connect_data(instance, signal, G_CALLBACK(handler),
        new Holder { std::move(alive), std::move(callback) }, free, GConnectFlags(0));
}

} // namespace ui
