/*
 * Reports a software rasteriser when the ASCII-lowercased renderer string contains any known name
 * as a substring, so "Software Rasterizer" matches regardless of ASCII case.
 */
#include "desktop/SoftwareRenderer.hpp"

#include "base/AsciiText.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace desktop {

bool isSoftwareRenderer(std::string_view glRenderer)
{
    const std::string lower = base::asciiLowercase(std::string(glRenderer));
    static constexpr std::array<std::string_view, 5> kSoftware {
        "llvmpipe",
        "softpipe",
        "swrast",
        "software rasterizer",
        "basic render driver",
    };
    return std::any_of(kSoftware.begin(), kSoftware.end(),
        [&lower](std::string_view name) { return lower.find(name) != std::string::npos; });
}

} // namespace desktop
