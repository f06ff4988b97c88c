// A captured window as pixels: read from an X window dump (xwd), with the few questions the
// end-to-end tests ask of it (how many pixels of a colour lie in a rectangle, where they are).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const Pixel&) const = default;
};

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScreenImage {
public:
    // Parses the output of `xwd` for a true-colour window with 32 bits per pixel (the only
    // kind an X server at depth 24 or 32 writes); none for anything else or a truncated dump.
    static std::optional<ScreenImage> fromXwd(const std::string& dump);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Pixel at(int x, int y) const;

    // Pixels inside `area` (clipped to the image) for which `match` holds.
    int count(const Area& area, const std::function<bool(Pixel)>& match) const;
    // The centre of the matching pixels inside `area`, or none when there are none.
    std::optional<std::pair<int, int>> centreOf(const Area& area, const std::function<bool(Pixel)>& match) const;
    Area whole() const { return { 0, 0, m_width, m_height }; }

    // Draws `over` with its top-left corner at (x, y), blending by its alpha channel (X
    // stores the pixels of translucent windows premultiplied): how the screen would show a
    // popover window above this one with a compositor running.
    void paste(const ScreenImage& over, int x, int y);
    // Writes the image as a PNG file, fully opaque.
    bool savePng(const std::string& path) const;

    bool operator==(const ScreenImage& other) const = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Pixel> m_pixels;
};

// Whether `pixel` lies within `tolerance` of the colour in every channel.
bool near(Pixel pixel, Pixel colour, int tolerance);

} // namespace e2e
