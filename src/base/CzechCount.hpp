// Which of a Czech noun's three count forms goes with a number.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// Czech counts take `one` for 1, `few` for 2 to 4 and `many` for 0 and 5 on ("1 shoda",
// "3 shody", "7 shod").
inline std::string_view czechCountForm(
    std::size_t count, std::string_view one, std::string_view few, std::string_view many)
{
    if (count == 1)
        return one;
    return count >= 2 && count <= 4 ? few : many;
}

} // namespace base
