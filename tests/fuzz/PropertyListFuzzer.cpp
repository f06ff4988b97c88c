// The application's property list: any document reads without fault, and reading is stable.
#include "FuzzCheck.hpp"

#include "app/PropertyList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document = fuzz::asText(data, size);
    const auto list = app::PropertyList::parse(document);
    const auto again = app::PropertyList::parse(document);
    for (const char* key :
        { "SUPABASE_URL", "SUPABASE_ANON_KEY", "HUB_BASE_URL", "SUFeedURL", "CFBundleShortVersionString", "" })
        fuzz::require(list.text(key) == again.text(key), "the same document gives the same values");
    return 0;
}
