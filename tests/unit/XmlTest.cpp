/*
 * Checks that base::parseXml reads elements, attributes, text, entities and CDATA, and skips the
 * prolog, a DOCTYPE with no internal subset, and comments. It also checks that the parser keeps to
 * a nesting depth limit and refuses malformed documents, documents carrying DTD declarations, and
 * entities other than the predefined five.
 */
#include "base/Xml.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {
// Builds depth elements in total, with depth minus 1 wrappers around innermost. For example,
// nested(3) is "<d><d><d/></d></d>".
std::string nested(int depth, const std::string& innermost = "<d/>")
{
    std::string document;
    for (int i = 1; i < depth; ++i)
        document += "<d>";
    document += innermost;
    for (int i = 1; i < depth; ++i)
        document += "</d>";
    return document;
}
}

TEST(Xml, ReadsElementsAttributesTextAndEntities)
{
    auto root = base::parseXml(R"(<?xml version="1.0"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- a comment -->
<a x='1' y="&lt;&amp;&#x10D;">t&#233;xt<b/><![CDATA[<raw>]]><c>inner</c></a>)");
    // Text outside any child, including CDATA, is gathered into the parent's text, so the text
    // reads "téxt<raw>". Only b and c count as children.
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "a");
    // &#x10D; decodes to č as UTF-8, next to the predefined &lt; and &amp;.
    EXPECT_EQ(*root->attribute("y"), "<&č");
    EXPECT_EQ(root->text, "téxt<raw>");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->child("c")->text, "inner");
}

TEST(Xml, NestsUpToTheDepthLimit)
{
    // The second argument is the maximum depth. Three levels pass at 3 and fail at 2, and an
    // innermost element that holds text still counts as one level.
    EXPECT_TRUE(base::parseXml(nested(3), 3));
    EXPECT_FALSE(base::parseXml(nested(3), 2));
    EXPECT_FALSE(base::parseXml(nested(3, "<d>x</d>"), 2));
}

TEST(Xml, RefusesMalformedAndHostileDocuments)
{
    // Refused documents include empty input, unclosed or mismatched tags, unknown entities,
    // character references 0 or above U+10FFFF, two roots, unquoted attributes, and nesting of 100
    // under the default limit. An internal DTD subset is refused even when nothing uses it.
    const std::string documents[] = {
        "",
        "<a>",
        "<a></b>",
        "<a>&unknown;</a>",
        "<a>&#0;</a>",
        "<a>&#x110000;</a>",
        "<a/><b/>",
        "<a x=1/>",
        nested(100),
        // Entities beyond the predefined five, and the DTDs that would declare them.
        R"(<!DOCTYPE a [<!ENTITY e "boom">]><a>&e;</a>)",
        R"(<!DOCTYPE a [<!ENTITY e "boom">]><a/>)",
        R"(<!DOCTYPE a [<!ELEMENT a ANY>]><a/>)",
        R"(<!DOCTYPE a [<!ENTITY a "x"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]><a>&b;</a>)",
        R"(<!DOCTYPE a [<!ENTITY f SYSTEM "file:///etc/passwd">]><a>&f;</a>)",
        R"(<!DOCTYPE a [<!ENTITY % p SYSTEM "http://127.0.0.1:1/p.dtd"> %p;]><a/>)",
        R"(<!DOCTYPE a SYSTEM "http://127.0.0.1:1/a.dtd"><a>&declaredElsewhere;</a>)",
        R"(<!DOCTYPE a SYSTEM "http://127.0.0.1:1/a.dtd"><a x="&declaredElsewhere;"/>)",
    };
    for (const auto& document : documents)
        EXPECT_FALSE(base::parseXml(document)) << document.substr(0, 60);
}
