// When the window process hands back what its heap holds free: a few seconds after the windows
// stop drawing, and once more after the engine has dropped the drawings of hidden pages.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace desktop {

// Quiet time since the last frame at which each trim is due: soon after the drawing stops, and
// after the engine drops the drawings of hidden pages (10 s after they were last shown).
inline constexpr std::array<std::chrono::microseconds, 2> kHeapQuietSteps { std::chrono::seconds(3),
    std::chrono::seconds(11) };

struct HeapQuietCheck {
    bool trim = false;
    // When to look again; none once every step is done (until the next frame).
    std::optional<std::chrono::microseconds> checkAgainIn;
};

// What a check finds after `quietFor` without a frame, `trimsDone` steps already taken.
HeapQuietCheck checkHeapQuiet(std::chrono::microseconds quietFor, std::size_t trimsDone);

} // namespace desktop
