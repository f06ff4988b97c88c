// The detail-area host of one section: shows the section's kept web view of its window, a
// quiet progress bar while a load takes long, and the section's notice in place of a page
// that cannot be shown. Moving a view between hosts never reloads it.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "sections/AppSection.hpp"

#include <gtk/gtk.h>
#include <sigc++/connection.h>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class WindowViews;

class HubWebView {
public:
    // Makes the host widget for `section` with the window's view of the section in it (made
    // and started on first use). The widget owns this object; `views` must outlive both.
    static GtkWidget* create(WindowViews& views, const sections::AppSection& section);

    // The host behind a widget made by `create`, or null.
    static HubWebView* from(GtkWidget* widget);

    ~HubWebView();

    // Takes the section's view from the window's views again and attaches it unless it
    // already sits in this host.
    void update();

    GtkWidget* widget() const { return m_container; }
    const sections::AppSection& section() const { return m_section; }

private:
    HubWebView(WindowViews& views, sections::AppSection section, GtkWidget* container);

    void build();
    void attach(WebKitWebView* view);
    void showProblem();
    void loadChanged(WebKitLoadEvent event);
    void showProgress();

    WindowViews& m_views;
    sections::AppSection m_section;
    GtkWidget* m_container;
    GtkWidget* m_slot = nullptr;
    GtkWidget* m_notice = nullptr;
    GtkWidget* m_noticeButton = nullptr;
    GtkWidget* m_progress = nullptr;
    base::SourceId m_progressDelay;
    sigc::connection m_problemChanged;
    // The attached view's signals; made anew with each view. Last, so they go first.
    std::vector<base::SignalConnection> m_viewSignals;
    std::vector<base::SignalConnection> m_signals;
};

} // namespace web
