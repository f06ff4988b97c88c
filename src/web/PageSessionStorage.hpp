// The session document in a hub page's storage, read and written from the bridge's own script
// world, where nothing the page's scripts do can stand in between.
#pragma once

#include "base/GRef.hpp"
#include "base/Task.hpp"

#include <chrono>
#include <gio/gio.h>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace web {

// How long a page is given to run one of these scripts. A page behind an open alert, or a
// web process that stalled, runs nothing until it is let go; the session's renewal and the
// quit must not wait for it.
inline constexpr std::chrono::milliseconds kPageScriptDeadline { 2500 };
// How long the off-screen document at the hub origin may take to open: the web process may
// have to start for it first (at launch, on a busy machine), which is no page stalling.
inline constexpr std::chrono::milliseconds kStorageViewDeadline { 15000 };

// The text stored under `key`, empty when there is none; none when the page could not run the
// script (it is between documents, say) or did not answer within `deadline`.
base::Task<std::optional<std::string>> readPageStorage(base::GRef<WebKitWebView> view, std::string key,
    base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline = kPageScriptDeadline);

// Stores `document` under `key` unless the storage holds a newer document of the same user.
// False when the page could not run the script or did not answer within `deadline`.
base::Task<bool> writePageSessionDocument(base::GRef<WebKitWebView> view, std::string key, std::string document,
    base::GRef<GCancellable> cancellable, std::chrono::milliseconds deadline = kPageScriptDeadline);

// Removes the document stored under `key` when it holds `refreshToken` (the one kept
// elsewhere), and nothing else: a document with any other refresh token may be the only copy
// of a page's renewal. None when the page could not run the script or did not answer within
// `deadline`; otherwise whether the storage now holds no session document.
base::Task<std::optional<bool>> removePageSessionDocument(base::GRef<WebKitWebView> view, std::string key,
    std::string refreshToken, base::GRef<GCancellable> cancellable,
    std::chrono::milliseconds deadline = kPageScriptDeadline);

} // namespace web
