#include "desktop/SoftwareRenderer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace desktop {

bool isSoftwareRenderer(std::string_view glRenderer)
{
    std::string lower(glRenderer);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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
