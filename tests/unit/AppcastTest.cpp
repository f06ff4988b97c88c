/*
 * Tests the update-feed reader: which feed items are kept, how version strings compare, how a feed
 * is judged against the running version, and which dialog texts each outcome gets.
 */
#include "app/Appcast.hpp"

#include <gtest/gtest.h>

using app::UpdateOutcome;

namespace {
// The four items cover a version in enclosure attributes, a version in its own element, no version
// at all, and addresses that are neither http nor https.
const char* kFeed = R"xml(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>VELTAN Hub</title>
    <item>
      <title>1.10</title>
      <link>https://downloads.example/hub/1.10</link>
      <enclosure url="https://downloads.example/hub-1.10.tar.gz" sparkle:version="110" sparkle:shortVersionString="1.10" length="1" type="application/octet-stream"/>
    </item>
    <item>
      <title>1.9</title>
      <sparkle:version>1.9</sparkle:version>
      <enclosure url="https://downloads.example/hub-1.9.tar.gz" length="1"/>
    </item>
    <item><title>no version</title><enclosure url="https://downloads.example/x"/></item>
    <item><title>unsafe</title><link>file:///etc/passwd</link><enclosure url="javascript:alert(1)" sparkle:version="9.0"/></item>
  </channel>
</rss>)xml";
}

TEST(Appcast, ReadsItemsWithVersionAndWebAddress)
{
    auto items = app::parseAppcast(kFeed);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u); // the item without a version and the one without a web address are skipped
    EXPECT_EQ((*items)[0].version, "1.10");
    // The first item's version comes from the short version string, not the build number 110, and
    // its page from the link element.
    EXPECT_EQ((*items)[0].downloadPage, "https://downloads.example/hub/1.10");
    EXPECT_EQ((*items)[1].version, "1.9");
    // Without a link, the enclosure address serves as the download page.
    EXPECT_EQ((*items)[1].downloadPage, "https://downloads.example/hub-1.9.tar.gz");
}

TEST(Appcast, ComparesVersionsNumericallyPartByPart)
{
    struct Row {
        const char* left;
        const char* right;
        int order;
    };
    // Parts compare as numbers, missing parts count as zero, trailing non-digits are ignored, a
    // part too big for an integer still compares larger, and "" equals "0".
    const Row rows[] = {
        { "1.10", "1.9", 1 },
        { "1.0", "1", 0 },
        { "1.0.0", "1.0", 0 },
        { "2.0", "10.0", -1 },
        { "1.2.3", "1.2.4", -1 },
        { "1.2b", "1.2", 0 },
        { "007", "7", 0 },
        { "99999999999999999999999", "1", 1 },
        { "", "0", 0 },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(app::compareVersions(row.left, row.right), row.order) << row.left << " vs " << row.right;
        // Each row is also checked reversed, so the comparison must be antisymmetric.
        EXPECT_EQ(app::compareVersions(row.right, row.left), -row.order) << row.right << " vs " << row.left;
    }
}

TEST(Appcast, JudgesTheFeedAgainstTheRunningVersion)
{
    // 1.10 is newer than 1.9.5 because 10 beats 9 in the second part.
    auto newer = app::evaluateAppcast(std::string(kFeed), "1.9.5");
    EXPECT_EQ(newer.outcome, UpdateOutcome::NewerAvailable);
    EXPECT_EQ(newer.newest->version, "1.10");
    EXPECT_EQ(app::evaluateAppcast(std::string(kFeed), "1.10").outcome, UpdateOutcome::UpToDate);
    // A well-formed feed with no items means up to date, unlike text that is not a feed at all.
    EXPECT_EQ(app::evaluateAppcast(std::string("<rss><channel/></rss>"), "1.0").outcome, UpdateOutcome::UpToDate);
    for (const char* bad : { "", "<html><body>502</body></html>", "<rss><channel><item>", "{\"json\":true}" })
        EXPECT_EQ(app::evaluateAppcast(std::string(bad), "1.0").outcome, UpdateOutcome::FeedUnreadable) << bad;
    // No feed text at all counts as unreadable.
    EXPECT_EQ(app::evaluateAppcast(std::nullopt, "1.0").outcome, UpdateOutcome::FeedUnreadable);
}

TEST(Appcast, DialogTextsForEveryOutcome)
{
    auto newer
        = app::updateDialogText({ UpdateOutcome::NewerAvailable, app::AppcastItem { "2.0", "https://x" } }, "1.0");
    EXPECT_EQ(newer.heading, "K dispozici je nová verze");
    EXPECT_EQ(newer.body, "VELTAN Hub 2.0 je k dispozici. Používáte verzi 1.0.");
    EXPECT_EQ(newer.downloadButton, "Stáhnout");
    EXPECT_EQ(app::updateDialogText({ UpdateOutcome::UpToDate, std::nullopt }, "1.0").heading, "Máte nejnovější verzi");
    EXPECT_EQ(app::updateDialogText({ UpdateOutcome::FeedUnreadable, std::nullopt }, "1.0").heading,
        "Aktualizace se nepodařilo ověřit");
    auto none = app::updateDialogText({ UpdateOutcome::NotConfigured, std::nullopt }, "1.0");
    EXPECT_EQ(none.heading, "Aktualizace nejsou nastaveny");
    // The not-configured outcome offers no download button.
    EXPECT_FALSE(none.downloadButton);
}
