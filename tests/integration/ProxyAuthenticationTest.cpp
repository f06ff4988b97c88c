// The client's own requests through a proxy on loopback: they follow the session's proxy
// resolver, and a proxy that wants a password gets one question for all the requests waiting on
// it, the user's answer for the rest of the run, the keyring's answer at the next start, and a
// Czech refusal when nobody answers.
#include "session/ProxyAuthentication.hpp"
#include "base/DecisionLog.hpp"
#include "session/HttpSession.hpp"
#include "session/KeychainStorage.hpp"
#include "session/OperationDeadline.hpp"
#include "session/SupabaseClient.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/SecretItems.hpp"
#include "support/gtk/WebTestKit.hpp"
#include "support/gtk/WebTestServer.hpp"
#include "support/gtk/WidgetTree.hpp"
#include "ui/SignInModel.hpp"
#include "web/CredentialsDialog.hpp"

#include <adwaita.h>
#include <algorithm>
#include <gtest/gtest.h>

using session::BackendError;
using session::Credentials;
using session::ProxyQuestion;
using testsupport::pumpUntil;
using testsupport::WebTestServer;

namespace {

using Outcome = base::Expected<void, BackendError>;

// The backend's host is never resolved: only the proxy can carry a request to it.
constexpr const char* kBackend = "http://backend.test";

// The questions put to the user, answered by hand so that any order can be written down.
struct RecordingAsker {
    std::vector<ProxyQuestion> questions;
    std::vector<session::ProxyAnswer> pending;

    session::ProxyAsker asker()
    {
        return [this](const ProxyQuestion& question, session::ProxyAnswer answer) {
            questions.push_back(question);
            pending.push_back(std::move(answer));
        };
    }
    void answer(std::optional<Credentials> credentials)
    {
        ASSERT_FALSE(pending.empty()) << "nobody was asked";
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next(std::move(credentials));
    }
};

int decisionsAbout(const std::string& text)
{
    const auto decisions = base::recentDecisions();
    return static_cast<int>(std::count_if(decisions.begin(), decisions.end(),
        [&](const std::string& decision) { return decision.find(text) != std::string::npos; }));
}

class ClientProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        proxy.serve("/auth/v1/otp", { .status = 200, .contentType = "application/json", .body = "{}" });
        proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
        http = freshSession();
    }

    // The client's shared session, sent through the loopback proxy as the desktop's settings
    // would send it.
    base::GRef<SoupSession> freshSession()
    {
        auto made = session::makeHttpSession();
        auto resolver = base::GRef<GProxyResolver>::adopt(
            g_simple_proxy_resolver_new(("http://" + proxyAddress).c_str(), nullptr));
        soup_session_set_proxy_resolver(made.get(), resolver.get());
        return made;
    }

    std::unique_ptr<session::SupabaseClient> clientOver(
        SoupSession* session, std::string baseURL = kBackend, unsigned timeoutSeconds = 20)
    {
        session::SupabaseClientOptions options;
        options.baseURL = std::move(baseURL);
        options.anonKey = "anon-key";
        options.timeoutSeconds = timeoutSeconds;
        return std::make_unique<session::SupabaseClient>(std::move(options), session);
    }

    // One real backend request (asking for a code) through the proxy.
    Outcome request(session::SupabaseClient& client)
    {
        auto outcome = testsupport::awaitTask(client.requestCode("worker@veltan.test", ""));
        EXPECT_TRUE(outcome.has_value()) << "the request did not finish";
        return outcome.value_or(base::unexpected(BackendError::network("did not finish")));
    }

    WebTestServer proxy;
    std::string proxyAddress;
    base::GRef<SoupSession> http;
};

} // namespace

TEST_F(ClientProxy, RequestsGoThroughTheSessionsProxy)
{
    auto client = clientOver(http.get());
    const auto outcome = request(*client);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().description());
    ASSERT_EQ(proxy.requestCount("/auth/v1/otp"), 1);
    EXPECT_EQ(proxy.requests().back().host, "backend.test");
}

TEST_F(ClientProxy, OneQuestionForAllWaitingRequestsAndTheAnswerHoldsForTheRun)
{
    proxy.requireProxyCredentials("Firma", "montar", "heslo");
    RecordingAsker user;
    session::ProxyAuthentication owner(http.get(), nullptr);
    owner.setAsker(user.asker());
    auto client = clientOver(http.get());

    // Two requests refused together wait for one answer.
    const int joinedBefore = decisionsAbout("another request waits for the answer to the proxy");
    auto first = std::make_shared<std::optional<Outcome>>();
    auto second = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), first));
    base::spawn(testsupport::detail::keepResult(client->requestCode("office@veltan.test", ""), second));
    ASSERT_TRUE(pumpUntil([&] {
        return !user.questions.empty() && decisionsAbout("another request waits for the answer") > joinedBefore;
    })) << "the requests did not both wait for the question";
    ASSERT_EQ(user.questions.size(), 1U);
    EXPECT_EQ(user.questions[0].proxy, proxyAddress);
    EXPECT_EQ(user.questions[0].realm, "Firma");
    EXPECT_FALSE(user.questions[0].retrying);

    user.answer(Credentials { "montar", "heslo", false });
    ASSERT_TRUE(pumpUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_TRUE(**first) << (**first ? "" : (*first)->error().description());
    EXPECT_TRUE(**second) << (**second ? "" : (*second)->error().description());

    // A later request (a renewal) goes through without asking, also on a new connection.
    soup_session_abort(http.get());
    EXPECT_TRUE(request(*client));
    EXPECT_EQ(user.questions.size(), 1U);
    EXPECT_EQ(proxy.requestCount("/auth/v1/otp"), proxy.proxyRefusals() + 3);
}

TEST_F(ClientProxy, ARefusedAnswerIsAskedAgainAndNoAnswerFailsInCzech)
{
    proxy.requireProxyCredentials("Firma", "montar", "heslo");
    RecordingAsker user;
    auto owner = std::make_unique<session::ProxyAuthentication>(http.get(), nullptr);
    owner->setAsker(user.asker());
    auto client = clientOver(http.get());

    auto outcome = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), outcome));
    ASSERT_TRUE(pumpUntil([&] { return user.pending.size() == 1; }));
    user.answer(Credentials { "montar", "spatne", false });
    ASSERT_TRUE(pumpUntil([&] { return user.pending.size() == 1; })) << "a refused answer was not asked again";
    ASSERT_EQ(user.questions.size(), 2U);
    EXPECT_TRUE(user.questions[1].retrying);
    EXPECT_EQ(user.questions[1].proxy, proxyAddress);

    // The user cancels: the request fails as the proxy's refusal, worded for the sign-in screen.
    user.answer(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    ASSERT_FALSE(**outcome);
    EXPECT_EQ((*outcome)->error(), BackendError::proxyRefused());
    EXPECT_EQ(ui::reactToFailure(ui::SignInAction::send, (*outcome)->error()).message,
        "Proxy server vyžaduje přihlášení. Zkuste to znovu a zadejte jméno a heslo k proxy serveru.");

    // With nobody to ask, the request fails the same way at once.
    owner->setAsker(nullptr);
    const auto unanswered = request(*client);
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().code, BackendError::kProxyRefusedCode);
    EXPECT_EQ(user.questions.size(), 2U);

    // An owner that goes while a question is open leaves the request failing, not hanging.
    owner->setAsker(user.asker());
    auto orphaned = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), orphaned));
    ASSERT_TRUE(pumpUntil([&] { return user.pending.size() == 1; }));
    owner.reset();
    ASSERT_TRUE(pumpUntil([&] { return orphaned->has_value(); }));
    EXPECT_FALSE(**orphaned);
    user.answer(Credentials { "montar", "heslo", false });
}

namespace {

// The same with the real dialog over a real window, and the real keyring of the private session.
class ClientProxyDialog : public ClientProxy {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_WITHOUT_DESKTOP("needs a session bus with an unlocked keyring (run through scripts/test.sh)");
        ClientProxy::SetUp();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
    }

    void TearDown() override
    {
        testsupport::destroyMessageDialogs();
        if (window)
            gtk_window_destroy(window);
        if (!proxyAddress.empty())
            testsupport::awaitTask(
                session::KeychainStorage(session::ProxyAuthentication::kService).removeItem(proxyAddress));
    }

    std::unique_ptr<session::ProxyAuthentication> ownerOver(SoupSession* session)
    {
        auto owner = std::make_unique<session::ProxyAuthentication>(
            session, std::make_unique<session::KeychainStorage>(session::ProxyAuthentication::kService));
        owner->setAsker([this](const ProxyQuestion& question, session::ProxyAnswer answer) {
            web::askForProxyCredentials(window, question, std::move(answer));
        });
        return owner;
    }

    // How many keyring items hold this proxy's credentials.
    int keptItems()
    {
        GList* items = secret_password_search_sync(testsupport::attributesOnlySchema(), SECRET_SEARCH_ALL, nullptr,
            nullptr, "service", session::ProxyAuthentication::kService, "account", proxyAddress.c_str(), nullptr);
        const int count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        return count;
    }

    GtkWindow* window = nullptr;
};

} // namespace

TEST_F(ClientProxyDialog, TheDialogNamesTheProxyAndARememberedAnswerServesTheNextStart)
{
    proxy.requireProxyCredentials("Firma", "montar", "heslo");
    auto owner = ownerOver(http.get());
    auto client = clientOver(http.get());
    auto outcome = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), outcome));

    AdwMessageDialog* dialog = testsupport::waitForMessageDialog("Přihlášení");
    ASSERT_TRUE(dialog) << "no dialog for the proxy";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window);
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("Proxy server " + proxyAddress), std::string::npos)
        << adw_message_dialog_get_body(dialog);
    GtkWidget* extra = adw_message_dialog_get_extra_child(dialog);
    GtkWidget* user = testsupport::findByType(extra, ADW_TYPE_ENTRY_ROW);
    GtkWidget* remember = testsupport::findByType(extra, GTK_TYPE_CHECK_BUTTON);
    ASSERT_TRUE(user && remember);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    EXPECT_TRUE(focus && gtk_widget_is_ancestor(focus, user)) << "the user name field does not have the focus";
    gtk_editable_set_text(GTK_EDITABLE(user), "montar");
    gtk_editable_set_text(GTK_EDITABLE(gtk_widget_get_next_sibling(user)), "heslo");
    gtk_check_button_set_active(GTK_CHECK_BUTTON(remember), TRUE);
    adw_message_dialog_response(dialog, "login");
    // A click on the button closes the dialog too; a response given by hand does not.
    gtk_window_destroy(GTK_WINDOW(dialog));
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome) << (**outcome ? "" : (*outcome)->error().description());
    ASSERT_TRUE(pumpUntil([&] { return keptItems() == 1; })) << "the accepted answer was not kept";

    // The next start: a new session and owner answer from the keyring without a dialog.
    owner.reset();
    client.reset();
    http = freshSession();
    owner = ownerOver(http.get());
    client = clientOver(http.get());
    EXPECT_TRUE(request(*client));
    EXPECT_EQ(testsupport::findMessageDialog("Přihlášení"), nullptr);

    // The proxy's password changes: the kept answer is refused, forgotten, and the user asked.
    proxy.requireProxyCredentials("Firma", "montar", "nove-heslo");
    owner.reset();
    client.reset();
    http = freshSession();
    owner = ownerOver(http.get());
    client = clientOver(http.get());
    outcome = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), outcome));
    AdwMessageDialog* again = testsupport::waitForMessageDialog("Přihlášení");
    ASSERT_TRUE(again) << "a refused kept answer did not ask the user";
    EXPECT_NE(std::string(adw_message_dialog_get_body(again)).find("nepřijal"), std::string::npos);
    EXPECT_TRUE(pumpUntil([&] { return keptItems() == 0; })) << "the refused answer stayed in the keyring";
    adw_message_dialog_response(again, "cancel");
    gtk_window_destroy(GTK_WINDOW(again));
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    ASSERT_FALSE(**outcome);
    EXPECT_EQ((*outcome)->error().code, BackendError::kProxyRefusedCode);
}

TEST_F(ClientProxy, TheUserTypingTheAnswerDoesNotRunOutTheRequestsTime)
{
    proxy.requireProxyCredentials("Firma", "montar", "heslo");
    RecordingAsker user;
    session::ProxyAuthentication owner(http.get(), nullptr);
    owner.setAsker(user.asker());
    auto client = clientOver(http.get(), kBackend, 1);

    auto outcome = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), outcome));
    ASSERT_TRUE(pumpUntil([&] { return user.pending.size() == 1; }));
    // Longer than the request's own time, measured from the question.
    session::OperationDeadline typing(nullptr, 1500);
    ASSERT_TRUE(pumpUntil([&] { return typing.expired() || outcome->has_value(); }));
    EXPECT_FALSE(outcome->has_value()) << "the request ran out of time while the user was asked";
    user.answer(Credentials { "montar", "heslo", false });
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome) << (**outcome ? "" : (*outcome)->error().description());
}

TEST_F(ClientProxy, TheTunnelOfAnHttpsBackendIsAskedTheSameWay)
{
    // An https backend is reached through a tunnel the proxy opens (CONNECT), which the proxy
    // refuses the same way.
    proxy.requireProxyCredentials("Firma", "montar", "heslo");
    RecordingAsker user;
    session::ProxyAuthentication owner(http.get(), nullptr);
    owner.setAsker(user.asker());
    auto client = clientOver(http.get(), "https://backend.test");

    auto outcome = std::make_shared<std::optional<Outcome>>();
    base::spawn(testsupport::detail::keepResult(client->requestCode("worker@veltan.test", ""), outcome));
    ASSERT_TRUE(pumpUntil([&] { return user.pending.size() == 1; })) << "the tunnel's refusal asked nobody";
    EXPECT_EQ(user.questions[0].proxy, proxyAddress);
    user.answer(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    ASSERT_FALSE(**outcome);
    EXPECT_EQ((*outcome)->error().code, BackendError::kProxyRefusedCode) << (*outcome)->error().description();
}
