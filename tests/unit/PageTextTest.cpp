#include "base/PageText.hpp"

#include <gtest/gtest.h>

using base::boundedPageText;
using base::PageTextLines;

TEST(PageText, CleansAndBoundsWhatPagesSupply)
{
    struct Row {
        const char* name;
        std::string text;
        std::size_t maxCharacters;
        PageTextLines lines;
        std::string expected;
    };
    const std::string family = "👩‍👩‍👧"; // one character of five code points
    const Row rows[] = {
        { "plain Czech text stays", "Nabídka č. 12", 200, PageTextLines::Single, "Nabídka č. 12" },
        { "control characters go",
            "A\tB\nC\rD\x01\x7f"
            "E",
            200, PageTextLines::Single, "ABCDE" },
        { "C1 controls go", "A\u0085B\u009bC", 200, PageTextLines::Single, "ABC" },
        { "line feeds stay in messages", "Uloženo.\nZavřete okno.", 200, PageTextLines::Multiple,
            "Uloženo.\nZavřete okno." },
        { "other controls go in messages", "A\r\nB\tC", 200, PageTextLines::Multiple, "A\nBC" },
        { "line and paragraph separators go", "A\u2028B\u2029C", 200, PageTextLines::Multiple, "ABC" },
        { "bidi overrides and isolates go", "\u202Egpj.exe\u202C \u2066x\u2069", 200, PageTextLines::Single,
            "gpj.exe x" },
        { "bidi marks go", "a\u200Eb\u200Fc\u061C", 200, PageTextLines::Single, "abc" },
        { "joiners inside emoji stay", family + "!", 200, PageTextLines::Single, family + "!" },
        { "cut after whole characters", "Příliš žluťoučký", 6, PageTextLines::Single, "Příliš" },
        { "an emoji sequence counts once", family + family + family, 2, PageTextLines::Single, family + family },
        { "a combining sequence counts once", "e\u0301e\u0301e\u0301", 2, PageTextLines::Single, "e\u0301e\u0301" },
        { "invalid UTF-8 becomes replacement characters",
            "a\xff"
            "b\xc3",
            200, PageTextLines::Single,
            "a\uFFFD"
            "b\uFFFD" },
        { "nothing left", "\n\t\u202E", 200, PageTextLines::Single, "" },
        { "zero characters", "abc", 0, PageTextLines::Single, "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(boundedPageText(row.text, row.maxCharacters, row.lines), row.expected) << row.name;
}

TEST(PageText, HugeTextsStayWithinTheirBudget)
{
    // 50 MB of one letter, as a hostile page sends it for a project name.
    const std::string huge(50'000'000, 'A');
    EXPECT_EQ(boundedPageText(huge, 200), std::string(200, 'A'));

    // One "character" of a million combining marks stops at the byte budget, on a code point.
    std::string marks = "a";
    for (int i = 0; i < 1'000'000; ++i)
        marks += "\u0301";
    const std::string cut = boundedPageText(marks, 10);
    EXPECT_LE(cut.size(), 10 * base::kPageTextBytesPerCharacter);
    EXPECT_TRUE(cut.empty() || cut == "a" || cut.ends_with("\u0301")) << cut.size();
}
