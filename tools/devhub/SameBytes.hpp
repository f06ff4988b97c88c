// Comparing secrets (codes, signatures) in time independent of where the first difference is.
#pragma once

#include <string_view>

namespace devhub {

inline bool sameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace devhub
