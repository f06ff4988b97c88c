// The catalogue entries with the given keys, in the order given: a user's visible sections
// for tests of the rules that take them.
#pragma once

#include "sections/AppSection.hpp"

#include <initializer_list>
#include <vector>

namespace testsupport {

inline std::vector<sections::AppSection> sectionsWith(std::initializer_list<const char*> keys)
{
    std::vector<sections::AppSection> out;
    for (const char* key : keys)
        out.push_back(*sections::AppSection::find(key));
    return out;
}

} // namespace testsupport
