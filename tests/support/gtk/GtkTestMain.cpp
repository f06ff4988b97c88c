// Test entry for everything that needs GTK: initialises GTK and libadwaita once when a
// display is there, registers the application's resources, then runs the tests.
#include "support/gtk/GtkTestEnvironment.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::initGtkOnce();
    return RUN_ALL_TESTS();
}
