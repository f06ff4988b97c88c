// A server that answers a page with a request for a user name and password: the hub's own
// origin and the proxy the pages go through get the client's Czech dialog, any other server
// is refused without one.
#include "base/DecisionLog.hpp"
#include "support/gtk/WebPoolFixture.hpp"
#include "support/gtk/WidgetTree.hpp"

#include <adwaita.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const WebTestResponse kLocked {
    .status = 401,
    .body = "<p>zamčeno</p>",
    .headers = { { "WWW-Authenticate", "Basic realm=\"Archiv\"" } },
};

class WebCredentials : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        otherPort = std::make_unique<WebTestServer>();
        server->serve("/locked", kLocked);
        otherPort->serve("/locked", kLocked);
        server->serveHtml("/page", "<p>hub</p>");
        server->serve("/framed-locked", kLocked);
        server->serveHtml(
            "/foreign-frame", "<iframe src=\"" + server->foreignURL("/framed-locked") + "\"></iframe><p>hub</p>");
    }

    void TearDown() override
    {
        destroyMessageDialogs();
        WebPoolFixture::TearDown();
        otherPort.reset();
    }

    // The titles of the dialog's rows and its check box, in order.
    static std::vector<std::string> fieldLabels(AdwMessageDialog* dialog)
    {
        std::vector<std::string> labels;
        GtkWidget* extra = adw_message_dialog_get_extra_child(dialog);
        for (GtkWidget* row = extra ? findByType(extra, ADW_TYPE_ENTRY_ROW) : nullptr; row;
             row = gtk_widget_get_next_sibling(row))
            labels.emplace_back(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)));
        if (GtkWidget* check = extra ? findByType(extra, GTK_TYPE_CHECK_BUTTON) : nullptr)
            labels.emplace_back(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)));
        return labels;
    }

    // How often the client has refused a server other than the hub so far.
    static int refusals()
    {
        const auto decisions = base::recentDecisions();
        return static_cast<int>(std::count(decisions.begin(), decisions.end(),
            std::string("credentials: a server other than the hub asked: cancelled")));
    }

    std::unique_ptr<WebTestServer> otherPort;
};

} // namespace

TEST_F(WebCredentials, TheHubsOwnOriginGetsACzechDialogThatAnswersTheServer)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    webkit_web_view_load_uri(view, server->hubURL("/locked").c_str());
    AdwMessageDialog* dialog = waitForMessageDialog("Přihlášení");
    ASSERT_TRUE(dialog) << "no credentials dialog for the hub";
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), windows.front());
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("„Archiv“"), std::string::npos);
    EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "login"), "Přihlásit");
    EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "cancel"), "Zrušit");
    EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), "login");
    const auto labels = fieldLabels(dialog);
    ASSERT_GE(labels.size(), 2U);
    EXPECT_EQ(labels[0], "Uživatelské jméno");
    EXPECT_EQ(labels[1], "Heslo");
    if (labels.size() > 2) {
        EXPECT_EQ(labels[2], "Zapamatovat");
    }

    // Signing in sends the credentials: the server (which takes none) asks again, so a second
    // dialog follows the second request.
    GtkWidget* extra = adw_message_dialog_get_extra_child(dialog);
    GtkWidget* user = findByType(extra, ADW_TYPE_ENTRY_ROW);
    ASSERT_TRUE(user);
    gtk_editable_set_text(GTK_EDITABLE(user), "montér");
    gtk_editable_set_text(GTK_EDITABLE(gtk_widget_get_next_sibling(user)), "heslo");
    adw_message_dialog_response(dialog, "login");
    gtk_window_destroy(GTK_WINDOW(dialog));
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount("/locked") >= 2; })) << "the credentials were not sent";
    AdwMessageDialog* again = waitForMessageDialog("Přihlášení");
    ASSERT_TRUE(again);

    // Cancelling ends the load where it is, without asking the server again.
    adw_message_dialog_response(again, "cancel");
    gtk_window_destroy(GTK_WINDOW(again));
    EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(view); }));
    EXPECT_EQ(findMessageDialog("Přihlášení"), nullptr);
    EXPECT_EQ(server->requestCount("/locked"), 2);
}

TEST_F(WebCredentials, OtherServersAreRefusedWithoutADialog)
{
    // Left unanswered (or answered by the engine's own dialog), a request would hold the
    // page: each row waits for the client's refusal, then for the page to settle.
    struct Row {
        const char* name;
        std::string address;
        std::function<int()> asked;
    };
    const Row rows[] = {
        { "the hub's host on another port", otherPort->hubURL("/locked"),
            [&] { return otherPort->requestCount("/locked"); } },
        { "another host in a frame of a hub page", server->hubURL("/foreign-frame"),
            [&] { return server->requestCount("/framed-locked"); } },
    };
    WebKitWebView* view = show(section("ukoly", "/page"));
    for (const auto& row : rows) {
        const int before = refusals();
        webkit_web_view_load_uri(view, row.address.c_str());
        EXPECT_TRUE(pumpUntil([&] { return refusals() > before; })) << row.name << ": not refused";
        EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(view); })) << row.name;
        EXPECT_EQ(findMessageDialog("Přihlášení"), nullptr) << row.name;
        EXPECT_EQ(row.asked(), 1) << row.name;
    }
}

TEST_F(WebCredentials, TheDialogGoesWhenThePageGoesOnWithoutIt)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    webkit_web_view_load_uri(view, server->hubURL("/locked").c_str());
    ASSERT_TRUE(waitForMessageDialog("Přihlášení"));
    // The engine gives the request up when another load replaces the one that asked.
    LoadCounter loads(view);
    webkit_web_view_load_uri(view, server->hubURL("/page").c_str());
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_TRUE(pumpUntil([] { return findMessageDialog("Přihlášení") == nullptr; })) << "the dialog stayed";
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server->hubURL("/page"));
}

TEST_F(WebCredentials, TheProxyAskingForItsPasswordGetsTheDialogNamingIt)
{
    // A proxy on loopback that the pages are sent through (set on the engine as the desktop's
    // settings would; a resolver of the desktop's may leave loopback out), which wants Basic
    // credentials for one address.
    WebTestServer proxy;
    proxy.serveHtml("/page", "<p>přes proxy</p>");
    proxy.serve("/behind-proxy",
        { .status = 407, .body = "<p>proxy</p>", .headers = { { "Proxy-Authenticate", "Basic realm=\"Firma\"" } } });
    WebKitNetworkProxySettings* settings
        = webkit_network_proxy_settings_new(("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), nullptr);
    webkit_network_session_set_proxy_settings(
        pool->engine().networkSession(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);

    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_GE(proxy.requestCount("/page"), 1) << "the page did not go through the proxy";
    webkit_web_view_load_uri(view, server->hubURL("/behind-proxy").c_str());
    AdwMessageDialog* dialog = waitForMessageDialog("Přihlášení");
    ASSERT_TRUE(dialog) << "no credentials dialog for the proxy";
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("Proxy server 127.0.0.1"), std::string::npos)
        << adw_message_dialog_get_body(dialog);
    GtkWidget* user = findByType(adw_message_dialog_get_extra_child(dialog), ADW_TYPE_ENTRY_ROW);
    ASSERT_TRUE(user);
    gtk_editable_set_text(GTK_EDITABLE(user), "uzivatel");
    gtk_editable_set_text(GTK_EDITABLE(gtk_widget_get_next_sibling(user)), "heslo");
    adw_message_dialog_response(dialog, "login");
    gtk_window_destroy(GTK_WINDOW(dialog));
    EXPECT_TRUE(pumpUntil([&] { return proxy.requestCount("/behind-proxy") >= 2; })) << "the credentials were not sent";
    EXPECT_EQ(server->requestCount("/behind-proxy"), 0);
}
