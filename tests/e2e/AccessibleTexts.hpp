// Reads what a running client says to assistive technologies, over AT-SPI on the accessibility
// bus of the test's session: the one reliable way to read a label's text from the outside.
#pragma once

#include <string>
#include <vector>

namespace e2e::accessible {

// The names and texts of every accessible object of the process `pid`, in tree order; empty
// when the process has not registered with the accessibility bus (yet).
std::vector<std::string> textsOf(int pid);

} // namespace e2e::accessible
