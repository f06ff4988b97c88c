// The detail-area host of one section: a plain container that shows the section's kept web
// view from the pool. Moving a view between hosts never reloads it.
#pragma once

#include "sections/AppSection.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace web {

class WebViewStore;

class HubWebView {
public:
    // Makes the host widget for `section` with the section's view in it (made and started
    // by the pool on first use). The widget owns this object; `pool` must outlive both.
    static GtkWidget* create(WebViewStore& pool, const sections::AppSection& section);

    // The host behind a widget made by `create`, or null.
    static HubWebView* from(GtkWidget* widget);

    // Takes the section's view from the pool again and attaches it unless it already sits
    // in this host.
    void update();

    GtkWidget* widget() const { return m_container; }
    const sections::AppSection& section() const { return m_section; }

    // Puts `view` into `container` as its only child, filling it: out of any other
    // container first, so that a view is never in two.
    static void attachWebView(GtkWidget* container, WebKitWebView* view);

private:
    HubWebView(WebViewStore& pool, sections::AppSection section, GtkWidget* container);

    WebViewStore& m_pool;
    sections::AppSection m_section;
    GtkWidget* m_container;
};

} // namespace web
