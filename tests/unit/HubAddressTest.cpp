#include "web/HubAddress.hpp"
#include "support/core/CatalogueSections.hpp"
#include "web/AddressRoute.hpp"

#include <gtest/gtest.h>

TEST(HubAddress, OnlyHttpAndHttpsOnTheHubsHostAreTheHubs)
{
    const std::optional<std::string> hub = "hub.example";
    struct Row {
        const char* name;
        const char* address;
        std::optional<std::string> hubHost;
        bool hubs;
    };
    const Row rows[] = {
        { "a hub page", "https://hub.example/ukoly", hub, true },
        { "plain http", "http://hub.example/", hub, true },
        { "another port", "http://hub.example:9000/ukoly", hub, true },
        { "scheme and host in capitals", "HTTPS://HUB.Example/", hub, true },
        { "another host", "https://other.example/", hub, false },
        { "a look-alike host", "https://hub.example.evil/", hub, false },
        { "a subdomain", "https://evil.hub.example/", hub, false },
        { "a mail address at the hub", "mailto:a@hub.example", hub, false },
        { "a blob of a hub page", "blob:https://hub.example/1", hub, false },
        { "a file", "file:///home/user/x", hub, false },
        { "a data document", "data:text/html,hi", hub, false },
        { "no host", "https:///ukoly", hub, false },
        { "not an address", "", hub, false },
        { "a relative path", "/ukoly", hub, false },
        { "no hub host known", "https://hub.example/", std::nullopt, false },
        { "no hub host known, no host", "data:text/html,hi", std::nullopt, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(web::isHubAddress(std::string_view(row.address), row.hubHost), row.hubs) << row.name;
}

TEST(HubAddress, OnlyAHubPageWithoutCredentialsIsHandedOn)
{
    const std::optional<std::string> hub = "hub.example";
    struct Row {
        const char* name;
        const char* address;
        std::optional<std::string> hubHost;
        std::optional<std::string> link;
    };
    const Row rows[] = {
        { "a project page, as it stands", "https://hub.example/zakazky/12?tab=ukoly#poznamky", hub,
            "https://hub.example/zakazky/12?tab=ukoly#poznamky" },
        { "the hub on another port", "http://hub.example:8788/", hub, "http://hub.example:8788/" },
        { "credentials in the address", "https://user:secret@hub.example/ukoly", hub, std::nullopt },
        { "another site the page went to", "https://other.example/ukoly", hub, std::nullopt },
        { "an error page", "about:blank", hub, std::nullopt },
        { "a page shown from a string", "data:text/html,offline", hub, std::nullopt },
        { "a page not yet loaded", "", hub, std::nullopt },
        { "no hub host known", "https://hub.example/", std::nullopt, std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ(web::shareableHubLink(row.address, row.hubHost), row.link) << row.name;
}

TEST(HubAddress, ThePathsSection)
{
    using web::RootPath;
    const auto all = sections::AppSection::all();
    const auto worker = testsupport::sectionsWith({ "prehled", "ukoly", "montaze", "nastaveni" });
    struct Row {
        const char* name;
        const char* path;
        RootPath root;
        const char* section;
    };
    const Row rows[] = {
        { "the overview itself", "/", RootPath::onlyItself, "prehled" },
        { "the overview itself, covering", "/", RootPath::coversAll, "prehled" },
        { "a section", "/montaze", RootPath::onlyItself, "montaze" },
        { "a page in a section", "/montaze/12/detail", RootPath::onlyItself, "montaze" },
        { "a trailing slash", "/montaze/", RootPath::onlyItself, "montaze" },
        { "only whole segments", "/montazex", RootPath::onlyItself, nullptr },
        { "only whole segments, covering", "/montazex", RootPath::coversAll, "prehled" },
        { "no section's path", "/napoveda", RootPath::onlyItself, nullptr },
        { "no section's path, covering", "/napoveda", RootPath::coversAll, "prehled" },
        { "a section that is no candidate", "/zakazky/1", RootPath::onlyItself, nullptr },
        { "a section that is no candidate, covering", "/zakazky/1", RootPath::coversAll, "prehled" },
        { "an empty path", "", RootPath::onlyItself, nullptr },
    };
    for (const auto& row : rows) {
        const auto* section = web::sectionForPath(row.path, worker, row.root);
        EXPECT_EQ(section ? section->key : "", row.section ? row.section : "") << row.name;
    }
    // The longest path that leads wins whatever the order of the candidates.
    const sections::AppSection tasks = *sections::AppSection::find("ukoly");
    const sections::AppSection nested { .key = "projekty", .path = tasks.path + "/projekty" };
    for (const auto& candidates : { std::vector { tasks, nested }, std::vector { nested, tasks } })
        EXPECT_EQ(web::sectionForPath(tasks.path + "/projekty/7", candidates, RootPath::onlyItself)->key, "projekty");
    EXPECT_EQ(web::sectionForPath("/zakazky/1", all, RootPath::coversAll)->key, "zakazky");
}

TEST(HubAddress, AHubPathNeverLeavesTheHub)
{
    const auto hub = base::Url::parse("https://hub.veltan.test/");
    ASSERT_TRUE(hub);
    struct Row {
        const char* path;
        const char* url;
    };
    const Row rows[] = {
        { "/zakazky/123?tab=2#x", "https://hub.veltan.test/zakazky/123?tab=2#x" },
        { "//other.example/x", "https://hub.veltan.test/other.example/x" },
        { "///other.example/x", "https://hub.veltan.test/other.example/x" },
        { "/\\other.example/x", "https://hub.veltan.test/other.example/x" },
        { "\\\\other.example", "https://hub.veltan.test/other.example" },
        { "https://other.example/x", "https://hub.veltan.test/" },
        { "http://hub.veltan.test/", "https://hub.veltan.test/" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(web::hubURLForPath(*hub, row.path).toString(), row.url) << row.path;
}
