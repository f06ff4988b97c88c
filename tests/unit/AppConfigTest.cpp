/*
 * Tests how the app configuration reads a property list, how the auth storage key is derived from
 * a URL, and how missing or unusable URL keys end the process. Death and exit checks run in child
 * processes because the configuration keeps its values for the process's life; the fixture writes
 * each property list file and removes it after the test.
 */
#include "app/AppConfig.hpp"
#include "app/PropertyList.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using app::AppConfig;

namespace {

// Writes a property list with the given dictionary body into a fresh temporary file.
std::filesystem::path writePlist(const std::string& dictBody)
{
    // Together with the process id, the counter keeps file names unique within a run and across
    // runs.
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path()
        / ("veltan-config-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".plist");
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << dictBody
                        << "</dict></plist>\n";
    return path;
}

const char* kComplete = "<key>VELTANHubURL</key><string>https://hub.example/</string>"
                        "<key>SupabaseURL</key><string>https://abcdefgh.supabase.co</string>";

class AppConfigDeath : public testing::Test {
protected:
    // The threadsafe style re-runs the test binary in the child rather than relying on a plain
    // fork of the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        for (const auto& file : m_files)
            std::filesystem::remove(file);
    }
    // Records the file so TearDown deletes it even when an assertion fails.
    std::filesystem::path plist(const std::string& body) { return m_files.emplace_back(writePlist(body)); }
    std::vector<std::filesystem::path> m_files;
};

} // namespace

TEST(StorageKey, TakesTheFirstNonEmptyLabelOfTheHost)
{
    struct Row {
        const char* url;
        const char* key;
    };
    const Row rows[] = {
        { "https://abcdefgh.supabase.co", "sb-abcdefgh-auth-token" },
        { "https://.a..b/", "sb-a-auth-token" },
        { "just/a/path", "sb--auth-token" },
        { "http://localhost:54321", "sb-localhost-auth-token" },
        { "http://127.0.0.1:8787", "sb-127-auth-token" },
        { "https://user@host.example:99", "sb-host-auth-token" },
        // The pages' client reads the host as a browser parses it: lower case, escapes decoded.
        { "https://ABC.supabase.co", "sb-abc-auth-token" },
        { "https://%41bc.supabase.co", "sb-abc-auth-token" },
    };
    for (const auto& row : rows) {
        auto url = base::Url::parse(row.url);
        ASSERT_TRUE(url) << row.url;
        EXPECT_EQ(app::storageKeyFor(*url), row.key) << row.url;
    }
}

TEST(PropertyList, CountsOnlyStringsAsText)
{
    // Only string values count as text: the integer and boolean give none, an empty string gives
    // empty text, and surrounding spaces are kept.
    auto list = app::PropertyList::parse("<plist><dict><key>a</key><string> x </string><key>n</key><integer>5</integer>"
                                         "<key>b</key><true/><key>e</key><string></string></dict></plist>");
    EXPECT_EQ(list.text("a"), " x ");
    EXPECT_EQ(list.text("e"), "");
    EXPECT_FALSE(list.text("n"));
    EXPECT_FALSE(list.text("b"));
    EXPECT_FALSE(list.text("missing"));
    // Input that is not XML yields a list with no values rather than a failure.
    EXPECT_FALSE(app::PropertyList::parse("not xml").text("a"));
}

TEST_F(AppConfigDeath, UnusableUrlKeysStopTheProcessNamingTheKey)
{
    struct Row {
        std::string body;
        bool hub; // which accessor is asked
        const char* message;
    };
    // Messages are regular expressions, so literal parentheses are escaped; rows cover a missing
    // key, a non-string value, an empty string and a URL with a non-numeric port.
    const Row rows[] = {
        { "<key>SupabaseURL</key><string>https://a.example</string>", true,
            "Chybí VELTANHubURL v Info.plist \\(Config/App.xcconfig\\)" },
        { "<key>VELTANHubURL</key><integer>42</integer>", true, "Chybí VELTANHubURL v Info.plist" },
        { "<key>SupabaseURL</key><string></string>", false,
            "Chybí SupabaseURL v Info.plist \\(Config/App.xcconfig\\)" },
        { "<key>SupabaseURL</key><string>http://x:port</string>", false, "Chybí SupabaseURL v Info.plist" },
    };
    for (const auto& row : rows) {
        auto file = plist(row.body);
        // Only the accessor for the faulty key is called, so the process ends on access, not in
        // useInfoPlist.
        EXPECT_DEATH(
            {
                AppConfig::useInfoPlist(file);
                if (row.hub)
                    (void)AppConfig::hubURL();
                else
                    (void)AppConfig::supabaseURL();
            },
            row.message)
            << row.body;
    }
}

TEST_F(AppConfigDeath, TextValuesFallBackAndUrlsAreReadIndependently)
{
    // Each check runs in a fresh process, since values are kept for the process's life.
    auto complete = plist(kComplete);
    // The empty pattern accepts any stderr; only the exit code reports the result, expecting
    // "1.0", an empty anon key and no feed URL when those keys are absent.
    EXPECT_EXIT(
        {
            AppConfig::useInfoPlist(complete);
            bool ok = AppConfig::version() == "1.0" && AppConfig::supabaseAnonKey().empty() && !AppConfig::feedURL()
                && AppConfig::storageKey() == "sb-abcdefgh-auth-token"
                && AppConfig::hubURL().toString() == "https://hub.example/";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    // A missing hub URL does not stop a process that never addresses the hub.
    auto noHub = plist("<key>SupabaseURL</key><string>http://127.0.0.1:8787</string>"
                       "<key>CFBundleShortVersionString</key><string> 2.1 </string>"
                       "<key>SupabaseAnonKey</key><string>anon</string>");
    // The version keeps its spaces; hubURL is never called, so the missing hub key does not end
    // this child.
    EXPECT_EXIT(
        {
            AppConfig::useInfoPlist(noHub);
            bool ok = AppConfig::version() == " 2.1 " && AppConfig::supabaseAnonKey() == "anon"
                && AppConfig::storageKey() == "sb-127-auth-token";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
