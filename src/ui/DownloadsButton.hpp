// The header bar's downloads button: it appears once this run has a download and opens a list
// of them, the newest first, each with its progress, its actions or why it failed.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/Subscription.hpp"
#include "web/DownloadList.hpp"

#include <cstdint>
#include <gtk/gtk.h>
#include <map>
#include <vector>

namespace ui {

class DownloadsButton {
public:
    explicit DownloadsButton(web::DownloadList& list);
    ~DownloadsButton();
    DownloadsButton(const DownloadsButton&) = delete;
    DownloadsButton& operator=(const DownloadsButton&) = delete;

    GtkWidget* widget() const { return m_button.get(); }
    GtkWidget* popover() const { return m_popover; }
    // The list's row for a download, none when it has none.
    GtkWidget* rowOf(std::uint64_t id) const;

private:
    struct Row {
        GtkWidget* row = nullptr;
        GtkWidget* name = nullptr;
        GtkWidget* progress = nullptr;
        GtkWidget* status = nullptr;
        GtkWidget* finishedActions = nullptr;
        GtkWidget* retry = nullptr;
        // Its buttons' handlers, which go with the row.
        std::vector<base::SignalConnection> signals;
    };

    void showItems(const std::vector<web::DownloadItem>& items);
    void showLook(const web::DownloadsLook& look);
    Row makeRow(std::uint64_t id);
    static void fillRow(const Row& row, const web::DownloadItem& item);

    web::DownloadList& m_list;
    base::GRef<GtkWidget> m_button;
    GtkWidget* m_icon = nullptr;
    GtkWidget* m_progress = nullptr;
    // Says a failure aloud as it arrives; drawn fully transparent, as the tint shows it.
    GtkWidget* m_failureNotice = nullptr;
    GtkWidget* m_popover = nullptr;
    GtkWidget* m_rows = nullptr;
    std::map<std::uint64_t, Row> m_rowOf;
    std::vector<base::Subscription> m_subscriptions;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
