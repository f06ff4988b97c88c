#include "ui/ZoomSteps.hpp"

#include <array>
#include <cmath>

namespace ui {
namespace {
    // The steps browsers offer, so the levels feel familiar.
    constexpr std::array kSteps { 0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    // Levels this close count as equal: stored doubles need not match a step exactly.
    constexpr double kEpsilon = 0.001;
} // namespace

double ZoomSteps::larger(double level)
{
    level = clamp(level);
    for (double step : kSteps) {
        if (step > level + kEpsilon)
            return step;
    }
    return kSteps.back();
}

double ZoomSteps::smaller(double level)
{
    level = clamp(level);
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
        if (*step < level - kEpsilon)
            return *step;
    }
    return kSteps.front();
}

double ZoomSteps::clamp(double level)
{
    if (!std::isfinite(level) || level <= 0)
        return kDefault;
    return std::fmin(kMax, std::fmax(kMin, level));
}

} // namespace ui
