// How the window process's heap is kept: quick to draw while windows draw, small once they
// are still.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"

#include <chrono>
#include <cstddef>
#include <gtk/gtk.h>
#include <vector>

namespace desktop {

// Drawing without OpenGL goes through frame buffers of several megabytes, a few per frame.
// Handing each back to the system when it is freed makes every frame fault in fresh pages
// (switching sections took twice as long as drawing from reused memory), while keeping them
// leaves tens of megabytes resident after the drawing is done. So the buffers are reused from
// the heap while windows draw, and once no window has drawn for a few seconds what the heap
// holds free is handed back.
class HeapUpkeep {
public:
    // Sets the allocator's thresholds; made before the first window.
    HeapUpkeep();
    ~HeapUpkeep();
    HeapUpkeep(const HeapUpkeep&) = delete;
    HeapUpkeep& operator=(const HeapUpkeep&) = delete;

    // Follows the frames `window` draws.
    void watch(GtkWidget* window);

private:
    void framePainted();
    void checkAfter(std::chrono::microseconds delay);
    void quietCheck();

    gint64 m_lastFrame = 0;
    std::size_t m_trims = 0;
    base::SourceId m_check;
    std::vector<base::SignalConnection> m_frameClocks;
};

} // namespace desktop
