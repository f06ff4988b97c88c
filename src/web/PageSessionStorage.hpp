// The session document in a live hub page's storage, read and written from the bridge's own
// script world, where nothing the page's scripts do can stand in between.
#pragma once

#include "base/GRef.hpp"
#include "base/Task.hpp"

#include <gio/gio.h>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace web {

// The text stored under `key`, empty when there is none; none when the page could not run the
// script (it is between documents, say).
base::Task<std::optional<std::string>> readPageStorage(
    base::GRef<WebKitWebView> view, std::string key, base::GRef<GCancellable> cancellable);

// Stores `document` under `key` unless the storage holds a newer document of the same user.
// False when the page could not run the script.
base::Task<bool> writePageSessionDocument(
    base::GRef<WebKitWebView> view, std::string key, std::string document, base::GRef<GCancellable> cancellable);

} // namespace web
