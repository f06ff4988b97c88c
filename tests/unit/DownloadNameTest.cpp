#include "web/DownloadName.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace web;

TEST(DownloadName, FirstFreeName)
{
    struct Row {
        const char* name;
        std::set<std::string> present;
        const char* expected;
    };
    const Row rows[] = {
        { "zprava.pdf", {}, "zprava.pdf" },
        { "zprava.pdf", { "zprava.pdf" }, "zprava (2).pdf" },
        { "zprava.pdf", { "zprava.pdf", "zprava (2).pdf" }, "zprava (3).pdf" },
        { "zprava.pdf", { "zprava (2).pdf" }, "zprava.pdf" },
        { "zprava.pdf", { "zprava.pdf", "zprava (3).pdf" }, "zprava (2).pdf" },
        { "README", { "README" }, "README (2)" },
        { "archiv.tar.gz", { "archiv.tar.gz" }, "archiv.tar (2).gz" },
        { "Nabídka 1.pdf", { "Nabídka 1.pdf" }, "Nabídka 1 (2).pdf" },
        { "Nabídka 1.pdf", { "nabídka 1.pdf" }, "Nabídka 1.pdf" },
        { "konec.", { "konec." }, "konec (2)" },
    };
    for (const Row& row : rows) {
        auto taken = [&](const std::string& candidate) { return row.present.count(candidate) > 0; };
        EXPECT_EQ(freeDownloadName(row.name, taken), row.expected) << row.name;
    }
}

TEST(DownloadName, CountsPastLongSequences)
{
    std::set<std::string> present { "a.txt" };
    for (int n = 2; n < 120; ++n)
        present.insert("a (" + std::to_string(n) + ").txt");
    EXPECT_EQ(freeDownloadName("a.txt", [&](const std::string& c) { return present.count(c) > 0; }), "a (120).txt");
}

TEST(DownloadName, SuggestedNamesBecomePlainFileNames)
{
    struct Row {
        std::string suggested;
        std::string expected;
    };
    const Row rows[] = {
        { "zprava.pdf", "zprava.pdf" },
        { "Nabídka 1.pdf", "Nabídka 1.pdf" },
        { "../../.bashrc", "bashrc" },
        { "/etc/passwd", "passwd" },
        { "..\\..\\autorun.inf", "autorun.inf" },
        { "..", kNeutralDownloadName },
        { ".", kNeutralDownloadName },
        { "", kNeutralDownloadName },
        { "dir/", kNeutralDownloadName },
        { "  mezery.txt  ", "mezery.txt" },
        { std::string("a\nb\tc\x7f\x01.txt"), "abc.txt" },
        { ".skryty", "skryty" },
        // What the eye does not see is dropped before any other rule.
        { "faktura\u202Efdp.exe", "fakturafdp.exe" },
        { "faktura\u2067fdp\u2069.exe", "fakturafdp.exe" },
        { "zpr\u200Bava\u00AD.pdf\u200F", "zprava.pdf" },
        { "\u200B.bashrc", "bashrc" },
        { "\uFEFF", kNeutralDownloadName },
        // A control byte taken out joins its neighbours into a soft hyphen: that goes too.
        { std::string("a\xC2\x01\xAD"
                      "b.txt"),
            "ab.txt" },
        // Bytes that are not UTF-8 before a dot file, a lone dot or nothing.
        { std::string(300, '\x80') + ".bashrc", std::string(233, '\x80') + ".bashrc" },
        { std::string(300, '\x80') + ".", std::string(239, '\x80') + "." },
        { std::string(300, '\x80'), std::string(kMaxDownloadNameBytes, '\x80') },
    };
    for (const Row& row : rows)
        EXPECT_EQ(plainFileName(row.suggested), row.expected) << row.suggested;
}

TEST(DownloadName, OverlongNamesKeepTheirExtensionAndWholeCharacters)
{
    std::string longBase;
    for (int i = 0; i < 200; ++i)
        longBase += "č"; // two bytes each
    std::string name = plainFileName(longBase + ".pdf");
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_EQ((name.size() - 4) % 2, 0u) << "a character was cut in half";

    std::string noExtension = plainFileName(std::string(300, 'x'));
    EXPECT_EQ(noExtension, std::string(kMaxDownloadNameBytes, 'x'));
}
