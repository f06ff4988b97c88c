// Skips a test that needs the desktop (a display, the session bus, the keyring) when it is
// missing, or fails it when the run requires the desktop.
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace testsupport {

// Whether this run must have the desktop: scripts/test.sh (and so CI) sets
// HUB_REQUIRE_DESKTOP=1, where a test skipped for want of a display or a keyring would leave a
// green run that tested less than it says.
inline bool desktopRequired()
{
    const char* required = std::getenv("HUB_REQUIRE_DESKTOP");
    return required && std::strcmp(required, "1") == 0;
}

} // namespace testsupport

// Use where a test finds the desktop missing: a skip with the reason, or a failure with it when
// the run requires the desktop. Like GTEST_SKIP and FAIL, it returns from the current function.
#define SKIP_WITHOUT_DESKTOP(reason)                                                                                   \
    do {                                                                                                               \
        if (testsupport::desktopRequired())                                                                            \
            FAIL() << "the desktop is missing (" << (reason) << "), and this run requires it (HUB_REQUIRE_DESKTOP=1)"; \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (0)
