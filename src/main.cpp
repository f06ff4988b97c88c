/*
 * Runs the application with the command-line arguments and returns its exit status.
 */
#include "app/Application.hpp"

int main(int argc, char** argv)
{
    app::Application application;
    return application.run(argc, argv);
}
