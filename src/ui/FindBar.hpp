// The find bar over the page: finds text in the current section's page, steps through the
// matches and says how many there are; Escape closes it.
#pragma once

#include "base/SignalConnection.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace ui {

class FindBar {
public:
    // `currentView` gives the page to search at the moment of each search (none: nothing to do).
    explicit FindBar(std::function<WebKitWebView*()> currentView);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar, hidden until `open`; the owner puts it into its layout.
    GtkWidget* widget() const { return m_bar; }
    // Shows the bar with the keyboard in its field (the text selected, to type over it).
    void open();
    // Hides the bar, ends the search in the page and gives the page the keyboard.
    void close();
    bool isOpen() const;
    void next();
    void previous();

    GtkWidget* entry() const { return m_entry; }
    // What the bar says about the last search ("3 shody", "Nenalezeno", or nothing).
    std::string status() const;

private:
    void search();
    void watch(WebKitFindController* controller);
    void showCount(std::optional<unsigned> matches);

    std::function<WebKitWebView*()> m_currentView;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_entry = nullptr;
    GtkWidget* m_status = nullptr;
    // The controller of the page last searched; its signals are watched while it lives.
    WebKitFindController* m_controller = nullptr;
    std::vector<base::SignalConnection> m_controllerSignals;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
