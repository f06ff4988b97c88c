// The rules behind the desktop integration: where a handed-over address opens, which pages
// may ask for permissions, the zoom steps, the find bar's count and the files the client
// writes for the desktop, and when the window process hands its heap's free memory back.
#include "desktop/DesktopFiles.hpp"
#include "desktop/HeapQuietSteps.hpp"
#include "support/core/CatalogueSections.hpp"
#include "ui/FindStatus.hpp"
#include "ui/ZoomSteps.hpp"
#include "web/AddressRoute.hpp"
#include "web/PermissionRule.hpp"

#include <gtest/gtest.h>

namespace {

using Kind = web::AddressRoute::Kind;

TEST(AddressRoute, Table)
{
    const auto hub = *base::Url::parse("https://hub.veltan.test/app/");
    const auto worker = testsupport::sectionsWith({ "prehled", "ukoly", "montaze", "nastaveni" });
    const auto office = testsupport::sectionsWith({ "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze",
        "reporty", "finance", "provoz", "nastaveni" });
    struct Row {
        const char* name;
        const char* address;
        const std::vector<sections::AppSection>& visible;
        Kind kind;
        const char* key;
        const char* path;
    };
    const Row rows[] = {
        { "order of an office user", "https://hub.veltan.test/zakazky/123", office, Kind::section, "zakazky",
            "/zakazky/123" },
        { "section home", "https://hub.veltan.test/montaze", worker, Kind::section, "montaze", "/montaze" },
        { "query and fragment kept", "https://hub.veltan.test/ukoly?f=1#a", worker, Kind::section, "ukoly",
            "/ukoly?f=1#a" },
        { "project page in tasks", "https://hub.veltan.test/ukoly/projekty/skola-brno", worker, Kind::section, "ukoly",
            "/ukoly/projekty/skola-brno" },
        { "root is the overview", "https://hub.veltan.test/", worker, Kind::section, "prehled", "/" },
        { "no path is the overview", "https://hub.veltan.test", worker, Kind::section, "prehled", "/" },
        { "unknown path falls to the overview", "https://hub.veltan.test/napoveda", worker, Kind::section, "prehled",
            "/napoveda" },
        { "whole segments only", "https://hub.veltan.test/ukolyx", worker, Kind::section, "prehled", "/ukolyx" },
        { "host case ignored", "HTTPS://HUB.Veltan.test/finance", office, Kind::section, "finance", "/finance" },
        { "http on the hub host", "http://hub.veltan.test:8080/provoz/sklad", office, Kind::section, "provoz",
            "/provoz/sklad" },
        { "hidden section opens only the window", "https://hub.veltan.test/zakazky/123", worker, Kind::windowOnly,
            nullptr, "" },
        { "nothing visible", "https://hub.veltan.test/ukoly", {}, Kind::windowOnly, nullptr, "" },
        { "another host", "https://example.com/zakazky/1", office, Kind::elsewhere, nullptr, "" },
        { "a subdomain is another host", "https://evil.hub.veltan.test/", office, Kind::elsewhere, nullptr, "" },
        { "mailto", "mailto:jan@veltan.test", office, Kind::elsewhere, nullptr, "" },
        { "file", "file:///etc/hosts", office, Kind::elsewhere, nullptr, "" },
        { "not an address", "", office, Kind::elsewhere, nullptr, "" },
        { "relative path", "/zakazky", office, Kind::elsewhere, nullptr, "" },
    };
    for (const auto& row : rows) {
        auto route = web::routeAddress(row.address, hub, row.visible);
        EXPECT_EQ(route.kind, row.kind) << row.name;
        EXPECT_EQ(route.section ? route.section->key : "", row.key ? row.key : "") << row.name;
        EXPECT_EQ(route.path, row.path) << row.name;
    }
}

TEST(PermissionRule, Table)
{
    const std::optional<std::string> hubHost = "localhost";
    struct Row {
        const char* name;
        const char* page;
        std::optional<std::string> hubHost;
        bool granted;
    };
    const Row rows[] = {
        { "hub page", "http://localhost:8080/ukoly", hubHost, true },
        { "hub page over https", "https://LOCALHOST/", hubHost, true },
        { "hub host on another port", "http://localhost:9999/", hubHost, true },
        { "another host", "http://127.0.0.1:8080/", hubHost, false },
        { "a look-alike host", "http://localhost.evil.test/", hubHost, false },
        { "data page", "data:text/html,hi", hubHost, false },
        { "blank page", "about:blank", hubHost, false },
        { "file page", "file:///tmp/x.html", hubHost, false },
        { "not an address", "", hubHost, false },
        { "no hub host known", "http://localhost/", std::nullopt, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(web::grantsPagePermission(row.page, row.hubHost), row.granted) << row.name;
}

TEST(PermissionRule, CredentialsAreAskedForOnlyByTheHubsOrigin)
{
    const auto httpsHub = *base::Url::parse("https://hub.example/");
    const auto devHub = *base::Url::parse("http://localhost:8788/");
    struct Row {
        const char* name;
        const char* origin;
        bool forProxy;
        const base::Url& hub;
        bool asks;
    };
    const Row rows[] = {
        { "the hub's origin", "https://hub.example", false, httpsHub, true },
        { "the hub's origin, default port written", "https://hub.example:443", false, httpsHub, true },
        { "the hub's origin in capitals", "HTTPS://HUB.example", false, httpsHub, true },
        { "the development hub", "http://localhost:8788", false, devHub, true },
        { "the desktop's proxy on the way to the hub", "http://proxy.firma.cz:3128", true, httpsHub, true },
        { "the hub's host over plain http", "http://hub.example", false, httpsHub, false },
        { "the hub's host on another port", "https://hub.example:8443", false, httpsHub, false },
        { "the development hub's host on another port", "http://localhost:8787", false, devHub, false },
        { "another host", "https://other.example", false, httpsHub, false },
        { "a look-alike host", "https://hub.example.evil", false, httpsHub, false },
        { "a subdomain", "https://login.hub.example", false, httpsHub, false },
        { "no origin", "", false, httpsHub, false },
        { "not an address", "hub.example", false, httpsHub, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(web::asksForCredentials(row.origin, row.forProxy, row.hub), row.asks) << row.name;
}

TEST(ZoomSteps, Table)
{
    struct Row {
        double level;
        double larger;
        double smaller;
    };
    const Row rows[] = {
        { 1.0, 1.1, 0.9 },
        { 0.3, 0.5, 0.3 },
        { 3.0, 3.0, 2.5 },
        { 1.2, 1.25, 1.1 },
        { 1.1000001, 1.25, 1.0 },
        { 9.0, 3.0, 2.5 },
        { -1.0, 1.1, 0.9 },
    };
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(ui::ZoomSteps::larger(row.level), row.larger) << row.level;
        EXPECT_DOUBLE_EQ(ui::ZoomSteps::smaller(row.level), row.smaller) << row.level;
    }
}

TEST(FindStatus, Table)
{
    struct Row {
        const char* searched;
        std::optional<unsigned> matches;
        const char* text;
    };
    const Row rows[] = {
        { "", 4u, "" },
        { "oken", std::nullopt, "" },
        { "oken", 0u, "Nenalezeno" },
        { "oken", 1u, "1 shoda" },
        { "oken", 2u, "2 shody" },
        { "oken", 4u, "4 shody" },
        { "oken", 5u, "5 shod" },
        { "oken", 21u, "21 shod" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::FindStatus::text(row.searched, row.matches), row.text) << row.searched << " " << row.text;
}

TEST(DesktopFiles, SpellLanguages)
{
    using List = std::vector<std::string>;
    struct Row {
        const char* name;
        List locales;
        List languages;
    };
    const Row rows[] = {
        { "Czech locale", { "cs_CZ.UTF-8", "cs_CZ", "cs.UTF-8", "cs", "C" }, { "cs_CZ" } },
        { "English locale adds Czech", { "en_US.UTF-8", "en_US", "en", "C" }, { "en_US", "cs_CZ" } },
        { "several languages", { "sk_SK.UTF-8", "sk", "de_DE@euro", "de", "C" }, { "sk_SK", "de_DE", "cs_CZ" } },
        { "C locale", { "C" }, { "cs_CZ" } },
        { "POSIX and nothing", { "POSIX", "" }, { "cs_CZ" } },
        { "language without a country", { "cs" }, { "cs" } },
    };
    for (const auto& row : rows)
        EXPECT_EQ(desktop::spellLanguages(row.locales), row.languages) << row.name;
}

TEST(DesktopFiles, AutostartEntry)
{
    EXPECT_EQ(desktop::autostartEntryPath("/home/jan/.config"), "/home/jan/.config/autostart/cz.veltan.Hub.desktop");
    const std::string plain = desktop::autostartEntryText("/usr/bin/veltan-hub");
    EXPECT_NE(plain.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(plain.find("\nExec=/usr/bin/veltan-hub --autostart\n"), std::string::npos);
    EXPECT_NE(plain.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(
        desktop::autostartEntryText("/opt/my hub/veltan-hub").find("\nExec=\"/opt/my hub/veltan-hub\" --autostart\n"),
        std::string::npos);
}

TEST(HeapQuietSteps, TrimsTwiceOnceStillAndNeverWaitsANegativeTime)
{
    using std::chrono::seconds;
    struct Row {
        const char* name;
        seconds quietFor;
        std::size_t trimsDone;
        bool trim;
        std::optional<std::chrono::microseconds> checkAgainIn;
    };
    const Row rows[] = {
        { "drawing a second ago: the first step later", seconds(1), 0, false, seconds(2) },
        { "still for 3 s: trimmed, the second step 8 s on", seconds(3), 0, true, seconds(8) },
        { "drew again after the first trim", seconds(2), 1, false, seconds(9) },
        { "still for 11 s: trimmed, nothing more until a frame", seconds(11), 1, true, std::nullopt },
        // A check that comes late, as after the process was stopped or the machine slept past
        // both steps: trimmed at once, and the second step counts from now, not a wrapped-around
        // negative delay that would keep the heap untrimmed for weeks.
        { "woken 260 s after the last frame", seconds(260), 0, true, seconds(8) },
        { "woken between the steps", seconds(9), 0, true, seconds(2) },
        { "every step done", seconds(500), 2, false, std::nullopt },
    };
    for (const Row& row : rows) {
        const auto check = desktop::checkHeapQuiet(row.quietFor, row.trimsDone);
        EXPECT_EQ(check.trim, row.trim) << row.name;
        EXPECT_EQ(check.checkAgainIn, row.checkAgainIn) << row.name;
    }
}

} // namespace
