#include "web/PageSessionStorage.hpp"

#include "base/GUnique.hpp"
#include "base/SourceId.hpp"
#include "web/PageScripts.hpp"

#include <coroutine>
#include <memory>

namespace web {
namespace {
    // The script's arguments: string values by name.
    GVariant* arguments(
        const char* name, const std::string& value, const char* name2 = nullptr, const std::string* value2 = nullptr)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
        if (name2 && value2)
            g_variant_builder_add(&builder, "{sv}", name2, g_variant_new_string(value2->c_str()));
        return g_variant_builder_end(&builder);
    }

    // One script call that ends with the engine's answer or when its time is up, whichever
    // comes first. The engine may answer long after that (once an alert is closed, say), or
    // never; its answer then finds this state alone and is dropped, since the waiting task
    // has moved on. Cancelling the call does not end it: the engine checks only once the
    // script has run.
    class ScriptCall {
    public:
        ScriptCall(base::GRef<WebKitWebView> view, std::string body, GVariant* args, GCancellable* owner,
            std::chrono::milliseconds deadline)
            : m_state(std::make_shared<State>())
        {
            m_state->view = std::move(view);
            m_state->body = std::move(body);
            m_state->args = args;
            m_state->owner = base::GRef<GCancellable>::retain(owner);
            m_state->deadline = deadline;
        }
        // A waiter that goes before either end (its task was dropped) is never resumed.
        ~ScriptCall()
        {
            m_state->finished = true;
            m_state->timer.remove();
        }
        ScriptCall(const ScriptCall&) = delete;
        ScriptCall& operator=(const ScriptCall&) = delete;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            State& state = *m_state;
            state.waiter = waiter;
            State* raw = m_state.get();
            base::runOnceAfter(state.timer, static_cast<guint>(state.deadline.count()), [raw] { raw->finish(); });
            webkit_web_view_call_async_javascript_function(state.view.get(), state.body.c_str(), -1, state.args,
                kBridgeWorld, nullptr, state.owner.get(), &ScriptCall::completed, new std::shared_ptr<State>(m_state));
        }
        // The script's value; none when it could not run, threw or did not answer in time.
        base::GRef<JSCValue> await_resume() { return std::move(m_state->value); }

    private:
        struct State {
            base::GRef<WebKitWebView> view;
            std::string body;
            GVariant* args = nullptr;
            base::GRef<GCancellable> owner;
            std::chrono::milliseconds deadline {};
            std::coroutine_handle<> waiter;
            base::SourceId timer;
            bool finished = false;
            base::GRef<JSCValue> value;

            void finish()
            {
                if (std::exchange(finished, true))
                    return;
                timer.remove();
                // The waiter may end and drop its share of this state; the caller keeps another.
                waiter.resume();
            }
        };

        static void completed(GObject* source, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
            std::shared_ptr<State> state = *held;
            if (state->finished)
                return;
            state->value = base::GRef<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            state->finish();
        }

        std::shared_ptr<State> m_state;
    };

    // Runs `body` as an async function in the bridge's world of the page's main frame; none
    // when it could not run, threw or did not answer within `deadline`.
    base::Task<base::GRef<JSCValue>> runInBridgeWorld(base::GRef<WebKitWebView> view, std::string body, GVariant* args,
        base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline)
    {
        co_return co_await ScriptCall(std::move(view), std::move(body), args, cancellable.get(), deadline);
    }
} // namespace

base::Task<std::optional<std::string>> readPageStorage(base::GRef<WebKitWebView> view, std::string key,
    base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline)
{
    GVariant* args = arguments("key", key);
    auto value
        = co_await runInBridgeWorld(std::move(view), storedSessionReadSource(), args, std::move(cancellable), deadline);
    if (!value)
        co_return std::nullopt;
    if (!jsc_value_is_string(value.get()))
        co_return std::string();
    base::GUnique<char> text(jsc_value_to_string(value.get()));
    co_return std::string(text.get());
}

base::Task<bool> writePageSessionDocument(base::GRef<WebKitWebView> view, std::string key, std::string document,
    base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline)
{
    GVariant* args = arguments("key", key, "document", &document);
    auto value = co_await runInBridgeWorld(
        std::move(view), storedSessionWriteSource(), args, std::move(cancellable), deadline);
    co_return value&& jsc_value_is_boolean(value.get());
}

base::Task<std::optional<bool>> removePageSessionDocument(base::GRef<WebKitWebView> view, std::string key,
    std::string refreshToken, base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline)
{
    GVariant* args = arguments("key", key, "refreshToken", &refreshToken);
    auto value = co_await runInBridgeWorld(
        std::move(view), storedSessionRemoveSource(), args, std::move(cancellable), deadline);
    if (!value || !jsc_value_is_boolean(value.get()))
        co_return std::nullopt;
    co_return jsc_value_to_boolean(value.get()) != FALSE;
}

} // namespace web
