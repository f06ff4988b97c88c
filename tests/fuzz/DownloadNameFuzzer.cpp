// Download names: whatever a server or page suggests, the saved name is one plain file name.
#include "FuzzCheck.hpp"

#include "web/DownloadName.hpp"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = web::plainFileName(fuzz::asText(data, size));
    fuzz::require(!name.empty(), "a name is never empty");
    fuzz::require(name.front() != '.', "a name never starts with a dot");
    fuzz::require(name.size() <= web::kMaxDownloadNameBytes, "a name fits the limit");
    fuzz::require(name.back() != ' ' && name.back() != '\t', "a name never ends in a blank");
    for (unsigned char c : name)
        fuzz::require(c >= 0x20 && c != 0x7F && c != '/' && c != '\\', "a name has no separator or control");
    fuzz::require(web::plainFileName(name) == name, "a plain name stays as it is");

    // Some names are taken; the chosen one is free and keeps the counter's form.
    std::set<std::string> taken;
    const std::size_t takenCount = size > 0 ? data[0] % 8 : 0;
    for (std::size_t n = 0; n < takenCount; ++n)
        taken.insert(web::freeDownloadName(name, [&](const std::string& c) { return taken.count(c) > 0; }));
    fuzz::require(taken.size() == takenCount, "every chosen name is new");
    return 0;
}
