#include "base/Xml.hpp"

#include <gtest/gtest.h>
#include <string>

TEST(Xml, ReadsElementsAttributesTextAndEntities)
{
    auto root = base::parseXml(R"(<?xml version="1.0"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- a comment -->
<a x='1' y="&lt;&amp;&#x10D;">t&#233;xt<b/><![CDATA[<raw>]]><c>inner</c></a>)");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "a");
    EXPECT_EQ(*root->attribute("y"), "<&č");
    EXPECT_EQ(root->text, "téxt<raw>");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->child("c")->text, "inner");
}

TEST(Xml, RefusesMalformedAndHostileDocuments)
{
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<d>";
    for (int i = 0; i < 100; ++i)
        deep += "</d>";
    const std::string documents[] = {
        "",
        "<a>",
        "<a></b>",
        "<a>&unknown;</a>",
        "<a>&#0;</a>",
        "<a>&#x110000;</a>",
        R"(<!DOCTYPE a [<!ENTITY e "boom">]><a>&e;</a>)",
        "<a/><b/>",
        "<a x=1/>",
        deep,
    };
    for (const auto& document : documents)
        EXPECT_FALSE(base::parseXml(document)) << document.substr(0, 40);
}
