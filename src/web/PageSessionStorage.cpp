#include "web/PageSessionStorage.hpp"

#include "base/GUnique.hpp"
#include "base/GioAwait.hpp"
#include "web/PageScripts.hpp"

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

    // Runs `body` as an async function in the bridge's world of the page's main frame; none
    // when it could not run or threw.
    base::Task<base::GRef<JSCValue>> runInBridgeWorld(
        base::GRef<WebKitWebView> view, std::string body, GVariant* args, base::GRef<GCancellable> cancellable)
    {
        auto done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
            webkit_web_view_call_async_javascript_function(
                view.get(), body.c_str(), -1, args, kBridgeWorld, nullptr, cancellable.get(), callback, data);
        });
        base::GErrorOut error;
        co_return base::GRef<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(view.get(), done.result.get(), error.out()));
    }
} // namespace

base::Task<std::optional<std::string>> readPageStorage(
    base::GRef<WebKitWebView> view, std::string key, base::GRef<GCancellable> cancellable)
{
    GVariant* args = arguments("key", key);
    auto value = co_await runInBridgeWorld(std::move(view), storedSessionReadSource(), args, std::move(cancellable));
    if (!value)
        co_return std::nullopt;
    if (!jsc_value_is_string(value.get()))
        co_return std::string();
    base::GUnique<char> text(jsc_value_to_string(value.get()));
    co_return std::string(text.get());
}

base::Task<bool> writePageSessionDocument(
    base::GRef<WebKitWebView> view, std::string key, std::string document, base::GRef<GCancellable> cancellable)
{
    GVariant* args = arguments("key", key, "document", &document);
    auto value = co_await runInBridgeWorld(std::move(view), storedSessionWriteSource(), args, std::move(cancellable));
    co_return value&& jsc_value_is_boolean(value.get());
}

} // namespace web
