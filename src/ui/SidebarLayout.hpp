// The signed-in window's two-pane layout: the sidebar list and the detail column that hosts
// the shown section, bound to a SidebarModel.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "base/Subscription.hpp"
#include "ui/SidebarModel.hpp"

#include <adwaita.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class SidebarLayout {
public:
    // Makes the detail content for a section (its web view host); called the first time a
    // section is shown. The content is then kept, hidden while another section is shown.
    using DetailFactory = std::function<GtkWidget*(const sections::AppSection&)>;

    SidebarLayout(SidebarModel& model, DetailFactory detail);
    ~SidebarLayout();
    SidebarLayout(const SidebarLayout&) = delete;
    SidebarLayout& operator=(const SidebarLayout&) = delete;

    // Below this width the sidebar folds; a window is never narrower.
    static constexpr int kCompactWidth = 360;

    GtkWidget* widget() const { return m_flap.get(); }
    AdwFlap* flap() const { return ADW_FLAP(m_flap.get()); }
    // The header bar button that opens the folded sidebar (shown only while it is folded);
    // the owner of the header bar packs it.
    GtkWidget* toggleButton() const { return m_toggle.get(); }
    // Keyboard regions: the sidebar (its selected row; a folded sidebar opens) and the page
    // (its first element; a folded sidebar closes).
    void focusSidebar();
    void focusPage();
    bool sidebarHasFocus() const;
    GtkListBox* list() const { return GTK_LIST_BOX(m_list); }
    // The detail content now shown, if any.
    GtkWidget* detail() const { return m_detailChild; }
    // The sign-out confirmation while it is open.
    GtkWidget* signOutDialog() const { return m_dialog; }

private:
    void showRows();
    void showSelection();
    void scheduleMeasure();
    void measureCapacity();
    void showDetail();
    void showTitle();
    void askSignOut();
    void rowSelected(GtkListBoxRow* row);

    SidebarModel& m_model;
    DetailFactory m_detailFactory;
    base::GRef<GtkWidget> m_flap;
    base::GRef<GtkWidget> m_toggle;
    GtkWidget* m_list = nullptr;
    GtkWidget* m_scroller = nullptr;
    base::SourceId m_measureIdle;
    std::optional<std::size_t> m_lastCapacity;
    double m_lastPage = 0;
    GtkWidget* m_detailBox = nullptr;
    GtkWidget* m_detailChild = nullptr;
    std::optional<std::string> m_detailKey;
    GtkWidget* m_dialog = nullptr;
    std::vector<std::string> m_rowTags;
    bool m_syncingSelection = false;
    std::vector<base::Subscription> m_subscriptions;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
