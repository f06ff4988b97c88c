/*
 * Reads looks off a picture of the client's window by counting pixels that match a colour test
 * inside an area (ScreenImage::count) and by taking the centre of such pixels
 * (ScreenImage::centreOf). primaryButton finds the topmost band of wide accent-coloured rows below
 * the header bar. From that band it takes the button's width, whether it is enabled and how wide
 * its near-white label is. The other functions count or centre red, profile-coloured or
 * link-coloured pixels in the header bar or the page below it.
 */
#include "e2e/WindowLooks.hpp"

#include <algorithm>

namespace e2e::looks {
namespace {

    // Adwaita's accent blue, and the same button drawn insensitive over the window background.
    constexpr Pixel kAccent { 53, 132, 228 };
    constexpr Pixel kAccentFaded { 152, 191, 239 };
    // One tolerance serves both button colours and the page link colour, so changing it shifts all
    // three matches.
    constexpr int kColourTolerance = 12;
    // The form is at most 360 wide; nothing else on the sign-in screen has a row this long.
    constexpr int kMinimumButtonWidth = 240;
    // Fewer matching header pixels than this count as no avatar, so a few stray pixels of a
    // similar colour yield no centre.
    constexpr int kMinimumAvatarPixels = 40;

    bool isButtonColour(Pixel p)
    {
        return near(p, kAccent, kColourTolerance) || near(p, kAccentFaded, kColourTolerance);
    }
    // Near-white on every channel: the label's text or the spinner.
    bool isLabelColour(Pixel p) { return p.r >= 235 && p.g >= 235 && p.b >= 235; }

} // namespace

std::optional<PrimaryButton> primaryButton(const ScreenImage& window)
{
    int top = -1;
    int bottom = -1;
    // Scanning starts below the header bar. The first wide enough row sets top, and the first
    // narrower row after it ends the scan, so only the topmost band counts: rows 300–335 give top
    // 300 and bottom 335.
    for (int y = kHeaderBarHeight; y < window.height(); ++y) {
        const bool row = window.count({ 0, y, window.width(), 1 }, isButtonColour) >= kMinimumButtonWidth;
        if (row && top < 0)
            top = y;
        if (row)
            bottom = y;
        else if (top >= 0)
            break;
    }
    if (top < 0)
        return std::nullopt;

    PrimaryButton button;
    int left = window.width();
    int right = -1;
    // The middle row (317 in that example) lies inside the band, so it holds at least
    // kMinimumButtonWidth button pixels and sets left and right.
    const int middle = (top + bottom) / 2;
    for (int x = 0; x < window.width(); ++x) {
        if (isButtonColour(window.at(x, middle))) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    button.area = { left, top, right - left + 1, bottom - top + 1 };
    // Enabled when full-accent pixels outnumber faded ones.
    button.enabled = window.count(button.area, [](Pixel p) { return near(p, kAccent, kColourTolerance); })
        > window.count(button.area, [](Pixel p) { return near(p, kAccentFaded, kColourTolerance); });
    int labelLeft = right;
    int labelRight = left;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (isLabelColour(window.at(x, y))) {
                labelLeft = std::min(labelLeft, x);
                labelRight = std::max(labelRight, x);
            }
        }
    }
    // With no near-white pixel inside the button, the width is 0.
    button.labelWidth = labelRight >= labelLeft ? labelRight - labelLeft + 1 : 0;
    return button;
}

int badgePixels(const ScreenImage& window)
{
    return window.count(
        { 0, 0, window.width(), kHeaderBarHeight }, [](Pixel p) { return p.r >= 190 && p.g <= 70 && p.b <= 80; });
}

int errorTextPixels(const ScreenImage& window)
{
    // Only below the header bar, so the red badge is not counted. Red must lead green by 80: (200,
    // 100, 100) counts, (160, 110, 100) does not.
    return window.count({ 0, kHeaderBarHeight, window.width(), window.height() - kHeaderBarHeight },
        [](Pixel p) { return p.r >= 150 && p.g <= 110 && p.b <= 110 && p.r - p.g >= 80; });
}

std::optional<std::pair<int, int>> avatarCentre(const ScreenImage& window, Pixel colour)
{
    const Area header { 0, 0, window.width(), kHeaderBarHeight };
    // Tolerance 6, tighter than the buttons' 12.
    auto match = [colour](Pixel p) { return near(p, colour, 6); };
    if (window.count(header, match) < kMinimumAvatarPixels)
        return std::nullopt;
    return window.centreOf(header, match);
}

std::optional<std::pair<int, int>> firstLinkCentre(const ScreenImage& window, const Area& area)
{
    constexpr Pixel kPageLink { 0x25, 0x63, 0xEB };
    // A line of 14-pixel text, with room for the underline.
    constexpr int kLineHeight = 18;
    auto isLink = [](Pixel p) { return near(p, kPageLink, kColourTolerance); };
    // The first row holding any link pixel starts the line. The centre is taken over 18 rows from
    // there, text and underline together, and with no such row the result is nullopt.
    for (int y = area.y; y < area.y + area.height; ++y) {
        if (window.count({ area.x, y, area.width, 1 }, isLink) > 0)
            return window.centreOf({ area.x, y, area.width, kLineHeight }, isLink);
    }
    return std::nullopt;
}

} // namespace e2e::looks
