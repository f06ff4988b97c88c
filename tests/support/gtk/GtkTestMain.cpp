// Test entry for everything that needs GTK: initialises GTK and libadwaita once when a
// display is there, registers the application's resources, then runs the tests.
#include "support/core/DesktopRequirement.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <gtest/gtest.h>

namespace {

// Fails the whole run before any test when GTK could not open the display but the run requires
// the desktop: otherwise every test that needs a display would be skipped and the run green.
class MissingDisplay : public testing::Environment {
public:
    void SetUp() override
    {
        FAIL() << "GTK could not open a display (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
               << "), and this run requires the desktop (HUB_REQUIRE_DESKTOP=1)";
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!testsupport::initGtkOnce() && testsupport::desktopRequired())
        testing::AddGlobalTestEnvironment(new MissingDisplay);
    return RUN_ALL_TESTS();
}
