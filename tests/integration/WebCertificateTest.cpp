// A hub served over HTTPS with a certificate of a certification authority made for the test:
// refused with the section's Czech notice while the system does not trust the authority, and
// shown once the authority is in the system's store.
#include "base/DecisionLog.hpp"
#include "support/gtk/TestCertificates.hpp"
#include "support/gtk/WebPoolFixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace testsupport;

namespace {

// Where Debian's update-ca-certificates gathers the trusted authorities, which GnuTLS (and so
// glib-networking, for the engine and for libsoup) reads.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

class WebCertificate : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto made = makeTestCertificates(dir->path() / "tls");
        ASSERT_TRUE(made) << made.error();
        certificates = std::move(*made);
        server = std::make_unique<WebTestServer>(certificates.server.get());
        server->serveHtml("/a", "<p>a</p>");
        makePool();
    }

    bool decided(const std::string& text) const
    {
        const auto decisions = base::recentDecisions();
        return std::any_of(decisions.begin(), decisions.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    TestCertificates certificates;
    sections::AppSection a = section("a", "/a");
};

} // namespace

TEST_F(WebCertificate, AnUnknownAuthorityIsRefusedWithTheNoticeAndNotRetried)
{
    show(a);
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("a") == web::PageProblem::certificate; }));
    const auto notice = views->noticeOf("a");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Certifikát hubu není důvěryhodný");
    for (const char* part : { "serverem localhost", "neznámá certifikační autorita", "Vydavatel: ", "VELTAN Test CA",
             "Subjekt: CN=localhost", "Platný do: " })
        EXPECT_NE(notice->description.find(part), std::string::npos) << part << "\n" << notice->description;
    EXPECT_EQ(notice->description.find("nedostupný"), std::string::npos);
    EXPECT_EQ(notice->action, "Zkusit znovu");
    // Waits for the user: no retry is scheduled, and the network coming back changes nothing.
    EXPECT_TRUE(decided("a: wait for the user after failed load"));
    EXPECT_FALSE(decided("a: retry later"));
    EXPECT_EQ(server->requestCount("/a"), 0);
}

// Run by its own test entry in a private mount namespace (`unshare -m`), where the system's
// bundle can be replaced by one that holds the test's authority too without touching the
// machine's.
TEST_F(WebCertificate, AnAuthorityInTheSystemStoreIsTrusted)
{
    if (!g_getenv("HUB_PRIVATE_MOUNTS"))
        GTEST_SKIP() << "runs in a private mount namespace (its own test entry)";
    const auto bundle = dir->path() / "bundle.crt";
    {
        std::ifstream system(kSystemBundle);
        std::ifstream authority(certificates.authority);
        std::ofstream out(bundle);
        out << system.rdbuf() << "\n" << authority.rdbuf();
    }
    ASSERT_EQ(mount(bundle.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr), 0) << "bind mount failed";

    WebKitWebView* view = show(a);
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount("/a") > 0; }));
    EXPECT_EQ(views->problemOf("a"), web::PageProblem::none);
    EXPECT_EQ(evaluate(view, "document.body.textContent"), "\"a\"");
}
