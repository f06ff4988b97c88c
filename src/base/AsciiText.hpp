// Text that protocols define in ASCII (host names, schemes, identifiers), where only the 26
// Latin letters have a case and every other byte stays as it is.
#pragma once

#include <string>

namespace base {

inline std::string asciiLowercase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace base
