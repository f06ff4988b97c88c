#include "web/HubWebView.hpp"

#include "base/GRef.hpp"
#include "web/PageProblem.hpp"
#include "web/WindowViews.hpp"

#include <adwaita.h>

namespace web {
namespace {
    constexpr const char* kHostKey = "veltan-hub-web-view";
    // A load quicker than this shows no progress at all: switching to a kept page or a fast
    // hub should not flicker.
    constexpr guint kProgressDelayMs = 300;

    void detachFromParent(GtkWidget* child)
    {
        GtkWidget* parent = gtk_widget_get_parent(child);
        if (!parent)
            return;
        if (ADW_IS_BIN(parent))
            adw_bin_set_child(ADW_BIN(parent), nullptr);
        else if (GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), child);
        else if (GTK_IS_STACK(parent))
            gtk_stack_remove(GTK_STACK(parent), child);
        else
            gtk_widget_unparent(child);
    }
} // namespace

HubWebView::HubWebView(WindowViews& views, sections::AppSection section, GtkWidget* container)
    : m_views(views)
    , m_section(std::move(section))
    , m_container(container)
{
}

HubWebView::~HubWebView() { m_problemChanged.disconnect(); }

GtkWidget* HubWebView::create(WindowViews& views, const sections::AppSection& section)
{
    GtkWidget* container = adw_bin_new();
    gtk_widget_set_hexpand(container, TRUE);
    gtk_widget_set_vexpand(container, TRUE);
    auto* host = new HubWebView(views, section, container);
    g_object_set_data_full(
        G_OBJECT(container), kHostKey, host, +[](gpointer data) { delete static_cast<HubWebView*>(data); });
    host->build();
    if (WebKitWebView* view = views.webViewForSection(section))
        host->attach(view);
    host->showProblem();
    return container;
}

void HubWebView::build()
{
    GtkWidget* overlay = gtk_overlay_new();
    m_slot = adw_bin_new();
    gtk_widget_set_hexpand(m_slot, TRUE);
    gtk_widget_set_vexpand(m_slot, TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), m_slot);

    m_progress = gtk_progress_bar_new();
    gtk_widget_add_css_class(m_progress, "osd");
    gtk_widget_set_valign(m_progress, GTK_ALIGN_START);
    gtk_widget_set_visible(m_progress, FALSE);
    gtk_widget_set_can_target(m_progress, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_progress);

    // The notice replaces the page by itself, while the user may be elsewhere in the window:
    // an alert, which a screen reader speaks as it appears (GTK 4.8 has no announcement call).
    m_notice = GTK_WIDGET(g_object_new(ADW_TYPE_STATUS_PAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
    gtk_widget_set_name(m_notice, "page-notice");
    gtk_widget_add_css_class(m_notice, "background");
    gtk_widget_set_visible(m_notice, FALSE);
    m_noticeButton = gtk_button_new();
    gtk_widget_set_name(m_noticeButton, "page-notice-action");
    gtk_widget_set_halign(m_noticeButton, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(m_noticeButton, "pill");
    gtk_widget_add_css_class(m_noticeButton, "suggested-action");
    adw_status_page_set_child(ADW_STATUS_PAGE(m_notice), m_noticeButton);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_notice);
    adw_bin_set_child(ADW_BIN(m_container), overlay);

    m_signals.push_back(
        base::connectSignal(m_noticeButton, "clicked", [this] { m_views.retrySection(m_section.key); }));
    // A host kept hidden takes a view again whenever it is shown: a reset of the pool may
    // have dropped its view meanwhile.
    m_signals.push_back(base::connectSignal(m_container, "map", [this] { update(); }));
    m_problemChanged = m_views.problemChanged.connect([this](const std::string& key) {
        if (key == m_section.key)
            showProblem();
    });
}

HubWebView* HubWebView::from(GtkWidget* widget)
{
    return widget ? static_cast<HubWebView*>(g_object_get_data(G_OBJECT(widget), kHostKey)) : nullptr;
}

void HubWebView::update()
{
    WebKitWebView* view = m_views.webViewForSection(m_section);
    if (!view)
        return;
    if (gtk_widget_get_parent(GTK_WIDGET(view)) != m_slot)
        attach(view);
    showProblem();
}

void HubWebView::attach(WebKitWebView* view)
{
    // Held while it moves: between two containers nobody else may own it.
    auto keep = base::GRef<GtkWidget>::retain(GTK_WIDGET(view));
    adw_bin_set_child(ADW_BIN(m_slot), nullptr);
    detachFromParent(GTK_WIDGET(view));
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    adw_bin_set_child(ADW_BIN(m_slot), GTK_WIDGET(view));

    m_viewSignals.clear();
    m_viewSignals.push_back(base::connectSignal<WebKitLoadEvent>(
        view, "load-changed", [this](WebKitLoadEvent event) { loadChanged(event); }));
    m_viewSignals.push_back(
        base::connectSignal<GParamSpec*>(view, "notify::estimated-load-progress", [this](GParamSpec*) {
            if (gtk_widget_get_visible(m_progress))
                showProgress();
        }));
    loadChanged(webkit_web_view_is_loading(view) ? WEBKIT_LOAD_STARTED : WEBKIT_LOAD_FINISHED);
}

void HubWebView::loadChanged(WebKitLoadEvent event)
{
    const bool loading = event != WEBKIT_LOAD_FINISHED;
    if (!loading) {
        m_progressDelay.remove();
        gtk_widget_set_visible(m_progress, FALSE);
        return;
    }
    if (m_progressDelay || gtk_widget_get_visible(m_progress))
        return;
    base::runOnceAfter(m_progressDelay, kProgressDelayMs, [this] {
        GtkWidget* view = adw_bin_get_child(ADW_BIN(m_slot));
        if (view && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view))) {
            gtk_widget_set_visible(m_progress, TRUE);
            showProgress();
        }
    });
}

void HubWebView::showProgress()
{
    GtkWidget* view = adw_bin_get_child(ADW_BIN(m_slot));
    if (!view)
        return;
    gtk_progress_bar_set_fraction(
        GTK_PROGRESS_BAR(m_progress), webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view)));
}

void HubWebView::showProblem()
{
    auto notice = m_views.noticeOf(m_section.key);
    if (notice && gtk_widget_get_visible(m_notice)
        && g_strcmp0(notice->title.c_str(), adw_status_page_get_title(ADW_STATUS_PAGE(m_notice))) == 0)
        return;
    // Hidden first, so that another notice in its place appears anew and is spoken again.
    gtk_widget_set_visible(m_notice, FALSE);
    if (!notice)
        return;
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_notice), GTK_ACCESSIBLE_PROPERTY_LABEL, notice->title.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, notice->description.c_str(), -1);
    // The page ties itself to its title's label as well; GTK 4.8 would read that after the
    // name, saying the title twice.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(m_notice), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(m_notice), notice->iconName.c_str());
    adw_status_page_set_title(ADW_STATUS_PAGE(m_notice), notice->title.c_str());
    adw_status_page_set_description(ADW_STATUS_PAGE(m_notice), notice->description.c_str());
    gtk_button_set_label(GTK_BUTTON(m_noticeButton), notice->action.c_str());
    gtk_widget_set_visible(m_notice, TRUE);
}

} // namespace web
