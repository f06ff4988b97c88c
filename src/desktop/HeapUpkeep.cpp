#include "desktop/HeapUpkeep.hpp"

#include "desktop/HeapQuietSteps.hpp"

#include <malloc.h>

namespace desktop {
namespace {
    // Up to the largest frame buffer, allocations come from the heap, and freed memory at its
    // top is kept for the next frame rather than returned at once.
    constexpr int kMmapThreshold = 32 * 1024 * 1024;
    constexpr int kTrimThreshold = 128 * 1024 * 1024;
} // namespace

HeapUpkeep::HeapUpkeep()
{
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

HeapUpkeep::~HeapUpkeep() = default;

void HeapUpkeep::watch(GtkWidget* window)
{
    auto follow = [this](GtkWidget* widget) {
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
            m_frameClocks.push_back(base::connectSignal<>(clock, "after-paint", [this] { framePainted(); }));
    };
    if (gtk_widget_get_realized(window))
        follow(window);
    else
        m_frameClocks.push_back(base::connectSignal<>(window, "realize", [window, follow] { follow(window); }));
    // Windows closed meanwhile leave connections that have let go of them.
    std::erase_if(m_frameClocks, [](const base::SignalConnection& frames) { return !frames.connected(); });
}

void HeapUpkeep::framePainted()
{
    m_lastFrame = g_get_monotonic_time();
    m_trims = 0;
    // One timer at a time, looked at when it fires: nothing wakes the process while it is still.
    if (!m_check)
        checkAfter(kHeapQuietSteps[0]);
}

void HeapUpkeep::checkAfter(std::chrono::microseconds delay)
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    base::runOnceAfter(m_check, static_cast<guint>(milliseconds), [this] { quietCheck(); });
}

void HeapUpkeep::quietCheck()
{
    const std::chrono::microseconds quietFor(g_get_monotonic_time() - m_lastFrame);
    const HeapQuietCheck check = checkHeapQuiet(quietFor, m_trims);
    if (check.trim) {
        malloc_trim(0);
        ++m_trims;
    }
    if (check.checkAgainIn)
        checkAfter(*check.checkAgainIn);
}

} // namespace desktop
