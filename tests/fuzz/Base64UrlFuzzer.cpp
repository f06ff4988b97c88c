// base64url: encoding uses the URL-safe alphabet only and decodes back to the same bytes.
#include "FuzzCheck.hpp"

#include "base/Base64Url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::asText(data, size);
    // No "+", "/" or "=" padding may appear.
    const std::string encoded = base::encodeBase64Url(bytes);
    for (unsigned char c : encoded) {
        const bool alphabet
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        fuzz::require(alphabet, "encoded text holds the URL-safe alphabet only");
    }
    // Every byte string, including the empty one, must decode back exactly.
    fuzz::require(base::decodeBase64Url(encoded) == std::string(bytes), "encoded bytes decode back");

    // The raw input is treated as encoded text. The comparison is on decoded bytes, so accepted
    // text need not match the encoder's own spelling.
    if (auto decoded = base::decodeBase64Url(bytes))
        fuzz::require(base::decodeBase64Url(base::encodeBase64Url(*decoded)) == decoded, "decoded bytes re-encode");
    return 0;
}
