/*
 * Tests URL-safe Base64 without padding in both directions and which input the decoder accepts.
 */
#include "base/Base64Url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Base64Url, EncodesTheStandardVectorsWithoutPaddingAndReadsThemBack)
{
    // RFC 4648 §10, padding dropped; the last two use both URL-specific digits.
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "f", "Zg" },
        { "fo", "Zm8" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg" },
        { "fooba", "Zm9vYmE" },
        { "foobar", "Zm9vYmFy" },
        { "\xfb\xff", "-_8" },
        { std::string("\0\xff\xfe", 3), "AP_-" },
    };
    // Each pair is checked both ways, so encoding and decoding must be exact inverses here.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base::encodeBase64Url(bytes), text) << text;
        EXPECT_EQ(base::decodeBase64Url(text), bytes) << text;
    }
}

TEST(Base64Url, ReadsPaddingAndTheStandardAlphabetAndRefusesWhatIsNotBase64)
{
    EXPECT_EQ(base::decodeBase64Url("Zm8="), "fo");
    EXPECT_EQ(base::decodeBase64Url("Zg=="), "f");
    EXPECT_EQ(base::decodeBase64Url("+/8"), "\xfb\xff");
    // One leftover character, as in "Z" or five-character "Zm9vY", carries no whole byte and is
    // refused, as are spaces and characters outside both alphabets.
    for (const char* text : { "Z", "Zm9vY", "Zm 9v", "Zm9v!", "Zm.9" })
        EXPECT_EQ(base::decodeBase64Url(text), std::nullopt) << text;
}

} // namespace
