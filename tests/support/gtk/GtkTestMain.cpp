// Test entry for everything that needs GTK: initialises GTK and libadwaita once when a
// display is there, registers the application's resources, then runs the tests.
#include "support/core/DesktopRequirement.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // When GTK cannot open the display but the run requires the desktop, no test runs and the
    // run fails with the reason: otherwise every test that needs a display would be skipped
    // and the run green. (A failure in a global set-up would not do: Google Test reports the
    // tests as skipped then, and so does CTest.) Listing the tests still works.
    if (!testsupport::initGtkOnce() && testsupport::desktopRequired() && !GTEST_FLAG_GET(list_tests)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
            "GTK could not open a display (DISPLAY=%s), and this run requires the desktop (HUB_REQUIRE_DESKTOP=1)\n",
            display ? display : "");
        return 1;
    }
    return RUN_ALL_TESTS();
}
