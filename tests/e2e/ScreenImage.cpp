/*
 * Turns an X window dump (XWD with a ZPixmap of 32 bits per pixel on a TrueColor visual) into RGBA
 * pixels, then answers questions about them. It can count the pixels in an area that pass a test,
 * find the centre of those pixels, paint one image over another and save the result as a PNG.
 * fromXwd is the method shown that fills an image. The other methods read or write m_pixels,
 * stored row by row as m_width × m_height entries.
 */
#include "e2e/ScreenImage.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace e2e {
namespace {

    // The dump starts with 25 big-endian 32-bit header fields (XWDFileHeader).
    enum HeaderField : std::size_t {
        kHeaderSize = 0,
        kFileVersion = 1,
        kPixmapFormat = 2,
        kPixmapDepth = 3,
        kPixmapWidth = 4,
        kPixmapHeight = 5,
        kByteOrder = 7,
        kBitsPerPixel = 11,
        kBytesPerLine = 12,
        kVisualClass = 13,
        kRedMask = 14,
        kGreenMask = 15,
        kBlueMask = 16,
        kColourCount = 19,
        // kFieldCount counts the header's fields rather than naming one, so 25 × 4 = 100 bytes
        // must be present before any field is read.
        kFieldCount = 25,
    };
    constexpr std::uint32_t kXwdVersion = 7;
    constexpr std::uint32_t kZPixmap = 2;
    constexpr std::uint32_t kTrueColor = 4;
    constexpr std::size_t kColourEntrySize = 12;

    // Reads four bytes starting at offset, most significant first, so 00 00 01 90 gives 400. The
    // caller must keep offset + 4 within the string.
    std::uint32_t bigEndian(const std::string& bytes, std::size_t offset)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    }

    std::uint8_t channel(std::uint32_t value, std::uint32_t mask)
    {
        if (mask == 0)
            return 0;
        // Shifts the masked bits down to bit 0, so value 0x003B82F6 with mask 0x00FF0000 gives
        // 0x3B. A mask of zero yields 0.
        return static_cast<std::uint8_t>((value & mask) >> std::countr_zero(mask));
    }

} // namespace

std::optional<ScreenImage> ScreenImage::fromXwd(const std::string& dump)
{
    if (dump.size() < kFieldCount * 4)
        return std::nullopt;
    auto field = [&](HeaderField index) { return bigEndian(dump, index * 4); };
    if (field(kFileVersion) != kXwdVersion || field(kPixmapFormat) != kZPixmap || field(kBitsPerPixel) != 32
        || field(kVisualClass) != kTrueColor)
        return std::nullopt;

    const std::size_t width = field(kPixmapWidth);
    const std::size_t height = field(kPixmapHeight);
    const std::size_t stride = field(kBytesPerLine);
    // Pixel rows follow the header, whose byte length is its own first field, and the colour map
    // of 12-byte entries. For example, a header of 100 bytes with 0 colours gives start 100.
    const std::size_t start = std::size_t(field(kHeaderSize)) + std::size_t(field(kColourCount)) * kColourEntrySize;
    // Rejects rows narrower than four bytes per pixel and dumps too short to hold every row.
    // Dividing the remaining length by the stride avoids multiplying height by stride.
    if (width == 0 || height == 0 || stride < width * 4 || start > dump.size()
        || (dump.size() - start) / stride < height)
        return std::nullopt;

    // With byte order 0 the first byte is the lowest, so each pixel is assembled into the same
    // 32-bit value whichever order the dump uses, and the masks apply alike.
    const bool leastFirst = field(kByteOrder) == 0;
    const std::uint32_t red = field(kRedMask);
    const std::uint32_t green = field(kGreenMask);
    const std::uint32_t blue = field(kBlueMask);
    // Only a window of depth 32 has an alpha channel; the spare byte of a depth-24 one is not.
    const bool translucent = field(kPixmapDepth) == 32;
    // The alpha mask is every bit outside the colour masks: masks 0xFF0000, 0xFF00 and 0xFF leave
    // 0xFF000000.
    const std::uint32_t alpha = ~(red | green | blue);

    ScreenImage image;
    image.m_width = static_cast<int>(width);
    image.m_height = static_cast<int>(height);
    image.m_pixels.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t row = start + y * stride;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto byte = static_cast<unsigned char>(dump[row + x * 4 + i]);
                value |= leastFirst ? std::uint32_t(byte) << (8 * i) : std::uint32_t(byte) << (8 * (3 - i));
            }
            image.m_pixels[y * width + x] = Pixel { channel(value, red), channel(value, green), channel(value, blue),
                translucent ? channel(value, alpha) : std::uint8_t(255) };
        }
    }
    return image;
}

Pixel ScreenImage::at(int x, int y) const
{
    // Coordinates outside the image give a default Pixel instead of reading past the buffer.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

int ScreenImage::count(const Area& area, const std::function<bool(Pixel)>& match) const
{
    int found = 0;
    // The area is clipped to the image, so only the overlap is scanned, and an area with no
    // overlap counts 0.
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, m_height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, m_width); ++x)
            found += match(at(x, y)) ? 1 : 0;
    }
    return found;
}

std::optional<std::pair<int, int>> ScreenImage::centreOf(
    const Area& area, const std::function<bool(Pixel)>& match) const
{
    long long sumX = 0;
    long long sumY = 0;
    long long found = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, m_height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, m_width); ++x) {
            if (match(at(x, y))) {
                sumX += x;
                sumY += y;
                ++found;
            }
        }
    }
    if (found == 0)
        return std::nullopt;
    // Returns the integer mean of the matching coordinates, truncated: x values 10 and 13 give 11.
    return std::pair { static_cast<int>(sumX / found), static_cast<int>(sumY / found) };
}

void ScreenImage::paste(const ScreenImage& over, int x, int y)
{
    for (int row = 0; row < over.m_height; ++row) {
        for (int column = 0; column < over.m_width; ++column) {
            const int tx = x + column;
            const int ty = y + row;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height)
                continue;
            const Pixel source = over.at(column, row);
            Pixel& target = m_pixels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(m_width)
                + static_cast<std::size_t>(tx)];
            // Treats the source colour as already scaled by its alpha, and the result is always
            // opaque. For example, source red 100 with alpha 128 over red 200 gives keep 127, then
            // 100 + (200·127+127)/255 = 100 + 100 = 200.
            const int keep = 255 - source.a;
            auto blend = [keep](std::uint8_t top, std::uint8_t below) {
                return static_cast<std::uint8_t>(std::min(255, top + (below * keep + 127) / 255));
            };
            target = Pixel { blend(source.r, target.r), blend(source.g, target.g), blend(source.b, target.b), 255 };
        }
    }
}

bool ScreenImage::savePng(const std::string& path) const
{
    std::vector<guchar> bytes;
    // Alpha is dropped and each row is packed at width × 3 bytes. The pixbuf borrows this buffer
    // without a destroy function, so it is released before the buffer goes out of scope.
    bytes.reserve(m_pixels.size() * 3);
    for (const Pixel& pixel : m_pixels) {
        bytes.push_back(pixel.r);
        bytes.push_back(pixel.g);
        bytes.push_back(pixel.b);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        bytes.data(), GDK_COLORSPACE_RGB, FALSE, 8, m_width, m_height, m_width * 3, nullptr, nullptr);
    if (!pixbuf)
        return false;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
    if (error)
        g_error_free(error);
    g_object_unref(pixbuf);
    return saved;
}

bool near(Pixel pixel, Pixel colour, int tolerance)
{
    // Only red, green and blue are compared, each within the tolerance inclusive. Alpha is
    // ignored.
    return std::abs(pixel.r - colour.r) <= tolerance && std::abs(pixel.g - colour.g) <= tolerance
        && std::abs(pixel.b - colour.b) <= tolerance;
}

} // namespace e2e
