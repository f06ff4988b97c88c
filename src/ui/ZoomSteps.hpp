// The page zoom levels the zoom shortcuts step through.
#pragma once

namespace ui {

struct ZoomSteps {
    static constexpr double kDefault = 1.0;
    static constexpr double kMin = 0.3;
    static constexpr double kMax = 3.0;

    // The next larger (smaller) level than `level`; the largest (smallest) stays where it is.
    // A level between two steps (a stored one, say) goes to the neighbouring step.
    static double larger(double level);
    static double smaller(double level);
    // `level` within the bounds; anything not a finite positive number is the default.
    static double clamp(double level);
};

} // namespace ui
