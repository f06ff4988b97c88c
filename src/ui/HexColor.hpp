// The colour rule shared by the avatar and the project dots: "#RRGGBB" text to an sRGB colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// An sRGB colour with components from 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Rgba&) const = default;

    // The same colour as six-digit hexadecimal text ("#94a3b8"), alpha left out.
    std::string hex() const;
};

// None for an absent value. Otherwise: spaces and tabs are removed from both ends; an empty
// result is no colour; one leading "#" is dropped; the rest must be exactly six characters
// that parse as an unsigned hexadecimal number (one optional leading "+", or "-" when the
// value is zero); red, green and blue are its bits 16–23, 8–15 and 0–7, fully opaque.
std::optional<Rgba> parseHexColor(const std::optional<std::string>& value);

// The avatar's circle when the profile has no usable colour: a neutral mid gray.
inline constexpr Rgba kAvatarFallbackColor { 0x9a / 255.0, 0x99 / 255.0, 0x96 / 255.0, 1 };

// A project dot when the project has no usable colour: a blue-gray.
inline constexpr Rgba kProjectDotFallbackColor { 0.58, 0.64, 0.72, 1 };

// The Czech name of the colour's hue as a person would say it ("modrá", "šedá"): what a
// screen reader says in place of a coloured dot.
std::string colourName(const Rgba& colour);

} // namespace ui
