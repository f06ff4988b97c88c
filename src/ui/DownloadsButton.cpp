#include "ui/DownloadsButton.hpp"

#include "ui/AccessibleNames.hpp"

#include <algorithm>
#include <string>

namespace ui {
namespace {

    using web::DownloadState;
    using web::DownloadTexts;

    constexpr int kPopoverWidth = 360;
    constexpr int kPopoverMaxHeight = 420;
    constexpr int kNameChars = 34;
    // The description of the button while it is tinted.
    constexpr std::string_view kFailedUnseen = "Některé stahování selhalo";

    GtkWidget* label(const char* css, const char* name)
    {
        GtkWidget* widget = gtk_label_new(nullptr);
        gtk_widget_set_name(widget, name);
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        gtk_widget_add_css_class(widget, css);
        return widget;
    }

    GtkWidget* button(std::string_view text, const char* name)
    {
        GtkWidget* widget = gtk_button_new_with_label(text.data());
        gtk_widget_set_name(widget, name);
        return widget;
    }

} // namespace

DownloadsButton::DownloadsButton(web::DownloadList& list)
    : m_list(list)
{
    m_button = base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_button_new())));
    gtk_widget_set_name(m_button.get(), "downloads");
    gtk_widget_set_tooltip_text(m_button.get(), DownloadTexts::kTitle.data());
    setAccessibleName(m_button.get(), DownloadTexts::kTitle);

    // The symbol with a thin bar along its foot that fills while downloads run.
    m_icon = gtk_image_new_from_icon_name("folder-download-symbolic");
    m_progress = gtk_progress_bar_new();
    gtk_widget_add_css_class(m_progress, "downloads-progress");
    gtk_widget_set_valign(m_progress, GTK_ALIGN_END);
    gtk_widget_set_can_target(m_progress, FALSE);
    GtkWidget* face = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(face), m_icon);
    gtk_overlay_add_overlay(GTK_OVERLAY(face), m_progress);
    m_failureNotice = createNoticeLabel();
    gtk_widget_set_opacity(m_failureNotice, 0);
    gtk_widget_set_can_target(m_failureNotice, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(face), m_failureNotice);
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(face), m_failureNotice, TRUE);
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_button.get()), face);
    gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(m_button.get()), FALSE);

    m_popover = gtk_popover_new();
    gtk_widget_set_name(m_popover, "downloads-list");
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* heading = gtk_label_new(DownloadTexts::kTitle.data());
    gtk_widget_add_css_class(heading, "heading");
    gtk_widget_set_margin_top(heading, 6);
    gtk_box_append(GTK_BOX(content), heading);
    m_rows = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(m_rows), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(m_rows, "downloads-rows");
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kPopoverMaxHeight);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_rows);
    gtk_widget_set_size_request(scroller, kPopoverWidth, -1);
    gtk_box_append(GTK_BOX(content), scroller);
    gtk_popover_set_child(GTK_POPOVER(m_popover), content);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(m_button.get()), m_popover);

    // Opening the list is seeing its failures; so is a failure arriving while it is open.
    m_signals.push_back(base::connectSignal(m_popover, "show", [this] { m_list.markSeen(); }));
    m_subscriptions.push_back(
        m_list.items.observeNow([this](const std::vector<web::DownloadItem>& items) { showItems(items); }));
    m_subscriptions.push_back(m_list.attention.observeNow([this](bool) {
        if (m_list.attention() && gtk_widget_get_visible(m_popover))
            m_list.markSeen();
        showLook(web::DownloadList::lookOf(m_list.items(), m_list.attention()));
    }));
}

DownloadsButton::~DownloadsButton()
{
    // Nothing may reach this object while its widgets go.
    m_signals.clear();
    m_subscriptions.clear();
    m_rowOf.clear();
}

GtkWidget* DownloadsButton::rowOf(std::uint64_t id) const
{
    auto found = m_rowOf.find(id);
    return found == m_rowOf.end() ? nullptr : found->second.row;
}

void DownloadsButton::showItems(const std::vector<web::DownloadItem>& items)
{
    // Items are added at the front and the oldest ended ones leave at the back: the rows that
    // stay keep their focus.
    for (auto row = m_rowOf.begin(); row != m_rowOf.end();) {
        const bool kept = std::any_of(
            items.begin(), items.end(), [&](const web::DownloadItem& item) { return item.id == row->first; });
        if (kept) {
            ++row;
            continue;
        }
        gtk_list_box_remove(GTK_LIST_BOX(m_rows), row->second.row);
        row = m_rowOf.erase(row);
    }
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        auto found = m_rowOf.find(item->id);
        if (found == m_rowOf.end())
            found = m_rowOf.emplace(item->id, makeRow(item->id)).first;
        fillRow(found->second, *item);
    }
    showLook(web::DownloadList::lookOf(items, m_list.attention()));
}

void DownloadsButton::showLook(const web::DownloadsLook& look)
{
    gtk_widget_set_visible(m_button.get(), look.visible);
    gtk_widget_set_visible(m_progress, look.running && look.fraction);
    if (look.fraction)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), *look.fraction);
    // A failure nobody has seen yet tints the symbol, in the warning colour rather than the
    // red that belongs to the unread badge next to it.
    if (look.attention)
        gtk_widget_add_css_class(m_icon, "warning");
    else
        gtk_widget_remove_css_class(m_icon, "warning");
    // The tint says something only to those who see it; the description says it to the rest.
    setAccessibleName(m_button.get(), DownloadTexts::kTitle, look.attention ? kFailedUnseen : std::string_view());
    showNotice(m_failureNotice, look.attention ? std::optional(std::string(kFailedUnseen)) : std::nullopt);
}

DownloadsButton::Row DownloadsButton::makeRow(std::uint64_t id)
{
    Row row;
    row.row = gtk_list_box_row_new();
    gtk_widget_set_name(row.row, ("download-" + std::to_string(id)).c_str());
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row.row), FALSE);
    // The keyboard goes straight to a row's buttons: the row itself does nothing.
    gtk_widget_set_focusable(row.row, FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(box, 8);
    gtk_widget_set_margin_end(box, 8);
    gtk_widget_set_margin_top(box, 8);
    gtk_widget_set_margin_bottom(box, 8);

    row.name = label("heading", "download-name");
    gtk_label_set_ellipsize(GTK_LABEL(row.name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(row.name), kNameChars);
    gtk_box_append(GTK_BOX(box), row.name);

    row.progress = gtk_progress_bar_new();
    gtk_widget_set_name(row.progress, "download-progress");
    gtk_box_append(GTK_BOX(box), row.progress);

    row.status = label("caption", "download-status");
    gtk_label_set_wrap(GTK_LABEL(row.status), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(row.status), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(row.status), kNameChars);
    gtk_box_append(GTK_BOX(box), row.status);

    row.finishedActions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* open = button(DownloadTexts::kOpen, "download-open");
    GtkWidget* show = button(DownloadTexts::kShowInFolder, "download-show");
    gtk_box_append(GTK_BOX(row.finishedActions), open);
    gtk_box_append(GTK_BOX(row.finishedActions), show);
    gtk_box_append(GTK_BOX(box), row.finishedActions);

    row.retry = button(DownloadTexts::kRetry, "download-retry");
    gtk_widget_set_halign(row.retry, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(box), row.retry);

    // The list keeps its popover open while a file is opened or shown elsewhere: the user
    // may want the next one.
    row.signals.push_back(base::connectSignal(open, "clicked", [this, id] { m_list.open(id); }));
    row.signals.push_back(base::connectSignal(show, "clicked", [this, id] { m_list.showInFolder(id); }));
    row.signals.push_back(base::connectSignal(row.retry, "clicked", [this, id] { m_list.retry(id); }));

    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row.row), box);
    gtk_list_box_prepend(GTK_LIST_BOX(m_rows), row.row);
    return row;
}

void DownloadsButton::fillRow(const Row& row, const web::DownloadItem& item)
{
    gtk_label_set_text(GTK_LABEL(row.name), item.fileName.c_str());
    gtk_widget_set_tooltip_text(row.name, item.fileName.c_str());
    const bool running = item.state == DownloadState::running;
    gtk_widget_set_visible(row.progress, running && item.percent);
    if (running && item.percent)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.progress), *item.percent / 100.0);
    const std::string status = DownloadTexts::status(item);
    gtk_label_set_text(GTK_LABEL(row.status), status.c_str());
    // The row is read as its file, with what became of it.
    setAccessibleName(row.row, item.fileName, status);
    // A failure is read in full; progress and "Staženo" stay in the background.
    if (item.state == DownloadState::failed)
        gtk_widget_remove_css_class(row.status, "dim-label");
    else
        gtk_widget_add_css_class(row.status, "dim-label");
    gtk_widget_set_visible(row.finishedActions, item.state == DownloadState::finished);
    gtk_widget_set_visible(row.retry, item.state == DownloadState::failed && !item.address.empty());
}

} // namespace ui
